#include "domain/async/await_at_most.h"

#include "domain/async/completer.h"
#include "domain/ports/clock.h"

#include <memory>

namespace vt {

namespace {

// Runs the task to its end and settles the gate with the outcome, whoever still waits on it.
QCoro::Task<> settleWith(QCoro::Task<> task, std::shared_ptr<Completer<bool>> gate)
{
    try {
        co_await task;
        gate->complete(true);
    } catch (...) {
        gate->fail(std::current_exception());
    }
}

} // namespace

QCoro::Task<bool> awaitAtMost(Clock &clock, std::chrono::milliseconds bound, QCoro::Task<> task)
{
    auto gate = std::make_shared<Completer<bool>>();
    // Started now; it keeps the gate alive for as long as it runs.
    QCoro::Task<> running = settleWith(std::move(task), gate);
    const std::unique_ptr<ClockTimer> timer = clock.schedule(bound, [gate] { gate->complete(false); });
    QCoro::Task<bool> waiting = gate->wait();
    const bool inTime = co_await waiting;
    // A started task that nobody awaits any more runs on to its end (QCoro keeps it alive).
    co_return inTime;
}

} // namespace vt
