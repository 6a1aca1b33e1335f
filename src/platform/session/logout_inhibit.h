#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>

namespace vt {

// Holds the desktop's logout while asked to (terminal sessions run), through the GNOME session
// manager (org.gnome.SessionManager on the session bus): its logout dialog then names the app and
// the reason and lets the person go back. Desktops without that service go on unasked; they are
// tried once and then left alone. UI thread.
class LogoutInhibit : public QObject
{
    Q_OBJECT
public:
    // `appId`: the desktop file's name, which the dialog shows the app by.
    LogoutInhibit(QDBusConnection bus, QString appId, QObject *parent = nullptr);
    ~LogoutInhibit() override;

    // Idempotent; calls already under way are followed by what was asked last.
    void setHeld(bool held, const QString &reason);
    bool isHeld() const { return m_cookie.has_value(); }
    bool unavailable() const { return m_unavailable; }

Q_SIGNALS:
    // The hold was taken or given back.
    void changed();

private:
    QCoro::Task<> settle();

    QDBusConnection m_bus;
    QString m_appId;
    bool m_wanted = false;
    QString m_reason;
    std::optional<std::uint32_t> m_cookie;
    bool m_settling = false;
    bool m_unavailable = false;
};

} // namespace vt
