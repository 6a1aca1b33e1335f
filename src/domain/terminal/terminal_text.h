#pragma once

#include "domain/terminal/search_chars.h"
#include "domain/terminal/terminal_cell.h"

#include <QHashFunctions>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vt {

// The text of one buffer line with one character per cell (the right halves of wide characters
// skipped) and the column each UTF-16 unit came from, plus one last entry: the line's cell count.
struct LineText {
    QString text;
    std::vector<int> columns;
};

// One occurrence of a query: a buffer line and the cells [startColumn, endColumn).
struct SearchHit {
    int row = 0;
    int startColumn = 0;
    int endColumn = 0;
    friend bool operator==(const SearchHit &, const SearchHit &) = default;
};
// "SearchHit(12, 4, 9)": line, start, end.
QString toString(const SearchHit &hit);
size_t qHash(const SearchHit &hit, size_t seed = 0) noexcept;

// A link in the buffer: a web address in the text, trailing punctuation removed, or a link a
// program marked (`marked`: its URI, whatever the text of its cells says).
struct TerminalLink {
    QString url;
    int row = 0;
    int startColumn = 0;
    int endColumn = 0;
    bool marked = false;
    friend bool operator==(const TerminalLink &, const TerminalLink &) = default;
};

LineText lineText(const TerminalLine &line);

// The text without its trailing white space.
QString withoutTrailingSpace(QString text);

// The screen as text: the buffer's last `rows` lines without trailing spaces, one a line, the
// empty lines below the last written one left out.
QString screenText(const TerminalBuffer &buffer, int rows);

// Every occurrence of `query` in the buffer, oldest line first. Matches never overlap and never
// span two lines (a wrapped row is a line of its own).
std::vector<SearchHit> searchTerminal(const TerminalBuffer &buffer, const QString &query, bool caseSensitive = false);

// The web address (scheme "http" or "https" in lower case) covering the cell, if any.
std::optional<TerminalLink> webAddressAt(const TerminalBuffer &buffer, int row, int column);

// The link a program marked the cell with: its URI, over the cells beside it on the row that
// carry the same link.
std::optional<TerminalLink> markedLinkAt(const TerminalBuffer &buffer, int row, int column);

// The marked link on the cell when `accept` takes its URI (no `accept` takes every one), else the
// web address covering the cell.
std::optional<TerminalLink> linkAt(const TerminalBuffer &buffer, int row, int column,
                                   const std::function<bool(const QString &url)> &accept = {});

// Buffer cells from (startRow, startColumn) up to (endRow, endColumn), the end excluded.
struct CellSpan {
    int startRow = 0;
    int startColumn = 0;
    int endRow = 0;
    int endColumn = 0;
    friend bool operator==(const CellSpan &, const CellSpan &) = default;
};

// Where a row's cells end: its cell count, but for a row its line goes on from whose last cell was
// never written, the room a wide character did not fit in (it went on to the next row).
// `row` must lie in the buffer.
int rowTextEnd(const TerminalBuffer &buffer, int row);

// Characters that keep a word together for a double click: letters, digits and - . _ / ~ : @, so
// that paths, addresses and user@host:path come whole.
bool isWordCharacter(char32_t c);

// What a double click on a cell picks: the run of word characters around it (a wide character
// counts as one), going on across the rows a long word wrapped into; on anything else the run of
// that same character (the blanks between two words, a row of "="). The right half of a wide
// character stands for the character. A row outside the buffer gives an empty span.
CellSpan wordAt(const TerminalBuffer &buffer, int row, int column);

// What a triple click on a row picks: the whole logical line, from the first cell of the row its
// text started on to the end of the last row it wrapped into.
CellSpan logicalLineAt(const TerminalBuffer &buffer, int row);

} // namespace vt
