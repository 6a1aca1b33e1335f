#include "domain/models/cloudflare.h"

namespace vt {

std::chrono::seconds durationOf(CfPeriod period)
{
    using days = std::chrono::days;
    switch (period) {
    case CfPeriod::day:
        return days(1);
    case CfPeriod::week:
        return days(7);
    case CfPeriod::month:
        return days(30);
    case CfPeriod::quarter:
        return days(90);
    case CfPeriod::year:
        return days(365);
    }
    return days(1);
}

QString CloudflareLink::tokenTail() const
{
    return apiToken.size() <= 4 ? apiToken : apiToken.right(4);
}

QString CloudflareLink::toString() const
{
    return QStringLiteral("CloudflareLink(…") + tokenTail() + QStringLiteral(" · ") + accountId + QLatin1Char(')');
}

std::optional<CloudflareLink> CloudflareLink::fromJson(const std::optional<Json> &data, const QString &id,
                                                       bool tunnelDefault)
{
    if (!data || !data->is_object())
        return std::nullopt;
    const Json &obj = *data;
    const std::optional<QString> token = json::textOrNone(obj, "api_token");
    const std::optional<QString> account = json::textOrNone(obj, "account_id");
    if (!token || token->isEmpty() || !account || account->isEmpty())
        return std::nullopt;
    CloudflareLink link;
    link.id = id;
    link.apiToken = *token;
    link.accountId = *account;
    // Optional keys of another type read as absent.
    link.accountName = json::textOrNone(obj, "account_name").value_or(QString());
    link.name = json::textOrNone(obj, "name").value_or(QString());
    const Json &tunnel = json::memberOrNull(obj, "tunnel");
    link.tunnel = tunnel.is_boolean() ? tunnel.get<bool>() : tunnelDefault;
    if (const std::optional<QString> at = json::textOrNone(obj, "checked_at"))
        link.checkedAt = Instant::parseIso(*at);
    const Json &before = json::memberOrNull(obj, "security_before");
    if (before.is_object()) {
        for (const auto &[zone, level] : before.items()) {
            if (level.is_string())
                link.securityBefore.insert(toQString(zone), toQString(level.get<std::string>()));
        }
    }
    return link;
}

Json CloudflareLink::toJson() const
{
    Json obj = Json::object();
    obj["api_token"] = toStd(apiToken);
    obj["account_id"] = toStd(accountId);
    obj["account_name"] = toStd(accountName);
    if (!name.isEmpty())
        obj["name"] = toStd(name);
    obj["tunnel"] = tunnel;
    if (checkedAt)
        obj["checked_at"] = toStd(checkedAt->toIso());
    if (!securityBefore.isEmpty()) {
        Json before = Json::object();
        for (auto it = securityBefore.cbegin(); it != securityBefore.cend(); ++it)
            before[toStd(it.key())] = toStd(it.value());
        obj["security_before"] = std::move(before);
    }
    return obj;
}

CloudflareLink CloudflareLink::copyWith(std::optional<QString> newName,
                                        std::optional<QMap<QString, QString>> newSecurityBefore,
                                        std::optional<bool> newTunnel) const
{
    CloudflareLink copy = *this;
    if (newName)
        copy.name = *newName;
    if (newSecurityBefore)
        copy.securityBefore = *newSecurityBefore;
    if (newTunnel)
        copy.tunnel = *newTunnel;
    return copy;
}

const QString CloudflareLinks::apiTokens = QStringLiteral("https://dash.cloudflare.com/profile/api-tokens");
const QString CloudflareLinks::addDomain =
    QStringLiteral("https://developers.cloudflare.com/fundamentals/manage-domains/add-site/");
const QString CloudflareLinks::signUp = QStringLiteral("https://dash.cloudflare.com/sign-up");

bool CfDnsRecord::byTunnel() const
{
    return comment && comment->startsWith(QString::fromUtf16(cfTunnelCommentPrefix));
}

Json CfDnsRecord::toJson() const
{
    Json obj = Json::object();
    obj["type"] = toStd(type);
    obj["name"] = toStd(name);
    obj["content"] = toStd(content);
    obj["ttl"] = ttl;
    if (type == QLatin1String("A") || type == QLatin1String("AAAA") || type == QLatin1String("CNAME"))
        obj["proxied"] = proxied;
    if (priority)
        obj["priority"] = *priority;
    obj["comment"] = toStd(comment.value_or(QString()));
    return obj;
}

bool CfCheck::usable() const
{
    const auto zoneRead = permissions.find(CfPermission::zoneRead);
    return status == CfTokenStatus::active && account && zoneRead != permissions.end() && zoneRead->second == true
           && !zones.empty();
}

} // namespace vt
