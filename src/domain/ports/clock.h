#pragma once

#include "domain/models/instant.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

namespace vt {

// A scheduled call; destroying it cancels the call.
class ClockTimer
{
public:
    virtual ~ClockTimer() = default;
};

// Time as the services see it. Injected wherever behaviour depends on time (retries, back-off,
// expiries, sweeps, idle time-outs) so tests advance a fake clock instead of sleeping.
// Used on the UI thread only.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual Instant now() const = 0;
    // Resumes the awaiting coroutine after `delay`.
    virtual QCoro::Task<> sleep(std::chrono::milliseconds delay) = 0;
    // Calls `fn` once after `delay` unless the returned timer is destroyed first.
    [[nodiscard]] virtual std::unique_ptr<ClockTimer> schedule(std::chrono::milliseconds delay,
                                                               std::function<void()> fn) = 0;
};

// The wall clock with Qt timers.
class SystemClock final : public Clock
{
public:
    Instant now() const override;
    QCoro::Task<> sleep(std::chrono::milliseconds delay) override;
    std::unique_ptr<ClockTimer> schedule(std::chrono::milliseconds delay, std::function<void()> fn) override;
    // One shared instance for services built without an injected clock.
    static SystemClock &instance();
};

} // namespace vt
