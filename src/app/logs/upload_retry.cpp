/*
 * Runs a callback after a delay that doubles with every `schedule` until `succeeded` resets it,
 * with one timer pending at a time, and names an exception's type for the logs.
 */
#include "app/logs/upload_retry.h"

#include "domain/ports/clock.h"

#include <QTimer>

#include <cxxabi.h>
#include <typeinfo>

namespace vt {

UploadRetry::UploadRetry(Clock &clock) : m_clock(clock) {}

UploadRetry::~UploadRetry() = default;

void UploadRetry::schedule(std::function<void()> fire)
{
    if (m_timer)
        return;
    // The waits are `first`, twice that, four times that and so on, held at `ceiling`.
    m_backoff = m_backoff.count() == 0 ? std::chrono::milliseconds(first)
                                       : std::min<std::chrono::milliseconds>(m_backoff * 2, ceiling);
    m_timer = m_clock.schedule(m_backoff, [this, fire = std::move(fire)] {
        // The timer is gone once it fired, but its object must outlive the call that runs inside it.
        std::shared_ptr<ClockTimer> fired(std::move(m_timer));
        QTimer::singleShot(0, [fired] {});
        // `m_timer` is already empty here, so `fire` can call `schedule` again.
        fire();
    });
}

void UploadRetry::cancel()
{
    // The back-off stays, so the next `schedule` still doubles it.
    m_timer.reset();
}

void UploadRetry::succeeded()
{
    m_timer.reset();
    m_backoff = std::chrono::milliseconds(0);
}

QString failureTypeName(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        const char *mangled = typeid(e).name();
        int status = 0;
        std::unique_ptr<char, void (*)(void *)> plain(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
        QString name = QString::fromLatin1(status == 0 && plain ? plain.get() : mangled);
        // Namespaces are cut off: `std::runtime_error` becomes `runtime_error`.
        const qsizetype colons = name.lastIndexOf(QLatin1String("::"));
        return colons >= 0 ? name.mid(colons + 2) : name;
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

} // namespace vt
