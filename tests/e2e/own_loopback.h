#pragma once

namespace vt::e2e {

// Whether this test program runs in a network of its own (its loopback only), set up before main.
bool onOwnLoopback();

} // namespace vt::e2e
