/*
 * Keeps the selection and highlights as anchors counted from the buffer's first line ever, so they
 * need no update when old lines are dropped. Callers pass rows of the buffer as it is now;
 * `anchorAt` turns them into anchors and `rowOf` turns anchors back when text is read. Changes to
 * either are announced with `changed`, and the find marks place and remove their highlights
 * through the controller by id.
 */
#include "domain/terminal/terminal_controller.h"

#include <algorithm>
#include <unordered_set>

namespace vt {

CellAnchor TerminalController::anchorAt(const TerminalBuffer &buffer, int row, int column)
{
    return CellAnchor{buffer.trimmedLines() + row, column};
}

int TerminalController::rowOf(const TerminalBuffer &buffer, const CellAnchor &anchor)
{
    const qint64 row = anchor.line - buffer.trimmedLines();
    return row < 0 || row >= buffer.lineCount() ? -1 : int(row);
}

quint64 TerminalController::addHighlight(const TerminalBuffer &buffer, int row, int startColumn, int endColumn,
                                         quint32 color)
{
    const quint64 id = m_nextId++;
    m_highlights.push_back(
        TerminalHighlight{id, anchorAt(buffer, row, startColumn), anchorAt(buffer, row, endColumn), color});
    Q_EMIT changed();
    return id;
}

void TerminalController::removeHighlights(const std::vector<quint64> &ids)
{
    if (ids.empty())
        return;
    const std::unordered_set<quint64> gone(ids.begin(), ids.end());
    const auto removed = std::erase_if(m_highlights, [&](const TerminalHighlight &h) { return gone.count(h.id) > 0; });
    if (removed > 0)
        Q_EMIT changed();
}

void TerminalController::setSelection(const TerminalBuffer &buffer, int startRow, int startColumn, int endRow,
                                      int endColumn)
{
    CellAnchor a = anchorAt(buffer, startRow, startColumn);
    CellAnchor b = anchorAt(buffer, endRow, endColumn);
    // A drag upwards or to the left arrives end first; `selectedText` relies on the ordered pair.
    if (b.line < a.line || (b.line == a.line && b.column < a.column))
        std::swap(a, b);
    m_selection = std::make_pair(a, b);
    Q_EMIT changed();
}

void TerminalController::clearSelection()
{
    if (!m_selection)
        return;
    m_selection.reset();
    Q_EMIT changed();
}

QString TerminalController::selectedText(const TerminalBuffer &buffer) const
{
    if (!m_selection)
        return {};
    const auto [a, b] = *m_selection;
    QString out;
    // Lines of the selection already dropped are skipped; the rest is still copied.
    for (qint64 line = std::max(a.line, buffer.trimmedLines()); line <= b.line; ++line) {
        const int row = rowOf(buffer, CellAnchor{line, 0});
        // The selection reaches past the buffer's last line: the break added after the previous
        // row has nothing to separate.
        if (row < 0) {
            if (out.endsWith(u'\n'))
                out.chop(1);
            break;
        }
        const LineText text = lineText(buffer.line(row));
        const int from = line == a.line ? a.column : 0;
        // The cell a wide character left empty at the edge is no space of the text.
        const int to = std::min(line == b.line ? b.column : buffer.line(row).cellCount(), rowTextEnd(buffer, row));
        QString part;
        for (qsizetype o = 0; o < text.text.size(); ++o) {
            const int col = text.columns[size_t(o)];
            // Both halves of a surrogate pair carry the same column, so they are taken or left
            // together. A wide character counts by its left half.
            if (col >= from && col < to)
                part.append(text.text[o]);
        }
        // A row the text wrapped out of goes on in the next one: no break, and its spaces count.
        const bool goesOn = line < b.line && row + 1 < buffer.lineCount() && buffer.line(row + 1).wrapped();
        // Spaces at the end of a wrapped row may separate two words, so only a row that ends here
        // loses them.
        if (!goesOn) {
            while (part.endsWith(u' '))
                part.chop(1);
        }
        out += part;
        if (line < b.line && !goesOn)
            out += u'\n';
    }
    return out;
}

void TerminalFindMarks::mark(TerminalController &controller, const TerminalBuffer &buffer, const SearchHit &hit,
                             quint32 color)
{
    // Ids mean something only to the controller that gave them out, so the old one's marks go
    // before switching.
    if (m_controller != &controller)
        clear();
    m_controller = &controller;
    m_ids.push_back(controller.addHighlight(buffer, hit.row, hit.startColumn, hit.endColumn, color));
}

void TerminalFindMarks::clear()
{
    // The pointer turns null when the controller is destroyed first; then only the ids are left to
    // forget.
    if (m_controller)
        m_controller->removeHighlights(m_ids);
    m_ids.clear();
}

} // namespace vt
