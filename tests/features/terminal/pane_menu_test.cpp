// The pane's context menu, the screen clear and the views of who holds a pane's keyboard, over
// real shells.
#include "features/terminal/pane_menu.h"

#include "app/agents/ai_stop.h"
#include "app/agents/work_board.h"
#include "app/terminal/input_owner.h"
#include "domain/terminal/terminal_text.h"
#include "features/terminal/input_banners.h"
#include "terminal_fixture.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/theme/term_theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QVBoxLayout>

namespace vt::pane_menu_test {
namespace {

using namespace std::chrono_literals;

// The labels hold Korean text and signs such as ◆, so the literals are read as UTF-8 rather than
// Latin-1.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Two paired agents, both connected.
AiDirectory twoAgents()
{
    const QList<QPair<QString, QString>> connected{{s("c1"), s("Claude")}, {s("c2"), s("Codex")}};
    // Both callbacks capture the list by value, so the directory stays usable after this function
    // returns. An id outside the list gives nullopt, which is how a caller learns that the agent
    // has no name here.
    return {[connected](const QString &id) -> std::optional<QString> {
                for (const auto &ai : connected)
                    if (ai.first == id)
                        return ai.second;
                return std::nullopt;
            },
            [connected] { return connected; }};
}

// Adds the agent side to the terminal fixture: views are built over the shared workspace, with a
// stop and a work board the tests can change. A test sets up a pane, opens its menu with
// rightClick, reads it with itemsOf and acts through choose, then checks the pane and the
// workspace for the effect.
class PaneMenuTest : public test::TerminalFixture
{
protected:
    std::shared_ptr<PaneLeaf> openPane()
    {
        workspace->openLocal();
        return workspace->current()->active;
    }
    // Builds a view over the pane and hands it this fixture's stop and board, so changing them in
    // a test reaches the view. Without an ais argument the directory is empty, which stands for a
    // desktop with no paired agent.
    SessionView *viewWith(const std::shared_ptr<PaneLeaf> &pane, AiDirectory ais = {})
    {
        shownPanes.push_back(pane);
        SessionViewServices services{*workspace, &*settings, &drops, &links};
        services.ais = std::move(ais);
        services.stop = &stop;
        services.board = &board;
        // Counted instead of acted on, so a test can check that clearing the screen asks for the
        // find bar to close exactly once.
        services.closeFind = [this] { ++findClosed; };
        auto *view = new SessionView(pane, TerminalLook(settings->terminal()), {}, services);
        // Adding the view to the layout makes the window its parent, and the window then deletes
        // it; the tests keep plain pointers.
        window->layout()->addWidget(view);
        return view;
    }
    // Sends a real right click to the terminal and finds the menu among the view's children. A
    // missing menu is reported here but null is still returned, so the failure does not stop the
    // calling test by itself.
    PaneMenu *rightClick(SessionView *view, QPoint at = {40, 40})
    {
        QTest::mouseClick(view->terminalView(), Qt::RightButton, {}, at);
        test::drainEvents();
        // Menus closed before may still wait for their deletion.
        PaneMenu *menu = nullptr;
        for (PaneMenu *open : view->findChildren<PaneMenu *>()) {
            if (open->isVisible())
                menu = open;
        }
        EXPECT_TRUE(menu);
        return menu;
    }
    // The menu as read: labels, "-" for separators, "(off)" after a disabled item.
    static QStringList itemsOf(const PaneMenu *menu)
    {
        QStringList out;
        for (const QAction *action : menu->actions()) {
            if (action->isSeparator()) {
                out << s("-");
                continue;
            }
            // An action's text is the label, a tab, then the key hint, and Qt writes a literal
            // ampersand as two. "A && B\tSuper+C" is therefore read as "A & B".
            QString label = action->text().section(u'\t', 0, 0).replace(s("&&"), s("&"));
            out << (action->isEnabled() ? label : label + s(" (off)"));
        }
        return out;
    }
    // Compares the whole label, check mark included: an item reading "✓ ◆ Codex …" is not found
    // under "◆ Codex …". Returns null when nothing matches.
    static QAction *itemOf(const PaneMenu *menu, const QString &label)
    {
        for (QAction *action : menu->actions()) {
            if (action->text().section(u'\t', 0, 0).replace(s("&&"), s("&")) == label)
                return action;
        }
        return nullptr;
    }
    static void settle()
    {
        test::drainEvents();
        // Carries out pending deleteLater calls now, for every object, so a closed menu is gone
        // before the next step looks at it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Clicks the item the way a person does; its action runs once the menu is gone.
    void choose(PaneMenu *menu, const char *label)
    {
        QAction *action = itemOf(menu, s(label));
        // The assertion leaves only this helper; the calling test goes on after it.
        ASSERT_NE(action, nullptr) << label;
        // The menu may be deleted while events settle. The guarded pointer turns null then, so
        // both a deleted and a merely hidden menu count as closed.
        QPointer<PaneMenu> alive(menu);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        settle();
        EXPECT_TRUE(!alive || !alive->isVisible()) << "the menu closes first";
    }

    WorkBoard board{clock, [] { return 30; }};
    // Built from the board, so it has to be declared after it; members are destroyed in reverse
    // order, which ends the stop first.
    AiStop stop{board};
    int findClosed = 0;
};

// Takes one pane through its states: held by nobody, held by an agent, taken over, given back. The
// menu is opened anew after each change, and its items are compared with what the pane's fields
// then allow.
TEST_F(PaneMenuTest, TheMenuOffersWhatThePaneAllowsAndClosingItRunsNothing)
{
    const auto pane = openPane();
    SessionView *view = viewWith(pane, twoAgents());
    show();
    PaneMenu *menu = rightClick(view);
    ASSERT_TRUE(menu);
    // No agent holds or held the pane and it shows to nobody yet: one separator before the split.
    EXPECT_EQ(itemsOf(menu), (QStringList{s("복사 (off)"), s("붙여넣기"), s("모두 고르기"), s("화면 지우기"), s("-"),
                                          s("◆ Claude 에게도 보이기"), s("◆ Codex 에게도 보이기"), s("-"),
                                          s("좌우로 나누기"), s("위아래로 나누기"), s("-"), s("이 칸 닫기")}));
    // The key hints name this desktop's keys.
    QStringList hints;
    for (const QAction *action : menu->actions())
        if (!action->isSeparator() && action->text().contains(u'\t'))
            hints << action->text().section(u'\t', 1);
    // Seven hints for nine labelled items: the two agent items have no key.
    EXPECT_EQ(hints, (QStringList{s("Super+C"), s("Super+V"), s("Super+A"), s("Super+K"), s("Super+D"),
                                  s("Shift+Super+D"), s("Super+W")}));
    QPointer<PaneMenu> alive(menu);
    QTest::keyClick(menu, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(!alive || !alive->isVisible());
    // Escape must leave no trace: the tab still has its single pane, and no agent was allowed to
    // see it.
    EXPECT_EQ(workspace->current()->leaves().size(), 1u);
    EXPECT_TRUE(pane->visibleTo.isEmpty());

    // Opened by one agent, which holds its input: only the other is offered, and the take-over.
    pane->openedByAi = s("c1");
    // Set directly on the pane, without going through the workspace; the next right click reads
    // these fields afresh.
    pane->inputHolder = s("c1");
    menu = rightClick(view);
    // Skips the four fixed items (copy, paste, select all, clear) and reads the four entries after
    // them. Claude is missing because it opened the pane itself.
    EXPECT_EQ(itemsOf(menu).mid(4, 4), (QStringList{s("-"), s("가로채기"), s("◆ Codex 에게도 보이기"), s("-")}));
    choose(menu, "◆ Codex 에게도 보이기");
    EXPECT_EQ(pane->visibleTo, QSet<QString>{s("c2")});
    menu = rightClick(view);
    EXPECT_TRUE(itemOf(menu, s("✓ ◆ Codex 에게도 보이기")));
    test::saveSnapshot(menu, QStringLiteral("pane-menu-night"));
    choose(menu, "가로채기");
    EXPECT_FALSE(pane->inputHolder);
    // The take-over empties the holder but remembers whom it was taken from; the give-back item
    // below needs that id to return the input to the same agent.
    EXPECT_EQ(pane->heldBack, s("c1"));

    // Taken over: giving back is offered, and held back while the stop is on.
    pane->localGrade = ServerGrade::development;
    // With the development grade set, the stop is the one thing barring the give-back: after
    // resume the same item works.
    stop.stop();
    menu = rightClick(view);
    EXPECT_EQ(itemsOf(menu).mid(4, 3),
              (QStringList{s("-"), s("AI 에게 돌려주기 (off)"), s("✓ ◆ Codex 에게도 보이기")}));
    QTest::keyClick(menu, Qt::Key_Escape);
    settle();
    stop.resume();
    menu = rightClick(view);
    choose(menu, "AI 에게 돌려주기");
    EXPECT_EQ(pane->inputHolder, s("c1"));
    EXPECT_FALSE(pane->heldBack);

    // Without any agent: no separator but the two that are always there.
    SessionView *plain = viewWith(openPane());
    setPrefs([](const TerminalPrefs &p) { return p.copyWith({.theme = TerminalThemeName::day}); });
    plain->setLook(TerminalLook(settings->terminal()));
    test::drainEvents();
    menu = rightClick(plain);
    // One separator stands before the splits and one before the close. The third seen above
    // belongs to the agent items and goes with them.
    EXPECT_EQ(itemsOf(menu).count(s("-")), 2);
    QTest::keyClick(menu, Qt::Key_Escape);
    settle();
    view->setLook(TerminalLook(settings->terminal()));
    menu = rightClick(view);
    test::saveSnapshot(menu, QStringLiteral("pane-menu-day"));
    QTest::keyClick(menu, Qt::Key_Escape);
}

// The second pane is active when the first is right-clicked, so the order of the leaves shows
// which pane the menu acted on.
TEST_F(PaneMenuTest, ARightClickMakesThePaneActiveSoSplitAndCloseActOnIt)
{
    const auto first = openPane();
    workspace->split(SplitAxis::right);
    const auto second = workspace->current()->active;
    ASSERT_NE(first, second);
    SessionView *firstView = viewWith(first);
    viewWith(second);
    show();

    PaneMenu *menu = rightClick(firstView);
    EXPECT_EQ(workspace->current()->active, first);
    choose(menu, "좌우로 나누기");
    auto leaves = workspace->current()->leaves();
    ASSERT_EQ(leaves.size(), 3u);
    // The new pane lands right after the one that was split: first, added, second. Had the split
    // acted on the formerly active pane, second would not be last.
    EXPECT_EQ(leaves[0], first);
    EXPECT_EQ(leaves[2], second);
    const auto added = leaves[1];
    EXPECT_EQ(workspace->current()->active, added);

    // The split made the added pane active, so this right click has to move the activity back to
    // the first before the close is chosen.
    menu = rightClick(firstView);
    choose(menu, "이 칸 닫기");
    ASSERT_TRUE(test::spinUntil([&] { return workspace->current()->leaves().size() == 2; }));
    EXPECT_EQ(workspace->current()->leaves(), (std::vector<std::shared_ptr<PaneLeaf>>{added, second}));
}

TEST_F(PaneMenuTest, SelectAllThenCopyTakesTheWholeBufferWithWrappedLinesWhole)
{
    // The 3000 numbers and the long line must all still be in the buffer when it is copied; 5000
    // lines of scrollback leave room for them.
    setPrefs([](const TerminalPrefs &p) { return p.copyWith({.scrollback = 5000}); });
    const auto pane = openPane();
    SessionView *view = viewWith(pane);
    show();
    // 204 characters, meant to run over several rows. The copy has to give it back without a line
    // break inside.
    const QString longLine = QString(200, u'w') + s("-end");
    // The typed command is echoed with $((1+1)) unexpanded, so "done-2" can appear only as output,
    // once the commands before it have finished.
    run(pane, s("seq 1 3000; echo ") + longLine + s("; echo done-$((1+1))"), s("done-2"));

    PaneMenu *menu = rightClick(view);
    EXPECT_FALSE(itemOf(menu, s("복사"))->isEnabled());
    choose(menu, "모두 고르기");
    menu = rightClick(view);
    ASSERT_TRUE(itemOf(menu, s("복사"))->isEnabled());
    // Emptied first, so the text read below can only come from this copy.
    QGuiApplication::clipboard()->clear();
    choose(menu, "복사");
    const QString copied = QGuiApplication::clipboard()->text();
    QStringList numbers;
    for (int i = 1; i <= 3000; ++i)
        numbers << QString::number(i);
    // Looks for a part rather than the whole, since the buffer also holds the prompt and the typed
    // command. The message shows only the last 400 characters.
    EXPECT_TRUE(copied.contains(numbers.join(u'\n') + u'\n' + longLine + u'\n')) << copied.right(400).toStdString();
}

TEST_F(PaneMenuTest, ClearScreenKeepsOnlyThePromptWithWhatWasTypedAndTellsTheShellNothing)
{
    const auto pane = openPane();
    SessionView *view = viewWith(pane);
    show();
    run(pane, s("seq 1 200; echo done-$((1+1))"), s("done-2"));
    // Typed once the prompt ("$" or, for root, "#") is back: typed earlier, the echo would come
    // ahead of it.
    ASSERT_TRUE(test::spinUntil([&] {
        const QString shown = pane->session->screenText();
        return shown.contains(s("done-2\n$")) || shown.contains(s("done-2\n#"));
    }));
    // No Return is sent, so the shell holds an unfinished line while the screen is cleared.
    QTest::keyClicks(view->terminalView(), s("ls -"));
    ASSERT_TRUE(screenHas(pane, s(" ls -"))) << pane->session->screenText().toStdString();
    TerminalSession &session = *pane->session;
    // A highlight and a selection are placed so that the clear has something to drop; both point
    // at lines that are about to vanish.
    session.controller().addHighlight(session.terminal(), 3, 0, 2, 0xff00ff00);
    session.controller().setSelection(session.terminal(), 0, 0, 2, 3);
    // Both marks are taken after the typing and before the menu opens, so any byte sent to the
    // shell or added to the log by the clear shows up as a difference.
    const QByteArray sentBefore = sent[pane.get()];
    const qsizetype loggedBefore = session.outputLog().end();

    PaneMenu *menu = rightClick(view);
    choose(menu, "화면 지우기");
    const TerminalEmulator &screen = session.terminal();
    EXPECT_EQ(findClosed, 1);
    EXPECT_EQ(screen.scrollbackCount(), 0);
    EXPECT_EQ(screen.lineCount(), screen.rows());
    const QString prompt = lineText(screen.line(0)).text.trimmed();
    EXPECT_TRUE(prompt == s("$ ls -") || prompt == s("# ls -")) << prompt.toStdString();
    EXPECT_EQ(session.screenText(), prompt);
    EXPECT_EQ(screen.cursorRow(), 0);
    // "$ ls -" is six characters in columns 0 to 5, so the cursor stands at column 6, just after
    // the dash, ready for more typing.
    EXPECT_EQ(screen.cursorColumn(), 6);
    EXPECT_TRUE(session.controller().highlights().empty());
    EXPECT_FALSE(session.controller().selection());
    EXPECT_EQ(sent[pane.get()], sentBefore);
    EXPECT_EQ(session.outputLog().end(), loggedBefore);

    // The shell still has the line as typed.
    QTest::keyClick(view->terminalView(), Qt::Key_Return);
    // The shell runs "ls -" and ls complains that there is no file "-". Its "ls: " prefix shows
    // that the line survived the clear.
    EXPECT_TRUE(screenHas(pane, s("ls: "))) << session.screenText().toStdString();
}

// Follows the banner through a whole round: hidden, offering the take-over, offering the
// give-back, hidden again. It then checks an unnamed agent and an ended shell.
TEST_F(PaneMenuTest, TheBannerOffersTakeOverAfterThePersonTypedAndGiveBackWhenAllowed)
{
    const auto pane = openPane();
    SessionView *view = viewWith(pane, twoAgents());
    show();
    PaneInputBanner *banner = view->inputBanner();
    pane->openedByAi = s("c1");
    workspace->grantInput(s("c1"), {s("local")});
    ASSERT_EQ(pane->inputHolder, s("c1"));
    EXPECT_FALSE(banner->isVisible()); // the person has not typed
    EXPECT_EQ(inputOwnerLabel(*pane, twoAgents(), *l10n), (OwnerLabel{s("◆ Claude"), true}));

    QTest::keyClick(view->terminalView(), Qt::Key_A);
    ASSERT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->text()->text(), s("◆ Claude 의 입력권이에요. 직접 치려면 가로채세요 — AI 입력은 막혀요."));
    EXPECT_EQ(banner->button()->label(), s("가로채기"));
    EXPECT_EQ(banner->button()->toolTip(), s("Shift+Super+I"));
    EXPECT_EQ(view->terminalView()->y(), banner->height()); // above the terminal, not over it
    test::saveSnapshot(window.get(), QStringLiteral("pane-banner-takeover-night"), window->size());
    // Focus is moved off the terminal first, so finding it there afterwards shows that the
    // take-over put it back.
    window->setFocus();
    QTest::mouseClick(banner->button(), Qt::LeftButton);
    test::drainEvents();
    EXPECT_EQ(inputOwnerLabel(*pane, twoAgents(), *l10n), (OwnerLabel{s("나 (가로챔)"), false}));
    EXPECT_TRUE(view->terminalView()->hasFocus());
    EXPECT_EQ(banner->text()->text(), s("가로챘어요 — 지금 입력은 「나」예요."));
    EXPECT_EQ(banner->button()->label(), s("◆ Claude 에게 돌려주기"));

    // Production without the agent's work mode, or a stop on any grade: disabled, with the reason.
    const struct {
        ServerGrade grade;
        bool stopped;
        bool allowed;
    } cases[] = {
        {ServerGrade::production, false, false},
        {ServerGrade::development, true, false},
        {ServerGrade::staging, true, false},
        {ServerGrade::development, false, true},
    };
    // The allowed case comes last on purpose: it leaves the stop off and the button working for
    // the click after the loop.
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.grade) * 10 + int(c.stopped));
        pane->localGrade = c.grade;
        c.stopped ? stop.stop() : stop.resume(); // the banner follows the stop
        // The rule is asked directly and then read off the button, which must agree: a disabled
        // button is one without a callback, and its tooltip gives the reason.
        EXPECT_EQ(canGiveBack(*pane, clock.now(), &stop, &board), c.allowed);
        EXPECT_EQ(banner->button()->hasCallback(), c.allowed);
        EXPECT_EQ(banner->button()->toolTip(),
                  c.allowed ? QString() : s("등급 · 작업 모드 · 즉시 멈춤 때문에 지금은 돌려줄 수 없어요."));
    }
    test::saveSnapshot(window.get(), QStringLiteral("pane-banner-giveback-night"), window->size());
    QTest::mouseClick(banner->button(), Qt::LeftButton);
    test::drainEvents();
    EXPECT_EQ(pane->inputHolder, s("c1"));
    EXPECT_EQ(inputOwnerLabel(*pane, twoAgents(), *l10n), (OwnerLabel{s("◆ Claude"), true}));
    EXPECT_FALSE(banner->isVisible());

    // An agent the server cannot name, and a pane whose shell has ended.
    EXPECT_EQ(inputOwnerLabel(*pane, {}, *l10n).text, s("◆ AI"));
    pane->humanTriedAt = clock.now();
    // Writing the field tells nobody, so the view is refreshed by hand to make the banner look at
    // the pane again.
    view->refresh();
    EXPECT_TRUE(banner->isVisible());
    // A taken-over pane shows the give-back banner, as seen above, so its absence at the end is
    // due to the shell having ended.
    workspace->takeOver(pane);
    run(pane, s("exit"), s("exit"));
    ASSERT_TRUE(test::spinUntil([&] { return pane->session->state() == SessionState::ended; }));
    test::drainEvents();
    EXPECT_FALSE(banner->isVisible());
}

// The banner stands on a bare page instead of the fixture's window, so the theme and the texts are
// installed on that page before the banner is added.
TEST_F(PaneMenuTest, TheStopBannerShowsWhileStoppedAndResumes)
{
    QWidget page;
    installTermTheme(&page, Brightness::dark);
    AppLocalizations::install(&page, l10n.get());
    auto *column = new QVBoxLayout(&page);
    auto *banner = new StopBanner(&stop);
    column->addWidget(banner);
    column->addStretch();
    page.resize(720, 120);
    page.show();
    EXPECT_FALSE(banner->isVisible());
    stop.stop();
    // Checked without draining events: the banner has to follow the stop within the same call, and
    // likewise when it is lifted below.
    ASSERT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->findChild<StyledText *>()->text(), s("AI 입력이 모두 멈춰 있어요. 세션 · 출력은 그대로예요."));
    EXPECT_EQ(banner->resumeButton()->label(), s("다시 허용"));
    test::saveSnapshot(&page, QStringLiteral("stop-banner-night"), page.size());
    installTermTheme(&page, Brightness::light);
    test::saveSnapshot(&page, QStringLiteral("stop-banner-day"), page.size());
    QTest::mouseClick(banner->resumeButton(), Qt::LeftButton);
    EXPECT_FALSE(stop.stopped());
    EXPECT_FALSE(banner->isVisible());
}

// Pins both edges of the span on a fake clock, without waiting: 2999 ms after the typing still
// counts, 3000 ms no longer does. A pane no agent has typed in does not count either.
TEST(InputOwner, AnAgentJustTypedForThreeSeconds)
{
    test::FakeClock clock;
    PaneLeaf pane(QStringLiteral("pane-1"), std::nullopt);
    EXPECT_FALSE(aiJustTyped(pane, clock.now()));
    pane.aiTypedAt = clock.now();
    clock.advance(2999ms);
    EXPECT_TRUE(aiJustTyped(pane, clock.now()));
    clock.advance(1ms);
    EXPECT_FALSE(aiJustTyped(pane, clock.now()));
}

} // namespace
} // namespace vt::pane_menu_test
