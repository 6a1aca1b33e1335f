#pragma once
// The system tray of a desktop as applications find it on the session bus: a StatusNotifierWatcher
// ("org.kde.StatusNotifierWatcher") with a host registered, keeping the items that register (a
// panel would show them; this one tells nobody). It
// answers on a connection and a thread of its own, as another process would, so the test's own
// blocking calls to it do not wait on themselves.

#include <QDBusConnection>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>

namespace vt::test {

class StatusNotifierWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredStatusNotifierItems)
public:
    bool isStatusNotifierHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList registeredStatusNotifierItems() const
    {
        QMutexLocker lock(&m_mutex);
        return m_items;
    }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString &service)
    {
        QMutexLocker lock(&m_mutex);
        m_items << service;
    }
    void RegisterStatusNotifierHost(const QString &) {}

private:
    mutable QMutex m_mutex;
    QStringList m_items;
};

// A tray on the session bus for as long as it lives.
class SessionBusTray
{
public:
    SessionBusTray()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("vt-test-tray")))
    {
        // Registered first: the bus gives the object helpers of its own, which move along.
        m_serving = m_bus.isConnected()
                    && m_bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &m_watcher,
                                            QDBusConnection::ExportAllContents);
        m_thread.start();
        m_watcher.moveToThread(&m_thread);
        m_serving = m_serving && m_bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    }
    ~SessionBusTray()
    {
        m_bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        m_bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        m_thread.quit();
        m_thread.wait();
        QDBusConnection::disconnectFromBus(QStringLiteral("vt-test-tray"));
    }
    SessionBusTray(const SessionBusTray &) = delete;
    SessionBusTray &operator=(const SessionBusTray &) = delete;

    bool isServing() const { return m_serving; }
    QStringList items() const { return m_watcher.registeredStatusNotifierItems(); }

private:
    QThread m_thread;
    StatusNotifierWatcher m_watcher;
    QDBusConnection m_bus;
    bool m_serving = false;
};

} // namespace vt::test
