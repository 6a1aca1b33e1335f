/*
 * Reads the EC2 instances of the linked accounts region by region, keeps them in memory and ties
 * them to hosts of the host book by instance id. `refresh` lets concurrent callers share one run:
 * `runRefresh` wraps `refreshNow`, which starts a `readPlace` per account and region, waits for
 * them and then has `followAddresses` update hosts whose instance moved. Results go to
 * `m_instances` and failures to `m_failures`; `rows` joins the held instances with the regions the
 * accounts have chosen now. The refresh coroutines check a token of `m_life` after awaiting,
 * because the book may be gone by then.
 */
#include "app/cloud/ec2_book.h"

#include "app/cloud/aws_accounts.h"
#include "app/hosts/host_book.h"
#include "domain/async/detached.h"
#include "domain/ports/clock.h"
#include "domain/rules/ec2_rules.h"
#include "domain/rules/identifiers.h"

#include <QLoggingCategory>

#include <algorithm>
#include <map>
#include <set>

namespace vt {
namespace {

Q_LOGGING_CATEGORY(lcEc2, "vt.app.ec2")

QString placeKey(const QString &linkId, const QString &region)
{
    // The same place must give the same text each time, since a later read uses it to overwrite or
    // clear the earlier failure.
    return linkId + QLatin1Char('/') + region;
}

// `q` must already be lower case, as only the instance's texts are lowered here. A missing address
// becomes an empty string, which no non-empty query matches.
bool matches(const AwsInstance &instance, const QString &q)
{
    for (const QString &text : {instance.shownName(), instance.id, instance.publicIp.value_or(QString()),
                                instance.privateIp.value_or(QString())}) {
        if (text.toLower().contains(q))
            return true;
    }
    return false;
}

} // namespace

QString awsRegionName(const QString &code)
{
    static const std::map<QString, QString> names{
        {QStringLiteral("ap-northeast-1"), QStringLiteral("도쿄")},
         {QStringLiteral("ap-northeast-2"), QStringLiteral("서울")},
          {QStringLiteral("ap-northeast-3"), QStringLiteral("오사카")},
           {QStringLiteral("ap-south-1"), QStringLiteral("뭄바이")},
            {QStringLiteral("ap-southeast-1"), QStringLiteral("싱가포르")},
             {QStringLiteral("ap-southeast-2"), QStringLiteral("시드니")},
              {QStringLiteral("ca-central-1"), QStringLiteral("캐나다 중부")},
               {QStringLiteral("eu-central-1"), QStringLiteral("프랑크푸르트")},
                {QStringLiteral("eu-north-1"), QStringLiteral("스톡홀름")},
                 {QStringLiteral("eu-west-1"), QStringLiteral("아일랜드")},
                  {QStringLiteral("eu-west-2"), QStringLiteral("런던")},
                   {QStringLiteral("eu-west-3"), QStringLiteral("파리")},
                    {QStringLiteral("sa-east-1"), QStringLiteral("상파울루")},
                     {QStringLiteral("us-east-1"), QStringLiteral("버지니아 북부")},
                      {QStringLiteral("us-east-2"), QStringLiteral("오하이오")},
                       {QStringLiteral("us-west-1"), QStringLiteral("캘리포니아 북부")},
                        {QStringLiteral("us-west-2"), QStringLiteral("오레곤")},
                       };
    const auto it = names.find(code);
    return it == names.end() ? code : it->second;
}

Ec2Book::Ec2Book(AwsAccounts &accounts, AwsApi &client, HostBook &hosts, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_accounts(accounts)
    , m_client(client)
    , m_hosts(hosts)
    , m_clock(clock)
{
    connect(&m_accounts, &AwsAccounts::changed, this, &Ec2Book::onAccounts);
}

Ec2Book::~Ec2Book()
{
    // Suspended refresh coroutines see their token end and return without touching members of the
    // destroyed book.
    m_life.end();
}

bool Ec2Book::hasAccounts() const
{
    return !m_accounts.accounts().empty();
}

const std::vector<AwsAccountLink> &Ec2Book::accounts() const
{
    return m_accounts.accounts();
}

// Goes by the regions each account has chosen now, so instances still held for a deselected region
// give no rows. An account that has not been read yet has no entry and adds nothing.
QList<Ec2Row> Ec2Book::rows(const std::optional<QString> &accountId, const std::optional<QString> &region,
                            const QString &query) const
{
    const QString q = query.trimmed().toLower();
    QList<Ec2Row> out;
    for (const AwsAccountLink &account : m_accounts.accounts()) {
        if (accountId && account.id != *accountId)
            continue;
        const auto held = std::find_if(m_instances.begin(), m_instances.end(),
                                       [&](const auto &entry) { return entry.first == account.id; });
        for (const QString &code : account.regions) {
            if ((region && code != *region) || held == m_instances.end())
                continue;
            for (const auto &[placeRegion, instances] : held->second) {
                if (placeRegion != code)
                    continue;
                for (const AwsInstance &instance : instances) {
                    if (q.isEmpty() || matches(instance, q))
                        out.append(Ec2Row{account, instance});
                }
            }
        }
    }
    // The sort is stable and names are compared in lower case, so instances "web" and "Web" of one
    // region count as equal and stay in the order they were read.
    std::stable_sort(out.begin(), out.end(), [](const Ec2Row &a, const Ec2Row &b) {
        if (a.account.id != b.account.id) {
            // Equal names fall back to the link id, so the order stays a strict one.
            const QString an = a.account.shownName(), bn = b.account.shownName();
            return an != bn ? an < bn : a.account.id < b.account.id;
        }
        if (a.instance.region != b.instance.region)
            return a.instance.region < b.instance.region;
        return a.instance.shownName().toLower() < b.instance.shownName().toLower();
    });
    return out;
}

QCoro::Task<> Ec2Book::refresh()
{
    // Every caller of one refresh waits on the same completion; a refresh with nothing to read
    // has ended (and left `m_pending`) before this returns.
    std::shared_ptr<Completer<void>> pending = m_pending;
    // `m_pending` has to be set before the run starts. Without accounts the run ends inside that
    // call and resets the member; assigning it afterwards would leave a finished completer there,
    // and no later call would start a refresh.
    if (!pending) {
        pending = std::make_shared<Completer<void>>();
        m_pending = pending;
        detach(runRefresh(pending), lcEc2());
    }
    return pending->wait();
}

QCoro::Task<> Ec2Book::runRefresh(std::shared_ptr<Completer<void>> done)
{
    const RunToken run = m_life.token();
    std::exception_ptr error;
    try {
        auto refreshing = refreshNow();
        co_await refreshing;
    } catch (...) {
        error = std::current_exception();
    }
    // Cleared before the completer is resolved, so a waiter that wakes and calls `refresh` again
    // starts a new run instead of joining the ended one. The completer is resolved even if the
    // book is gone, because waiters would otherwise hang.
    if (run.alive() && m_pending == done)
        m_pending.reset();
    if (error)
        done->fail(error);
    else
        done->complete();
}

QCoro::Task<> Ec2Book::refreshNow()
{
    if (!hasAccounts())
        co_return;
    const RunToken run = m_life.token();
    m_loading = true;
    Q_EMIT changed();
    try {
        std::vector<QCoro::Task<>> reads;
        for (const AwsAccountLink &account : m_accounts.accounts()) {
            for (const QString &region : account.regions)
                reads.push_back(readPlace(account, region)); // tasks start at once: the reads overlap
        }
        // The reads already run, so awaiting them in order merely collects them. An `AwsFailure`
        // is kept inside `readPlace` and does not stop the other places; another exception leaves
        // this loop for the catch below.
        for (QCoro::Task<> &read : reads)
            co_await read;
        if (!run)
            co_return;
        // Taken once the reads are over and before hosts are saved, so it stands even if saving a
        // host throws. It is also set when some places failed.
        m_refreshedAt = m_clock.now();
        auto following = followAddresses();
        co_await following;
    } catch (...) {
        // The loading flag must drop on an error too, or the book would look busy until another
        // refresh ended. The rethrow carries the error to `runRefresh`, which hands it to the
        // waiters.
        if (run) {
            m_loading = false;
            Q_EMIT changed();
        }
        throw;
    }
    if (!run)
        co_return;
    m_loading = false;
    Q_EMIT changed();
}

// Account and region are taken by value, so the coroutine keeps its own copies if the account list
// changes during the read.
QCoro::Task<> Ec2Book::readPlace(AwsAccountLink account, QString region)
{
    const RunToken run = m_life.token();
    const QString key = placeKey(account.id, region);
    try {
        auto reading = m_client.instances(account.credentials(), region);
        std::vector<AwsInstance> instances = co_await reading;
        if (!run)
            co_return;
        // Looked up after the await on purpose: overlapping reads append to these vectors while
        // this one is suspended, which would invalidate an earlier iterator.
        auto held = std::find_if(m_instances.begin(), m_instances.end(),
                                 [&](const auto &entry) { return entry.first == account.id; });
        if (held == m_instances.end()) {
            m_instances.push_back({account.id, {}});
            held = std::prev(m_instances.end());
        }
        // A place's list is replaced as a whole, so instances missing from the new answer
        // disappear from the book.
        auto place = std::find_if(held->second.begin(), held->second.end(),
                                  [&](const auto &entry) { return entry.first == region; });
        if (place == held->second.end())
            held->second.push_back({region, std::move(instances)});
        else
            place->second = std::move(instances);
        m_failures.erase(key);
    } catch (const AwsFailure &failure) {
        if (!run)
            co_return;
        // The instances of an earlier successful read stay, so `rows` can still show them next to
        // the failure.
        m_failures.insert_or_assign(key, failure);
    }
}

QCoro::Task<> Ec2Book::followAddresses()
{
    const RunToken run = m_life.token();
    // The instances are copied out first, because each save below suspends and the held vectors
    // may change before the loop goes on.
    std::vector<AwsInstance> all;
    for (const AwsAccountLink &account : m_accounts.accounts()) {
        for (const auto &entry : m_instances) {
            if (entry.first != account.id)
                continue;
            for (const auto &place : entry.second)
                all.insert(all.end(), place.second.begin(), place.second.end());
        }
    }
    for (const AwsInstance &instance : all) {
        if (!run)
            co_return;
        // Looked up anew in each round, so the copy that is changed and saved reflects the host
        // book after the saves before it.
        const std::optional<Host> host = hostOf(instance);
        // An instance without a public address leaves its host as it is, so the last known address
        // is kept until a new one appears. An unchanged address causes no save.
        if (!host || !instance.publicIp || host->address == *instance.publicIp)
            continue;
        Host moved = *host;
        moved.address = *instance.publicIp;
        auto saving = m_hosts.saveHost(std::move(moved));
        co_await saving;
    }
}

void Ec2Book::onAccounts()
{
    std::set<QString> linked;
    for (const AwsAccountLink &account : m_accounts.accounts())
        linked.insert(account.id);
    std::erase_if(m_instances, [&](const auto &entry) { return !linked.contains(entry.first); });
    // Sent even when nothing was erased, since `rows` and `regionsOf` also depend on the accounts'
    // names and regions.
    Q_EMIT changed();
}

std::optional<Host> Ec2Book::hostOf(const AwsInstance &instance) const
{
    return hostOf(instance.id);
}

std::optional<Host> Ec2Book::hostOf(const QString &instanceId) const
{
    for (const Host &host : m_hosts.hosts()) {
        // Hosts without a source did not come from an instance and are passed over; the first
        // match wins.
        if (host.source && host.source->instanceId == instanceId)
            return host;
    }
    return std::nullopt;
}

std::optional<AwsInstance> Ec2Book::instanceOf(const QString &instanceId) const
{
    for (const auto &entry : m_instances) {
        for (const auto &place : entry.second) {
            for (const AwsInstance &instance : place.second) {
                if (instance.id == instanceId)
                    return instance;
            }
        }
    }
    return std::nullopt;
}

QStringList Ec2Book::regionsOf(const std::optional<QString> &accountId) const
{
    QStringList out;
    for (const AwsAccountLink &account : m_accounts.accounts()) {
        if (accountId && account.id != *accountId)
            continue;
        for (const QString &region : account.regions) {
            // Accounts with us-east-1, eu-west-1 and with eu-west-1 alone give eu-west-1,
            // us-east-1: the shared region appears once, in code order.
            if (!out.contains(region))
                out.append(region);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The host's own key comes first, then the key remembered for the instance's key pair. Each must
// still be in the host book, so a removed key falls through to the next choice, and finally to
// none.
std::optional<QString> Ec2Book::keyOf(const AwsAccountLink &account, const AwsInstance &instance) const
{
    const std::optional<Host> host = hostOf(instance);
    if (host && host->keyId && m_hosts.key(host->keyId))
        return host->keyId;
    if (instance.keyName) {
        const auto paired = account.keyPairs.constFind(*instance.keyName);
        if (paired != account.keyPairs.cend() && m_hosts.key(*paired))
            return *paired;
    }
    return std::nullopt;
}

// Values of an existing host win over guesses, so saving an unchanged draft does not undo what was
// set on that host. The guessed user, port 22 and the derived grade apply just to an instance
// without a host.
Ec2HostDraft Ec2Book::draftOf(const AwsAccountLink &account, const AwsInstance &instance) const
{
    const std::optional<Host> host = hostOf(instance);
    Ec2HostDraft draft;
    draft.user = host ? host->username : ec2GuessUser(instance);
    draft.port = host ? host->port : 22;
    draft.keyId = keyOf(account, instance);
    draft.grade = host ? host->grade : ec2Grade(instance);
    return draft;
}

QCoro::Task<Host> Ec2Book::saveHost(AwsAccountLink account, AwsInstance instance, ServerGrade grade,
                                    std::optional<QString> keyId, int port, QString user)
{
    const HostSource source{account.accountId, instance.region, instance.id, instance.keyName};
    // Having no key means password login, for new and existing hosts alike.
    const HostAuth auth = keyId ? HostAuth::key : HostAuth::password;
    Host host;
    if (const std::optional<Host> existing = hostOf(instance)) {
        // Never the private address for a host that has one already: it may be reached otherwise.
        Host::Changes changes;
        // With no public address the existing one is kept. The name is not among the changes, so a
        // renamed host is not given its instance's name again.
        changes.address = instance.publicIp.value_or(existing->address);
        changes.port = port;
        changes.username = user;
        changes.auth = auth;
        changes.keyId = keyId;
        changes.grade = grade;
        changes.source = source;
        host = existing->copyWith(changes);
    } else {
        host.id = newUuidV4();
        host.name = instance.shownName();
        // Public address first, then private. With neither the host is saved with an empty
        // address, which `followAddresses` fills in once a later refresh finds a public one.
        host.address = instance.publicIp.value_or(instance.privateIp.value_or(QString()));
        host.port = port;
        host.username = user;
        host.auth = auth;
        host.keyId = keyId;
        host.grade = grade;
        host.source = source;
    }
    auto saving = m_hosts.saveHost(host);
    co_await saving;
    // Remembered per account and key pair, so `keyOf` can propose this key for other instances
    // that use the same pair. It comes after the host is saved, so a save that throws leaves no
    // pairing behind.
    if (keyId && instance.keyName) {
        auto pairing = m_accounts.setKeyPair(account.id, *instance.keyName, *keyId);
        co_await pairing;
    }
    co_return host;
}

QCoro::Task<> Ec2Book::saveMany(QList<Ec2Row> rows, HostBatch batch)
{
    // Rows are handled one after another, each waiting for its saves. An exception ends the loop,
    // and the rows done before it stay saved.
    for (const Ec2Row &row : rows) {
        std::optional<Host> host = hostOf(row.instance);
        if (!host) {
            const Ec2HostDraft draft = draftOf(row.account, row.instance);
            auto making = saveHost(row.account, row.instance, draft.grade, draft.keyId, draft.port, draft.user);
            host = co_await making;
        }
        // A host made just above is saved a second time here, with the batch laid over its draft
        // values.
        auto saving = m_hosts.saveHost(host->apply(batch));
        co_await saving;
        // Just a batch that sets a key changes the remembered pairing; one that leaves login alone
        // or chooses another kind does not touch it.
        if (batch.auth && std::holds_alternative<HostUseKey>(*batch.auth) && row.instance.keyName) {
            auto pairing =
                m_accounts.setKeyPair(row.account.id, *row.instance.keyName, std::get<HostUseKey>(*batch.auth).keyId);
            co_await pairing;
        }
    }
}

} // namespace vt
