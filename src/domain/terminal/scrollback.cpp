/*
 * Keeps each scrolled-off line as one record of 32-bit words inside a block: a header, the
 * character words, the attribute runs, then the rare cells. `finishLine` joins the scratch vectors
 * into such a record, and `read` walks its sections to rebuild the cells. `m_lines` points
 * straight into the blocks, so a record must not move while its line is kept. Lines leave only at
 * the two ends, and a block's line count tells when its storage can be reused.
 */
#include "domain/terminal/scrollback.h"

#include "domain/terminal/scrollback_text.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace vt {

namespace {

// 128 KiB: a few hundred lines of a wide screen; a longer line gets a block of its own size.
constexpr size_t scrollbackBlockWords = 32 * 1024;

} // namespace

struct Scrollback::Block {
    explicit Block(size_t words)
        : words(std::make_unique_for_overwrite<quint32[]>(words))
        , size(words)
    {
    }
    // Left uninitialised; `finishLine` fills every word of the record it allocates.
    std::unique_ptr<quint32[]> words;
    size_t size;
    // Offset of the next free word. Dropping the oldest line does not lower it while other lines
    // remain in the block.
    size_t used = 0;
    int lines = 0;
};

Scrollback::Scrollback() = default;
Scrollback::~Scrollback() = default;

void Scrollback::addRare(int column, char32_t codePoint, const quint32 *marks, int markCount)
{
    // Takes 3 + `markCount` words, so the header stores the length of this section in words, not
    // in cells.
    m_rare.insert(m_rare.end(), {quint32(column), quint32(codePoint), quint32(markCount)});
    m_rare.insert(m_rare.end(), marks, marks + markCount);
}

quint32 *Scrollback::allocate(size_t words)
{
    Block *back = m_blocks.empty() ? nullptr : m_blocks.back().get();
    // A record never spans two blocks; words left at the end of the old one stay unused.
    if (back == nullptr || back->size - back->used < words) {
        if (back != nullptr && back->lines == 0) {
            // The only block, empty and too small for this line.
            m_spare = std::move(m_blocks.back());
            m_blocks.pop_back();
        }
        std::unique_ptr<Block> block;
        if (m_spare && m_spare->size >= words)
            block = std::move(m_spare);
        else
            block = std::make_unique<Block>(std::max(scrollbackBlockWords, words));
        // A spare still carries the offset and count it had when it was set aside.
        block->used = 0;
        block->lines = 0;
        m_blocks.push_back(std::move(block));
        back = m_blocks.back().get();
    }
    quint32 *at = back->words.get() + back->used;
    back->used += words;
    ++back->lines;
    return at;
}

void Scrollback::finishLine(int words)
{
    // 80 narrow characters with one run and no rare cells take 5 + 80 + 4 = 89 words.
    const size_t total = headerWords + size_t(words) + m_runs.size() + m_rare.size();
    quint32 *p = allocate(total);
    p[0] = quint32(m_cellCount);
    p[1] = quint32(m_used);
    p[2] = quint32(words);
    p[3] = quint32(m_runs.size() / 4);
    p[4] = quint32(m_rare.size());
    quint32 *at = p + headerWords;
    if (words > 0) { // an empty line's words may have no storage at all
        std::memcpy(at, m_words.data(), size_t(words) * sizeof(quint32));
        at += words;
    }
    if (!m_runs.empty()) {
        std::memcpy(at, m_runs.data(), m_runs.size() * sizeof(quint32));
        at += m_runs.size();
    }
    if (!m_rare.empty())
        std::memcpy(at, m_rare.data(), m_rare.size() * sizeof(quint32));
    m_lines.push_back(p);
}

void Scrollback::read(int index, TerminalLine &out) const
{
    const quint32 *p = m_lines[size_t(index)];
    const int used = int(p[1]);
    const quint32 *word = p + headerWords;
    const quint32 *const wordsEnd = word + p[2];
    const quint32 *run = wordsEnd;
    const quint32 *const runsEnd = run + 4 * size_t(p[3]);
    const quint32 *rare = runsEnd;
    const quint32 *const rareEnd = rare + p[4];

    out.clear(int(p[0] & ~continuesBit));
    TerminalCell *cells = out.storeCells(used);
    TerminalCell style;
    // Once the runs are used up, the next start is `used`, which no column reaches, so nothing is
    // read past the last run.
    int nextRun = run != runsEnd ? int(run[0]) : used;
    auto styleAt = [&](int column) {
        while (column >= nextRun) {
            style.flags = quint16(run[1]);
            style.link = quint16(run[1] >> 16);
            style.foreground = CellColor::fromRaw(run[2]);
            style.background = CellColor::fromRaw(run[3]);
            run += 4;
            nextRun = run != runsEnd ? int(run[0]) : used;
        }
    };
    int column = 0;
    for (; word != wordsEnd; ++word) {
        styleAt(column);
        TerminalCell &cell = cells[column++];
        cell = style;
        cell.codePoint = *word & codeMask;
        const auto kind = Kind((*word >> kindShift) & 3);
        cell.width = kind == rightHalf ? 0 : kind == narrow ? 1 : 2;
        // One word fills two cells here: a narrow, a wide and a narrow character are three words
        // but columns 0, 1 to 2, and 3.
        if (kind == wideAndHalf) {
            TerminalCell &half = cells[column++];
            half = style;
            half.width = 0;
        }
    }
    Q_ASSERT(column == used);
    // Has to follow the loop above, which assigns whole cells and would wipe these code points and
    // flags.
    while (rare != rareEnd) {
        const auto at = int(rare[0]);
        const auto markCount = int(rare[2]);
        cells[at].codePoint = char32_t(rare[1]);
        if (markCount > 0) {
            cells[at].flags |= CellCombining;
            out.setCombining(at, std::u32string(rare + 3, rare + 3 + markCount));
        }
        rare += 3 + markCount;
    }
}

const ScrollbackText &Scrollback::searchText() const
{
    if (!m_text)
        m_text = std::make_unique<ScrollbackText>();
    // Runs on every call, since lines may have been added after the text was built.
    m_text->catchUp(*this);
    return *m_text;
}

void Scrollback::dropOldest(int count)
{
    // The text may lag behind and hold fewer lines than are being dropped.
    if (m_text)
        m_text->dropOldest(std::min(count, m_text->size()));
    for (; count > 0 && !m_lines.empty(); --count) {
        m_lines.pop_front();
        Block &front = *m_blocks.front();
        if (--front.lines > 0)
            continue;
        // The last block stays in place and is filled again from its first word.
        if (m_blocks.size() == 1) {
            front.used = 0;
            continue;
        }
        // Of the emptied block and the spare, the larger is kept, as it can serve longer lines.
        if (!m_spare || m_spare->size < front.size)
            m_spare = std::move(m_blocks.front());
        m_blocks.pop_front();
    }
}

void Scrollback::dropNewest()
{
    if (m_lines.empty())
        return;
    // If the text holds fewer lines, it has not taken in the newest one yet and has nothing to
    // remove.
    if (m_text && m_text->size() == size())
        m_text->dropNewest();
    const quint32 *p = m_lines.back();
    m_lines.pop_back();
    Block &back = *m_blocks.back();
    // The newest record is the last in its block, so going back to its start frees exactly its
    // words.
    back.used = size_t(p - back.words.get());
    if (--back.lines > 0 || m_blocks.size() == 1)
        return;
    if (!m_spare || m_spare->size < back.size)
        m_spare = std::move(m_blocks.back());
    m_blocks.pop_back();
}

// The attribute word of every run (flags, and the link in the high half), in place.
template<typename F>
void Scrollback::forEachRun(F &&f) const
{
    for (quint32 *p : m_lines) {
        quint32 *run = p + headerWords + p[2];
        for (quint32 *const end = run + 4 * size_t(p[3]); run != end; run += 4)
            f(run[1]);
    }
}

void Scrollback::findLinks(unsigned char *seen) const
{
    // Entries are set but not cleared, so the caller must zero the array first. Id 0, meaning no
    // link, gets marked too.
    forEachRun([seen](quint32 word) { seen[word >> 16] = 1; });
}

void Scrollback::dropLinks(const unsigned char *drop)
{
    // The low half holds the flags and survives: with `drop[5]` set, 0x00050003 becomes
    // 0x00000003. Neighbouring runs that become equal are not merged, so the record keeps its
    // size.
    forEachRun([drop](quint32 &word) {
        if (drop[word >> 16])
            word &= 0xFFFF;
    });
}

} // namespace vt
