#pragma once

#include "app/cloud/cf_zone_book.h"
#include "app/core/notifying_service.h"
#include "domain/async/lifetime.h"
#include "domain/models/cloudflare.h"
#include "domain/ports/cloudflare_api.h"

#include <QDate>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vt {

class Clock;
template<typename T>
class Completer;

// One zone of an agent's zone summary.
struct CfZoneSummary {
    bool allowed = true; // false when the plan keeps no data for the period
    std::optional<CloudflareFailure> error;
    std::optional<CfZoneStats> stats;
    CfZoneTarget zone;
};

// The request analytics of every active zone of the linked accounts for the dashboard's cards, by
// period or by local day, read only where the zone's plan keeps them; also the agents' zone
// summary. Limits are read once per zone; figures are kept per zone and choice, so an earlier
// choice shows at once while it is read again. Re-announces the zone book's changes. Built once by
// start-up over the zone book; lives for the process; memory only. UI thread.
class CfDashboard : public NotifyingService
{
    Q_OBJECT
public:
    CfDashboard(CfZoneBook &zones, CloudflareApi &client, Clock &clock, QObject *parent = nullptr);
    ~CfDashboard() override;

    CfPeriod period() const { return m_period; }
    const std::optional<QDate> &day() const { return m_day; }
    // The link id whose zones are shown; none shows all.
    const std::optional<QString> &account() const { return m_account; }
    bool loading() const { return m_loading; }
    const std::optional<Instant> &updatedAt() const { return m_updatedAt; }

    // The active zones of the zone book, of the chosen account when one is.
    std::vector<CfZoneTarget> cards() const;
    // The chosen day in hours, else the period ending now.
    CfRange range() const;
    std::optional<CfZoneStats> statsOf(const QString &zoneId) const;
    std::optional<CloudflareFailure> errorOf(const QString &zoneId) const;
    // None until the zone's limits are known; else whether its plan keeps the current choice.
    std::optional<bool> allows(const QString &zoneId) const;
    bool underAttack(const QString &zoneId) const;
    // The earliest day any zone still keeps data for.
    std::optional<QDate> oldestDay() const;

    // Reads the figures of every card. One refresh at a time: a refresh asked during another runs
    // after it.
    QCoro::Task<> refresh();
    // These three start a refresh and do not wait for it.
    void setDay(QDate day);
    void setPeriod(CfPeriod period);
    void setAccount(std::optional<QString> id);
    // Every active zone of every linked account for the period, in the zone book's order. Failures
    // are per zone; nothing held for the page's cards changes but the figures, and no one is told.
    QCoro::Task<std::vector<CfZoneSummary>> summary(CfPeriod period);

private:
    QString choice() const;
    QCoro::Task<> refreshNow();
    QCoro::Task<> loadZone(CfZoneTarget card, QString choice, CfRange range, std::optional<QDate> day);
    QCoro::Task<CfAnalyticsLimits> limitsOf(CfZoneTarget target);
    QCoro::Task<CfZoneSummary> summarise(CfZoneTarget target, CfRange range, QString choice);
    void startRefresh();

    CfZoneBook &m_zones;
    CloudflareApi &m_client;
    Clock &m_clock;
    CfPeriod m_period = CfPeriod::day;
    std::optional<QDate> m_day;
    std::optional<QString> m_account;
    std::map<QString, CfAnalyticsLimits> m_limits;
    std::map<QString, CfZoneStats> m_stats; // "<zone id>/<choice>"
    std::map<QString, CloudflareFailure> m_failures;
    bool m_loading = false;
    std::optional<Instant> m_updatedAt;
    std::shared_ptr<Completer<void>> m_running;
    // Last: ended first, so a reply landing after the dashboard is gone touches nothing of it.
    Lifetime m_life;
};

// A count for display: "9,999", "1.2만", "2.5억".
QString cfCount(std::int64_t n);
// A byte size for display: "1023 B", "1.5 KB", "5120 TB".
QString cfBytes(std::int64_t n);

} // namespace vt
