#pragma once

#include "domain/terminal/search_chars.h"

#include <QtGlobal>

#include <algorithm>
#include <deque>
#include <limits>
#include <string>
#include <vector>

namespace vt {

// The scrollback's lines as a search that ignores case reads them, built once per line instead of
// once per query: each line's characters (`forEachCharacter`) lower-cased (`lowerForSearch`) in
// UTF-8, the lines one after another with a line feed after each, so that one scan of the bytes
// finds a query in every line and a match never runs into the next line (no cell holds a line
// feed). The blank cells past a line's stored ones are not written out, only counted. About a
// quarter of the memory of the lines' words for ASCII text. Kept by the scrollback, which drops
// lines from it as it drops its own; one thread.
class ScrollbackText
{
public:
    enum Flag : quint8 {
        // Every character is ASCII and takes one cell: a byte offset is the column.
        plain = 1,
        // The text cannot stand for the line (a code point outside Unicode, a lone surrogate, a line
        // feed): its text is left empty and a search reads its cells.
        irregular = 2,
    };
    struct Line {
        quint32 start = 0;  // of its text in `bytes`
        quint16 blanks = 0; // blank cells past the stored ones
        quint8 flags = 0;
    };

    // Lines 0 .. size() − 1 of the scrollback have their text.
    int size() const { return int(m_lines.size()); }
    const Line &line(int index) const { return m_lines[size_t(index)]; }
    // The text of line `index` is [line(index).start, textEnd(index)); a line feed follows it.
    quint32 textEnd(int index) const
    {
        return index + 1 < size() ? m_lines[size_t(index) + 1].start - 1 : quint32(m_bytes.size() - 1);
    }
    const char *bytes() const { return m_bytes.data(); }
    // The end of the last line's line feed; the bytes before the first line's start are unused.
    quint32 byteCount() const { return quint32(m_bytes.size()); }
    int irregularCount() const { return m_irregular; }

    // Adds the lines of `scrollback` (the scrollback, or anything with its size, storedCells,
    // cellCount and forEachCell) that have no text yet (all of them but where the text would
    // pass 4 GiB: those stay without, and a search reads their cells).
    template<typename Lines>
    void catchUp(const Lines &scrollback);
    void dropOldest(int count);
    void dropNewest();

    // Writes a character as the text holds it (at most four bytes); returns the end.
    static char *write(char *out, char32_t c);

private:
    template<typename Lines>
    bool add(const Lines &scrollback, int index);

    std::string m_bytes;
    std::vector<char> m_scratch; // a line being written
    std::deque<Line> m_lines;
    int m_irregular = 0;
};

template<typename Lines>
void ScrollbackText::catchUp(const Lines &scrollback)
{
    // Room for many lines at once, as the first search takes them: a byte a cell is exact for
    // ASCII, where growing by doubling would leave up to half the room unused.
    if (const int missing = scrollback.size() - size(); missing > 1024) {
        size_t bytes = 0;
        for (int i = size(); i < scrollback.size(); ++i)
            bytes += size_t(scrollback.storedCells(i)) + 1;
        m_bytes.reserve(m_bytes.size() + bytes);
    }
    while (size() < scrollback.size() && add(scrollback, size())) {
    }
}

template<typename Lines>
bool ScrollbackText::add(const Lines &scrollback, int index)
{
    const int cells = scrollback.cellCount(index);
    const int stored = scrollback.storedCells(index);
    // At most four bytes a stored cell, and the line feed.
    const size_t start = m_bytes.size();
    const size_t room = 4 * size_t(stored) + 1;
    if (start + room > std::numeric_limits<quint32>::max())
        return false;
    // Written apart first: growing the text by the whole room would fill it with zeros.
    if (m_scratch.size() < room)
        m_scratch.resize(room);
    char *const first = m_scratch.data();
    char *out = first;
    Line line{quint32(start), quint16(std::clamp(cells - stored, 0, 0xFFFF)), plain};
    int characters = 0;
    forEachCharacter([&](auto &&f) { scrollback.forEachCell(index, f); },
                     [&](char32_t c, int column) {
                         if (column != characters)
                             line.flags &= ~plain;
                         ++characters;
                         if (c < 0x80) {
                             *out++ = char(c >= U'A' && c <= U'Z' ? c + 32 : c);
                             if (c == U'\n')
                                 line.flags |= irregular;
                             return;
                         }
                         line.flags &= ~plain;
                         if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
                             line.flags |= irregular;
                         else
                             out = write(out, c);
                     });
    if (characters != stored)
        line.flags &= ~plain;
    if ((line.flags & irregular) || cells - stored > 0xFFFF) {
        out = first;
        line.flags = irregular;
        ++m_irregular;
    }
    *out++ = '\n';
    m_bytes.append(first, size_t(out - first));
    m_lines.push_back(line);
    return true;
}

} // namespace vt
