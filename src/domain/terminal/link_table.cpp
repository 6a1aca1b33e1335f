/*
 * Gives each pair of URI and id parameter a small reusable number. A hash finds the number of a
 * known pair, a vector holds the data by number, and freed numbers are reused before the vector
 * grows. A clock that rises with each successful intern orders the entries for dropOldest.
 */
#include "domain/terminal/link_table.h"

#include <algorithm>

namespace vt {

LinkTable::LinkTable()
    : m_entries(1)
{
}

int LinkTable::freeCount() const
{
    // Freed ids plus those never given: with capacity 10, ids 1 to 3 given and one freed, 1 + 10 +
    // 1 - 4 = 8.
    return int(m_free.size()) + capacity + 1 - int(m_entries.size());
}

int LinkTable::intern(const QByteArray &uri, const QByteArray &key)
{
    // Neither holds a line feed (both are printable ASCII), so the pair reads back unambiguously.
    QByteArray both = key;
    both += '\n';
    both += uri;
    if (const auto at = m_byKey.constFind(both); at != m_byKey.cend()) {
        m_entries[size_t(*at)].named = ++m_clock;
        return *at;
    }
    int link = 0;
    if (!m_free.empty()) {
        link = m_free.back();
        m_free.pop_back();
    } else if (int(m_entries.size()) <= capacity) {
        link = int(m_entries.size());
        m_entries.emplace_back();
    } else {
        return 0;
    }
    Entry &e = m_entries[size_t(link)];
    e.uri = uri;
    // Never empty, as it holds at least the line feed, so an empty key can mark a free id.
    e.key = both;
    e.named = ++m_clock;
    m_byKey.insert(both, link);
    return link;
}

QString LinkTable::target(int link) const
{
    if (link <= 0 || link >= int(m_entries.size()))
        return {};
    return QString::fromLatin1(m_entries[size_t(link)].uri);
}

void LinkTable::release(int link)
{
    Entry &e = m_entries[size_t(link)];
    m_byKey.remove(e.key);
    e = Entry{};
    m_free.push_back(link);
}

void LinkTable::keepOnly(const unsigned char *seen)
{
    for (int link = 1; link < int(m_entries.size()); ++link) {
        // Skipping free ids keeps one from entering m_free twice and later being given to two
        // links.
        if (!seen[link] && !m_entries[size_t(link)].key.isEmpty())
            release(link);
    }
}

void LinkTable::dropOldest(int count, int keep, unsigned char *drop)
{
    std::vector<int> live;
    live.reserve(size_t(size()));
    for (int link = 1; link < int(m_entries.size()); ++link) {
        if (link != keep && !m_entries[size_t(link)].key.isEmpty())
            live.push_back(link);
    }
    count = std::clamp(count, 0, int(live.size()));
    // Only partitions: the `count` oldest come first, in no particular order.
    std::nth_element(live.begin(), live.begin() + count, live.end(),
                     [this](int a, int b) { return m_entries[size_t(a)].named < m_entries[size_t(b)].named; });
    for (int i = 0; i < count; ++i) {
        drop[live[size_t(i)]] = 1;
        release(live[size_t(i)]);
    }
}

} // namespace vt
