/*
 * Exercises a controller's highlights, find marks and selection against a scrollback small enough
 * to overflow within a test. The controller is not told when lines are pushed; each test passes
 * the buffer along with the question, and the answer depends on what the buffer has dropped so
 * far. Ids and the changed signal show which highlights survive a clearing and how often it
 * notifies.
 */
#include "domain/terminal/terminal_controller.h"

#include "support/qt_printers.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vt {
namespace {

// A buffer that drops its oldest lines like a full scrollback does.
class RollingBuffer : public TerminalBuffer
{
public:
    void push(const QString &text)
    {
        TerminalLine line(10);
        int c = 0;
        for (char32_t ch : text.toUcs4())
            line.setCell(c++, TerminalCell{ch, {}, {}, 0, 1, 0});
        m_lines.push_back(line);
        // At most three lines stay. A line's index plus the trimmed count is constant while it is
        // kept: "two" is 1 + 0 at first and 0 + 1 after the fourth push.
        if (m_lines.size() > 3) {
            m_lines.erase(m_lines.begin());
            ++m_trimmed;
        }
    }
    int lineCount() const override { return int(m_lines.size()); }
    const TerminalLine &line(int index) const override { return m_lines[size_t(index)]; }
    qint64 trimmedLines() const override { return m_trimmed; }

private:
    std::vector<TerminalLine> m_lines;
    qint64 m_trimmed = 0;
};

TEST(TerminalController, HighlightsStayOnTheirLineAsOldLinesAreDropped)
{
    RollingBuffer buffer;
    buffer.push(QStringLiteral("one"));
    buffer.push(QStringLiteral("two"));
    TerminalController controller;
    controller.addHighlight(buffer, 1, 0, 3, 0x4DFFAA00);
    const TerminalHighlight h = controller.highlights().front();
    EXPECT_EQ(TerminalController::rowOf(buffer, h.start), 1);
    buffer.push(QStringLiteral("three"));
    buffer.push(QStringLiteral("four")); // "one" dropped
    EXPECT_EQ(TerminalController::rowOf(buffer, h.start), 0);
    buffer.push(QStringLiteral("five")); // "two" dropped
    EXPECT_EQ(TerminalController::rowOf(buffer, h.start), -1);
}

TEST(TerminalController, FindMarksClearOnlyTheirOwnHighlights)
{
    RollingBuffer buffer;
    buffer.push(QStringLiteral("abcabc"));
    TerminalController controller;
    QSignalSpy changed(&controller, &TerminalController::changed);
    // Overlaps the first match at column 0, so clearing by position instead of by id would take it
    // away too.
    const quint64 foreign = controller.addHighlight(buffer, 0, 0, 1, 0xFF0000FF);
    {
        TerminalFindMarks marks;
        for (const SearchHit &hit : searchTerminal(buffer, QStringLiteral("abc")))
            marks.mark(controller, buffer, hit, 0x4DFFAA00);
        EXPECT_EQ(marks.count(), 2);
        EXPECT_EQ(controller.highlights().size(), 3u);
        // Forgets the signals from adding, so the count below covers the clearing alone.
        changed.clear();
        marks.clear();
        EXPECT_EQ(changed.count(), 1); // one repaint for the whole clearing
        EXPECT_EQ(marks.count(), 0);
        ASSERT_EQ(controller.highlights().size(), 1u);
        EXPECT_EQ(controller.highlights().front().id, foreign);

        marks.mark(controller, buffer, SearchHit{0, 3, 6}, 0xBFFFAA00);
        EXPECT_EQ(controller.highlights().size(), 2u);
    } // released: its marks go with it
    ASSERT_EQ(controller.highlights().size(), 1u);
    EXPECT_EQ(controller.highlights().front().id, foreign);
}

TEST(TerminalController, SelectsTextAcrossLines)
{
    RollingBuffer buffer;
    buffer.push(QStringLiteral("hello"));
    buffer.push(QStringLiteral("world"));
    TerminalController controller;
    // The ends are put in order first: row 0 from column 2 gives "llo", row 1 up to but excluding
    // column 3 gives "wor".
    controller.setSelection(buffer, 1, 3, 0, 2); // given backwards
    EXPECT_EQ(controller.selectedText(buffer), QStringLiteral("llo\nwor"));
    controller.clearSelection();
    EXPECT_EQ(controller.selectedText(buffer), QString());
}

} // namespace
} // namespace vt
