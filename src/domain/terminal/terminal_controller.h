#pragma once

#include "domain/terminal/terminal_cell.h"
#include "domain/terminal/terminal_text.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

namespace vt {

// A cell position that stays on its line while older lines are dropped from the buffer: the line
// is counted from the first line the buffer ever had.
struct CellAnchor {
    qint64 line = 0;
    int column = 0;
    friend bool operator==(const CellAnchor &, const CellAnchor &) = default;
};

// A coloured range of cells on one buffer line, drawn under the text.
struct TerminalHighlight {
    quint64 id = 0;
    CellAnchor start;
    CellAnchor end;    // exclusive
    quint32 color = 0; // 0xAARRGGBB
};

// Selection and highlights of the views of one emulator. Owned by the session next to its
// emulator; UI thread. `changed` asks the views to repaint.
class TerminalController : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    quint64 addHighlight(const TerminalBuffer &buffer, int row, int startColumn, int endColumn, quint32 color);
    // Removes the highlights with these ids (ids already gone are skipped); one `changed`.
    void removeHighlights(const std::vector<quint64> &ids);
    const std::vector<TerminalHighlight> &highlights() const { return m_highlights; }

    // The row of an anchor in the buffer now, or -1 when its line has been dropped.
    static int rowOf(const TerminalBuffer &buffer, const CellAnchor &anchor);
    static CellAnchor anchorAt(const TerminalBuffer &buffer, int row, int column);

    // Selection from one cell up to (not including) another, in buffer order.
    void setSelection(const TerminalBuffer &buffer, int startRow, int startColumn, int endRow, int endColumn);
    void clearSelection();
    std::optional<std::pair<CellAnchor, CellAnchor>> selection() const { return m_selection; }
    // The selected text: one line of text per buffer line, blank ends trimmed, joined by line feeds;
    // a line the text wrapped into is joined to the one before without a break.
    QString selectedText(const TerminalBuffer &buffer) const;

Q_SIGNALS:
    void changed();

private:
    std::vector<TerminalHighlight> m_highlights;
    quint64 m_nextId = 1;
    std::optional<std::pair<CellAnchor, CellAnchor>> m_selection;
};

// The highlights one owner (the find bar) placed, cleared together; highlights of other owners
// stay. Clears itself when destroyed.
class TerminalFindMarks
{
public:
    TerminalFindMarks() = default;
    TerminalFindMarks(const TerminalFindMarks &) = delete;
    TerminalFindMarks &operator=(const TerminalFindMarks &) = delete;
    ~TerminalFindMarks() { clear(); }

    void mark(TerminalController &controller, const TerminalBuffer &buffer, const SearchHit &hit, quint32 color);
    void clear();
    int count() const { return int(m_ids.size()); }

private:
    QPointer<TerminalController> m_controller;
    std::vector<quint64> m_ids;
};

} // namespace vt
