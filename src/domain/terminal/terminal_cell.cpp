/*
 * Stores a line's cells sparsely: a column past the stored ones reads as blank, so writes and
 * trimming can leave trailing blanks out while `m_cellCount` keeps the line's width.
 */
#include "domain/terminal/terminal_cell.h"

#include <algorithm>

namespace vt {

std::u32string TerminalLine::combining(int column) const
{
    for (const Marks &m : m_marks) {
        if (m.column == column)
            return m.marks;
    }
    return {};
}

void TerminalLine::setCell(int column, const TerminalCell &cell)
{
    if (column < 0 || column >= m_cellCount)
        return;
    if (column >= int(m_cells.size())) {
        // `isBlank` ignores the link, so a link on such a cell is not kept.
        if (cell.isBlank())
            return;
        m_cells.resize(size_t(column) + 1);
    }
    m_cells[size_t(column)] = cell;
}

void TerminalLine::setCombining(int column, std::u32string marks)
{
    // Erasing first keeps at most one entry a column, and empty marks just remove it.
    std::erase_if(m_marks, [column](const Marks &m) { return m.column == column; });
    if (!marks.empty())
        m_marks.push_back(Marks{column, std::move(marks)});
}

void TerminalLine::trimStorage()
{
    size_t used = m_cells.size();
    while (used > 0 && m_cells[used - 1].isBlank())
        --used;
    m_cells.resize(used);
    m_cells.shrink_to_fit();
}

void TerminalLine::clear(int cellCount)
{
    m_cells.clear();
    m_marks.clear();
    m_cellCount = cellCount;
    m_wrapped = false;
}

} // namespace vt
