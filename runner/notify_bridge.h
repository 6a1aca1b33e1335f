#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <qcoro/qcorotask.h>

#include <functional>

namespace vt {

class MethodChannel;
struct MethodCall;

// The runner's end of the notify channel. Notifications go to the desktop's notification service
// (org.freedesktop.Notifications) on the given bus; a click on one of ours ("default" action)
// brings the window forward and is reported to the app as "open" with the id the app posted it
// under. There is no permission question on this desktop: the app may notify while a service owns
// the name. Created by the main window at set-up and kept for the process; UI thread only.
class NotifyBridge : public QObject
{
    Q_OBJECT
public:
    static constexpr int rememberedNotifications = 256;

    NotifyBridge(MethodChannel *channel, QDBusConnection bus, std::function<void()> activate,
                 QObject *parent = nullptr);
    ~NotifyBridge() override;

    // What "openSettings" runs; answers whether the desktop's settings opened.
    void setSettingsOpener(std::function<bool()> opener) { m_openSettings = std::move(opener); }
    // Starts the first notification-settings program found on PATH (GNOME, KDE, Xfce).
    static bool openDesktopNotificationSettings();

    // The body as the service receives it: the markup characters <, > and & escaped.
    static QString escapeBody(const QString &body);

private Q_SLOTS:
    void onActionInvoked(uint notificationId, const QString &actionKey);
    void onNotificationClosed(uint notificationId, uint reason);

private:
    QCoro::Task<QVariant> handle(MethodCall call);
    QCoro::Task<QString> post(QVariantMap args);
    QCoro::Task<QString> access();
    void remember(uint notificationId, const QString &appId);

    QPointer<MethodChannel> m_channel;
    QDBusConnection m_bus;
    std::function<void()> m_activate;
    std::function<bool()> m_openSettings;
    QHash<uint, QString> m_appIds;  // service id -> the app's id, the last few posted
    QList<uint> m_postedOrder;      // oldest first, bounds m_appIds
    QHash<QString, uint> m_showing; // the app's id -> service id, while the notification shows
};

} // namespace vt
