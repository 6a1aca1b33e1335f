#pragma once

#include "domain/ports/clock.h"

#include <QStringList>

#include <map>
#include <memory>

namespace vt::test {

// A clock that stands still until the test advances it; scheduled calls and sleeps run in time
// order as time passes. Each call and sleep is logged ("sleep 2000ms"), so a test can compare the
// waits a flow made with the expected back-off.
class FakeClock final : public Clock
{
public:
    explicit FakeClock(Instant start = Instant::fromMillis(1'700'000'000'000));
    ~FakeClock() override;

    Instant now() const override { return m_now; }
    QCoro::Task<> sleep(std::chrono::milliseconds delay) override;
    std::unique_ptr<ClockTimer> schedule(std::chrono::milliseconds delay, std::function<void()> fn) override;

    // Moves time forward by `by`, running every call that falls due on the way, in order; resumed
    // coroutines get their queued events processed before the next call runs.
    void advance(std::chrono::milliseconds by);
    // Delays asked for so far, oldest first, as "sleep 2000ms" / "timer 5000ms".
    const QStringList &log() const { return m_log; }
    void clearLog() { m_log.clear(); }
    // Number of calls waiting.
    std::size_t pending() const { return m_due.size(); }

private:
    struct Due;
    class Timer;
    friend class Timer;

    quint64 add(std::chrono::milliseconds delay, std::function<void()> fn);
    void cancel(quint64 id);

    Instant m_now;
    quint64 m_nextId = 1;
    std::multimap<std::pair<std::int64_t, quint64>, std::function<void()>> m_due;
    QStringList m_log;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vt::test
