#pragma once
// The Cloudflare operations the services use, and the one failure type they raise. Every operation
// takes the API token first and keeps no state per account. UI thread.

#include "domain/models/cloudflare.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace vt {

enum class CloudflareFailureKind {
    unauthorized, // the provider refuses the token itself
    forbidden,    // the token lacks the permission for this call
    offline,      // no answer, none in time, or an unreadable one
    other,
};

QString toString(CloudflareFailureKind kind);

class CloudflareFailure : public std::exception
{
public:
    CloudflareFailure(CloudflareFailureKind kind, std::optional<int> status, std::optional<std::int64_t> code,
                      std::optional<QString> message);

    // "CloudflareFailure(CloudflareFailureKind.other · 404 · null · …)"; never holds the token.
    QString toString() const;
    const char *what() const noexcept override { return m_what.c_str(); }

    CloudflareFailureKind kind;
    std::optional<int> status;
    std::optional<std::int64_t> code;
    std::optional<QString> message;

private:
    std::string m_what;
};

class CloudflareApi
{
public:
    virtual ~CloudflareApi() = default;

    // Token and accounts.
    virtual QCoro::Task<CfTokenStatus> verifyToken(QString token) = 0;
    virtual QCoro::Task<std::vector<CfAccount>> accounts(QString token) = 0;
    virtual QCoro::Task<std::vector<CfZone>> zones(QString token, std::optional<QString> accountId) = 0;
    virtual QCoro::Task<bool> canSeeTunnels(QString token, QString accountId) = 0;
    virtual QCoro::Task<bool> canSeeDns(QString token, QString zoneId) = 0;
    virtual QCoro::Task<bool> canSeeZoneSettings(QString token, QString zoneId) = 0;
    virtual QCoro::Task<bool> canSeeFirewall(QString token, QString zoneId) = 0;

    // Tunnels.
    virtual QCoro::Task<std::optional<CfTunnel>> findTunnel(QString token, QString accountId, QString name) = 0;
    virtual QCoro::Task<CfTunnel> createTunnel(QString token, QString accountId, QString name) = 0;
    // None when the tunnel is deleted or unknown (404).
    virtual QCoro::Task<std::optional<CfTunnel>> tunnel(QString token, QString accountId, QString tunnelId) = 0;
    virtual QCoro::Task<QString> tunnelRunToken(QString token, QString accountId, QString tunnelId) = 0;
    virtual QCoro::Task<> putTunnelConfig(QString token, QString accountId, QString tunnelId,
                                          std::vector<CfIngress> ingress) = 0;
    virtual QCoro::Task<> deleteTunnel(QString token, QString accountId, QString tunnelId) = 0;

    // DNS records.
    virtual QCoro::Task<std::vector<CfDnsRecord>> allDnsRecords(QString token, QString zoneId) = 0;
    virtual QCoro::Task<std::vector<CfDnsRecord>> dnsRecords(QString token, QString zoneId, QString name) = 0;
    virtual QCoro::Task<CfDnsRecord> createDnsRecord(QString token, QString zoneId, CfDnsRecord record) = 0;
    virtual QCoro::Task<CfDnsRecord> createCname(QString token, QString zoneId, QString name, QString target,
                                                 QString comment) = 0;
    virtual QCoro::Task<CfDnsRecord> updateDnsRecord(QString token, QString zoneId, QString recordId, Json fields) = 0;
    virtual QCoro::Task<> deleteDnsRecord(QString token, QString zoneId, QString recordId) = 0;

    // Zone settings, access rules, cache.
    virtual QCoro::Task<CfSecurityLevel> securityLevel(QString token, QString zoneId) = 0;
    virtual QCoro::Task<CfSecurityLevel> setSecurityLevel(QString token, QString zoneId, QString value) = 0;
    virtual QCoro::Task<std::vector<CfIpRule>> ipRules(QString token, QString zoneId) = 0;
    virtual QCoro::Task<CfIpRule> createIpRule(QString token, QString zoneId, QString mode, QString notes,
                                               QString target, QString value) = 0;
    virtual QCoro::Task<> deleteIpRule(QString token, QString zoneId, QString ruleId) = 0;
    virtual QCoro::Task<> purgeCache(QString token, QString zoneId, bool everything, QStringList hosts) = 0;

    // Analytics (GraphQL).
    // False when the answer carries any error, or the token is refused.
    virtual QCoro::Task<bool> canReadAnalytics(QString token, QString zoneId) = 0;
    virtual QCoro::Task<CfAnalyticsLimits> analyticsLimits(QString token, QString zoneId) = 0;
    virtual QCoro::Task<CfZoneStats> zoneStats(QString token, QString zoneId, CfRange range) = 0;
};

} // namespace vt
