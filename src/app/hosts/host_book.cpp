#include "app/hosts/host_book.h"

#include "app/sync/item_sync.h"
#include "domain/ports/clock.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace vt {
namespace {

// The records of one kind's live items; items that do not open are left out until they do.
template<typename Record>
std::vector<Record> readKind(const ItemSync &sync, ItemKind kind)
{
    std::vector<Record> out;
    for (const LiveItem &item : sync.ofKind(kind)) {
        if (item.data)
            out.push_back(Record::fromJson(item.id, *item.data));
    }
    return out;
}

template<typename Records>
auto findById(const Records &records, const std::optional<QString> &id)
    -> std::optional<std::remove_cvref_t<decltype(*records.find(QString()))>>
{
    if (!id)
        return std::nullopt;
    if (const auto *found = records.find(*id))
        return *found;
    return std::nullopt;
}

// One announced item as a change of a kind's records: its record when it is live, of the kind, not
// deleted and opens; else its leaving (a no-op when the records never held it).
template<typename Record>
void noteChange(std::vector<std::pair<QString, std::optional<Record>>> &changes, ItemKind kind, const QString &id,
                const LiveItem *item)
{
    if (item && item->kind == kind && !item->deleted && item->data)
        changes.emplace_back(id, Record::fromJson(id, *item->data));
    else
        changes.emplace_back(id, std::nullopt);
}

} // namespace

HostBook::HostBook(ItemSync &sync, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_sync(sync)
    , m_clock(clock)
{
    connect(&m_sync, &ItemSync::itemsChanged, this, &HostBook::follow);
    connect(&m_sync, &ItemSync::changed, this, &HostBook::followState);
    reload();
}

HostBook::~HostBook()
{
    m_life.end();
}

bool HostBook::ready() const
{
    return m_sync.isStarted();
}

bool HostBook::loaded() const
{
    // A start reads the stored items while the status is still `stopped`; it leaves it at the end.
    // Without a pull ever (a new machine, or a sign-out that forgot the items) the lists may be
    // empty only for now.
    return m_sync.isStarted() && m_sync.status() != SyncStatus::stopped && m_sync.syncedAt().has_value();
}

void HostBook::reload()
{
    m_epoch = m_sync.liveEpoch();
    m_ready = ready();
    m_loaded = loaded();
    const auto rank = [this](const QString &id) { return m_sync.liveRank(id); };
    m_hosts.reset(readKind<Host>(m_sync, ItemKind::host), rank);
    m_groups.reset(readKind<HostGroup>(m_sync, ItemKind::group), rank);
    m_keys.reset(readKind<SshKey>(m_sync, ItemKind::sshKey), rank);
    m_knownHosts.reset(readKind<KnownHost>(m_sync, ItemKind::knownHost), rank);
    Q_EMIT hostsReset();
    Q_EMIT changed();
}

void HostBook::follow(const QStringList &ids)
{
    if (m_sync.liveEpoch() != m_epoch) {
        reload();
        return;
    }
    // Only what was announced is read: a pulled page costs its own items, not the whole book.
    std::vector<RankedRecords<Host, std::tuple<QString>>::Change> hosts;
    std::vector<std::pair<QString, std::optional<HostGroup>>> groups;
    std::vector<std::pair<QString, std::optional<SshKey>>> keys;
    std::vector<std::pair<QString, std::optional<KnownHost>>> known;
    for (const QString &id : ids) {
        const LiveItem *item = m_sync.peek(id);
        // Another kind costs a lookup in each list that could hold the id (a kind never changes in
        // practice, but then the record must leave its old list).
        if ((item && item->kind == ItemKind::host) || m_hosts.find(id))
            noteChange(hosts, ItemKind::host, id, item);
        if ((item && item->kind == ItemKind::group) || m_groups.find(id))
            noteChange(groups, ItemKind::group, id, item);
        if ((item && item->kind == ItemKind::sshKey) || m_keys.find(id))
            noteChange(keys, ItemKind::sshKey, id, item);
        if ((item && item->kind == ItemKind::knownHost) || m_knownHosts.find(id))
            noteChange(known, ItemKind::knownHost, id, item);
    }
    const auto rank = [this](const QString &id) { return m_sync.liveRank(id); };
    const QStringList movedHosts = m_hosts.apply(std::move(hosts), rank);
    bool others = !m_groups.apply(std::move(groups), rank).isEmpty();
    others = !m_keys.apply(std::move(keys), rank).isEmpty() || others;
    others = !m_knownHosts.apply(std::move(known), rank).isEmpty() || others;
    m_ready = ready();
    m_loaded = loaded();
    if (!movedHosts.isEmpty())
        Q_EMIT hostsChanged(movedHosts);
    if (!movedHosts.isEmpty() || others)
        Q_EMIT changed();
}

void HostBook::followState()
{
    if (m_sync.liveEpoch() != m_epoch) {
        reload();
        return;
    }
    if (m_ready == ready() && m_loaded == loaded())
        return;
    m_ready = ready();
    m_loaded = loaded();
    Q_EMIT changed();
}

std::optional<Host> HostBook::host(const std::optional<QString> &id) const
{
    return findById(m_hosts, id);
}

std::optional<SshKey> HostBook::key(const std::optional<QString> &id) const
{
    return findById(m_keys, id);
}

std::optional<HostGroup> HostBook::group(const std::optional<QString> &id) const
{
    return findById(m_groups, id);
}

std::optional<KnownHost> HostBook::knownFor(const QString &address, int port) const
{
    const QString wanted = address.toLower();
    for (const KnownHost &known : m_knownHosts.list()) {
        if (known.port == port && known.address.toLower() == wanted)
            return known;
    }
    return std::nullopt;
}

QString HostBook::groupPath(const std::optional<QString> &groupId) const
{
    QStringList names;
    QSet<QString> visited;
    for (std::optional<HostGroup> g = group(groupId); g && !visited.contains(g->id); g = group(g->parentId)) {
        visited.insert(g->id);
        names.prepend(g->name);
    }
    return names.join(QStringLiteral(" \u203A "));
}

QList<TagCount> HostBook::tagCounts() const
{
    QHash<QString, int> counts;
    for (const Host &h : m_hosts.list()) {
        for (const QString &tag : h.tags)
            ++counts[tag];
    }
    QList<TagCount> out;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        out.append(TagCount{it.key(), it.value()});
    std::sort(out.begin(), out.end(), [](const TagCount &a, const TagCount &b) {
        return a.count != b.count ? a.count > b.count : a.tag < b.tag;
    });
    return out;
}

QCoro::Task<> HostBook::saveHost(Host host)
{
    // Not a coroutine: the item sync's refusal reaches the caller at the call, as its own does.
    const std::optional<Host> stored = this->host(host.id);
    if (stored && (stored->address != host.address || stored->port != host.port))
        host.addressChangedAt = m_clock.now();
    return m_sync.save(ItemKind::host, host.id, host.toJson());
}

QCoro::Task<> HostBook::saveKey(SshKey key)
{
    return m_sync.save(ItemKind::sshKey, key.id, key.toJson());
}

QCoro::Task<> HostBook::saveKnownHost(KnownHost knownHost)
{
    return m_sync.save(ItemKind::knownHost, knownHost.id, knownHost.toJson());
}

QCoro::Task<> HostBook::saveGroup(HostGroup group)
{
    return m_sync.save(ItemKind::group, group.id, group.toJson());
}

QCoro::Task<> HostBook::saveMany(QStringList ids, HostBatch batch)
{
    const RunToken run = m_life.token();
    for (const QString &id : ids) {
        if (!run)
            co_return;
        const std::optional<Host> found = host(id);
        if (!found)
            continue;
        auto saving = saveHost(found->apply(batch));
        co_await saving;
    }
}

QCoro::Task<> HostBook::deleteHost(QString id)
{
    return tombstone(ItemKind::host, std::move(id));
}

QCoro::Task<> HostBook::deleteKey(QString id)
{
    return tombstone(ItemKind::sshKey, std::move(id));
}

QCoro::Task<> HostBook::deleteKnownHost(QString id)
{
    return tombstone(ItemKind::knownHost, std::move(id));
}

QCoro::Task<> HostBook::deleteGroup(QString id)
{
    const RunToken run = m_life.token();
    const std::optional<HostGroup> doomed = group(id);
    if (!doomed)
        co_return;
    // The hosts as they were at the start; no stamp, since the address stays.
    const QList<Host> hosts = m_hosts.list();
    for (const Host &h : hosts) {
        if (h.groupId != id)
            continue;
        Json data = h.toJson();
        data.erase("group_id");
        auto saving = m_sync.save(ItemKind::host, h.id, std::move(data));
        co_await saving;
        if (!run)
            co_return;
    }
    // The groups as they are once the hosts are saved.
    const QList<HostGroup> groups = m_groups.list();
    for (const HostGroup &child : groups) {
        if (child.parentId != id)
            continue;
        HostGroup moved = child;
        moved.parentId = doomed->parentId;
        auto saving = m_sync.save(ItemKind::group, moved.id, moved.toJson());
        co_await saving;
        if (!run)
            co_return;
    }
    auto deleting = tombstone(ItemKind::group, id);
    co_await deleting;
}

QCoro::Task<> HostBook::tombstone(ItemKind kind, QString id)
{
    return m_sync.save(kind, std::move(id), Json::object(), true);
}

} // namespace vt
