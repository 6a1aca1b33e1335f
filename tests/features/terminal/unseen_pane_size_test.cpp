// Sessions nobody looks at: a pane in a tab that is not shown, or on the terminal page while the
// person is on another page, runs at 80 × 24 until a shown, laid-out view sizes it; then it is
// resized once, to that view, and what was drawn meanwhile stays whole.
#include "features/terminal/terminal_page.h"

#include "../shell/shell_fixture.h"
#include "features/terminal/pane_views.h"
#include "features/terminal/terminal_view.h"
#include "terminal_fixture.h"

namespace vt::unseen_pane_size_test {

using namespace std::chrono_literals;

class UnseenPaneSize : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        QProcessEnvironment env = test::shellEnvironment(home.path(), QStringLiteral("/bin/bash"));
        launcher.emplace(clock, env);
        TerminalSessionSupport support{
            clock, [this](int c, int r, const std::optional<QString> &f) { return launcher->start(c, r, f); }, *l10n};
        workspace = std::make_unique<TerminalWorkspace>(*host.settings, layouts, support);
        host.provideExtra = [this](Services &services) {
            services.provide<TerminalWorkspace>(QStringLiteral("TerminalWorkspace"), workspace.get(),
                                                ProvisionForm::changeNotifying);
        };
        host.start({1180, 720});
        host.go(QStringLiteral("/terminal"));
        ASSERT_NE(host.root->findChild<TerminalPage *>(), nullptr);
    }
    void TearDown() override
    {
        host.root.reset();
        for (const auto &tab : std::vector(workspace->tabs()))
            test::await(workspace->closeTab(tab));
    }

    // A pane nobody has sized: its shell starts after the start delay, at the emulator's size.
    void startUnseen(const std::shared_ptr<PaneLeaf> &pane)
    {
        host.settle();
        ASSERT_TRUE(pane->session);
        EXPECT_EQ(pane->session->process(), nullptr) << "a view nobody sees sized the shell";
        clock.advance(300ms);
        ASSERT_TRUE(test::spinUntil([&] { return pane->session->process() != nullptr; }));
        ASSERT_TRUE(test::spinUntil([&] {
            const QString screen = pane->session->screenText();
            return screen.endsWith(u'$') || screen.endsWith(u'#');
        }))
            << pane->session->screenText().toStdString();
        // Every size given to the shell from now on.
        auto forward = pane->session->terminal().onResize;
        auto *log = &resizes[pane.get()];
        pane->session->terminal().onResize = [forward, log](int columns, int rows) {
            *log << QStringLiteral("%1x%2").arg(columns).arg(rows);
            forward(columns, rows);
        };
    }
    // What `stty size` answers in the pane.
    QString sttySize(const std::shared_ptr<PaneLeaf> &pane)
    {
        const std::int64_t mark = pane->session->outputLog().end();
        pane->session->process()->write(QStringLiteral("stty size\n"));
        static const QRegularExpression answer(QStringLiteral(R"(^(\d+ \d+)\r?$)"), QRegularExpression::MultilineOption);
        QString size;
        EXPECT_TRUE(test::spinUntil([&] {
            size = answer.match(pane->session->outputLog().read(mark, 4000).text).captured(1);
            return !size.isEmpty();
        })) << pane->session->screenText().toStdString();
        return size;
    }
    // The size the pane's shown view gives, as "COLUMNSxROWS".
    QString viewSize(const std::shared_ptr<PaneLeaf> &pane)
    {
        // Looked up anew: leaving the terminal page disposes of it, and coming back builds another.
        const TerminalPage *page = host.root->findChild<TerminalPage *>();
        const LeafView *leaf = page ? page->leafView(pane.get()) : nullptr;
        const TerminalView *view = leaf && leaf->sessionView() ? leaf->sessionView()->terminalView() : nullptr;
        if (!view || !view->isVisible())
            return QString();
        const TerminalEmulator &t = pane->session->terminal();
        return QStringLiteral("%1x%2").arg(t.columns()).arg(t.rows());
    }

    QTemporaryDir home;
    test::FakeClock clock;
    std::unique_ptr<AppLocalizations> l10n = lookupAppLocalizations(QLocale(QLocale::Korean));
    std::optional<PtyLauncher> launcher;
    test::ShellHost host;
    test::NoLayouts layouts;
    std::unique_ptr<TerminalWorkspace> workspace;
    std::map<const PaneLeaf *, QStringList> resizes;
};

TEST_F(UnseenPaneSize, AnAgentsPaneInATabNotShownRunsAt80By24UntilItsTabIsSelected)
{
    workspace->openLocal();
    const std::shared_ptr<TerminalTab> personTab = workspace->tabs().back();
    const std::shared_ptr<PaneLeaf> agentPane = workspace->openForAi(QStringLiteral("agent-1"), true, std::nullopt, false);
    ASSERT_NO_FATAL_FAILURE(startUnseen(agentPane));
    ASSERT_EQ(workspace->current(), personTab.get());
    EXPECT_EQ(sttySize(agentPane), QStringLiteral("24 80"));

    // Output and a run block that use the 80 columns, drawn while nobody looks.
    const QString wide = QStringLiteral("0123456789").repeated(7) + QStringLiteral("-end");
    agentPane->session->process()->write(QStringLiteral("echo %1\n").arg(wide));
    ASSERT_TRUE(test::spinUntil([&] { return agentPane->session->screenText().contains(u'\n' + wide); }));
    agentPane->session->showAiRun(QStringLiteral("echo bg-$((6*7))"), QStringLiteral("bg-42\n"), 0);
    agentPane->session->showAiRun(QStringLiteral("sleep 600"), QString(), std::nullopt);
    const QString before = agentPane->session->screenText();
    ASSERT_TRUE(before.contains(QStringLiteral("└ 종료 코드 모름"))) << before.toStdString();
    host.settle();
    EXPECT_EQ(resizes[agentPane.get()], QStringList());

    workspace->selectTab(workspace->tabs().back());
    ASSERT_TRUE(test::spinUntil([&] { return !resizes[agentPane.get()].isEmpty(); }));
    host.settle();
    EXPECT_EQ(resizes[agentPane.get()], QStringList{viewSize(agentPane)}) << "not resized once, to the shown view";
    const QString after = agentPane->session->screenText();
    for (const QString &line : before.split(u'\n'))
        EXPECT_TRUE(after.contains(line)) << "lost or cut: \"" << line.toStdString() << "\" in\n" << after.toStdString();
}

// The person is on another page: a new tab and a split made there wait at 80 × 24 for the page.
TEST_F(UnseenPaneSize, PanesMadeWhileThePageIsHiddenWaitForItAt80By24)
{
    host.go(QStringLiteral("/hosts"));
    workspace->openLocal();
    const std::shared_ptr<PaneLeaf> first = workspace->current()->active;
    ASSERT_NO_FATAL_FAILURE(startUnseen(first));
    workspace->split(SplitAxis::right);
    const std::shared_ptr<PaneLeaf> second = workspace->current()->active;
    ASSERT_NE(first, second);
    ASSERT_NO_FATAL_FAILURE(startUnseen(second));
    EXPECT_EQ(sttySize(first), QStringLiteral("24 80"));
    EXPECT_EQ(sttySize(second), QStringLiteral("24 80"));
    EXPECT_EQ(resizes[first.get()], QStringList());

    host.go(QStringLiteral("/terminal"));
    for (const auto &pane : {first, second}) {
        ASSERT_TRUE(test::spinUntil([&] { return !resizes[pane.get()].isEmpty(); }));
        host.settle();
        EXPECT_EQ(resizes[pane.get()], QStringList{viewSize(pane)}) << pane->sessionId.toStdString();
    }
    EXPECT_NE(viewSize(first), QStringLiteral("80x24"));
}

} // namespace vt::unseen_pane_size_test
