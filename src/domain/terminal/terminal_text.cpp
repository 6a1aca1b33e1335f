#include "domain/terminal/terminal_text.h"

#include <QRegularExpression>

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

} // namespace

LineText lineText(const TerminalLine &line)
{
    LineText result;
    const int count = line.cellCount();
    result.text.reserve(count);
    result.columns.reserve(size_t(count) + 1);
    int previousWidth = 1;
    for (int col = 0; col < count; ++col) {
        const TerminalCell cell = line.cell(col);
        const bool rightHalf = cell.codePoint == 0 && cell.width == 0 && col > 0 && previousWidth == 2;
        previousWidth = cell.width;
        if (rightHalf)
            continue;
        const char32_t c = cell.codePoint == 0 ? U' ' : cell.codePoint;
        appendCodePoint(result.text, c);
        result.columns.push_back(col);
        if (QChar::requiresSurrogates(c))
            result.columns.push_back(col);
    }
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
        LineText line = lineText(buffer.line(row));
        const QString haystack = caseSensitive ? line.text : lowerKeepingLength(line.text);
        qsizetype from = 0;
        while (true) {
            const qsizetype o = haystack.indexOf(needle, from, Qt::CaseSensitive);
            if (o < 0)
                break;
            hits.push_back(SearchHit{row, line.columns[size_t(o)], line.columns[size_t(o + needle.size())]});
            from = o + needle.size();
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

} // namespace vt
