#pragma once

#include "domain/models/json.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>

namespace vt {

// The account's vault record as the account service keeps it: the vault key sealed under the
// recovery key's wrapping key, plus the vault's settings.
struct VaultRecord {
    static constexpr std::int64_t kDefaultRetentionDays = 365;
    static constexpr std::int64_t kDefaultOutputLimit = 10737418240; // 10 GiB

    QString id;
    QString wrappedVaultKey;
    std::int64_t recoveryKeyVersion = 0;
    std::int64_t cryptoVersion = 1;
    std::int64_t logRetentionDays = kDefaultRetentionDays;
    std::int64_t outputTotalSize = 0;
    std::int64_t outputLimit = kDefaultOutputLimit;
    bool outputUsageKnown = false;

    // A missing or mistyped required key is a JsonReadError.
    static VaultRecord fromJson(const Json &obj);
    VaultRecord copyWith(std::int64_t version, QString wrapped) const;

    friend bool operator==(const VaultRecord &, const VaultRecord &) = default;
};

// The account service's vault endpoints. Failures are ApiFailure / ApiOffline.
class TermVaultApi
{
public:
    virtual ~TermVaultApi() = default;

    // None when the service answers "VAULT_NOT_FOUND".
    virtual QCoro::Task<std::optional<VaultRecord>> current() = 0;
    virtual QCoro::Task<VaultRecord> create(QString wrapped, int cryptoVersion) = 0;
    virtual QCoro::Task<VaultRecord> changeRetention(std::int64_t days) = 0;
    // `version` is the recovery key version the change starts from; gives the new one.
    virtual QCoro::Task<std::int64_t> changeRecoveryKey(QString wrapped, std::int64_t version) = 0;
    virtual QCoro::Task<> reset(QString email) = 0;
    virtual QCoro::Task<> markOpenedHere() = 0;
};

} // namespace vt
