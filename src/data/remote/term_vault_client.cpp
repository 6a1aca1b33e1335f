/*
 * Turns vault operations into JSON requests sent through VelmarApiClient::member, which adds the
 * stored session's token, waits out short rate limits and renews a refused session. Request bodies
 * are built as Json objects, and answers are decoded into a VaultRecord or a number before they
 * return to the caller. The borrowed client is the sole state, so the methods share nothing
 * between calls.
 */
#include "data/remote/term_vault_client.h"

#include "data/remote/velmar_api_client.h"
#include "data/remote/wire_reads.h"
#include "domain/models/api_failure.h"

namespace vt {

QCoro::Task<std::optional<VaultRecord>> TermVaultClient::current()
{
    std::optional<ApiResult> result;
    try {
        auto call = m_api.member("GET", QStringLiteral("/vault"));
        result = co_await call;
    } catch (const ApiFailure &failure) {
        // An account without a vault is an ordinary answer: this one code leaves `result` empty,
        // which becomes nullopt below. Another ApiFailure is thrown on, and an ApiOffline is not
        // caught here at all.
        if (failure.error != QLatin1String("VAULT_NOT_FOUND"))
            throw;
    }
    if (!result)
        co_return std::nullopt;
    std::optional<VaultRecord> record = VaultRecord::fromJson(result->body);
    co_return record;
}

QCoro::Task<VaultRecord> TermVaultClient::create(QString wrapped, int /*cryptoVersion*/)
{
    // The sealed value format knows one version only.
    Json body = Json::object();
    body["wrapped_vault_key"] = toStd(wrapped);
    body["crypto_version"] = 1;
    auto call = m_api.member("POST", QStringLiteral("/vault"), std::move(body));
    const ApiResult result = co_await call;
    VaultRecord record = VaultRecord::fromJson(result.body);
    co_return record;
}

QCoro::Task<VaultRecord> TermVaultClient::changeRetention(std::int64_t days)
{
    Json body = Json::object();
    body["log_retention_days"] = days;
    auto call = m_api.member("PATCH", QStringLiteral("/vault"), std::move(body));
    const ApiResult result = co_await call;
    VaultRecord record = VaultRecord::fromJson(result.body);
    co_return record;
}

QCoro::Task<std::int64_t> TermVaultClient::changeRecoveryKey(QString wrapped, std::int64_t version)
{
    Json body = Json::object();
    body["wrapped_vault_key"] = toStd(wrapped);
    body["recovery_key_version"] = version;
    auto call = m_api.member("PUT", QStringLiteral("/vault/recovery-key"), std::move(body));
    const ApiResult result = co_await call;
    // The new version comes from the service's answer and is not computed as version + 1, so a
    // caller should carry on with the returned number.
    std::int64_t next = wire::requireNumber(result.body, "recovery_key_version");
    co_return next;
}

QCoro::Task<> TermVaultClient::reset(QString email)
{
    Json body = Json::object();
    body["confirm_email"] = toStd(email);
    auto call = m_api.member("POST", QStringLiteral("/vault/reset"), std::move(body));
    co_await call;
}

QCoro::Task<> TermVaultClient::markOpenedHere()
{
    auto call = m_api.member("POST", QStringLiteral("/devices/current/vault-opened"));
    co_await call;
}

} // namespace vt
