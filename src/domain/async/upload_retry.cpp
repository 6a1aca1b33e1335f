#include "domain/async/upload_retry.h"

#include "domain/ports/clock.h"

#include <QTimer>

namespace vt {

UploadRetry::UploadRetry(Clock &clock)
    : m_clock(clock)
{
}

UploadRetry::~UploadRetry() = default;

void UploadRetry::schedule(std::function<void()> fire)
{
    if (m_timer)
        return;
    m_backoff = m_backoff.count() == 0 ? std::chrono::milliseconds(first)
                                       : std::min<std::chrono::milliseconds>(m_backoff * 2, ceiling);
    m_timer = m_clock.schedule(m_backoff, [this, fire = std::move(fire)] {
        // The timer is gone once it fired, but its object must outlive the call that runs inside it.
        std::shared_ptr<ClockTimer> fired(std::move(m_timer));
        QTimer::singleShot(0, [fired] {});
        fire();
    });
}

void UploadRetry::restart(std::function<void()> fire)
{
    m_timer.reset();
    schedule(std::move(fire));
}

void UploadRetry::cancel()
{
    m_timer.reset();
}

void UploadRetry::succeeded()
{
    m_timer.reset();
    m_backoff = std::chrono::milliseconds(0);
}

} // namespace vt
