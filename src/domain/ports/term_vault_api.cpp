/*
 * Builds a vault record from the JSON object the account service sends, and derives a changed
 * record from an existing one. Fields are read one after another, and a bad required key ends the
 * read with an exception, so the caller gets a complete record or none. Optional numbers fall back
 * to defaults when the service leaves them out.
 */
#include "domain/ports/term_vault_api.h"

namespace vt {
namespace {

// Any JSON number, a fraction dropped.
std::optional<std::int64_t> recordNumberAt(const Json &obj, std::string_view key, bool required)
{
    const auto it = obj.find(key);
    // Null counts as missing only for an optional key; a required key holding null falls through
    // to the "is not a number" error below.
    if (!required && (it == obj.end() || it->is_null()))
        return std::nullopt;
    if (it == obj.end())
        throw JsonReadError(QStringLiteral("vault record: \"%1\" is missing").arg(
            QString::fromUtf8(key.data(), qsizetype(key.size()))));
    if (it->is_number())
        return json::toInt64(*it, key, json::Reals::truncated);
    throw JsonReadError(QStringLiteral("vault record: \"%1\" is not a number").arg(
        QString::fromUtf8(key.data(), qsizetype(key.size()))));
}

} // namespace

VaultRecord VaultRecord::fromJson(const Json &obj)
{
    json::requireObject(obj, "vault record");
    VaultRecord r;
    r.id = json::requireString(obj, "id");
    r.wrappedVaultKey = json::requireString(obj, "wrapped_vault_key");
    // With `required` true the helper returns a value or throws, so the dereference never meets an
    // empty optional.
    r.recoveryKeyVersion = *recordNumberAt(obj, "recovery_key_version", true);
    r.cryptoVersion = *recordNumberAt(obj, "crypto_version", true);
    r.logRetentionDays = recordNumberAt(obj, "log_retention_days", false).value_or(kDefaultRetentionDays);
    // Kept as an optional because a missing total and a reported 0 both store 0; only
    // `outputUsageKnown` tells them apart.
    const auto total = recordNumberAt(obj, "output_total_size", false);
    r.outputTotalSize = total.value_or(0);
    r.outputUsageKnown = total.has_value();
    r.outputLimit = recordNumberAt(obj, "output_limit", false).value_or(kDefaultOutputLimit);
    return r;
}

VaultRecord VaultRecord::copyWith(std::int64_t version, QString wrapped) const
{
    // Starts from a full copy, so the id, settings and usage figures carry over and `this` stays
    // unchanged.
    VaultRecord r = *this;
    r.recoveryKeyVersion = version;
    r.wrappedVaultKey = std::move(wrapped);
    return r;
}

} // namespace vt
