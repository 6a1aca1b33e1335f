/*
 * Adds SSH ingress rules through the AWS client, remembers them in a store and in `m_openings`,
 * and revokes them again. An open runs from `openForHost` through `open`, which settles the
 * security group, to `openNow`, which talks to AWS. The timed sweep, the session tracking and the
 * explicit closes all end in `closeOne`, which revokes the rule and then calls `forget`. These are
 * coroutines on one thread that interleave at each `co_await`, so loops walk a copy of the list,
 * and `m_busy`, `m_closing` and `m_deferred` record work in progress or put off. Nothing is loaded
 * or swept until the accounts are ready.
 */
#include "app/cloud/ssh_opening_book.h"

#include "app/cloud/aws_accounts.h"
#include "app/cloud/ec2_book.h"
#include "app/hosts/host_book.h"
#include "app/logs/work_log_book.h"
#include "domain/async/detached.h"
#include "l10n/app_localizations.h"

#include <QLoggingCategory>

#include <algorithm>

namespace vt {
namespace {

Q_LOGGING_CATEGORY(lcOpenings, "vt.app.openings")

const QString kSweepFailed = QStringLiteral("SSH 열림 정리 실패: ");
const QString kLoadFailed = QStringLiteral("SSH 열림 불러오기 실패: ");

// EC2 accepts only these characters in a rule description, so a letter such as "é" or an
// apostrophe fails the test and `describe` has to replace it.
bool allowedInDescription(char32_t c)
{
    if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9'))
        return true;
    static const std::u32string others = U" ._-:/()#,@[]+=&;{}!$*";
    return others.find(c) != std::u32string::npos;
}

} // namespace

QString awsWhy(const AppLocalizations &l10n, const AwsFailure &failure)
{
    // There is no default label, so a compiler that checks enum switches can point out a kind
    // added later. `regionOff` and `other` have no text of their own and show the AWS code, or a
    // fixed word when there is none.
    switch (failure.kind) {
    case AwsFailureKind::offline:
        return l10n.awsWhyOffline();
    case AwsFailureKind::throttled:
        return l10n.awsWhyThrottled();
    case AwsFailureKind::invalidKey:
        return l10n.awsWhyInvalidKey();
    case AwsFailureKind::clockSkew:
        return l10n.awsWhyClockSkew();
    case AwsFailureKind::forbidden:
        return l10n.awsWhyForbidden();
    case AwsFailureKind::regionOff:
        return failure.code.value_or(QStringLiteral("regionOff"));
    case AwsFailureKind::other:
        break;
    }
    return failure.code.value_or(QStringLiteral("other"));
}

SshOpeningBook::SshOpeningBook(AccountIdSource accountId, AwsAccounts &accounts, AwsApi &client, QString deviceName,
                               Ec2Book &ec2, HostBook &hosts, SshOpeningStore &store, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_accountId(std::move(accountId))
    , m_accounts(accounts)
    , m_client(client)
    , m_deviceName(std::move(deviceName))
    , m_ec2(ec2)
    , m_hosts(hosts)
    , m_store(store)
    , m_clock(clock)
{
    connect(&m_accounts, &AwsAccounts::changed, this, &SshOpeningBook::onAccounts);
    // The accounts may be ready before this book exists, in which case waiting for `changed` alone
    // could leave the stored openings unloaded.
    onAccounts();
}

SshOpeningBook::~SshOpeningBook()
{
    // Coroutines may still be suspended here. Ending the lifetime makes their run tokens report
    // dead, which is how they know not to touch members after they resume.
    m_life.end();
}

QString SshOpeningBook::describe(const QString &deviceName, Instant now)
{
    QString name;
    // Walks code points, not UTF-16 units, so an emoji becomes one underscore rather than two.
    // "Kim's Mac" turns into "Kim_s Mac".
    for (const char32_t c : deviceName.toUcs4())
        name += allowedInDescription(c) ? QString::fromUcs4(&c, 1) : QStringLiteral("_");
    QString text = QStringLiteral("velmar-term ") + name + QLatin1Char(' ') + now.toIso().left(16);
    // EC2 limits the description to 255 characters. By now the name is plain ASCII, so cutting by
    // UTF-16 units cannot split a character.
    if (text.size() >= 256)
        text.truncate(255);
    return text;
}

std::optional<SshOpening> SshOpeningBook::of(const QString &instanceId) const
{
    for (const SshOpening &opening : m_openings) {
        if (opening.instanceId == instanceId)
            return opening;
    }
    return std::nullopt;
}

void SshOpeningBook::setBusy(const QString &instanceId, bool on)
{
    if (on)
        m_busy.insert(instanceId);
    else
        m_busy.remove(instanceId);
    Q_EMIT changed();
}

// Returns a copy, so callers can keep using the link across a `co_await` even if the account list
// changes meanwhile.
std::optional<AwsAccountLink> SshOpeningBook::linkedFor(const QString &awsAccountId) const
{
    for (const AwsAccountLink &account : m_accounts.accounts()) {
        if (account.accountId == awsAccountId)
            return account;
    }
    return std::nullopt;
}

void SshOpeningBook::onAccounts()
{
    if (!m_accounts.ready())
        return;
    const std::optional<QString> accountId = m_accountId ? m_accountId() : std::nullopt;
    if (!accountId)
        return;
    // Another app account means loading its rows. The same account reported again only means its
    // accounts are back, so just the closes that had to wait are retried.
    if (accountId != m_loaded) {
        // Set before the load starts: a second `changed` during the read does not start another
        // load, and a load overtaken by a different account can tell that it is stale.
        m_loaded = accountId;
        detach(load(*accountId), lcOpenings(), kLoadFailed);
    } else if (!m_deferred.isEmpty()) {
        detach(closeDeferred(), lcOpenings(), kSweepFailed);
    }
}

QCoro::Task<> SshOpeningBook::load(QString accountId)
{
    const RunToken run = m_life.token();
    auto reading = m_store.all(accountId);
    std::vector<SshOpening> stored = co_await reading;
    // The book may have ended, or another app account may have taken over, during the read. Going
    // on would put the wrong account's openings in the list.
    if (!run || m_loaded != accountId)
        co_return;
    m_openings = std::move(stored);
    m_deferred.clear();
    Q_EMIT changed();
    // The error is held back so that the timer below gets scheduled even when this first sweep
    // fails; it is thrown on afterwards.
    std::exception_ptr error;
    try {
        auto sweeping = closeExpired();
        co_await sweeping;
    } catch (...) {
        error = std::current_exception();
    }
    // `tick` renews the timer itself, so a later load must not start a second chain beside it.
    if (run && !m_sweep)
        m_sweep = m_clock.schedule(sweepEvery, [this] { tick(); });
    if (error)
        std::rethrow_exception(error);
}

void SshOpeningBook::tick()
{
    // Scheduled again before any work starts, so a slow or failing sweep cannot stop the next one.
    // Sweeps may therefore overlap, and `m_closing` keeps them off the same rule.
    m_sweep = m_clock.schedule(sweepEvery, [this] { tick(); });
    detach(closeExpired(), lcOpenings(), kSweepFailed);
    if (!m_deferred.isEmpty() && m_accounts.ready())
        detach(closeDeferred(), lcOpenings(), kSweepFailed);
}

// Settles the group in a fixed order: the caller's choice, then the only group, then the choice
// remembered for the instance if that group is still attached. With groups A and B and none of
// these, the result is `needGroup` carrying both, and the caller asks again with a `groupId`.
QCoro::Task<SshOpenResult> SshOpeningBook::open(AwsAccountLink account, AwsInstance instance,
                                                std::optional<QString> groupId)
{
    if (!instance.publicIp)
        co_return SshOpenResult{SshOpenOutcome::unavailable, std::nullopt, {}};
    std::optional<QString> group = groupId;
    if (!group && instance.groups.size() == 1)
        group = instance.groups.firstKey();
    if (!group) {
        const auto chosen = account.groupChoice.constFind(instance.id);
        if (chosen != account.groupChoice.cend() && instance.groups.contains(*chosen))
            group = *chosen;
    }
    if (!group) {
        if (instance.groups.isEmpty())
            co_return SshOpenResult{SshOpenOutcome::unavailable, std::nullopt, {}};
        co_return SshOpenResult{SshOpenOutcome::needGroup, std::nullopt, instance.groups};
    }
    // No `co_await` lies between this check and `setBusy`, so two calls for one instance cannot
    // both get past it.
    if (m_busy.contains(instance.id))
        co_return SshOpenResult{SshOpenOutcome::alreadyOpen, std::nullopt, {}};

    const RunToken run = m_life.token();
    // Copied because `instance` is moved into `openNow`, while the id is still needed to clear the
    // busy mark.
    const QString instanceId = instance.id;
    setBusy(instanceId, true);
    SshOpenResult result;
    std::exception_ptr error;
    try {
        // Only a choice made among several groups is worth remembering; a lone group is found
        // again without help.
        const bool remember = groupId.has_value() && instance.groups.size() > 1;
        auto opening = openNow(std::move(account), std::move(instance), *group, remember);
        result = co_await opening;
    } catch (const AwsFailure &failure) {
        // An AWS failure becomes a result the caller can show. Anything else is thrown on, but
        // only after the busy mark is cleared.
        result = SshOpenResult{SshOpenOutcome::failed, failure, {}};
    } catch (...) {
        error = std::current_exception();
    }
    if (run.alive())
        setBusy(instanceId, false);
    if (error)
        std::rethrow_exception(error);
    co_return result;
}

QCoro::Task<SshOpenResult> SshOpeningBook::openNow(AwsAccountLink account, AwsInstance instance, QString groupId,
                                                   bool remember)
{
    const RunToken run = m_life.token();
    // Saved before AWS is asked for the rule, so the choice is kept even if authorizing then
    // fails.
    if (remember) {
        auto choosing = m_accounts.setGroupChoice(account.id, instance.id, groupId);
        co_await choosing;
    }
    auto asking = m_client.myPublicIp();
    const QString ip = co_await asking;
    // The /32 suffix limits the rule to this one IPv4 address.
    const QString cidr = ip + QStringLiteral("/32");
    const std::optional<Host> host = m_ec2.hostOf(instance.id);
    const int port = host ? host->port : 22;

    if (const std::optional<SshOpening> held = of(instance.id)) {
        // The held rule already fits, so it is left as it is and its closing time is not extended.
        if (held->cidr == cidr && held->port == port && held->groupId == groupId)
            co_return SshOpenResult{SshOpenOutcome::alreadyOpen, std::nullopt, {}};
        // The address, port or group has changed, for example port 22 to 2222. The old rule is
        // closed first, and if revoking it fails the exception ends this call before a new rule is
        // added.
        auto closing = closeOne(*held);
        co_await closing;
    }

    const Instant now = m_clock.now();
    auto authorizing =
        m_client.authorizeSsh(account.credentials(), instance.region, groupId, cidr, describe(m_deviceName, now), port);
    const std::optional<QString> ruleId = co_await authorizing;
    // Without a rule id the rule is not ours: it is never remembered, so never taken away.
    if (!ruleId || ruleId->isEmpty())
        co_return SshOpenResult{SshOpenOutcome::alreadyOpen, std::nullopt, {}};
    if (!run.alive())
        co_return SshOpenResult{SshOpenOutcome::opened, std::nullopt, {}};

    // `ruleLife` is 7200 s, so a rule opened at 10:00 has `closeAt` 12:00.
    const SshOpening opening{*ruleId,
                             account.accountId,
                             instance.region,
                             instance.id,
                             groupId,
                             cidr,
                             port,
                             now,
                             now + std::chrono::duration_cast<Instant::Micros>(ruleLife)};
    // With no app account there is no row to write, and the opening is then held in memory only.
    if (const std::optional<QString> accountId = m_accountId ? m_accountId() : std::nullopt) {
        auto storing = m_store.put(*accountId, opening);
        co_await storing;
    }
    std::vector<SshOpening> next = m_openings;
    next.push_back(opening);
    m_openings = std::move(next);
    record(true, opening);
    Q_EMIT changed();
    co_return SshOpenResult{SshOpenOutcome::opened, std::nullopt, {}};
}

QCoro::Task<SshOpenResult> SshOpeningBook::openForHost(Host host, std::optional<QString> groupId)
{
    if (!host.source)
        co_return SshOpenResult{SshOpenOutcome::unavailable, std::nullopt, {}};
    const HostSource source = *host.source;
    const std::optional<AwsAccountLink> account = linkedFor(source.awsAccountId);
    if (!account)
        co_return SshOpenResult{SshOpenOutcome::unavailable, std::nullopt, {}};
    std::optional<AwsInstance> instance = m_ec2.instanceOf(source.instanceId);
    // The EC2 book does not know the instance, so the region is listed once and searched by id. An
    // AWS error there gives `failed`, while an instance missing from the list gives `unavailable`.
    if (!instance) {
        std::optional<AwsFailure> failed;
        try {
            auto reading = m_client.instances(account->credentials(), source.region);
            const std::vector<AwsInstance> listed = co_await reading;
            for (const AwsInstance &candidate : listed) {
                if (candidate.id == source.instanceId) {
                    instance = candidate;
                    break;
                }
            }
        } catch (const AwsFailure &failure) {
            failed = failure;
        }
        if (failed)
            co_return SshOpenResult{SshOpenOutcome::failed, failed, {}};
    }
    if (!instance)
        co_return SshOpenResult{SshOpenOutcome::unavailable, std::nullopt, {}};
    auto opening = open(*account, *instance, groupId);
    SshOpenResult result = co_await opening;
    co_return result;
}

// Takes the opening by value because `forget` replaces `m_openings` while this is running. `kept`
// means that this call revoked and forgot nothing; a failed revoke throws instead and leaves the
// opening listed for a later try.
QCoro::Task<SshOpeningBook::Taken> SshOpeningBook::closeOne(SshOpening opening)
{
    if (m_closing.contains(opening.ruleId))
        co_return Taken::kept; // another close of it is under way
    if (!m_accounts.ready()) {
        // Signed out or vault closed: an account that looks unlinked may only be unloaded, and the
        // row could not be removed. Taken away once this app account's accounts are back.
        m_deferred.insert(opening.ruleId);
        co_return Taken::kept;
    }
    // The accounts are loaded at this point, so finding no link means the account really is
    // unlinked. There are no credentials to revoke with, and the opening is only forgotten.
    const std::optional<AwsAccountLink> account = linkedFor(opening.awsAccountId);
    // Under way until it is forgotten, not only while the rule is revoked: a sweep before its row
    // is gone would revoke it a second time.
    struct Unmark {
        SshOpeningBook *book;
        RunToken run;
        QString ruleId;
        // Runs on every way out, including a revoke that throws; otherwise the rule would stay
        // marked and later closes would skip it. The token guards `book`, which may be gone by
        // then.
        ~Unmark()
        {
            if (run.alive())
                book->m_closing.remove(ruleId);
        }
    } unmark{this, m_life.token(), opening.ruleId};
    m_closing.insert(opening.ruleId);
    if (account) {
        auto revoking = m_client.revokeRule(account->credentials(), opening.region, opening.groupId, opening.ruleId);
        co_await revoking;
    }
    record(false, opening);
    auto forgetting = forget(opening);
    co_await forgetting;
    co_return Taken::gone;
}

QCoro::Task<> SshOpeningBook::forget(SshOpening opening)
{
    const RunToken run = m_life.token();
    // The row goes before the list entry. If the store throws, the opening stays in `m_openings`
    // and a later sweep meets it again.
    if (const std::optional<QString> accountId = m_accountId ? m_accountId() : std::nullopt) {
        auto removing = m_store.remove(*accountId, opening.ruleId);
        co_await removing;
    }
    if (!run.alive())
        co_return;
    std::vector<SshOpening> next = m_openings;
    std::erase_if(next, [&](const SshOpening &o) { return o.ruleId == opening.ruleId; });
    m_openings = std::move(next);
    m_deferred.remove(opening.ruleId);
    Q_EMIT changed();
}

bool SshOpeningBook::holds(const QString &ruleId) const
{
    return std::any_of(m_openings.begin(), m_openings.end(), [&](const SshOpening &o) { return o.ruleId == ruleId; });
}

QCoro::Task<> SshOpeningBook::close(QString instanceId)
{
    const RunToken run = m_life.token();
    // A copy, since `closeOne` replaces `m_openings` during the loop.
    const std::vector<SshOpening> all = m_openings;
    for (const SshOpening &opening : all) {
        if (opening.instanceId != instanceId)
            continue;
        if (!run.alive())
            co_return;
        setBusy(instanceId, true);
        std::exception_ptr error;
        try {
            auto closing = closeOne(opening);
            co_await closing;
        } catch (const AwsFailure &) {
            // Kept: the sweep tries again, and so may the person.
        } catch (...) {
            error = std::current_exception();
        }
        if (run.alive())
            setBusy(instanceId, false);
        if (error)
            std::rethrow_exception(error);
    }
}

QCoro::Task<> SshOpeningBook::closeAllFor(QString awsAccountId)
{
    const RunToken run = m_life.token();
    const std::vector<SshOpening> all = m_openings;
    for (const SshOpening &opening : all) {
        if (opening.awsAccountId != awsAccountId)
            continue;
        if (!run.alive())
            co_return;
        bool failed = false;
        try {
            auto closing = closeOne(opening);
            co_await closing;
        } catch (const AwsFailure &) {
            // C++ does not allow `co_await` inside a catch handler, so the failure is noted here
            // and `forget` is awaited below.
            failed = true;
        }
        // The account is about to go: no row may stay behind it.
        if (failed) {
            auto forgetting = forget(opening);
            co_await forgetting;
        }
    }
}

QCoro::Task<> SshOpeningBook::closeExpired()
{
    const RunToken run = m_life.token();
    const Instant now = m_clock.now();
    const std::vector<SshOpening> all = m_openings;
    for (const SshOpening &opening : all) {
        if (!run.alive())
            co_return;
        // One already taken away meanwhile (a close of its instance) is not taken away twice.
        if (opening.closeAt > now || !holds(opening.ruleId))
            continue;
        try {
            auto closing = closeOne(opening);
            co_await closing;
        } catch (const AwsFailure &failure) {
            // Logged and passed over, so one failing rule does not hold up the rest. It stays
            // listed for the next sweep.
            qCInfo(lcOpenings).noquote() << kSweepFailed + failure.toString();
        }
    }
}

QCoro::Task<> SshOpeningBook::closeDeferred()
{
    const RunToken run = m_life.token();
    const std::vector<SshOpening> all = m_openings;
    for (const SshOpening &opening : all) {
        // Checked on every turn, because the accounts can be unloaded again during an await.
        if (!run.alive() || !m_accounts.ready())
            co_return;
        if (!m_deferred.contains(opening.ruleId))
            continue;
        // Removed before the close, not after: `closeOne` puts the id back if the accounts are not
        // ready, and a later removal would wipe out that mark. `closeAt` plays no part here, as
        // the close was already asked for.
        m_deferred.remove(opening.ruleId);
        try {
            auto closing = closeOne(opening);
            co_await closing;
        } catch (const AwsFailure &failure) {
            m_deferred.insert(opening.ruleId);
            qCInfo(lcOpenings).noquote() << kSweepFailed + failure.toString();
        }
    }
}

// Only a change from live to not live closes anything. If the host is in one call and missing from
// the next, the first call marks its instance and the second closes it; a third does nothing. An
// opening whose instance never had a live session is left to the sweep or an explicit close.
void SshOpeningBook::followSessions(const QSet<QString> &hostIds)
{
    QSet<QString> live;
    for (const QString &id : hostIds) {
        const std::optional<Host> host = m_hosts.host(id);
        if (host && host->source)
            live.insert(host->source->instanceId);
    }
    const std::vector<SshOpening> all = m_openings;
    for (const SshOpening &opening : all) {
        if (live.contains(opening.instanceId)) {
            // Marked by instance, so several hosts made from one instance keep its openings until
            // the last of them has no session.
            m_seenLive.insert(opening.instanceId);
        } else if (m_seenLive.remove(opening.instanceId)) {
            // `remove` returns true only if the mark was there, so one `close` is started per
            // instance, and that call covers all of its openings.
            detach(close(opening.instanceId), lcOpenings(), kSweepFailed);
        }
    }
}

void SshOpeningBook::record(bool opened, const SshOpening &opening)
{
    if (!logs)
        return;
    const std::optional<Host> host = m_ec2.hostOf(opening.instanceId);
    // The best name at hand is used: the host's, else the instance's shown name, else the bare
    // instance id.
    QString name = opening.instanceId;
    if (host)
        name = host->name;
    else if (const std::optional<AwsInstance> instance = m_ec2.instanceOf(opening.instanceId))
        name = instance->shownName();
    const QString summary =
        opening.cidr
        + QStringLiteral(" → :") + QString::number(opening.port)
                         + QStringLiteral(" (") + opening.instanceId
                                          + QStringLiteral(" · ") + opening.region + QLatin1Char(')');
    logs->record(opened ? WorkLogType::portOpen : WorkLogType::portClose, WorkLogActor::person(),
                 {.hostId = host ? std::optional(host->id) : std::nullopt, .hostName = name, .summary = summary});
}

QCoro::Task<SshOpenResult> BookSshOpenings::openForHost(Host host, std::optional<QString> groupId)
{
    auto opening = m_book.openForHost(std::move(host), std::move(groupId));
    SshOpenResult result = co_await opening;
    co_return result;
}

} // namespace vt
