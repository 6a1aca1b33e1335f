// The selections of a Linux desktop through a real X server: a mouse selection in a terminal becomes
// the PRIMARY selection, a middle click pastes PRIMARY, Ctrl+Shift+C and Ctrl+Shift+V copy and
// paste the CLIPBOARD, and a program's OSC 52 writes reach both. Another X client (xclip) reads
// and owns the selections, over a real bash.
#include "../features/terminal/terminal_fixture.h"
#include "domain/terminal/terminal_text.h"
#include "features/terminal/terminal_shortcuts.h"

#include <QClipboard>
#include <QMouseEvent>
#include <QProcess>

namespace vt::selections_test {
namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

class SelectionsTest : public test::TerminalFixture
{
protected:
    void SetUp() override
    {
        TerminalFixture::SetUp();
        ASSERT_TRUE(QGuiApplication::clipboard()->supportsSelection()) << "not on an X server";
        QProcessEnvironment env =
            test::shellEnvironment(QFileInfo(dir.filePath(s("home"))).canonicalFilePath(), s("/bin/bash"));
        launcher.emplace(clock, env);
    }
    void TearDown() override
    {
        for (const auto &owner : owners) {
            owner->kill();
            owner->waitForFinished();
        }
        TerminalFixture::TearDown();
    }

    // A local pane over bash, its view bound to the terminal's shortcuts.
    void openBash()
    {
        workspace->openLocal();
        pane = workspace->current()->active;
        SessionView *view = viewOf(pane);
        QPointer<SessionView> guard(view);
        TermShortcutContext context{{}, {}, {}, *workspace, &*settings, {}, [guard] {
                                        if (guard)
                                            guard->pasteClipboard();
                                    }};
        view->setBindings(terminalBindings(context));
        terminal = view->terminalView();
        show();
        // Lines typed before bash reads them would be echoed by the tty ahead of its prompt.
        ASSERT_TRUE(test::spinUntil([&] {
            const QString screen = pane->session->screenText().trimmed();
            return screen.endsWith(u'$') || screen.endsWith(u'#');
        })) << pane->session->screenText().toStdString();
    }

    // Has bash print `text` on a line of its own; that line of the buffer.
    int printed(const QString &text)
    {
        pane->session->process()->write(QStringLiteral("echo '") + text + QStringLiteral("'\n"));
        const TerminalEmulator &buffer = pane->session->terminal();
        int found = -1;
        const bool shown = test::spinUntil(
            [&] {
                for (int i = buffer.lineCount() - 1; i >= 0 && found < 0; --i)
                    if (lineText(buffer.line(i)).text.trimmed() == text)
                        found = i;
                return found >= 0;
            });
        EXPECT_TRUE(shown) << "not printed: " << pane->session->screenText().toStdString();
        return std::max(found, 0);
    }

    // Waits for the paste to reach bash whole, then runs it.
    void pastedThenRun(const QString &text)
    {
        ASSERT_TRUE(test::spinUntil([&] { return sent[pane.get()].contains(text.toUtf8()); }));
        QTest::keyClick(terminal, Qt::Key_Return);
    }

    // What another client of the X server reads from `selection` ("primary" or "clipboard").
    static QString readSelection(const char *selection)
    {
        QProcess xclip;
        xclip.start(s("xclip"), {s("-o"), s("-selection"), s(selection)});
        // The owner may be this process: its event loop answers the request meanwhile.
        if (!test::spinUntil([&] { return xclip.state() == QProcess::NotRunning; })) {
            xclip.kill();
            xclip.waitForFinished();
        }
        return QString::fromUtf8(xclip.readAllStandardOutput());
    }

    // Another client takes `selection` with `text`, and holds it until the test ends.
    void ownSelection(const char *selection, const QString &text)
    {
        auto owner = std::make_unique<QProcess>();
        owner->start(s("xclip"), {s("-quiet"), s("-i"), s("-selection"), s(selection)});
        ASSERT_TRUE(owner->waitForStarted());
        owner->write(text.toUtf8());
        owner->closeWriteChannel();
        owners.push_back(std::move(owner));
        ASSERT_TRUE(test::spinUntil([&] { return readSelection(selection) == text; }));
    }

    static void mouse(QWidget *view, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent event(type, at, view->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }

    // Drags across the first `length` cells of buffer line `line`, as a person selects.
    static void dragAcross(TerminalView *view, int line, int length)
    {
        const QPointF from = view->cellRect(line, 0).center();
        const QPointF to = view->cellRect(line, length - 1).center();
        mouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        mouse(view, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
        mouse(view, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        mouse(view, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }

    std::shared_ptr<PaneLeaf> pane;
    TerminalView *terminal = nullptr;
    std::vector<std::unique_ptr<QProcess>> owners;
};

TEST_F(SelectionsTest, AMouseSelectionBecomesPrimaryAndAMiddleClickPastesIt)
{
    openBash();
    const QString command = s("echo round-$((6*7))");
    const int line = printed(command);
    dragAcross(terminal, line, int(command.size()));
    EXPECT_EQ(readSelection("primary"), command);

    // The middle click pastes it through the paste road, as typed.
    sent[pane.get()].clear();
    const QPoint below = terminal->cellRect(line + 1, 2).center().toPoint();
    QTest::mouseClick(terminal, Qt::MiddleButton, {}, below);
    pastedThenRun(command);
    EXPECT_TRUE(screenHas(pane, s("round-42"))) << pane->session->screenText().toStdString();

    // What another program selected is what a middle click pastes.
    ownSelection("primary", s("echo other-$((2+3))"));
    QTest::mouseClick(terminal, Qt::MiddleButton, {}, below);
    pastedThenRun(s("echo other-$((2+3))"));
    EXPECT_TRUE(screenHas(pane, s("other-5"))) << pane->session->screenText().toStdString();
}

TEST_F(SelectionsTest, CtrlShiftCCopiesAndCtrlShiftVPastesTheClipboard)
{
    openBash();
    const QString command = s("echo copied-$((3*3))");
    const int line = printed(command);
    pane->session->controller().setSelection(pane->session->terminal(), line, 0, line, int(command.size()));

    // Ctrl+Shift+C copies and sends the shell nothing (Ctrl+C alone would interrupt it).
    sent[pane.get()].clear();
    QTest::keyClick(terminal, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(readSelection("clipboard"), command);
    EXPECT_TRUE(sent[pane.get()].isEmpty()) << sent[pane.get()].toStdString();

    // Ctrl+Shift+V pastes what the clipboard holds now, another program's text.
    ownSelection("clipboard", s("echo pasted-$((4*4))"));
    QTest::keyClick(terminal, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    pastedThenRun(s("echo pasted-$((4*4))"));
    EXPECT_TRUE(screenHas(pane, s("pasted-16"))) << pane->session->screenText().toStdString();
    EXPECT_FALSE(sent[pane.get()].contains('\x16')) << "Ctrl+Shift+V is not typed as Ctrl+V";
}

// OSC 52 from a program: "p" puts its text on PRIMARY, "c" on the CLIPBOARD, as another client
// reads them.
TEST_F(SelectionsTest, AProgramPutsTextOnPrimaryAndTheClipboard)
{
    openBash();
    pane->session->process()->write(
        "printf '\\e]52;p;%s\\a\\e]52;c;%s\\a' \"$(printf 'primary 한' | base64)\" \"$(printf clip | base64)\";"
        " echo 'wr''itten'\n");
    ASSERT_TRUE(screenHas(pane, s("written"))) << pane->session->screenText().toStdString();
    EXPECT_EQ(readSelection("primary"), s("primary 한"));
    EXPECT_EQ(readSelection("clipboard"), s("clip"));
}

} // namespace
} // namespace vt::selections_test
