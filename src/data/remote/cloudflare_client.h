#pragma once

#include "domain/models/json.h"
#include "domain/ports/cloudflare_api.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace vt {

// The provider's v4 REST API over one network manager. Keeps no state per account: the callers hand
// the token of the link they act for. Every failure is a CloudflareFailure by kind; ids are checked
// before anything is sent, so no id can point the token at another endpoint. Built once at start-up
// and shared; UI thread.
class CloudflareClient final : public CloudflareApi
{
public:
    static const QUrl defaultApiRoot; // https, Qt's default certificate checks
    static constexpr std::chrono::seconds defaultStepTimeout{15};
    // Answers larger than this are refused (offline) as they arrive.
    static constexpr qint64 maxBodyBytes = 16 * 1024 * 1024;

    // `apiRoot` differs from the default only in tests.
    explicit CloudflareClient(QUrl apiRoot = defaultApiRoot,
                              std::chrono::milliseconds stepTimeout = defaultStepTimeout);
    ~CloudflareClient() override;

    QCoro::Task<CfTokenStatus> verifyToken(QString token) override;
    QCoro::Task<std::vector<CfAccount>> accounts(QString token) override;
    QCoro::Task<std::vector<CfZone>> zones(QString token, std::optional<QString> accountId) override;
    QCoro::Task<bool> canSeeTunnels(QString token, QString accountId) override;
    QCoro::Task<bool> canSeeDns(QString token, QString zoneId) override;
    QCoro::Task<bool> canSeeZoneSettings(QString token, QString zoneId) override;
    QCoro::Task<bool> canSeeFirewall(QString token, QString zoneId) override;

    QCoro::Task<std::optional<CfTunnel>> findTunnel(QString token, QString accountId, QString name) override;
    QCoro::Task<CfTunnel> createTunnel(QString token, QString accountId, QString name) override;
    QCoro::Task<std::optional<CfTunnel>> tunnel(QString token, QString accountId, QString tunnelId) override;
    QCoro::Task<QString> tunnelRunToken(QString token, QString accountId, QString tunnelId) override;
    QCoro::Task<> putTunnelConfig(QString token, QString accountId, QString tunnelId,
                                  std::vector<CfIngress> ingress) override;
    QCoro::Task<> deleteTunnel(QString token, QString accountId, QString tunnelId) override;

    QCoro::Task<std::vector<CfDnsRecord>> allDnsRecords(QString token, QString zoneId) override;
    QCoro::Task<std::vector<CfDnsRecord>> dnsRecords(QString token, QString zoneId, QString name) override;
    QCoro::Task<CfDnsRecord> createDnsRecord(QString token, QString zoneId, CfDnsRecord record) override;
    QCoro::Task<CfDnsRecord> createCname(QString token, QString zoneId, QString name, QString target,
                                         QString comment) override;
    QCoro::Task<CfDnsRecord> updateDnsRecord(QString token, QString zoneId, QString recordId, Json fields) override;
    QCoro::Task<> deleteDnsRecord(QString token, QString zoneId, QString recordId) override;

    QCoro::Task<CfSecurityLevel> securityLevel(QString token, QString zoneId) override;
    QCoro::Task<CfSecurityLevel> setSecurityLevel(QString token, QString zoneId, QString value) override;
    QCoro::Task<std::vector<CfIpRule>> ipRules(QString token, QString zoneId) override;
    QCoro::Task<CfIpRule> createIpRule(QString token, QString zoneId, QString mode, QString notes, QString target,
                                       QString value) override;
    QCoro::Task<> deleteIpRule(QString token, QString zoneId, QString ruleId) override;
    QCoro::Task<> purgeCache(QString token, QString zoneId, bool everything, QStringList hosts) override;

    QCoro::Task<bool> canReadAnalytics(QString token, QString zoneId) override;
    QCoro::Task<CfAnalyticsLimits> analyticsLimits(QString token, QString zoneId) override;
    QCoro::Task<CfZoneStats> zoneStats(QString token, QString zoneId, CfRange range) override;

    // The analytics queries, sent exactly as written.
    static const QString probeQuery;
    static const QString limitsQuery;
    static const QString hourlyQuery;
    static const QString dailyQuery;

    // The failure a GraphQL answer carries in "errors", if any.
    static void throwGraphqlFailure(const Json &answer);
    // "data" → "viewer" → "zones"[0]; null when any level is missing.
    static Json zoneOfAnswer(const Json &answer);
    // The figures of the buckets under `dataset` of an answer.
    static CfZoneStats statsOf(const Json &answer, const CfRange &range);

    // The wire forms, for the client and its tests.
    static Json ingressBody(const std::vector<CfIngress> &ingress);
    static CfDnsRecord dnsOf(const Json &item);
    static CfSecurityLevel levelOf(const Json &result);
    static CfIpRule ruleOf(const Json &item);
    static CfZone zoneOf(const Json &item);
    static CfTunnel tunnelOf(const Json &item);

    using Query = QList<QPair<QString, QString>>;

    // One answer that passed: its "result" and "result_info" (an object, or null).
    struct Answer {
        int status = 0;
        Json result;
        Json resultInfo;
    };

    // What came back, before it is read.
    struct Exchange {
        int status = 0;
        QString path;
        QByteArray bytes;
    };

private:
    QCoro::Task<Exchange> exchange(QString token, QByteArray method, QString path, std::optional<Json> body,
                                   Query query);
    QCoro::Task<Json> graphql(QString token, QString query, Json variables);
    QCoro::Task<Answer> send(QString token, QByteArray method, QString path, std::optional<Json> body = std::nullopt,
                             Query query = {});
    QCoro::Task<Answer> sendOnce(QString token, QByteArray method, QString path, std::optional<Json> body, Query query);
    QCoro::Task<std::vector<Json>> list(QString token, QString path, Query query = {});
    QCoro::Task<bool> can(QString token, QString path, Query query);
    QCoro::Task<> remove(QString token, QString path);

    QUrl m_root;
    std::chrono::milliseconds m_step;
    std::unique_ptr<QNetworkAccessManager> m_http;
};

} // namespace vt
