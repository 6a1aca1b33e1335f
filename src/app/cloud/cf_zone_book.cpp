/*
 * Keeps a per-zone cache of DNS records, security levels and IP access rules, and carries out the
 * changes made to them at Cloudflare. The zone list itself is not stored here: it is derived from
 * the connection's links and their last checks each time it is asked for. Reads put their result
 * or their failure into maps keyed by zone id and announce a change; writes call the API, log the
 * change once it went through, and return a failure instead of throwing it when it is a Cloudflare
 * one. Each coroutine that goes on using the book after a wait takes a run token first and tests
 * it before touching members again, because the book may have ended meanwhile. The free functions
 * at the end turn typed record names and rule values into the forms the API calls use.
 */
#include "app/cloud/cf_zone_book.h"

#include "app/logs/work_log_book.h"
#include "app/tunnel/cloudflare_connection.h"
#include "domain/async/await_all.h"
#include "domain/ports/clock.h"

#include <QHostAddress>
#include <QRegularExpression>

#include <algorithm>

namespace vt {

namespace {

using Failure = std::optional<CloudflareFailure>;

// A change refused here, never sent to Cloudflare.
CloudflareFailure refusal(const char *message, std::optional<int> status = std::nullopt)
{
    // A null message gives a failure without text, so the status alone tells the reason, as the
    // purge limit does with 429.
    return CloudflareFailure(CloudflareFailureKind::other, status, std::nullopt,
                             message ? std::optional<QString>(QString::fromLatin1(message)) : std::nullopt);
}

// Looks a key up without inserting it and returns a copy, so a caller's value stays valid when a
// later read replaces or erases the entry.
template<typename Map>
auto heldIn(const Map &map, const QString &key) -> std::optional<typename Map::mapped_type>
{
    const auto found = map.find(key);
    if (found == map.end())
        return std::nullopt;
    return found->second;
}

// Inserts or replaces in one step, and unlike operator[] needs no default constructor on the value
// type.
template<typename Map, typename Value>
void hold(Map &map, const QString &key, Value value)
{
    map.insert_or_assign(key, std::move(value));
}

QString recordText(const CfDnsRecord &record)
{
    QString text = record.type + u' ' + record.name + QStringLiteral(" → ") + record.content;
    if (record.proxied)
        text += QStringLiteral(" · 프록시");
    return text;
}

// The three challenge modes share one label. A mode not listed here is shown as it came, so the
// log still names what was applied.
QString modeLabel(const QString &mode)
{
    if (mode == QLatin1String("block"))
        return QStringLiteral("차단");
    if (mode == QLatin1String("whitelist"))
        return QStringLiteral("허용");
    if (mode == QLatin1String("challenge") || mode == QLatin1String("managed_challenge")
        || mode == QLatin1String("js_challenge"))
        return QStringLiteral("확인 요구");
    return mode;
}

// Label and value, with the notes added only when there are some, so empty notes leave no dangling
// separator.
QString ruleText(const QString &mode, const QString &value, const QString &notes)
{
    QString text = modeLabel(mode) + u' ' + value;
    if (!notes.isEmpty())
        text += QStringLiteral(" · ") + notes;
    return text;
}

// Newest first; a rule without a creation time counts as made at the epoch.
bool newerRule(const CfIpRule &a, const CfIpRule &b)
{
    // The comparison is strict, as sorting requires: rules of equal time compare false both ways
    // and count as equivalent.
    return a.createdOn.value_or(Instant()) > b.createdOn.value_or(Instant());
}

// Takes exactly four parts of one to three digits, each at most 255: three parts fail the pattern,
// and a part of 256 passes the pattern but fails the range test below.
bool isIpv4(const QString &text)
{
    // ASCII digits only: a class of digits would also take those of other scripts.
    static const QRegularExpression dotted(
        QStringLiteral("^([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})$"));
    const QRegularExpressionMatch match = dotted.match(text);
    if (!match.hasMatch())
        return false;
    for (int i = 1; i <= 4; ++i) {
        // Three digits at most means the number is 999 or less, so the conversion cannot overflow.
        if (match.capturedView(i).toInt() > 255)
            return false;
    }
    return true;
}

// Leaves the parsing to QHostAddress. Text it cannot parse gives a null address whose protocol is
// not IPv6, so it is turned down by the same comparison.
bool isIpv6(const QString &text)
{
    if (!text.contains(u':'))
        return false;
    const QHostAddress address(text);
    return address.protocol() == QAbstractSocket::IPv6Protocol;
}

} // namespace

CfZoneBook::CfZoneBook(CloudflareConnection &connection, CloudflareApi &client, WorkLogBook &workLog, Clock &clock,
                       QObject *parent)
    : NotifyingService(parent)
    , m_connection(connection)
    , m_client(client)
    , m_log(workLog)
    , m_clock(clock)
{
    // With the book as context object, Qt drops this connection when the book is destroyed.
    QObject::connect(&connection, &NotifyingService::changed, this, &CfZoneBook::onAccounts);
}

// Built anew on each call from the connection, so it follows account changes without any cache to
// refresh. A link that has no check yet adds nothing, which makes an empty result possible while
// accounts are still being checked.
std::vector<CfZoneTarget> CfZoneBook::zones() const
{
    std::vector<CfZoneTarget> out;
    for (const CloudflareLink &link : m_connection.links()) {
        const std::optional<CfCheck> check = m_connection.checkOf(link.id);
        if (!check)
            continue;
        std::vector<CfZone> zones = check->zones;
        // Active zones go first, then names by plain case-sensitive order: inactive "a.com" with
        // active "z.com" and "b.com" gives b.com, z.com, a.com.
        std::stable_sort(zones.begin(), zones.end(), [](const CfZone &a, const CfZone &b) {
            if (a.active != b.active)
                return a.active;
            return a.name < b.name;
        });
        // The zones are moved out of the local copy made above; the link is copied into every
        // target, so a target keeps the token it was made with even if the link changes later.
        for (CfZone &zone : zones)
            out.push_back(CfZoneTarget{link, std::move(zone)});
    }
    return out;
}

// With no linked account this is false, since there is nothing to wait for.
bool CfZoneBook::checking() const
{
    const std::vector<CloudflareLink> &links = m_connection.links();
    return std::any_of(links.begin(), links.end(),
                       [this](const CloudflareLink &link) { return !m_connection.checkOf(link.id); });
}

// None means no records are held for the zone; an empty list means it was read and has none.
std::optional<std::vector<CfDnsRecord>> CfZoneBook::recordsOf(const QString &zoneId) const
{
    return heldIn(m_records, zoneId);
}

// A failure can stand beside records from an earlier read, because a failed load leaves those in
// place. The next successful load clears it.
std::optional<CloudflareFailure> CfZoneBook::errorOf(const QString &zoneId) const
{
    return heldIn(m_recordFailures, zoneId);
}

// None also marks the zone as one whose level the next ensureChecked will read, if the zone is
// active.
std::optional<CfSecurityLevel> CfZoneBook::levelOf(const QString &zoneId) const
{
    return heldIn(m_levels, zoneId);
}

std::optional<CloudflareFailure> CfZoneBook::levelErrorOf(const QString &zoneId) const
{
    return heldIn(m_levelFailures, zoneId);
}

std::optional<std::vector<CfIpRule>> CfZoneBook::rulesOf(const QString &zoneId) const
{
    return heldIn(m_rules, zoneId);
}

std::optional<CloudflareFailure> CfZoneBook::ruleErrorOf(const QString &zoneId) const
{
    return heldIn(m_ruleFailures, zoneId);
}

// Drops the times that have left the window before counting, which is why it is not const.
std::optional<std::chrono::microseconds> CfZoneBook::purgeWait(const CloudflareLink &link)
{
    const auto found = m_purges.find(link.id);
    if (found == m_purges.end())
        return std::nullopt;
    const Instant now = m_clock.now();
    std::vector<Instant> &times = found->second;
    // A purge exactly 60 seconds old no longer counts, so the wait returned below is always above
    // zero as long as the clock does not jump.
    std::erase_if(times, [&](Instant at) { return now - at >= purgeWindow; });
    if (int(times.size()) < purgesPerWindow)
        return std::nullopt;
    // The next purge becomes possible when the oldest one leaves the window. With purges at 0, 10,
    // 20, 30 and 40 seconds and now at 45, the oldest is 45 seconds old and 15 seconds remain.
    // This relies on the times being kept oldest first.
    return std::chrono::duration_cast<std::chrono::microseconds>(purgeWindow) - (now - times.front());
}

// Runs on every change of the connection. Collects the zone ids of all held checks and drops the
// records of zones no longer among them, for instance after an account was unlinked.
void CfZoneBook::onAccounts()
{
    QSet<QString> present;
    for (const CloudflareLink &link : m_connection.links()) {
        if (const std::optional<CfCheck> check = m_connection.checkOf(link.id)) {
            for (const CfZone &zone : check->zones)
                present.insert(zone.id);
        }
    }
    std::erase_if(m_records, [&](const auto &entry) { return !present.contains(entry.first); });
    // Sent even when nothing was dropped, because zones() and checking() read the connection
    // directly and may now answer differently.
    Q_EMIT changed();
}

QCoro::Task<> CfZoneBook::ensureChecked()
{
    const RunToken run = m_life.token();
    // A copy, since the connection's list may change while a check below is awaited, which would
    // invalidate the loop's iterators.
    const std::vector<CloudflareLink> links = m_connection.links();
    for (const CloudflareLink &link : links) {
        if (m_connection.checkOf(link.id))
            continue;
        auto checking = m_connection.recheck(link.id);
        co_await checking;
        if (!run)
            co_return;
    }
    // zones() is asked only now, after the checks, so it includes the zones they found. A zone
    // whose level is held is skipped, which makes repeated calls cheap; one whose level read
    // failed has no level and is tried again.
    std::vector<QCoro::Task<>> reads;
    for (const CfZoneTarget &target : zones()) {
        if (target.zone.active && !m_levels.contains(target.zone.id))
            reads.push_back(readLevel(target));
    }
    auto reading = awaitAll(std::move(reads));
    co_await reading;
}

QCoro::Task<std::optional<CfZoneTarget>> CfZoneBook::zoneNamed(QString name)
{
    const RunToken run = m_life.token();
    auto checking = ensureChecked();
    co_await checking;
    if (!run)
        co_return std::nullopt;
    // Both sides are lowered before comparing. If two accounts hold an active zone of the same
    // name, the one whose link comes first in the connection's order wins.
    const QString wanted = name.toLower();
    for (const CfZoneTarget &target : zones()) {
        if (target.zone.active && target.zone.name.toLower() == wanted)
            co_return target;
    }
    co_return std::nullopt;
}

// Raises the zone's loading flag and announces it, reads, then lowers the flag and announces
// again. A Cloudflare failure ends up in the failure map and is not thrown, so callers that need
// to know must ask errorOf afterwards.
QCoro::Task<> CfZoneBook::load(CfZoneTarget target)
{
    const RunToken run = m_life.token();
    const QString zoneId = target.zone.id;
    m_loading.insert(zoneId);
    Q_EMIT changed();
    try {
        auto reading = m_client.allDnsRecords(target.account.apiToken, zoneId);
        std::vector<CfDnsRecord> records = co_await reading;
        if (!run)
            co_return;
        // Sorted by name, then type, so an A record comes before a TXT record of the same name;
        // equal pairs keep the order they arrived in.
        std::stable_sort(records.begin(), records.end(), [](const CfDnsRecord &a, const CfDnsRecord &b) {
            return a.name != b.name ? a.name < b.name : a.type < b.type;
        });
        hold(m_records, zoneId, std::move(records));
        m_recordFailures.erase(zoneId);
    } catch (const CloudflareFailure &failure) {
        if (!run)
            co_return;
        hold(m_recordFailures, zoneId, failure);
    } catch (...) {
        // Any other exception goes on to the caller, but the flag is lowered first; otherwise the
        // zone would show as loading until another load ended.
        if (run) {
            m_loading.remove(zoneId);
            Q_EMIT changed();
        }
        throw;
    }
    m_loading.remove(zoneId);
    Q_EMIT changed();
}

// Gives callers a list they can act on: it throws where load would only hold the failure.
QCoro::Task<std::vector<CfDnsRecord>> CfZoneBook::freshRecords(CfZoneTarget target)
{
    const RunToken run = m_life.token();
    auto loading = load(target);
    co_await loading;
    if (!run)
        co_return std::vector<CfDnsRecord>{};
    // Tested before the records, because after a failed load the map may still hold the older
    // list, which would otherwise pass as fresh.
    if (const std::optional<CloudflareFailure> failure = errorOf(target.zone.id))
        throw *failure;
    co_return recordsOf(target.zone.id).value_or(std::vector<CfDnsRecord>{});
}

// A failure leaves the level held before in place and is kept beside it; a success clears the
// failure. Either way a change is announced.
QCoro::Task<> CfZoneBook::readLevel(CfZoneTarget target)
{
    const RunToken run = m_life.token();
    const QString zoneId = target.zone.id;
    try {
        auto reading = m_client.securityLevel(target.account.apiToken, zoneId);
        CfSecurityLevel level = co_await reading;
        if (!run)
            co_return;
        hold(m_levels, zoneId, std::move(level));
        m_levelFailures.erase(zoneId);
    } catch (const CloudflareFailure &failure) {
        if (!run)
            co_return;
        hold(m_levelFailures, zoneId, failure);
    }
    Q_EMIT changed();
}

// A failed level read is held by readLevel and does not stop the rules from being read, so the two
// parts fail independently.
QCoro::Task<> CfZoneBook::loadSecurity(CfZoneTarget target)
{
    const RunToken run = m_life.token();
    auto levelReading = readLevel(target);
    co_await levelReading;
    if (!run)
        co_return;
    const QString zoneId = target.zone.id;
    try {
        auto reading = m_client.ipRules(target.account.apiToken, zoneId);
        std::vector<CfIpRule> rules = co_await reading;
        if (!run)
            co_return;
        // Equal times keep the order Cloudflare sent, as the sort is stable; rules without a time
        // end up last.
        std::stable_sort(rules.begin(), rules.end(), newerRule);
        hold(m_rules, zoneId, std::move(rules));
        m_ruleFailures.erase(zoneId);
    } catch (const CloudflareFailure &failure) {
        if (!run)
            co_return;
        hold(m_ruleFailures, zoneId, failure);
    }
    Q_EMIT changed();
}

// An agent's entry gets a host id made of "cloudflare:" and the zone name, plus a note of the
// approval; a person's entry has no host id. Both carry the zone name as host name.
void CfZoneBook::record(WorkLogType type, const WorkLogActor &actor, const CfZoneTarget &target, const QString &summary)
{
    // An agent's zone change only ever runs after the person approved it on the request board.
    m_log.record(type, actor,
                 {.hostId = actor.isAi                                  ? std::optional<QString>(
                      QStringLiteral("cloudflare:") + target.zone.name) : std::nullopt, .hostName = target.zone.name,
                      .summary = actor.isAi ? summary + QStringLiteral(" · 사람 확인") : summary});
}

// Refuses a record made by the tunnel before anything is sent, then creates or updates, logs, and
// reloads the zone so the held list matches Cloudflare's. Logging comes before the reload because
// the change is already made by then, whatever the reload brings.
QCoro::Task<std::optional<CloudflareFailure>> CfZoneBook::save(CfZoneTarget target, CfDnsRecord record,
                                                               std::optional<CfDnsRecord> old, WorkLogActor actor)
{
    if (old && old->byTunnel())
        co_return refusal("locked");
    const RunToken run = m_life.token();
    const QString token = target.account.apiToken;
    const QString zoneId = target.zone.id;
    Failure failure;
    try {
        if (!old) {
            auto creating = m_client.createDnsRecord(token, zoneId, record);
            co_await creating;
            if (!run)
                co_return failure;
            // Written with "this->" because the parameter of the same name hides the method.
            this->record(WorkLogType::cfDnsCreate, actor, target, recordText(record));
        } else {
            // Only what differs is sent; the type of a record never changes.
            const Json now = record.toJson();
            // Both records are compared in their JSON form, key by key, so the comparison covers
            // just what would be sent.
            const Json before = old->toJson();
            Json changes = Json::object();
            QStringList keys;
            for (auto it = now.begin(); it != now.end(); ++it) {
                if (it.key() == "type")
                    continue;
                if (!before.contains(it.key()) || before.at(it.key()) != it.value()) {
                    changes[it.key()] = it.value();
                    keys.append(QString::fromStdString(it.key()));
                }
            }
            // With no difference nothing is sent or logged, but the zone is still reloaded below.
            if (!keys.isEmpty()) {
                auto updating = m_client.updateDnsRecord(token, zoneId, old->id, std::move(changes));
                co_await updating;
                if (!run)
                    co_return failure;
                // The entry gives the new record, the old content with its proxy mark, and the
                // names of the changed keys, so the earlier content can be read from the log.
                QString summary = recordText(record) + QStringLiteral(" · 앞 ") + old->content;
                if (old->proxied)
                    summary += QStringLiteral(" · 프록시");
                summary += QStringLiteral(" · 바뀐 칸 ") + keys.join(QStringLiteral(", "));
                this->record(WorkLogType::cfDnsUpdate, actor, target, summary);
            }
        }
        // load holds its own Cloudflare failure, so a reload that fails this way does not make the
        // finished change look failed; it shows through errorOf instead.
        auto reloading = load(target);
        co_await reloading;
    } catch (const CloudflareFailure &caught) {
        failure = caught;
    }
    co_return failure;
}

// Same order as save: tunnel records are refused, then delete, log, reload. The log text comes
// from the record passed in.
QCoro::Task<std::optional<CloudflareFailure>> CfZoneBook::del(CfZoneTarget target, CfDnsRecord record,
                                                              WorkLogActor actor)
{
    if (record.byTunnel())
        co_return refusal("locked");
    const RunToken run = m_life.token();
    Failure failure;
    try {
        auto deleting = m_client.deleteDnsRecord(target.account.apiToken, target.zone.id, record.id);
        co_await deleting;
        if (!run)
            co_return failure;
        this->record(WorkLogType::cfDnsDelete, actor, target, recordText(record));
        auto reloading = load(target);
        co_await reloading;
    } catch (const CloudflareFailure &caught) {
        failure = caught;
    }
    co_return failure;
}

// Turning it on stores the present level in the link and then raises it; turning it off reads the
// stored level, sets it, and then forgets it. With "high" before, on keeps "high" and off sets
// "high" again.
QCoro::Task<std::optional<CloudflareFailure>> CfZoneBook::setUnderAttack(CfZoneTarget target, bool on)
{
    const QString token = target.account.apiToken;
    const QString zoneId = target.zone.id;
    const QString linkId = target.account.id;
    const RunToken run = m_life.token();
    Failure failure;
    try {
        if (on) {
            // The held level is used when there is one; otherwise it is read first, since the
            // level to go back to must be known before it is overwritten.
            std::optional<CfSecurityLevel> level = levelOf(zoneId);
            if (!level) {
                auto reading = m_client.securityLevel(token, zoneId);
                level = co_await reading;
                if (!run)
                    co_return failure;
            }
            // Already under attack: the level kept from before stays as it is.
            if (!level->underAttack()) {
                // Kept before the level is changed: if this throws, the zone is left as it was,
                // and if the next call fails, the stored level is simply the one still in force.
                // The guard above matters too, because a second "on" would otherwise store
                // "under_attack" as the level to go back to.
                auto keeping = m_connection.setSecurityBefore(linkId, zoneId, level->value);
                co_await keeping;
                if (!run)
                    co_return failure;
            }
            auto setting = m_client.setSecurityLevel(token, zoneId, QStringLiteral("under_attack"));
            CfSecurityLevel now = co_await setting;
            if (!run)
                co_return failure;
            hold(m_levels, zoneId, std::move(now));
        } else {
            // The connection's copy: the link may have changed (a new token) since the target was taken.
            CloudflareLink link = target.account;
            for (const CloudflareLink &current : m_connection.links()) {
                if (current.id == linkId)
                    link = current;
            }
            const QString before = link.securityBefore.value(zoneId, QStringLiteral("medium"));
            auto setting = m_client.setSecurityLevel(token, zoneId, before);
            CfSecurityLevel now = co_await setting;
            if (!run)
                co_return failure;
            hold(m_levels, zoneId, std::move(now));
            // Forgotten only after Cloudflare took the old level. If setting it fails, the stored
            // value is still there for another try.
            auto forgetting = m_connection.setSecurityBefore(linkId, zoneId, std::nullopt);
            co_await forgetting;
            if (!run)
                co_return failure;
        }
        m_levelFailures.erase(zoneId);
        // The level Cloudflare answered with is logged, which need not be the one asked for.
        const std::optional<CfSecurityLevel> held = levelOf(zoneId);
        if (on)
            record(WorkLogType::cfAttackOn, WorkLogActor::person(), target, QStringLiteral("보안 수준 → under_attack"));
        else
            record(WorkLogType::cfAttackOff, WorkLogActor::person(), target,
                   QStringLiteral("보안 수준 → ") + (held ? held->value : QStringLiteral("?")));
    } catch (const CloudflareFailure &caught) {
        failure = caught;
    } catch (...) {
        if (run)
            Q_EMIT changed();
        throw;
    }
    if (run)
        Q_EMIT changed();
    co_return failure;
}

// The value decides the kind of target sent with it; a value that fits no kind is refused before
// any call. After a success the rule is logged and level and rules are read again.
QCoro::Task<std::optional<CloudflareFailure>> CfZoneBook::addRule(CfZoneTarget target, QString mode, QString notes,
                                                                  QString value)
{
    const std::optional<QString> kind = cfIpTarget(value);
    if (!kind)
        co_return refusal("bad ip");
    notes = notes.trimmed();
    // cfIpTarget judged the trimmed text, so the trimmed text must be what is sent and logged.
    value = value.trimmed();
    const RunToken run = m_life.token();
    Failure failure;
    try {
        auto creating = m_client.createIpRule(target.account.apiToken, target.zone.id, mode, notes, *kind, value);
        co_await creating;
        if (!run)
            co_return failure;
        record(WorkLogType::cfRuleAdd, WorkLogActor::person(), target, ruleText(mode, value, notes));
        auto reloading = loadSecurity(target);
        co_await reloading;
    } catch (const CloudflareFailure &caught) {
        failure = caught;
    }
    co_return failure;
}

QCoro::Task<std::optional<CloudflareFailure>> CfZoneBook::deleteRule(CfZoneTarget target, CfIpRule rule)
{
    // An account-wide rule applies to the zone but is not the zone's to delete.
    if (!rule.zoneScope)
        co_return refusal("not zone");
    const RunToken run = m_life.token();
    Failure failure;
    try {
        // Uses the target's zone id together with the rule's own id, which is why only rules of
        // zone scope may get here.
        auto deleting = m_client.deleteIpRule(target.account.apiToken, target.zone.id, rule.id);
        co_await deleting;
        if (!run)
            co_return failure;
        record(WorkLogType::cfRuleDelete, WorkLogActor::person(), target, ruleText(rule.mode, rule.value, rule.notes));
        auto reloading = loadSecurity(target);
        co_await reloading;
    } catch (const CloudflareFailure &caught) {
        failure = caught;
    }
    co_return failure;
}

// Refuses with status 429 while the account's window is full, the same status Cloudflare uses for
// its own limit. When Cloudflare itself answers 429, the account's times are replaced by five
// copies of now, so purgeWait then reports the full 60 seconds even if fewer purges were made
// here. Other failures leave the times alone.
QCoro::Task<std::optional<CloudflareFailure>> CfZoneBook::purge(CfZoneTarget target, bool everything, QStringList hosts)
{
    if (purgeWait(target.account))
        co_return refusal(nullptr, 429);
    const QString linkId = target.account.id;
    const RunToken run = m_life.token();
    Failure failure;
    try {
        auto purging = m_client.purgeCache(target.account.apiToken, target.zone.id, everything, hosts);
        co_await purging;
        if (!run)
            co_return failure;
        // Counted when the purge has succeeded, under the link id, so all zones of an account
        // share the five. Appending keeps the list oldest first, as purgeWait needs.
        m_purges[linkId].push_back(m_clock.now());
        record(WorkLogType::cfCachePurge, WorkLogActor::person(), target,
               everything ? QStringLiteral("전체") : QStringLiteral("호스트 ") + hosts.join(QStringLiteral(", ")));
    } catch (const CloudflareFailure &caught) {
        // Cloudflare's own limit: wait a whole window before the next try.
        if (run && caught.status == 429)
            m_purges[linkId] = std::vector<Instant>(purgesPerWindow, m_clock.now());
        failure = caught;
    } catch (...) {
        if (run)
            Q_EMIT changed();
        throw;
    }
    if (run)
        Q_EMIT changed();
    co_return failure;
}

// The suffix includes the dot, so in zone "example.com" the name "a.b.example.com" becomes "a.b"
// while "myexample.com" stays whole.
QString cfShortName(const QString &name, const QString &zone)
{
    if (name == zone)
        return name;
    const QString suffix = u'.' + zone;
    if (name.endsWith(suffix))
        return name.left(name.size() - suffix.size());
    return name;
}

QString cfFullName(const QString &input, const QString &zone)
{
    QString name = input.trimmed().toLower();
    if (name.endsWith(u'.'))
        name.chop(1);
    if (name.isEmpty() || name == QLatin1String("@"))
        return zone;
    // The dot in the test keeps "myexample.com" from passing as a full name in "example.com"; it
    // is taken as a label and becomes "myexample.com.example.com".
    if (name == zone || name.endsWith(u'.' + zone))
        return name;
    return name + u'.' + zone;
}

// Without a slash the whole text must be one address; with a slash both sides are judged, and only
// certain prefix lengths pass.
std::optional<QString> cfIpTarget(const QString &value)
{
    const QString text = value.trimmed();
    const qsizetype slash = text.indexOf(u'/');
    if (slash < 0) {
        if (isIpv4(text))
            return QStringLiteral("ip");
        if (isIpv6(text))
            return QStringLiteral("ip6");
        return std::nullopt;
    }
    const QString address = text.left(slash);
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
    const QString prefixText = text.mid(slash + 1);
    // Checked before converting, because toInt gives 0 for text that is no number and would also
    // take a sign.
    if (!digits.match(prefixText).hasMatch())
        return std::nullopt;
    const int prefix = prefixText.toInt();
    // An IPv4 range passes with /16 or /24 and an IPv6 one with /32, /48 or /64; an IPv4 /20 falls
    // through to none. Both families give the same "ip_range".
    if (isIpv4(address) && (prefix == 16 || prefix == 24))
        return QStringLiteral("ip_range");
    if (isIpv6(address) && (prefix == 32 || prefix == 48 || prefix == 64))
        return QStringLiteral("ip_range");
    return std::nullopt;
}

} // namespace vt
