/*
 * Carries notification requests from the app to the desktop over D-Bus and carries clicks back. A
 * "post" sends Notify, waits for the reply without blocking the thread, then stores the number the
 * service gave beside the app's own id. The signal slots depend on those tables: a click is looked
 * up by number and sent on as "open", and a close clears the entry that a later post would have
 * replaced. The tables are bounded, so a click on a forgotten notification is ignored.
 */
#include "runner/notify_bridge.h"

#include "domain/rules/identifiers.h"
#include "engine/method_channel.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <qcoro/qcorodbuspendingcall.h>

namespace vt {

Q_LOGGING_CATEGORY(lcNotifyBridge, "vt.runner.notify")

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");
const QString defaultAction = QStringLiteral("default");
const QString accessDenied = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");

// Gives the handler a task to return, so the handler stays a plain function and not a coroutine
// whose captures could vanish with the closure while suspended.
QCoro::Task<QVariant> notifyNullAnswer()
{
    co_return QVariant();
}

// A value of another type is not converted: the number 5 under "id" yields the fallback, not "5".
QString argTextOr(const QVariantMap &args, const QString &key, const QString &fallback)
{
    const QVariant v = args.value(key);
    return v.typeId() == QMetaType::QString ? v.toString() : fallback;
}

QString errorText(const QDBusMessage &reply)
{
    return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
}

} // namespace

NotifyBridge::NotifyBridge(MethodChannel *channel, QDBusConnection bus, std::function<void()> activate, QObject *parent)
    : QObject(parent)
    , m_channel(channel)
    , m_bus(std::move(bus))
    , m_activate(std::move(activate))
    , m_openSettings(&NotifyBridge::openDesktopNotificationSettings)
{
    // Only signals from the current owner of the service's name are delivered here.
    m_bus.connect(service, objectPath, interfaceName,
                  QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    // The slots are named by text and matched at run time: after a rename this would still
    // compile, but the signal would no longer arrive.
    m_bus.connect(service, objectPath, interfaceName,
                  QStringLiteral("NotificationClosed"), this, SLOT(onNotificationClosed(uint, uint)));

    // The channel holds the handler and may call it after this object is gone; the guarded pointer
    // is then null.
    QPointer<NotifyBridge> weak(this);
    m_channel->setMethodCallHandler([weak](MethodCall call) -> QCoro::Task<QVariant> {
        if (!weak)
            return notifyNullAnswer();
        return weak->handle(std::move(call));
    });
}

NotifyBridge::~NotifyBridge() = default;

// Takes the call by value because a reference could dangle while the coroutine is suspended on the
// bus.
QCoro::Task<QVariant> NotifyBridge::handle(MethodCall call)
{
    if (call.method == QLatin1String("post")) {
        QCoro::Task<QString> posting = post(call.argumentMap());
        const QString answer = co_await posting;
        co_return answer;
    }
    if (call.method == QLatin1String("access")) {
        QCoro::Task<QString> asking = access();
        const QString answer = co_await asking;
        co_return answer;
    }
    if (call.method == QLatin1String("openSettings"))
        co_return m_openSettings ? m_openSettings() : false;
    throw ChannelError::notImplemented(call.method);
}

// Answers "sent", or a text starting with "denied: " or "error: ". The object may be deleted
// during the wait, so after it members are reached through `self` alone.
QCoro::Task<QString> NotifyBridge::post(QVariantMap args)
{
    QPointer<NotifyBridge> self(this);
    const QString id = argTextOr(args, QStringLiteral("id"), newUuidV4());
    const QString title = argTextOr(args, QStringLiteral("title"), QString());
    const QString body = argTextOr(args, QStringLiteral("body"), QString());

    QVariantMap hints;
    hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    if (!QGuiApplication::desktopFileName().isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), QGuiApplication::desktopFileName());

    // A post under an id that is still showing replaces it, as a new request with the same
    // identifier would.
    const uint replaces = m_showing.value(id, 0);
    QDBusMessage message = QDBusMessage::createMethodCall(service, objectPath, interfaceName, QStringLiteral("Notify"));
    // Order and types must match the service's Notify signature, hence the explicit qint32. A
    // replaced number of 0 asks for a new notification, and -1 leaves the display time to the
    // service.
    message << QGuiApplication::applicationDisplayName() << replaces << QString() << title << escapeBody(body)
            << QStringList{defaultAction, QString()} << hints << qint32(-1);
    QDBusPendingCall pending = m_bus.asyncCall(message);
    const QDBusMessage reply = co_await pending;

    if (reply.type() != QDBusMessage::ReplyMessage) {
        const QString text = errorText(reply);
        qCWarning(lcNotifyBridge).noquote() << QStringLiteral("알림을 보내지 못함: ") + text;
        if (reply.errorName() == accessDenied)
            co_return QStringLiteral("denied: ") + reply.errorName() + QLatin1Char(' ') + text;
        co_return QStringLiteral("error: ") + text;
    }
    const QList<QVariant> values = reply.arguments();
    if (values.isEmpty() || values.first().typeId() != QMetaType::UInt)
        co_return QStringLiteral("error: ") + QStringLiteral("unexpected reply from the notification service");
    if (self)
        self->remember(values.first().toUInt(), id);
    co_return QStringLiteral("sent");
}

// Asks the bus itself whether the name has an owner, which does not start the service. A failed
// call and a name without an owner both give "unknown".
QCoro::Task<QString> NotifyBridge::access()
{
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    message << service;
    QDBusPendingCall pending = m_bus.asyncCall(message);
    const QDBusMessage reply = co_await pending;
    const bool owned = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                       && reply.arguments().first().toBool();
    co_return owned ? QStringLiteral("allowed") : QStringLiteral("unknown");
}

void NotifyBridge::remember(uint notificationId, const QString &appId)
{
    // A replacing post can get the same number back. Listing it twice would let the older entry
    // push out a mapping still in use.
    if (!m_appIds.contains(notificationId))
        m_postedOrder.append(notificationId);
    m_appIds.insert(notificationId, appId);
    m_showing.insert(appId, notificationId);
    while (m_postedOrder.size() > rememberedNotifications) {
        const uint oldest = m_postedOrder.takeFirst();
        const QString oldId = m_appIds.take(oldest);
        // The app's id may have moved on: if "a" was posted as 3, closed, and posted again as 9,
        // dropping 3 must leave "a" at 9.
        if (m_showing.value(oldId) == oldest)
            m_showing.remove(oldId);
    }
}

void NotifyBridge::onActionInvoked(uint notificationId, const QString &actionKey)
{
    // The service may tell every client about every notification: only ours count.
    if (actionKey != defaultAction || !m_appIds.contains(notificationId))
        return;
    const QString appId = m_appIds.value(notificationId);
    if (m_activate)
        m_activate();
    if (m_channel)
        m_channel->send(QStringLiteral("open"), QVariantMap{{QStringLiteral("id"), appId}});
}

void NotifyBridge::onNotificationClosed(uint notificationId, uint)
{
    // The id stays known so that a click reported after the close still finds it.
    const auto it = m_appIds.constFind(notificationId);
    // A close for an older number must not clear a newer one shown under the same id, or the next
    // post could not replace it.
    if (it != m_appIds.constEnd() && m_showing.value(*it) == notificationId)
        m_showing.remove(*it);
}

// Works in one pass over the input, so the "&" of an entity just added is not escaped again: "a<b"
// becomes "a&lt;b".
QString NotifyBridge::escapeBody(const QString &body)
{
    QString out;
    out.reserve(body.size());
    for (const QChar c : body) {
        if (c == QLatin1Char('&'))
            out += QStringLiteral("&amp;");
        else if (c == QLatin1Char('<'))
            out += QStringLiteral("&lt;");
        else if (c == QLatin1Char('>'))
            out += QStringLiteral("&gt;");
        else
            out += c;
    }
    return out;
}

// Goes on to the next program when one is missing or fails to start. True means a process was
// started, not that its window opened.
bool NotifyBridge::openDesktopNotificationSettings()
{
    const QList<QStringList> candidates{
        {QStringLiteral("gnome-control-center"), QStringLiteral("notifications")},
         {QStringLiteral("systemsettings"), QStringLiteral("kcm_notifications")},
          {QStringLiteral("xfce4-notifyd-config")},
         };
    for (const QStringList &candidate : candidates) {
        const QString program = QStandardPaths::findExecutable(candidate.first());
        if (program.isEmpty())
            continue;
        if (QProcess::startDetached(program, candidate.mid(1)))
            return true;
    }
    return false;
}

} // namespace vt
