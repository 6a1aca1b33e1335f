/*
 * Keeps a logout hold in step with what was last asked, using asynchronous D-Bus calls. setHeld
 * records the wish and starts settle when wish and hold differ; settle then calls Inhibit or
 * Uninhibit until they agree. The cookie doubles as the state: a value in it means a hold was
 * granted.
 */
#include "platform/session/logout_inhibit.h"

#include "domain/async/detached.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QLoggingCategory>
#include <QPointer>
#include <qcoro/qcorodbuspendingcall.h>

namespace vt {

Q_LOGGING_CATEGORY(lcLogoutInhibit, "vt.platform.logout")

namespace {

const QString kService = QStringLiteral("org.gnome.SessionManager");
const QString kPath = QStringLiteral("/org/gnome/SessionManager");
const QString kInterface = QStringLiteral("org.gnome.SessionManager");
// The session manager's flag for "logging out" (switching users, suspend and idle are left be).
constexpr std::uint32_t kLogoutFlag = 1;

} // namespace

LogoutInhibit::LogoutInhibit(QDBusConnection bus, QString appId, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_appId(std::move(appId))
{
}

// The session manager drops a hold whose connection closes; this one closes with the app.
LogoutInhibit::~LogoutInhibit() = default;

void LogoutInhibit::setHeld(bool held, const QString &reason)
{
    if (m_unavailable || !m_bus.isConnected())
        return;
    m_wanted = held;
    m_reason = reason;
    // A loop already running reads m_wanted again after each reply, so a second one would only
    // send duplicate calls.
    if (!m_settling && m_wanted != m_cookie.has_value())
        detach(settle(), lcLogoutInhibit(), QStringLiteral("로그아웃 보류 실패: "));
}

QCoro::Task<> LogoutInhibit::settle()
{
    m_settling = true;
    QPointer<LogoutInhibit> self(this);
    // With setHeld(true) and then setHeld(false) before Inhibit is answered, the reply stores a
    // cookie, the condition finds false against true, and the next pass gives the hold back.
    while (self && !self->m_unavailable && self->m_wanted != self->m_cookie.has_value()) {
        if (self->m_wanted) {
            QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
            // D-Bus arguments are typed: the zero is made an unsigned 32-bit value because a plain
            // int would be sent as a signed one.
            call << self->m_appId << std::uint32_t(0) << self->m_reason << kLogoutFlag;
            const QDBusMessage reply = co_await self->m_bus.asyncCall(call);
            if (!self)
                co_return;
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                // No such service on this desktop (or it refuses): not asked again.
                qCInfo(lcLogoutInhibit).noquote() << "no logout hold here:" << reply.errorName();
                self->m_unavailable = true;
                break;
            }
            self->m_cookie = reply.arguments().constFirst().toUInt();
        } else {
            QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Uninhibit"));
            call << *self->m_cookie;
            const QDBusMessage reply = co_await self->m_bus.asyncCall(call);
            if (!self)
                co_return;
            if (reply.type() != QDBusMessage::ReplyMessage)
                qCInfo(lcLogoutInhibit).noquote() << "the logout hold was already gone:" << reply.errorName();
            // Cleared even when the call failed, or the loop would ask for the same release again
            // and again.
            self->m_cookie.reset();
        }
        Q_EMIT self->changed();
    }
    if (self)
        self->m_settling = false;
}

} // namespace vt
