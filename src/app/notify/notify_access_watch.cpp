/*
 * Keeps the notifier's latest answer about notification access and signals when it changes. The
 * answer is asked for at construction, when the application becomes active again, and when a reply
 * reports a denial. Each of these goes through refreshLater, which runs refresh detached and logs
 * a failure.
 */
#include "app/notify/notify_access_watch.h"

#include "domain/async/detached.h"

#include <QGuiApplication>
#include <QLoggingCategory>

namespace vt {

Q_LOGGING_CATEGORY(lcNotify, "vt.app.notify")

NotifyAccessWatch::NotifyAccessWatch(Notifier &notifier, QObject *parent)
    : QObject(parent)
    , m_notifier(&notifier)
    , m_appState(QGuiApplication::applicationState())
{
    // Coming back to the app is when a changed system setting shows; the listener stays for the
    // life of the watch.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, &NotifyAccessWatch::onApplicationStateChanged);
    refreshLater();
}

NotifyAccessWatch::~NotifyAccessWatch() = default;

QCoro::Task<> NotifyAccessWatch::refresh()
{
    if (!m_notifier)
        co_return;
    const RunToken run = m_life.token();
    QCoro::Task<NotifyAccess> asking = m_notifier->access();
    const NotifyAccess answer = co_await asking;
    // The token is tested first because the watch may be gone once the answer arrives. An
    // unchanged answer emits nothing.
    if (!run || answer == m_access)
        co_return;
    m_access = answer;
    Q_EMIT changed();
}

QCoro::Task<> NotifyAccessWatch::openSystemSettings()
{
    if (!m_notifier)
        co_return;
    QCoro::Task<> opening = m_notifier->openSystemSettings();
    co_await opening;
}

void NotifyAccessWatch::noteReply(const QString &id, const QString &reply)
{
    qCDebug(lcNotify).noquote() << QStringLiteral("알림 ") + id + QStringLiteral(": ") + reply;
    // A prefix match, so a denial followed by details counts too.
    if (reply.startsWith(QLatin1String("denied")))
        refreshLater();
}

void NotifyAccessWatch::refreshLater()
{
    runFor(this, refresh(), lcNotify(), QStringLiteral("알림 권한 확인 실패: "));
}

void NotifyAccessWatch::onApplicationStateChanged(Qt::ApplicationState state)
{
    // Needs the previous state: inactive to active asks again, active to active does not.
    const bool resumed = state == Qt::ApplicationActive && m_appState != Qt::ApplicationActive;
    m_appState = state;
    if (resumed)
        refreshLater();
}

} // namespace vt
