#pragma once

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

namespace vt {

// Whether the person lets the app notify, as the runner last reported it.
enum class NotifyAccess { allowed, notAsked, off, unknown };

QString notifyAccessName(NotifyAccess access);
// The access whose name equals `name`; `unknown` for any other text.
NotifyAccess notifyAccessFromName(const QString &name);

// Desktop notifications of the app: posting, the access state, the system's settings for them and
// the clicks on them. UI thread only.
class Notifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Posts one notification under `id` (a later post with the same id replaces it); returns the
    // runner's reply ("sent", "error: …", "denied: …").
    virtual QCoro::Task<QString> post(QString id, QString title, QString body) = 0;
    virtual QCoro::Task<NotifyAccess> access() = 0;
    virtual QCoro::Task<> openSystemSettings() = 0;

Q_SIGNALS:
    // The id of every notification the person clicked (empty when it carried none).
    void opened(const QString &id);
};

} // namespace vt
