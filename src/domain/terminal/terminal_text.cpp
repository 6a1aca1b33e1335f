#include "domain/terminal/terminal_text.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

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

// Lower-cases code point by code point with the one-to-one mapping, so the text keeps its length
// and offsets still match the column map (special casing such as U+0130 would lengthen it).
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
        const char32_t lower = QChar::toLower(c);
        // Keep the original when the mapping would change the UTF-16 length.
        appendCodePoint(out, QChar::requiresSurrogates(lower) == QChar::requiresSurrogates(c) ? lower : c);
    }
    return out;
}

// Calls `emit(character, column)` for each character of the line: an empty cell reads as a
// space, and the right half of a wide character is skipped.
template<typename Emit>
void forEachCharacter(const TerminalLine &line, Emit emit)
{
    const int count = line.cellCount();
    int previousWidth = 1;
    for (int col = 0; col < count; ++col) {
        const TerminalCell cell = line.cell(col);
        const bool rightHalf = cell.codePoint == 0 && cell.width == 0 && col > 0 && previousWidth == 2;
        previousWidth = cell.width;
        if (!rightHalf)
            emit(cell.codePoint == 0 ? U' ' : cell.codePoint, col);
    }
}

// The line's text as `lineText` gives it, lower-cased as `lowerKeepingLength` does when asked,
// in one pass and without the column map: a search needs the map only on lines with a match.
QString searchText(const TerminalLine &line, bool lower)
{
    QString out;
    out.reserve(line.cellCount());
    forEachCharacter(line, [&](char32_t c, int) {
        if (lower) {
            const char32_t l = c < 0x80 ? ((c >= U'A' && c <= U'Z') ? c + 32 : c) : QChar::toLower(c);
            if (QChar::requiresSurrogates(l) == QChar::requiresSurrogates(c))
                c = l;
        }
        appendCodePoint(out, c);
    });
    return out;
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
    forEachCharacter(line, [&](char32_t c, int col) {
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
    const int lines = buffer.lineCount();
    for (int row = 0; row < lines; ++row) {
        const TerminalLine &line = buffer.line(row);
        const QString haystack = searchText(line, !caseSensitive);
        qsizetype o = haystack.indexOf(needle, 0, Qt::CaseSensitive);
        if (o < 0)
            continue;
        const std::vector<int> columns = lineText(line).columns;
        while (o >= 0) {
            hits.push_back(SearchHit{row, columns[size_t(o)], columns[size_t(o + needle.size())]});
            o = haystack.indexOf(needle, o + needle.size(), Qt::CaseSensitive);
        }
    }
    return hits;
}

std::optional<TerminalLink> linkAt(const TerminalBuffer &buffer, int row, int column)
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
