#pragma once

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <string>
#include <vector>

namespace vt {

class Scrollback;

// A cell colour: the terminal default, an index into the 256-colour palette, or 24-bit RGB.
// Packed into one word so that a cell stays small (the scrollback may hold 200,000 lines).
class CellColor
{
public:
    enum class Kind : quint8 { defaultColor = 0, indexed = 1, rgb = 2 };

    constexpr CellColor() = default;
    static constexpr CellColor indexed(quint8 index) { return CellColor((quint32(Kind::indexed) << 24) | index); }
    static constexpr CellColor rgb(quint8 r, quint8 g, quint8 b)
    {
        return CellColor((quint32(Kind::rgb) << 24) | (quint32(r) << 16) | (quint32(g) << 8) | b);
    }

    constexpr Kind kind() const { return Kind(m_value >> 24); }
    constexpr bool isDefault() const { return kind() == Kind::defaultColor; }
    constexpr quint8 index() const { return quint8(m_value & 0xFF); }
    constexpr quint32 rgbValue() const { return m_value & 0xFFFFFF; } // 0xRRGGBB
    // The packed word, for compact storage, and back.
    constexpr quint32 raw() const { return m_value; }
    static constexpr CellColor fromRaw(quint32 value) { return CellColor(value); }

    friend constexpr bool operator==(CellColor, CellColor) = default;

private:
    constexpr explicit CellColor(quint32 v)
        : m_value(v)
    {
    }
    quint32 m_value = 0;
};

// Attribute bits of a cell.
enum CellFlag : quint16 {
    CellBold = 1 << 0,
    CellItalic = 1 << 1,
    CellUnderline = 1 << 2,
    CellDoubleUnderline = 1 << 3,
    CellCurlyUnderline = 1 << 4,
    CellBlink = 1 << 5,
    CellInverse = 1 << 6,
    CellStrike = 1 << 7,
    CellCombining = 1 << 8, // the line keeps combining marks for this cell
};

// One cell of a terminal line. `codePoint` is 0 for an empty cell. `width` is 1 for ordinary
// characters, 2 for a wide character and 0 for the cell holding the right half of a wide one.
// `link` is 0, or the id of a link a program marked the cell with (`TerminalBuffer::linkTarget`).
struct TerminalCell {
    static constexpr int maxLink = (1 << 12) - 1;

    char32_t codePoint = 0;
    CellColor foreground;
    CellColor background;
    quint16 flags = 0;
    quint16 width : 2 = 1;
    quint16 link : 12 = 0;

    // Shows nothing: a link on a cell without a character is nothing to see, copy or click.
    bool isBlank() const
    {
        return codePoint == 0 && width == 1 && flags == 0 && foreground.isDefault() && background.isDefault();
    }
    friend bool operator==(const TerminalCell &, const TerminalCell &) = default;
};
static_assert(sizeof(TerminalCell) == 16);

// One line of a terminal buffer: `cellCount` cells, as wide as the terminal was when the line was
// written. Trailing blank cells need no storage; combining marks are kept beside the cells since
// few lines have any.
class TerminalLine
{
public:
    TerminalLine() = default;
    explicit TerminalLine(int cellCount)
        : m_cellCount(cellCount)
    {
    }

    int cellCount() const { return m_cellCount; }
    // Blank for a column past the stored cells; columns outside the line are blank as well.
    TerminalCell cell(int column) const
    {
        return column >= 0 && column < int(m_cells.size()) ? m_cells[size_t(column)] : TerminalCell{};
    }
    // The marks that combine with the character of the cell (empty for most cells).
    std::u32string combining(int column) const;

    void setCell(int column, const TerminalCell &cell);
    void setCombining(int column, std::u32string marks);
    void reserve(int cells) { m_cells.reserve(size_t(std::max(cells, 0))); }
    // The first `count` cells (at most `cellCount`) stored and blank, to be filled in one pass;
    // for a new line, the storage holds exactly them.
    TerminalCell *storeCells(int count)
    {
        m_cells.resize(size_t(std::clamp(count, 0, m_cellCount)));
        return m_cells.data();
    }
    // Frees the storage of blank cells at the end of the line.
    void trimStorage();
    void clear(int cellCount);
    // The line goes on from the line before it: the text wrapped there at the screen's edge.
    bool wrapped() const { return m_wrapped; }
    void setWrapped(bool wrapped) { m_wrapped = wrapped; }

    friend bool operator==(const TerminalLine &, const TerminalLine &) = default;

private:
    struct Marks {
        int column;
        std::u32string marks;
        friend bool operator==(const Marks &, const Marks &) = default;
    };
    std::vector<TerminalCell> m_cells;
    std::vector<Marks> m_marks;
    int m_cellCount = 0;
    bool m_wrapped = false;
};

// The lines of a terminal buffer, oldest first: the scrollback, then the screen. Line indexes count
// from the oldest line kept, 0 first.
class TerminalBuffer
{
public:
    virtual ~TerminalBuffer() = default;
    virtual int lineCount() const = 0;
    // `index` must lie in 0 .. lineCount() - 1. The reference stays valid until the buffer changes.
    virtual const TerminalLine &line(int index) const = 0;
    // Lines dropped from the top since the buffer began. A line's index plus this number names it
    // for good, so marks stay on their line while older lines are dropped.
    virtual qint64 trimmedLines() const { return 0; }
    // The buffer's first lines (0 .. its size − 1) as the compact scrollback keeps them, for reads
    // that go through many lines without a `TerminalLine` each; none where the buffer keeps none.
    virtual const Scrollback *scrollback() const { return nullptr; }
    // The URI of a cell's `link` id; empty for 0 or an id the buffer does not know.
    virtual QString linkTarget(int link) const
    {
        Q_UNUSED(link);
        return {};
    }
};

} // namespace vt
