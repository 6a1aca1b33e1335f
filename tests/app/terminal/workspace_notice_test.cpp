// A program's notice (OSC 9 / 777) from a real shell in a real pseudo-terminal, through the
// workspace: passed on with whether its tab is the selected one, the tab marked otherwise, and a
// program that sends them in a loop paced to one every two seconds, the newest kept.
#include "app/terminal/terminal_workspace.h"
#include "support/local_shell_workspace.h"

#include <gtest/gtest.h>

#include <vector>

namespace vt::workspace_notice_test {
namespace {

using namespace std::chrono_literals;

class WorkspaceNoticeTest : public ::testing::Test, protected test::LocalShellWorkspace
{
protected:
    void SetUp() override
    {
        startWorkspace();
        workspace->onNotice = [this](const PaneLeaf &pane, const ProgramNotice &notice, bool selected) {
            passed.push_back({pane.sessionId, notice.title, notice.body, selected});
        };
    }
    struct Passed {
        QString pane;
        QString title;
        QString body;
        bool selected;
        bool operator==(const Passed &) const = default;
    };
    std::vector<Passed> passed;
};

TEST_F(WorkspaceNoticeTest, ABackgroundTabsNoticeIsPassedOnAndMarksItsTabAndALoopIsPaced)
{
    const auto background = openShell();
    const auto tab = workspace->current();
    const auto front = openShell();
    ASSERT_NE(workspace->current(), tab);
    TerminalSession &session = *background->session;
    session.process()->write(QStringLiteral("printf '\\033]777;notify;make;done\\a'\n"));
    ASSERT_TRUE(test::spinUntil([&] { return !passed.empty(); }));
    EXPECT_EQ(passed[0], (Passed{background->sessionId, QStringLiteral("make"), QStringLiteral("done"), false}));
    EXPECT_TRUE(tab->hasBell);

    // Three more within the two seconds: the newest waits for its turn, the others are dropped.
    passed.clear();
    session.process()->write(QStringLiteral("for i in 1 2 3; do printf '\\033]9;step %s\\a' $i; done; echo ok''ay\n"));
    ASSERT_TRUE(test::spinUntil([&] { return session.screenText().contains(u"okay"); }));
    EXPECT_TRUE(passed.empty());
    clock.advance(2s);
    ASSERT_EQ(passed.size(), 1u);
    EXPECT_EQ(passed[0].body, QStringLiteral("step 3"));

    // In the selected tab it is passed on as such: whether to show it is the receiver's call.
    passed.clear();
    front->session->process()->write(QStringLiteral("printf '\\033]9;here\\a'\n"));
    ASSERT_TRUE(test::spinUntil([&] { return !passed.empty(); }));
    EXPECT_EQ(passed[0], (Passed{front->sessionId, QString(), QStringLiteral("here"), true}));
}

} // namespace
} // namespace vt::workspace_notice_test
