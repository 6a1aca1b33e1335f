#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace vt {

// The records of one item kind in their shown order: by a key, then by the rank the item sync gave
// the id (the order ids first became live), with an index by id. A change moves only what it
// touches: a record whose key stays is replaced where it stands; added, removed and moved records
// are merged in one pass over the list. `Record` has an `id` and equality; `Key` is ordered.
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

    const QList<Record> &list() const { return m_list; }
    qsizetype size() const { return m_list.size(); }
    std::optional<qsizetype> indexOf(const QString &id) const
    {
        const auto found = m_index.constFind(id);
        return found == m_index.constEnd() ? std::nullopt : std::optional<qsizetype>(*found);
    }
    const Record *find(const QString &id) const
    {
        const auto found = m_index.constFind(id);
        return found == m_index.constEnd() ? nullptr : &m_list[*found];
    }

    // Every record anew.
    void reset(std::vector<Record> records, const RankOf &rankOf)
    {
        std::vector<Slotted> slotted;
        slotted.reserve(records.size());
        for (Record &r : records) {
            Slot slot{m_keyOf(r), rankOf(r.id)};
            slotted.push_back(Slotted{std::move(slot), std::move(r)});
        }
        std::sort(slotted.begin(), slotted.end(), bySlot);
        m_list.clear();
        m_list.reserve(qsizetype(slotted.size()));
        m_slots.clear();
        m_slots.reserve(slotted.size());
        for (Slotted &s : slotted) {
            m_list.append(std::move(s.record));
            m_slots.push_back(std::move(s.slot));
        }
        reindex();
    }

    // The changes applied (the last one of an id counts). Gives the ids whose record was added,
    // replaced or removed; empty when nothing differs.
    QStringList apply(std::vector<Change> changes, const RankOf &rankOf)
    {
        QStringList touched;
        QSet<QString> seen;
        QSet<QString> leaving;
        std::vector<Slotted> arriving;
        for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
            const QString &id = change->first;
            if (seen.contains(id))
                continue;
            seen.insert(id);
            const auto found = m_index.constFind(id);
            if (!change->second) {
                if (found != m_index.constEnd()) {
                    leaving.insert(id);
                    touched.push_back(id);
                }
                continue;
            }
            Record &record = *change->second;
            if (found != m_index.constEnd()) {
                const qsizetype at = *found;
                if (std::as_const(m_list)[at] == record)
                    continue;
                touched.push_back(id);
                Key key = m_keyOf(record);
                if (key == m_slots[std::size_t(at)].key) {
                    m_list[at] = std::move(record);
                    continue;
                }
                leaving.insert(id);
                arriving.push_back(Slotted{Slot{std::move(key), m_slots[std::size_t(at)].rank}, std::move(record)});
                continue;
            }
            touched.push_back(id);
            Slot slot{m_keyOf(record), rankOf(id)};
            arriving.push_back(Slotted{std::move(slot), std::move(record)});
        }
        if (!leaving.isEmpty() || !arriving.empty())
            merge(leaving, std::move(arriving));
        return touched;
    }

private:
    struct Slot {
        Key key;
        std::uint64_t rank = 0;
    };
    struct Slotted {
        Slot slot;
        Record record;
    };
    static bool before(const Slot &a, const Slot &b) { return std::tie(a.key, a.rank) < std::tie(b.key, b.rank); }
    static bool bySlot(const Slotted &a, const Slotted &b) { return before(a.slot, b.slot); }

    void merge(const QSet<QString> &leaving, std::vector<Slotted> arriving)
    {
        std::sort(arriving.begin(), arriving.end(), bySlot);
        QList<Record> list;
        std::vector<Slot> slots;
        const std::size_t size = m_slots.size() - std::size_t(leaving.size()) + arriving.size();
        list.reserve(qsizetype(size));
        slots.reserve(size);
        // Copied, not moved: a list handed out earlier shares this one and must stay as it was.
        const QList<Record> &old = std::as_const(m_list);
        auto next = arriving.begin();
        for (qsizetype i = 0; i < old.size(); ++i) {
            if (leaving.contains(old[i].id))
                continue;
            const Slot &slot = m_slots[std::size_t(i)];
            for (; next != arriving.end() && before(next->slot, slot); ++next) {
                list.append(std::move(next->record));
                slots.push_back(std::move(next->slot));
            }
            list.append(old[i]);
            slots.push_back(slot);
        }
        for (; next != arriving.end(); ++next) {
            list.append(std::move(next->record));
            slots.push_back(std::move(next->slot));
        }
        m_list = std::move(list);
        m_slots = std::move(slots);
        reindex();
    }

    void reindex()
    {
        m_index.clear();
        m_index.reserve(m_list.size());
        for (qsizetype i = 0; i < m_list.size(); ++i)
            m_index.insert(std::as_const(m_list)[i].id, i);
    }

    KeyOf m_keyOf;
    QList<Record> m_list;
    std::vector<Slot> m_slots; // beside m_list
    QHash<QString, qsizetype> m_index;
};

} // namespace vt
