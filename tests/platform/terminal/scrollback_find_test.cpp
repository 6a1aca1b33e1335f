// The find over the scrollback's kept text against the find that reads every line's cells, on
// random output through the real emulator while the scrollback takes, drops and gives back lines.
#include "domain/terminal/terminal_text.h"
#include "platform/terminal/terminal_emulator.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <random>

namespace vt::scrollback_find_test {
namespace {

// The find as it read cells before the scrollback kept text: each line's text with its column map,
// lower-cased code point by code point where that keeps the UTF-16 length.
QString lowered(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
        const char32_t lower = QChar::toLower(c);
        const char32_t kept = QChar::requiresSurrogates(lower) == QChar::requiresSurrogates(c) ? lower : c;
        if (QChar::requiresSurrogates(kept)) {
            out += QChar(QChar::highSurrogate(kept));
            out += QChar(QChar::lowSurrogate(kept));
        } else {
            out += QChar(char16_t(kept));
        }
    }
    return out;
}

std::vector<SearchHit> cellByCell(const TerminalBuffer &buffer, const QString &query, bool caseSensitive)
{
    std::vector<SearchHit> hits;
    if (query.isEmpty())
        return hits;
    const QString needle = caseSensitive ? query : lowered(query);
    for (int row = 0; row < buffer.lineCount(); ++row) {
        const LineText line = lineText(buffer.line(row));
        const QString haystack = caseSensitive ? line.text : lowered(line.text);
        for (qsizetype o = haystack.indexOf(needle); o >= 0; o = haystack.indexOf(needle, o + needle.size()))
            hits.push_back(SearchHit{row, line.columns[size_t(o)], line.columns[size_t(o + needle.size())]});
    }
    return hits;
}

// Pieces of output: mixed case, wide Hangul and emoji, combining marks, letters whose lower case
// is longer or shorter in UTF-8 (İ, K, ẞ) or lies past the BMP (𐐀), tabs and runs of spaces,
// colours erased to the line's end, and bytes that are no UTF-8.
const char *const pieces[] = {
    "Warning", "ERROR", "error", "x", " ", "   ", "\t", "\xed\x95\x9c\xea\xb8\x80", "\xea\xb0\x80\xeb\x82\x98",
    "\xf0\x9f\x98\x80", "e\xcc\x81", "\xc4\xb0", "\xe2\x84\xaa", "\xe1\xba\x9e", "\xf0\x90\x90\x80", "\xce\xa3",
    "\x1b[41m\x1b[K\x1b[0m", "\x1b[1;32mok\x1b[0m", "\xff", "\xed\xa0\x80", "\xfc\x84\x80\x80\x80\x80", "ab",
};

class Corpus
{
public:
    explicit Corpus(unsigned seed)
        : m_rng(seed)
    {
    }
    int pick(int n) { return int(m_rng() % unsigned(n)); }
    QByteArray lines(int count)
    {
        QByteArray out;
        for (int i = 0; i < count; ++i) {
            for (int n = pick(14); n > 0; --n)
                out += pieces[pick(int(std::size(pieces)))];
            out += "\r\n";
        }
        return out;
    }
    // Pieces of what the buffer shows in another case, spaces at the end, or nothing shown at all.
    std::vector<QString> queries(const TerminalBuffer &buffer)
    {
        std::vector<QString> out = {QStringLiteral("warning"), QStringLiteral("Warning"), QStringLiteral(" "),
                                    QStringLiteral("   "),     QStringLiteral("x "),      QStringLiteral("i"),
                                    QStringLiteral("k"),       QStringLiteral("ß"),       QStringLiteral("𐐨"),
                                    QStringLiteral("한글 "),   QStringLiteral("😀"),      QStringLiteral("no such"),
                                    QStringLiteral("σ"),       QString(QChar(0xD800))};
        for (int i = 0; i < 40; ++i) {
            const QString text = lineText(buffer.line(pick(buffer.lineCount()))).text;
            const int from = pick(int(text.size()) + 1);
            QString query = text.mid(from, 1 + pick(8));
            if (pick(2) == 0)
                query = pick(2) == 0 ? query.toUpper() : query.toLower();
            if (pick(4) == 0)
                query += QString(1 + pick(3), u' ');
            if (!query.isEmpty())
                out.push_back(query);
        }
        return out;
    }

private:
    std::mt19937 m_rng;
};

void expectSame(const std::vector<SearchHit> &found, const std::vector<SearchHit> &expected)
{
    size_t i = 0;
    while (i < found.size() && i < expected.size() && found[i] == expected[i])
        ++i;
    const auto at = [i](const std::vector<SearchHit> &hits) {
        return i < hits.size() ? toString(hits[i]).toStdString() : std::string("nothing");
    };
    ASSERT_TRUE(i == found.size() && i == expected.size())
        << "hit " << i << " of " << expected.size() << ": " << at(found) << " instead of " << at(expected);
}

void expectSameHits(const TerminalEmulator &emulator, Corpus &corpus)
{
    for (const QString &query : corpus.queries(emulator)) {
        for (const bool caseSensitive : {false, true}) {
            SCOPED_TRACE(testing::Message() << '"' << query.toStdString() << "\" case " << caseSensitive);
            expectSame(searchTerminal(emulator, query, caseSensitive), cellByCell(emulator, query, caseSensitive));
            if (testing::Test::HasFatalFailure())
                return;
        }
    }
}

TEST(ScrollbackFind, FindsWhatReadingEveryCellFindsWhileTheScrollbackChanges)
{
    Corpus corpus(11);
    TerminalEmulator emulator(300, 30, 6);
    emulator.write(QByteArrayView(corpus.lines(500)));
    ASSERT_EQ(emulator.scrollbackCount(), 294);
    expectSameHits(emulator, corpus);

    // A full scrollback drops the oldest lines as new ones come; a taller screen takes lines back
    // from it, a shorter one gives them again; a wider one makes longer lines.
    const std::pair<int, int> sizes[] = {{30, 6}, {30, 12}, {30, 4}, {47, 4}, {13, 9}};
    for (const auto &[columns, rows] : sizes) {
        SCOPED_TRACE(testing::Message() << columns << 'x' << rows);
        emulator.resize(columns, rows);
        emulator.write(QByteArrayView(corpus.lines(1 + corpus.pick(40))));
        expectSameHits(emulator, corpus);
    }
    // The alternate screen, and a clear that keeps only the cursor's line.
    emulator.write(QByteArrayView(QByteArray(QByteArray("\x1b[?1049h") + corpus.lines(3))));
    expectSameHits(emulator, corpus);
    emulator.write(QByteArrayView("\x1b[?1049l"));
    emulator.clearKeepingCursorLine();
    emulator.write(QByteArrayView(corpus.lines(20)));
    expectSameHits(emulator, corpus);
}

// Lines past the first megabyte of dropped text: the kept text is cut from the front and its lines
// still find their own text.
TEST(ScrollbackFind, KeepsFindingAfterTheDroppedTextIsCutAway)
{
    Corpus corpus(5);
    TerminalEmulator emulator(1000, 200, 10);
    const QByteArray line = QByteArray("0123456789 Warning abcdefghij ").repeated(6) + "\r\n";
    for (int round = 0; round < 14; ++round) {
        emulator.write(QByteArrayView(QByteArray(line.repeated(900) + corpus.lines(20))));
        SCOPED_TRACE(round);
        expectSame(searchTerminal(emulator, QStringLiteral("warning a")),
                   cellByCell(emulator, QStringLiteral("warning a"), false));
    }
    EXPECT_GT(emulator.trimmedLines(), 10'000);
    expectSameHits(emulator, corpus);
}

} // namespace
} // namespace vt::scrollback_find_test
