/*
 * Maps an account id to a storage key and forwards each call to the borrowed secure storage, whose
 * failures reach the awaiting caller.
 */
#include "data/secure/secret_service_tunnel_token_store.h"

#include "domain/models/account.h"
#include "domain/ports/secure_storage.h"

#include <stdexcept>

namespace vt {

QString SecretServiceTunnelTokenStore::keyOf(const QString &accountId)
{
    return QStringLiteral("velmar-term.tunnel_run_token.") + accountId;
}

QCoro::Task<std::optional<QString>> SecretServiceTunnelTokenStore::read(QString accountId)
{
    std::optional<QString> token;
    if (Account::isValidId(accountId)) {
        auto reading = m_storage.read(keyOf(accountId));
        token = co_await reading;
    }
    co_return token;
}

QCoro::Task<> SecretServiceTunnelTokenStore::write(QString accountId, QString token)
{
    // Throws where read and remove stay quiet: a silent return would let the caller believe the
    // token was kept.
    if (!Account::isValidId(accountId))
        throw std::invalid_argument("not a plain account id");
    auto writing = m_storage.write(keyOf(accountId), std::move(token));
    co_await writing;
}

QCoro::Task<> SecretServiceTunnelTokenStore::remove(QString accountId)
{
    // Write refuses such an id, so no item of this store can exist under it.
    if (!Account::isValidId(accountId))
        co_return;
    auto removing = m_storage.remove(keyOf(accountId));
    co_await removing;
}

} // namespace vt
