#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

namespace vt {

// A failure of the secure-storage facility itself. Callers get it unchanged; the message names
// the facility's own error and never carries a stored value.
class SecureStorageError : public std::runtime_error
{
public:
    enum class Kind {
        unavailable,   // no secure-storage service answers (no session bus, no provider)
        notAccessible, // the service answers but the item's place is locked, missing or refused
        failed,        // any other failure of the service
    };

    SecureStorageError(Kind kind, const QString &message);
    Kind kind() const { return m_kind; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    Kind m_kind;
};

// Secret texts kept by the operating system's secure storage, one per key, all under the app's one
// service name. Every call is asynchronous and resumes on the caller's (UI) thread; calls made one
// after another take effect in that order. Failures are SecureStorageError.
class SecureStorage
{
public:
    virtual ~SecureStorage() = default;

    // The text stored under `key`, or none when there is no such item.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Stores `value` under `key`, replacing any earlier value.
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Deletes the item under `key`; no item is not a failure.
    virtual QCoro::Task<> remove(QString key) = 0;
};

} // namespace vt
