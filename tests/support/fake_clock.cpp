/*
 * Keeps delayed calls in a map ordered by due time and then id, and runs them only inside advance.
 * A sleep is such a call that completes a shared Completer, and a timer cancels its call when
 * destroyed. Timers share a flag with the clock, so one that outlives it does nothing.
 */
#include "support/fake_clock.h"

#include "domain/async/completer.h"

#include <QCoreApplication>

namespace vt::test {

class FakeClock::Timer final : public ClockTimer
{
public:
    Timer(FakeClock *clock, quint64 id, std::shared_ptr<bool> alive)
        : m_clock(clock)
        , m_id(id)
        , m_alive(std::move(alive))
    {
    }
    ~Timer() override
    {
        if (*m_alive)
            m_clock->cancel(m_id);
    }

private:
    FakeClock *m_clock;
    quint64 m_id;
    std::shared_ptr<bool> m_alive;
};

FakeClock::FakeClock(Instant start)
    : m_now(start)
{
}

FakeClock::~FakeClock()
{
    *m_alive = false;
}

quint64 FakeClock::add(std::chrono::milliseconds delay, std::function<void()> fn)
{
    const quint64 id = m_nextId++;
    m_due.emplace(std::make_pair((m_now + delay).micros(), id), std::move(fn));
    return id;
}

void FakeClock::cancel(quint64 id)
{
    // The id is the second half of the key, hence the scan. A call that already ran is simply not
    // found.
    for (auto it = m_due.begin(); it != m_due.end(); ++it) {
        if (it->first.second == id) {
            m_due.erase(it);
            return;
        }
    }
}

QCoro::Task<> FakeClock::sleep(std::chrono::milliseconds delay)
{
    m_log.append(QStringLiteral("sleep %1ms").arg(delay.count()));
    auto done = std::make_shared<Completer<void>>();
    add(delay, [done] { done->complete(); });
    co_await done->wait();
}

std::unique_ptr<ClockTimer> FakeClock::schedule(std::chrono::milliseconds delay, std::function<void()> fn)
{
    m_log.append(QStringLiteral("timer %1ms").arg(delay.count()));
    const quint64 id = add(delay, std::move(fn));
    return std::make_unique<Timer>(this, id, m_alive);
}

void FakeClock::advance(std::chrono::milliseconds by)
{
    const Instant end = m_now + by;
    for (;;) {
        auto it = m_due.begin();
        if (it == m_due.end() || it->first.first > end.micros())
            break;
        // Time stops at each due moment, so a call added by a callback counts from there:
        // advancing 10 ms runs a 4 ms call and the 5 ms call it adds.
        m_now = std::max(m_now, Instant::fromMicros(it->first.first));
        auto fn = std::move(it->second);
        // Removed before it runs, because the callback may add or cancel entries itself.
        m_due.erase(it);
        fn();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    m_now = end;
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace vt::test
