#pragma once

#include "domain/ports/device_vault_store.h"

#include <QString>

namespace vt {

class SecureStorage;

// Device copies as "vault-<account>.json" in the app's support folder (mode 0600, replaced through
// ".tmp" + rename) and device keys in secure storage as "velmar-term.device_key.<account>"
// (standard base64 of 32 bytes). UI thread.
class FileDeviceVaultStore final : public DeviceVaultStore
{
public:
    FileDeviceVaultStore(QString supportDir, SecureStorage &storage);

    QCoro::Task<std::optional<DeviceVaultEntry>> read(QString accountId) override;
    QCoro::Task<> write(QString accountId, DeviceVaultEntry entry) override;
    QCoro::Task<SecretBytes> deviceKey(QString accountId, KeyGenerator generate) override;
    QCoro::Task<> clear(QString accountId) override;

    QString filePath(const QString &accountId) const;
    static QString keyName(const QString &accountId);
    // The file's compact JSON, keys in their fixed order.
    static QByteArray encode(const DeviceVaultEntry &entry);
    // None for malformed JSON, a missing key or a value of the wrong type.
    static std::optional<DeviceVaultEntry> decode(const QByteArray &bytes);

private:
    QString m_supportDir;
    SecureStorage &m_storage;
};

} // namespace vt
