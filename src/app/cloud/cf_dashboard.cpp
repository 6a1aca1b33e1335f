/*
 * Loads traffic figures for Cloudflare zones and holds them for the cards, along with the chosen
 * day or period and account. Changing a choice notifies at once and starts a refresh; refreshes
 * run one at a time, and each loads the zones on the cards. Figures are kept by zone and choice,
 * so going back to an earlier choice shows what was already loaded. After a wait the coroutines
 * test a run token before touching members, because the dashboard may have ended meanwhile. Limits
 * are read once per zone and shared by cards and summaries.
 */
#include "app/cloud/cf_dashboard.h"

#include "domain/async/await_all.h"
#include "domain/async/completer.h"
#include "domain/async/detached.h"
#include "domain/ports/clock.h"

#include <QLoggingCategory>

#include <cmath>

namespace vt {

Q_LOGGING_CATEGORY(lcCfDashboard, "vt.app.cloud.dashboard")

namespace {

QString statsKey(const QString &zoneId, const QString &choice)
{
    return zoneId + u'/' + choice;
}

// Whole from 100 on (halves away from zero), else one decimal without a trailing ".0".
QString shortForm(double x)
{
    if (x >= 100)
        return QString::number(static_cast<std::int64_t>(std::round(x)));
    // 12.34 gives "12.3" and 12.04 gives "12". 99.96 is below the whole-number branch but rounds
    // to "100.0", which is cut to "100".
    QString text = QString::number(std::round(x * 10) / 10, 'f', 1);
    if (text.endsWith(QLatin1String(".0")))
        text.chop(2);
    return text;
}

} // namespace

CfDashboard::CfDashboard(CfZoneBook &zones, CloudflareApi &client, Clock &clock, QObject *parent)
    : NotifyingService(parent)
    , m_zones(zones)
    , m_client(client)
    , m_clock(clock)
{
    // Zone lists, checks and security levels show on the cards.
    QObject::connect(&zones, &NotifyingService::changed, this, &NotifyingService::changed);
}

CfDashboard::~CfDashboard() = default;

std::vector<CfZoneTarget> CfDashboard::cards() const
{
    std::vector<CfZoneTarget> out;
    for (CfZoneTarget &target : m_zones.zones()) {
        if (target.zone.active && (!m_account || target.account.id == *m_account))
            out.push_back(std::move(target));
    }
    return out;
}

CfRange CfDashboard::range() const
{
    return m_day ? CfRange::day(*m_day) : CfRange::of(m_period, m_clock.now());
}

// The second half of the key in `m_stats`. A chosen day takes precedence over the period, as in
// `range`; the two must agree, or figures would be filed under the wrong choice.
QString CfDashboard::choice() const
{
    return m_day ? QStringLiteral("day:") + m_day->toString(Qt::ISODate).left(10) : wireName(m_period);
}

std::optional<CfZoneStats> CfDashboard::statsOf(const QString &zoneId) const
{
    const auto found = m_stats.find(statsKey(zoneId, choice()));
    if (found == m_stats.end())
        return std::nullopt;
    return found->second;
}

// Failures are kept by zone alone, so one stays visible across choices until a load of that zone
// succeeds.
std::optional<CloudflareFailure> CfDashboard::errorOf(const QString &zoneId) const
{
    const auto found = m_failures.find(zoneId);
    if (found == m_failures.end())
        return std::nullopt;
    return found->second;
}

// None until the zone's limits have been read, which is not the same as false.
std::optional<bool> CfDashboard::allows(const QString &zoneId) const
{
    const auto found = m_limits.find(zoneId);
    if (found == m_limits.end())
        return std::nullopt;
    const Instant now = m_clock.now();
    if (m_day)
        return found->second.dayRange(*m_day, now).has_value();
    return found->second.allows(range(), now);
}

bool CfDashboard::underAttack(const QString &zoneId) const
{
    const std::optional<CfSecurityLevel> level = m_zones.levelOf(zoneId);
    return level && level->underAttack();
}

// The earliest day that at least one zone with known limits still keeps; other zones may not reach
// back that far.
std::optional<QDate> CfDashboard::oldestDay() const
{
    const Instant now = m_clock.now();
    std::optional<QDate> oldest;
    for (const auto &[zoneId, limits] : m_limits) {
        const std::optional<QDate> day = limits.oldestDay(now);
        if (day && (!oldest || *day < *oldest))
            oldest = day;
    }
    return oldest;
}

QCoro::Task<> CfDashboard::refresh()
{
    const RunToken run = m_life.token();
    // A loop, not a single test: several callers may wake from the same refresh, the first starts
    // its own and the others must wait again. Each caller thus gets a refresh that began after its
    // call and sees the latest choice.
    while (m_running) {
        // Only the wait is held: the running refresh owns its completer.
        auto waiting = m_running->wait();
        try {
            co_await waiting;
        } catch (...) {
            // Its failure went to whoever asked for it.
        }
        if (!run)
            co_return;
    }
    auto mine = std::make_shared<Completer<void>>();
    m_running = mine;
    std::exception_ptr error;
    try {
        auto running = refreshNow();
        co_await running;
    } catch (...) {
        // Held back so that the completer is finished first; otherwise waiting callers would never
        // wake.
        error = std::current_exception();
    }
    // Cleared before `complete`, so that a woken caller does not find the finished refresh still
    // in place.
    if (run && m_running == mine)
        m_running.reset();
    mine->complete();
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<> CfDashboard::refreshNow()
{
    const RunToken run = m_life.token();
    m_loading = true;
    Q_EMIT changed();
    try {
        auto checking = m_zones.ensureChecked();
        co_await checking;
        if (!run)
            co_return;
        // Choice, range and day are fixed together before the loads, so a change made during the
        // wait cannot file figures under another key.
        const QString chosen = choice();
        const CfRange asked = range();
        std::vector<QCoro::Task<>> loads;
        for (CfZoneTarget &card : cards())
            loads.push_back(loadZone(std::move(card), chosen, asked, m_day));
        auto loading = awaitAll(std::move(loads));
        co_await loading;
    } catch (...) {
        if (run) {
            m_loading = false;
            Q_EMIT changed();
        }
        throw;
    }
    if (!run)
        co_return;
    // Set even when single zones failed, since `loadZone` records Cloudflare failures per zone
    // instead of throwing them.
    m_updatedAt = m_clock.now();
    m_loading = false;
    Q_EMIT changed();
}

// Only a successful answer is stored, so a failed read is tried again by the next load.
QCoro::Task<CfAnalyticsLimits> CfDashboard::limitsOf(CfZoneTarget target)
{
    const auto found = m_limits.find(target.zone.id);
    if (found != m_limits.end()) {
        // A copy: co_return moves from what it names.
        CfAnalyticsLimits held = found->second;
        co_return held;
    }
    const RunToken run = m_life.token();
    auto reading = m_client.analyticsLimits(target.account.apiToken, target.zone.id);
    CfAnalyticsLimits limits = co_await reading;
    if (run)
        m_limits.insert_or_assign(target.zone.id, limits);
    co_return limits;
}

QCoro::Task<> CfDashboard::loadZone(CfZoneTarget card, QString choice, CfRange range, std::optional<QDate> day)
{
    const RunToken run = m_life.token();
    const QString zoneId = card.zone.id;
    try {
        auto limiting = limitsOf(card);
        const CfAnalyticsLimits limits = co_await limiting;
        if (!run)
            co_return;
        const Instant now = m_clock.now();
        // What the plan does not keep is not asked for; older figures and failures stay.
        if (day) {
            const std::optional<CfRange> kept = limits.dayRange(*day, now);
            if (!kept)
                co_return;
            // The range kept by the plan replaces the one asked for, while the figures are still
            // filed under the chosen day.
            range = *kept;
        } else if (!limits.allows(range, now)) {
            co_return;
        }
        auto reading = m_client.zoneStats(card.account.apiToken, zoneId, range);
        CfZoneStats stats = co_await reading;
        if (!run)
            co_return;
        m_stats.insert_or_assign(statsKey(zoneId, choice), std::move(stats));
        m_failures.erase(zoneId);
    } catch (const CloudflareFailure &failure) {
        if (!run)
            co_return;
        // Earlier figures for the zone stay in `m_stats` beside the failure.
        m_failures.insert_or_assign(zoneId, failure);
    }
}

void CfDashboard::startRefresh()
{
    detach(refresh(), lcCfDashboard(), QStringLiteral("대시보드 새로 고침 실패: "));
}

void CfDashboard::setDay(QDate day)
{
    m_day = day;
    Q_EMIT changed();
    startRefresh();
}

void CfDashboard::setPeriod(CfPeriod period)
{
    // Choosing the current period again while a day is set must go through, since that is what
    // drops the day.
    if (period == m_period && !m_day)
        return;
    m_period = period;
    m_day.reset();
    Q_EMIT changed();
    startRefresh();
}

void CfDashboard::setAccount(std::optional<QString> id)
{
    if (id == m_account)
        return;
    m_account = std::move(id);
    Q_EMIT changed();
    startRefresh();
}

// Covers the active zones of all accounts, whichever account is chosen for the cards, and leaves
// the loading state alone. One range is computed up front so that the zones are compared over the
// same time.
QCoro::Task<std::vector<CfZoneSummary>> CfDashboard::summary(CfPeriod period)
{
    const RunToken run = m_life.token();
    auto checking = m_zones.ensureChecked();
    co_await checking;
    if (!run)
        co_return std::vector<CfZoneSummary>{};
    const CfRange asked = CfRange::of(period, m_clock.now());
    std::vector<QCoro::Task<CfZoneSummary>> parts;
    for (CfZoneTarget &target : m_zones.zones()) {
        if (target.zone.active)
            parts.push_back(summarise(std::move(target), asked, wireName(period)));
    }
    auto gathering = awaitAll(std::move(parts));
    std::vector<CfZoneSummary> out = co_await gathering;
    co_return out;
}

QCoro::Task<CfZoneSummary> CfDashboard::summarise(CfZoneTarget target, CfRange range, QString choice)
{
    const RunToken run = m_life.token();
    CfZoneSummary out;
    out.zone = target;
    try {
        auto limiting = limitsOf(target);
        const CfAnalyticsLimits limits = co_await limiting;
        if (!run)
            co_return out;
        if (!limits.allows(range, m_clock.now())) {
            out.allowed = false;
        } else {
            auto reading = m_client.zoneStats(target.account.apiToken, target.zone.id, range);
            CfZoneStats stats = co_await reading;
            // Stored under the key `statsOf` uses when this period is chosen, so the cards can
            // show these figures too.
            if (run)
                m_stats.insert_or_assign(statsKey(target.zone.id, choice), stats);
            out.stats = std::move(stats);
        }
    } catch (const CloudflareFailure &failure) {
        // The failure travels in this zone's summary and does not reach `m_failures`.
        out.error = failure;
    }
    co_return out;
}

// 123456789 gives "1.2억", 1234567 gives "123만" and 9999 gives "9,999". Negative numbers fall
// through to the grouped digits: -1234567 gives "-1,234,567".
QString cfCount(std::int64_t n)
{
    if (n >= 100'000'000)
        return shortForm(double(n) / 100'000'000) + QStringLiteral("억");
    if (n >= 10'000)
        return shortForm(double(n) / 10'000) + QStringLiteral("만");
    QString digits = QString::number(n < 0 ? -n : n);
    // Goes from right to left so that inserted commas do not shift the places still to come:
    // "1234567" takes one at 4, then at 1.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u',');
    return n < 0 ? u'-' + digits : digits;
}

QString cfBytes(std::int64_t n)
{
    if (n < 1024)
        return QString::number(n) + QStringLiteral(" B");
    static const char *const units[] = {"KB", "MB", "GB", "TB"};
    double value = double(n);
    int divisions = 0;
    // At least one division happens, as n is 1024 or more, and at most four, so the index below
    // stays within 0 to 3. 1536 gives "1.5 KB"; sizes beyond the last unit just grow, as in "1024
    // TB".
    while (value >= 1024 && divisions < 4) {
        value /= 1024;
        ++divisions;
    }
    return shortForm(value) + u' ' + QLatin1String(units[divisions - 1]);
}

} // namespace vt
