// The scrollback setting through the terminal workspace over a real shell in a real pseudo-terminal:
// a scrollback of N keeps N printed lines, at the setting's smallest and largest choices.
#include "app/terminal/terminal_workspace.h"
#include "domain/models/terminal_prefs.h"
#include "domain/terminal/terminal_text.h"
#include "platform/terminal/terminal_emulator.h"
#include "support/local_shell_workspace.h"

#include <gtest/gtest.h>

namespace vt::workspace_scrollback_test {
namespace {

using namespace std::chrono_literals;

class WorkspaceScrollbackTest : public ::testing::Test, protected test::LocalShellWorkspace
{
protected:
    void SetUp() override { startWorkspace(); }

    void setScrollback(qint64 lines)
    {
        settings->setTerminal(settings->terminal().copyWith({.scrollback = lines}));
    }
    // A new local pane whose shell runs `command`, after which it prints `done` (spelt apart in the
    // command, so the echo of the typed line does not count).
    std::shared_ptr<PaneLeaf> run(const QString &command, const QString &done)
    {
        // Typed once the prompt shows, so that the output starts on a line of its own.
        const std::shared_ptr<PaneLeaf> pane = openShell();
        pane->session->process()->write(command + u'\n');
        EXPECT_TRUE(test::spinUntil([&] { return pane->session->screenText().contains(done); }));
        return pane;
    }
    static QString text(const TerminalEmulator &emulator, int line)
    {
        return lineText(emulator.line(line)).text.trimmed();
    }
};

TEST_F(WorkspaceScrollbackTest, NPrintedLinesAreKeptWithAScrollbackOfN)
{
    for (const qint64 lines : {TerminalPrefs::scrollbackChoices.front(), TerminalPrefs::scrollbackChoices.back()}) {
        SCOPED_TRACE(lines);
        setScrollback(lines);
        const auto pane =
            run(QStringLiteral("seq 1 %1; echo do''ne").arg(lines), QStringLiteral("done"));
        const TerminalEmulator &emulator = pane->session->terminal();
        // The command's line, then 1 .. N.
        int first = 0;
        while (first < emulator.lineCount() && text(emulator, first) != QStringLiteral("1"))
            ++first;
        ASSERT_LT(first, emulator.lineCount()) << "line 1 is gone";
        EXPECT_EQ(text(emulator, first + int(lines) - 1), QString::number(lines));
    }
}

TEST_F(WorkspaceScrollbackTest, ALowerSettingCutsTheScrollbackToItAtOnce)
{
    setScrollback(5000);
    const auto pane = run(QStringLiteral("seq 1 1500; echo fin''ished"), QStringLiteral("finished"));
    const TerminalEmulator &emulator = pane->session->terminal();
    setScrollback(1000);
    EXPECT_EQ(emulator.scrollbackCount(), 1000);
    // The newest numbers fill every line but the last two ("finished" and the prompt).
    const int last = emulator.lineCount() - 3;
    EXPECT_EQ(text(emulator, last), QStringLiteral("1500"));
    EXPECT_EQ(text(emulator, 0), QString::number(1500 - last));
}

} // namespace
} // namespace vt::workspace_scrollback_test
