#pragma once

#include "domain/ports/secure_storage.h"

#include <QString>

#include <memory>

class QThreadPool;

namespace vt {

// Secure storage through the freedesktop Secret Service (gnome-keyring, KWallet's bridge, ...)
// by libsecret. Each key is one item of the default collection whose attributes are
// "service" = the app's service name and "account" = the key, so any Secret Service tool finds it
// by those two attributes. There is no plain-file fallback: with no Secret Service every call fails
// with SecureStorageError (kind Unavailable).
//
// The blocking libsecret calls run one at a time, in call order, on one thread of the adapter's
// own; results resume on the caller's thread. Built once by the composition root and shared by
// every store of secrets; lives for the whole process.
class SecretServiceStorage final : public SecureStorage
{
public:
    // The service name shared by all of the app's items.
    static QString defaultService();

    explicit SecretServiceStorage(QString service = defaultService());
    ~SecretServiceStorage() override;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    const QString &service() const { return m_service; }

private:
    QString m_service;
    std::unique_ptr<QThreadPool> m_worker;
};

} // namespace vt
