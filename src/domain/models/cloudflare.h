#pragma once
// The values of the Cloudflare side: a linked account (a synchronised "cloudflare" item), what the
// provider's API answers, one rule of the tunnel's ingress, analytics figures and a token check.
// Plain values; the client builds the provider-side ones, the connection the links.

#include "domain/models/instant.h"
#include "domain/models/json.h"

#include <QDate>
#include <QMap>
#include <QString>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace vt {

enum class CfTokenStatus { active, disabled, expired, invalid };

enum class CfPermission { tunnel, dns, zoneRead, zoneSettings, cachePurge, firewall, analytics };

enum class CfPeriod { day, week, month, quarter, year };

// 1, 7, 30, 90 and 365 days.
std::chrono::seconds durationOf(CfPeriod period);
// "day", "week", "month", "quarter", "year".
QString wireName(CfPeriod period);

// One linked Cloudflare account. The token is never printed whole (`toString`).
struct CloudflareLink {
    QString id; // the item id
    QString apiToken;
    QString accountId;
    QString accountName;
    QString name; // the person's own label; empty when none
    bool tunnel = false;
    std::optional<Instant> checkedAt;
    QMap<QString, QString> securityBefore; // zone id -> level before under-attack mode

    QString shownName() const { return name.isEmpty() ? accountName : name; }
    QString tokenTail() const;
    QString toString() const;

    // None unless `data` is an object with non-empty "api_token" and "account_id" texts.
    static std::optional<CloudflareLink> fromJson(const std::optional<Json> &data, const QString &id,
                                                  bool tunnelDefault);
    Json toJson() const;

    CloudflareLink copyWith(std::optional<QString> newName, std::optional<QMap<QString, QString>> newSecurityBefore,
                            std::optional<bool> newTunnel) const;

    friend bool operator==(const CloudflareLink &, const CloudflareLink &) = default;
};

// The fixed web pages the guide opens.
struct CloudflareLinks {
    static const QString apiTokens;
    static const QString addDomain;
    static const QString signUp;
};

struct CfAccount {
    QString id;
    QString name;
    friend bool operator==(const CfAccount &, const CfAccount &) = default;
};

struct CfZone {
    QString id;
    QString name;
    std::optional<CfAccount> account;
    bool active = false;
    friend bool operator==(const CfZone &, const CfZone &) = default;
};

struct CfTunnel {
    QString id;
    QString name;
    friend bool operator==(const CfTunnel &, const CfTunnel &) = default;
};

// The comment prefix of records that previews create.
inline constexpr char16_t cfTunnelCommentPrefix[] = u"velmar-term · ";

struct CfDnsRecord {
    QString id;
    QString type;
    QString name;
    QString content;
    std::optional<QString> comment;
    std::int64_t ttl = 1; // 1 means automatic
    bool proxied = false;
    bool proxiable = false;
    std::optional<std::int64_t> priority;

    bool byTunnel() const;
    // The body that creates or changes the record.
    Json toJson() const;
    friend bool operator==(const CfDnsRecord &, const CfDnsRecord &) = default;
};

struct CfSecurityLevel {
    QString value = QStringLiteral("medium");
    bool editable = true;
    bool underAttack() const { return value == QLatin1String("under_attack"); }
    friend bool operator==(const CfSecurityLevel &, const CfSecurityLevel &) = default;
};

struct CfIpRule {
    QString id;
    QString mode;
    QString value;
    QString notes;
    bool zoneScope = true;
    std::optional<Instant> createdOn;
    friend bool operator==(const CfIpRule &, const CfIpRule &) = default;
};

// One public host name of the tunnel, served from a local port.
struct CfIngress {
    QString hostname;
    int port = 0;
    bool localHostHeader = true;
    bool localHttps = false;
    friend bool operator==(const CfIngress &, const CfIngress &) = default;
};

struct CfZoneStats {
    std::int64_t requests = 0;
    std::int64_t cachedRequests = 0;
    std::int64_t bytes = 0;
    std::int64_t threats = 0;
    std::int64_t errors4xx = 0;
    std::int64_t errors5xx = 0;
    std::vector<std::int64_t> series;
    std::vector<Instant> times;
    bool hourly = true;
    friend bool operator==(const CfZoneStats &, const CfZoneStats &) = default;
};

// A span of analytics buckets. Local dates follow the process time zone.
struct CfRange {
    Instant from; // inclusive
    Instant to;   // exclusive
    bool hourly = true;

    // The period ending now: the 24 whole UTC hours up to the end of the current one for a day,
    // else the period's UTC days ending with today's, in daily buckets.
    static CfRange of(CfPeriod period, Instant now);
    // The local calendar day in hourly buckets.
    static CfRange day(QDate day);
    // The same date as one UTC day, one daily bucket (the daily dataset is asked by UTC date).
    static CfRange dayTotal(QDate day);

    friend bool operator==(const CfRange &, const CfRange &) = default;
};

struct CfDatasetLimit {
    bool enabled = false;
    std::int64_t maxDuration = 0;  // seconds
    std::int64_t notOlderThan = 0; // seconds

    // Whether the plan keeps this dataset for `range` at `now`; both bounds are inclusive.
    bool allows(const CfRange &range, Instant now) const;
    friend bool operator==(const CfDatasetLimit &, const CfDatasetLimit &) = default;
};

struct CfAnalyticsLimits {
    CfDatasetLimit hourly;
    CfDatasetLimit daily;

    // Asks the hourly limit for an hourly range, the daily one for a daily range.
    bool allows(const CfRange &range, Instant now) const;
    // The local day in hours when kept so, else its date as one UTC day when kept so, else none.
    std::optional<CfRange> dayRange(QDate day, Instant now) const;
    // The first whole local day inside the longest reach of the enabled limits; none under a day.
    std::optional<QDate> oldestDay(Instant now) const;
    friend bool operator==(const CfAnalyticsLimits &, const CfAnalyticsLimits &) = default;
};

struct CfCheck {
    CfTokenStatus status = CfTokenStatus::invalid;
    std::vector<CfAccount> accounts;
    std::optional<CfAccount> account;
    std::vector<CfZone> zones;
    // In the permissions' declaration order; a none value means not known.
    std::map<CfPermission, std::optional<bool>> permissions;

    bool usable() const;
    friend bool operator==(const CfCheck &, const CfCheck &) = default;
};

} // namespace vt
