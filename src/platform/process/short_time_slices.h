#pragma once

namespace vt {

// Asks the kernel's scheduler for a short time slice for the calling thread (the UI thread: keys,
// echoes and every terminal's feed run there). While a flood in one pane keeps the cores busy, a
// thread with a short slice is given the core sooner when it has work, so a key typed in another
// pane waits a fraction of a millisecond rather than a whole slice of the flooding program's. Its
// share of the cores is the same. Linux 6.12 and later; older kernels keep their default, as
// does a system that refuses. False then.
bool preferShortTimeSlices();

} // namespace vt
