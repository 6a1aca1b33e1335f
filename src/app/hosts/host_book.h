#pragma once

#include "app/hosts/ranked_records.h"
#include "domain/async/lifetime.h"
#include "domain/models/host.h"
#include "domain/models/host_group.h"
#include "domain/models/item_kind.h"
#include "domain/models/known_host.h"
#include "domain/models/ssh_key.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <tuple>

namespace vt {

class Clock;
class ItemSync;

// How many hosts carry one tag.
struct TagCount {
    QString tag;
    int count = 0;
    friend bool operator==(const TagCount &, const TagCount &) = default;
};

// The person's hosts, host groups, SSH keys (with deploy tokens) and trusted server keys. Owns no
// storage: every record is the JSON data of one synchronised item, read from the item sync's live
// items (whole when they are replaced whole, else only the items each announcement names), and
// written only through `ItemSync::save`, whose refusal (signed out, vault closed) reaches the caller
// unchanged. The lists handed out are snapshots that a later change never alters. Built once at
// start-up over the item sync; lives for the process; UI thread.
class HostBook : public QObject
{
    Q_OBJECT
public:
    HostBook(ItemSync &sync, Clock &clock, QObject *parent = nullptr);
    ~HostBook() override;

    // By name in lower case, code unit by code unit (equal names in the item sync's order).
    QList<Host> hosts() const { return m_hosts.list(); }
    // By sort, then by name.
    QList<HostGroup> groups() const { return m_groups.list(); }
    // Keys and tokens by name.
    QList<SshKey> keys() const { return m_keys.list(); }
    // In the item sync's order.
    QList<KnownHost> knownHosts() const { return m_knownHosts.list(); }
    qsizetype hostCount() const { return m_hosts.size(); }
    // The host's position in `hosts()`; none when there is no such host.
    std::optional<qsizetype> hostIndex(const QString &id) const { return m_hosts.indexOf(id); }
    // The host at that position of `hosts()`, without making the list; none past its end.
    std::optional<Host> hostAt(qsizetype index) const
    {
        const Host *h = m_hosts.at(index);
        return h ? std::optional<Host>(*h) : std::nullopt;
    }
    // Saving is possible: the item sync is started for an account.
    bool ready() const;
    // The lists hold the account's items as of a sync with the service: the item sync is started,
    // past reading its stored items, and has pulled once (now or on an earlier run). An id missing
    // then names no host (deleted) rather than one not read yet.
    bool loaded() const;

    std::optional<Host> host(const std::optional<QString> &id) const;
    std::optional<SshKey> key(const std::optional<QString> &id) const;
    std::optional<HostGroup> group(const std::optional<QString> &id) const;
    // The first known host on this address (letter case ignored) and port.
    std::optional<KnownHost> knownFor(const QString &address, int port) const;
    // The names of the group and its ancestors, outermost first, joined by " › "; "" for no group.
    // A loop in the parent links ends the walk.
    QString groupPath(const std::optional<QString> &groupId) const;
    // Every tag of every host counted, most used first, then by tag.
    QList<TagCount> tagCounts() const;

    // Each completes once the item sync has stored the change locally.
    // Stamps `addressChangedAt` when the stored host with this id had another address or port.
    QCoro::Task<> saveHost(Host host);
    QCoro::Task<> saveKey(SshKey key);
    QCoro::Task<> saveKnownHost(KnownHost knownHost);
    QCoro::Task<> saveGroup(HostGroup group);
    // The batch applied to each listed host in turn, looked up anew each time; missing ids skipped.
    QCoro::Task<> saveMany(QStringList ids, HostBatch batch);
    QCoro::Task<> deleteHost(QString id);
    QCoro::Task<> deleteKey(QString id);
    QCoro::Task<> deleteKnownHost(QString id);
    // The group's hosts leave every group (unstamped), its child groups move up to its parent,
    // then the group itself goes. A failing save ends it there; what was done stays done.
    QCoro::Task<> deleteGroup(QString id);

Q_SIGNALS:
    // Any list, `ready` or `loaded` changed.
    void changed();
    // The hosts of these ids were added, changed or removed; comes before its `changed`.
    void hostsChanged(const QStringList &ids);
    // Every list was read anew (a start or stop of the item sync); comes before its `changed`.
    void hostsReset();

private:
    void reload();
    void follow(const QStringList &ids);
    void followState();
    QCoro::Task<> tombstone(ItemKind kind, QString id);

    static std::tuple<QString> hostKey(const Host &h) { return {h.name.toLower()}; }
    static std::tuple<int, QString> groupKey(const HostGroup &g) { return {g.sort, g.name}; }
    static std::tuple<QString> sshKeyKey(const SshKey &k) { return {k.name}; }
    static std::tuple<> knownHostKey(const KnownHost &) { return {}; }

    ItemSync &m_sync;
    Clock &m_clock;
    Lifetime m_life;
    RankedRecords<Host, std::tuple<QString>> m_hosts{hostKey};
    RankedRecords<HostGroup, std::tuple<int, QString>> m_groups{groupKey};
    RankedRecords<SshKey, std::tuple<QString>> m_keys{sshKeyKey};
    RankedRecords<KnownHost, std::tuple<>> m_knownHosts{knownHostKey};
    std::uint64_t m_epoch = 0; // the item sync's epoch the lists were read in
    bool m_ready = false;
    bool m_loaded = false;
};

} // namespace vt
