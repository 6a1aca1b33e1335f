// The question before a person closes a pane or a tab while a program runs in it: the tab's close
// button, Super+W and the pane menu's "이 칸 닫기" on the terminal page, over real bash shells.
#include "features/terminal/close_question.h"

#include "../shell/shell_fixture.h"
#include "features/terminal/pane_menu.h"
#include "features/terminal/pane_views.h"
#include "features/terminal/terminal_page.h"
#include "features/terminal/terminal_tab_bar.h"
#include "terminal_fixture.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_dialog.h"

#include <QAbstractButton>

#include <algorithm>

#include <csignal>

namespace vt::close_question_test {
namespace {

using namespace std::chrono_literals;

// Checks on the real terminal page when closing a pane or tab asks first and what the answer does
// to the programs inside. The fixture opens tabs and splits over bash, waits until each shell
// answers, and puts a known program in front of it whose pid it keeps. A test then closes by
// button, middle click, key or menu, answers the dialog, and looks at three things: whether the
// tab is still in the workspace, whether the process is alive, and whether a dialog is open.
// Shells and dialogs act through the event loop, so steps settle the host or spin until a
// condition holds. The last test builds the question from made-up panes, without a page or shell.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

class CloseQuestionTest : public ::testing::Test
{
protected:
    // The order matters: the launcher needs the environment, the workspace needs the launcher, and
    // provideExtra must be set before host.start() so that the page finds this workspace among the
    // services.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        QProcessEnvironment env = test::shellEnvironment(home.path(), s("/bin/bash"));
        env.insert(s("PS1"), s("$ "));
        launcher.emplace(clock, env);
        TerminalSessionSupport support{
            clock, [this](int c, int r, const std::optional<QString> &f) { return launcher->start(c, r, f); }, *l10n};
        workspace = std::make_unique<TerminalWorkspace>(*host.settings, layouts, support);
        host.provideExtra = [this](Services &services) {
            services.provide<TerminalWorkspace>(s("TerminalWorkspace"), workspace.get(),
                                                ProvisionForm::changeNotifying);
        };
        host.start({1180, 720});
        host.go(s("/terminal"));
        page = host.root->findChild<TerminalPage *>();
        ASSERT_NE(page, nullptr);
    }
    // The page goes first, so no view is left watching panes while their tabs close. The tabs are
    // walked in a copy because closeTab() takes them out of the workspace's own list. The kill at
    // the end is for programs that a test stopped early has left running.
    void TearDown() override
    {
        host.root.reset();
        for (const auto &tab : std::vector(workspace->tabs()))
            test::await(workspace->closeTab(tab));
        for (const qint64 pid : started)
            ::kill(pid_t(pid), SIGKILL);
    }

    // Returns the new tab's pane once its shell has answered; the tab itself is then the last in
    // workspace->tabs().
    std::shared_ptr<PaneLeaf> openTab()
    {
        workspace->openLocal();
        host.settle();
        const auto pane = workspace->current()->active;
        waitShell(pane);
        return pane;
    }
    // Splits the current tab's active pane to the right. The new pane becomes the active one, so a
    // second split() divides that one.
    std::shared_ptr<PaneLeaf> split()
    {
        workspace->split(SplitAxis::right);
        host.settle();
        const auto pane = workspace->current()->active;
        waitShell(pane);
        return pane;
    }
    void waitShell(const std::shared_ptr<PaneLeaf> &pane)
    {
        // The session and its process come up after the pane does, so both are awaited before
        // anything is written.
        ASSERT_TRUE(test::spinUntil([&] { return pane->session && pane->session->process() != nullptr; }));
        // The terminal also shows the typed command, but that reads ready-$((6*7)). The text
        // ready-42 appears only once the shell has worked out the sum, so it proves that bash is
        // reading input.
        pane->session->process()->write(s("echo ready-$((6*7))\n"));
        ASSERT_TRUE(test::spinUntil([&] { return pane->session->screenText().contains(s("ready-42")); }));
    }
    // Starts `program` in front of the pane's shell (through a shell that writes its pid first and
    // then becomes the program); returns the pid once the program is in front.
    qint64 runInFront(const std::shared_ptr<PaneLeaf> &pane, const QString &program, const char *name)
    {
        // Named after the session, so panes running programs at the same time do not overwrite
        // each other's pid.
        const QString pidFile = home.filePath(pane->sessionId + s(".pid"));
        // A file left by an earlier run in the same pane would pass the wait below with the old
        // pid.
        QFile::remove(pidFile);
        // The single quotes keep bash from expanding $$, so the inner sh writes its own pid. exec
        // then replaces that sh without a new process: if sh is 4242, the file says 4242 and sleep
        // runs as 4242.
        pane->session->process()->write(s("sh -c 'echo $$ > %1; exec %2'\n").arg(pidFile, program));
        // For a moment the inner sh itself may be in front, so the wait is for the program's name
        // and not just for any program.
        EXPECT_TRUE(test::spinUntil([&] {
            const std::optional<ForegroundProgram> front = pane->session->foregroundProgram();
            return front && front->name == s(name);
        }));
        QFile file(pidFile);
        // The redirection creates the file empty before echo fills it, so existing is not enough.
        EXPECT_TRUE(test::spinUntil([&] { return file.exists() && file.size() > 0; }));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const qint64 pid = file.readAll().trimmed().toLongLong();
        started << pid;
        return pid;
    }
    // Running, not a zombie left for its new parent to reap.
    static bool alive(qint64 pid)
    {
        QFile stat(s("/proc/%1/stat").arg(pid));
        if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        // The state letter stands two places after the bracket that closes the name. In "4242
        // (sleep) S 1" that bracket is at 11 and S at 13. The last bracket is taken because a
        // program's name may contain brackets itself.
        const qsizetype end = line.lastIndexOf(')');
        return end >= 0 && line.size() > end + 2 && line.at(end + 2) != 'Z';
    }

    // Picks the question by its object name among the routes still open, or gives null.
    TermDialog *question() const
    {
        for (DialogRoute *route : host.root->findChildren<DialogRoute *>()) {
            if (!route->isClosed() && route->dialog() && route->dialog()->objectName() == s("closeRunning"))
                return qobject_cast<TermDialog *>(route->dialog());
        }
        return nullptr;
    }
    // Counts every open dialog route, whatever its dialog, so 0 means that nothing at all is open
    // over the page.
    int openQuestions() const
    {
        int n = 0;
        for (DialogRoute *route : host.root->findChildren<DialogRoute *>())
            n += !route->isClosed();
        return n;
    }
    // A timeout records a failure but does not stop the test, and the result is then null; callers
    // assert on it before they use the dialog.
    TermDialog *waitQuestion() const
    {
        EXPECT_TRUE(test::spinUntil([&] { return question() != nullptr; }));
        return question();
    }
    // The question must already be open. After the click the route has to close, and the second
    // settle gives the closing of the pane or tab its turn. An ASSERT in here leaves this helper,
    // not the test that called it.
    void answer(const char *button)
    {
        TermDialog *dialog = question();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<TermButton *>(s(button))->click();
        host.settle();
        ASSERT_TRUE(test::spinUntil([&] { return openQuestions() == 0; }));
        host.settle();
    }
    // Looks the tab's view up anew each time, since the strip may have rebuilt it since the last
    // click.
    void clickClose(const std::shared_ptr<TerminalTab> &tab)
    {
        TerminalTabStrip::Tab *view = page->tabBar()->strip()->tabView(tab.get());
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view->closeButton(), nullptr);
        view->closeButton()->click();
        host.settle();
    }
    bool hasTab(const std::shared_ptr<TerminalTab> &tab) const
    {
        return std::find(workspace->tabs().begin(), workspace->tabs().end(), tab) != workspace->tabs().end();
    }
    // Two steps: the workspace makes the pane active, which decides what a close applies to, and
    // then its terminal widget takes the keyboard, which decides where keys go.
    void focus(const std::shared_ptr<PaneLeaf> &pane)
    {
        workspace->focus(pane);
        host.settle();
        page->leafView(pane.get())->sessionView()->terminalView()->setFocus();
        host.settle();
    }
    // The key goes to whatever widget has the focus, so call focus() on the wanted pane first.
    void superW(Qt::KeyboardModifiers modifiers = Qt::MetaModifier)
    {
        QWidget *target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, Qt::Key_W, modifiers);
        host.settle();
    }

    QTemporaryDir home;
    test::FakeClock clock;
    std::unique_ptr<AppLocalizations> l10n = lookupAppLocalizations(QLocale(QLocale::Korean));
    // Declared before the workspace, and so destroyed after it: the workspace starts sessions
    // through a lambda that reaches this launcher.
    std::optional<PtyLauncher> launcher;
    test::ShellHost host;
    test::NoLayouts layouts;
    std::unique_ptr<TerminalWorkspace> workspace;
    // Belongs to host.root and is not valid after TearDown() has reset that.
    TerminalPage *page = nullptr;
    // Pids of the programs started by runInFront().
    QList<qint64> started;
};

TEST_F(CloseQuestionTest, TheTabsCloseButtonAsksWhileAProgramRunsAndClosesAnIdleTabAtOnce)
{
    // The idle tab is opened first, so both back() calls take the tab just made.
    const auto idlePane = openTab();
    const auto idle = workspace->tabs().back();
    const auto busyPane = openTab();
    const auto busy = workspace->tabs().back();
    const qint64 sleeper = runInFront(busyPane, s("sleep 1000"), "sleep");

    // "취소" keeps the tab and its program.
    clickClose(busy);
    TermDialog *dialog = waitQuestion();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleText()->text(), s("실행 중인 프로그램이 있어요"));
    EXPECT_EQ(dialog->bodyText()->text(), s("「sleep」 이(가) 아직 실행 중이에요. 닫으면 끝나요."));
    EXPECT_EQ(dialog->findChild<TermButton *>(s("closeRunningOk"))->text(), s("닫기"));
    EXPECT_EQ(dialog->findChild<TermButton *>(s("closeRunningCancel"))->text(), s("취소"));
    test::saveSnapshot(host.root.get(), s("terminal-close-question"), host.root->size());
    answer("closeRunningCancel");
    EXPECT_TRUE(hasTab(busy));
    EXPECT_TRUE(alive(sleeper));
    // The same program is still in front of the shell: the cancelled question did not disturb the
    // session.
    EXPECT_EQ(busyPane->session->foregroundProgram(), ForegroundProgram{s("sleep")});

    // Dismissed beside the dialog: the same.
    clickClose(busy);
    ASSERT_NE(waitQuestion(), nullptr);
    // Closes the route with no button pressed, as dismissing the dialog does, and this must count
    // as a cancel.
    DialogRoute::of(question())->close();
    ASSERT_TRUE(test::spinUntil([&] { return openQuestions() == 0; }));
    host.settle();
    EXPECT_TRUE(hasTab(busy));
    EXPECT_TRUE(alive(sleeper));

    // A middle click on the tab asks the same.
    TerminalTabStrip::Tab *busyView = page->tabBar()->strip()->tabView(busy.get());
    ASSERT_NE(busyView, nullptr);
    QTest::mouseClick(busyView, Qt::MiddleButton, {}, QPoint(12, busyView->height() / 2));
    host.settle();
    ASSERT_NE(waitQuestion(), nullptr);
    answer("closeRunningCancel");
    EXPECT_TRUE(hasTab(busy));

    // "닫기" closes the tab and ends the program.
    clickClose(busy);
    ASSERT_NE(waitQuestion(), nullptr);
    answer("closeRunningOk");
    EXPECT_TRUE(test::spinUntil([&] { return !hasTab(busy); }));
    // The program may end a little after its tab is gone, so its end is awaited separately.
    EXPECT_TRUE(test::spinUntil([&] { return !alive(sleeper); }));

    // A shell at its prompt closes at once (here by a middle click), and so does one that has ended.
    TerminalTabStrip::Tab *idleView = page->tabBar()->strip()->tabView(idle.get());
    ASSERT_NE(idleView, nullptr);
    QTest::mouseClick(idleView, Qt::MiddleButton, {}, QPoint(12, idleView->height() / 2));
    host.settle();
    EXPECT_EQ(openQuestions(), 0);
    EXPECT_FALSE(hasTab(idle));
    (void)idlePane;
    const auto endedPane = openTab();
    const auto ended = workspace->tabs().back();
    // The shell ends but its tab stays open, so there is still something to close and no program
    // left to ask about.
    endedPane->session->process()->write(s("exit\n"));
    ASSERT_TRUE(test::spinUntil([&] { return endedPane->session->state() == SessionState::ended; }));
    clickClose(ended);
    EXPECT_EQ(openQuestions(), 0);
    EXPECT_FALSE(hasTab(ended));
}

TEST_F(CloseQuestionTest, SuperWAndThePaneMenuAskForTheirOwnPaneOnly)
{
    const auto left = openTab();
    // The program starts before the split, so the new pane on the right has only its shell.
    const qint64 sleeper = runInFront(left, s("sleep 1000"), "sleep");
    const auto right = split();
    const auto tab = workspace->tabs().back();

    // Super+W on the idle pane beside a busy one closes it at once.
    focus(right);
    ASSERT_EQ(tab->active, right);
    superW();
    EXPECT_EQ(openQuestions(), 0);
    // With one of two panes gone the split is dissolved, and the tab's root is the remaining pane
    // itself.
    ASSERT_EQ(tab->root, left) << "the idle pane went, the busy one stayed";

    // On the busy pane it asks, also by Ctrl+Shift+W as Linux terminals close; "취소" keeps it.
    focus(left);
    superW(Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_NE(waitQuestion(), nullptr);
    EXPECT_EQ(question()->bodyText()->text(), s("「sleep」 이(가) 아직 실행 중이에요. 닫으면 끝나요."));
    answer("closeRunningCancel");
    EXPECT_TRUE(hasTab(tab));
    EXPECT_TRUE(alive(sleeper));

    // The pane menu's "이 칸 닫기" asks the same; "닫기" ends the program with its tab.
    SessionView *view = page->leafView(left.get())->sessionView();
    QTest::mouseClick(view->terminalView(), Qt::RightButton, {}, {40, 40});
    host.settle();
    PaneMenu *menu = nullptr;
    // Menus that were closed may still be children of the view, so the visible one is taken.
    for (PaneMenu *open : view->findChildren<PaneMenu *>())
        if (open->isVisible())
            menu = open;
    ASSERT_NE(menu, nullptr);
    QAction *close = nullptr;
    // An action's text may carry its shortcut after a tab character; the part before it is the
    // wording.
    for (QAction *action : menu->actions())
        if (action->text().section(u'\t', 0, 0) == s("이 칸 닫기"))
            close = action;
    ASSERT_NE(close, nullptr);
    // Clicked at the place where the entry is drawn, so the menu closes and acts as it does under
    // a real mouse.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(close).center());
    host.settle();
    ASSERT_NE(waitQuestion(), nullptr);
    answer("closeRunningOk");
    // The busy pane was the last one in its tab, so closing the pane takes the whole tab away.
    EXPECT_TRUE(test::spinUntil([&] { return !hasTab(tab); }));
    EXPECT_TRUE(test::spinUntil([&] { return !alive(sleeper); }));
}

// The question holds the keyboard only while it asks: a tab kept (by its button or Escape) has it
// back in the pane, where the click on the close button found it.
TEST_F(CloseQuestionTest, AfterTheAnswerTheKeyboardIsBackInAPane)
{
    const auto pane = openTab();
    runInFront(pane, s("sleep 1000"), "sleep");
    TerminalView *terminal = page->leafView(pane.get())->sessionView()->terminalView();
    const auto tab = workspace->tabs().back();
    // Gives the pane the keyboard and then sends a real press and release to the close button.
    // QAbstractButton::click() would skip the mouse events, and with them any change of focus that
    // they cause.
    const auto closeByMouse = [&] {
        focus(pane);
        ASSERT_EQ(QApplication::focusWidget(), terminal);
        QAbstractButton *close = page->tabBar()->strip()->tabView(tab.get())->closeButton();
        ASSERT_NE(close, nullptr);
        QTest::mouseClick(close, Qt::LeftButton);
        host.settle();
        ASSERT_NE(waitQuestion(), nullptr);
    };
    // Both rounds use the same tab and program, since each answer keeps the tab.
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Escape" : "취소");
        closeByMouse();
        if (byKey) {
            // Sent to the focused widget and not to the dialog, so it also needs the question to
            // have taken the keyboard.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            ASSERT_TRUE(test::spinUntil([&] { return openQuestions() == 0; }));
            host.settle();
        } else {
            answer("closeRunningCancel");
        }
        EXPECT_TRUE(hasTab(tab));
        const QWidget *focused = QApplication::focusWidget();
        EXPECT_EQ(focused, terminal) << (focused ? focused->metaObject()->className() : "nothing") << " "
                                     << (focused ? focused->objectName().toStdString() : "");
    }
}

// Three panes with sleep, a bare shell and cat give two lines in pane order; the shell is left out
// of the list. The further tab with an idle shell adds nothing to the list for quitting.
TEST_F(CloseQuestionTest, ATabOfSeveralPanesAsksOnceListingWhatRuns)
{
    const auto first = openTab();
    const qint64 sleeper = runInFront(first, s("sleep 1000"), "sleep");
    split(); // idle
    const auto third = split();
    const qint64 reader = runInFront(third, s("cat"), "cat");
    const auto tab = workspace->tabs().back();
    const auto idle = openTab();
    // Opening the further tab made that one current; this brings the tab with the three panes back
    // before it is closed.
    focus(third);
    // Quitting names the same, from every tab.
    EXPECT_EQ(runningListOf(*workspace, *l10n), s("· sleep — 이 기기\n· cat — 이 기기"));

    clickClose(tab);
    ASSERT_NE(waitQuestion(), nullptr);
    // One dialog for the tab, not one for each running pane.
    EXPECT_EQ(openQuestions(), 1);
    EXPECT_EQ(question()->bodyText()->text(), s("이 탭에서 아직 실행 중이에요. 닫으면 모두 끝나요.\n"
                                                "· sleep — 이 기기\n"
                                                "· cat — 이 기기"));
    answer("closeRunningOk");
    EXPECT_TRUE(test::spinUntil([&] { return !hasTab(tab); }));
    EXPECT_TRUE(test::spinUntil([&] { return !alive(sleeper) && !alive(reader); }));
    EXPECT_EQ(openQuestions(), 0);
    // With both programs ended and just the idle tab left, the list is an empty text, without a
    // heading.
    EXPECT_EQ(runningListOf(*workspace, *l10n), QString());
    (void)idle;
}

// What the question says of host panes and of programs without a readable name.
TEST(CloseQuestionText, NamesTheProgramOrTheHostWhoseConnectionEnds)
{
    const std::unique_ptr<AppLocalizations> l10n = lookupAppLocalizations(QLocale(QLocale::Korean));
    // A pane without a host id is on this device; one with an id belongs to a host.
    const auto local = std::make_shared<PaneLeaf>(s("pane-1"), std::nullopt);
    const auto web = std::make_shared<PaneLeaf>(s("pane-2"), s("h1"));
    web->hostName = s("web-1");
    // hostName is not set here, so the question falls back to the general word for a host.
    const auto unnamedHost = std::make_shared<PaneLeaf>(s("pane-3"), s("h2"));
    // An empty name stands for a program whose name could not be read. On a local pane the
    // question then speaks of a program in general, on a host pane of the connection.
    const ForegroundProgram none;
    const ForegroundProgram make{s("make deploy")};
    const struct {
        const char *name;
        // One entry gives a full sentence, several give a heading and a line for each. Entries are
        // not merged by pane: `web` stands twice in the last case and gets two lines, one for the
        // connection alone and one with its command.
        std::vector<RunningInPane> running;
        QString body;
    } cases[] = {
        {"local, unreadable", {{local, none}}, s("프로그램이 아직 실행 중이에요. 닫으면 끝나요.")},
        {"host", {{web, none}}, s("「web-1」 에 접속해 있어요. 닫으면 연결이 끝나요.")},
        {"host without a name", {{unnamedHost, none}}, s("「호스트」 에 접속해 있어요. 닫으면 연결이 끝나요.")},
        {"host running a command",
         {{web, make}},
         s("「make deploy」 이(가) 「web-1」 에서 아직 실행 중이에요. 닫으면 연결이 끝나요.")},
        {"several",
         {{local, none}, {web, none}, {web, make}},
         s("이 탭에서 아직 실행 중이에요. 닫으면 모두 끝나요.\n"
           "· 이름 모를 프로그램 — 이 기기\n"
           "· web-1 연결\n"
           "· make deploy — web-1 연결")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Built without a parent and not pushed on a route, so the test owns the dialog and
        // deletes it after each case.
        std::unique_ptr<TermDialog> dialog(buildCloseQuestion(c.running, *l10n));
        EXPECT_EQ(dialog->titleText()->text(), s("실행 중인 프로그램이 있어요"));
        EXPECT_EQ(dialog->bodyText()->text(), c.body);
    }
}

} // namespace
} // namespace vt::close_question_test
