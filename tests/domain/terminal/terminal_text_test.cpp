/*
 * Checks how rows of terminal cells become text, and how search hits and web addresses found in
 * that text are given back as cell columns. Lines are built from strings with the wide-character
 * layout, put into a fixed buffer and queried. Start columns are inclusive and end columns
 * exclusive throughout. The tables run each case under its name, so a failure tells which one
 * broke.
 */
#include "domain/terminal/terminal_text.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

// Hangul syllables, common CJK ideographs and a span of emoji take two cells. Everything else
// counts as one, including the ideographic space U+3000 in the link cases, so expected columns
// must be worked out with this rule.
bool isWide(char32_t c)
{
    return (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x1F300 && c <= 0x1FAFF);
}

// A line as the emulator keeps it: wide characters take two cells, the right half empty with width 0.
TerminalLine makeLine(const QString &text, int cellCount)
{
    // The count is in cells, not characters, and must cover the wide ones twice: "한글 abc" needs 2
    // + 2 + 1 + 3 = 8. Cells past the text keep their default content.
    TerminalLine line(cellCount);
    int col = 0;
    for (char32_t c : text.toUcs4()) {
        TerminalCell cell;
        cell.codePoint = c;
        cell.width = isWide(c) ? 2 : 1;
        line.setCell(col++, cell);
        if (isWide(c))
            line.setCell(col++, TerminalCell{0, {}, {}, 0, 0, 0});
    }
    return line;
}

class LinesBuffer : public TerminalBuffer
{
public:
    explicit LinesBuffer(std::vector<TerminalLine> lines)
        : m_lines(std::move(lines))
    {
    }
    int lineCount() const override { return int(m_lines.size()); }
    // The index is not checked, so a caller has to compare it with lineCount() first.
    const TerminalLine &line(int index) const override { return m_lines[size_t(index)]; }

private:
    std::vector<TerminalLine> m_lines;
};

TEST(LineText, MapsUnitsToCells)
{
    // There is one column per UTF-16 unit plus a closing one, 10 for 9 units, so that the end of a
    // match can be mapped as well: the emoji's units 2 to 4 become columns 3 to 5.
    const LineText t = lineText(makeLine(QStringLiteral("가a😀b"), 10));
    EXPECT_EQ(t.text, QStringLiteral("가a😀b    "));
    // 가 at 0 (its right half skipped), a at 2, the emoji's two units at 3, b at 5, blanks 6..9, then 10.
    EXPECT_EQ(t.columns, (std::vector<int>{0, 2, 3, 3, 5, 6, 7, 8, 9, 10}));

    // A width-0 empty cell that is not the right half of a wide character reads as a space.
    TerminalLine odd(3);
    odd.setCell(1, TerminalCell{0, {}, {}, 0, 0, 0});
    EXPECT_EQ(lineText(odd).text, QStringLiteral("   "));
}

TEST(SearchTerminal, FindsNonOverlappingMatchesPerLine)
{
    // The hits below name these lines by index, so inserting or reordering one shifts the expected
    // rows.
    const LinesBuffer buffer({
        makeLine(QStringLiteral("aaaa"), 4),
                 makeLine(QStringLiteral("ABCabc"), 8),
                          makeLine(QStringLiteral("한글 abc"), 8),
                                   makeLine(QStringLiteral("wrapped-ro"), 10), // one long line the terminal wrapped
                                            makeLine(QStringLiteral("w continues"), 12),
                                                     makeLine(QStringLiteral("end"), 6),
                                                              makeLine(QStringLiteral("İstanbul ÄBC"), 14),
                                                     });
    struct Case {
        const char *name;
        QString query;
        bool caseSensitive;
        std::vector<SearchHit> hits;
    };
    // Each hit is row, first column, end column. "aa" in "aaaa" gives 0–2 and 2–4 but not 1–3,
    // because the search resumes after a match. "글 a" starts at column 2, behind the two cells of
    // 한, and covers 2 + 1 + 1 cells, ending at 6. Ignoring case does not ignore accents: "abc"
    // leaves "ÄBC" in row 6 alone.
    const Case cases[] = {
        {"no overlap", QStringLiteral("aa"), false, {{0, 0, 2}, {0, 2, 4}}},
         {"ignoring case", QStringLiteral("abc"), false, {{1, 0, 3}, {1, 3, 6}, {2, 5, 8}}},
          {"with case", QStringLiteral("ABC"), true, {{1, 0, 3}}},
           {"query upper-cased, ignoring case", QStringLiteral("ABC"), false, {{1, 0, 3}, {1, 3, 6}, {2, 5, 8}}},
            {"wide characters count two cells", QStringLiteral("글 a"), false, {{2, 2, 6}}},
             {"never across wrapped rows", QStringLiteral("row"), false, {}},
              {"blank cells read as spaces", QStringLiteral("end   "), false, {{5, 0, 6}}},
               {"empty query", QString(), false, {}},
               // Lower-casing keeps U+0130 one unit long, so the columns after it still line up.
               {"non-ASCII letters ignoring case", QStringLiteral("äbc"), false, {{6, 9, 12}}},
              };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(searchTerminal(buffer, c.query, c.caseSensitive), c.hits);
    }
}

TEST(SearchTerminal, AHitPrintsAndHashesByItsThreeFields)
{
    EXPECT_EQ(toString(SearchHit{12, 4, 9}), QStringLiteral("SearchHit(12, 4, 9)"));
    EXPECT_EQ(qHash(SearchHit{12, 4, 9}), qHash(SearchHit{12, 4, 9}));
    // The same numbers with the columns swapped, so a hash that merely sums the fields would fail
    // here.
    EXPECT_NE(qHash(SearchHit{12, 4, 9}), qHash(SearchHit{12, 9, 4}));
}

TEST(LinkAt, FindsAddressesUnderACell)
{
    struct Case {
        const char *name;
        QString line;
        int column;
        std::optional<TerminalLink> link;
    };
    // Every expected link lies in row 0, since each case has a buffer of one line.
    auto link = [](const char *url, int start, int end) {
        return std::optional<TerminalLink>(TerminalLink{QString::fromUtf8(url), 0, start, end});
    };
    // Columns are cells: after "문서 (" the address starts at 4 + 1 + 1 = 6, and its 13 characters
    // end it at 19. Trailing punctuation belongs neither to the link's text nor to its range, so
    // column 18 of the full-stop case finds nothing although the cell touches the address.
    const Case cases[] = {
        {"plain", QStringLiteral("see https://a.example/x y"), 4, link("https://a.example/x", 4, 23)},
         {"last cell", QStringLiteral("see https://a.example/x y"), 22, link("https://a.example/x", 4, 23)},
          {"just after", QStringLiteral("see https://a.example/x y"), 23, std::nullopt},
           {"full stop dropped", QStringLiteral("go to http://x.y/a."), 10, link("http://x.y/a", 6, 18)},
            {"hovering the stop", QStringLiteral("go to http://x.y/a."), 18, std::nullopt},
             {"in brackets after Hangul", QStringLiteral("문서 (https://x.y/d) 참고"), 7, link("https://x.y/d", 6, 19)},
              {"bracket of the address removed too",
               QStringLiteral("(https://w.org/A_(b))"), 1, link("https://w.org/A_(b", 1, 19)},
               {"capital scheme", QStringLiteral("HTTPS://x.y"), 2, std::nullopt},
                {"ends at quotes and angle brackets",
                 QStringLiteral("<https://a.b/c>\"d"), 3, link("https://a.b/c", 1, 14)},
                 {"ends at ideographic space", QStringLiteral("https://a.b\u3000c"), 0, link("https://a.b", 0, 11)},
                  {"second address", QStringLiteral("http://a.b http://c.d!"), 12, link("http://c.d", 11, 21)},
                   {"no scheme", QStringLiteral("www.example.com"), 3, std::nullopt},
                  };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const LinesBuffer buffer({makeLine(c.line, 40)});
        EXPECT_EQ(linkAt(buffer, 0, c.column), c.link);
    }
    const LinesBuffer buffer({makeLine(QStringLiteral("https://a.b"), 20)});
    // Rows just before and just after the single line. They must be turned away before the buffer
    // is asked for the line.
    EXPECT_FALSE(linkAt(buffer, -1, 0));
    EXPECT_FALSE(linkAt(buffer, 1, 0));
}

} // namespace
} // namespace vt
