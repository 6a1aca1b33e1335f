// The "/terminal" page in the app's frame: every tab's pane tree over real shells, the split's
// divider and its drag, pane headers and dimming, focus by press, views kept across splits and
// tab switches, and the closed state of a restored pane.
#include "features/terminal/terminal_page.h"

#include "../shell/shell_fixture.h"
#include "features/terminal/grade_top_line.h"
#include "features/terminal/pane_views.h"
#include "features/terminal/terminal_view.h"
#include "terminal_fixture.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"

#include <QMouseEvent>

namespace vt::terminal_page_test {
namespace {

using namespace std::chrono_literals;

// Literals here hold Korean text, so they are decoded as UTF-8; a Latin-1 conversion would never
// match what the widgets show.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Keeps what the workspace saved; `load` gives `restored`.
class RecordingLayouts final : public TabLayoutStore
{
public:
    // Hands out a copy of `restored`, so a test has to fill that in before it calls the
    // workspace's restore().
    QCoro::Task<std::vector<SavedTab>> load() override { co_return restored; }
    QCoro::Task<> save(std::vector<SavedTab> tabs) override
    {
        QStringList texts;
        for (const SavedTab &tab : tabs)
            texts << tab.encode();
        // One entry per call, its tabs joined by newlines: `saves.size()` counts the writes and
        // `saves.last()` is the newest layout, which is how the drag test tells one save from
        // several.
        saves << texts.join(u'\n');
        // Nothing is awaited, yet the statement is needed: it makes the function a coroutine, so
        // that it yields a finished task.
        co_return;
    }
    std::vector<SavedTab> restored;
    QStringList saves;
};

// Builds a workspace over real shells in a temporary home and lends it to the app's frame. SetUp
// only prepares the workspace; the page comes up in start(), so a test can restore tabs or change
// settings in between. Panes are then changed through the workspace or by events, and the page's
// views are checked against it.
class PaneTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        QProcessEnvironment env = test::shellEnvironment(home.path());
        // A fixed prompt gives the tests something to recognise when they wait for the shell to be
        // idle.
        env.insert(s("PS1"), s("$ "));
        launcher.emplace(clock, env);
        TerminalSessionSupport support{
            clock, [this](int c, int r, const std::optional<QString> &f) { return launcher->start(c, r, f); }, *l10n};
        workspace = std::make_unique<TerminalWorkspace>(*host.settings, layouts, support);
        // Has to be set before start() brings the host up. The services get a plain pointer; the
        // fixture goes on owning the workspace.
        host.provideExtra = [this](Services &services) {
            services.provide<TerminalWorkspace>(s("TerminalWorkspace"), workspace.get(),
                                                ProvisionForm::changeNotifying);
        };
    }
    void TearDown() override
    {
        // The widgets go first, so no view is left showing a session while its tab is closed
        // below.
        host.root.reset();
        // Walks a copy of the list, because closing a tab may change the workspace's own list
        // under the loop. Each close is awaited before the next, while the launcher and the
        // layouts still exist.
        for (const auto &tab : std::vector(workspace->tabs()))
            test::await(workspace->closeTab(tab));
    }

    TerminalPage *start()
    {
        host.start({1180, 720});
        host.go(s("/terminal"));
        return host.root->findChild<TerminalPage *>();
    }
    // A pane whose shell has printed its prompt.
    void waitShell(const std::shared_ptr<PaneLeaf> &pane)
    {
        // The session and its process may both come late, so they are tested in that order; the
        // next wait then reads the session without a null check.
        ASSERT_TRUE(test::spinUntil([&] { return pane->session && pane->session->process() != nullptr; }));
        ASSERT_TRUE(test::spinUntil([&] { return !pane->session->screenText().trimmed().isEmpty(); }));
    }
    // `at` is in the widget's own coordinates. `held` is the state after the event, as Qt reports
    // it: a release passes NoButton, and a move names no button of its own but carries the held
    // one in `held`.
    static void mouse(QWidget *w, QEvent::Type type, QPoint at, Qt::MouseButtons held)
    {
        QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }

    QTemporaryDir home;
    test::FakeClock clock;
    std::unique_ptr<AppLocalizations> l10n = lookupAppLocalizations(QLocale(QLocale::Korean));
    std::optional<PtyLauncher> launcher;
    test::ShellHost host;
    RecordingLayouts layouts;
    // Declared last and so destroyed first: it was built on references to the settings, the
    // layouts and, through its support, the launcher, the clock and the texts.
    std::unique_ptr<TerminalWorkspace> workspace;
};

TEST_F(PaneTreeTest, WithoutATabTheEmptyStateSaysSoAndHoldsTheFocus)
{
    TerminalPage *page = start();
    ASSERT_NE(page, nullptr);
    EmptyState *empty = page->emptyState();
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->titleText()->text(), s("열린 세션이 없어요"));
    EXPECT_EQ(empty->hintText()->text(), s("탭 줄의 + 로 이 기기 터미널을, Super+T 로 호스트를 열어요"));
    EXPECT_TRUE(empty->hasFocus());
}

TEST_F(PaneTreeTest, TheDividerSitsAtTheRatioAndADragSavesOnlyOnRelease)
{
    TerminalPage *page = start();
    workspace->openLocal();
    waitShell(workspace->current()->active);
    workspace->split(SplitAxis::right);
    host.settle();
    auto *split = workspace->current()->root->asSplit();
    ASSERT_NE(split, nullptr);
    SplitView *view = page->splitView(split);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->handle()->cursor().shape(), Qt::SplitHCursor);

    // An odd width leaves two equal panes around a divider of one pixel: 400 + 1 + 400. The first
    // covers columns 0 to 399, the line is column 400 and the second starts at 401.
    view->resize(801, 400);
    QWidget *first = page->leafView(split->first->asLeaf());
    QWidget *second = page->leafView(split->second->asLeaf());
    EXPECT_EQ(view->dividerPosition(), 400);
    EXPECT_EQ(first->geometry(), QRect(0, 0, 400, 400));
    EXPECT_EQ(second->geometry(), QRect(401, 0, 400, 400));
    // The part that can be grabbed is wider than the line: columns 397 to 404, lying over the
    // edges of both panes.
    EXPECT_EQ(view->handle()->geometry(), QRect(397, 0, 8, 400));
    const QImage shot = view->grab().toImage();
    EXPECT_NE(shot.pixel(400, 200), shot.pixel(399, 200)); // the divider's line

    // The split itself causes a save. It has to be finished before the count is taken, or it would
    // pass for one made by the drag.
    test::await(workspace->pendingSave());
    const qsizetype saved = layouts.saves.size();
    ASSERT_GT(saved, 0);
    EXPECT_TRUE(layouts.saves.last().contains(s("\"ratio\":0.5")));
    mouse(view->handle(), QEvent::MouseButtonPress, {4, 100}, Qt::LeftButton);
    mouse(view->handle(), QEvent::MouseMove, {84, 100}, Qt::LeftButton);
    // The drag counts from the press: 84 - 4 = 80 pixels of 801, so the ratio becomes about 0.6 at
    // once, before any release.
    EXPECT_NEAR(split->ratio, 0.5 + 80.0 / 801, 1e-9);
    // Far beyond the right edge the ratio stops at its maximum, 0.88, and the divider is placed by
    // that limit and not by the pointer.
    mouse(view->handle(), QEvent::MouseMove, {2000, 100}, Qt::LeftButton);
    EXPECT_EQ(split->ratio, TerminalWorkspace::maxRatio);
    EXPECT_EQ(view->dividerPosition(), SplitView::dividerPosition(view->width(), 0.88));
    test::await(workspace->pendingSave());
    EXPECT_EQ(layouts.saves.size(), saved); // nothing written during the drag
    mouse(view->handle(), QEvent::MouseButtonRelease, {4, 100}, Qt::NoButton);
    test::await(workspace->pendingSave());
    // Three ratios were passed through, but exactly one layout is written, the final one.
    ASSERT_EQ(layouts.saves.size(), saved + 1);
    EXPECT_TRUE(layouts.saves.last().contains(s("\"ratio\":0.88")));

    mouse(view->handle(), QEvent::MouseButtonPress, {4, 100}, Qt::LeftButton);
    mouse(view->handle(), QEvent::MouseMove, {-3000, 100}, Qt::LeftButton);
    mouse(view->handle(), QEvent::MouseButtonRelease, {-3000, 100}, Qt::NoButton);
    EXPECT_EQ(split->ratio, TerminalWorkspace::minRatio);
    EXPECT_EQ(first->width(), view->dividerPosition()); // a narrow pane is not held wider

    // Stacked panes get the row pointer.
    workspace->split(SplitAxis::down);
    host.settle();
    // The pane made by the first split was the active one, so splitting again puts the new split
    // in its place, as the root's second child.
    auto *down = workspace->current()->root->asSplit()->second->asSplit();
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(page->splitView(down)->handle()->cursor().shape(), Qt::SplitVCursor);
}

TEST_F(PaneTreeTest, SplitPanesHaveHeadersDimWhenInactiveAndKeepTheirViews)
{
    TerminalPage *page = start();
    workspace->openLocal();
    const auto a = workspace->current()->active;
    waitShell(a);
    LeafView *leafA = page->leafView(a.get());
    ASSERT_NE(leafA, nullptr);
    // One pane: no header, no dimming.
    EXPECT_FALSE(leafA->header()->isVisible());
    EXPECT_EQ(leafA->opacity(), 1.0);
    SessionView *viewA = leafA->sessionView();
    TerminalView *terminalA = viewA->terminalView();
    // The terminal also shows the command as typed, with `$((1+1))` in it; only the shell's own
    // output can read `done-2`. The 200 numbers fill the scrollback, so there is something to
    // scroll.
    a->session->process()->write(s("seq 1 200; echo done-$((1+1))\n"));
    ASSERT_TRUE(test::spinUntil([&] {
        const QString text = a->session->screenText().trimmed();
        // Waiting for the prompt as well means no more output is due that could move the view once
        // its offset is set.
        return text.contains(s("\ndone-2\n")) && (text.endsWith(u'$') || text.endsWith(u'#')); // the prompt after it
    })) << a->session->screenText().toStdString();
    terminalA->setScrollOffset(7);

    QTest::keyClick(terminalA, Qt::Key_D, Qt::MetaModifier); // splits to the right
    host.settle();
    ASSERT_NE(workspace->current()->root->asSplit(), nullptr);
    EXPECT_EQ(workspace->current()->root->asSplit()->axis, SplitAxis::right);
    const auto b = workspace->current()->active;
    ASSERT_NE(b, a);
    waitShell(b);
    LeafView *leafB = page->leafView(b.get());
    // The same objects, not equal ones: a view built anew for the split would have lost its scroll
    // position.
    EXPECT_EQ(page->leafView(a.get()), leafA);
    EXPECT_EQ(leafA->sessionView(), viewA);
    // Narrower, the screen keeps its place in the scrollback (shifted by what the resize moved).
    const int offset = terminalA->scrollOffset();
    // How far the narrower width moves the text is not fixed, so only a lower bound is checked.
    // The value read here is the one the tab switch must bring back.
    EXPECT_GE(offset, 7);
    for (LeafView *leaf : {leafA, leafB}) {
        EXPECT_TRUE(leaf->header()->isVisible());
        EXPECT_EQ(leaf->header()->height(), PaneHeader::stripHeight);
        EXPECT_EQ(leaf->header()->title(), s("이 기기"));
        EXPECT_EQ(leaf->header()->owner().text, s("나"));
        EXPECT_EQ(leaf->gradeLine()->accessibleName(), s("스테이징"));
    }
    EXPECT_EQ(leafA->opacity(), LeafView::inactiveOpacity);
    EXPECT_EQ(leafB->opacity(), 1.0);
    // Focus is not given within the split call, so it is waited for, whereas the opacity above is
    // already right.
    ASSERT_TRUE(test::spinUntil([&] { return leafB->sessionView()->terminalView()->hasFocus(); }));
    test::saveSnapshot(host.root.get(), s("terminal-split-night"), host.root->size());

    // A press in the inactive pane makes it active; the focus follows after the frame.
    QTest::mouseClick(terminalA, Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(workspace->current()->active, a);
    EXPECT_EQ(leafA->opacity(), 1.0);
    EXPECT_EQ(leafB->opacity(), LeafView::inactiveOpacity);
    ASSERT_TRUE(test::spinUntil([&] { return terminalA->hasFocus(); }));

    // Another tab and back: the same views, scrolled where they were.
    const auto first = workspace->tabs().front();
    workspace->openLocal();
    host.settle();
    // Opening a tab makes it the current one. The first tab's views are hidden but kept, which
    // lets the pointers taken earlier be compared again below.
    EXPECT_FALSE(leafA->isVisible());
    workspace->selectTab(first);
    host.settle();
    EXPECT_TRUE(leafA->isVisible());
    EXPECT_EQ(page->leafView(a.get())->sessionView()->terminalView(), terminalA);
    EXPECT_EQ(terminalA->scrollOffset(), offset);

    host.settings->updateTerminal(
        [](const TerminalPrefs &prefs) { return prefs.copyWith({.theme = TerminalThemeName::day}); });
    test::drainEvents();
    test::saveSnapshot(host.root.get(), s("terminal-split-day"), host.root->size());

    // Closing the neighbour gives the tree back to the same pane view, without header or dimming.
    test::await(workspace->closePane(b));
    host.settle();
    EXPECT_EQ(page->leafView(a.get()), leafA);
    // With one pane left the tab's view is the leaf itself, with no split view around it.
    EXPECT_EQ(page->tabView(first->id), leafA);
    EXPECT_EQ(page->leafView(b.get()), nullptr);
    EXPECT_FALSE(leafA->header()->isVisible());
    EXPECT_EQ(leafA->opacity(), 1.0);
    EXPECT_EQ(leafA->sessionView()->terminalView(), terminalA);
}

TEST_F(PaneTreeTest, ARestoredPaneWaitsClosedUntilReconnectIsPressed)
{
    // Set before restore() reads it, and restored before start(), so the page meets the tab when
    // it is first built.
    layouts.restored = {SavedTab{PaneLayout::leaf(std::nullopt), std::nullopt}};
    test::await(workspace->restore());
    TerminalPage *page = start();
    const auto pane = workspace->current()->active;
    // Restoring yields a pane without a session: no shell has been started yet.
    ASSERT_FALSE(pane->session);
    EmptyState *closed = page->leafView(pane.get())->closedState();
    ASSERT_NE(closed, nullptr);
    EXPECT_TRUE(closed->isVisible());
    EXPECT_EQ(closed->titleText()->text(), s("이 기기 — 닫힌 세션"));
    EXPECT_EQ(closed->hintText()->text(), s("지난번에 열어 둔 탭이에요. 앱을 켤 때 저절로 접속하지 않아요."));
    auto *reconnect = qobject_cast<TermButton *>(closed->action());
    ASSERT_NE(reconnect, nullptr);
    EXPECT_EQ(reconnect->label(), s("다시 연결"));
    test::saveSnapshot(host.root.get(), s("terminal-closed-pane"), host.root->size());
    QTest::mouseClick(reconnect, Qt::LeftButton);
    host.settle();
    // The press creates the session in the same pane. Its shell may still be starting, hence the
    // wait at the end.
    ASSERT_TRUE(pane->session);
    EXPECT_NE(page->sessionView(), nullptr);
    waitShell(pane);
}

} // namespace
} // namespace vt::terminal_page_test
