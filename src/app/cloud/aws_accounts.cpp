/*
 * Keeps a sorted list of linked AWS accounts in step with the item sync, and runs the checks that
 * tell what an access key may do. Edits follow one path: copy the account, change the copy, save
 * it through the item sync, then rebuild the list from the synchronised items. A check asks for
 * the identity first, then regions, instance counts and permissions, and its result is kept by
 * account id or as the draft. Check results are dropped when their account leaves the list, so
 * they are stored only after the account has been saved. The coroutines take their arguments by
 * value because they outlive the call that started them.
 */
#include "app/cloud/aws_accounts.h"

#include "app/sync/item_sync.h"
#include "domain/ports/clock.h"
#include "domain/rules/identifiers.h"

#include <algorithm>

namespace vt {
namespace {

// One region's instance count: none when its call failed, with the kind of the failure.
struct RegionCount {
    // Zero is a real answer, a region without instances; an absent count means that the call
    // failed.
    std::optional<int> count;
    std::optional<AwsFailureKind> failed;
};

// Turns any failure into a result, so the caller can await its tasks one after another without an
// exception leaving the rest uncollected.
QCoro::Task<RegionCount> countIn(AwsApi &client, AwsCredentials credentials, QString region)
{
    RegionCount out;
    try {
        auto counting = client.instanceCount(std::move(credentials), std::move(region));
        out.count = co_await counting;
    } catch (const AwsFailure &failure) {
        out.failed = failure.kind;
    } catch (...) {
        out.failed = AwsFailureKind::other; // any failed call only leaves the count absent
    }
    co_return out;
}

// The probe rule: the probe's answer; refused is false, no connection ends the check, anything
// else cannot tell.
std::optional<bool> probeOutcome(const AwsFailure &failure)
{
    if (failure.kind == AwsFailureKind::forbidden)
        return false;
    // Thrown on through `probe` and `checkNow`, so `check` records it as the failure of the whole
    // check.
    if (failure.kind == AwsFailureKind::offline)
        throw failure;
    return std::nullopt;
}

// Awaits one permission question and maps an AWS failure to true, false or unknown. Exceptions of
// other types pass through.
QCoro::Task<std::optional<bool>> probe(QCoro::Task<bool> task)
{
    std::optional<bool> out;
    try {
        out = co_await task;
    } catch (const AwsFailure &failure) {
        out = probeOutcome(failure);
    }
    co_return out;
}

// Decides whether `rebuild` notifies. A difference in `accountId` or `checkedAt` alone does not
// count as a change.
bool sameLists(const std::vector<AwsAccountLink> &a, const std::vector<AwsAccountLink> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const AwsAccountLink &x, const AwsAccountLink &y) {
        return x.id == y.id && x.accessKeyId == y.accessKeyId && x.secretAccessKey == y.secretAccessKey
               && x.name == y.name && x.regions == y.regions && x.keyPairs == y.keyPairs
               && x.groupChoice == y.groupChoice;
    });
}

} // namespace

// Must not be empty: `checkNow` falls back to this list and may then take its first entry as the
// region to probe.
const QStringList
    AwsAccounts::
        defaultRegions{QStringLiteral("ap-northeast-1"), QStringLiteral("ap-northeast-2"),
                                                                        QStringLiteral("ap-northeast-3"), QStringLiteral("ap-south-1"),
                                                                                                                         QStringLiteral("ap-southeast-1"), QStringLiteral("ap-southeast-2"),
                                                                                                                                                                          QStringLiteral("ca-central-1"),   QStringLiteral("eu-central-1"),
                                                                                                                                                                                                                           QStringLiteral("eu-north-1"),     QStringLiteral("eu-west-1"),
                                                                                                                                                                                                                                                                            QStringLiteral("eu-west-2"),      QStringLiteral("eu-west-3"),
                                                                                                                                                                                                                                                                                                                             QStringLiteral("sa-east-1"),      QStringLiteral("us-east-1"),
                                                                                                                                                                                                                                                                                                                                                                              QStringLiteral("us-east-2"),      QStringLiteral("us-west-1"),
                                                                                                                                                                                                                                                                                                                                                                                                                               QStringLiteral("us-west-2")};

AwsAccounts::AwsAccounts(ItemSync &items, AwsApi &client, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_items(items)
    , m_client(client)
    , m_clock(clock)
{
    // Later changes of the items call `rebuild`; the direct call after it picks up the items that
    // are already there.
    followKind(m_items, ItemKind::awsAccount, this, [this] { rebuild(); });
    rebuild();
}

AwsAccounts::~AwsAccounts() = default;

bool AwsAccounts::ready() const
{
    return m_items.isStarted();
}

std::optional<AwsAccountLink> AwsAccounts::account(const QString &id) const
{
    for (const AwsAccountLink &a : m_accounts) {
        if (a.id == id)
            return a;
    }
    return std::nullopt;
}

// Builds the list afresh from the items, skipping those without data and those that do not parse
// as an account. Calling it again with unchanged items emits nothing, so the edit methods can call
// it after a save even if the item sync has already done so.
void AwsAccounts::rebuild()
{
    std::vector<AwsAccountLink> next;
    for (const LiveItem &item : m_items.ofKind(ItemKind::awsAccount)) {
        if (!item.data)
            continue;
        if (auto link = AwsAccountLink::fromJson(*item.data, item.id))
            next.push_back(std::move(*link));
    }
    // Stable, so accounts with equal shown names keep the order in which the item sync gives them.
    std::stable_sort(next.begin(), next.end(),
                     [](const AwsAccountLink &a, const AwsAccountLink &b) { return a.shownName() < b.shownName(); });
    // Compared before the move below, which replaces the old list.
    const bool same = sameLists(next, m_accounts);
    m_accounts = std::move(next);
    // `account` searches `m_accounts`, so the two clean-ups must come after the new list is in
    // place; before that they would drop the check of an account that has just been added.
    const auto listed = [this](const QString &id) { return account(id).has_value(); };
    std::erase_if(m_checks, [&](const auto &entry) { return !listed(entry.first); });
    std::erase_if(m_checkTimes, [&](const auto &entry) { return !listed(entry.first); });
    if (!same)
        Q_EMIT changed();
}

QCoro::Task<std::optional<AwsCheck>> AwsAccounts::check(AwsCredentials credentials, std::optional<QString> forId)
{
    const AwsCredentials key = credentials.trimmed();
    if (key.accessKeyId.isEmpty() || key.secretAccessKey.isEmpty())
        co_return std::nullopt;
    // Set and announced before the first wait, so listeners see the running check and no longer
    // see the failure of the one before.
    m_checking = true;
    m_failure.reset();
    Q_EMIT changed();

    std::optional<AwsCheck> result;
    std::optional<AwsFailure> failure;
    try {
        auto checking = checkNow(key);
        result = co_await checking;
    } catch (const AwsFailure &f) {
        // Only AWS failures become state. Any other exception clears the flag, notifies and goes
        // on to the caller.
        failure = f;
    } catch (...) {
        m_checking = false;
        Q_EMIT changed();
        throw;
    }
    if (result) {
        // A result for a known account goes under its id with the time, and one without an id
        // becomes the draft. When the check fails neither is touched, so the earlier result stays
        // readable beside the new failure.
        if (forId) {
            m_checks.insert_or_assign(*forId, *result);
            m_checkTimes.insert_or_assign(*forId, m_clock.now());
        } else {
            m_draft = result;
        }
    } else {
        m_failure = failure;
    }
    m_checking = false;
    Q_EMIT changed();
    co_return result;
}

// Runs the check's questions in order, since later ones need earlier answers: the identity proves
// the key, the regions say where to count, the counts pick the region to probe, and the groups
// found there supply the id for the ingress probes. Throws AwsFailure when no verdict can be
// given.
QCoro::Task<AwsCheck> AwsAccounts::checkNow(AwsCredentials credentials)
{
    AwsCheck check;
    try {
        auto asking = m_client.callerIdentity(credentials);
        check.identity = co_await asking;
    } catch (const AwsFailure &failure) {
        // A refused key or a wrong clock is an answer: the check is returned without an identity
        // and nothing more is asked.
        if (failure.kind == AwsFailureKind::invalidKey)
            check = AwsCheck::refusedKey();
        else if (failure.kind == AwsFailureKind::clockSkew)
            check = AwsCheck::refusedClock();
        else
            throw;
    }
    if (!check.identity)
        co_return check;

    try {
        auto listing = m_client.enabledRegions(credentials);
        check.regions = co_await listing;
        check.permissions[AwsPermission::describeRegions] = true;
    } catch (const AwsFailure &failure) {
        // Being forbidden to list regions only marks the permission as false, and the default
        // regions are used below. Other failures end the check.
        if (failure.kind != AwsFailureKind::forbidden)
            throw;
        check.permissions[AwsPermission::describeRegions] = false;
    }
    if (check.regions.isEmpty())
        check.regions = defaultRegions;

    // All regions at once: each task starts as it is made and is collected in turn.
    std::vector<QCoro::Task<RegionCount>> counting;
    // The tasks stay in this vector until they are collected, at the same index as their region.
    counting.reserve(std::size_t(check.regions.size()));
    for (const QString &region : std::as_const(check.regions))
        counting.push_back(countIn(m_client, credentials, region));
    bool anyAnswered = false;
    bool anyForbidden = false;
    bool anyOffline = false;
    for (qsizetype i = 0; i < check.regions.size(); ++i) {
        const RegionCount counted = co_await counting[std::size_t(i)];
        // A failed region is still entered, with an absent count, so it can be told apart from a
        // region with zero instances.
        check.counts[check.regions[i]] = counted.count;
        anyAnswered = anyAnswered || counted.count.has_value();
        anyForbidden = anyForbidden || counted.failed == AwsFailureKind::forbidden;
        anyOffline = anyOffline || counted.failed == AwsFailureKind::offline;
    }
    // Offline ends the check only if no region answered. With one answer and sixteen offline
    // regions the check goes on with that one count.
    if (!anyAnswered && anyOffline)
        throw AwsFailure(AwsFailureKind::offline);
    // One answer proves the permission. Without any, a single forbidden region makes it false; if
    // all failed in other ways it stays unknown.
    std::optional<bool> describeInstances;
    if (anyAnswered)
        describeInstances = true;
    else if (anyForbidden)
        describeInstances = false;
    check.permissions[AwsPermission::describeInstances] = describeInstances;

    // Prefers a region where instances were seen, then us-east-1 if it is listed, then the first.
    // The list cannot be empty here because of the fallback to the default regions.
    QString probeRegion;
    const QStringList busy = check.busyRegions();
    if (!busy.isEmpty())
        probeRegion = busy.first();
    else if (check.regions.contains(QStringLiteral("us-east-1")))
        probeRegion = QStringLiteral("us-east-1");
    else
        probeRegion = check.regions.first();

    QStringList groups;
    try {
        auto listing = m_client.securityGroupIds(credentials, probeRegion);
        groups = co_await listing;
        check.permissions[AwsPermission::describeSecurityGroups] = true;
    } catch (const AwsFailure &failure) {
        if (failure.kind == AwsFailureKind::offline)
            throw;
        // Stays unset for failures other than forbidden: unknown, not refused. `groups` is then
        // empty, which leaves the ingress permissions unknown too.
        std::optional<bool> described;
        if (failure.kind == AwsFailureKind::forbidden)
            described = false;
        check.permissions[AwsPermission::describeSecurityGroups] = described;
    }

    auto asking = m_client.canDescribeSecurityGroupRules(credentials, probeRegion);
    auto rules = probe(std::move(asking));
    check.permissions[AwsPermission::describeSecurityGroupRules] = co_await rules;
    // The ingress questions need the id of an existing group, so without one they cannot be
    // answered.
    if (groups.isEmpty()) {
        check.permissions[AwsPermission::authorizeIngress] = std::nullopt;
        check.permissions[AwsPermission::revokeIngress] = std::nullopt;
    } else {
        const QString group = groups.first();
        auto askingAuthorize = m_client.canAuthorizeIngress(credentials, probeRegion, group);
        auto authorizing = probe(std::move(askingAuthorize));
        check.permissions[AwsPermission::authorizeIngress] = co_await authorizing;
        auto askingRevoke = m_client.canRevokeIngress(credentials, probeRegion, group);
        auto revoking = probe(std::move(askingRevoke));
        check.permissions[AwsPermission::revokeIngress] = co_await revoking;
    }
    co_return check;
}

// Checks the stored key again and files the result under the same id. The account is copied first,
// since the list may be replaced during the wait.
QCoro::Task<std::optional<AwsCheck>> AwsAccounts::recheck(QString id)
{
    const std::optional<AwsAccountLink> link = account(id);
    if (!link)
        co_return std::nullopt;
    auto checking = check(link->credentials(), id);
    std::optional<AwsCheck> result = co_await checking;
    co_return result;
}

QCoro::Task<> AwsAccounts::recheckAll()
{
    // A copy, because `rebuild` may replace the list between two checks. An account removed
    // meanwhile is no longer found by `recheck` and is passed over. An AWS failure of one account
    // does not stop the rest.
    const std::vector<AwsAccountLink> listed = m_accounts;
    for (const AwsAccountLink &link : listed) {
        auto checking = recheck(link.id);
        co_await checking;
    }
}

std::optional<AwsCheck> AwsAccounts::checkOf(const QString &id) const
{
    const auto it = m_checks.find(id);
    return it == m_checks.end() ? std::nullopt : std::optional(it->second);
}

std::optional<Instant> AwsAccounts::checkedAtOf(const QString &id) const
{
    if (const auto it = m_checkTimes.find(id); it != m_checkTimes.end())
        return it->second;
    const std::optional<AwsAccountLink> link = account(id);
    return link ? link->checkedAt : std::nullopt;
}

void AwsAccounts::clearDraft()
{
    m_draft.reset();
    m_failure.reset();
    Q_EMIT changed();
}

QCoro::Task<std::optional<QString>> AwsAccounts::connect(AwsCredentials credentials, AwsCheck check, QString name)
{
    if (!m_items.isStarted() || !check.identity || !check.usable())
        co_return std::nullopt;
    const AwsCredentials key = credentials.trimmed();

    AwsAccountLink link;
    bool found = false;
    // Matched by AWS account id, not by key, so linking a second key of the same account replaces
    // the stored key instead of adding a duplicate.
    for (const AwsAccountLink &a : m_accounts) {
        if (a.accountId == check.identity->account) {
            link = a;
            found = true;
            break;
        }
    }
    if (!found) {
        link.id = newUuidV4();
        link.accountId = check.identity->account;
    }
    const Instant now = m_clock.now();
    AwsAccountLink::Changes changes;
    changes.accessKeyId = key.accessKeyId;
    changes.secretAccessKey = key.secretAccessKey;
    changes.arn = check.identity->arn;
    // Fields left unset in `changes` keep the link's value, so an empty name does not wipe an
    // existing one.
    if (!name.isEmpty())
        changes.name = name;
    // Regions already chosen for a linked account are kept; the busy ones only fill an empty
    // choice.
    if (!found || link.regions.isEmpty())
        changes.regions = check.busyRegions();
    changes.checkedAt = std::optional(now);
    const AwsAccountLink next = link.copyWith(std::move(changes));

    // If the save throws, nothing below runs, and the draft remains for another try.
    auto saving = save(next);
    co_await saving;
    // Recorded only after the save, because a rebuild that ran before the account was listed would
    // drop both entries.
    m_checks.insert_or_assign(next.id, check);
    m_checkTimes.insert_or_assign(next.id, now);
    m_draft.reset();
    rebuild();
    QString id = next.id;
    co_return id;
}

// Does nothing for an unknown id. The last check is forgotten only after the save has succeeded,
// so a failed one leaves the account as it was.
QCoro::Task<> AwsAccounts::disconnect(QString id)
{
    if (!account(id))
        co_return;
    auto saving = m_items.save(ItemKind::awsAccount, id, Json::object(), true);
    co_await saving;
    m_checks.erase(id);
    m_checkTimes.erase(id);
    rebuild();
    // Emitted even if `rebuild` stayed silent because the list had already been updated, so
    // listeners may be told twice.
    Q_EMIT changed();
}

QCoro::Task<> AwsAccounts::save(AwsAccountLink link)
{
    auto saving = m_items.save(ItemKind::awsAccount, link.id, link.toJson());
    co_await saving;
}

QCoro::Task<> AwsAccounts::rename(QString id, QString name)
{
    const std::optional<AwsAccountLink> link = account(id);
    if (!link)
        co_return;
    auto saving = save(link->copyWith({.name = name.trimmed()}));
    co_await saving;
    rebuild();
}

QCoro::Task<> AwsAccounts::setRegions(QString id, QStringList regions)
{
    const std::optional<AwsAccountLink> link = account(id);
    if (!link)
        co_return;
    // Lists are compared element by element, so sorting makes the same choice in another order
    // count as unchanged.
    std::sort(regions.begin(), regions.end());
    auto saving = save(link->copyWith({.regions = regions}));
    co_await saving;
    rebuild();
}

// Shared by the key pair and group setters; `field` is a member pointer that says which of the
// account's two maps to edit.
QCoro::Task<> AwsAccounts::setEntry(QString id, MapField field, QString key, QString value)
{
    const std::optional<AwsAccountLink> link = account(id);
    if (!link)
        co_return;
    const QMap<QString, QString> &map = (*link).*field;
    // `value` gives an empty string for a missing key, so `contains` is needed to let an empty
    // value be stored under a new key.
    if (map.contains(key) && map.value(key) == value)
        co_return;
    AwsAccountLink next = *link;
    (next.*field).insert(key, value);
    auto saving = save(next);
    co_await saving;
    rebuild();
}

QCoro::Task<> AwsAccounts::setKeyPair(QString id, QString keyName, QString keyId)
{
    auto setting = setEntry(std::move(id), &AwsAccountLink::keyPairs, std::move(keyName), std::move(keyId));
    co_await setting;
}

QCoro::Task<> AwsAccounts::setGroupChoice(QString id, QString instanceId, QString groupId)
{
    auto setting = setEntry(std::move(id), &AwsAccountLink::groupChoice, std::move(instanceId), std::move(groupId));
    co_await setting;
}

} // namespace vt
