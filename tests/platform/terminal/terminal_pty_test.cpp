// A real bash in a real pseudo-terminal, its output fed through the emulator and the output log as
// a session feeds them.
#include "domain/terminal/output_log.h"
#include "domain/terminal/terminal_text.h"
#include "platform/terminal/terminal_emulator.h"
#include "support/qt_printers.h"

#include <QStringDecoder>

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>

namespace vt {
namespace {

class ShellInPty
{
public:
    ShellInPty()
        : emulator(1000, 80, 24)
    {
        struct winsize ws {};
        ws.ws_col = 80;
        ws.ws_row = 24;
        m_pid = forkpty(&m_master, nullptr, nullptr, &ws);
        if (m_pid == 0) {
            setenv("TERM", "xterm-256color", 1);
            setenv("LANG", "C.UTF-8", 1);
            setenv("LC_ALL", "C.UTF-8", 1);
            setenv("PS1", "$ ", 1);
            unsetenv("PROMPT_COMMAND");
            execlp("bash", "bash", "--norc", "--noprofile", "-i", static_cast<char *>(nullptr));
            _exit(127);
        }
        // Replies the emulator owes the program, and typed keys, go to the pty.
        emulator.onOutput = [this](const QByteArray &bytes) { send(bytes); };
    }

    ~ShellInPty()
    {
        if (m_pid > 0 && !m_reaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_master >= 0)
            close(m_master);
    }

    bool started() const { return m_pid > 0; }

    void send(const QByteArray &bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0)
                return;
            done += n;
        }
    }

    // Reads output until `done` holds or the shell closes the pty. The deadline only keeps a broken
    // shell from hanging the test run.
    bool pumpUntil(const std::function<bool()> &done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (m_eof || std::chrono::steady_clock::now() > deadline)
                return false;
            pollfd p{m_master, POLLIN, 0};
            if (poll(&p, 1, 200) <= 0)
                continue;
            char buf[4096];
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0) {
                m_eof = true;
                continue;
            }
            const QByteArrayView chunk(buf, n);
            emulator.write(chunk);
            log.add(m_decoder.decode(chunk));
        }
        return true;
    }

    int waitExit()
    {
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_reaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    bool eof() const { return m_eof; }

    TerminalEmulator emulator;
    OutputLog log;

private:
    int m_master = -1;
    pid_t m_pid = -1;
    bool m_eof = false;
    bool m_reaped = false;
    QStringDecoder m_decoder{QStringDecoder::Utf8};
};

QStringList completedLines(const OutputLog &log)
{
    QString text = log.read(log.start(), 1 << 30).text;
    text.chop(log.pending().size());
    return text.split(u'\n');
}

TEST(TerminalInPty, RunsBashThroughEmulatorAndOutputLog)
{
    ShellInPty shell;
    ASSERT_TRUE(shell.started());
    ASSERT_TRUE(shell.pumpUntil([&] { return shell.log.pending().endsWith(u"$ "); }));
    // Readline switches bracketed paste on while it reads a line.
    EXPECT_TRUE(shell.emulator.bracketedPasteMode());

    // Each line is typed at the next prompt, as a person types: keys typed ahead while a command
    // runs are echoed by the tty itself, and where that echo lands among the output is a race.
    const auto atPrompt = [&](const QString &line) {
        return shell.pumpUntil([&] {
            return completedLines(shell.log).contains(line) && shell.log.pending().endsWith(u"$ ");
        });
    };
    shell.emulator.textInput(QStringLiteral("printf '한글 %s\\n' ok; echo $((6*7))"));
    shell.emulator.keyInput(TerminalKey::enter);
    ASSERT_TRUE(atPrompt(QStringLiteral("42")));
    shell.emulator.textInput(QStringLiteral("printf 'progress 10%%\\rprogress 100%%\\n'\r"));
    ASSERT_TRUE(atPrompt(QStringLiteral("progress 100%")));
    EXPECT_TRUE(shell.emulator.bracketedPasteMode());
    shell.emulator.paste(QStringLiteral("echo pasted"));
    shell.emulator.keyInput(TerminalKey::enter);
    ASSERT_TRUE(atPrompt(QStringLiteral("pasted")));
    shell.emulator.textInput(QStringLiteral("exit 3\r"));
    shell.pumpUntil([&] { return false; }); // to the end of output
    EXPECT_TRUE(shell.eof());
    EXPECT_EQ(shell.waitExit(), 3);

    const QStringList lines = completedLines(shell.log);
    const auto at = lines.indexOf(QStringLiteral("한글 ok"));
    ASSERT_GE(at, 0) << lines.join(u'|').toStdString();
    EXPECT_EQ(lines.value(at + 1), QStringLiteral("42"));
    EXPECT_TRUE(lines.contains(QStringLiteral("progress 100%")));
    EXPECT_FALSE(lines.contains(QStringLiteral("progress 10%")));
    EXPECT_TRUE(lines.contains(QStringLiteral("$ echo pasted")));

    // The screen holds the same output, Hangul in two cells each.
    const auto hits = searchTerminal(shell.emulator, QStringLiteral("한글 ok"));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].startColumn, 0);
    EXPECT_EQ(hits[0].endColumn, 7);
    EXPECT_EQ(searchTerminal(shell.emulator, QStringLiteral("PROGRESS 100% ")).size(), 1u);
    EXPECT_EQ(searchTerminal(shell.emulator, QStringLiteral("PROGRESS 100% "), true).size(), 0u);
}

} // namespace
} // namespace vt
