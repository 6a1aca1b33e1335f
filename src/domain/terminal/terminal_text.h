#pragma once

#include "domain/terminal/terminal_cell.h"

#include <QHashFunctions>
#include <QString>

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

// A web address in the buffer, trailing punctuation removed.
struct TerminalLink {
    QString url;
    int row = 0;
    int startColumn = 0;
    int endColumn = 0;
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
std::optional<TerminalLink> linkAt(const TerminalBuffer &buffer, int row, int column);

} // namespace vt
