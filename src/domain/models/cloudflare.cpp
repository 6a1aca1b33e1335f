/*
 * Works out the time spans for Cloudflare analytics and which of them a plan's limits allow, and
 * converts account links and DNS records to and from their JSON forms. Times are whole
 * microseconds, so bucket edges come from integer rounding. Preset periods and daily buckets
 * follow UTC, while a single day in hourly buckets starts at local midnight. A range carries an
 * hourly flag, and that flag decides which of the two dataset limits judges it.
 */
#include "domain/models/cloudflare.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>

namespace vt {

namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;
constexpr std::int64_t kMicrosPerHour = 3600 * kMicrosPerSecond;
constexpr std::int64_t kMicrosPerDay = 24 * kMicrosPerHour;

// `us` cut down to a multiple of `step`, also before the epoch.
std::int64_t floorTo(std::int64_t us, std::int64_t step)
{
    // The % operator rounds toward zero, so a time before the epoch leaves a negative rest and
    // needs one more step down: -1 with step 10 gives -1 + 1 - 10 = -10.
    const std::int64_t rest = us % step;
    return rest < 0 ? us - rest - step : us - rest;
}

Instant instantOf(const QDateTime &time)
{
    return Instant::fromMillis(time.toMSecsSinceEpoch());
}

Instant localMidnight(QDate day)
{
    return instantOf(QDateTime(day, QTime(0, 0)));
}

} // namespace

std::chrono::seconds durationOf(CfPeriod period)
{
    using days = std::chrono::days;
    switch (period) {
    case CfPeriod::day:
        return days(1);
    case CfPeriod::week:
        return days(7);
    case CfPeriod::month:
        // Fixed lengths, not calendar months or years, which keeps every period a whole number of
        // daily buckets.
        return days(30);
    case CfPeriod::quarter:
        return days(90);
    case CfPeriod::year:
        return days(365);
    }
    return days(1);
}

QString wireName(CfPeriod period)
{
    switch (period) {
    case CfPeriod::day:
        return QStringLiteral("day");
    case CfPeriod::week:
        return QStringLiteral("week");
    case CfPeriod::month:
        return QStringLiteral("month");
    case CfPeriod::quarter:
        return QStringLiteral("quarter");
    case CfPeriod::year:
        return QStringLiteral("year");
    }
    return QStringLiteral("day");
}

CfRange CfRange::of(CfPeriod period, Instant now)
{
    if (period == CfPeriod::day) {
        // The end is the next full hour, so the hour still running is included. At 14:20 UTC the
        // range runs from 15:00 yesterday to 15:00 today; at exactly 14:00 it is the same.
        const Instant to = Instant::fromMicros(floorTo(now.micros(), kMicrosPerHour) + kMicrosPerHour);
        return CfRange{to - std::chrono::hours(24), to, true};
    }
    // Same idea with days: for a week at 14:20 UTC on 10 May, the end is 11 May 00:00 and the
    // start 4 May 00:00, which makes seven buckets with today's as the last.
    const Instant to = Instant::fromMicros(floorTo(now.micros(), kMicrosPerDay) + kMicrosPerDay);
    return CfRange{to - durationOf(period), to, false};
}

CfRange CfRange::day(QDate day)
{
    const Instant from = localMidnight(day);
    return CfRange{from, from + std::chrono::hours(24), true};
}

CfRange CfRange::dayTotal(QDate day)
{
    // Midnight here is UTC, unlike in day(). In a zone two hours ahead of UTC, day() starts at
    // 22:00 UTC on the previous date and this range two hours later.
    const Instant from = instantOf(QDateTime(day, QTime(0, 0), QTimeZone::utc()));
    return CfRange{from, from + std::chrono::hours(24), false};
}

bool CfDatasetLimit::allows(const CfRange &range, Instant now) const
{
    if (!enabled)
        return false;
    const auto length = std::chrono::duration_cast<std::chrono::seconds>(range.to - range.from).count();
    if (length > maxDuration)
        return false;
    // Age is measured from the start of the range, its oldest point, so the whole range must lie
    // within reach. With notOlderThan at 259200, a start exactly 72 hours ago still passes. The
    // cast drops fractions of a second.
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - range.from).count();
    return age <= notOlderThan;
}

bool CfAnalyticsLimits::allows(const CfRange &range, Instant now) const
{
    return (range.hourly ? hourly : daily).allows(range, now);
}

// The finer hourly data is tried first. Callers must read the hourly flag of the result, because
// the fallback has other bounds as well as other buckets.
std::optional<CfRange> CfAnalyticsLimits::dayRange(QDate day, Instant now) const
{
    const CfRange inHours = CfRange::day(day);
    if (hourly.allows(inHours, now))
        return inHours;
    const CfRange total = CfRange::dayTotal(day);
    if (daily.allows(total, now))
        return total;
    return std::nullopt;
}

std::optional<QDate> CfAnalyticsLimits::oldestDay(Instant now) const
{
    // Stays 0 when both limits are disabled, which the test below turns into none. Only
    // notOlderThan counts here; maxDuration is not looked at.
    std::int64_t reach = 0;
    for (const CfDatasetLimit *limit : {&hourly, &daily}) {
        if (limit->enabled)
            reach = std::max(reach, limit->notOlderThan);
    }
    if (reach < 24 * 3600)
        return std::nullopt;
    // With a reach of three days at 14:00 on 10 May, the edge is 14:00 on 7 May. That day began
    // before the edge, so the answer is 8 May.
    const Instant edge = now - std::chrono::seconds(reach);
    const QDate first = QDateTime::fromMSecsSinceEpoch(edge.millis()).date();
    // A day that starts before the edge is only partly kept.
    return localMidnight(first) >= edge ? first : first.addDays(1);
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
    // The caller's default applies when the key is missing or not a boolean; a stored false is
    // kept.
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
    // Written even when false, because a missing key would be read back as the caller's default.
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

// An unset argument keeps the value, while an empty text or map replaces it, which is how a label
// or the saved levels are cleared. Token, account and check time carry over.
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
    // The match is case-sensitive and includes the separator and the space after it, so a comment
    // holding just the name does not count.
    return comment && comment->startsWith(QString::fromUtf16(cfTunnelCommentPrefix));
}

Json CfDnsRecord::toJson() const
{
    Json obj = Json::object();
    obj["type"] = toStd(type);
    obj["name"] = toStd(name);
    obj["content"] = toStd(content);
    obj["ttl"] = ttl;
    // Only these three types carry the flag, compared in upper case; for a TXT record it is left
    // out even when proxied is set.
    if (type == QLatin1String("A") || type == QLatin1String("AAAA") || type == QLatin1String("CNAME"))
        obj["proxied"] = proxied;
    if (priority)
        obj["priority"] = *priority;
    // A record without a comment sends an empty text, so the key is present in every body.
    obj["comment"] = toStd(comment.value_or(QString()));
    return obj;
}

bool CfCheck::usable() const
{
    const auto zoneRead = permissions.find(CfPermission::zoneRead);
    // Zone reading must be a definite yes; a missing or unknown entry fails. An account must be
    // set and at least one zone found, but the other permissions play no part.
    return status == CfTokenStatus::active && account && zoneRead != permissions.end() && zoneRead->second == true
           && !zones.empty();
}

} // namespace vt
