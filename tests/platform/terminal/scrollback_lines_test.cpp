// A scrollback of N lines keeps N lines above the screen, however tall the screen is and however it
// changes.
#include "domain/terminal/terminal_text.h"
#include "platform/terminal/terminal_emulator.h"

#include <gtest/gtest.h>

namespace vt::scrollback_lines_test {
namespace {

QByteArray numbered(int from, int to)
{
    QByteArray out;
    for (int i = from; i <= to; ++i)
        out += QByteArray::number(i) + "\r\n";
    return out;
}

QString text(const TerminalEmulator &emulator, int line)
{
    return lineText(emulator.line(line)).text.trimmed();
}

TEST(ScrollbackLines, NPrintedLinesAreAllKeptAndTheNextScreenfulDropsOnlyWhatIsPastN)
{
    struct Case {
        int lines;
        int rows;
    };
    // The settings' smallest and largest choices, and the smallest screen.
    for (const Case c : {Case{1000, 24}, Case{100'000, 40}, Case{1000, 2}}) {
        SCOPED_TRACE(testing::Message() << c.lines << " lines, " << c.rows << " rows");
        TerminalEmulator emulator(c.lines, 120, c.rows);
        emulator.setScrollbackLines(c.lines);
        emulator.write(QByteArrayView(numbered(1, c.lines)));
        EXPECT_EQ(text(emulator, 0), QStringLiteral("1"));
        EXPECT_EQ(emulator.trimmedLines(), 0);

        // A screenful more: N above the screen and the screen, the first line past them gone.
        emulator.write(QByteArrayView(numbered(c.lines + 1, c.lines + c.rows)));
        EXPECT_EQ(emulator.scrollbackCount(), c.lines);
        EXPECT_EQ(emulator.lineCount(), c.lines + c.rows);
        EXPECT_EQ(text(emulator, 0), QStringLiteral("2"));
        EXPECT_EQ(text(emulator, emulator.lineCount() - 2), QString::number(c.lines + c.rows));
    }
}

TEST(ScrollbackLines, AChangedScreenOrSettingKeepsTheRule)
{
    TerminalEmulator emulator(200, 40, 10);
    emulator.setScrollbackLines(200);
    emulator.write(QByteArrayView(numbered(1, 400)));
    ASSERT_EQ(emulator.scrollbackCount(), 200);

    // A taller screen takes lines back from the scrollback; output fills it to 200 again, and a
    // shorter screen gives lines to it without going past 200.
    emulator.resize(40, 30);
    EXPECT_EQ(emulator.scrollbackCount(), 180);
    emulator.write(QByteArrayView(numbered(401, 450)));
    EXPECT_EQ(emulator.scrollbackCount(), 200);
    emulator.resize(40, 5);
    EXPECT_EQ(emulator.scrollbackCount(), 200);
    EXPECT_EQ(text(emulator, emulator.lineCount() - 2), QStringLiteral("450"));

    // Fewer lines drop the oldest at once; more keep them and let more in.
    emulator.setScrollbackLines(50);
    EXPECT_EQ(emulator.scrollbackCount(), 50);
    EXPECT_EQ(text(emulator, 0), QStringLiteral("397"));
    emulator.setScrollbackLines(1000);
    emulator.write(QByteArrayView(numbered(451, 460)));
    EXPECT_EQ(emulator.scrollbackCount(), 60);
    EXPECT_EQ(text(emulator, 0), QStringLiteral("397"));

    // A maximum of the whole buffer counts the screen in again.
    emulator.setMaxLines(30);
    EXPECT_EQ(emulator.lineCount(), 30);
}

} // namespace
} // namespace vt::scrollback_lines_test
