#pragma once

#include "domain/async/lifetime.h"
#include "domain/ports/notifier.h"

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

namespace vt {

// Keeps whether the app may notify as observable state. Asks the notifier once when built, every
// time the application becomes active again (the person may just have changed the setting) and
// after a post was denied. Built by the composition root right after the notifier, lives for the
// process; UI thread only.
class NotifyAccessWatch : public QObject
{
    Q_OBJECT
public:
    explicit NotifyAccessWatch(Notifier &notifier, QObject *parent = nullptr);
    ~NotifyAccessWatch() override;

    NotifyAccess access() const { return m_access; }

    // Asks the notifier; stores the answer and notifies only when it differs. Overlapping
    // refreshes are allowed: the answer that arrives last wins. A missing runner end fails it.
    QCoro::Task<> refresh();
    QCoro::Task<> openSystemSettings();

    // Start-up's reply hook for every post: writes "알림 <id>: <reply>" as a debug line and
    // refreshes (without waiting) when the reply begins with "denied".
    void noteReply(const QString &id, const QString &reply);

Q_SIGNALS:
    void changed();

private:
    void refreshLater();
    void onApplicationStateChanged(Qt::ApplicationState state);

    QPointer<Notifier> m_notifier;
    NotifyAccess m_access = NotifyAccess::unknown;
    Qt::ApplicationState m_appState;
    Lifetime m_life;
};

} // namespace vt
