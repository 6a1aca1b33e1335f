// A program's progress report (OSC 9;4) from a real shell in a real pseudo-terminal, through the
// workspace: kept on its pane and shown by its tab, announced only when it changes, and gone when
// the program ends it, a reset clears it, the shell ends, the pane reconnects, or no report came
// for a while (on the fake clock).
#include "app/terminal/terminal_workspace.h"
#include "platform/terminal/terminal_emulator.h"
#include "support/local_shell_workspace.h"
#include "support/progress_printers.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vt::workspace_progress_test {
namespace {

using namespace std::chrono_literals;

const ProgramProgress none;

class WorkspaceProgressTest : public ::testing::Test, protected test::LocalShellWorkspace
{
protected:
    void SetUp() override { startWorkspace(); }
    // Runs `command` in the pane's shell and waits until the shell has run it.
    void run(const std::shared_ptr<PaneLeaf> &pane, const QString &command)
    {
        const QString mark = QStringLiteral("done%1").arg(++m_runs);
        pane->session->process()->write(command + QStringLiteral("; echo do''ne%1\n").arg(m_runs));
        ASSERT_TRUE(test::spinUntil([&] { return pane->session->screenText().contains(mark); }))
            << pane->session->screenText().toStdString();
    }

private:
    int m_runs = 0;
};

TEST_F(WorkspaceProgressTest, AReportReachesItsPaneAndTabUntilTheProgramOrAResetEndsIt)
{
    const auto pane = openShell();
    TerminalTab *tab = workspace->current();
    const auto other = openShell();
    QSignalSpy changed(workspace.get(), &TerminalWorkspace::progressChanged);

    run(pane, QStringLiteral("printf '\\033]9;4;1;40\\a'"));
    EXPECT_EQ(pane->progress, (ProgramProgress{ProgressState::normal, 40}));
    EXPECT_EQ(tab->progress(), pane->progress);
    EXPECT_EQ(workspace->current()->progress(), none);
    EXPECT_EQ(changed.count(), 1);
    // A repeat keeps the program alive but changes nothing to show.
    run(pane, QStringLiteral("printf '\\033]9;4;1;40\\033\\\\'"));
    EXPECT_EQ(changed.count(), 1);

    run(pane, QStringLiteral("printf '\\033]9;4;0\\a'"));
    EXPECT_EQ(pane->progress, none);
    EXPECT_EQ(changed.count(), 2);

    // "reset" (RIS) after a program that died with its bar up.
    run(pane, QStringLiteral("printf '\\033]9;4;2;70\\a'"));
    EXPECT_EQ(tab->progress(), (ProgramProgress{ProgressState::error, 70}));
    run(pane, QStringLiteral("printf '\\033c'"));
    EXPECT_EQ(pane->progress, none);
    EXPECT_EQ(tab->progress(), none);
    EXPECT_EQ(other->progress, none);
}

TEST_F(WorkspaceProgressTest, ATabShowsItsActivePanesProgressElseItsFirstPanesThatHasOne)
{
    const auto first = openShell();
    workspace->split(SplitAxis::right);
    TerminalTab *tab = workspace->current();
    const auto second = tab->active;
    clock.advance(300ms); // the second shell starts
    ASSERT_TRUE(test::spinUntil([&] { return !second->session->screenText().trimmed().isEmpty(); }));

    run(first, QStringLiteral("printf '\\033]9;4;1;10\\a'"));
    EXPECT_EQ(tab->progress(), (ProgramProgress{ProgressState::normal, 10}));
    run(second, QStringLiteral("printf '\\033]9;4;4\\a'"));
    EXPECT_EQ(tab->progress(), (ProgramProgress{ProgressState::paused, 100}));
    workspace->focus(first);
    EXPECT_EQ(tab->progress(), (ProgramProgress{ProgressState::normal, 10}));
}

TEST_F(WorkspaceProgressTest, TheShellsEndAndAReconnectClearIt)
{
    const auto pane = openShell();
    run(pane, QStringLiteral("printf '\\033]9;4;3\\a'"));
    EXPECT_EQ(pane->progress, (ProgramProgress{ProgressState::indeterminate, 0}));
    workspace->connect(pane);
    EXPECT_EQ(pane->progress, none);

    clock.advance(300ms);
    ASSERT_TRUE(test::spinUntil([&] { return !pane->session->screenText().trimmed().isEmpty(); }));
    run(pane, QStringLiteral("printf '\\033]9;4;1;55\\a'"));
    EXPECT_EQ(pane->progress, (ProgramProgress{ProgressState::normal, 55}));
    pane->session->process()->write(QStringLiteral("exit\n"));
    ASSERT_TRUE(test::spinUntil([&] { return pane->session->state() == SessionState::ended; }));
    EXPECT_EQ(pane->progress, none);
    EXPECT_EQ(workspace->current()->progress(), none);
}

TEST_F(WorkspaceProgressTest, AProgressWithoutReportsForAWhileGoesStale)
{
    const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(TerminalWorkspace::progressStaleAfter);
    const auto pane = openShell();
    run(pane, QStringLiteral("printf '\\033]9;4;1;10\\a'"));
    clock.advance(quiet - 10s);
    // A repeat counts as a report: the time starts again.
    run(pane, QStringLiteral("printf '\\033]9;4;1;10\\a'"));
    clock.advance(quiet - 10s);
    EXPECT_EQ(pane->progress, (ProgramProgress{ProgressState::normal, 10}));
    clock.advance(10s);
    EXPECT_EQ(pane->progress, none);
    // The emulator forgot it too: an error without a value does not bring back the 10%.
    EXPECT_EQ(pane->session->terminal().progress(), none);
    run(pane, QStringLiteral("printf '\\033]9;4;2\\a'"));
    EXPECT_EQ(pane->progress, (ProgramProgress{ProgressState::error, 100}));
    // Ended by its program: nothing is left waiting to go stale.
    run(pane, QStringLiteral("printf '\\033]9;4;0\\a'"));
    EXPECT_FALSE(pane->progressCheck);
}

} // namespace
} // namespace vt::workspace_progress_test
