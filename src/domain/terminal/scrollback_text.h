#pragma once

#include "domain/terminal/scrollback.h"

#include <QtGlobal>

#include <deque>
#include <string>
#include <vector>

namespace vt {

// The cells of scrollback line `index` for `forEachCharacter`, the blank ones past its stored
// cells included.
inline auto cellsOf(const Scrollback &scrollback, int index)
{
    return [&scrollback, index](auto &&f) {
        scrollback.forEachCell(index, f);
        for (int c = scrollback.storedCells(index), n = scrollback.cellCount(index); c < n; ++c)
            f(char32_t(0), 1);
    };
}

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

    // Adds the lines of `scrollback` that have no text yet (all of them but where the text would
    // pass 4 GiB: those stay without, and a search reads their cells).
    void catchUp(const Scrollback &scrollback);
    void dropOldest(int count);
    void dropNewest();

    // Writes a character as the text holds it (at most four bytes); returns the end.
    static char *write(char *out, char32_t c);

private:
    bool add(const Scrollback &scrollback, int index);

    std::string m_bytes;
    std::vector<char> m_scratch; // a line being written
    std::deque<Line> m_lines;
    int m_irregular = 0;
};

} // namespace vt
