#pragma once

#include "domain/models/secret_bytes.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace vt {

// This machine's copy of the vault key, sealed under the device key.
struct DeviceVaultEntry {
    QString vaultId;
    std::int64_t recoveryKeyVersion = 0;
    QString wrapped; // associated data deviceWrapAad(account id, vault id)

    friend bool operator==(const DeviceVaultEntry &, const DeviceVaultEntry &) = default;
};

// Keeps one device copy and one device key per account on this machine.
class DeviceVaultStore
{
public:
    using KeyGenerator = std::function<QCoro::Task<SecretBytes>()>;

    virtual ~DeviceVaultStore() = default;

    // None when there is no copy or it cannot be read.
    virtual QCoro::Task<std::optional<DeviceVaultEntry>> read(QString accountId) = 0;
    virtual QCoro::Task<> write(QString accountId, DeviceVaultEntry entry) = 0;
    // The account's device key, made with `generate` and stored when there is none yet.
    virtual QCoro::Task<SecretBytes> deviceKey(QString accountId, KeyGenerator generate) = 0;
    // Deletes the copy and the device key.
    virtual QCoro::Task<> clear(QString accountId) = 0;
};

} // namespace vt
