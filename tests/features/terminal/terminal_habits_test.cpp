// What people bring from other terminals: words and lines picked by double and triple clicks (and
// extended by a drag), the scrollback from the keyboard with its mark, Ctrl tab keys, Ctrl-click on
// a link, and that a key the app takes never reaches the program.
#include "domain/terminal/terminal_controller.h"
#include "domain/terminal/terminal_text.h"
#include "features/terminal/terminal_shortcuts.h"
#include "terminal_fixture.h"

#include <QAccessible>
#include <QClipboard>
#include <QMenu>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWheelEvent>

namespace vt::terminal_habits_test {
namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The buffer line that holds `needle` (the last one), and the column of its first character.
std::pair<int, int> find(const TerminalBuffer &buffer, const QString &needle)
{
    for (int row = buffer.lineCount() - 1; row >= 0; --row) {
        const LineText line = lineText(buffer.line(row));
        const qsizetype at = line.text.indexOf(needle);
        if (at >= 0)
            return {row, line.columns[size_t(at)]};
    }
    ADD_FAILURE() << "not in the buffer: " << needle.toStdString();
    return {0, 0};
}

QString textOf(const TerminalBuffer &buffer, const CellSpan &span)
{
    TerminalController controller;
    controller.setSelection(buffer, span.startRow, span.startColumn, span.endRow, span.endColumn);
    return controller.selectedText(buffer);
}

TEST(TerminalWords, ADoubleClickPicksWhatPeopleCallAWord)
{
    const struct {
        const char *line;
        const char *at;   // the click lands on this text's first character
        bool rightHalf;   // ... or on the right half of that wide character
        const char *word;
    } cases[] = {
        {"ls /usr/local/bin/bash --help", "local", false, "/usr/local/bin/bash"},
        {"ls /usr/local/bin/bash --help", "--help", false, "--help"},
        {"open https://example.com/a-b_c.d?q=1 now", "example", false, "https://example.com/a-b_c.d"},
        {"scp alice@db-1.example:~/backup.tar.gz .", "db-1", false, "alice@db-1.example:~/backup.tar.gz"},
        {"name: ~/notes.txt!", "notes", false, "~/notes.txt"},
        {"안녕하세요 세계", "하", false, "안녕하세요"},
        {"안녕하세요 세계", "계", true, "세계"},
        {"파일abc가 있어요", "abc", false, "파일abc가"},
        {"漢字テスト, ok", "字", true, "漢字テスト"},
        {"echo \"hello-world\";", "world", false, "hello-world"},
        {"key=value", "value", false, "value"},
        {"key=value", "=", false, "="},
        {"(foo)", "(", false, "("},
        {"a==b", "==", false, "=="},
        {"x=1,y=2", ",", false, ","},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        TerminalEmulator emulator(200, 40, 4);
        emulator.write(s(c.line));
        const auto [row, column] = find(emulator, s(c.at));
        EXPECT_EQ(textOf(emulator, wordAt(emulator, row, column + (c.rightHalf ? 1 : 0))), s(c.word));
    }

    // Between words: the run of blanks, which copies as nothing.
    TerminalEmulator emulator(200, 40, 4);
    emulator.write(s("x   y"));
    EXPECT_EQ(wordAt(emulator, 0, 2), (CellSpan{0, 1, 0, 4}));
    // Past the written text: the blanks to the row's end.
    EXPECT_EQ(wordAt(emulator, 0, 30), (CellSpan{0, 5, 0, 40}));
    // Outside the buffer: nothing.
    EXPECT_EQ(wordAt(emulator, 9, 2), (CellSpan{9, 2, 9, 2}));
}

TEST(TerminalWords, AWordGoesOnAcrossTheRowsItWrappedInto)
{
    TerminalEmulator emulator(200, 20, 4);
    const QString path = s("/srv/backups/2026-12-01/db.tar.gz"); // 33 cells: two rows
    emulator.write(s("ls ") + path + s(" x"));
    ASSERT_TRUE(emulator.line(1).wrapped());
    const CellSpan fromSecondRow = wordAt(emulator, 1, 5);
    EXPECT_EQ(fromSecondRow, (CellSpan{0, 3, 1, 16}));
    EXPECT_EQ(textOf(emulator, fromSecondRow), path);
    EXPECT_EQ(wordAt(emulator, 0, 10), fromSecondRow);
    EXPECT_EQ(textOf(emulator, wordAt(emulator, 1, 17)), s("x"));

    // A wide character that did not fit in the last column went to the next row; the word
    // runs on over the cell it left empty, and copies without a gap.
    TerminalEmulator wide(200, 20, 4);
    wide.write(s("abcdefghijklmnopqrs가나 z"));
    ASSERT_TRUE(wide.line(1).wrapped());
    ASSERT_EQ(wide.line(1).cell(0).codePoint, U'가');
    EXPECT_EQ(textOf(wide, wordAt(wide, 1, 2)), s("abcdefghijklmnopqrs가나"));
    EXPECT_EQ(textOf(wide, wordAt(wide, 0, 3)), s("abcdefghijklmnopqrs가나"));
    EXPECT_EQ(textOf(wide, logicalLineAt(wide, 1)), s("abcdefghijklmnopqrs가나 z"));
}

TEST(TerminalWords, ALineIsItsRowsWrappedTogether)
{
    TerminalEmulator emulator(200, 20, 6);
    emulator.write(s("first\r\nalpha-beta gamma delta epsilon zeta eta theta\r\nlast"));
    // "first", then three rows of one line, then "last".
    const CellSpan line{1, 0, 3, 20};
    EXPECT_EQ(logicalLineAt(emulator, 1), line);
    EXPECT_EQ(logicalLineAt(emulator, 2), line);
    EXPECT_EQ(logicalLineAt(emulator, 3), line);
    EXPECT_EQ(textOf(emulator, line), s("alpha-beta gamma delta epsilon zeta eta theta"));
    EXPECT_EQ(logicalLineAt(emulator, 0), (CellSpan{0, 0, 0, 20}));
    EXPECT_EQ(logicalLineAt(emulator, 4), (CellSpan{4, 0, 4, 20}));
}

// A standalone emulator under a view that is given pointer events with their times, as Qt gives
// them: a double click's second press comes as a double-click event.
class ClickSelection : public ::testing::Test
{
protected:
    ClickSelection()
        : view(emulator, &controller, TerminalLook(TerminalPrefs()))
    {
        view.resize(420, 200);
        emulator.onOutput = [this](const QByteArray &bytes) { sent += bytes; };
        emulator.write(s("first\r\nalpha-beta gamma delta epsilon zeta eta theta\r\nlast words here"));
    }

    QPointF at(const QString &needle, int offset = 0)
    {
        const auto [row, column] = find(emulator, needle);
        return view.cellRect(row, column + offset).center();
    }

    void mouse(QEvent::Type type, QPointF point, Qt::MouseButtons held, Qt::KeyboardModifiers modifiers = {})
    {
        QMouseEvent e(type, point, view.mapToGlobal(point), Qt::LeftButton, held, modifiers);
        e.setTimestamp(time);
        time += 40;
        QApplication::sendEvent(&view, &e);
    }
    void move(QPointF point) { mouse(QEvent::MouseMove, point, Qt::LeftButton); }
    void release(QPointF point, Qt::KeyboardModifiers modifiers = {})
    {
        mouse(QEvent::MouseButtonRelease, point, Qt::NoButton, modifiers);
    }
    // `count` clicks in a row, the button left held after the last press.
    void clicks(QPointF point, int count, Qt::KeyboardModifiers modifiers = {})
    {
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                release(point, modifiers);
            mouse(i == 1 ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, point, Qt::LeftButton, modifiers);
        }
    }
    QString selected() const { return controller.selectedText(emulator); }

    TerminalEmulator emulator{200, 20, 6};
    TerminalController controller;
    TerminalView view;
    QByteArray sent;
    quint64 time = 1000;
};

TEST_F(ClickSelection, DoubleAndTripleClicksPickWordsAndLinesAndADragExtendsByThem)
{
    clicks(at(s("gamma"), 2), 2);
    EXPECT_EQ(selected(), s("gamma"));
    move(at(s("epsilon")));
    EXPECT_EQ(selected(), s("gamma delta epsilon")) << "whole words on the way forward";
    move(at(s("alpha"), 3));
    EXPECT_EQ(selected(), s("alpha-beta gamma")) << "and back";
    release(at(s("alpha"), 3));
    EXPECT_EQ(selected(), s("alpha-beta gamma"));

    // The third click picks the logical line, from any of its rows.
    clicks(at(s("theta")), 3);
    const QString line = s("alpha-beta gamma delta epsilon zeta eta theta");
    EXPECT_EQ(selected(), line);
    move(at(s("words")));
    EXPECT_EQ(selected(), line + s("\nlast words here"));
    move(at(s("first"), 2));
    EXPECT_EQ(selected(), s("first\n") + line);
    release(at(s("first"), 2));
    // Copy copies it.
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), s("first\n") + line);

    // A press long after a double click is a click of its own: the release clears the selection.
    clicks(at(s("words")), 2);
    release(at(s("words")));
    EXPECT_EQ(selected(), s("words"));
    time += quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    clicks(at(s("words")), 1);
    release(at(s("words")));
    EXPECT_FALSE(controller.selection());
    // ... as is one far from it.
    clicks(at(s("words")), 2);
    release(at(s("words")));
    mouse(QEvent::MouseButtonPress, at(s("first")), Qt::LeftButton);
    release(at(s("first")));
    EXPECT_FALSE(controller.selection());
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(ClickSelection, AProgramThatTakesThePointerGetsBothPressesAndShiftStillPicksAWord)
{
    emulator.write(QByteArrayView("\x1b[?1000h"));
    ASSERT_GT(emulator.mouseMode(), 0);
    clicks(at(s("gamma")), 2);
    release(at(s("gamma")));
    EXPECT_EQ(sent.count("\x1b[M "), 2) << sent.toStdString(); // two presses of the first button
    EXPECT_FALSE(controller.selection());

    sent.clear();
    clicks(at(s("gamma")), 2, Qt::ShiftModifier);
    release(at(s("gamma")), Qt::ShiftModifier);
    EXPECT_EQ(selected(), s("gamma"));
    EXPECT_TRUE(sent.isEmpty()) << sent.toStdString();
}

// Shift+click grows the selection to the clicked cell from its far end, either way, and a drag
// goes on from there; with nothing selected it is a click as any other.
TEST_F(ClickSelection, AShiftClickGrowsTheSelectionFromItsFarEnd)
{
    clicks(at(s("gamma")), 1);
    move(at(s("gamma"), 4));
    release(at(s("gamma"), 4));
    ASSERT_EQ(selected(), s("gamma"));
    clicks(at(s("zeta"), 3), 1, Qt::ShiftModifier);
    release(at(s("zeta"), 3), Qt::ShiftModifier);
    EXPECT_EQ(selected(), s("gamma delta epsilon zeta"));
    clicks(at(s("beta")), 1, Qt::ShiftModifier);
    EXPECT_EQ(selected(), s("beta gamma delta epsilon zeta"));
    move(at(s("first")));
    release(at(s("first")), Qt::ShiftModifier);
    EXPECT_EQ(selected(), s("first\nalpha-beta gamma delta epsilon zeta"));

    // Without a selection, a Shift+click and drag selects as a plain one.
    controller.clearSelection();
    clicks(at(s("last")), 1, Qt::ShiftModifier);
    move(at(s("words"), 4));
    release(at(s("words"), 4), Qt::ShiftModifier);
    EXPECT_EQ(selected(), s("last words"));
    EXPECT_TRUE(sent.isEmpty());
}

// Dragged past the top or the bottom, a selection scrolls the view on and takes in what comes.
TEST_F(ClickSelection, ASelectionDraggedPastAnEdgeScrollsOnWhileTheButtonIsHeld)
{
    for (int i = 1; i <= 60; ++i)
        emulator.write(QStringLiteral("\r\nn%1").arg(i));
    ASSERT_EQ(view.scrollOffset(), 0);
    clicks(at(s("n59")), 1);
    move(QPointF(10, -400)); // far above: many lines a step
    ASSERT_TRUE(test::spinUntil([&] { return view.firstVisibleLine() == 0; })) << view.scrollOffset();
    release(QPointF(10, -400));
    EXPECT_TRUE(selected().startsWith(s("first\n"))) << selected().toStdString();
    EXPECT_TRUE(selected().endsWith(s("\nn58\nn"))) << selected().toStdString();

    // And down again to the bottom, from the top row.
    clicks(view.cellRect(view.firstVisibleLine(), 0).center(), 1);
    const QPointF below(view.width() - 1, view.height() + 300); // past the last column too
    move(below);
    ASSERT_TRUE(test::spinUntil([&] { return view.scrollOffset() == 0; })) << view.scrollOffset();
    release(below);
    EXPECT_TRUE(selected().startsWith(s("first\n"))) << selected().toStdString();
    EXPECT_TRUE(selected().endsWith(s("n59\nn60"))) << selected().toStdString();
    EXPECT_TRUE(sent.isEmpty());
}

TEST(ScrollMark, ShowsWhereTheViewIsOnlyWhileScrolledBack)
{
    TerminalEmulator emulator(200, 40, 10);
    TerminalController controller;
    TerminalView view(emulator, &controller, TerminalLook(TerminalPrefs()));
    view.resize(420, 12 * 2 + 10 * int(view.cellSize().height()));
    for (int i = 1; i <= 100; ++i)
        emulator.write(QStringLiteral("%1\r\n").arg(i));
    EXPECT_TRUE(view.scrollMarkRect().isEmpty());
    const QImage bottom = test::renderWidget(&view, view.size());

    view.setScrollOffset(1000); // the top
    const QRectF top = view.scrollMarkRect();
    ASSERT_FALSE(top.isEmpty());
    EXPECT_EQ(top.top(), TerminalView::paddingY);
    EXPECT_EQ(top.right(), view.width() - TerminalView::scrollMarkInset);
    EXPECT_GE(top.height(), TerminalView::scrollMarkMinLength);
    const QImage scrolled = test::renderWidget(&view, view.size());
    EXPECT_NE(scrolled.pixelColor(top.center().toPoint()), bottom.pixelColor(top.center().toPoint()));
    test::saveSnapshot(&view, QStringLiteral("terminal-scroll-mark-night"), view.size());

    view.setScrollOffset(view.scrollOffset() / 2);
    const QRectF middle = view.scrollMarkRect();
    EXPECT_GT(middle.top(), top.top());
    EXPECT_LT(middle.bottom(), view.height() - TerminalView::paddingY);
    view.setScrollOffset(0);
    EXPECT_TRUE(view.scrollMarkRect().isEmpty());
}

class HabitsTest : public test::TerminalFixture
{
protected:
    // Two local tabs; the view of the second (the active one), bound to the terminal's shortcuts.
    void openTwoTabs()
    {
        workspace->openLocal();
        workspace->openLocal();
        pane = workspace->current()->active;
        session = viewOf(pane);
        session->setBindings(terminalBindings(
            TermShortcutContext{{}, {}, {}, *workspace, &*settings, {}, {}, {}}));
        view = session->terminalView();
        show();
        run(pane, s("seq 1 200"), s("\n200\n"));
    }
    int tab() const
    {
        const auto &tabs = workspace->tabs();
        for (size_t i = 0; i < tabs.size(); ++i)
            if (tabs[i].get() == workspace->current())
                return int(i);
        return -1;
    }
    QString shownText() const
    {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(view);
        return a && a->textInterface() ? a->textInterface()->text(0, -1) : QString();
    }

    std::shared_ptr<PaneLeaf> pane;
    SessionView *session = nullptr;
    TerminalView *view = nullptr;
};

TEST_F(HabitsTest, TakenKeysReachNothingAndTheScrollbackKeysMoveTheNormalScreen)
{
    openTwoTabs();
    const int rows = pane->session->terminal().rows();
    QByteArray &typed = sent[pane.get()];
    typed.clear();

    QTest::keyClick(view, Qt::Key_PageUp, Qt::ShiftModifier);
    EXPECT_EQ(view->scrollOffset(), rows);
    EXPECT_FALSE(view->scrollMarkRect().isEmpty());
    QTest::keyClick(view, Qt::Key_PageUp, Qt::ShiftModifier);
    EXPECT_EQ(view->scrollOffset(), 2 * rows);
    QTest::keyClick(view, Qt::Key_PageDown, Qt::ShiftModifier);
    EXPECT_EQ(view->scrollOffset(), rows);
    // Assistive technology reads what the view shows, and where each character stands.
    QTest::keyClick(view, Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(view->firstVisibleLine(), 0);
    const QString top = shownText();
    const qsizetype two = top.indexOf(s("\n2\n3\n")) + 1;
    ASSERT_GT(two, 0) << top.toStdString();
    const int twoLine = int(top.left(two).count(u'\n')); // the first line shown is the buffer's first
    QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(view)->textInterface();
    const QRect cell = view->cellRect(twoLine, 0).toAlignedRect();
    EXPECT_EQ(text->characterRect(int(two)), QRect(view->mapToGlobal(cell.topLeft()), cell.size()));
    EXPECT_EQ(text->offsetAtPoint(view->mapToGlobal(cell.center())), int(two));
    QTest::keyClick(view, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(view->scrollOffset(), 0);
    EXPECT_TRUE(view->scrollMarkRect().isEmpty());
    // A line at a time.
    QTest::keyClick(view, Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(view->scrollOffset(), 2);
    QTest::keyClick(view, Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(view->scrollOffset(), 1);
    QTest::keyClick(view, Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(view->scrollOffset(), 0);
    EXPECT_TRUE(shownText().contains(s("\n199\n200\n"))) << shownText().toStdString();

    // Ctrl tab keys turn the tabs, Ctrl+Shift+Tab arriving as Backtab.
    QTest::keyClick(view, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(tab(), 0);
    QTest::keyClick(view, Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(tab(), 1);
    QTest::keyClick(view, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(tab(), 0);
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(tab(), 1);
    // Copy takes its keys too, and so does selecting all.
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    const QString all = pane->session->controller().selectedText(pane->session->terminal());
    EXPECT_TRUE(all.contains(s("seq 1 200")) && all.contains(s("\n2\n3\n")) && all.contains(s("\n199\n200\n")))
        << all.toStdString();
    EXPECT_TRUE(typed.isEmpty()) << typed.toStdString();

    // Whatever goes to the program shows the bottom again: a key, Option as Meta, a paste.
    setPrefs([](const TerminalPrefs &p) { return p.copyWith({.optionAsMeta = true}); });
    QTest::keyClick(view, Qt::Key_PageUp, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(view->scrollOffset(), rows) << "a modifier alone types nothing";
    QTest::keyClick(view, Qt::Key_X);
    EXPECT_EQ(view->scrollOffset(), 0);
    QTest::keyClick(view, Qt::Key_PageUp, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_B, Qt::AltModifier);
    EXPECT_EQ(view->scrollOffset(), 0);
    QTest::keyClick(view, Qt::Key_PageUp, Qt::ShiftModifier);
    session->paste(s("y"));
    ASSERT_TRUE(test::spinUntil([&] { return typed.endsWith("y"); }));
    EXPECT_EQ(view->scrollOffset(), 0);
    EXPECT_EQ(typed, QByteArray("x\x1b" "by"));
}

TEST_F(HabitsTest, InTheAlternateScreenTheShiftKeysGoToTheProgramAndTheTabKeysStillTurnTabs)
{
    openTwoTabs();
    pane->session->process()->write("printf '\\033[?1049h'; cat -v\n");
    ASSERT_TRUE(test::spinUntil([&] { return pane->session->terminal().isAltScreen(); }));
    QByteArray &typed = sent[pane.get()];
    typed.clear();
    QTest::keyClick(view, Qt::Key_PageUp, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(view->scrollOffset(), 0);
    EXPECT_EQ(typed, QByteArray("\x1b[5;2~\x1b[1;2H\x1b[1;6A"));
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_TRUE(screenHas(pane, s("^[[5;2~^[[1;2H^[[1;6A"))) << pane->session->screenText().toStdString();

    typed.clear();
    QTest::keyClick(view, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(tab(), 0);
    QTest::keyClick(view, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(tab(), 1);
    EXPECT_TRUE(typed.isEmpty()) << typed.toStdString();
}

// A full-screen program that reads no pointer (a pager) scrolls by the arrow keys the wheel sends,
// in its cursor keys' mode; one that reads the pointer gets the wheel, below the prompt too.
TEST_F(HabitsTest, TheWheelMovesAPagerByItsArrowsAndReachesAProgramThatReadsThePointer)
{
    openTwoTabs();
    QByteArray &typed = sent[pane.get()];
    const auto wheel = [&](int notches, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPointF at = view->cellRect(view->firstVisibleLine() + 1, 2).center();
        QWheelEvent e(at, view->mapToGlobal(at), {}, {0, 120 * notches}, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                      false);
        QApplication::sendEvent(view, &e);
    };

    // An interrupt typed before `cat` took the terminal would reach the shell instead.
    const auto catInFront = [&] {
        return test::spinUntil([&] { return pane->session->foregroundProgram() == ForegroundProgram{s("cat")}; });
    };
    pane->session->process()->write("printf '\\033[?1049h'; cat -v\n");
    ASSERT_TRUE(test::spinUntil([&] { return pane->session->terminal().isAltScreen(); }));
    ASSERT_TRUE(catInFront());
    typed.clear();
    wheel(1);
    wheel(-2);
    wheel(1, Qt::ControlModifier); // not an arrow: the program never asked for it
    EXPECT_EQ(typed, QByteArray("\x1b[A\x1b[A\x1b[A\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B"));
    EXPECT_EQ(view->scrollOffset(), 0);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_TRUE(screenHas(pane, s("^[[A^[[A^[[A^[[B"))) << pane->session->screenText().toStdString();

    // The program's application cursor keys. (Typed once the shell shows its prompt again: the
    // interrupt empties what waits to be read, and the shell drops what it read meanwhile.)
    const auto interrupt = [&] {
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        return test::spinUntil([&] {
            const QString screen = pane->session->screenText();
            return screen.endsWith(s("^C\n#")) || screen.endsWith(s("^C\n$"));
        });
    };
    ASSERT_TRUE(interrupt()) << pane->session->screenText().toStdString();
    run(pane, s("printf '\\033[?1h'; echo rea\"\"dy; cat -v"), s("ready"));
    ASSERT_TRUE(catInFront());
    typed.clear();
    wheel(-1);
    EXPECT_EQ(typed, QByteArray("\x1bOB\x1bOB\x1bOB"));

    // While an agent holds the pane's input the wheel types nothing.
    pane->inputHolder = s("c1");
    typed.clear();
    wheel(1);
    EXPECT_TRUE(typed.isEmpty()) << typed.toStdString();
    pane->inputHolder.reset();
    ASSERT_TRUE(interrupt()) << pane->session->screenText().toStdString();
    run(pane, s("printf '\\033[?1l\\033[?1049l'; echo le\"\"ft"), s("left"));
    ASSERT_FALSE(pane->session->terminal().isAltScreen());

    // A picker below the prompt that reads the pointer (as fzf does) gets the wheel where it
    // points; Shift keeps it for the scrollback.
    run(pane, s("printf '\\033[?1000h'; cat > /dev/null"), s("cat > /dev/null"));
    ASSERT_TRUE(test::spinUntil([&] { return pane->session->terminal().mouseMode() > 0; }));
    typed.clear();
    wheel(1);
    wheel(-1);
    // Buttons 4 and 5 at column 3, row 2, pressed and never released.
    EXPECT_EQ(typed, QByteArray("\x1b[M`#\"\x1b[Ma#\""));
    EXPECT_EQ(view->scrollOffset(), 0);
    typed.clear();
    wheel(1, Qt::ShiftModifier);
    EXPECT_EQ(view->scrollOffset(), 3);
    EXPECT_TRUE(typed.isEmpty()) << typed.toStdString();
}

// A program that asked (as editors and multiplexers do) hears when its pane gains or loses the
// keyboard: to another pane or another window, not to a menu over it.
TEST_F(HabitsTest, AProgramThatAskedHearsOfItsPaneGainingAndLosingTheKeyboard)
{
    workspace->openLocal();
    const std::shared_ptr<PaneLeaf> first = workspace->current()->active;
    workspace->openLocal();
    const std::shared_ptr<PaneLeaf> second = workspace->current()->active;
    TerminalView *a = viewOf(first)->terminalView();
    TerminalView *b = viewOf(second)->terminalView();
    show();
    a->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(test::spinUntil([&] { return a->hasFocus(); }));
    run(first, s("printf '\\033[?1004h'; echo re\"\"ady; head -n 1 | cat -v; printf '\\033[?1004l'; echo o\"\"ff"),
        s("ready"));
    QByteArray &toFirst = sent[first.get()];
    QByteArray &toSecond = sent[second.get()];
    toFirst.clear();
    toSecond.clear();

    b->setFocus(Qt::MouseFocusReason);
    a->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(toFirst, QByteArray("\x1b[O\x1b[I"));
    EXPECT_TRUE(toSecond.isEmpty()) << "the other program never asked: " << toSecond.toStdString();

    toFirst.clear();
    {
        QMenu menu(a);
        menu.addAction(s("복사"));
        menu.popup(a->mapToGlobal(QPoint(10, 10)));
        ASSERT_TRUE(test::spinUntil([&] { return menu.isVisible(); }));
        test::drainEvents();
        EXPECT_TRUE(toFirst.isEmpty()) << "a menu over the pane: " << toFirst.toStdString();
        menu.close();
    }
    // (Offscreen, a closed popup leaves no window active, unlike X11's.)
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(test::spinUntil([&] { return a->hasFocus(); }));
    test::drainEvents();
    toFirst.clear();

    // Another window takes the keyboard and gives it back.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(test::spinUntil([&] { return toFirst == "\x1b[O"; })) << toFirst.toStdString();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(test::spinUntil([&] { return toFirst == "\x1b[O\x1b[I"; })) << toFirst.toStdString();
    // The line ends the program, which then turns the reports off.
    QTest::keyClick(a, Qt::Key_Return);
    EXPECT_TRUE(screenHas(first, s("^[[O^[[I"))) << first->session->screenText().toStdString();
    ASSERT_TRUE(screenHas(first, s("off")));
    // Once the program turned it off, nothing.
    toFirst.clear();
    b->setFocus(Qt::MouseFocusReason);
    a->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(toFirst.isEmpty()) << toFirst.toStdString();
}

TEST_F(HabitsTest, CtrlClickOpensALinkUnlessTheProgramTakesThePointer)
{
    workspace->openLocal();
    pane = workspace->current()->active;
    session = viewOf(pane);
    view = session->terminalView();
    show();
    run(pane, s("printf 'see https://%s now\\n' example.com/b"), s("see https://example.com/b now"));
    const auto [row, column] = find(pane->session->terminal(), s("https://example.com/b"));
    const QPoint on = view->cellRect(row, column + 6).center().toPoint();

    // Ctrl shows the same hint as ⌘.
    const auto rest = [&] {
        QMouseEvent move(QEvent::MouseMove, on, view->mapToGlobal(QPointF(on)), Qt::NoButton, {}, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
    };
    rest();
    EXPECT_FALSE(session->hoveredLink());
    QTest::keyPress(view, Qt::Key_Control, Qt::ControlModifier);
    ASSERT_TRUE(session->hoveredLink());
    EXPECT_EQ(session->hoveredLink()->url, s("https://example.com/b"));
    EXPECT_EQ(view->cursor().shape(), Qt::PointingHandCursor);
    QTest::keyRelease(view, Qt::Key_Control, Qt::NoModifier);
    EXPECT_FALSE(session->hoveredLink());

    QTest::mouseClick(view, Qt::LeftButton, Qt::ControlModifier, on);
    test::drainEvents();
    EXPECT_EQ(links.opened, QStringList{s("https://example.com/b")});
    EXPECT_FALSE(pane->session->controller().selection());
    QTest::keyRelease(view, Qt::Key_Control, Qt::NoModifier);

    // A program that asked for the pointer gets Ctrl-clicks; ⌘ still opens.
    run(pane, s("printf '\\033[?1000h'; cat > /dev/null"), s("cat > /dev/null"));
    ASSERT_TRUE(test::spinUntil([&] { return pane->session->terminal().mouseMode() > 0; }));
    QByteArray &typed = sent[pane.get()];
    typed.clear();
    links.opened.clear();
    rest();
    QTest::keyPress(view, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_FALSE(session->hoveredLink());
    QTest::keyRelease(view, Qt::Key_Control, Qt::NoModifier);
    QTest::mouseClick(view, Qt::LeftButton, Qt::ControlModifier, on);
    test::drainEvents();
    EXPECT_TRUE(links.opened.isEmpty());
    EXPECT_TRUE(typed.startsWith("\x1b[M0")) << typed.toStdString(); // the first button with Ctrl
    QTest::mouseClick(view, Qt::LeftButton, Qt::MetaModifier, on);
    test::drainEvents();
    EXPECT_EQ(links.opened, QStringList{s("https://example.com/b")});
    // The application keeps the modifiers of the last event: none held for the tests after.
    QTest::keyRelease(view, Qt::Key_Meta, Qt::NoModifier);
}

} // namespace
} // namespace vt::terminal_habits_test
