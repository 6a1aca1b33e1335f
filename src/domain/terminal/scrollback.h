#pragma once

#include "domain/terminal/terminal_cell.h"

#include <QtGlobal>

#include <deque>
#include <memory>
#include <vector>

namespace vt {

class ScrollbackText;

// The lines that scrolled off the top of a terminal's screen, oldest first, kept compact: one word
// a character (the right half of a wide character is implied), runs of equal attributes, and the
// few cells with combining marks or an out-of-range code point apart. A line takes a quarter or less
// of the memory of its `TerminalLine`, which matters because every line that scrolls off is written
// once and seldom read. Lines are packed one after another into blocks; a block whose lines have
// all been dropped is used again, so a full scrollback that takes a line and drops one allocates
// nothing. Owned by the terminal emulator; one thread.
class Scrollback
{
public:
    // A character's word: the code point in the low 21 bits, then its kind.
    enum Kind : quint32 {
        rightHalf = 0,   // a right half with no wide character before it
        narrow = 1,      // width 1
        wide = 2,        // width 2, the next cell not its right half
        wideAndHalf = 3, // width 2, and the next cell is its right half (with its attributes)
    };
    static constexpr int kindShift = 21;
    static constexpr quint32 codeMask = (1u << kindShift) - 1;
    // The cell's code point and marks are among the line's rare cells; the word's code is 0.
    static constexpr quint32 rareBit = 1u << 23;
    static constexpr quint32 word(quint32 code, Kind kind) { return code | (quint32(kind) << kindShift); }

    Scrollback();
    ~Scrollback();
    Scrollback(const Scrollback &) = delete;
    Scrollback &operator=(const Scrollback &) = delete;

    int size() const { return int(m_lines.size()); }

    // The newest line is built in three steps: `beginLine` gives room for the words of its first
    // `used` cells (at most one word a cell), `addRun` and `addRare` describe it in column order,
    // and `finishLine` stores it with the number of words written.
    quint32 *beginLine(int cellCount, int used)
    {
        m_cellCount = cellCount;
        m_used = used;
        m_runs.clear();
        m_rare.clear();
        if (m_words.size() < size_t(used))
            m_words.resize(size_t(used));
        return m_words.data();
    }
    // The cells from `column` on have these attributes and link (until the next run); before the
    // first run cells have none.
    void addRun(int column, quint16 flags, CellColor foreground, CellColor background, int link = 0)
    {
        m_runs.insert(m_runs.end(),
                      {quint32(column), flags | (quint32(link) << 16), foreground.raw(), background.raw()});
    }
    void addRare(int column, char32_t codePoint, const quint32 *marks, int markCount);
    void finishLine(int words);

    // A copy of line `index` (0 the oldest).
    void read(int index, TerminalLine &out) const;
    // The cells of line `index` as `read` gives them, without the copy: `f(codePoint, width)` for each
    // stored cell in column order (the cells past them, up to `cellCount`, are blank). The combining
    // marks and attributes are left out.
    template<typename F>
    void forEachCell(int index, F &&f) const;
    int cellCount(int index) const { return int(m_lines[size_t(index)][0] & ~continuesBit); }
    int storedCells(int index) const { return int(m_lines[size_t(index)][1]); }
    // The lines as the find reads them, brought up to date with the lines taken since the last call.
    // Built by the first call only, so a terminal that is never searched spends nothing on it.
    const ScrollbackText &searchText() const;
    // Whether line `index` goes on from the line before it (the text wrapped at the screen's edge).
    bool continues(int index) const { return (m_lines[size_t(index)][0] & continuesBit) != 0; }
    void setContinues(int index, bool on)
    {
        quint32 &head = m_lines[size_t(index)][0];
        head = on ? (head | continuesBit) : (head & ~continuesBit);
    }
    void dropOldest(int count);
    void dropNewest();
    // Link ids: `seen[id]` set to 1 for each id a kept line's cells carry; cells whose id has
    // `drop[id]` set carry none any more. Both arrays hold `TerminalCell::maxLink + 1` entries.
    void findLinks(unsigned char *seen) const;
    void dropLinks(const unsigned char *drop);

private:
    struct Block;
    template<typename F>
    void forEachRun(F &&f) const;
    static constexpr int headerWords = 5;
    // In the header's cell count, which never comes near it.
    static constexpr quint32 continuesBit = 1u << 31;

    quint32 *allocate(size_t words);

    std::deque<quint32 *> m_lines;
    // Filled in order: the back block takes new lines, the front one loses the oldest. Each holds
    // at least one line, except a back block that is the only one.
    std::deque<std::unique_ptr<Block>> m_blocks;
    std::unique_ptr<Block> m_spare;

    // The line being built.
    int m_cellCount = 0;
    int m_used = 0;
    std::vector<quint32> m_words;
    std::vector<quint32> m_runs;
    std::vector<quint32> m_rare;

    mutable std::unique_ptr<ScrollbackText> m_text;
};

template<typename F>
void Scrollback::forEachCell(int index, F &&f) const
{
    const quint32 *p = m_lines[size_t(index)];
    const quint32 *word = p + headerWords;
    const quint32 *const wordsEnd = word + p[2];
    // The rare cells are in column order, one for each word that has the rare bit.
    const quint32 *rare = wordsEnd + 4 * size_t(p[3]);
    for (; word != wordsEnd; ++word) {
        char32_t code = *word & codeMask;
        if (*word & rareBit) {
            code = char32_t(rare[1]);
            rare += 3 + rare[2];
        }
        const auto kind = Kind((*word >> kindShift) & 3);
        f(code, kind == rightHalf ? 0 : kind == narrow ? 1 : 2);
        if (kind == wideAndHalf)
            f(char32_t(0), 0);
    }
}

} // namespace vt
