#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vt {

// The records of one item kind in their shown order: by a key, then by the rank the item sync gave
// the id (the order ids first became live), with an index by id. Records stay where they were
// stored; the order is a list of pointers, so a change costs its own records plus one pass over
// pointers, and a record whose key stays is replaced where it stands. The list of records is made
// when asked for and kept until the next change. `Record` has an `id` and equality; `Key` is
// ordered.
template<typename Record, typename Key>
class RankedRecords
{
public:
    using KeyOf = Key (*)(const Record &);
    using RankOf = std::function<std::uint64_t(const QString &)>;
    // An id with its new record, or none when the record leaves.
    using Change = std::pair<QString, std::optional<Record>>;

    explicit RankedRecords(KeyOf keyOf)
        : m_keyOf(keyOf)
    {
    }

    const QList<Record> &list() const
    {
        if (!m_list) {
            QList<Record> out;
            out.reserve(qsizetype(m_order.size()));
            for (const Entry *e : m_order)
                out.append(e->record);
            m_list = std::move(out);
        }
        return *m_list;
    }
    qsizetype size() const { return qsizetype(m_order.size()); }
    std::optional<qsizetype> indexOf(const QString &id) const
    {
        const auto found = m_byId.find(id);
        return found == m_byId.end() ? std::nullopt : std::optional<qsizetype>(found->second.at);
    }
    const Record *find(const QString &id) const
    {
        const auto found = m_byId.find(id);
        return found == m_byId.end() ? nullptr : &found->second.record;
    }
    const Record *at(qsizetype index) const
    {
        return index >= 0 && index < size() ? &m_order[std::size_t(index)]->record : nullptr;
    }

    // Every record anew.
    void reset(std::vector<Record> records, const RankOf &rankOf)
    {
        m_byId.clear();
        m_order.clear();
        for (Record &r : records) {
            const QString id = r.id;
            Key key = m_keyOf(r);
            auto [it, added] = m_byId.insert_or_assign(id, Entry{std::move(r), std::move(key), rankOf(id)});
            (void)added;
        }
        m_order.reserve(m_byId.size());
        for (auto &[id, entry] : m_byId)
            m_order.push_back(&entry);
        std::sort(m_order.begin(), m_order.end(), before);
        renumberFrom(0);
        m_list.reset();
    }

    // The changes applied (the last one of an id counts). Gives the ids whose record was added,
    // replaced or removed; empty when nothing differs.
    QStringList apply(std::vector<Change> changes, const RankOf &rankOf)
    {
        QStringList touched;
        QSet<QString> seen;
        std::vector<Entry *> arriving;
        std::vector<QString> removed;
        qsizetype first = size(); // the first position whose record moves
        for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
            const QString &id = change->first;
            if (seen.contains(id))
                continue;
            seen.insert(id);
            const auto found = m_byId.find(id);
            if (!change->second) {
                if (found != m_byId.end()) {
                    found->second.leaving = true;
                    first = std::min(first, found->second.at);
                    removed.push_back(id);
                    touched.push_back(id);
                }
                continue;
            }
            Record &record = *change->second;
            if (found != m_byId.end()) {
                Entry &entry = found->second;
                if (entry.record == record)
                    continue;
                touched.push_back(id);
                Key key = m_keyOf(record);
                entry.record = std::move(record);
                if (key == entry.key)
                    continue;
                entry.key = std::move(key);
                entry.leaving = true; // leaves its place, comes back at its new one
                first = std::min(first, entry.at);
                arriving.push_back(&entry);
                continue;
            }
            touched.push_back(id);
            Key key = m_keyOf(record);
            auto [it, added] = m_byId.emplace(id, Entry{std::move(record), std::move(key), rankOf(id)});
            (void)added;
            arriving.push_back(&it->second);
        }
        if (!touched.isEmpty())
            m_list.reset();
        if (arriving.empty() && removed.empty())
            return touched;

        std::sort(arriving.begin(), arriving.end(), before);
        std::vector<Entry *> order;
        order.reserve(m_order.size() + arriving.size());
        auto next = arriving.begin();
        for (Entry *e : m_order) {
            if (e->leaving)
                continue;
            for (; next != arriving.end() && before(*next, e); ++next)
                order.push_back(*next);
            order.push_back(e);
        }
        order.insert(order.end(), next, arriving.end());
        m_order = std::move(order);
        for (Entry *e : arriving)
            e->leaving = false;
        for (const QString &id : removed)
            m_byId.erase(id);
        // Positions before the first change stay; a new record may land anywhere, so renumber from
        // the first position that any moved or new record now holds.
        for (const Entry *e : arriving)
            first = std::min(first, positionOf(e));
        renumberFrom(first);
        return touched;
    }

private:
    struct Entry {
        Record record;
        Key key;
        std::uint64_t rank = 0;
        qsizetype at = -1; // position in the order
        bool leaving = false;
    };
    static bool before(const Entry *a, const Entry *b) { return std::tie(a->key, a->rank) < std::tie(b->key, b->rank); }

    // Where a just merged record stands: found by its sort position, not its stale number.
    qsizetype positionOf(const Entry *e) const
    {
        const auto it = std::lower_bound(m_order.begin(), m_order.end(), e, before);
        return qsizetype(it - m_order.begin());
    }
    void renumberFrom(qsizetype from)
    {
        for (std::size_t i = std::size_t(std::max<qsizetype>(from, 0)); i < m_order.size(); ++i)
            m_order[i]->at = qsizetype(i);
    }

    KeyOf m_keyOf;
    std::unordered_map<QString, Entry> m_byId; // entries never move once stored
    std::vector<Entry *> m_order;
    mutable std::optional<QList<Record>> m_list;
};

} // namespace vt
