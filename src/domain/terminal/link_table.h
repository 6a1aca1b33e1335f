#pragma once

#include "domain/terminal/terminal_cell.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <vector>

namespace vt {

// The targets of the links that programs mark in a terminal's output, by the small id their cells
// carry (`TerminalCell::link`). At most `capacity` ids live at once; the owner finds which ids its
// cells still carry and frees the others (`keepOnly`), or gives up the least recently named ones
// (`dropOldest`) and takes them off its cells. One thread.
class LinkTable
{
public:
    static constexpr int capacity = TerminalCell::maxLink;

    LinkTable();

    // The id of this URI with this id parameter (empty for none): the one they already have, or a
    // free one; 0 when no id is free. Either way the pair counts as named now.
    int intern(const QByteArray &uri, const QByteArray &key);
    // The URI of `link`; empty for 0 or a free id.
    QString target(int link) const;
    int size() const { return int(m_byKey.size()); }
    int freeCount() const;

    // Frees every id that `seen` (capacity + 1 entries) does not mark.
    void keepOnly(const unsigned char *seen);
    // Frees the `count` least recently named ids other than `keep`, marking each in `drop`
    // (capacity + 1 entries).
    void dropOldest(int count, int keep, unsigned char *drop);

private:
    struct Entry {
        QByteArray uri;
        QByteArray key; // what `m_byKey` finds it by; empty when the id is free
        quint64 named = 0;
    };
    void release(int link);

    std::vector<Entry> m_entries; // by id, grown as ids are first given; [0] unused
    std::vector<int> m_free;      // ids given before and freed since
    QHash<QByteArray, int> m_byKey;
    quint64 m_clock = 0;
};

} // namespace vt
