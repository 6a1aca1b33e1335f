// The terminal view's pixels, the settings preview, the pane status and its dot, and the
// "/terminal" page over a real shell.
#include "../shell/shell_fixture.h"
#include "app/terminal/pane_status.h"
#include "domain/async/completer.h"
#include "domain/terminal/terminal_controller.h"
#include "features/terminal/pane_status_dot.h"
#include "features/terminal/terminal_page.h"
#include "features/terminal/terminal_preview.h"
#include "terminal_fixture.h"
#include "ui/kit/term_button.h"

#include <QClipboard>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace vt::terminal_view_test {
namespace {

using namespace std::chrono_literals;

QString s(const char *text)
{
    // The Korean literals in this file reach the tests as UTF-8 bytes, so they are decoded as
    // such; the length of the result is in UTF-16 units, which equals terminal columns only for
    // plain ASCII text.
    return QString::fromUtf8(text);
}

// Builds a look from the default preferences with only the named fields changed, so a test states
// just the settings it depends on; an empty list gives the defaults.
TerminalLook lookWith(TerminalPrefs::Changes changes)
{
    return TerminalLook(TerminalPrefs().copyWith(changes));
}

// Whether any pixel of the cell differs clearly from the background.
bool inked(const QImage &image, const TerminalView &view, int line, int column, QColor background)
{
    // The cell is rounded out to whole pixels and then drawn in by one on each side, so that a
    // neighbour's glyph touching the edge doesn't count as this cell's ink. View coordinates index
    // the image directly, so the image must be a render of the view at its own size.
    const QRect box = view.cellRect(line, column).toAlignedRect().adjusted(1, 1, -1, -1);
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The three channel differences are added up and must exceed 60. Against a background
            // of (16, 16, 16), a pixel of (36, 36, 36) adds up to exactly 60 and doesn't count,
            // while (37, 36, 36) gives 61 and does.
            if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green())
                    + std::abs(c.blue() - background.blue())
                > 60)
                return true;
        }
    }
    return false;
}

// A standalone emulator drawn by a view in a window of its own.
struct Drawn {
    explicit Drawn(const TerminalLook &look, QSize size = {420, 120})
        : view(emulator, &controller, look)
    {
        view.resize(size);
        // Draws the cursor as in a focused view, so its shape in the image doesn't depend on
        // whether the test's window happens to get the keyboard focus.
        view.setCursorAlwaysFocused(true);
    }
    // Renders at the view's own size, which keeps image pixels and cellRect() in the same
    // coordinates for inked() and the copied cells.
    QImage render() { return test::renderWidget(&view, view.size()); }
    // The emulator and the controller stand before the view because members are built in this
    // order and destroyed in reverse: the view is given both when it is built and must go first.
    TerminalEmulator emulator{200};
    TerminalController controller;
    TerminalView view;
};

TEST(TerminalViewTest, WideSyllablesCoverTwoCellsEach)
{
    const TerminalLook look = lookWith({});
    Drawn d(look);
    // Hides the cursor, which would otherwise stand in column 10 after the text and could count as
    // ink there.
    d.emulator.write(QByteArrayView("\x1b[?25l"));
    d.emulator.write(s("가나다 abc"));
    const QImage image = d.render();
    QString ink;
    for (int column = 0; column < 12; ++column)
        ink += inked(image, d.view, d.view.firstVisibleLine(), column, look.terminalTheme().background) ? u'#' : u'.';
    // Three syllables fill columns 0 to 5, the space is column 6, the letters are 7 to 9, and 10
    // and 11 stay empty. A syllable drawn only one cell wide would leave a dot at an odd column
    // among the first six.
    EXPECT_EQ(ink, s("######.###.."));
    test::saveSnapshot(&d.view, QStringLiteral("terminal-wide-cells-night"), d.view.size());
}

TEST(TerminalViewTest, TheThreeCursorShapesDrawDifferently)
{
    std::vector<QImage> cursors;
    for (TerminalCursor shape : {TerminalCursor::block, TerminalCursor::underline, TerminalCursor::bar}) {
        Drawn d(lookWith({.cursor = shape}));
        d.emulator.write(s("ab"));
        const QImage image = d.render();
        // The text fills columns 0 and 1, so the cursor waits in the empty column 2 and this cell
        // holds nothing but the cursor's own drawing.
        const QRect cell = d.view.cellRect(d.view.firstVisibleLine(), 2).toAlignedRect();
        cursors.push_back(image.copy(cell));
        // Only the block has to leave ink inside the cell: inked() skips the outermost pixels,
        // where a thin underline or bar may lie entirely.
        EXPECT_TRUE(inked(image, d.view, d.view.firstVisibleLine(), 2, d.view.look().terminalTheme().background)
                    || shape != TerminalCursor::block);
    }
    // All three pairs are compared, since two shapes that each differ from a third could still be
    // the same as each other.
    EXPECT_NE(cursors[0], cursors[1]);
    EXPECT_NE(cursors[0], cursors[2]);
    EXPECT_NE(cursors[1], cursors[2]);
}

// A program's cursor (an editor's bar in insert mode) draws as that setting would, over the
// person's own, until the program gives it back.
TEST(TerminalViewTest, AProgramsCursorShapeDrawsOverTheSettingUntilGivenBack)
{
    // Copies only the cell after the two letters, so two of these images are equal exactly when
    // the cursor is drawn the same way.
    const auto cursorCell = [](Drawn &d) {
        const QImage image = d.render();
        return image.copy(d.view.cellRect(d.view.firstVisibleLine(), 2).toAlignedRect());
    };
    const auto drawnWith = [&](TerminalCursor setting, const char *output) {
        // Blinking is off so that the image can't catch the cursor in its hidden phase.
        Drawn d(lookWith({.cursor = setting, .cursorBlink = false}));
        d.emulator.write(s("ab"));
        d.emulator.write(QByteArrayView(output));
        return cursorCell(d);
    };
    // With no output from a program these three show the setting alone, and serve as the
    // references for the checks below.
    const QImage block = drawnWith(TerminalCursor::block, "");
    const QImage bar = drawnWith(TerminalCursor::bar, "");
    const QImage underline = drawnWith(TerminalCursor::underline, "");
    // If the block and the bar looked alike, the comparisons below would pass without the sequence
    // having done anything.
    ASSERT_NE(block, bar);
    // In this sequence 2 is a steady block, 4 a steady underline and 6 a steady bar, while 0
    // returns to the default, here the person's setting. The steady forms are used because a
    // blinking one could differ from its reference by timing alone.
    EXPECT_EQ(drawnWith(TerminalCursor::block, "\x1b[6 q"), bar);
    EXPECT_EQ(drawnWith(TerminalCursor::bar, "\x1b[4 q"), underline);
    EXPECT_EQ(drawnWith(TerminalCursor::bar, "\x1b[2 q"), block);
    EXPECT_EQ(drawnWith(TerminalCursor::bar, "\x1b[6 q\x1b[0 q"), bar);
}

TEST(TerminalViewTest, AProgramThatAsksIsToldTheThemesColoursAndTheirChange)
{
    // Editors and CLIs ask for the background to pick light or dark colours of their own.
    const TerminalLook night = lookWith({.theme = TerminalThemeName::night});
    const TerminalLook day = lookWith({.theme = TerminalThemeName::day});
    Drawn d(night);
    QByteArray sent;
    // Collects what the emulator sends back to the program, which is where the answers to colour
    // queries appear.
    d.emulator.onOutput = [&](const QByteArray &b) { sent += b; };
    const auto told = [](QColor c) -> QByteArray {
        // Each 8-bit channel becomes four hex digits by repeating its byte: 0x1e times 0x101 is
        // 0x1e1e. Small values need the padding, as 5 gives 0x505, written 0505.
        return QByteArray("rgb:") + QByteArray::number(c.red() * 0x101, 16).rightJustified(4, '0') + '/'
               + QByteArray::number(c.green() * 0x101, 16).rightJustified(4, '0') + '/'
               + QByteArray::number(c.blue() * 0x101, 16).rightJustified(4, '0');
    };
    // Asks for the background, number 11. The query ends in BEL while the expected reply ends in
    // ESC and a backslash. The emulator was built without any theme, so the colour it answers with
    // has to come from the view's look.
    d.emulator.write(QByteArrayView("\x1b]11;?\x07"));
    EXPECT_EQ(sent, QByteArray("\x1b]11;" + told(night.terminalTheme().background) + "\x1b\\"));
    d.view.setLook(day);
    // Drops the first reply, so that the next comparison sees only what is sent after the look
    // changed.
    sent.clear();
    // One query with two question marks asks for colour 10, the foreground, and then for the
    // following number, 11, the background. Each gets a reply of its own, in that order.
    d.emulator.write(QByteArrayView("\x1b]10;?;?\x1b\\"));
    EXPECT_EQ(sent, QByteArray("\x1b]10;" + told(day.terminalTheme().foreground) + "\x1b\\\x1b]11;"
                               + told(day.terminalTheme().background) + "\x1b\\"));
    // Were the two themes' backgrounds equal, the second answer couldn't show that the new look
    // had reached the emulator.
    ASSERT_NE(night.terminalTheme().background, day.terminalTheme().background);
}

TEST(TerminalViewTest, DraggingSelectsCommandCCopiesAndTheWheelScrollsBack)
{
    Drawn d(lookWith({}));
    for (int i = 1; i <= 30; ++i)
        d.emulator.write(QStringLiteral("line %1\r\n").arg(i));
    const int last = d.emulator.lineCount() - 1; // the cursor's empty line
    // The line above the cursor's holds the last text written, seven characters in columns 0 to 6.
    // Pressing and releasing at cell centres leaves no doubt about which cells the drag covers.
    const QPoint from = d.view.cellRect(last - 1, 0).center().toPoint();
    const QPoint to = d.view.cellRect(last - 1, 6).center().toPoint();
    QTest::mousePress(&d.view, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(&d.view, to);
    // A move has no button as its cause but lists those held down. This event states the held left
    // button itself, so the view can take the move as a drag.
    QMouseEvent drag(QEvent::MouseMove, QPointF(to), d.view.mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&d.view, &drag);
    QTest::mouseRelease(&d.view, Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_EQ(d.controller.selectedText(d.emulator), s("line 30"));
    QTest::keyClick(&d.view, Qt::Key_C, Qt::MetaModifier);
    // The copy is read back from the application's clipboard, so the test replaces whatever that
    // held before.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), s("line 30"));

    const int bottom = d.view.firstVisibleLine();
    // One wheel notch is 120 units, so 240 is two notches upwards. The pixel delta is left empty,
    // which leaves the angle as the only distance given; the check below expects three lines a
    // notch, six in all.
    QWheelEvent up(QPointF(20, 20), d.view.mapToGlobal(QPointF(20, 20)), {}, {0, 240}, Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(&d.view, &up);
    EXPECT_EQ(d.view.firstVisibleLine(), bottom - 6);
    // Output keeps the lines being read in place; typing goes back to the bottom.
    d.emulator.write(QByteArrayView("more\r\n"));
    // The new line moved the bottom down by one, yet the first visible line is the same as before,
    // so the distance from the bottom has to grow with the output.
    EXPECT_EQ(d.view.firstVisibleLine(), bottom - 6);
    QTest::keyClick(&d.view, Qt::Key_X);
    // An offset of 0 means the view is at the bottom again.
    EXPECT_EQ(d.view.scrollOffset(), 0);
}

// Two panes side by side, one with a selection, as the snapshots show them.
TEST(TerminalViewTest, SnapshotsOfASplitPaneWithASelection)
{
    for (TerminalThemeName theme : {TerminalThemeName::night, TerminalThemeName::day}) {
        const TerminalLook look = lookWith({.theme = theme});
        QWidget window;
        auto *row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(1);
        TerminalEmulator left(200), right(200);
        TerminalController leftSelection, rightSelection;
        auto *a = new TerminalView(left, &leftSelection, look);
        auto *b = new TerminalView(right, &rightSelection, look);
        row->addWidget(a);
        row->addWidget(b);
        window.resize(960, 300);
        window.show();
        // The sample covers the styles a cell can carry side by side: green, blue and yellow text,
        // bold, inverse, underline, and bright white on red, along with wide syllables.
        left.write(s("\x1b[32mmina@velmar-mac\x1b[0m \x1b[34m~/work\x1b[0m % git log --oneline\r\n"
                     "\x1b[33m3f2a1c9\x1b[0m 터미널 보기: 셀을 묶어 그려요\r\n"
                     "\x1b[33m81d0e44\x1b[0m paste: \x1b[1mbracketed\x1b[0m markers go\r\n"
                     "\x1b[7m inverse \x1b[0m \x1b[4munderline\x1b[0m \x1b[41;97m error \x1b[0m\r\n"
                     "\x1b[32mmina@velmar-mac\x1b[0m \x1b[34m~/work\x1b[0m % "));
        right.write(s("top - 09:41:02 up 3 days,  load average: 0.42, 0.38, 0.35\r\n"
                      "Tasks: \x1b[1m212\x1b[0m total,   \x1b[1m1\x1b[0m running\r\n"
                      "\x1b[7m  PID USER      %CPU COMMAND            \x1b[0m\r\n"
                      " 4121 mina       3.2 velmar-term\r\n 977 root       0.4 sshd\r\n"));
        const int first = a->firstVisibleLine();
        // The selection starts at column 8, just past the seven-character hash and its space, and
        // ends on the next line at column 7, the blank after that line's hash.
        leftSelection.setSelection(left, first + 1, 8, first + 2, 7);
        // The focus goes to the right pane, so the snapshot shows the left one's selection in a
        // pane without the focus.
        b->setFocus();
        test::saveSnapshot(&window, theme == TerminalThemeName::night
                           ? QStringLiteral("terminal-split-selection-night")
                           : QStringLiteral("terminal-split-selection-day"), window.size());
        // The two lines are joined by a newline, and each wide syllable comes out once although it
        // takes two cells.
        EXPECT_EQ(leftSelection.selectedText(left), s("터미널 보기: 셀을 묶어 그려요\n81d0e44"));
    }
}

TEST(TerminalViewTest, ThePreviewHoldsTheSampleTakesNoInputAndShowsBothThemes)
{
    const auto l10n = lookupAppLocalizations(QLocale(QLocale::Korean));
    for (TerminalThemeName theme : {TerminalThemeName::night, TerminalThemeName::day}) {
        const TerminalLook look = lookWith({.theme = theme});
        QWidget host;
        // The texts are installed on the host before the preview is placed in it, so they can be
        // found from the preview's parents.
        AppLocalizations::install(&host, l10n.get());
        auto *column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        auto *preview = new TerminalPreview(look);
        column->addWidget(preview);
        QByteArray typed;
        // Anything the preview would send to a program lands here, which is how the typing further
        // down is shown to have no effect.
        preview->emulator().onOutput = [&](const QByteArray &bytes) { typed += bytes; };
        host.resize(preview->sizeHint());
        const QImage image = test::renderWidget(&host, host.size());
        test::saveSnapshot(&host,
                           theme == TerminalThemeName::night ? QStringLiteral("terminal-preview-night")
                                                             : QStringLiteral("terminal-preview-day"), host.size());

        TerminalEmulator &emulator = preview->emulator();
        const TerminalView &view = *preview->terminalView();
        const auto hits = searchTerminal(emulator, s("한글 출력 미리 보기 — 가나다라 ABC 0123"));
        // Guards the uses of hits[0] below, and shows that the sample line is there once and not
        // repeated.
        ASSERT_EQ(hits.size(), 1u);
        const TerminalLine &korean = emulator.line(hits[0].row);
        EXPECT_EQ(korean.cell(0).foreground, CellColor::indexed(8));
        // Drawn in the theme's bright black.
        const QColor brightBlack = look.terminalTheme().brightBlack;
        bool found = false;
        const QRect band = view.cellRect(hits[0].row, 0).toAlignedRect();
        // Searches the whole line for one pixel of the exact colour. Smoothed glyph edges blend
        // with the background and don't match, but the inside of a stroke does, so a single hit is
        // enough.
        for (int x = band.left(); x < view.width() && !found; ++x)
            for (int y = band.top(); y <= band.bottom() && !found; ++y)
                found = image.pixelColor(x, y) == brightBlack;
        EXPECT_TRUE(found);
        // A hit's row counts from the start of the scrollback while the cursor's row counts from
        // the top of the screen, hence the subtraction. The cursor stands on the line right below
        // the sample.
        EXPECT_EQ(emulator.cursorRow(), hits[0].row - emulator.scrollbackCount() + 1);
        // The prompt is plain ASCII, so its length is also its width: 24 characters put the cursor
        // in column 24.
        EXPECT_EQ(emulator.cursorColumn(), int(s("mina@velmar-pc ~/work % ").size()));

        // The key events go straight to the view whether or not it has the focus, so this checks
        // that the view itself ignores them; the focus policy is checked separately.
        QTest::keyClicks(preview->terminalView(), s("ls\r"));
        EXPECT_TRUE(typed.isEmpty());
        EXPECT_EQ(preview->terminalView()->focusPolicy(), Qt::NoFocus);
    }
}

// A remote attempt that fails at once, or waits until the test ends it.
QCoro::Task<std::unique_ptr<PtyProcess>> failing(SshFailure failure)
{
    throw SshError(failure);
    // Never reached, but it makes this function a coroutine: the exception is kept in the task and
    // thrown where the task is awaited, instead of leaving the call itself.
    co_return std::unique_ptr<PtyProcess>();
}

// The completer is taken by value, so the coroutine's own share keeps it alive for as long as the
// attempt waits.
QCoro::Task<std::unique_ptr<PtyProcess>> waiting(std::shared_ptr<Completer<void>> done)
{
    QCoro::Task<> wait = done->wait();
    co_await wait;
    // Completing the wait stands for a cancel and never for a connection, so this attempt can only
    // end in an error.
    throw SshError(SshFailure::cancelled);
}

class PaneStatusTest : public test::TerminalFixture
{
protected:
    std::unique_ptr<TerminalSession> session()
    {
        // The launcher is reached through the fixture each time a shell starts, so a session made
        // here must not outlive the test.
        TerminalSessionSupport support{
            clock, [this](int c, int r, const std::optional<QString> &f) { return launcher->start(c, r, f); }, *l10n};
        return std::make_unique<TerminalSession>(QStringLiteral("pane-1"), 1000, support);
    }
    QString label(const TerminalSession *s) { return paneStatusLabel(paneStatus(s), *l10n); }
};

TEST_F(PaneStatusTest, StatusOfEachWayASessionStandsOrEnds)
{
    // A pane without a session reads as ended, so callers may pass null.
    EXPECT_EQ(label(nullptr), s("끝남"));

    auto own = session();
    own->start(std::nullopt);
    // Takes the fake clock past the delay before a start; without it the session would have no
    // process to write to.
    clock.advance(300ms);
    EXPECT_EQ(label(own.get()), s("연결됨"));
    // Even a non-zero exit code reads as ended, not as a failed connection. The shell is a real
    // process, so its end has to be waited for.
    own->process()->write(s("exit 3\n"));
    ASSERT_TRUE(test::spinUntil([&] { return own->state() == SessionState::ended; }));
    EXPECT_EQ(label(own.get()), s("끝남"));

    auto refused = session();
    refused->startRemote([](int, int) { return failing(SshFailure::auth); }, [] {});
    clock.advance(300ms);
    ASSERT_TRUE(test::spinUntil([&] { return refused->state() == SessionState::ended; }));
    // A refused login never became a connection and has a label of its own, apart from the one for
    // a session that ended.
    EXPECT_EQ(label(refused.get()), s("연결 안 됨"));

    auto done = std::make_shared<Completer<void>>();
    auto cancelled = session();
    // The attempt and its cancel callback share one completer: cancelling completes it, which
    // wakes waiting() and lets it throw. Until then the session stays in its connecting state.
    cancelled->startRemote([done](int, int) { return waiting(done); }, [done] { done->complete(); });
    clock.advance(300ms);
    EXPECT_EQ(label(cancelled.get()), s("접속 중"));

    // The dot blinks while connecting: full, 0.3 at 700 ms, full again at 1400 ms.
    QWidget host;
    // Theme and texts are in place before the dot is built as the host's child, so it can find
    // both from the start.
    installTermTheme(&host, Brightness::dark);
    AppLocalizations::install(&host, l10n.get());
    auto *dot = new PaneStatusDot(cancelled.get(), 8, &host);
    ASSERT_EQ(dot->blink().state(), QAbstractAnimation::Running);
    const struct {
        int at;
        // The fade is linear over 700 ms each way: at 350 ms it is 1.0 - 0.7 / 2 = 0.65, and at
        // 1050 ms it is back at the same value. The last step is 1399, still inside the first
        // cycle, where the opacity is 0.999 and within the tolerance.
        qreal opacity;
    } steps[] = {{0, 1.0}, {350, 0.65}, {700, 0.3}, {1050, 0.65}, {1399, 1.0}};
    for (const auto &step : steps) {
        // Setting the time by hand reads the curve at exact points, without waiting for real time
        // to pass.
        dot->blink().setCurrentTime(step.at);
        EXPECT_NEAR(dot->opacity(), step.opacity, 0.01) << step.at;
    }
    cancelled->cancel();
    ASSERT_TRUE(test::spinUntil([&] { return cancelled->state() == SessionState::ended; }));
    // A cancelled attempt reads as ended, unlike the refused one above, although both end in an
    // error while connecting.
    EXPECT_EQ(label(cancelled.get()), s("끝남"));
    // Nothing was called on the dot since the cancel, so it has to follow the session's change by
    // itself.
    EXPECT_EQ(dot->status(), PaneStatus::ended);
    EXPECT_NE(dot->blink().state(), QAbstractAnimation::Running);
    // Exactly full, not whatever opacity the blink had reached when it stopped.
    EXPECT_EQ(dot->opacity(), 1.0);
    EXPECT_EQ(dot->accessibleName(), s("끝남"));
}

// The page a person reaches at "/terminal": a local terminal opens by itself and takes keys.
TEST(TerminalPageTest, TheTerminalPageOpensALocalShellAndTakesTyping)
{
    QTemporaryDir home;
    QProcessEnvironment env = test::shellEnvironment(home.path());
    test::FakeClock clock;
    PtyLauncher launcher(clock, env);
    const auto l10n = lookupAppLocalizations(QLocale(QLocale::Korean));
    test::ShellHost host;
    test::NoLayouts layouts;
    TerminalSessionSupport support{
        clock, [&](int c, int r, const std::optional<QString> &f) { return launcher.start(c, r, f); }, *l10n};
    TerminalWorkspace workspace(*host.settings, layouts, support);
    // Set before the host starts, so that the page can find the workspace once it is built.
    host.provideExtra = [&](Services &services) {
        services.provide<TerminalWorkspace>(QStringLiteral("TerminalWorkspace"), &workspace,
                                                           ProvisionForm::changeNotifying);
    };
    host.start({1180, 720});
    host.go(QStringLiteral("/terminal"));
    auto *page = host.root->findChild<TerminalPage *>();
    ASSERT_NE(page, nullptr);
    // Without a tab the page says so and offers this machine's terminal.
    EXPECT_TRUE(workspace.tabs().empty());
    auto *open = page->findChild<TermButton *>(QStringLiteral("terminalOpenLocal"));
    ASSERT_NE(open, nullptr);
    test::saveSnapshot(host.root.get(), QStringLiteral("terminal-page-empty"), host.root->size());
    open->click();
    test::drainEvents();
    ASSERT_EQ(workspace.tabs().size(), 1u);
    SessionView *view = page->sessionView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->pane(), workspace.current()->active);
    // The fake clock is not advanced in this test, so the shell has to start from the size the
    // shown view gives it and not by the start delay running out.
    ASSERT_TRUE(test::spinUntil([&] { return view->session()->process() != nullptr; }));
    // Typed before the prompt, the line would be echoed ahead of it.
    ASSERT_TRUE(test::spinUntil([&] { return !view->session()->screenText().trimmed().isEmpty(); }));

    // The sum tells the answer from the typed command: the echoed line holds the expression, and
    // only the shell's output holds 42. The newline in front pins it to the start of a line.
    QTest::keyClicks(view->terminalView(), s("echo $((6*7))-ok"));
    QTest::keyClick(view->terminalView(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return view->session()->screenText().contains(s("\n42-ok")); }))
        << view->session()->screenText().toStdString();
    test::saveSnapshot(host.root.get(), QStringLiteral("terminal-page-night"), host.root->size());

    // A change made in the settings reaches the running pane: its colours at once, and the shell
    // learns the narrower screen of the larger size.
    TerminalView *terminal = view->terminalView();
    const int columnsBefore = terminal->emulator().columns();
    host.settings->updateTerminal(
        [](const TerminalPrefs &prefs) { return prefs.copyWith({.fontSize = 18, .theme = TerminalThemeName::day}); });
    test::drainEvents();
    const QImage shot = terminal->grab().toImage();
    // Four pixels in from the bottom right corner there is no text, so the background alone is
    // read there, as opaque ARGB.
    EXPECT_EQ(shot.pixel(shot.width() - 4, shot.height() - 4), 0xFFFDFDFFu);
    const int columns = terminal->emulator().columns();
    EXPECT_LT(columns, columnsBefore);
    QTest::keyClicks(terminal, QStringLiteral("stty size"));
    QTest::keyClick(terminal, Qt::Key_Return);
    // The command prints rows before columns, the reverse of the order used by the emulator's
    // callbacks. The answer comes from the shell's own terminal, so it shows that the new size got
    // past the view and the emulator.
    const QString size = QStringLiteral("\n%1 %2").arg(terminal->emulator().rows()).arg(columns);
    EXPECT_TRUE(test::spinUntil([&] { return view->session()->screenText().contains(size); }))
        << view->session()->screenText().toStdString();

    // A new tab is shown as it is selected.
    workspace.openLocal();
    test::drainEvents();
    EXPECT_EQ(page->sessionView()->pane(), workspace.current()->active);
    // The widgets go first, while the sessions they show still exist. The tabs are then closed
    // from a copy of the list, because closing one changes the workspace's own list during the
    // loop.
    host.root.reset();
    for (const auto &tab : std::vector(workspace.tabs()))
        test::await(workspace.closeTab(tab));
}

// A view sizes its terminal only while shown and laid out: a view added to a shown window starts at
// a provisional 100 × 30 before its layout places it, a hidden one (another page, a background tab)
// keeps any size, and a view built anew for the same terminal (a page built again) changes nothing.
TEST(TerminalViewTest, OnlyAShownLaidOutViewSizesItsTerminalAndOnlyWhenTheSizeChanges)
{
    // Emulator and controller are declared before the window, so they outlive the views in it and
    // can be handed from one view to the next.
    TerminalEmulator emulator{200};
    TerminalController controller;
    std::vector<std::pair<int, int>> sizes;
    emulator.onResize = [&sizes](int columns, int rows) { sizes.emplace_back(columns, rows); };
    const auto gridOf = [](const TerminalView &v) {
        // Only whole cells count, after the padding on both sides is taken off. With a padding of
        // 8 and cells 8.4 wide, for example, 800 pixels give 784 / 8.4 = 93.3, so 93 columns.
        return std::pair{int((v.width() - 2 * TerminalView::paddingX) / v.cellSize().width()),
                         int((v.height() - 2 * TerminalView::paddingY) / v.cellSize().height())};
    };

    QWidget window;
    auto *column = new QVBoxLayout(&window);
    window.resize(800, 500);
    window.show();
    auto *view = new TerminalView(emulator, &controller, lookWith({}));
    column->addWidget(view);
    ASSERT_TRUE(test::spinUntil([&] { return !sizes.empty(); }));
    // Lets any late layout events through before counting, so that a second resize just after the
    // first would be noticed.
    test::drainEvents();
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes.back(), gridOf(*view));
    // The provisional width of 100 pixels has room for far fewer columns, so this tells the
    // laid-out size from the starting one.
    EXPECT_GT(sizes.back().first, 40);

    view->hide();
    window.resize(600, 400);
    test::drainEvents();
    // The window changed while the view was hidden, and the terminal must not hear of it until the
    // view is shown again.
    EXPECT_EQ(sizes.size(), 1u);
    view->show();
    ASSERT_TRUE(test::spinUntil([&] { return sizes.size() == 2; }));
    EXPECT_EQ(sizes.back(), gridOf(*view));

    // Kept before the view is deleted, to recognise when its successor has been given the same
    // place.
    const QSize laidOut = view->size();
    delete view;
    auto *again = new TerminalView(emulator, &controller, lookWith({}));
    column->addWidget(again);
    ASSERT_TRUE(test::spinUntil([&] { return again->isVisible() && again->size() == laidOut; }));
    test::drainEvents();
    // The new view arrives at the grid the terminal already has, so it reports nothing; a resize
    // here would make a running program redraw for no reason.
    EXPECT_EQ(sizes.size(), 2u);
}

} // namespace
} // namespace vt::terminal_view_test
