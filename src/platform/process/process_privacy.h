#pragma once

namespace vt {

// Keeps the memory of this process (vault keys, tokens) to itself: no core dump is written and no
// other process of the same user may attach with ptrace or read its memory through /proc. Programs
// it starts are not affected, since executing a program resets the flag. Called once, first thing
// in the runner's main. False when the system refused.
bool keepProcessMemoryPrivate();

} // namespace vt
