#pragma once

#include "domain/ports/term_vault_api.h"

namespace vt {

class VelmarApiClient;

// The vault endpoints of the account service ("/vault", "/devices/current/vault-opened"). Passes
// every failure through, except "VAULT_NOT_FOUND" on reading the record, which gives none. UI thread.
class TermVaultClient final : public TermVaultApi
{
public:
    explicit TermVaultClient(VelmarApiClient &api)
        : m_api(api)
    {
    }

    QCoro::Task<std::optional<VaultRecord>> current() override;
    QCoro::Task<VaultRecord> create(QString wrapped, int cryptoVersion) override;
    QCoro::Task<VaultRecord> changeRetention(std::int64_t days) override;
    QCoro::Task<std::int64_t> changeRecoveryKey(QString wrapped, std::int64_t version) override;
    QCoro::Task<> reset(QString email) override;
    QCoro::Task<> markOpenedHere() override;

private:
    VelmarApiClient &m_api;
};

} // namespace vt
