/*
 * Supplies real time through Qt: the current instant, a coroutine sleep and cancellable one-shot
 * calls. Sleeping and scheduling rest on Qt timers, so both need a running event loop.
 */
#include "domain/ports/clock.h"

#include <QTimer>
#include <qcoro/qcorotimer.h>

namespace vt {
namespace {

class QtClockTimer final : public ClockTimer
{
public:
    QtClockTimer(std::chrono::milliseconds delay, std::function<void()> fn)
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [fn = std::move(fn)] { fn(); });
        m_timer.start(delay);
    }

private:
    // Held by value so that destroying this object stops the timer and drops its connection, which
    // is how a scheduled call is cancelled.
    QTimer m_timer;
};

} // namespace

Instant SystemClock::now() const
{
    return Instant::systemNow();
}

QCoro::Task<> SystemClock::sleep(std::chrono::milliseconds delay)
{
    co_await QCoro::sleepFor(delay);
}

std::unique_ptr<ClockTimer> SystemClock::schedule(std::chrono::milliseconds delay, std::function<void()> fn)
{
    return std::make_unique<QtClockTimer>(delay, std::move(fn));
}

SystemClock &SystemClock::instance()
{
    static SystemClock clock;
    return clock;
}

} // namespace vt
