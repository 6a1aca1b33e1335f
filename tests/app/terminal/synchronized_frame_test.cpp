// A frame a program marks (synchronized output) reaches the screen whole through the session of a
// real shell in a real pseudo-terminal, while its first part has already arrived and been logged.
#include "app/terminal/terminal_workspace.h"
#include "domain/terminal/output_log.h"
#include "support/local_shell_workspace.h"

#include <gtest/gtest.h>

namespace vt::synchronized_frame_test {
namespace {

class SynchronizedFrameTest : public ::testing::Test, protected test::LocalShellWorkspace
{
protected:
    void SetUp() override { startWorkspace(); }
};

TEST_F(SynchronizedFrameTest, TheScreenWaitsForTheFramesEndWhileTheLogHasItsStart)
{
    const auto pane = openShell();
    TerminalSession &session = *pane->session;
    // The frame's two halves with the shell waiting for a line between them (spelt apart in the
    // command, so the echo of the typed line does not count).
    session.process()->write(
        QStringLiteral("printf '\\033[?2026hfir''st half '; read -r _; printf 'seco''nd half\\033[?2026l\\n'\n"));
    ASSERT_TRUE(test::spinUntil([&] { return session.outputLog().pending().contains(u"first half"); }));
    // The log and the screen are fed from the same read: the screen has it, held.
    EXPECT_FALSE(session.screenText().contains(u"first half"));
    session.process()->write(QStringLiteral("\n"));
    ASSERT_TRUE(test::spinUntil([&] { return session.screenText().contains(u"second half"); }));
    EXPECT_TRUE(session.screenText().contains(u"first half"));
}

} // namespace
} // namespace vt::synchronized_frame_test
