// The terminal page's find bar and its ⌘ shortcuts, through the real page over real shells: keys
// go through Qt's shortcut routing as a person's would, so the app shell's own ⌘T and stop keys
// are in play too.
#include "features/terminal/terminal_find.h"

#include "../shell/shell_fixture.h"
#include "app/agents/ai_stop.h"
#include "app/agents/work_board.h"
#include "features/settings/shortcuts_settings_page.h"
#include "features/shell/app_shell.h"
#include "features/terminal/host_picker.h"
#include "features/terminal/terminal_page.h"
#include "features/terminal/terminal_shortcuts.h"
#include "features/terminal/terminal_view.h"
#include "platform/terminal/terminal_emulator.h"
#include "terminal_fixture.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/kestrow_icon_button.h"
#include "ui/kit/styled_text.h"

#include <QClipboard>
#include <QSignalSpy>
#include <QWheelEvent>

namespace vt::terminal_find_test {
namespace {

using namespace std::chrono_literals;

// The literals hold Korean words and key symbols such as ⌘, so they have to be read as UTF-8;
// Latin-1 would turn each of their bytes into a character of its own.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Puts the base fixture's workspace behind the page of a full app shell, instead of in the
// fixture's own window. A test calls start() for the page and openShell() for a pane, then sends
// keys with press() and output with print() or run(). Two settings objects are in play: the
// inherited `settings` feeds the workspace and its sessions, while `host.settings` belongs to the
// app shell, so a preference must be changed on the one its reader uses.
class FindTest : public test::TerminalFixture
{
protected:
    void SetUp() override
    {
        // The base builds the workspace that the callback below hands out, and the callback must
        // be in place before start() brings the app shell up.
        test::TerminalFixture::SetUp();
        host.provideExtra = [this](Services &services) {
            services.provide<TerminalWorkspace>(s("TerminalWorkspace"), workspace.get(),
                                                ProvisionForm::changeNotifying);
            services.provide<WorkBoard>(s("WorkBoard"), &board, ProvisionForm::changeNotifying, true);
            services.provide<AiStop>(s("AiStop"), &stop, ProvisionForm::changeNotifying, true);
        };
    }
    void TearDown() override
    {
        // The widgets go first, while the workspace and the panes they show still exist.
        host.root.reset();
        // Loops over a copy, because closing a tab takes it out of the workspace's own list and
        // would upset an iteration over that list.
        for (const auto &tab : std::vector(workspace->tabs()))
            test::await(workspace->closeTab(tab));
        // Last, since the base destroys the workspace through which the tabs above were closed.
        test::TerminalFixture::TearDown();
    }

    // Shows the terminal page in a window of 1180 by 720 and finds it in the widget tree; the
    // result is null if no such page was built.
    TerminalPage *start()
    {
        host.start({1180, 720});
        host.go(s("/terminal"));
        return host.root->findChild<TerminalPage *>();
    }
    // A new tab whose shell has printed its prompt, its terminal holding the keyboard.
    std::shared_ptr<PaneLeaf> openShell()
    {
        workspace->openLocal();
        // The shared pointer keeps the pane alive for the test even after its tab has been closed.
        std::shared_ptr<PaneLeaf> pane = workspace->current()->active;
        waitShell(pane);
        return pane;
    }
    // Waits in two steps: first for the process to be attached to the session, then for text on
    // the screen, which is the prompt. Settling afterwards lets pending focus and layout work
    // finish, so that the next press() finds the right widget.
    void waitShell(const std::shared_ptr<PaneLeaf> &pane)
    {
        EXPECT_TRUE(test::spinUntil([&] { return pane->session && pane->session->process() != nullptr; }));
        EXPECT_TRUE(test::spinUntil([&] { return !pane->session->screenText().trimmed().isEmpty(); }));
        host.settle();
    }
    // As a person presses keys: to whatever holds the keyboard, through the shortcut routing.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::MetaModifier)
    {
        // Looked up at the time of the press, so a test that has just moved the focus must let it
        // settle first. A failed assertion here leaves press() alone; the calling test carries on.
        QWidget *target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key, modifiers);
        test::ShellHost::settle();
    }
    // Output as the shell would print it, straight into the pane's emulator.
    static void print(const std::shared_ptr<PaneLeaf> &pane, const QString &text)
    {
        // Goes past the pseudo-terminal, so there is no shell to wait for and the shell knows
        // nothing of the text. It lands at the cursor, which is just behind the prompt unless the
        // text begins with a line break.
        pane->session->terminal().write(text);
    }
    int openPickers() const
    {
        // Counts the pickers whose dialog route is still open, since a closed one may linger in
        // the widget tree for a while.
        int open = 0;
        for (const HostPicker *picker : host.root->findChildren<HostPicker *>())
            if (const DialogRoute *route = DialogRoute::of(picker); route && !route->isClosed())
                ++open;
        return open;
    }

    // The order of these members matters: the stop refers to the board, and the board to the
    // inherited clock. Being destroyed in reverse, each goes before what it refers to.
    WorkBoard board{clock, [] { return 30; }};
    AiStop stop{board};
    test::ShellHost host;
};

TEST_F(FindTest, TheBarCountsStepsAndWrapsAndEscapeGivesTheKeyboardBack)
{
    TerminalPage *page = start();
    const auto pane = openShell();
    TerminalView *terminal = page->sessionView()->terminalView();
    ASSERT_TRUE(terminal->hasFocus());
    // Five matches, the first of them on the prompt's own line.
    for (int i = 0; i < 5; ++i)
        print(pane, s("needle %1\r\n").arg(i));

    press(Qt::Key_F);
    TerminalFindBar *bar = page->findBar();
    TerminalFind *find = page->find();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->field()->hasFocus());
    // An empty query: no count, no mark, and the arrows do nothing.
    EXPECT_EQ(bar->countText(), QString());
    bar->nextButton()->click();
    EXPECT_EQ(find->current(), -1);
    EXPECT_EQ(find->markCount(), 0);

    QTest::keyClicks(bar->field(), s("needle"));
    // A new search starts at the newest match, the last of the five, and not at the top of the
    // buffer. The label counts from 1 while current() counts from 0, so this is index 4.
    EXPECT_EQ(bar->countText(), s("5 / 5"));
    EXPECT_EQ(find->markCount(), 5);
    press(Qt::Key_Return, Qt::NoModifier);
    EXPECT_EQ(bar->countText(), s("1 / 5")) << "next on the fifth wraps to the first";
    EXPECT_TRUE(bar->field()->hasFocus()) << "the keyboard stays in the field";
    bar->previousButton()->click();
    EXPECT_EQ(bar->countText(), s("5 / 5")) << "previous on the first wraps to the fifth";
    // Shift+Return steps back like the previous button: from index 4 to index 3, shown as 4.
    press(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(bar->countText(), s("4 / 5"));

    // No line holds this text, so the label says "none" instead of a count and the current index
    // falls back to -1, which leaves the next button nothing to step to.
    bar->field()->setText(s("needlex"));
    EXPECT_EQ(bar->countText(), s("없음"));
    bar->nextButton()->click();
    EXPECT_EQ(find->current(), -1);
    // Put back so that the bar closes with a query that matches; reopening it below must bring
    // this one back.
    bar->field()->setText(s("needle"));

    bar->field()->setFocus();
    press(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(find->markCount(), 0);
    // The count above is the finder's own; this is the list held by the pane's controller, which
    // must be emptied as well.
    EXPECT_TRUE(pane->session->controller().highlights().empty());
    EXPECT_TRUE(terminal->hasFocus()) << "the pane that had the keyboard has it again";

    // Reopening (here by Ctrl+Shift+F, as Linux terminals find) shows the previous query and
    // searches with it at once.
    ASSERT_TRUE(terminal->hasFocus());
    press(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->field()->text(), s("needle"));
    EXPECT_EQ(bar->countText(), s("5 / 5"));
    // ⌘F again from the field itself still hands the keyboard back to the pane, not to the
    // hidden field.
    ASSERT_TRUE(bar->field()->hasFocus());
    press(Qt::Key_F);
    press(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(terminal->hasFocus());
}

TEST_F(FindTest, CaseSensitivityIsAToggle)
{
    TerminalPage *page = start();
    const auto pane = openShell();
    // The leading line break puts the words at column 0 of a fresh line. Behind the prompt, the
    // column checked below would be shifted.
    print(pane, s("\r\nerror Error ERROR\r\n"));
    press(Qt::Key_F);
    TerminalFindBar *bar = page->findBar();
    bar->field()->setText(s("ERROR"));
    EXPECT_EQ(page->find()->hits().size(), 3u);
    // The toggle must search again by itself, as the query text does not change: three hits become
    // one.
    bar->caseButton()->click();
    EXPECT_TRUE(bar->caseButton()->isActive());
    ASSERT_EQ(page->find()->hits().size(), 1u);
    // "error" fills columns 0 to 4 and "Error" 6 to 10, with a space after each, so "ERROR" starts
    // at 12.
    EXPECT_EQ(page->find()->hits()[0].startColumn, 12);
    test::saveSnapshot(page->window(), s("terminal-find-case-night"));
}

TEST_F(FindTest, AtMostTwoThousandOtherMatchesAreMarkedAroundTheCurrentOne)
{
    TerminalPage *page = start();
    const auto pane = openShell();
    // 500 lines of ten "x": 5000 hits.
    QString text;
    for (int i = 0; i < 500; ++i)
        text += s("xxxxxxxxxx\r\n");
    print(pane, text);
    press(Qt::Key_F);
    TerminalFind *find = page->find();
    page->findBar()->field()->setText(s("x"));
    ASSERT_EQ(find->hits().size(), 5000u);
    // The last of the 5000 hits, counted from 0.
    ASSERT_EQ(find->current(), 4999);
    // The marks reach up to 1000 hits to either side of the current one. Here the current hit is
    // the last, so there are 1000 before it, none after it, and itself: 1001.
    EXPECT_EQ(find->markCount(), 1001);

    const TerminalEmulator &buffer = pane->session->terminal();
    // Keyed by row and column, so two highlights on one cell would fold into one entry and the
    // size check below would fail. A highlight's start is an anchor to a line, which rowOf() turns
    // into the row that line has now.
    std::map<std::pair<int, int>, quint32> marked;
    for (const TerminalHighlight &h : pane->session->controller().highlights())
        marked[{TerminalController::rowOf(buffer, h.start), h.start.column}] = h.color;
    ASSERT_EQ(marked.size(), 1001u);
    // From 4999 - 1000 = 3999 up to the current hit, which is the one expected in the stronger
    // colour.
    for (int i = 3999; i <= 4999; ++i) {
        const SearchHit &hit = find->hits()[size_t(i)];
        const auto it = marked.find({hit.row, hit.startColumn});
        ASSERT_NE(it, marked.end()) << i;
        EXPECT_EQ(it->second, (i == 4999 ? find->currentColor() : find->hitColor()).rgba()) << i;
    }
    // The page's colours: the terminal theme's warning colour at 22 % and 50 %.
    EXPECT_EQ(find->hitColor().alpha(), qRound(0.22 * 255));
    // 0.5 * 255 is 127.5, which qRound takes up to 128; the 22 % above is 56.1 and becomes 56.
    EXPECT_EQ(find->currentColor().alpha(), qRound(0.5 * 255));

    // Stepping back to a hit in the middle brings its line to the middle of the view.
    find->move(-2500, pane->session.get());
    // 4999 - 2500 is hit 2499. With ten hits to a line that is the last "x" of the 250th printed
    // line, far enough from both ends of the buffer that the view can centre it without being held
    // at an edge.
    const int line = find->hits()[size_t(find->current())].row;
    EXPECT_EQ(page->sessionView()->terminalView()->firstVisibleLine(), line - buffer.rows() / 2);
}

TEST_F(FindTest, MarksStayOnTheirCellsUntilTheirLinesLeaveTheScrollback)
{
    // Changed on the fixture's settings, which the workspace was built with, and before the shell
    // is opened, so that its emulator starts with this scrollback.
    setPrefs([](const TerminalPrefs &p) {
        TerminalPrefs::Changes c;
        c.scrollback = 10000;
        return p.copyWith(c);
    });
    TerminalPage *page = start();
    const auto pane = openShell();
    print(pane, s("needle\r\n"));
    press(Qt::Key_F);
    page->findBar()->field()->setText(s("needle"));
    ASSERT_EQ(page->find()->markCount(), 1);
    TerminalController &controller = pane->session->controller();
    const TerminalEmulator &buffer = pane->session->terminal();
    // Reads the six characters, the length of "needle", that the first highlight covers now, or an
    // empty string once rowOf() reports a negative row for a lost line. It needs a highlight in
    // the list, and one stays listed after its line is gone, until the find is closed.
    const auto markedText = [&] {
        const TerminalHighlight &h = controller.highlights().front();
        const int row = TerminalController::rowOf(buffer, h.start);
        return row < 0 ? QString() : lineText(buffer.line(row)).text.mid(h.start.column, 6);
    };

    // The shell echoes the command as it is typed, so the marker is split in two there:
    // "first-done" can appear only once printf has run, after the numbers. These 300 lines stay
    // well inside the scrollback of 10000.
    run(pane, s("seq 1 300; printf 'fir%s\\n' st-done"), s("first-done"));
    EXPECT_EQ(markedText(), s("needle")) << "new output is not searched; the mark moves with its line";
    run(pane, s("seq 1 20000; printf 'sec%s\\n' ond-done"), s("second-done")); // twice the scrollback
    EXPECT_EQ(markedText(), QString()) << "its line left the scrollback";

    // Closing also drops a highlight whose line no longer exists.
    page->find()->close();
    EXPECT_TRUE(controller.highlights().empty());
}

TEST_F(FindTest, PicturesOfTheBarNightAndDay)
{
    // The second theme goes on in the same page and pane, so matches add up: 3 in the first round,
    // 6 in the second.
    int printed = 0;
    for (const TerminalThemeName theme : {TerminalThemeName::night, TerminalThemeName::day}) {
        host.settings->updateTerminal([theme](const TerminalPrefs &p) {
            TerminalPrefs::Changes c;
            c.theme = theme;
            return p.copyWith(c);
        });
        const QString look = theme == TerminalThemeName::night ? s("night") : s("day");
        // The first round starts the app shell and opens a shell; the second finds both already
        // there and only sees the theme change.
        TerminalPage *page = host.root ? host.root->findChild<TerminalPage *>() : start();
        const auto pane = workspace->tabs().empty() ? openShell() : workspace->current()->active;
        print(pane, s("\r\nbuild ok: 12 warnings\r\nwarning: unused variable\r\nwarnings end\r\n"));
        printed += 3;
        press(Qt::Key_F);
        // In the second round the bar is still open with the query that found nothing. Output
        // printed meanwhile is not searched by itself; changing the text starts the search that
        // counts the new lines.
        page->findBar()->field()->setText(s("warning"));
        // The one argument fills both places, as the newest match is the current one: "3 / 3",
        // then "6 / 6".
        EXPECT_EQ(page->findBar()->countText(), s("%1 / %1").arg(printed));
        test::saveSnapshot(page->window(), s("terminal-find-hits-") + look);
        page->findBar()->field()->setText(s("nothing-like-it"));
        EXPECT_EQ(page->findBar()->countText(), s("없음"));
        test::saveSnapshot(page->window(), s("terminal-find-none-") + look);
    }
}

// --- Shortcuts ---

TEST_F(FindTest, TheTableHasItsRowsInOrderAndTheBindingsFollowIt)
{
    const auto &table = terminalShortcuts();
    QStringList keys;
    for (const TermShortcut &row : table)
        keys << row.keys;
    EXPECT_EQ(keys, QStringList({s("⌘T · ⌃⇧T"), s("⌘W · ⌃⇧W"), s("⌘D · ⌃⇧E"), s("⇧⌘D · ⌃⇧O"), s("⌘[ · ⌘]"), s("⌘1 ~ ⌘9"),
                                 s("⌥⌘ ← → ↑ ↓"), s("⌘= · ⌘-"), s("⌘0"), s("⌘F · ⌃⇧F"), s("⌘C · ⌃⇧C"), s("⌘V · ⌃⇧V · ⇧Insert"),
                                 s("⌘A · ⌃⇧A"), s("⌘K · ⌃⇧K"), s("⇧⌘."), s("⇧⌘I"), s("⌃PgUp · ⌃PgDn"), s("⇧PgUp · ⇧PgDn")}));
    std::vector<std::string> ran;
    // The callbacks only note their names, so running a binding shows which one it leads to, and
    // in what order.
    TermShortcutContext context{[&] { ran.push_back("stop"); },
                                [&] { ran.push_back("takeOver"); },
                                [&] { ran.push_back("pick"); },
                                *workspace,
                                nullptr,
                                [&] { ran.push_back("find"); },
                                [&] { ran.push_back("paste"); },
                                [&] { ran.push_back("clear"); }};
    const std::vector<TerminalBinding> bindings = terminalBindings(context);
    // 2 + 2 + 2 + 2 + 2 + 9 + 4 + 3 + 1 + 2 + 0 + 3 + 0 + 2 + 2 + 1 + 5 + 0.
    ASSERT_EQ(bindings.size(), 42u);
    EXPECT_EQ(bindings.front().keys, QKeyCombination(Qt::MetaModifier, Qt::Key_T));
    // The 14 rows before this one hold 36 bindings with the indexes 0 to 35. This row has a single
    // binding, and the five for stepping through the tabs come after it.
    EXPECT_EQ(bindings[36].keys, QKeyCombination(Qt::MetaModifier | Qt::ShiftModifier, Qt::Key_I));
    EXPECT_EQ(bindings.back().keys, QKeyCombination(Qt::ControlModifier, Qt::Key_Tab));
    // Runs just the bindings that end in a noting callback. Those for closing, splitting or moving
    // would act on the real workspace and are checked by tests of their own.
    for (const TerminalBinding &binding : bindings)
        if (binding.keys.key() == Qt::Key_Period || binding.keys.key() == Qt::Key_Greater
            || binding.keys.key() == Qt::Key_F || binding.keys.key() == Qt::Key_T || binding.keys.key() == Qt::Key_V
            || binding.keys.key() == Qt::Key_Insert || binding.keys.key() == Qt::Key_K)
            binding.action();
    // In table order, one entry for each key combination. Paste has three and stop has two, since
    // with Shift held the full stop key may arrive as Key_Period or as Key_Greater, depending on
    // the keyboard layout.
    EXPECT_EQ(ran, (std::vector<std::string>{"pick", "pick", "find", "find", "paste", "paste", "paste", "clear", "clear",
                                             "stop", "stop"}));
    // A new tab, a close, a find and a paste also as Linux terminals do them; plain Ctrl+W (a
    // shell's word erase) and Ctrl+V stay terminal input.
    const auto bound = [&](QKeyCombination keys) {
        // Compares the whole combination, modifiers included, so Ctrl+W does not pass for
        // Ctrl+Shift+W.
        return std::any_of(bindings.begin(), bindings.end(), [&](const TerminalBinding &b) { return b.keys == keys; });
    };
    for (const Qt::Key key : {Qt::Key_T, Qt::Key_W, Qt::Key_F, Qt::Key_V, Qt::Key_E, Qt::Key_O, Qt::Key_K}) {
        EXPECT_TRUE(bound(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, key))) << key;
        EXPECT_FALSE(bound(QKeyCombination(Qt::ControlModifier, key))) << key;
    }
    EXPECT_FALSE(bound(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_C))) << "the view copies";
}

TEST_F(FindTest, TabsByNumberAndInTurn)
{
    start();
    openShell();
    openShell();
    openShell();
    // A reference to the workspace's own list; the indexes below hold because no tab is opened or
    // closed from here on.
    const auto &tabs = workspace->tabs();
    press(Qt::Key_1);
    EXPECT_EQ(workspace->current(), tabs[0].get());
    press(Qt::Key_9);
    EXPECT_EQ(workspace->current(), tabs[2].get()) << "⌘9 is the last tab";
    press(Qt::Key_5);
    EXPECT_EQ(workspace->current(), tabs[2].get()) << "no fifth tab";
    press(Qt::Key_BracketRight);
    EXPECT_EQ(workspace->current(), tabs[0].get()) << "past the last wraps to the first";
    press(Qt::Key_BracketLeft);
    EXPECT_EQ(workspace->current(), tabs[2].get()) << "before the first wraps to the last";
}

TEST_F(FindTest, MovingBetweenPanesFollowsSharedEdges)
{
    start();
    // Left | (upper right / lower right), every split at 0.5.
    // Ctrl+Shift+E and O split as Super+D and Shift+Super+D do.
    const auto left = openShell();
    // The new pane becomes the active one and takes the keyboard, so the next split divides it and
    // not the left pane.
    press(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    const auto upperRight = workspace->current()->active;
    waitShell(upperRight);
    press(Qt::Key_D, Qt::MetaModifier | Qt::ShiftModifier);
    const auto lowerRight = workspace->current()->active;
    waitShell(lowerRight);
    ASSERT_EQ(workspace->current()->root->asSplit()->axis, SplitAxis::right);
    ASSERT_EQ(workspace->current()->root->asSplit()->second->asSplit()->axis, SplitAxis::down)
        << "⇧⌘D splits down, ⌃⇧E right";

    const Qt::KeyboardModifiers walk = Qt::MetaModifier | Qt::AltModifier;
    // Tells the workspace, and the settling lets the keyboard follow; press() sends to the widget
    // with the keyboard, so without the wait the key could still go to the old pane.
    workspace->focus(left);
    host.settle();
    // The left pane has the full height, while the two on the right have the upper and the lower
    // half, so neither is nearer.
    press(Qt::Key_Right, walk);
    EXPECT_EQ(workspace->current()->active, upperRight) << "equal distances: the first in tree order";
    workspace->focus(lowerRight);
    host.settle();
    press(Qt::Key_Left, walk);
    EXPECT_EQ(workspace->current()->active, left);
    press(Qt::Key_Up, walk);
    EXPECT_EQ(workspace->current()->active, left) << "nothing above, and no wrap-around";

    // Split the left pane down too: its lower half meets the upper right only at a corner.
    press(Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    const auto lowerLeft = workspace->current()->active;
    waitShell(lowerLeft);
    // The lower left pane covers the heights 0.5 to 1, as the lower right one does. The upper
    // right one ends at 0.5, and a shared point is not a shared edge.
    press(Qt::Key_Right, walk);
    EXPECT_EQ(workspace->current()->active, lowerRight);
    press(Qt::Key_Up, walk);
    EXPECT_EQ(workspace->current()->active, upperRight);
    // `left` still names the pane it did at the start, which is now the upper half of the left
    // side.
    press(Qt::Key_Left, walk);
    EXPECT_EQ(workspace->current()->active, left);
}

TEST_F(FindTest, FontSizeKeysStayInsideTheirBounds)
{
    start();
    openShell();
    const QString file = host.dir.filePath(s("settings.json"));
    // Waits for the pending save before reading, so the bytes include the latest change.
    const auto fileText = [&] {
        test::await(host.settings->pendingSave());
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Sets the size through the settings, not by keys, to put it right beside a bound.
    const auto setSize = [&](double size) {
        host.settings->updateTerminal([size](const TerminalPrefs &p) {
            TerminalPrefs::Changes c;
            c.fontSize = size;
            return p.copyWith(c);
        });
    };
    setSize(23);
    // On many layouts plus is Shift and the equals key, so the combination with Shift has to
    // enlarge the text as well.
    press(Qt::Key_Equal, Qt::MetaModifier | Qt::ShiftModifier);
    EXPECT_EQ(host.settings->terminal().fontSize(), 24);
    const QByteArray at24 = fileText();
    press(Qt::Key_Equal);
    EXPECT_EQ(host.settings->terminal().fontSize(), 24);
    EXPECT_EQ(fileText(), at24) << "nothing saved at the bound";
    setSize(18);
    // Goes back to the default size of 13, whatever the size was.
    press(Qt::Key_0);
    EXPECT_EQ(host.settings->terminal().fontSize(), 13);
    setSize(10);
    press(Qt::Key_Minus);
    EXPECT_EQ(host.settings->terminal().fontSize(), 10);

    // Ctrl and the wheel: a point a notch, within the same bounds.
    auto *view = qobject_cast<TerminalView *>(QApplication::focusWidget());
    ASSERT_NE(view, nullptr);
    // Qt counts 120 units of angle for one notch of a common wheel, so several notches fit in one
    // event. The event is sent and not posted, so the size can be checked as soon as this returns.
    const auto wheel = [&](int notches) {
        const QPointF at(view->width() / 2.0, view->height() / 2.0);
        QWheelEvent e(at, view->mapToGlobal(at), {}, {0, 120 * notches}, Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &e);
    };
    setSize(13);
    wheel(2);
    EXPECT_EQ(host.settings->terminal().fontSize(), 15);
    wheel(-1);
    EXPECT_EQ(host.settings->terminal().fontSize(), 14);
    // 14 less 20 would be below zero; the size is held at the lower bound of 10.
    wheel(-20);
    EXPECT_EQ(host.settings->terminal().fontSize(), 10);
}

TEST_F(FindTest, OpeningAndClosingByKey)
{
    TerminalPage *page = start();
    // With no terminal open the empty state must hold the keyboard, or press() would have no
    // widget to send to.
    ASSERT_TRUE(page->emptyState()->hasFocus());
    // ⌘T with no tab: the picker, once, though the shell has its own ⌘T.
    press(Qt::Key_T);
    host.settle();
    EXPECT_EQ(openPickers(), 1);
    for (HostPicker *picker : host.root->findChildren<HostPicker *>())
        DialogRoute::pop(picker);
    host.settle();
    // Given back by hand, so that the next key starts from the page and not from wherever the
    // closed picker left the keyboard.
    page->emptyState()->setFocus();
    press(Qt::Key_D);
    ASSERT_EQ(workspace->tabs().size(), 1u) << "⌘D with no tab opens this machine's terminal";
    const auto pane = workspace->current()->active;
    waitShell(pane);
    press(Qt::Key_W);
    // Closing finishes in its own time, so the test waits for the tab to go, with a longer limit
    // of ten seconds.
    EXPECT_TRUE(test::spinUntil([&] { return workspace->tabs().empty(); }, 10s)) << "the last pane takes its tab";
}

TEST_F(FindTest, StopTakeOverPasteAndClear)
{
    TerminalPage *page = start();
    const auto pane = openShell();
    QSignalSpy stopChanges(&stop, &AiStop::changed);
    press(Qt::Key_Period, Qt::MetaModifier | Qt::ShiftModifier);
    EXPECT_TRUE(stop.stopped());
    // Kept as a baseline, so the test does not depend on how many signals one stop sends.
    const int afterFirst = int(stopChanges.count());
    press(Qt::Key_Greater, Qt::MetaModifier | Qt::ShiftModifier);
    EXPECT_EQ(stopChanges.count(), afterFirst) << "a second stop changes nothing";

    // Set up after the pane was opened, so it counts from here. An empty inputHolder means that
    // the person has the input, and taking over what one already has must not announce a change.
    QSignalSpy workspaceChanges(workspace.get(), &TerminalWorkspace::changed);
    press(Qt::Key_I, Qt::MetaModifier | Qt::ShiftModifier);
    EXPECT_FALSE(pane->inputHolder.has_value());
    EXPECT_EQ(workspaceChanges.count(), 0) << "the person already holds the pane";

    // The pair of quotes tells the typed line from its result, as the shell would drop them when
    // running the command. There is no line break, so the text just stays at the prompt.
    QApplication::clipboard()->setText(s("echo pas''ted-by-key"));
    press(Qt::Key_V);
    EXPECT_TRUE(screenHas(pane, s("echo pas''ted-by-key"))) << "typed into the shell";

    print(pane, s("needle\r\n"));
    press(Qt::Key_F);
    page->findBar()->field()->setText(s("needle"));
    ASSERT_GT(page->find()->markCount(), 0);
    // The clear key is to be pressed from the terminal, as the find field took the keyboard when
    // the bar opened.
    page->sessionView()->terminalView()->setFocus();
    // Clearing also has to close the find, as its highlights point at lines that are being
    // removed.
    press(Qt::Key_K);
    EXPECT_FALSE(page->findBar()->isVisible());
    EXPECT_TRUE(pane->session->controller().highlights().empty());
    EXPECT_FALSE(pane->session->screenText().contains(s("needle")));
}

TEST_F(FindTest, TheShortcutsPageListsTheTable)
{
    for (const ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        host.settings->setThemeMode(mode);
        // The app shell is started once; the second round changes the theme of the running one, so
        // the page is tested under a live switch too.
        if (!host.root)
            host.start({1180, 720});
        host.go(s("/settings/shortcuts"));
        auto *page = host.root->findChild<ShortcutsSettingsPage *>();
        ASSERT_NE(page, nullptr);
        const auto caps = page->findChildren<ShortcutKeyCap *>(s("shortcutKeys"));
        const auto labels = page->findChildren<StyledText *>(s("shortcutLabel"));
        // Asserted, not just expected, because the checks below index both lists up to 17.
        ASSERT_EQ(caps.size(), 18);
        ASSERT_EQ(labels.size(), 18);
        // The keys as this desktop names them, and a note that Super is the ⌘ key.
        QStringList shown;
        for (const ShortcutKeyCap *cap : caps)
            shown << cap->keys();
        // The table's symbols spelled out and joined with plus signs, in the same row order: "⇧⌘D
        // · ⌃⇧O" becomes "Shift+Super+D · Ctrl+Shift+O".
        EXPECT_EQ(shown, QStringList({s("Super+T · Ctrl+Shift+T"), s("Super+W · Ctrl+Shift+W"),
                                      s("Super+D · Ctrl+Shift+E"), s("Shift+Super+D · Ctrl+Shift+O"), s("Super+[ · Super+]"), s("Super+1 ~ Super+9"),
                                      s("Alt+Super ← → ↑ ↓"), s("Super+= · Super+-"), s("Super+0"),
                                      s("Super+F · Ctrl+Shift+F"), s("Super+C · Ctrl+Shift+C"),
                                      s("Super+V · Ctrl+Shift+V · Shift+Insert"), s("Super+A · Ctrl+Shift+A"), s("Super+K · Ctrl+Shift+K"), s("Shift+Super+."),
                                      s("Shift+Super+I"), s("Ctrl+PgUp · Ctrl+PgDn"), s("Shift+PgUp · Shift+PgDn")}));
        EXPECT_EQ(labels.front()->text(), s("호스트 고르기 (어디서든)"));
        // Key names inside a label are spelled out in the same way as the keys.
        EXPECT_EQ(labels[5]->text(), s("그 번째 탭 (Super+9 는 마지막 탭)"));
        EXPECT_EQ(labels[15]->text(), s("가로채기 (AI 의 입력권을 나에게)"));
        EXPECT_EQ(labels[16]->text(), s("앞 · 뒤 탭 (Ctrl+Shift+Tab · Ctrl+Tab 도)"));
        EXPECT_EQ(labels[17]->text(), s("지난 출력 한 쪽씩 (Shift+Home · Shift+End 는 맨 위 · 맨 아래)"));
        const auto *note = page->findChild<StyledText *>(s("shortcutsSuperNote"));
        ASSERT_TRUE(note);
        EXPECT_TRUE(note->text().startsWith(s("Super 는 ⌘ 키예요"))) << note->text().toStdString();
        // Both positions are mapped to the page, as the two widgets may have different parents. A
        // smaller y means the note stands above the first row.
        EXPECT_LT(note->mapTo(page, QPoint()).y(), caps.front()->mapTo(page, QPoint()).y());
        for (int i = 0; i < 18; ++i) {
            EXPECT_EQ(caps[i]->parentWidget()->width(), ShortcutsSettingsPage::keysWidth);
            // Keys and label start exactly one column width apart in every row, so the labels line
            // up however long the keys are.
            EXPECT_EQ(labels[i]->mapTo(page, QPoint()).x() - caps[i]->mapTo(page, QPoint()).x(),
                      ShortcutsSettingsPage::keysWidth);
        }
        test::saveSnapshot(host.root.get(),
                           s("settings-shortcuts-") + (mode == ThemeMode::dark ? s("night") : s("day")));
    }
}

} // namespace
} // namespace vt::terminal_find_test
