/*
 * Keeps the list of linked Cloudflare accounts in step with item sync and checks what their tokens
 * may do. Stored items are the source of truth: connecting, renaming, moving the tunnel and
 * disconnecting write items, and rebuild() then reads them back into the sorted list that the
 * getters use. Check results live apart from the links, keyed by link id, with one extra slot for
 * a token that is not linked yet. Many methods are coroutines, so the list can be replaced while
 * they wait; they work on copies taken before the first wait.
 */
#include "app/tunnel/cloudflare_connection.h"

#include "app/sync/item_sync.h"
#include "domain/ports/clock.h"
#include "domain/rules/identifiers.h"

#include <QLoggingCategory>

#include <algorithm>

namespace vt {

Q_LOGGING_CATEGORY(lcCloudflareConnection, "vt.app.cloudflare")

namespace {

// Decides whether rebuild() notifies. Account id, account name and check time are not compared, so
// a change in those alone replaces the list silently.
bool sameShown(const CloudflareLink &a, const CloudflareLink &b)
{
    return a.id == b.id && a.apiToken == b.apiToken && a.tunnel == b.tunnel && a.name == b.name
           && a.securityBefore == b.securityBefore;
}

// Accounts of the zones that name one, by id: a later zone's account object replaces an earlier
// one and keeps its position.
std::vector<CfAccount> ownersOf(const std::vector<CfZone> &zones)
{
    std::vector<CfAccount> owners;
    for (const CfZone &zone : zones) {
        if (!zone.account)
            continue;
        auto it =
            std::find_if(owners.begin(), owners.end(), [&](const CfAccount &a) { return a.id == zone.account->id; });
        if (it == owners.end())
            owners.push_back(*zone.account);
        else
            *it = *zone.account;
    }
    return owners;
}

// Without a wanted id the choice is made only when it is unambiguous: one account is taken, while
// zero or two give none. A wanted id must be in the list; there is no fallback to another account.
std::optional<CfAccount> chooseAccount(const std::vector<CfAccount> &accounts, const std::optional<QString> &id)
{
    if (!id)
        return accounts.size() == 1 ? std::optional<CfAccount>(accounts.front()) : std::nullopt;
    for (const CfAccount &account : accounts) {
        if (account.id == *id)
            return account;
    }
    return std::nullopt;
}

// Picks the zone that the permission probes run against: the first active one, else the first of
// the list, else none.
std::optional<QString> probeZoneOf(const std::vector<CfZone> &zones)
{
    for (const CfZone &zone : zones) {
        if (zone.active)
            return zone.id;
    }
    if (zones.empty())
        return std::nullopt;
    return zones.front().id;
}

} // namespace

CloudflareConnection::CloudflareConnection(ItemSync &items, CloudflareApi &client, Clock &clock, QObject *parent)
    : NotifyingService(parent)
    , m_items(items)
    , m_client(client)
    , m_clock(clock)
{
    // Later item changes arrive through this subscription; the rebuild below loads the items that
    // are already there.
    followKind(items, ItemKind::cloudflare, this, [this] { rebuild(); });
    rebuild();
}

std::optional<QString> CloudflareConnection::firstLinkId() const
{
    if (!m_items.account())
        return std::nullopt;
    // Must give the same id each time for the same account, because rebuild() compares it with
    // stored item ids to recognise the first link.
    return derivedUuid(m_items.account()->id);
}

bool CloudflareConnection::rebuild()
{
    const std::optional<QString> firstId = firstLinkId();
    std::vector<CloudflareLink> links;
    for (const LiveItem &item : m_items.ofKind(ItemKind::cloudflare)) {
        // While item sync has no account, firstId is empty and equals no item id, so no link is
        // treated as the first. Items that do not parse into a link are skipped.
        if (auto link = CloudflareLink::fromJson(item.data, item.id, firstId == item.id))
            links.push_back(std::move(*link));
    }
    std::stable_sort(links.begin(), links.end(), [](const CloudflareLink &a, const CloudflareLink &b) {
        if (a.tunnel != b.tunnel)
            return a.tunnel;
        return a.shownName() < b.shownName(); // UTF-16 code units
    });
    // The sizes are compared first because this form of std::equal reads as many elements from
    // m_links as the new list has, which would run past the end of a shorter one.
    const bool changed =
        links.size() != m_links.size() || !std::equal(links.begin(), links.end(), m_links.begin(), sameShown);
    // The new list must be in place before the pruning below, since byId() searches m_links. The
    // loops walk a copy of the keys, so removing while looping is fine.
    m_links = std::move(links);
    for (const QString &id : m_checks.keys()) {
        if (!byId(id))
            m_checks.remove(id);
    }
    for (const QString &id : m_checkTimes.keys()) {
        if (!byId(id))
            m_checkTimes.remove(id);
    }
    if (changed)
        Q_EMIT this->changed();
    return changed;
}

std::optional<CloudflareLink> CloudflareConnection::byId(const QString &id) const
{
    for (const CloudflareLink &link : m_links) {
        if (link.id == id)
            return link;
    }
    return std::nullopt;
}

// Falls back to the first link because the list can be without a tunnel link, for example between
// the two saves of setTunnel().
std::optional<CloudflareLink> CloudflareConnection::link() const
{
    for (const CloudflareLink &link : m_links) {
        if (link.tunnel)
            return link;
    }
    if (m_links.empty())
        return std::nullopt;
    return m_links.front();
}

std::optional<CfCheck> CloudflareConnection::lastCheck() const
{
    // The check of an unlinked token hides the stored ones until clearDraft(), connect() or
    // disconnect() drops it.
    if (m_fresh)
        return m_fresh;
    const std::optional<CloudflareLink> current = link();
    return current ? checkOf(current->id) : std::nullopt;
}

std::optional<CfCheck> CloudflareConnection::checkOf(const std::optional<QString> &id) const
{
    if (!id)
        return std::nullopt;
    const auto it = m_checks.constFind(*id);
    if (it == m_checks.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<Instant> CloudflareConnection::checkedAtOf(const std::optional<QString> &id) const
{
    if (!id)
        return std::nullopt;
    if (const auto it = m_checkTimes.constFind(*id); it != m_checkTimes.constEnd())
        return *it;
    if (const std::optional<CloudflareLink> found = byId(*id))
        return found->checkedAt;
    return std::nullopt;
}

void CloudflareConnection::clearDraft()
{
    m_fresh.reset();
    m_failure.reset();
    Q_EMIT changed();
}

// Wraps checkNow() with the checking flag, the failure and the storing of the result. A blank
// token returns before any of these change. A token that the service reports as not active is
// still a result and gets stored; only a thrown failure leaves none.
QCoro::Task<std::optional<CfCheck>> CloudflareConnection::check(QString token, std::optional<QString> accountId,
                                                                std::optional<QString> forId)
{
    token = token.trimmed();
    if (token.isEmpty())
        co_return std::nullopt;
    m_checking = true;
    m_failure.reset();
    Q_EMIT changed();

    std::optional<CfCheck> result;
    // An unexpected exception is kept until the flag is cleared and listeners are told, then
    // thrown again. Letting it pass directly would leave m_checking true for good.
    std::exception_ptr other;
    try {
        auto running = checkNow(token, accountId);
        result = co_await running;
    } catch (const CloudflareFailure &failure) {
        qCInfo(lcCloudflareConnection).noquote() << QStringLiteral("토큰 확인 실패: ") + failure.toString();
        m_failure = failure;
    } catch (...) {
        other = std::current_exception();
    }
    if (result) {
        // With a link id the result belongs to that link and gets a check time; without one it
        // fills the slot for the token being tried.
        if (forId) {
            m_checks.insert(*forId, *result);
            m_checkTimes.insert(*forId, m_clock.now());
        } else {
            m_fresh = result;
        }
    }
    m_checking = false;
    Q_EMIT changed();
    if (other)
        std::rethrow_exception(other);
    co_return result;
}

// Runs the requests one after another, since later ones need the account and zone found earlier.
// It stops early with a partial result when the token is not active or no account can be chosen;
// permissions are then left unfilled.
QCoro::Task<CfCheck> CloudflareConnection::checkNow(QString token, std::optional<QString> accountId)
{
    CfCheck result;
    auto verifying = m_client.verifyToken(token);
    result.status = co_await verifying;
    if (result.status != CfTokenStatus::active)
        co_return result;

    auto listing = m_client.accounts(token);
    result.accounts = co_await listing;
    // A token may list no accounts yet still see zones, so the accounts are gathered from the
    // zones' owners. A forbidden answer here just leaves the list empty; other failures go up to
    // check().
    if (result.accounts.empty()) {
        try {
            auto zoneListing = m_client.zones(token, std::nullopt);
            const std::vector<CfZone> all = co_await zoneListing;
            result.accounts = ownersOf(all);
        } catch (const CloudflareFailure &failure) {
            if (failure.kind != CloudflareFailureKind::forbidden)
                throw;
        }
    }
    result.account = chooseAccount(result.accounts, accountId);
    if (!result.account)
        co_return result;
    const QString account = result.account->id;

    // Forbidden is an answer about the permission, not a failed check. An empty list that was read
    // without error keeps zoneRead true.
    bool zoneRead = true;
    try {
        auto zoneListing = m_client.zones(token, account);
        result.zones = co_await zoneListing;
    } catch (const CloudflareFailure &failure) {
        if (failure.kind != CloudflareFailureKind::forbidden)
            throw;
        zoneRead = false;
        result.zones.clear();
    }
    auto tunnels = m_client.canSeeTunnels(token, account);
    const bool tunnel = co_await tunnels;

    // These stay false when there is no zone to probe, so false can mean "could not be tried" as
    // well as "refused".
    bool dns = false, settings = false, firewall = false, analytics = false;
    if (const std::optional<QString> zone = probeZoneOf(result.zones)) {
        auto dnsProbe = m_client.canSeeDns(token, *zone);
        dns = co_await dnsProbe;
        auto settingsProbe = m_client.canSeeZoneSettings(token, *zone);
        settings = co_await settingsProbe;
        auto firewallProbe = m_client.canSeeFirewall(token, *zone);
        firewall = co_await firewallProbe;
        auto analyticsProbe = m_client.canReadAnalytics(token, *zone);
        analytics = co_await analyticsProbe;
    }
    // Cache purge has no value because no request here tests it; that keeps it distinct from a
    // permission found to be missing.
    result.permissions = {{CfPermission::tunnel, tunnel},           {CfPermission::dns, dns},
                          {CfPermission::zoneRead, zoneRead},       {CfPermission::zoneSettings, settings},
                          {CfPermission::cachePurge, std::nullopt}, {CfPermission::firewall, firewall},
                          {CfPermission::analytics, analytics}};
    co_return result;
}

// Repeats the check with the token and account stored in the link. Without an id it takes the link
// that link() returns.
QCoro::Task<std::optional<CfCheck>> CloudflareConnection::recheck(std::optional<QString> id)
{
    const std::optional<CloudflareLink> target = id ? byId(*id) : link();
    if (!target)
        co_return std::nullopt;
    auto checking = check(target->apiToken, target->accountId, target->id);
    std::optional<CfCheck> result = co_await checking;
    co_return result;
}

QCoro::Task<> CloudflareConnection::recheckAll()
{
    // Copied because m_links may be replaced during a wait, which would invalidate the loop. A
    // link removed meanwhile is not found by recheck() and is passed over.
    const std::vector<CloudflareLink> links = m_links;
    for (const CloudflareLink &link : links) {
        auto checking = recheck(link.id);
        co_await checking;
    }
}

QCoro::Task<> CloudflareConnection::save(CloudflareLink link)
{
    auto saving = m_items.save(ItemKind::cloudflare, link.id, link.toJson());
    co_await saving;
}

QCoro::Task<std::optional<QString>> CloudflareConnection::connect(QString token, CfCheck check)
{
    token = token.trimmed();
    if (token.isEmpty() || !m_items.isStarted() || !check.account || !check.usable())
        co_return std::nullopt;
    // Links are matched by account, so connecting an account again replaces its token and keeps
    // its id, name and tunnel flag instead of adding a second link.
    std::optional<CloudflareLink> existing;
    for (const CloudflareLink &link : m_links) {
        if (link.accountId == check.account->id) {
            existing = link;
            break;
        }
    }
    CloudflareLink link;
    // With no links yet, the id derived from the sync account is used, or a random one if there is
    // none. A further account gets a random id.
    link.id = existing ? existing->id : m_links.empty() ? firstLinkId().value_or(newUuidV4()) : newUuidV4();
    link.apiToken = token;
    link.accountId = check.account->id;
    link.accountName = check.account->name;
    link.name = existing ? existing->name : QString();
    // The first link takes the tunnel; later ones start without it.
    link.tunnel = existing ? existing->tunnel : m_links.empty();
    link.checkedAt = m_clock.now();
    // A replaced token keeps the levels to restore: they belong to the zones, not to the token.
    if (existing)
        link.securityBefore = existing->securityBefore;
    const QString id = link.id;
    auto saving = save(std::move(link));
    co_await saving;
    m_checks.insert(id, check);
    m_fresh.reset();
    // rebuild() notifies by itself when the list changed. Otherwise this signal still announces
    // the stored check and the dropped draft.
    if (!rebuild())
        Q_EMIT changed();
    co_return id;
}

QCoro::Task<> CloudflareConnection::disconnect(QString id)
{
    const std::optional<CloudflareLink> gone = byId(id);
    if (!gone)
        co_return;
    // Collected before the first wait, because the successor for the tunnel is chosen after the
    // removal, when m_links may already differ.
    std::vector<CloudflareLink> remaining;
    for (const CloudflareLink &link : m_links) {
        if (link.id != id)
            remaining.push_back(link);
    }
    auto removing = m_items.save(ItemKind::cloudflare, id, Json::object(), true);
    co_await removing;
    m_checks.remove(id);
    m_checkTimes.remove(id);
    m_fresh.reset();
    const bool anyTunnel =
        std::any_of(remaining.begin(), remaining.end(), [](const CloudflareLink &l) { return l.tunnel; });
    // Hands the tunnel on when its link goes. If A held it and B and C remain in that order, B
    // gets it. Nothing is written when the removed link did not hold it.
    if (gone->tunnel && !remaining.empty() && !anyTunnel) {
        auto moving = save(remaining.front().copyWith(std::nullopt, std::nullopt, true));
        co_await moving;
    }
    rebuild();
    Q_EMIT changed();
}

QCoro::Task<> CloudflareConnection::rename(QString id, QString name)
{
    const std::optional<CloudflareLink> found = byId(id);
    if (!found)
        co_return;
    auto saving = save(found->copyWith(name.trimmed(), std::nullopt, std::nullopt));
    co_await saving;
    rebuild();
}

// Writes only links whose flag differs: moving the tunnel from A to B with C present saves A and B
// and leaves C alone. An id that matches no link clears the flag everywhere.
QCoro::Task<> CloudflareConnection::setTunnel(QString id)
{
    const std::vector<CloudflareLink> links = m_links;
    for (const CloudflareLink &link : links) {
        const bool wanted = link.id == id;
        if (link.tunnel == wanted)
            continue;
        auto saving = save(link.copyWith(std::nullopt, std::nullopt, wanted));
        co_await saving;
    }
    rebuild();
}

QCoro::Task<> CloudflareConnection::setSecurityBefore(QString id, QString zoneId, std::optional<QString> level)
{
    const std::optional<CloudflareLink> found = byId(id);
    if (!found)
        co_return;
    QMap<QString, QString> before = found->securityBefore;
    // Without a level the zone's entry is removed, so the map holds just the zones that have a
    // level to restore.
    if (level)
        before.insert(zoneId, *level);
    else
        before.remove(zoneId);
    auto saving = save(found->copyWith(std::nullopt, before, std::nullopt));
    co_await saving;
    rebuild();
}

} // namespace vt
