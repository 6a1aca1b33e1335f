#include "domain/terminal/terminal_text.h"

#include "domain/terminal/scrollback.h"
#include "domain/terminal/scrollback_text.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <string>

namespace vt {

namespace {

void appendCodePoint(QString &out, char32_t c)
{
    if (QChar::requiresSurrogates(c)) {
        out.append(QChar(QChar::highSurrogate(c)));
        out.append(QChar(QChar::lowSurrogate(c)));
    } else {
        out.append(QChar(char16_t(c)));
    }
}

// Lower-cases code point by code point with `lowerForSearch`, so the text keeps its length and
// offsets still match the column map.
QString lowerKeepingLength(const QString &text)
{
    QString out;
    out.reserve(text.size());
    const char16_t *p = reinterpret_cast<const char16_t *>(text.utf16());
    const char16_t *const stop = p + text.size();
    while (p != stop) {
        char32_t c = *p++;
        if (QChar::isHighSurrogate(c) && p != stop && QChar::isLowSurrogate(*p))
            c = QChar::surrogateToUcs4(char16_t(c), *p++);
        appendCodePoint(out, lowerForSearch(c));
    }
    return out;
}

// The cells of scrollback line `index` for `forEachCharacter`, the blank ones past its stored
// cells included.
auto cellsOf(const Scrollback &scrollback, int index)
{
    return [&scrollback, index](auto &&f) {
        scrollback.forEachCell(index, f);
        for (int c = scrollback.storedCells(index), n = scrollback.cellCount(index); c < n; ++c)
            f(char32_t(0), 1);
    };
}

// The cells of a line for `forEachCharacter`.
auto cellsOf(const TerminalLine &line)
{
    return [&line](auto &&f) {
        for (int col = 0, count = line.cellCount(); col < count; ++col) {
            const TerminalCell cell = line.cell(col);
            f(cell.codePoint, int(cell.width));
        }
    };
}

// The line's text as `lineText` gives it, lower-cased with `lowerForSearch` when asked, in one pass
// and without the column map: a search needs the map only on lines with a match.
template<typename Cells>
QString searchText(Cells &&cells, int cellCount, bool lower)
{
    QString out;
    out.reserve(cellCount);
    forEachCharacter(cells, [&](char32_t c, int) { appendCodePoint(out, lower ? lowerForSearch(c) : c); });
    return out;
}

// The column each UTF-16 unit of the line's text came from, and the line's cell count last.
template<typename Cells>
std::vector<int> textColumns(Cells &&cells, int cellCount)
{
    std::vector<int> columns;
    columns.reserve(size_t(cellCount) + 1);
    forEachCharacter(cells, [&](char32_t c, int col) {
        columns.push_back(col);
        if (QChar::requiresSurrogates(c))
            columns.push_back(col);
    });
    columns.push_back(cellCount);
    return columns;
}

// The hits of `needle` (lower-cased when `lower`) on one line, read from its cells.
template<typename Cells>
void searchLine(Cells &&cells, int cellCount, const QString &needle, bool lower, int row,
                std::vector<SearchHit> &hits)
{
    const QString haystack = searchText(cells, cellCount, lower);
    qsizetype o = haystack.indexOf(needle, 0, Qt::CaseSensitive);
    if (o < 0)
        return;
    const std::vector<int> columns = textColumns(cells, cellCount);
    while (o >= 0) {
        hits.push_back(SearchHit{row, columns[size_t(o)], columns[size_t(o + needle.size())]});
        o = haystack.indexOf(needle, o + needle.size(), Qt::CaseSensitive);
    }
}

// The column where the character covering `column` starts: the left half of a wide one.
int characterStart(const TerminalLine &line, int column)
{
    if (column > 0 && line.cell(column).width == 0 && line.cell(column - 1).width == 2)
        return column - 1;
    return column;
}

int characterEnd(const TerminalLine &line, int start)
{
    return start + (line.cell(start).width == 2 ? 2 : 1);
}

// The kind a double click groups by: every word character is one kind, anything else its own
// character (an empty cell reads as a space).
constexpr char32_t wordKind = 0xFFFFFFFF;
char32_t wordKindOf(const TerminalCell &cell)
{
    if (cell.width == 2)
        return wordKind;
    const char32_t c = cell.codePoint == 0 ? U' ' : cell.codePoint;
    return isWordCharacter(c) ? wordKind : c;
}

// The hits on the scrollback's lines (rows 0 ..), found in its search text where it can stand for
// the lines and read from their cells where not; the same hits, in the same order, as `searchLine`
// on every line. `needle` is lower-cased unless `caseSensitive`.
void searchScrollback(const Scrollback &scrollback, const QString &needle, bool caseSensitive,
                      std::vector<SearchHit> &hits)
{
    const int count = scrollback.size();
    const auto exact = [&](int row) {
        searchLine(cellsOf(scrollback, row), scrollback.cellCount(row), needle, !caseSensitive, row, hits);
    };
    // The text has no line feeds and only whole characters.
    if (needle.contains(u'\n') || !QStringView(needle).isValidUtf16()) {
        for (int row = 0; row < count; ++row)
            exact(row);
        return;
    }
    const ScrollbackText &text = scrollback.searchText();
    const int covered = text.size();
    // The text is lower-cased: a search that minds case takes the lines where the lower-cased
    // query occurs, a superset of those where the query does, and reads their cells.
    const std::string key = (caseSensitive ? lowerKeepingLength(needle) : needle).toStdString();
    const size_t keyLength = key.size();

    // The column of a byte offset into a line's text, or past it into its blank cells.
    std::vector<int> columnAt;
    int mapped = -1;
    const auto columnOf = [&](int row, size_t offset) {
        const ScrollbackText::Line &line = text.line(row);
        if (line.flags & ScrollbackText::plain)
            return int(offset);
        const size_t length = text.textEnd(row) - line.start;
        if (offset >= length)
            return scrollback.storedCells(row) + int(offset - length);
        if (mapped != row) {
            columnAt.clear();
            forEachCharacter([&](auto &&f) { scrollback.forEachCell(row, f); },
                             [&](char32_t c, int column) {
                                 char bytes[4];
                                 columnAt.insert(columnAt.end(), size_t(ScrollbackText::write(bytes, c) - bytes),
                                                 column);
                             });
            mapped = row;
        }
        return columnAt[offset];
    };
    const auto hit = [&](int row, size_t offset) {
        hits.push_back(SearchHit{row, columnOf(row, offset), columnOf(row, offset + keyLength)});
    };

    if (key.back() != ' ') {
        // No match runs into the blank cells the text leaves out: one scan over every line.
        int done = 0; // the rows before it are searched
        const auto searchIrregularBefore = [&](int row) {
            if (text.irregularCount() > 0) {
                for (; done < row; ++done)
                    if (text.line(done).flags & ScrollbackText::irregular)
                        exact(done);
            }
            done = std::max(done, row);
        };
        const char *const bytes = text.bytes();
        const char *const end = bytes + text.byteCount();
        const char *at = covered > 0 ? bytes + text.line(0).start : end;
        int row = 0;
        while (const void *found = memmem(at, size_t(end - at), key.data(), keyLength)) {
            const auto offset = quint32(static_cast<const char *>(found) - bytes);
            // The last line that starts at or before the match.
            for (int high = covered; high - row > 1;) {
                const int middle = row + (high - row) / 2;
                (text.line(middle).start <= offset ? row : high) = middle;
            }
            searchIrregularBefore(row);
            if (caseSensitive) {
                exact(row);
                at = bytes + text.textEnd(row) + 1;
            } else {
                hit(row, offset - text.line(row).start);
                at = static_cast<const char *>(found) + keyLength;
            }
            done = row + 1;
        }
        searchIrregularBefore(covered);
    } else {
        // A query that ends in a space may run on into the blank cells: line by line.
        for (int row = 0; row < covered; ++row) {
            const ScrollbackText::Line &line = text.line(row);
            if (line.flags & ScrollbackText::irregular) {
                exact(row);
                continue;
            }
            const char *const begin = text.bytes() + line.start;
            const size_t length = text.textEnd(row) - line.start;
            bool found = false;
            size_t from = 0;
            while (!(caseSensitive && found) && from + keyLength <= length) {
                const void *at = memmem(begin + from, length - from, key.data(), keyLength);
                if (!at)
                    break;
                const auto offset = size_t(static_cast<const char *>(at) - begin);
                found = true;
                if (!caseSensitive)
                    hit(row, offset);
                from = offset + keyLength;
            }
            // The text with its blanks after it, from where a match would reach past the text.
            const auto matchesAt = [&](size_t o) {
                for (size_t i = 0; i < keyLength; ++i)
                    if ((o + i < length ? begin[o + i] : ' ') != key[i])
                        return false;
                return true;
            };
            const size_t full = length + line.blanks;
            for (size_t o = std::max(from, length + 1 >= keyLength ? length + 1 - keyLength : 0);
                 !(caseSensitive && found) && o + keyLength <= full;) {
                if (matchesAt(o)) {
                    found = true;
                    if (!caseSensitive)
                        hit(row, o);
                    o += keyLength;
                } else if (o >= length) {
                    break; // past the text only a query of spaces matches, and this one did not
                } else {
                    ++o;
                }
            }
            if (caseSensitive && found)
                exact(row);
        }
    }
    for (int row = covered; row < count; ++row)
        exact(row);
}

} // namespace

QString withoutTrailingSpace(QString text)
{
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1).isSpace())
        --n;
    text.truncate(n);
    return text;
}

QString screenText(const TerminalBuffer &buffer, int rows)
{
    QStringList lines;
    for (int row = std::max(0, buffer.lineCount() - rows); row < buffer.lineCount(); ++row)
        lines.append(withoutTrailingSpace(lineText(buffer.line(row)).text));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines.join(u'\n');
}

LineText lineText(const TerminalLine &line)
{
    LineText result;
    const int count = line.cellCount();
    result.text.reserve(count);
    result.columns.reserve(size_t(count) + 1);
    forEachCharacter(cellsOf(line), [&](char32_t c, int col) {
        appendCodePoint(result.text, c);
        result.columns.push_back(col);
        if (QChar::requiresSurrogates(c))
            result.columns.push_back(col);
    });
    result.columns.push_back(count);
    return result;
}

QString toString(const SearchHit &hit)
{
    return QStringLiteral("SearchHit(%1, %2, %3)").arg(hit.row).arg(hit.startColumn).arg(hit.endColumn);
}

size_t qHash(const SearchHit &hit, size_t seed) noexcept
{
    return qHashMulti(seed, hit.row, hit.startColumn, hit.endColumn);
}

std::vector<SearchHit> searchTerminal(const TerminalBuffer &buffer, const QString &query, bool caseSensitive)
{
    std::vector<SearchHit> hits;
    if (query.isEmpty())
        return hits;
    const QString needle = caseSensitive ? query : lowerKeepingLength(query);
    int row = 0;
    if (const Scrollback *scrollback = buffer.scrollback()) {
        searchScrollback(*scrollback, needle, caseSensitive, hits);
        row = scrollback->size();
    }
    for (const int lines = buffer.lineCount(); row < lines; ++row) {
        const TerminalLine &line = buffer.line(row);
        searchLine(cellsOf(line), line.cellCount(), needle, !caseSensitive, row, hits);
    }
    return hits;
}

std::optional<TerminalLink> webAddressAt(const TerminalBuffer &buffer, int row, int column)
{
    if (row < 0 || row >= buffer.lineCount())
        return std::nullopt;
    // White space is Unicode white space (U+00A0 and U+3000 end an address too).
    static const QRegularExpression address(QStringLiteral(R"(https?://[^\s<>"'`]+)"),
                                                           QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression trailing(QStringLiteral(R"([.,;:!?)\]}>'"]+$)"));
    const LineText line = lineText(buffer.line(row));
    auto it = address.globalMatch(line.text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        QString url = m.captured(0);
        const QRegularExpressionMatch tail = trailing.match(url);
        if (tail.hasMatch())
            url.chop(tail.capturedLength(0));
        const qsizetype start = m.capturedStart(0);
        const int startColumn = line.columns[size_t(start)];
        const int endColumn = line.columns[size_t(start + url.size())];
        if (startColumn <= column && column < endColumn)
            return TerminalLink{url, row, startColumn, endColumn};
    }
    return std::nullopt;
}

std::optional<TerminalLink> markedLinkAt(const TerminalBuffer &buffer, int row, int column)
{
    if (row < 0 || row >= buffer.lineCount())
        return std::nullopt;
    const TerminalLine &line = buffer.line(row);
    const int link = line.cell(column).link;
    if (link == 0 || column < 0 || column >= line.cellCount())
        return std::nullopt;
    QString url = buffer.linkTarget(link);
    if (url.isEmpty())
        return std::nullopt;
    int start = column;
    while (start > 0 && line.cell(start - 1).link == link)
        --start;
    int end = column + 1;
    while (end < line.cellCount() && line.cell(end).link == link)
        ++end;
    return TerminalLink{std::move(url), row, start, end, true};
}

std::optional<TerminalLink> linkAt(const TerminalBuffer &buffer, int row, int column,
                                   const std::function<bool(const QString &url)> &accept)
{
    if (auto marked = markedLinkAt(buffer, row, column); marked && (!accept || accept(marked->url)))
        return marked;
    return webAddressAt(buffer, row, column);
}

int rowTextEnd(const TerminalBuffer &buffer, int row)
{
    const TerminalLine &line = buffer.line(row);
    const int end = line.cellCount();
    if (end > 1 && row + 1 < buffer.lineCount() && buffer.line(row + 1).wrapped()) {
        const TerminalCell last = line.cell(end - 1);
        if (last.codePoint == 0 && last.width == 1)
            return end - 1;
    }
    return end;
}

bool isWordCharacter(char32_t c)
{
    switch (c) {
    case U'-':
    case U'.':
    case U'_':
    case U'/':
    case U'~':
    case U':':
    case U'@':
        return true;
    default:
        return QChar::isLetterOrNumber(c);
    }
}

CellSpan wordAt(const TerminalBuffer &buffer, int row, int column)
{
    if (row < 0 || row >= buffer.lineCount())
        return {row, column, row, column};
    const TerminalLine &line = buffer.line(row);
    if (line.cellCount() == 0)
        return {row, 0, row, 0};
    const int start = characterStart(line, std::clamp(column, 0, line.cellCount() - 1));
    const char32_t kind = wordKindOf(line.cell(start));
    CellSpan span{row, start, row, characterEnd(line, start)};
    // Back to the first character of the run, into the rows it wrapped from.
    for (;;) {
        int r = span.startRow;
        int c = span.startColumn - 1;
        if (c < 0) {
            if (r == 0 || !buffer.line(r).wrapped())
                break;
            --r;
            c = rowTextEnd(buffer, r) - 1;
            if (c < 0)
                break;
        }
        c = characterStart(buffer.line(r), c);
        if (wordKindOf(buffer.line(r).cell(c)) != kind)
            break;
        span.startRow = r;
        span.startColumn = c;
    }
    // On to its last character, into the rows it wraps into.
    for (;;) {
        int r = span.endRow;
        int c = span.endColumn;
        if (c >= rowTextEnd(buffer, r)) {
            if (r + 1 >= buffer.lineCount() || !buffer.line(r + 1).wrapped())
                break;
            ++r;
            c = 0;
        }
        const TerminalLine &l = buffer.line(r);
        if (c >= l.cellCount() || wordKindOf(l.cell(c)) != kind)
            break;
        span.endRow = r;
        span.endColumn = characterEnd(l, c);
    }
    return span;
}

CellSpan logicalLineAt(const TerminalBuffer &buffer, int row)
{
    if (row < 0 || row >= buffer.lineCount())
        return {row, 0, row, 0};
    int first = row;
    while (first > 0 && buffer.line(first).wrapped())
        --first;
    int last = row;
    while (last + 1 < buffer.lineCount() && buffer.line(last + 1).wrapped())
        ++last;
    return {first, 0, last, buffer.line(last).cellCount()};
}

} // namespace vt
