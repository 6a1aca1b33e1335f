#pragma once

#include "app/core/notifying_service.h"
#include "domain/async/lifetime.h"
#include "domain/models/cloudflare.h"
#include "domain/models/instant.h"
#include "domain/models/work_log_event.h"
#include "domain/ports/cloudflare_api.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <map>
#include <optional>
#include <vector>

namespace vt {

class Clock;
class CloudflareConnection;
class WorkLogBook;

// A zone with the linked account it is reached through; its token is the account's.
struct CfZoneTarget {
    CloudflareLink account;
    CfZone zone;
    friend bool operator==(const CfZoneTarget &, const CfZoneTarget &) = default;
};

// What the app knows of each zone of the linked accounts (DNS records, security level, IP access
// rules), all rebuilt from Cloudflare and kept in memory only, and every change a person or an
// approved agent makes to a zone, each written to the work log. Records that this app's tunnel
// made stay locked, and cache purges are limited per account. Reads hold their failures per zone;
// changes return them. Built once by start-up after the connection; lives for the process. UI
// thread.
class CfZoneBook : public NotifyingService
{
    Q_OBJECT
public:
    // The rolling window of the purge limit and the purges allowed in it, per linked account.
    static constexpr std::chrono::seconds purgeWindow{60};
    static constexpr int purgesPerWindow = 5;

    CfZoneBook(CloudflareConnection &connection, CloudflareApi &client, WorkLogBook &workLog, Clock &clock,
               QObject *parent = nullptr);

    // Per link in the connection's order, the zones of its last check: active first, then by name.
    std::vector<CfZoneTarget> zones() const;
    // True while a linked account has no token check yet.
    bool checking() const;
    std::optional<std::vector<CfDnsRecord>> recordsOf(const QString &zoneId) const;
    std::optional<CloudflareFailure> errorOf(const QString &zoneId) const;
    bool loading(const QString &zoneId) const { return m_loading.contains(zoneId); }
    std::optional<CfSecurityLevel> levelOf(const QString &zoneId) const;
    std::optional<CloudflareFailure> levelErrorOf(const QString &zoneId) const;
    std::optional<std::vector<CfIpRule>> rulesOf(const QString &zoneId) const;
    std::optional<CloudflareFailure> ruleErrorOf(const QString &zoneId) const;
    // None when a purge of the link's zones may start now, else the time left to wait.
    std::optional<std::chrono::microseconds> purgeWait(const CloudflareLink &link);

    // A check for every link (one after the other), then the level of every active zone that has
    // none (all together). Failures stay per link and zone.
    QCoro::Task<> ensureChecked();
    // The first active zone of that name (case ignored), after `ensureChecked`.
    QCoro::Task<std::optional<CfZoneTarget>> zoneNamed(QString name);
    // Reads the zone's records; a failure is held for the zone and the records held before stay.
    QCoro::Task<> load(CfZoneTarget target);
    // `load`, then the zone's record failure thrown, else the records held.
    QCoro::Task<std::vector<CfDnsRecord>> freshRecords(CfZoneTarget target);
    // Reads the security level, then the IP rules.
    QCoro::Task<> loadSecurity(CfZoneTarget target);

    // Creates `record` (no `old`) or changes `old` into it; none on success.
    QCoro::Task<std::optional<CloudflareFailure>> save(CfZoneTarget target, CfDnsRecord record,
                                                       std::optional<CfDnsRecord> old,
                                                       WorkLogActor actor = WorkLogActor::person());
    QCoro::Task<std::optional<CloudflareFailure>> del(CfZoneTarget target, CfDnsRecord record,
                                                      WorkLogActor actor = WorkLogActor::person());
    // On: "under_attack", keeping the level before in the link. Off: that level back ("medium"
    // when none is kept).
    QCoro::Task<std::optional<CloudflareFailure>> setUnderAttack(CfZoneTarget target, bool on);
    QCoro::Task<std::optional<CloudflareFailure>> addRule(CfZoneTarget target, QString mode, QString notes,
                                                          QString value);
    QCoro::Task<std::optional<CloudflareFailure>> deleteRule(CfZoneTarget target, CfIpRule rule);
    QCoro::Task<std::optional<CloudflareFailure>> purge(CfZoneTarget target, bool everything, QStringList hosts = {});

private:
    void onAccounts();
    QCoro::Task<> readLevel(CfZoneTarget target);
    void record(WorkLogType type, const WorkLogActor &actor, const CfZoneTarget &target, const QString &summary);

    CloudflareConnection &m_connection;
    CloudflareApi &m_client;
    WorkLogBook &m_log;
    Clock &m_clock;
    // Keyed by zone id, but the purge times by link id.
    std::map<QString, std::vector<CfDnsRecord>> m_records;
    std::map<QString, CloudflareFailure> m_recordFailures;
    QSet<QString> m_loading;
    std::map<QString, std::vector<Instant>> m_purges; // oldest first
    std::map<QString, CfSecurityLevel> m_levels;
    std::map<QString, CloudflareFailure> m_levelFailures;
    std::map<QString, std::vector<CfIpRule>> m_rules;
    std::map<QString, CloudflareFailure> m_ruleFailures;
    // Last: ended first, so a reply landing after the book is gone touches nothing of it.
    Lifetime m_life;
};

// The record name as shown inside its zone ("www" for "www.example.com"; the zone's own name stays).
QString cfShortName(const QString &name, const QString &zone);
// The full record name for what a person typed: "@" or nothing is the zone itself.
QString cfFullName(const QString &input, const QString &zone);
// "ip", "ip6" or "ip_range" for an access-rule value; none when Cloudflare would not take it.
std::optional<QString> cfIpTarget(const QString &value);

} // namespace vt
