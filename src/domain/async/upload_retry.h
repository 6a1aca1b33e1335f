#pragma once

#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

namespace vt {

class Clock;
class ClockTimer;

// The retry timer of an outbox's upload passes: the delays run 2, 4, 8, 16, 32, then 60 s; only a
// successful pass starts the series again. Owned by its uploader; UI thread.
class UploadRetry
{
public:
    static constexpr std::chrono::seconds first{2};
    static constexpr std::chrono::seconds ceiling{60};

    explicit UploadRetry(Clock &clock);
    ~UploadRetry();

    // Starts a timer with the next delay unless one is running. When it fires it clears itself
    // before calling `fire`.
    void schedule(std::function<void()> fire);
    // Drops a running timer and starts one with the next delay (a failure that came while waiting).
    void restart(std::function<void()> fire);
    // Drops a running timer; the back-off stays where it was.
    void cancel();
    // A pass went up: no timer, and the next failure waits the first delay again.
    void succeeded();

    bool isScheduled() const { return m_timer != nullptr; }
    std::chrono::milliseconds backoff() const { return m_backoff; }

private:
    Clock &m_clock;
    std::unique_ptr<ClockTimer> m_timer;
    std::chrono::milliseconds m_backoff{0};
};

} // namespace vt
