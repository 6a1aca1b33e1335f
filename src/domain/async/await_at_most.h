#pragma once

#include <qcoro/qcorotask.h>

#include <chrono>

namespace vt {

class Clock;

// Waits for `task` (already running, as QCoro tasks are) until `bound` has passed on `clock`.
// True when the task ended in time (its failure is rethrown); false when the time ran out first,
// and the task runs on to its end unwatched. UI thread.
QCoro::Task<bool> awaitAtMost(Clock &clock, std::chrono::milliseconds bound, QCoro::Task<> task);

} // namespace vt
