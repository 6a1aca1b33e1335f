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
QList<Record> readKind(const ItemSync &sync, ItemKind kind)
{
    QList<Record> out;
    for (const LiveItem &item : sync.ofKind(kind)) {
        if (item.data)
            out.append(Record::fromJson(item.id, *item.data));
    }
    return out;
}

template<typename Record>
std::optional<Record> findById(const QList<Record> &list, const std::optional<QString> &id)
{
    if (!id)
        return std::nullopt;
    const auto found = std::find_if(list.begin(), list.end(), [&](const Record &r) { return r.id == *id; });
    return found == list.end() ? std::nullopt : std::optional<Record>(*found);
}

} // namespace

HostBook::HostBook(ItemSync &sync, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_sync(sync)
    , m_clock(clock)
{
    connect(&m_sync, &ItemSync::changed, this, &HostBook::rebuild);
    rebuild();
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

void HostBook::rebuild()
{
    QList<Host> hosts = readKind<Host>(m_sync, ItemKind::host);
    QList<HostGroup> groups = readKind<HostGroup>(m_sync, ItemKind::group);
    QList<SshKey> keys = readKind<SshKey>(m_sync, ItemKind::sshKey);
    QList<KnownHost> knownHosts = readKind<KnownHost>(m_sync, ItemKind::knownHost);

    QHash<QString, QString> lowered;
    for (const Host &h : hosts)
        lowered.insert(h.id, h.name.toLower());
    std::stable_sort(hosts.begin(), hosts.end(),
                     [&](const Host &a, const Host &b) { return lowered.value(a.id) < lowered.value(b.id); });
    std::stable_sort(groups.begin(), groups.end(), [](const HostGroup &a, const HostGroup &b) {
        return a.sort != b.sort ? a.sort < b.sort : a.name < b.name;
    });
    std::stable_sort(keys.begin(), keys.end(), [](const SshKey &a, const SshKey &b) { return a.name < b.name; });

    m_hosts = std::move(hosts);
    m_groups = std::move(groups);
    m_keys = std::move(keys);
    m_knownHosts = std::move(knownHosts);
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
    for (const KnownHost &known : m_knownHosts) {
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
    for (const Host &h : m_hosts) {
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
    const QList<Host> hosts = m_hosts;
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
    const QList<HostGroup> groups = m_groups;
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
