#pragma once

#include "domain/ports/tunnel_store.h"

namespace vt {

class SecureStorage;

// The tunnel's run token in the secure storage under "velmar-term.tunnel_run_token.<account>".
// Only a plain account id names an item: any other reads as none and is never written. Built once
// by start-up over the shared secure storage; UI thread.
class SecretServiceTunnelTokenStore final : public TunnelTokenStore
{
public:
    explicit SecretServiceTunnelTokenStore(SecureStorage &storage)
        : m_storage(storage)
    {
    }

    static QString keyOf(const QString &accountId);

    QCoro::Task<std::optional<QString>> read(QString accountId) override;
    QCoro::Task<> write(QString accountId, QString token) override;
    QCoro::Task<> remove(QString accountId) override;

private:
    SecureStorage &m_storage;
};

} // namespace vt
