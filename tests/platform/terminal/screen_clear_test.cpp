// Rows joined by autowrap, as copy sees them, and the local clear down to the cursor's line.

#include "domain/terminal/terminal_controller.h"
#include "domain/terminal/terminal_text.h"
#include "platform/terminal/terminal_emulator.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vt::screen_clear_test {
namespace {

// Pairs an emulator with everything it sends back to the program, so a test can write output in,
// then check the rows, the copied text and the bytes sent. The hook captures this, so an instance
// has to stay where it was built.
struct Term {
    Term(int columns, int rows, int maxLines = 1000)
        : emulator(maxLines, columns, rows)
    {
        emulator.onOutput = [this](const QByteArray &bytes) { sent += bytes; };
    }
    // Selects from the first scrollback line to the last screen row and reads it through the
    // controller, so line breaks stand where a copy would put them.
    QString all()
    {
        TerminalController controller;
        controller.setSelection(emulator, 0, 0, emulator.lineCount() - 1, emulator.columns());
        return controller.selectedText(emulator);
    }
    QString text(int line) const { return lineText(emulator.line(line)).text.trimmed(); }
    TerminalEmulator emulator;
    QByteArray sent;
};

TEST(WrappedLines, CopyJoinsRowsTheTextWrappedIntoOnScreenAndInTheScrollback)
{
    // At 10 columns, "0123456789ABCD" takes two rows that must join, while exactly ten characters
    // followed by a line break must not. In "01234 6789 BCD" the second space is the eleventh
    // character and so starts the next row.
    const struct {
        const char *name;
        QByteArray output;
        // With 6, the seventh to tenth rows written stay on the screen and both wrapped rows are
        // in the scrollback. With 2, seven rows leave three there, so the last join crosses from
        // "abcdefghij" to "XY" on the screen.
        int scrolled; // lines written after it, to push it into the scrollback
        QString expected;
    } cases[] = {
        {"wrapped on screen", "0123456789ABCD\r\nnext", 0, QStringLiteral("0123456789ABCD\nnext")},
         {"full width, then a line break", "0123456789\r\nnext", 0, QStringLiteral("0123456789\nnext")},
          {"space at the wrap", "01234 6789 BCD\r\nnext", 0, QStringLiteral("01234 6789 BCD\nnext")},
           {"twice wrapped", "0123456789abcdefghijXY\r\nnext", 0, QStringLiteral("0123456789abcdefghijXY\nnext")},
            {"wrapped in the scrollback", "0123456789ABCD\r\nnext", 6, QStringLiteral("0123456789ABCD\nnext")},
             {"split across scrollback and screen", "0123456789abcdefghijXY\r\nnext", 2,
              QStringLiteral("0123456789abcdefghijXY\nnext")},
            };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Term t(10, 4);
        t.emulator.write(QByteArrayView("top\r\n"));
        t.emulator.write(QByteArrayView(c.output));
        for (int i = 0; i < c.scrolled; ++i)
            t.emulator.write(QByteArrayView("\r\nx"));
        const QString all = t.all();
        // Only the start is compared, since the pushing lines and blank rows may follow.
        EXPECT_TRUE(all.startsWith(QStringLiteral("top\n") + c.expected)) << all.toStdString();
    }
}

TEST(WrappedLines, AScrollOfSeveralLinesAtOnceJoinsOnlyItsLastRowToWhatFollows)
{
    // SU 3 pushes three rows in one go; libvterm has moved its marks by then, so only the last of
    // them learns that the row after it goes on from it.
    Term t(10, 6);
    // Five of the six rows are used, so nothing has scrolled yet and the count of 3 comes from SU
    // alone.
    t.emulator.write(QByteArrayView("x\r\ny\r\n0123456789AB\r\nend"));
    t.emulator.write(QByteArrayView("\x1b[3S"));
    ASSERT_EQ(t.emulator.scrollbackCount(), 3);
    EXPECT_TRUE(t.all().startsWith(QStringLiteral("x\ny\n0123456789AB\nend"))) << t.all().toStdString();
}

TEST(ClearKeepingCursorLine, LeavesOnlyTheCursorsLineOnTopAndTellsTheProgramNothing)
{
    Term t(20, 5);
    // Thirty lines and the prompt make 31 rows: 26 in the scrollback, with the prompt on the
    // bottom row.
    for (int i = 1; i <= 30; ++i)
        t.emulator.write(QString::number(i) + QStringLiteral("\r\n"));
    t.emulator.write(QByteArrayView("$ ls -"));
    ASSERT_GT(t.emulator.scrollbackCount(), 0);
    t.sent.clear();
    QSignalSpy changed(&t.emulator, &TerminalEmulator::contentChanged);
    t.emulator.clearKeepingCursorLine();
    EXPECT_EQ(changed.size(), 1);
    EXPECT_TRUE(t.sent.isEmpty());
    EXPECT_EQ(t.emulator.scrollbackCount(), 0);
    EXPECT_EQ(t.emulator.lineCount(), 5);
    EXPECT_EQ(t.text(0), QStringLiteral("$ ls -"));
    for (int row = 1; row < 5; ++row)
        EXPECT_EQ(t.text(row), QString()) << row;
    EXPECT_EQ(t.emulator.cursorRow(), 0);
    EXPECT_EQ(t.emulator.cursorColumn(), 6);
    // Output goes on below the kept line, and scrolls into a fresh scrollback.
    t.emulator.write(QByteArrayView("x\r\n1\r\n2\r\n3\r\n4\r\n5"));
    EXPECT_EQ(t.text(0), QStringLiteral("$ ls -x"));
    EXPECT_EQ(t.emulator.scrollbackCount(), 1);
}

TEST(ClearKeepingCursorLine, OnTheFirstLineOnlyTheScrollbackGoesAndTheAlternateScreenStays)
{
    Term first(20, 5);
    // CUP counts from 1, so the cursor ends on row 0, column 2, above "below".
    first.emulator.write(QByteArrayView("$ \x1b[2;1Hbelow\x1b[1;3H"));
    first.emulator.clearKeepingCursorLine();
    EXPECT_EQ(first.text(0), QStringLiteral("$"));
    EXPECT_EQ(first.text(1), QStringLiteral("below")); // nothing above the cursor to remove
    EXPECT_EQ(first.emulator.cursorColumn(), 2);

    Term full(20, 5);
    for (int i = 1; i <= 30; ++i)
        full.emulator.write(QString::number(i) + QStringLiteral("\r\n"));
    full.emulator.write(QByteArrayView("\x1b[?1049h\x1b[Hvim screen\x1b[3;4H"));
    full.emulator.clearKeepingCursorLine();
    EXPECT_TRUE(full.emulator.isAltScreen());
    EXPECT_EQ(full.text(0), QStringLiteral("vim screen"));
    // Had the clear acted here, the cursor's row would have moved to the top.
    EXPECT_EQ(full.emulator.cursorRow(), 2);
    full.emulator.write(QByteArrayView("\x1b[?1049l"));
    EXPECT_EQ(full.emulator.scrollbackCount(), 26); // the shell's scrollback is still there
}

} // namespace
} // namespace vt::screen_clear_test
