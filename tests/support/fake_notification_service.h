/*
 * Plays the notification daemon on the bus connection it is given, so a client's calls can be
 * inspected and its signal handling driven by hand. start exports the slots and claims the service
 * name; from then on Notify appends to calls and answers with an id or a set error. invokeAction,
 * closed and CloseNotification all end in emitSignalOn, which broadcasts from the same path and
 * interface. ClosedSignalSpy listens on a connection of its choice and counts the closing signals
 * that arrive there.
 */
#pragma once
// A desktop notification service for tests: owns org.freedesktop.Notifications on a private bus,
// records every Notify call and sends the service's signals when the test says so.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace vt::test {

class FakeNotificationService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString appName;
        uint replacesId = 0;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
    };

    static inline const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString path = QStringLiteral("/org/freedesktop/Notifications");

    explicit FakeNotificationService(QDBusConnection bus)
        : m_bus(std::move(bus))
    {
    }
    ~FakeNotificationService() override { stop(); }

    bool start()
    {
        // The object goes up before the name is claimed, so a client that sees the name appear
        // finds the object behind it. If the first step fails, the name is not requested.
        return m_bus.registerObject(path, this, QDBusConnection::ExportAllSlots) && m_bus.registerService(serviceName);
    }
    void stop()
    {
        m_bus.unregisterService(serviceName);
        m_bus.unregisterObject(path);
    }

    void emitSignal(const QString &name, const QVariantList &args) { emitSignalOn(m_bus, name, args); }
    // Static, so a test can also send the signal from another connection than the one owning the
    // service name.
    static void emitSignalOn(QDBusConnection bus, const QString &name, const QVariantList &args)
    {
        QDBusMessage signal = QDBusMessage::createSignal(path, serviceName, name);
        signal.setArguments(args);
        bus.send(signal);
    }
    void invokeAction(uint id, const QString &key) { emitSignal(QStringLiteral("ActionInvoked"), {id, key}); }
    // In the desktop notification specification reason 2 is a dismissal by the user, and 3, sent
    // by CloseNotification below, a close asked for by a call.
    void closed(uint id, uint reason = 2) { emitSignal(QStringLiteral("NotificationClosed"), {id, reason}); }

    QList<Call> calls;
    // When set, Notify answers with this D-Bus error.
    QString failName;
    QString failMessage;
    uint nextId = 41;

public Q_SLOTS:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout)
    {
        Q_UNUSED(appIcon);
        // Stored before the failure check, so calls answered with an error are counted too.
        calls.append(Call{appName, replacesId, summary, body, actions, hints, expireTimeout});
        if (!failName.isEmpty()) {
            // Once the error reply is sent, the returned 0 does not reach the caller.
            sendErrorReply(failName, failMessage);
            return 0;
        }
        // A replacement keeps its id and leaves nextId alone: with nextId at 41, calls replacing
        // 0, 41 and 0 get 41, 41 and 42.
        return replacesId != 0 ? replacesId : nextId++;
    }
    QStringList GetCapabilities()
    {
        return {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("sound")};
    }
    void CloseNotification(uint id) { closed(id, 3); }
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion)
    {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("fake");
    }

private:
    QDBusConnection m_bus;
};

// Counts the service's NotificationClosed signals seen on one connection; a client connected before
// it on the same connection has been told by the time it counts.
class ClosedSignalSpy : public QObject
{
    Q_OBJECT
public:
    explicit ClosedSignalSpy(QDBusConnection bus)
    {
        bus.connect(FakeNotificationService::serviceName, FakeNotificationService::path,
                    FakeNotificationService::serviceName,
                    QStringLiteral("NotificationClosed"), this, SLOT(onClosed(uint, uint)));
    }
    int count = 0;

public Q_SLOTS:
    void onClosed(uint, uint) { ++count; }
};

} // namespace vt::test
