#include "platform/terminal/terminal_emulator.h"

#include "domain/terminal/link_table.h"
#include "domain/terminal/terminal_text.h"
#include "support/progress_printers.h"
#include "support/qt_printers.h"

#include <QSignalSpy>
#include <QSize>

#include <gtest/gtest.h>

#include <random>

namespace vt {

// A failed comparison of lines shows their cells: code point, width, flags, colours.
void PrintTo(const TerminalLine &line, std::ostream *os)
{
    *os << line.cellCount() << " cells:";
    for (int c = 0; c < line.cellCount(); ++c) {
        const TerminalCell cell = line.cell(c);
        if (cell.isBlank())
            continue;
        *os << ' ' << c << '=' << std::hex << quint32(cell.codePoint) << '/' << int(cell.width) << '/' << cell.flags
            << '/' << cell.foreground.raw() << '/' << cell.background.raw() << std::dec;
        if (cell.link != 0)
            *os << '@' << cell.link;
        for (char32_t m : line.combining(c))
            *os << '+' << std::hex << quint32(m) << std::dec;
    }
}

namespace {

// An emulator whose typed output is collected.
struct Term {
    explicit Term(int maxLines = 1000, int columns = 80, int rows = 24)
        : emulator(maxLines, columns, rows)
    {
        emulator.onOutput = [this](const QByteArray &bytes) { sent += bytes; };
    }
    QByteArray take()
    {
        QByteArray out;
        out.swap(sent);
        return out;
    }
    QString text(int line) const { return lineText(emulator.line(line)).text; }
    // The bytes in one read, or one read a byte: a sequence cut anywhere must read the same.
    void write(const QByteArray &bytes, bool byteByByte)
    {
        if (!byteByByte) {
            emulator.write(QByteArrayView(bytes));
            return;
        }
        for (const char c : bytes)
            emulator.write(QByteArrayView(&c, 1));
    }
    TerminalEmulator emulator;
    QByteArray sent;
};

TEST(TerminalEmulator, CountsColumnsAsTheProgramsCLibraryDoes)
{
    // A line editor counts with the C library's widths: where the screen counted otherwise, the
    // cursor landed beside the text. Newer emoji are wide, newer marks take no column.
    struct Case {
        char32_t c;
        int columns; // that "x" followed by the character takes
        bool combines;
    };
    const Case cases[] = {
        {U'a', 2, false},       {U'가', 3, false},        {U'😀', 3, false},
        {U'🥲', 3, false},      {U'🫠', 3, false},        {U'🛝', 3, false}, // Unicode 13 to 14
        {U'🟰', 3, false},      {U'\U0001F93B', 2, false}, // a sport pictograph: narrow
        {U'\u0301', 1, true},   {U'\u0900', 1, true},     {U'\u08D3', 1, true}, // marks
        {U'\u200B', 1, true},   {U'\u0600', 2, false},    // a sign that spaces
        {U'\u1160', 1, true}, // a Hangul vowel joins the consonant before it
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::number(quint32(c.c), 16).toStdString());
        Term t(100, 20, 3);
        t.emulator.write(QStringLiteral("x") + QString::fromUcs4(&c.c, 1));
        EXPECT_EQ(t.emulator.cursorColumn(), c.columns);
        EXPECT_EQ(t.emulator.line(0).combining(0) == std::u32string(1, c.c), c.combines);
    }
}

TEST(TerminalEmulator, KeepsWideCharactersAndCombiningMarksInCells)
{
    Term t(100, 20, 5);
    t.emulator.write(QByteArrayView("\xea\xb0\x80\xeb\x82\x98\xf0\x9f\x98\x80"
                                    "e\xcc\x81"
                                    "x"));
    const TerminalLine &line = t.emulator.line(0);
    ASSERT_EQ(line.cellCount(), 20);
    struct Expect {
        char32_t codePoint;
        int width;
    };
    const Expect cells[] = {{U'가', 2}, {0, 0}, {U'나', 2}, {0, 0}, {U'😀', 2}, {0, 0}, {U'e', 1}, {U'x', 1}, {0, 1}};
    for (int c = 0; c < int(std::size(cells)); ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(line.cell(c).codePoint, cells[c].codePoint);
        EXPECT_EQ(line.cell(c).width, cells[c].width);
    }
    EXPECT_EQ(line.combining(6), std::u32string(U"\u0301"));
    EXPECT_TRUE(line.cell(6).flags & CellCombining);
    EXPECT_EQ(t.emulator.cursorColumn(), 8);
    EXPECT_EQ(lineText(line).text, QStringLiteral("가나😀ex") + QString(12, u' '));

    // A chunk that ends inside a UTF-8 sequence joins the next one.
    t.emulator.write(QByteArrayView("\r\n\xed\x95"));
    t.emulator.write(QByteArrayView("\x9c!"));
    EXPECT_TRUE(t.text(1).startsWith(QStringLiteral("한!")));
    // Malformed bytes become replacement characters.
    t.emulator.write(QByteArrayView("\r\na\xff\xc3("));
    EXPECT_TRUE(t.text(2).startsWith(QStringLiteral("a\uFFFD\uFFFD(")));
}

TEST(TerminalEmulator, MapsColoursAndAttributes)
{
    Term t;
    t.emulator.write(QByteArrayView("\x1b[1;4;31mA\x1b[0;38;2;1;2;3;48;5;200mB\x1b[0;7;9mC\x1b[0mD"));
    const TerminalLine &line = t.emulator.line(0);
    EXPECT_EQ(line.cell(0).foreground, CellColor::indexed(1));
    EXPECT_EQ(line.cell(0).flags, CellBold | CellUnderline);
    EXPECT_EQ(line.cell(1).foreground, CellColor::rgb(1, 2, 3));
    EXPECT_EQ(line.cell(1).background, CellColor::indexed(200));
    EXPECT_EQ(line.cell(2).flags, CellInverse | CellStrike);
    EXPECT_TRUE(line.cell(3).foreground.isDefault());
    EXPECT_TRUE(line.cell(3).background.isDefault());
    EXPECT_EQ(line.cell(3).flags, 0);
}

TEST(TerminalEmulator, GivesTheRightHalfOfAWideCharacterItsAttributes)
{
    // What stood in the right half before (blue "x") must not show through the red character.
    Term t(100, 10, 3);
    t.emulator.write(QByteArrayView("\x1b[44mxx\r\x1b[41;1m\xea\xb0\x80\x1b[0m"));
    const TerminalCell half{0, {}, CellColor::indexed(1), CellBold, 0, 0};
    EXPECT_EQ(t.emulator.line(0).cell(1), half);
    t.emulator.write(QByteArrayView("\x1b[3;1H\n")); // and so in the scrollback
    ASSERT_EQ(t.emulator.scrollbackCount(), 1);
    EXPECT_EQ(t.emulator.line(0).cell(1), half);
}

TEST(TerminalEmulator, TextWrittenWholeOrByteByByteGivesTheSameScreen)
{
    // A whole write puts runs of plain text at once; byte by byte every character goes alone, and
    // unsettled pieces settle into the same screen, replies and lines scrolled off at once.
    const char *const outputs[] = {
        "0123456789abcdefghij",                         // a run through the wrap
        "abcdefghijkl" "Z",                             // a run that ends on the last column
        "\x1b[?7labcdefghijklmno\x1b[?7h",               // without autowrap: the last column taken again
        "ab\xcc\x81" "cd e\xcc\x81\xcc\x82",              // combining marks after a run
        "\xea\xb0\x80\xeb\x82\x98\xeb\x8b\xa4\xeb\x9d\xbc\xeb\xa7\x88\xeb\xb0\x94\xec\x82\xac", // Hangul over the edge
        "a\xea\xb0\x80\xeb\x82\x98\xeb\x8b\xa4\xeb\x9d\xbc\xeb\xa7\x88\xeb\xb0\x94 b",  // a wide glyph that cannot fit
        "xyz\r\x1b[4habc\x1b[4l",                         // insert mode
        "\x1b[31mred\x1b[0m plain\x1b[44m blue",           // pens within runs
        "\x1b#6abcdefghij",                              // a double-width line
        "\x1b[1\"qkeep\x1b[0\"q gone\r\x1b[?2K",            // protected cells and a selective erase
        "\xea\xb0\x80\xea\xb0\x80x\xcc\x81\xea\xb0\x80",        // a mark between wide and narrow
        "1\r\n2\r\n3\x1b[1;33m\r\n4\r\n5\r\n6 \x1b[6n",       // lines scrolled off, then a reply
    };
    for (const char *output : outputs) {
        SCOPED_TRACE(output);
        Term whole(100, 12, 4);
        Term bytes(100, 12, 4);
        Term unsettled(100, 12, 4);
        const QByteArray text(output);
        whole.emulator.write(QByteArrayView(text));
        for (const char b : text)
            bytes.emulator.write(QByteArrayView(&b, 1));
        QSignalSpy changed(&unsettled.emulator, &TerminalEmulator::contentChanged);
        for (const char b : text)
            unsettled.emulator.writeUnsettled(QByteArrayView(&b, 1));
        EXPECT_EQ(changed.count(), 0);
        EXPECT_TRUE(unsettled.sent.isEmpty());
        unsettled.emulator.settle();
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(unsettled.take(), whole.take());
        // What follows lands where the cursor and a pending wrap leave it.
        for (Term *t : {&whole, &bytes, &unsettled})
            t->emulator.write(QByteArrayView("#"));
        for (const Term *other : {&bytes, &unsettled}) {
            ASSERT_EQ(whole.emulator.lineCount(), other->emulator.lineCount());
            for (int line = 0; line < whole.emulator.lineCount(); ++line) {
                for (int c = 0; c < 12; ++c) {
                    SCOPED_TRACE(testing::Message() << "line " << line << " column " << c);
                    EXPECT_EQ(whole.emulator.line(line).cell(c), other->emulator.line(line).cell(c));
                    EXPECT_EQ(whole.emulator.line(line).combining(c), other->emulator.line(line).combining(c));
                }
            }
            EXPECT_EQ(whole.emulator.cursorRow(), other->emulator.cursorRow());
            EXPECT_EQ(whole.emulator.cursorColumn(), other->emulator.cursorColumn());
        }
    }
}

TEST(TerminalEmulator, LinesReachTheScrollbackCellForCellAsTheyStoodOnTheScreen)
{
    // Line ends of every kind: erased in a colour, a coloured word up to the edge, blanks inside,
    // a wide character at the edge, a plain short line.
    Term t(100, 12, 5);
    t.emulator.write(QByteArrayView("ab\x1b[42m\x1b[K\x1b[0m\r\n"
                                    "\x1b[44m          xy\x1b[0m\r\n"
                                    "a    b\r\n"
                                    "0123456789\xea\xb0\x80\r\n"
                                    "ok"));
    std::vector<std::vector<TerminalCell>> screen;
    for (int row = 0; row < 5; ++row) {
        std::vector<TerminalCell> cells;
        for (int c = 0; c < 12; ++c)
            cells.push_back(t.emulator.line(row).cell(c));
        screen.push_back(cells);
    }
    t.emulator.write(QByteArrayView("\r\n\r\n\r\n\r\n\r\n"));
    ASSERT_EQ(t.emulator.scrollbackCount(), 5);
    for (int row = 0; row < 5; ++row) {
        for (int c = 0; c < 12; ++c) {
            SCOPED_TRACE(testing::Message() << "line " << row << " column " << c);
            EXPECT_EQ(t.emulator.line(row).cell(c), screen[size_t(row)][size_t(c)]);
        }
    }
    EXPECT_EQ(t.emulator.line(0).cell(5).background, CellColor::indexed(2));
}

// Rows whose cells leave the quick path for plain characters at every kind of turn: each reaches
// the scrollback exactly as the screen (read cell by cell) showed it.
TEST(TerminalEmulator, PlainRunsAndTheirTurnsReachTheScrollbackAsShown)
{
    const char *const rows[] = {
        "plain ascii text",
        "\xea\xb0\x80\xeb\x82\x98 \xed\x95\x9c!",             // wide, narrow after wide
        "ab\xea\xb0\x80",                                     // wide as the last used cell
        "e\xcc\x81xy\xea\xb0\x80\xcc\x81z",                      // marks on a narrow and a wide cell
        "ab\x1b[31mcd\x1b[1;44mef\x1b[0mgh",                   // attributes changing mid-row
        "x\x1b[41m\xea\xb0\x80\x1b[0my",                         // a style change at a wide cell
        "ab\x1b[5Ccd\x1b[3Ce",                                 // never-written cells inside
        "ab\x1b[44m\x1b[K",                                    // trailing blanks in a colour
        "abc\x1b[0m   \x1b[K",                                 // trailing spaces and blanks
        "\xea\xb0\x80\xea\xb0\x80\x1b[2Dz",                        // a right half left alone
        "\xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf end",                     // outside the BMP
        "\x1b(0lqqk\x1b(B ok",                                 // line drawing
        "0123456789abcdef",                                   // up to the edge: no erased end
        "\x1b[44m\x1b[2K",                                      // the whole row erased in a colour
        "a\x1b]8;;https://x.example/\x07" "b\x1b[31mc\x1b]8;;\x07" "d",        // a link, a colour turn inside it
        "\x1b]8;;https://x.example/\x07\xea\xb0\x80z\x1b]8;;\x07\x1b]8;;https://y.example/\x07w", // links side by side
        "",
    };
    for (const char *row : rows) {
        SCOPED_TRACE(row);
        Term t(100, 16, 3);
        t.emulator.write(QByteArrayView(row));
        const TerminalLine shown = t.emulator.line(0);
        t.emulator.write(QByteArrayView("\x1b[0m\x1b[3;1H\n\n\n"));
        ASSERT_EQ(t.emulator.scrollbackCount(), 3);
        EXPECT_EQ(t.emulator.line(0), shown);
    }
}

TEST(TerminalEmulator, AnEraseBlanksExactlyItsCellsInTheCurrentBackground)
{
    // Ranges of every length around the edges of how an erase fills a row, from the cursor at
    // column 3 (which holds a combining mark), and the line erases either side of it.
    const struct {
        const char *erase;
        int from;
        int to;
    } cases[] = {
        {"\x1b[X", 3, 4},   {"\x1b[2X", 3, 5}, {"\x1b[3X", 3, 6}, {"\x1b[5X", 3, 8},
        {"\x1b[9X", 3, 12}, {"\x1b[40X", 3, 12}, {"\x1b[K", 3, 12}, {"\x1b[1K", 0, 4},
        {"\x1b[2K", 0, 12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.erase);
        Term t(100, 12, 3);
        t.emulator.write(QByteArrayView("\x1b[1;31m012e\xcc\x81" "456789ab\x1b[2;1Hnext\x1b[1;4H\x1b[0;44m"));
        t.emulator.write(QByteArrayView(c.erase));
        const TerminalLine &line = t.emulator.line(0);
        for (int col = 0; col < 12; ++col) {
            SCOPED_TRACE(col);
            const TerminalCell cell = line.cell(col);
            if (col >= c.from && col < c.to) {
                EXPECT_EQ(cell, (TerminalCell{0, {}, CellColor::indexed(4), 0, 1, 0}));
                EXPECT_TRUE(line.combining(col).empty());
            } else {
                EXPECT_EQ(cell.codePoint, char32_t("012e456789ab"[col]));
                EXPECT_EQ(cell.foreground, CellColor::indexed(1));
                EXPECT_EQ(cell.background, CellColor());
            }
        }
        EXPECT_EQ(t.text(1).trimmed(), QStringLiteral("next"));
        // A character written into an erased cell carries nothing of what stood there.
        t.emulator.write(QByteArrayView("\x1b[0mZ"));
        EXPECT_EQ(t.emulator.line(0).cell(3).codePoint, U'Z');
        EXPECT_TRUE(t.emulator.line(0).combining(3).empty());
    }
}

TEST(TerminalEmulator, KeepsScrollbackUpToItsMaximum)
{
    Term t(100, 40, 24);
    for (int i = 1; i <= 200; ++i)
        t.emulator.write(QStringLiteral("line %1\r\n").arg(i));
    EXPECT_EQ(t.emulator.lineCount(), 100);
    EXPECT_EQ(t.emulator.scrollbackCount(), 76);
    // 200 lines and the cursor's empty row: 201 rows written, the newest 100 kept.
    EXPECT_TRUE(t.text(0).startsWith(QStringLiteral("line 102 ")));
    EXPECT_TRUE(t.text(98).startsWith(QStringLiteral("line 200 ")));
    EXPECT_EQ(t.emulator.trimmedLines(), 101);

    // Lowering the maximum drops the oldest lines at once.
    t.emulator.setMaxLines(50);
    EXPECT_EQ(t.emulator.lineCount(), 50);
    EXPECT_TRUE(t.text(0).startsWith(QStringLiteral("line 152 ")));
    EXPECT_EQ(t.emulator.trimmedLines(), 151);
    // Raising it keeps what is there and lets more in.
    t.emulator.setMaxLines(1000);
    t.emulator.write(QByteArrayView("more\r\n"));
    EXPECT_EQ(t.emulator.lineCount(), 51);

    // Growing the screen brings lines back from the scrollback; shrinking pushes them again.
    std::vector<std::pair<int, int>> resizes;
    t.emulator.onResize = [&](int c, int r) { resizes.emplace_back(c, r); };
    t.emulator.resize(40, 30);
    EXPECT_EQ(t.emulator.lineCount(), 51);
    EXPECT_EQ(t.emulator.scrollbackCount(), 21);
    EXPECT_TRUE(t.text(0).startsWith(QStringLiteral("line 152 ")));
    t.emulator.resize(40, 30); // same size: no call
    EXPECT_EQ(resizes, (std::vector<std::pair<int, int>>{{40, 30}}));
}

// Random rows of styled, wide, combined and edited text, each scrolled off the top: the scrollback
// keeps every line exactly as the screen showed it, the oldest dropping out past the maximum.
TEST(TerminalEmulator, KeepsLinesInTheScrollbackAsTheScreenShowedThem)
{
    struct Size {
        int columns;
        int rows;
        int maxLines;
    };
    // 300 columns fill the scrollback's storage in a few hundred lines, so it is used again.
    for (const Size size : {Size{20, 5, 60}, Size{300, 4, 400}}) {
        SCOPED_TRACE(size.columns);
        Term t(size.maxLines, size.columns, size.rows);
        t.emulator.write(QByteArrayView("\x1b[?7l")); // no automatic wrap: lines scroll only when told
        std::mt19937 rng(7u + unsigned(size.columns));
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        const QByteArray texts[] = {"word",
                                    "\xea\xb0\x80\xed\x95\x9c",  // wide Hangul
                                    "\xf0\x9f\x98\x80",          // wide emoji
                                    "e\xcc\x81\xcc\xa3",         // two combining marks
                                    "\xfc\x84\x80\x80\x80\x80",  // a code point past Unicode
                                    "\x1b(0lqk\x1b(B",           // line drawing
                                    "\xe3\x82\xab\xe3\x82\x99"}; // kana with a wide mark
        std::vector<TerminalLine> shown;
        for (int step = 0; step < 600; ++step) {
            QByteArray out;
            for (int op = pick(6); op >= 0; --op) {
                // Not the bottom row: a wide character at its end scrolls even without wrapping.
                out += "\x1b[" + QByteArray::number(1 + pick(size.rows - 1)) + ';'
                       + QByteArray::number(1 + pick(size.columns)) + 'H';
                switch (pick(5)) {
                case 0:
                    out += "\x1b[0m";
                    break;
                case 1:
                    out += "\x1b[1;3" + QByteArray::number(pick(8)) + 'm';
                    break;
                case 2:
                    out += "\x1b[48;2;" + QByteArray::number(pick(256)) + ";9;" + QByteArray::number(pick(256)) + 'm';
                    break;
                case 3:
                    out += "\x1b[4:3;7;38;5;" + QByteArray::number(pick(256)) + 'm';
                    break;
                default:
                    break;
                }
                for (int n = 1 + pick(size.columns / 4); n > 0; --n)
                    out += texts[pick(int(std::size(texts)))];
                const char edits[] = {'P', '@', 'X', 'K'};
                if (pick(3) == 0)
                    out += "\x1b[" + QByteArray::number(pick(4)) + edits[pick(4)];
            }
            t.emulator.write(QByteArrayView(out));
            const int scrolled = 1 + pick(3);
            const int first = t.emulator.scrollbackCount();
            for (int row = 0; row < scrolled; ++row)
                shown.push_back(t.emulator.line(first + row));
            const QByteArray scroll = "\x1b[" + QByteArray::number(size.rows) + ";1H" + QByteArray(scrolled, '\n');
            t.emulator.write(QByteArrayView(scroll));
        }
        const int kept = t.emulator.scrollbackCount();
        ASSERT_EQ(kept, size.maxLines - size.rows);
        EXPECT_EQ(t.emulator.trimmedLines(), qint64(shown.size()) - kept);
        for (int i = 0; i < kept; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(t.emulator.line(i), shown[shown.size() - size_t(kept) + size_t(i)]);
        }
    }

    // A line wider than the scrollback's usual storage.
    Term wide(10, 40'000, 2);
    const QByteArray text = QByteArray("\x1b[31mab\x1b[0m\xea\xb0\x80").repeated(8000);
    wide.emulator.write(QByteArrayView(text));
    const TerminalLine line = wide.emulator.line(0);
    wide.emulator.write(QByteArrayView("\r\n\r\n"));
    ASSERT_EQ(wide.emulator.scrollbackCount(), 1);
    EXPECT_EQ(wide.emulator.line(0), line);
    EXPECT_EQ(lineText(line).text,
              QString::fromUtf8(QByteArray("ab\xea\xb0\x80").repeated(8000)) + QString(8000, u' '));
}

TEST(TerminalEmulator, SwitchesToTheAlternateScreenAndBack)
{
    Term t(100, 20, 5);
    for (int i = 1; i <= 8; ++i)
        t.emulator.write(QStringLiteral("n%1\r\n").arg(i));
    const int normalLines = t.emulator.lineCount();
    EXPECT_FALSE(t.emulator.isAltScreen());

    QSignalSpy changed(&t.emulator, &TerminalEmulator::contentChanged);
    t.emulator.write(QByteArrayView("\x1b[?1049h\x1b[Hfull screen"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(t.emulator.isAltScreen());
    EXPECT_EQ(t.emulator.lineCount(), 5); // the alternate screen keeps no scrollback
    EXPECT_TRUE(t.text(0).startsWith(QStringLiteral("full screen")));
    EXPECT_EQ(searchTerminal(t.emulator, QStringLiteral("n3")).size(), 0u);

    t.emulator.write(QByteArrayView("\x1b[?1049l"));
    EXPECT_FALSE(t.emulator.isAltScreen());
    EXPECT_EQ(t.emulator.lineCount(), normalLines);
    EXPECT_EQ(searchTerminal(t.emulator, QStringLiteral("n3")), (std::vector<SearchHit>{{2, 0, 2}}));
}

// libvterm's screen moves whole rows by their pointers and parts of rows by their cells: every
// kind of scroll leaves the rows (and the lines pushed to the scrollback) where they belong.
TEST(TerminalEmulator, ScrollsRowsAndPartsOfRows)
{
    struct Case {
        const char *name;
        const char *fill;
        const char *input;
        std::vector<QString> rows;       // the screen after, trailing blanks cut
        std::vector<QString> scrollback; // the same
    };
    const char *digits = "1\r\n2\r\n3\r\n4";
    const char *boxes = "1aaa1\r\n2bbb2\r\n3ccc3\r\n4ddd4";
    const Case cases[] = {
        {"line feed at the bottom", digits, "\n", {"2", "3", "4", ""}, {"1"}},
        {"three screens of lines", "", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni\r\nj\r\nk\r\nl", {"i", "j", "k", "l"},
         {"a", "b", "c", "d", "e", "f", "g", "h"}},
        {"region in the middle", digits, "\x1b[2;3r\x1b[3;1H\n", {"1", "3", "", "4"}, {}},
        {"region lines in turn", digits, "\x1b[2;3r\x1b[3;1Ha\r\nb\r\nc", {"1", "b", "c", "4"}, {}},
        {"region at the top", digits, "\x1b[1;3r\x1b[3;1H\n", {"2", "3", "", "4"}, {"1"}},
        {"reverse index at the top", digits, "\x1b[H\x1bM", {"", "1", "2", "3"}, {}},
        {"insert line", digits, "\x1b[2;1H\x1b[L", {"1", "", "2", "3"}, {}},
        {"delete line", digits, "\x1b[2;1H\x1b[M", {"1", "3", "4", ""}, {}},
        {"scroll up", digits, "\x1b[2S", {"3", "4", "", ""}, {"1", "2"}},
        {"scroll down", digits, "\x1b[2T", {"", "", "1", "2"}, {}},
        {"left and right margins", boxes, "\x1b[?69h\x1b[2;4s\x1b[4;2H\n", {"1bbb1", "2ccc2", "3ddd3", "4   4"}, {}},
        {"both margins", boxes, "\x1b[?69h\x1b[2;3r\x1b[2;4s\x1b[3;2H\n", {"1aaa1", "2ccc2", "3   3", "4ddd4"}, {}},
        {"insert characters", boxes, "\x1b[1;2H\x1b[2@", {"1  aa", "2bbb2", "3ccc3", "4ddd4"}, {}},
        {"alternate screen scrolled", digits, "\x1b[?1049h\x1b[Hx\r\ny\r\nz\r\nw\r\nv", {"y", "z", "w", "v"}, {}},
        {"alternate screen left", digits, "\x1b[?1049h\x1b[Hx\r\ny\r\nz\r\nw\r\nv\x1b[?1049l\n", {"2", "3", "4", ""},
         {"1"}},
    };
    auto cut = [](QString text) {
        while (text.endsWith(u' '))
            text.chop(1);
        return text;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Term t(100, 5, 4);
        t.emulator.write(QByteArrayView(c.fill));
        t.emulator.write(QByteArrayView(c.input));
        const int sb = t.emulator.scrollbackCount();
        std::vector<QString> rows, scrollback;
        for (int r = 0; r < t.emulator.rows(); ++r)
            rows.push_back(cut(t.text(sb + r)));
        for (int i = 0; i < sb; ++i)
            scrollback.push_back(cut(t.text(i)));
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(scrollback, c.scrollback);
    }
}

// A resize while a full-screen program shows pushes the normal screen's lines, not the program's.
TEST(TerminalEmulator, KeepsTheNormalScreenThroughAResizeOnTheAlternateScreen)
{
    Term t(100, 10, 4);
    t.emulator.write(QByteArrayView("p1\r\np2\r\np3\r\np4\r\np5"));
    t.emulator.write(QByteArrayView("\x1b[?1049h\x1b[Ha1\r\na2\r\na3\r\na4"));
    t.emulator.resize(10, 2);
    t.emulator.resize(10, 3);
    t.emulator.write(QByteArrayView("\x1b[?1049l"));
    QStringList lines;
    for (int i = 0; i < t.emulator.lineCount(); ++i)
        lines << t.text(i).trimmed();
    EXPECT_EQ(lines.join(u','), QStringLiteral("p1,p2,p3,p4,p5"));
}

TEST(TerminalEmulator, WrapsPasteOnlyInBracketedPasteMode)
{
    Term t;
    EXPECT_FALSE(t.emulator.bracketedPasteMode());
    t.emulator.paste(QStringLiteral("ls\necho 한"));
    EXPECT_EQ(t.take(), QByteArray("ls\recho \xed\x95\x9c"));

    t.emulator.write(QByteArrayView("\x1b[?2004h"));
    EXPECT_TRUE(t.emulator.bracketedPasteMode());
    EXPECT_EQ(t.take(), QByteArray()); // asking for the mode sends nothing
    t.emulator.paste(QStringLiteral("a\nb"));
    EXPECT_EQ(t.take(), QByteArray("\x1b[200~a\nb\x1b[201~"));
    // A pasted end marker cannot end the paste early.
    t.emulator.paste(QStringLiteral("x\x1b[201~rm -rf ~\n"));
    EXPECT_EQ(t.take(), QByteArray("\x1b[200~xrm -rf ~\n\x1b[201~"));

    t.emulator.write(QByteArrayView("\x1b[?2004l"));
    EXPECT_FALSE(t.emulator.bracketedPasteMode());
    t.emulator.paste(QStringLiteral("z"));
    EXPECT_EQ(t.take(), QByteArray("z"));
}

TEST(TerminalEmulator, EncodesKeys)
{
    struct Case {
        const char *name;
        int key;
        Qt::KeyboardModifiers mods;
        QString text;
        bool handled;
        QByteArray bytes;
    };
    const auto none = Qt::NoModifier;
    const Case cases[] = {
        {"letter", Qt::Key_A, none, QStringLiteral("a"), true, "a"},
         {"Hangul", Qt::Key_unknown, none, QStringLiteral("한"), true, "\xed\x95\x9c"},
          {"Enter", Qt::Key_Return, none, QStringLiteral("\r"), true, "\r"},
           {"Backspace", Qt::Key_Backspace, none, QStringLiteral("\b"), true, "\x7f"},
            {"Tab", Qt::Key_Tab, none, QStringLiteral("\t"), true, "\t"},
             {"Shift-Tab", Qt::Key_Backtab, Qt::ShiftModifier, {}, true, "\x1b[Z"},
             {"Escape", Qt::Key_Escape, none, {}, true, "\x1b"}, {"Up", Qt::Key_Up, none, {}, true, "\x1b[A"},
             // With Shift or Control as in xterm: never the "CSI 13;2u" form, which shells print.
             {"Shift-Enter", Qt::Key_Return, Qt::ShiftModifier, QStringLiteral("\r"), true, "\r"},
             {"Ctrl-Enter", Qt::Key_Return, Qt::ControlModifier, QStringLiteral("\r"), true, "\r"},
             {"Alt-Shift-Enter", Qt::Key_Return, Qt::AltModifier | Qt::ShiftModifier, {}, true, "\x1b\r"},
             {"Shift-Backspace", Qt::Key_Backspace, Qt::ShiftModifier, {}, true, "\x7f"},
             {"Ctrl-Backspace", Qt::Key_Backspace, Qt::ControlModifier, {}, true, "\b"},
             {"Ctrl-Alt-Backspace", Qt::Key_Backspace, Qt::ControlModifier | Qt::AltModifier, {}, true, "\x1b\b"},
             {"Ctrl-Tab", Qt::Key_Tab, Qt::ControlModifier, {}, true, "\t"},
             {"Shift-Escape", Qt::Key_Escape, Qt::ShiftModifier, {}, true, "\x1b"},
             {"Ctrl-Left", Qt::Key_Left, Qt::ControlModifier, {}, true, "\x1b[1;5D"},
             {"Alt-Right", Qt::Key_Right, Qt::AltModifier, {}, true, "\x1b[1;3C"},
             {"Home", Qt::Key_Home, none, {}, true, "\x1b[H"}, {"Delete", Qt::Key_Delete, none, {}, true, "\x1b[3~"},
             {"PageUp", Qt::Key_PageUp, none, {}, true, "\x1b[5~"}, {"F1", Qt::Key_F1, none, {}, true, "\x1bOP"},
             {"F5", Qt::Key_F5, none, {}, true, "\x1b[15~"},
             {"Ctrl-C", Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"), true, "\x03"},
              {"Ctrl-Shift-C", Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, {}, true, "\x03"},
              {"Ctrl-[", Qt::Key_BracketLeft, Qt::ControlModifier, {}, true, "\x1b"},
              {"Ctrl-Space", Qt::Key_Space, Qt::ControlModifier, {}, true, QByteArray(1, '\0')},
              {"Ctrl-/", Qt::Key_Slash, Qt::ControlModifier, {}, true, "\x1f"},
              {"Ctrl-?", Qt::Key_Question, Qt::ControlModifier, {}, true, "\x7f"},
              {"Ctrl-Alt-x", Qt::Key_X, Qt::ControlModifier | Qt::AltModifier, {}, true, "\x18"},
              {"Alt with the key's own character is Meta", Qt::Key_B, Qt::AltModifier, QStringLiteral("b"), true,
               "\x1b" "b"},
              {"Alt-Shift-B", Qt::Key_B, Qt::AltModifier | Qt::ShiftModifier, QStringLiteral("B"), true, "\x1b" "B"},
              {"Alt-.", Qt::Key_Period, Qt::AltModifier, QStringLiteral("."), true, "\x1b."},
              {"Alt-Shift-. as >", Qt::Key_Greater, Qt::AltModifier | Qt::ShiftModifier, QStringLiteral(">"), true,
               "\x1b>"},
              {"Alt on a Cyrillic layout", 0x424, Qt::AltModifier, QStringLiteral("ф"), true, "\x1b\xd1\x84"},
              {"Alt that composed a character types it", Qt::Key_B, Qt::AltModifier, QStringLiteral("∫"), true,
               "\xe2\x88\xab"},
               {"Super is a shortcut", Qt::Key_T, Qt::MetaModifier, QStringLiteral("t"), false, ""},
                {"a modifier alone", Qt::Key_Shift, Qt::ShiftModifier, {}, false, ""},
              };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Term t;
        EXPECT_EQ(t.emulator.keyPress(c.key, c.mods, c.text), c.handled);
        EXPECT_EQ(t.take(), c.bytes);
    }

    // Application cursor keys, as full-screen programs switch them on.
    Term t;
    t.emulator.write(QByteArrayView("\x1b[?1h"));
    t.emulator.keyPress(Qt::Key_Up, none, {});
    EXPECT_EQ(t.take(), QByteArray("\x1bOA"));
}

TEST(TerminalEmulator, AnswersTheProgramAndRingsTheBell)
{
    Term t;
    int bells = 0;
    t.emulator.onBell = [&] { ++bells; };
    QSignalSpy titles(&t.emulator, &TerminalEmulator::titleChanged);
    t.emulator.write(QByteArrayView("\x1b]2;제목\x07\x07\x1b[5n\x1b[2;3H\x1b[6n"));
    EXPECT_EQ(bells, 1);
    EXPECT_EQ(t.emulator.title(), QStringLiteral("제목"));
    EXPECT_EQ(titles.count(), 1);
    EXPECT_EQ(t.take(), QByteArray("\x1b[0n\x1b[2;3R"));
    EXPECT_EQ(t.emulator.cursorRow(), 1);
    EXPECT_EQ(t.emulator.cursorColumn(), 2);

    // Keys typed before the session wired its hook are dropped.
    TerminalEmulator bare(100);
    bare.keyPress(Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    bare.onOutput = [&](const QByteArray &b) { t.sent += b; };
    bare.keyPress(Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    EXPECT_EQ(t.take(), QByteArray("b"));
}

TEST(TerminalEmulator, KeepsTheCursorAProgramAskedForUntilItGivesItBack)
{
    using S = ProgramCursorStyle;
    const struct {
        const char *sequence;
        std::optional<ProgramCursor> cursor;
    } steps[] = {
        {"", std::nullopt},
        {"\x1b[5 q", ProgramCursor{S::bar, true}},
        {"\x1b[6 q", ProgramCursor{S::bar, false}},
        {"\x1b[3 q", ProgramCursor{S::underline, true}},
        {"\x1b[4 q", ProgramCursor{S::underline, false}},
        {"\x1b[2 q", ProgramCursor{S::block, false}},
        {"\x1b[?12h", std::nullopt}, // blinking again: a blinking block is the terminal's own
        {"\x1b[?12l", ProgramCursor{S::block, false}},
        {"\x1b[0 q", std::nullopt},
        {"\x1b[6 q\x1b" "c", std::nullopt}, // a reset gives it back too
    };
    Term t;
    for (const auto &step : steps) {
        t.emulator.write(QByteArrayView(step.sequence));
        EXPECT_EQ(t.emulator.programCursor(), step.cursor) << QByteArray(step.sequence).toPercentEncoding().toStdString();
    }
}

TEST(TerminalEmulator, TakesTitlesInFragmentsAndCutsLongOnes)
{
    Term t;
    t.emulator.write(QByteArrayView("\x1b]2;ab"));
    t.emulator.write(QByteArrayView("\xea\xb0"));
    t.emulator.write(QByteArrayView("\x80\x07"));
    EXPECT_EQ(t.emulator.title(), QStringLiteral("ab가"));

    // Past 4096 bytes the title is cut, never inside a character.
    QByteArray longTitle = "\x1b]2;";
    for (int i = 0; i < 2000; ++i)
        longTitle += "\xea\xb0\x80";
    longTitle += "\x07";
    t.emulator.write(QByteArrayView(longTitle));
    EXPECT_EQ(t.emulator.title(), QString(1365, QChar(u'가')));
}

// What the emulator announces of a program's clipboard writes (OSC 52).
struct ClipboardWrites {
    explicit ClipboardWrites(TerminalEmulator &emulator)
    {
        QObject::connect(&emulator, &TerminalEmulator::clipboardWriteRequested,
                         [this](ClipboardTarget target, const QString &text) { writes.emplace_back(target, text); });
    }
    std::vector<std::pair<ClipboardTarget, QString>> writes;
};

// However the output is cut (a pty read may end anywhere, a terminator's ESC and backslash
// included), a program's text reaches its selections whole, bad or empty payloads and read
// requests reach nothing, and nothing is ever answered.
TEST(TerminalEmulator, PassesOnWhatAProgramPutsOnItsSelectionsWhereverTheOutputIsCut)
{
    using T = ClipboardTarget;
    const QString hello = QString::fromUtf8("héllo");
    const struct {
        const char *name;
        QByteArray output;
        std::vector<std::pair<T, QString>> writes;
    } cases[] = {
        {"clipboard, BEL", "\x1b]52;c;aMOpbGxv\x07", {{T::clipboard, hello}}},
        {"no letter, ST", "\x1b]52;;aMOpbGxv\x1b\\", {{T::clipboard, hello}}},
        {"PRIMARY", "\x1b]52;p;aMOpbGxv\x07", {{T::primary, hello}}},
        {"the selection", "\x1b]52;s;aMOpbGxv\x1b\\", {{T::primary, hello}}},
        {"both", "\x1b]52;pc;aMOpbGxv\x07", {{T::clipboard, hello}, {T::primary, hello}}},
        {"padded", "\x1b]52;c;aGk=\x07\x1b]52;c;aA==\x07", {{T::clipboard, "hi"}, {T::clipboard, "h"}}},
        {"unpadded", "\x1b]52;c;aGk\x07\x1b]52;c;aA\x1b\\", {{T::clipboard, "hi"}, {T::clipboard, "h"}}},
        {"base64 over lines", "\x1b]52;c;aMOp\r\nbGxv\x07", {{T::clipboard, hello}}},
        {"read request", "\x1b]52;c;?\x07\x1b]52;p;?\x1b\\", {}},
        {"empty", "\x1b]52;c;\x07\x1b]52;c\x07", {}},
        {"bad base64", "\x1b]52;c;aGk=*aGk=\x07\x1b]52;c;aG k=\x07", {}},
        {"secondary only", "\x1b]52;q;aGk=\x07", {}},
        {"cut buffers beside", "\x1b]52;c07;aGk=\x07", {{T::clipboard, "hi"}}},
        {"cancelled, then another", "\x1b]52;c;aMOp\x18\x1b]52;c;aGk=\x07", {{T::clipboard, "hi"}}},
    };
    for (const auto &c : cases) {
        for (qsizetype cut = 0; cut <= c.output.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << c.name << ", cut at " << cut);
            Term t(100, 20, 4);
            ClipboardWrites seen(t.emulator);
            t.emulator.write(QByteArrayView(c.output).first(cut));
            t.emulator.write(QByteArrayView(c.output).sliced(cut));
            EXPECT_EQ(seen.writes, c.writes);
            EXPECT_TRUE(t.take().isEmpty());
        }
    }
}

TEST(TerminalEmulator, TakesAClipboardTextUpToItsLimitAndDropsALongerOneWhole)
{
    constexpr qsizetype limit = TerminalEmulator::maxClipboardBytes;
    static_assert(limit == 1 << 20);
    // As a pty gives it: in pieces of a few KiB.
    const auto put = [](TerminalEmulator &emulator, const QByteArray &text) {
        const QByteArray output = "\x1b]52;c;" + text.toBase64() + "\x07";
        for (qsizetype at = 0; at < output.size(); at += 4096)
            emulator.write(QByteArrayView(output).sliced(at, std::min<qsizetype>(4096, output.size() - at)));
    };
    Term t;
    ClipboardWrites seen(t.emulator);
    put(t.emulator, QByteArray(limit, 'x'));
    ASSERT_EQ(seen.writes.size(), 1u);
    EXPECT_TRUE(seen.writes[0].second == QString(limit, u'x')) << seen.writes[0].second.size();

    seen.writes.clear();
    put(t.emulator, QByteArray(limit + 1, 'y'));
    EXPECT_TRUE(seen.writes.empty());
    // Neither a cut text nor a stuck state: the next one goes through.
    put(t.emulator, "next");
    EXPECT_EQ(seen.writes, (std::vector<std::pair<ClipboardTarget, QString>>{{ClipboardTarget::clipboard, "next"}}));
}

// Program output that corrupted memory, crashed or hung libvterm. Each case ends with text written
// on a new line and read back, so the emulator is known to keep working.
TEST(TerminalEmulator, KeepsWorkingAfterOutputThatBrokeTheLibrary)
{
    struct Case {
        const char *name;
        int columns;
        int rows;
        QByteArray before;
        QSize resizeTo; // none when empty
        QByteArray after;
    };
    const QByteArray sixteenZeros = QByteArray("0;").repeated(15) + "0";
    const QByteArray wideMarks = QByteArray("\xea\xb0\x80") + QByteArray("\xe3\x82\x99").repeated(5); // 가 and U+3099
    const Case cases[] = {
        {"17 SGR parameters", 80, 24, "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17m", {}, {}},
        {"19 semicolons", 80, 24, "\x1b[;;;;;;;;;;;;;;;;;;;H", {}, {}},
        {"40 parameters with sub-parameters", 80, 24, "\x1b[" + QByteArray("38:2:1:2:3;").repeated(8) + "m", {}, {}},
        {"colour as the 16th parameter", 80, 24, "\x1b[" + sixteenZeros.left(29) + ";38m", {}, {}},
        {"sub-parameter on the 16th parameter", 80, 24, "\x1b[" + sixteenZeros + ":5:1;1m", {}, {}},
        {"huge parameter values", 80, 24, "x\x1b[99999999999999999999C\x1b[99999999999b\x1b]99999999999;t\x07", {}, {}},
        {"repeat with nothing to repeat", 80, 24, "\x1b[5b", {}, {}},
        {"wide character on the narrowest screen", 1, 1, "\xea\xb0\x80\xea\xb0\x80", {}, {}},
        {"wide combining marks on a narrow screen", 10, 5, wideMarks, {}, {}},
        {"wide character on a double-width line", 2, 3, "\x1b#6\xea\xb0\x80", {}, {}},
        {"C1 controls as UTF-8 text", 80, 24, "\xc2\x80\xc2\x85", {}, {}},
        {"string cut after ESC and controls", 80, 24, "\x1bP$q", {}, QByteArray("\0\0\x1b\0\x0e", 5)},
        {"status request with high bytes", 80, 24, "\x1bP$q\xf7\xff\x1b\\", {}, {}},
        {"resize down to one row", 80, 24, "a\r\nb\r\nc", QSize(80, 1), {}},
        {"resize to nothing", 80, 24, "abc", QSize(0, 0), {}},
        {"resize after the alignment test", 80, 24, "\x1b#8", QSize(1, 1), "\x1b#8"},
        {"cursor saved before the screen shrank", 80, 24,
         "\x1b[20;70H\x1b"
         "7",
         QSize(10, 5),
         "\x1b"
         "8x"},
        {"margins below the shrunk screen", 80, 24, "\x1b[10;20r", QSize(80, 5), "\n\n\n\n\n\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Term t(100, c.columns, c.rows);
        t.emulator.write(QByteArrayView(c.before));
        if (c.resizeTo.isValid())
            t.emulator.resize(c.resizeTo.width(), c.resizeTo.height());
        t.emulator.write(QByteArrayView(c.after));
        t.emulator.write(QByteArrayView("\x1b[0m\r\nok"));
        EXPECT_GE(t.emulator.columns(), 2);
        EXPECT_GE(t.emulator.rows(), 2);
        const int row = t.emulator.scrollbackCount() + t.emulator.cursorRow();
        EXPECT_TRUE(t.text(row).startsWith(u"ok")) << t.text(row).toStdString();
    }
}

TEST(TerminalEmulator, IsNeverSmallerThanTwoByTwo)
{
    TerminalEmulator tiny(100, 0, 1);
    EXPECT_EQ(tiny.columns(), 2);
    EXPECT_EQ(tiny.rows(), 2);
    EXPECT_EQ(tiny.line(0).cellCount(), 2);

    Term t;
    std::vector<std::pair<int, int>> resizes;
    t.emulator.onResize = [&](int c, int r) { resizes.emplace_back(c, r); };
    t.emulator.resize(1, 1);
    t.emulator.resize(-5, 0); // the same size as taken
    t.emulator.resize(3, 2);
    EXPECT_EQ(resizes, (std::vector<std::pair<int, int>>{{2, 2}, {3, 2}}));
    EXPECT_EQ(t.emulator.lineCount(), t.emulator.scrollbackCount() + 2);
}

TEST(TerminalEmulator, MergesDamageIntoOneRectangleOfCells)
{
    Term t(1000, 20, 5);
    t.emulator.takeDamage();
    t.emulator.write(QByteArrayView("\x1b[2;3Hab\x1b[4;8Hcd"));
    TerminalDamage d = t.emulator.takeDamage();
    EXPECT_EQ(d.firstLine, 1);
    EXPECT_EQ(d.lastLine, 3);
    EXPECT_EQ(d.firstColumn, 2);
    EXPECT_EQ(d.lastColumn, 8);
    EXPECT_EQ(d.scrolledLines, 0);
    EXPECT_TRUE(d.cursorMoved);
    EXPECT_TRUE(t.emulator.takeDamage().isEmpty());

    // A wide character changes both its cells.
    t.emulator.write(QStringLiteral("\x1b[1;5H한\x1b[4;10H"));
    d = t.emulator.takeDamage();
    EXPECT_EQ(d.firstLine, 0);
    EXPECT_EQ(d.lastLine, 0);
    EXPECT_EQ(d.firstColumn, 4);
    EXPECT_EQ(d.lastColumn, 5);

    t.emulator.write(QByteArrayView("\r\n\r\n\r\n"));
    d = t.emulator.takeDamage();
    EXPECT_EQ(d.scrolledLines, 2);
    EXPECT_TRUE(lineText(t.emulator.line(1)).text.startsWith(u"  ab"));

    // Rows damaged before a shrinking resize do not outlive it.
    t.emulator.write(QByteArrayView("\x1b[5;1Hz"));
    t.emulator.resize(20, 2);
    d = t.emulator.takeDamage();
    EXPECT_TRUE(d.everything);
    EXPECT_LT(d.lastLine, t.emulator.lineCount());
}

TEST(TerminalEmulator, FindsLinksAfterWideCharacters)
{
    Term t(100, 60, 5);
    t.emulator.write(QStringLiteral("설명서 (https://docs.example/가이드). 끝"));
    const auto link = linkAt(t.emulator, 0, 10);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->url, QStringLiteral("https://docs.example/가이드"));
    EXPECT_EQ(link->startColumn, 8); // three Hangul characters of two cells, a space, a bracket
    EXPECT_EQ(link->endColumn, 8 + 21 + 6);
    EXPECT_FALSE(linkAt(t.emulator, 0, 35)); // the closing bracket
    EXPECT_FALSE(linkAt(t.emulator, 0, 36)); // the full stop
}

} // namespace
} // namespace vt

namespace vt {
namespace {

// The link target of each of a row's first cells: "" for none.
std::vector<QString> linkTargets(const TerminalEmulator &emulator, int row, int columns)
{
    std::vector<QString> out;
    for (int c = 0; c < columns; ++c)
        out.push_back(emulator.linkTarget(emulator.line(row).cell(c).link));
    return out;
}

TEST(TerminalEmulatorLinks, MarksTheCellsBetweenALinksStartAndEndWhetherTheBytesComeWholeOrOneByOne)
{
    const QString a = QStringLiteral("https://a.example/x?q=1;2");
    const QString b = QStringLiteral("https://b.example/");
    const QByteArray longest = "https://c.example/" + QByteArray(2048 - 18, 'x');
    const QString none;
    struct Case {
        const char *name;
        QByteArray bytes;
        std::vector<QString> targets; // of cells 0 .. 3
    };
    const Case cases[] = {
        {"ST", "\x1b]8;;https://a.example/x?q=1;2\x1b\\ab\x1b]8;;\x1b\\c", {a, a, none, none}},
        {"BEL, parameters with an id",
         "\x1b]8;id=7:k=v;https://a.example/x?q=1;2\x07"
         "ab\x1b]8;;\x07"
         "c",
         {a, a, none, none}},
        {"a colour reset inside keeps it",
         "\x1b]8;;https://b.example/\x07\x1b[1ma\x1b[0mb\x1b]8;;\x07"
         "c",
         {b, b, none, none}},
        {"one link after another",
         "\x1b]8;;https://a.example/x?q=1;2\x07"
         "a\x1b]8;;https://b.example/\x07"
         "b\x1b]8;;\x07"
         "c",
         {a, b, none, none}},
        {"2048 bytes",
         "\x1b]8;;" + longest
             + "\x07"
               "ab\x1b]8;;\x07",
         {QString::fromLatin1(longest), QString::fromLatin1(longest), none, none}},
        {"2049 bytes: plain, and the link before ends",
         "\x1b]8;;https://b.example/\x07"
         "a\x1b]8;;"
             + longest
             + "x\x07"
               "bc",
         {b, none, none, none}},
        {"parameters too long",
         "\x1b]8;;https://b.example/\x07"
         "a\x1b]8;"
             + QByteArray(300, 'p')
             + ";https://a.example/\x07"
               "b",
         {b, none, none, none}},
        {"a space in the URI",
         "\x1b]8;;https://b.example/\x07"
         "a\x1b]8;;https://a.example/ x\x07"
         "b",
         {b, none, none, none}},
        {"UTF-8 in the URI",
         "\x1b]8;;https://a.example/\xea\xb0\x80\x07"
         "b",
         {none, none, none, none}},
        {"no separator changes nothing",
         "\x1b]8;;https://b.example/\x07"
         "a\x1b]8;https://a.example/\x07"
         "b\x1b]8\x07"
         "c",
         {b, b, b, none}},
        {"cut short by another sequence",
         "\x1b]8;;https://b.example/\x07"
         "a\x1b]8;;https://a.example/\x1b[1mb",
         {b, b, b, b}},
        {"cancelled",
         "\x1b]8;;https://b.example/\x07"
         "a\x1b]8;;https://a.example/\x18"
         "b",
         {b, b, none, none}},
        {"a reset ends it",
         "\x1b]8;;https://b.example/\x07"
         "a\x1b"
         "cb",
         {none, none, none, none}},
        {"an erase takes it off",
         "\x1b]8;;https://b.example/\x07"
         "abc\x1b[2D\x1b[K",
         {b, none, none, none}},
        {"plain text over it",
         "\x1b]8;;https://b.example/\x07"
         "abc\x1b]8;;\x07\rxy",
         {none, none, b, none}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool byteByByte : {false, true}) {
            SCOPED_TRACE(byteByByte ? "byte by byte" : "whole");
            Term t(100, 20, 4);
            t.write(c.bytes, byteByByte);
            EXPECT_EQ(linkTargets(t.emulator, 0, 4), c.targets);
        }
    }
}

TEST(TerminalEmulatorLinks, AnswersTheMarkedLinkOverItsCellsAndTheWebAddressElsewhere)
{
    Term t(100, 40, 4);
    t.emulator.write(QByteArrayView("see \x1b]8;id=1;file:///etc/hosts\x1b\\\xea\xb0\x80 doc\x1b]8;;\x1b\\ "
                                    "\x1b]8;;ssh://h\x1b\\https://w.example\x1b]8;;\x1b\\"));
    const TerminalLink marked{QStringLiteral("file:///etc/hosts"), 0, 4, 10, true};
    for (const int column : {4, 5, 9}) // the wide character's halves and the last cell
        EXPECT_EQ(linkAt(t.emulator, 0, column), marked) << column;
    EXPECT_FALSE(linkAt(t.emulator, 0, 3));
    EXPECT_FALSE(linkAt(t.emulator, 0, 10));
    // A marked link refused falls back to the web address its text shows.
    const auto noSsh = [](const QString &url) { return !url.startsWith(u"ssh:"); };
    EXPECT_EQ(linkAt(t.emulator, 0, 12, noSsh), (TerminalLink{QStringLiteral("https://w.example"), 0, 11, 28}));
    EXPECT_EQ(linkAt(t.emulator, 0, 12)->url, QStringLiteral("ssh://h"));
    // The text is what it was.
    EXPECT_TRUE(t.text(0).startsWith(QStringLiteral("see 가 doc https://w.example ")));
}

TEST(TerminalEmulatorLinks, KeepsLinksThroughTheScrollbackResizesTheAlternateScreenAndAClear)
{
    const QString a = QStringLiteral("https://a.example/");
    const QString b = QStringLiteral("https://b.example/");
    Term t(100, 20, 4);
    t.emulator.write(QByteArrayView("\x1b]8;;https://a.example/\x07one\x1b]8;;\x07\r\n"
                                    "two \x1b]8;;https://b.example/\x07link\x1b]8;;\x07\r\n\r\n\r\n\r\n"));
    ASSERT_EQ(t.emulator.scrollbackCount(), 2);
    EXPECT_EQ(linkAt(t.emulator, 0, 1), (TerminalLink{a, 0, 0, 3, true}));
    EXPECT_EQ(linkAt(t.emulator, 1, 5), (TerminalLink{b, 1, 4, 8, true}));

    // Taller: both come back onto the screen; narrower: they stay with their text.
    t.emulator.resize(20, 8);
    ASSERT_EQ(t.emulator.scrollbackCount(), 0);
    EXPECT_EQ(linkAt(t.emulator, 1, 5), (TerminalLink{b, 1, 4, 8, true}));
    t.emulator.resize(6, 8);
    const auto hits = searchTerminal(t.emulator, QStringLiteral("li"));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(linkAt(t.emulator, hits[0].row, hits[0].startColumn)->url, b);
    t.emulator.resize(20, 4);

    // The alternate screen's links are its own; the normal screen's are back after it.
    t.emulator.write(QByteArrayView("\x1b[?1049h\x1b[H\x1b]8;;https://alt.example/\x07"
                                    "alt\x1b]8;;\x07"));
    EXPECT_EQ(linkAt(t.emulator, 0, 0)->url, QStringLiteral("https://alt.example/"));
    t.emulator.write(QByteArrayView("\x1b[?1049l"));
    EXPECT_EQ(linkAt(t.emulator, 1, 5)->url, b);

    // A clear keeps the cursor's line with its link.
    t.emulator.write(QByteArrayView("\x1b]8;;https://a.example/\x07kept"));
    t.emulator.clearKeepingCursorLine();
    EXPECT_EQ(linkAt(t.emulator, 0, 0), (TerminalLink{a, 0, 0, 4, true}));
    EXPECT_EQ(t.emulator.lineCount(), 4);
}

// More links than ids: each cell either shows its own link or none, never another's, and the
// newest links always work.
TEST(TerminalEmulatorLinks, GivesIdsAgainOnlyOnceNoCellCarriesThem)
{
    for (const int maxLines : {50, 20000}) { // the old ones trimmed, or all of them kept
        SCOPED_TRACE(maxLines);
        Term t(maxLines, 30, 5);
        const int count = 2 * LinkTable::capacity + 100;
        QByteArray out;
        for (int i = 0; i < count; ++i)
            out += "\x1b]8;;https://e.example/" + QByteArray::number(i) + "\x07L" + QByteArray::number(i)
                   + "\x1b]8;;\x07\r\n";
        t.emulator.write(QByteArrayView(out));
        int linked = 0;
        for (int line = 0; line < t.emulator.lineCount(); ++line) {
            const QString text = t.text(line).trimmed();
            if (text.isEmpty())
                continue;
            const QString url = t.emulator.linkTarget(t.emulator.line(line).cell(0).link);
            if (url.isEmpty())
                continue;
            ++linked;
            ASSERT_EQ(url, QStringLiteral("https://e.example/") + text.mid(1)) << line;
        }
        EXPECT_GE(linked, std::min(t.emulator.lineCount() - 1, LinkTable::capacity * 3 / 4));
        const int last = t.emulator.lineCount() - 2;
        EXPECT_EQ(linkAt(t.emulator, last, 0)->url, QStringLiteral("https://e.example/%1").arg(count - 1));
    }
}

TEST(TerminalEmulatorFrames, AFrameReachesTheScreenWholeAndIsAnsweredAsUnderstood)
{
    Term t(100, 20, 4);
    QSignalSpy changed(&t.emulator, &TerminalEmulator::contentChanged);
    // Programs ask whether the mode is understood before they use it.
    t.emulator.write(QByteArrayView("old\x1b[?2026$p"));
    EXPECT_EQ(t.take(), QByteArray("\x1b[?2026;2$y"));
    changed.clear();

    // A redraw that arrives in three reads: the screen keeps the old frame until the end.
    t.emulator.write(QByteArrayView("\x1b[?2026h\x1b[H\x1b[2J"));
    t.emulator.write(QByteArrayView("new \x1b[?2026$p"));
    EXPECT_TRUE(t.text(0).startsWith(QStringLiteral("old")));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(t.take(), QByteArray()); // answered in order, once the frame is parsed
    t.emulator.write(QByteArrayView("frame\x1b[?2026l"));
    EXPECT_EQ(t.text(0).trimmed(), QStringLiteral("new frame"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(t.take(), QByteArray("\x1b[?2026;1$y"));

    // A read that ends one frame and begins the next shows the finished one.
    t.emulator.write(QByteArrayView("\x1b[?2026h\x1b[Hsecond\x1b[K\x1b[?2026l\x1b[?2026h\x1b[Hthi"));
    EXPECT_EQ(t.text(0).trimmed(), QStringLiteral("second"));
    t.emulator.write(QByteArrayView("rd\x1b[K\x1b[?2026l"));
    EXPECT_EQ(t.text(0).trimmed(), QStringLiteral("third"));

    // A resize shows what was held, then the program draws for the new size.
    t.emulator.write(QByteArrayView("\x1b[?2026h\x1b[2;1Hheld"));
    EXPECT_EQ(t.text(1).trimmed(), QString());
    t.emulator.resize(30, 4);
    EXPECT_EQ(t.text(1).trimmed(), QStringLiteral("held"));
    // So does the person's clear, which then clears it.
    t.emulator.write(QByteArrayView("\x1b[?2026h\r\n\r\nbelow"));
    t.emulator.clearKeepingCursorLine();
    EXPECT_EQ(t.text(0).trimmed(), QStringLiteral("below"));
}

TEST(TerminalEmulatorFrames, AFrameWithoutItsEndIsShownAfterAWhile)
{
    // A program that died within a frame: the shell's prompt after it is not held for good.
    Term t(100, 20, 4);
    QSignalSpy changed(&t.emulator, &TerminalEmulator::contentChanged);
    t.emulator.write(QByteArrayView("\x1b[?2026hpartial\r\n$ "));
    EXPECT_EQ(changed.count(), 0);
    ASSERT_TRUE(changed.wait(10'000));
    EXPECT_EQ(t.text(0).trimmed(), QStringLiteral("partial"));
    EXPECT_EQ(t.text(1).trimmed(), QStringLiteral("$"));
    // Output after it goes straight on.
    t.emulator.write(QByteArrayView("ls"));
    EXPECT_EQ(t.text(1).trimmed(), QStringLiteral("$ ls"));
}

TEST(TerminalEmulator, PassesOnTheNoticesProgramsAskForWholeOrByteByByte)
{
    const QByteArray out = "before\x1b]9;Build finished\x07"
                           "\x1b]9;4;1;50\x1b\\"
                           "\x1b]777;notify;Claude;Waiting for input\x1b\\"
                           "\x1b]777;precmd\x07"
                           "\x1b]9;" + QByteArray(5000, 'x') + "\x07" "after";
    for (const bool byteByByte : {false, true}) {
        SCOPED_TRACE(byteByByte);
        Term t(100, 40, 4);
        std::vector<ProgramNotice> notices;
        t.emulator.onNotice = [&](const ProgramNotice &n) { notices.push_back(n); };
        t.write(out, byteByByte);
        ASSERT_EQ(notices.size(), 3u);
        EXPECT_EQ(notices[0].body, QStringLiteral("Build finished"));
        EXPECT_EQ(notices[1].title, QStringLiteral("Claude"));
        EXPECT_EQ(notices[1].body, QStringLiteral("Waiting for input"));
        EXPECT_EQ(notices[2].body, QString(maxNoticeBody, u'x') + u'…');
        EXPECT_EQ(t.text(0).trimmed(), QStringLiteral("beforeafter")); // the text is untouched
    }
}

// Progress reports (OSC 9;4) reach the hook in order, repeats included, beside the notices that
// share OSC 9; a hard reset ends a progress, a soft one leaves it, and a malformed report or one
// cut at the limit changes nothing.
TEST(TerminalEmulator, PassesOnProgressReportsUntilAResetWholeOrByteByByte)
{
    const QByteArray cut = "\x1b]9;4;1;" + QByteArray(5000, '5') + "\x07"; // past the kept bytes
    const QByteArray out = "\x1b]9;4;1;40\x07"
                           "\x1b]9;4;1;40\x1b\\"
                           "\x1b]9;Build done\x07"
                           "\x1b[!p" // the value outlives a soft reset: the error keeps it
                           "\x1b]9;4;2\x1b\\"
                           "\x1b]9;4;9;9\x07"
                           + cut
                           + "\x1b]9;4;3\x07"
                             "before\033c\033c"
                             "\x1b]9;4;4\x07"
                             "\x1b]9;4;0\x07"
                             "after";
    using P = ProgramProgress;
    using S = ProgressState;
    const std::vector<P> expected = {
        {S::normal, 40}, {S::normal, 40}, {S::error, 40}, {S::indeterminate, 0}, {}, {S::paused, 100}, {}};
    for (const bool byteByByte : {false, true}) {
        SCOPED_TRACE(byteByByte);
        Term t(100, 40, 4);
        std::vector<P> reports;
        std::vector<ProgramNotice> notices;
        t.emulator.onProgress = [&](const P &p) { reports.push_back(p); };
        t.emulator.onNotice = [&](const ProgramNotice &n) { notices.push_back(n); };
        t.write(out, byteByByte);
        EXPECT_EQ(reports, expected);
        EXPECT_EQ(t.emulator.progress(), P{});
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].body, QStringLiteral("Build done"));
        EXPECT_EQ(t.text(0).trimmed(), QStringLiteral("after")); // the reset cleared "before"
    }
}

TEST(TerminalEmulator, AProgressClearedByItsOwnerIsToldOnce)
{
    Term t;
    std::vector<ProgramProgress> reports;
    t.emulator.onProgress = [&](const ProgramProgress &p) { reports.push_back(p); };
    t.emulator.clearProgress(); // none shown: nothing to tell
    t.emulator.write(QByteArrayView("\x1b]9;4;1;75\x07"));
    t.emulator.clearProgress();
    t.emulator.clearProgress();
    EXPECT_EQ(reports, (std::vector<ProgramProgress>{{ProgressState::normal, 75}, {}}));
    // An error after it knows no value: the bar is full.
    t.emulator.write(QByteArrayView("\x1b]9;4;2\x07"));
    EXPECT_EQ(t.emulator.progress(), (ProgramProgress{ProgressState::error, 100}));
}

TEST(TerminalEmulator, AnswersColourQueriesOnlyOnceItKnowsTheColours)
{
    Term t;
    t.emulator.write(QByteArrayView("\x1b]11;?\x07"));
    EXPECT_EQ(t.take(), QByteArray()); // no view has told it yet
    t.emulator.setReportedColors(0xeeddcc, 0x1e2030, 0x0080ff);
    for (const bool byteByByte : {false, true}) {
        SCOPED_TRACE(byteByByte);
        const QByteArray asks = "\x1b]11;?\x07\x1b]12;?\x1b\\\x1b]11;#ffffff\x07\x1b]10;?;?;?;?\x07";
        t.write(asks, byteByByte);
        EXPECT_EQ(t.take(), QByteArray("\x1b]11;rgb:1e1e/2020/3030\x1b\\"
                                       "\x1b]12;rgb:0000/8080/ffff\x1b\\"
                                       "\x1b]10;rgb:eeee/dddd/cccc\x1b\\"
                                       "\x1b]11;rgb:1e1e/2020/3030\x1b\\"
                                       "\x1b]12;rgb:0000/8080/ffff\x1b\\"));
    }
}

TEST(TerminalEmulator, TellsWhetherTheColoursAreLightOrDarkAndReportsTheirChange)
{
    Term t;
    t.emulator.write(QByteArrayView("\x1b[?996n"));
    EXPECT_EQ(t.take(), QByteArray()); // not known yet
    t.emulator.setReportedColors(0xeeeeee, 0x101010, 0xffffff);
    t.emulator.write(QByteArrayView("\x1b[?996n\x1b[?2031$p"));
    EXPECT_EQ(t.take(), QByteArray("\x1b[?997;1n\x1b[?2031;2$y"));
    // A program that follows the scheme hears of a change at once, and of nothing else.
    t.emulator.write(QByteArrayView("\x1b[?2031h"));
    t.emulator.setReportedColors(0x202020, 0xfafaf5, 0x000000);
    EXPECT_EQ(t.take(), QByteArray("\x1b[?997;2n"));
    t.emulator.setReportedColors(0x202020, 0xffffff, 0x000000);
    EXPECT_EQ(t.take(), QByteArray());
    t.emulator.write(QByteArrayView("\x1b[?2031l"));
    t.emulator.setReportedColors(0xeeeeee, 0x101010, 0xffffff);
    EXPECT_EQ(t.take(), QByteArray());
}

TEST(TerminalEmulator, KeepsTheKeyboardProtocolsFlagsPerScreenAndAResetClearsThem)
{
    Term t;
    const auto flags = [&] {
        t.emulator.write(QByteArrayView("\x1b[?u"));
        return t.take();
    };
    EXPECT_EQ(flags(), QByteArray("\x1b[?0u"));
    t.emulator.write(QByteArrayView("\x1b[>1u"));
    EXPECT_EQ(flags(), QByteArray("\x1b[?1u"));
    t.emulator.write(QByteArrayView("\x1b[>31u")); // more than is supported: disambiguation only
    EXPECT_EQ(flags(), QByteArray("\x1b[?1u"));
    t.emulator.write(QByteArrayView("\x1b[=0;1u"));
    EXPECT_EQ(flags(), QByteArray("\x1b[?0u"));
    t.emulator.write(QByteArrayView("\x1b[=1;2u\x1b[<u"));
    EXPECT_EQ(flags(), QByteArray("\x1b[?1u")); // the first push's
    t.emulator.write(QByteArrayView("\x1b[<5u"));
    EXPECT_EQ(flags(), QByteArray("\x1b[?0u"));
    // The alternate screen has its own: an editor's flags go when it leaves.
    t.emulator.write(QByteArrayView("\x1b[>1u\x1b[?1049h"));
    EXPECT_EQ(flags(), QByteArray("\x1b[?0u"));
    t.emulator.write(QByteArrayView("\x1b[>1u\x1b[=1;3u"));
    EXPECT_EQ(flags(), QByteArray("\x1b[?0u"));
    t.emulator.write(QByteArrayView("\x1b[?1049l"));
    EXPECT_EQ(flags(), QByteArray("\x1b[?1u"));
    // Pushed past the stack's depth: the oldest go, and popping them all ends at none.
    for (int i = 0; i < 12; ++i)
        t.emulator.write(QByteArrayView("\x1b[>1u"));
    t.emulator.write(QByteArrayView("\x1b[<12u"));
    EXPECT_EQ(flags(), QByteArray("\x1b[?0u"));
    // "reset" after a program that died with them on.
    t.emulator.write(QByteArrayView("\x1b[>1u\x1b" "c"));
    EXPECT_EQ(flags(), QByteArray("\x1b[?0u"));
}

TEST(TerminalEmulator, DisambiguatedKeysAsTheProgramAskedForThem)
{
    struct Case {
        const char *name;
        int key;
        Qt::KeyboardModifiers mods;
        QString text;
        QByteArray bytes;
    };
    const auto none = Qt::NoModifier;
    const auto shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier, alt = Qt::AltModifier;
    const Case cases[] = {
        {"Escape", Qt::Key_Escape, none, QStringLiteral("\x1b"), "\x1b[27u"},
        {"Enter", Qt::Key_Return, none, QStringLiteral("\r"), "\r"},
        {"Shift-Enter", Qt::Key_Return, shift, QStringLiteral("\r"), "\x1b[13;2u"},
        {"Ctrl-Enter", Qt::Key_Return, ctrl, QStringLiteral("\r"), "\x1b[13;5u"},
        {"Backspace", Qt::Key_Backspace, none, QStringLiteral("\b"), "\x7f"},
        {"Ctrl-Backspace", Qt::Key_Backspace, ctrl, {}, "\x1b[127;5u"},
        {"Tab", Qt::Key_Tab, none, QStringLiteral("\t"), "\t"},
        {"Shift-Tab", Qt::Key_Backtab, shift, {}, "\x1b[9;2u"},
        {"Ctrl-C", Qt::Key_C, ctrl, QStringLiteral("\x03"), "\x1b[99;5u"},
        {"Ctrl-Shift-A", Qt::Key_A, ctrl | shift, {}, "\x1b[97;6u"},
        {"Ctrl-[", Qt::Key_BracketLeft, ctrl, {}, "\x1b[91;5u"},
        {"Ctrl-Space", Qt::Key_Space, ctrl, {}, "\x1b[32;5u"},
        {"Alt-b", Qt::Key_B, alt, QStringLiteral("b"), "\x1b[98;3u"},
        {"Alt on a Cyrillic layout", 0x424, alt, QStringLiteral("ф"), "\x1b[1092;3u"},
        {"Alt that composed a character types it", Qt::Key_B, alt, QStringLiteral("∫"), "\xe2\x88\xab"},
        {"a letter", Qt::Key_A, none, QStringLiteral("a"), "a"},
        {"Shift and a letter", Qt::Key_A, shift, QStringLiteral("A"), "A"},
        {"Hangul", Qt::Key_unknown, none, QStringLiteral("한"), "\xed\x95\x9c"},
        {"Up", Qt::Key_Up, none, {}, "\x1b[A"},
        {"Ctrl-Left", Qt::Key_Left, ctrl, {}, "\x1b[1;5D"},
        {"F5", Qt::Key_F5, none, {}, "\x1b[15~"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Term t;
        t.emulator.write(QByteArrayView("\x1b[>1u"));
        EXPECT_TRUE(t.emulator.keyPress(c.key, c.mods, c.text));
        EXPECT_EQ(t.take(), c.bytes);
    }
}

} // namespace
} // namespace vt
