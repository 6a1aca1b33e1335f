// What runs in front of a real bash in a real pseudo-terminal, as the question before a close
// names it.
#include "platform/terminal/foreground_program.h"

#include "platform/terminal/pty_launcher.h"
#include "support/async.h"
#include "support/fake_clock.h"
#include "support/qt_printers.h"
#include "support/shell_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

#include <gtest/gtest.h>

namespace vt::foreground_program_test {
namespace {

using namespace std::chrono_literals;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

class ForegroundProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(s("home")));
        const QProcessEnvironment env = test::shellEnvironment(dir.filePath(s("home")), s("/bin/bash"));
        shell = PtyLauncher(clock, env).start(80, 24, std::nullopt);
        QObject::connect(shell.get(), &PtyProcess::output, [this](const QByteArray &chunk) { out += chunk; });
        ASSERT_TRUE(type("echo ready-$((6*7))", "ready-42"));
    }

    // Types a line and waits until the shell printed `marker` after it.
    bool type(const QString &line, const QByteArray &marker)
    {
        const qsizetype from = out.size();
        shell->write(line + u'\n');
        return test::spinUntil([&] { return out.indexOf(marker, from) >= 0; });
    }
    bool inFront(const std::optional<ForegroundProgram> &expected)
    {
        return test::spinUntil([&] { return shell->foregroundProgram() == expected; });
    }
    static std::optional<ForegroundProgram> program(const char *name) { return ForegroundProgram{s(name)}; }
    static QString shown(const std::optional<ForegroundProgram> &p)
    {
        return !p ? s("(none)") : p->name.value_or(s("(unnamed)"));
    }

    // Waits until a process started from this test runs `argv` (its program has replaced the
    // shell's fork, so a Ctrl+C ends it as it would any program in front).
    static bool running(const QByteArrayList &argv)
    {
        const QByteArray wanted = argv.join('\0') + '\0';
        return test::spinUntil([&] {
            const QStringList pids = QDir(s("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            for (const QString &pid : pids) {
                QFile cmdline(s("/proc/%1/cmdline").arg(pid));
                if (cmdline.open(QIODevice::ReadOnly) && cmdline.read(4096) == wanted && descendsFromUs(pid.toInt()))
                    return true;
            }
            return false;
        });
    }
    static bool descendsFromUs(pid_t pid)
    {
        for (int depth = 0; depth < 8 && pid > 1; ++depth) {
            QFile stat(s("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                return false;
            // The parent follows the state, after the command's name in parentheses.
            const QByteArray line = stat.read(4096);
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            pid = fields.size() > 1 ? pid_t(fields[1].toInt()) : 0;
            if (pid == ::getpid())
                return true;
        }
        return false;
    }

    test::FakeClock clock;
    QTemporaryDir dir;
    std::unique_ptr<PtyProcess> shell;
    QByteArray out;
};

TEST_F(ForegroundProgramTest, TheShellAtItsPromptIsNoneAndAProgramInFrontIsNamed)
{
    EXPECT_EQ(shell->foregroundProgram(), std::nullopt);

    shell->write(s("sleep 1000\n"));
    ASSERT_TRUE(inFront(program("sleep"))) << shown(shell->foregroundProgram()).toStdString();
    // Ended with Ctrl+C: the shell takes the terminal back.
    shell->write(s("\x03"));
    ASSERT_TRUE(inFront(std::nullopt));
    ASSERT_TRUE(type(s("echo back-$((2+3))"), "back-5"));
    EXPECT_EQ(shell->foregroundProgram(), std::nullopt);

    // A pipeline is one job, named after its first program; a job sent to the background leaves
    // the shell in front.
    shell->write(s("sleep 1001 | cat\n"));
    ASSERT_TRUE(inFront(program("sleep")));
    shell->write(s("\x03"));
    ASSERT_TRUE(inFront(std::nullopt));
    ASSERT_TRUE(type(s("sleep 1002 & echo bg-$((1+1))"), "bg-2"));
    EXPECT_EQ(shell->foregroundProgram(), std::nullopt);
    ASSERT_TRUE(type(s("kill %1; echo killed-$((1+2))"), "killed-3"));

    // The job's leader gone, its name with it: something still runs, unnamed.
    shell->write(s("true | sleep 1003\n"));
    ASSERT_TRUE(inFront(ForegroundProgram{})) << shown(shell->foregroundProgram()).toStdString();
    // The leader ends as soon as the rest of the job exists, which may still be the shell's fork
    // and would miss the Ctrl+C.
    ASSERT_TRUE(running({"sleep", "1003"}));
    shell->write(s("\x03"));
    ASSERT_TRUE(inFront(std::nullopt));

    // Once the shell ended nothing runs.
    shell->write(s("exit\n"));
    ASSERT_TRUE(test::spinUntil([&] { return shell->hasExited(); }));
    EXPECT_EQ(shell->foregroundProgram(), std::nullopt);
}

TEST_F(ForegroundProgramTest, ALongNameIsReadWholeFromTheCommandLine)
{
    // The kernel keeps 15 bytes of a command's name.
    const QString longName = s("a-rather-long-program-name");
    const QString path = dir.filePath(longName);
    ASSERT_TRUE(QFile::copy(s("/bin/sleep"), path));
    shell->write(path + s(" 1000\n"));
    ASSERT_TRUE(inFront(ForegroundProgram{longName}));
    shell->write(s("\x03"));
    ASSERT_TRUE(inFront(std::nullopt));
}

TEST(ForegroundProgramNames, AreOneShortPrintableLine)
{
    const QString fifty(50, u'x');
    const struct {
        QString raw;
        std::optional<QString> shown;
    } cases[] = {
        {s("vim"), s("vim")},
        {s("  make deploy  \nrm -rf build"), s("make deploy")},
        {s("evil\x1b[2Jname\x07"), s("evil?[2Jname?")},
        {fifty + fifty, fifty + QString(14, u'x') + u'…'},
        {fifty + QString(13, u'y') + s("😀tail"), fifty + QString(13, u'y') + u'…'}, // no half emoji
        {s(""), std::nullopt},
        {s("\n"), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.raw.toStdString());
        EXPECT_EQ(ForegroundProgram::named(c.raw).name, c.shown);
    }
    // A process that is not there has no name.
    EXPECT_EQ(processName(pid_t(0x7ffffff0)), std::nullopt);
    EXPECT_EQ(processName(::getpid()).has_value(), true);
}

} // namespace
} // namespace vt::foreground_program_test
