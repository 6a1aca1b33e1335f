// The local shell in a real pseudo-terminal: small shell scripts stand in for the person's shell
// where a test needs to see exactly what the shell was given.
#include "platform/terminal/pty_launcher.h"

#include "domain/ports/command_channel.h"
#include "domain/ports/pty_process.h"
#include "platform/terminal/pty_reader.h"
#include "support/async.h"
#include "support/fake_clock.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

namespace vt::pty_launcher_test {
namespace {

using namespace std::chrono_literals;

// A started process and everything it printed.
struct Running {
    explicit Running(std::unique_ptr<PtyProcess> started)
        : process(std::move(started))
    {
        QObject::connect(process.get(), &PtyProcess::output, [this](const QByteArray &chunk) { out += chunk; });
        QObject::connect(process.get(), &PtyProcess::exited, [this](int code) { exit = code; });
    }
    bool waitFor(const QByteArray &text)
    {
        // Each look starts where the last one could not have found it: a flood is megabytes long.
        qsizetype from = 0;
        return test::spinUntil([&] {
            if (out.indexOf(text, from) >= 0)
                return true;
            from = std::max<qsizetype>(0, out.size() - text.size() + 1);
            return false;
        });
    }
    bool waitExit()
    {
        return test::spinUntil([&] { return exit.has_value(); });
    }
    // Printed lines without the terminal's carriage returns.
    QStringList lines() const
    {
        QStringList result;
        for (const QByteArray &line : out.split('\n'))
            result.append(QString::fromUtf8(line).remove(u'\r'));
        return result;
    }

    std::unique_ptr<PtyProcess> process;
    QByteArray out;
    std::optional<int> exit;
};

QCoro::Task<> terminating(PtyProcess *process, bool *done)
{
    QCoro::Task<> stopping = process->terminate();
    co_await stopping;
    *done = true;
}

class PtyLauncherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("home")));
        home = QFileInfo(dir.filePath(QStringLiteral("home"))).canonicalFilePath();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    }

    // A shell script that the launcher starts as the person's shell.
    QString script(const QString &name, const QByteArray &body)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body);
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    Running start(const QString &shell, const std::optional<QString> &folder = std::nullopt)
    {
        env.insert(QStringLiteral("SHELL"), shell);
        const PtyLauncher launcher(clock, env);
        return Running(launcher.start(80, 24, folder));
    }

    test::FakeClock clock;
    QTemporaryDir dir;
    QString home;
    QProcessEnvironment env;
};

TEST_F(PtyLauncherTest, ShellGetsALoginFlagItsOwnEnvironmentAndTheFolderAsked)
{
    enum class Folder { given, missing, file };
    struct Case {
        const char *name;
        std::optional<QString> appLang;
        Folder folder;
        QString shellLang;
    };
    const Case cases[] = {
        {"no LANG, a folder that does not exist", std::nullopt, Folder::missing, QStringLiteral("ko_KR.UTF-8")},
         {"empty LANG, a file's path", QString(), Folder::file, QStringLiteral("ko_KR.UTF-8")},
          {"LANG set, a folder", QStringLiteral("C"), Folder::given, QStringLiteral("en_US.UTF-8")},
          };
    const QString shell = script(QStringLiteral("show.sh"), "echo \"args:$*\"\n"
                                                            "echo \"pwd:$(pwd)\"\n"
                                                            "env | LC_ALL=C sort | sed 's/^/env:/'\n"
                                                            "exit 7\n");
    const QString given = QFileInfo(dir.path()).canonicalFilePath();
    const QString file = shell;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Of the app's own environment only the names below reach the shell.
        env = QProcessEnvironment();
        for (const auto &[name, value] :
             {std::pair{"HOME", home},
              {"PATH", QStringLiteral("/usr/bin:/bin")},
               {"LOGNAME", QStringLiteral("kim")},
                {"USER", QStringLiteral("kim")},
                 {"DISPLAY", QStringLiteral(":7")},
                  {"LC_TYPE", QStringLiteral("UTF-8")},
                   {"TERM", QStringLiteral("dumb")},
                    {"SSH_AUTH_SOCK", QStringLiteral("/tmp/agent.sock")},
                     {"XDG_RUNTIME_DIR", QStringLiteral("/run/user/1000")},
                      {"VT_OTHER", QStringLiteral("1")}, {"SSH_AGENT_PID", QStringLiteral("42")}})
            env.insert(QString::fromLatin1(name), value);
        if (c.appLang)
            env.insert(QStringLiteral("LANG"), *c.appLang);
        const QString folder = c.folder == Folder::given                  ? given
                                                                          : c.folder == Folder::missing
                                   ? dir.filePath(QStringLiteral("gone")) : file;

        Running run = start(shell, folder);
        ASSERT_TRUE(run.waitExit());
        EXPECT_EQ(run.exit, 7);
        EXPECT_EQ(run.process->exitCode(), 7);

        QStringList shellEnv;
        QString args, pwd;
        for (const QString &line : run.lines()) {
            if (line.startsWith(u"env:") && !line.startsWith(u"env:PWD=") && !line.startsWith(u"env:OLDPWD="))
                shellEnv.append(line.mid(4)); // PWD and OLDPWD are the script's own
            else if (line.startsWith(u"args:"))
                args = line.mid(5);
            else if (line.startsWith(u"pwd:"))
                pwd = line.mid(4);
        }
        EXPECT_EQ(args, QStringLiteral("-l"));
        EXPECT_EQ(pwd, c.folder == Folder::given ? given : home);
        EXPECT_EQ(
            shellEnv,
            (QStringList{
                QStringLiteral("COLORTERM=truecolor"),
                    QStringLiteral("DISPLAY=:7"),
                        QStringLiteral("HOME=") + home,
                            QStringLiteral("LANG=") + c.shellLang,
                                QStringLiteral("LC_TYPE=UTF-8"),
                                    QStringLiteral("LOGNAME=kim"),
                                        QStringLiteral("PATH=/usr/bin:/bin"),
                                            QStringLiteral("SSH_AUTH_SOCK=/tmp/agent.sock"),
                                                QStringLiteral("TERM=xterm-256color"),
                                                    QStringLiteral("TERM_PROGRAM=VelmarTerm"),
                                                        QStringLiteral("USER=kim"),
                                                                       QStringLiteral("XDG_RUNTIME_DIR=/run/user/1000"),
                                                        }));
    }
}

// On a machine without the locale the shell would get (a Korean install with only ko_KR), the
// shell keeps the app's own UTF-8 language, else C.UTF-8: never a name that leaves it in C.
TEST(PtyLauncherLocale, ALanguageTheMachineLacksFallsBackToOneItHas)
{
    const struct {
        const char *name;
        std::optional<QString> appLang;
        QStringList installed;
        QString shellLang;
    } cases[] = {
        {"both there", QStringLiteral("de_DE.UTF-8"), {QStringLiteral("en_US.UTF-8"), QStringLiteral("de_DE.UTF-8")},
         QStringLiteral("en_US.UTF-8")},
        {"only the app's own", QStringLiteral("ko_KR.UTF-8"), {QStringLiteral("ko_KR.UTF-8")}, QStringLiteral("ko_KR.UTF-8")},
        {"the app's own is not UTF-8", QStringLiteral("ko_KR.eucKR"), {QStringLiteral("ko_KR.eucKR")},
         QStringLiteral("C.UTF-8")},
        {"the app's own is missing too", QStringLiteral("fr_FR.UTF-8"), {}, QStringLiteral("C.UTF-8")},
        {"no LANG and no Korean", std::nullopt, {QStringLiteral("en_US.UTF-8")}, QStringLiteral("C.UTF-8")},
        {"no LANG, Korean there", std::nullopt, {QStringLiteral("ko_KR.UTF-8")}, QStringLiteral("ko_KR.UTF-8")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment app;
        if (c.appLang)
            app.insert(QStringLiteral("LANG"), *c.appLang);
        const QProcessEnvironment shell = PtyLauncher::shellEnvironment(
            app, [&](const QString &name) { return c.installed.contains(name); });
        EXPECT_EQ(shell.value(QStringLiteral("LANG")), c.shellLang);
    }
    // This machine's own answer: C.UTF-8 is always there, a made-up name never.
    EXPECT_TRUE(PtyLauncher::localeInstalled(QStringLiteral("C.UTF-8")));
    EXPECT_FALSE(PtyLauncher::localeInstalled(QStringLiteral("xx_NOWHERE.UTF-8")));
}

TEST_F(PtyLauncherTest, ARealBashSeesTheDesktopSessionUnchanged)
{
    const std::pair<const char *, QString> session[] = {
        {"SSH_AUTH_SOCK", QStringLiteral("/tmp/ssh-XYZ/agent.77")},
         {"DBUS_SESSION_BUS_ADDRESS", QStringLiteral("unix:path=/run/user/1000/bus,guid=0f")},
          {"XDG_RUNTIME_DIR", QStringLiteral("/run/user/1000")},
           {"WAYLAND_DISPLAY", QStringLiteral("wayland-0")},
            {"XAUTHORITY", QStringLiteral("/home/kim/.Xauthority")},
           };
    for (const auto &[name, value] : session)
        env.insert(QString::fromLatin1(name), value);
    Running run = start(QStringLiteral("/bin/bash"));
    run.process->write(QStringLiteral("env | LC_ALL=C sort | sed 's/^/env:/'; echo done-$((6*7))\n"));
    ASSERT_TRUE(run.waitFor("done-42"));
    // Whole lines as printed (a line may start after the shell's own terminal sequences).
    for (const auto &[name, value] : session)
        EXPECT_TRUE(run.out.contains(QByteArray("env:" + QByteArray(name) + '=' + value.toUtf8() + "\r\n"))) << name;
    run.process->write(QStringLiteral("exit\n"));
    EXPECT_TRUE(run.waitExit());
}

TEST_F(PtyLauncherTest, WithoutAUsableShellVariableTheAccountsLoginShellRuns)
{
    const struct passwd *entry = ::getpwuid(::getuid());
    ASSERT_TRUE(entry && entry->pw_shell);
    const QString account = QFile::decodeName(entry->pw_shell);
    ASSERT_TRUE(QFileInfo(account).isExecutable()) << "this account's login shell is not executable";
    const struct {
        const char *name;
        std::optional<QString> shell;
    } cases[] = {
        {"unset", std::nullopt}, {"empty", QString()}, {"not executable", dir.filePath(QStringLiteral("nothing"))}};
    QFile plain(dir.filePath(QStringLiteral("nothing")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        env.remove(QStringLiteral("SHELL"));
        if (c.shell)
            env.insert(QStringLiteral("SHELL"), *c.shell);
        EXPECT_EQ(PtyLauncher::loginShell(env), account);
        const PtyLauncher launcher(clock, env);
        Running run(launcher.start(80, 24, std::nullopt));
        run.process->write(QStringLiteral("echo \"exe:$(readlink /proc/$$/exe)\"\n"));
        // The whole line: its end may come in a read of its own.
        EXPECT_TRUE(
            run.waitFor(QByteArray("exe:" + QFile::encodeName(QFileInfo(account).canonicalFilePath()) + "\r\n")))
            << run.out.toStdString();
        run.process->write(QStringLiteral("exit\n"));
        EXPECT_TRUE(run.waitExit());
    }
}

TEST_F(PtyLauncherTest, TerminateHangsUpThenKillsAfterTwoSecondsOnTheClock)
{
    struct Case {
        const char *name;
        QByteArray body;
        bool waitsForTheClock;
        int exitCode; // 128 + the signal that ended it
    };
    const Case cases[] = {
        {"hangs up", "echo ready\nread line\n", false, 129},
        // The line is hung up with the signal: a read of the terminal ends even without it.
        {"ignores the signal but reads", "trap '' HUP\necho ready\nread line\nexit 3\n", false, 3},
        {"ignores the hang-up", "trap '' HUP\necho ready\nexec sleep 600\n", true, 137},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Running run = start(script(QStringLiteral("wait.sh"), c.body));
        ASSERT_TRUE(run.waitFor("ready"));
        bool done = false;
        QCoro::Task<> stopping = terminating(run.process.get(), &done);
        if (c.waitsForTheClock) {
            EXPECT_FALSE(test::spinUntil([&] { return done || run.exit; }, 300ms));
            clock.advance(1999ms);
            EXPECT_FALSE(test::spinUntil([&] { return done; }, 100ms));
            clock.advance(1ms);
        }
        ASSERT_TRUE(test::spinUntil([&] { return done && run.exit; }));
        EXPECT_EQ(run.exit, c.exitCode);
        EXPECT_EQ(clock.pending(), 0u); // the deadline went with the wait
    }
}

TEST_F(PtyLauncherTest, WritesArriveWhileTheShellRunsAndNothingIsAskedOfItAfterItsExit)
{
    Running run =
        start(script(QStringLiteral("echo.sh"), "echo ready\nread line\necho \"got:$line\"\nexit 0\n"), dir.path());
    ASSERT_TRUE(run.waitFor("ready"));
    EXPECT_EQ(run.process->currentDirectory(), QFileInfo(dir.path()).canonicalFilePath());
    run.process->write(QStringLiteral("한글 ok\n"));
    ASSERT_TRUE(run.waitExit());
    EXPECT_TRUE(run.lines().contains(QStringLiteral("got:한글 ok")));
    EXPECT_EQ(run.exit, 0);

    const QByteArray before = run.out;
    run.process->write(QStringLiteral("late\n"));
    run.process->resize(100, 30);
    EXPECT_EQ(run.process->currentDirectory(), std::nullopt);
    test::drainEvents();
    EXPECT_EQ(run.out, before);
}

TEST_F(PtyLauncherTest, AWriteLargerThanTheTerminalTakesArrivesWholeAndInOrder)
{
    // Raw mode: the terminal passes every byte as it is, and holds only a few KiB at a time.
    Running run = start(script(QStringLiteral("take.sh"), "stty raw -echo\necho ready\n"
                                                          "head -c 300000 > \"$HOME/got\"\necho done\n"));
    ASSERT_TRUE(run.waitFor("ready"));
    QString sent;
    for (int i = 0; sent.size() < 300000; ++i)
        sent += QString::number(i) + u',';
    sent.truncate(300000);
    run.process->write(sent.left(100000));
    run.process->write(sent.mid(100000));
    ASSERT_TRUE(run.waitFor("done"));
    QFile got(home + QStringLiteral("/got"));
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_TRUE(got.readAll() == sent.toUtf8());
}

TEST_F(PtyLauncherTest, AFloodArrivesWholeInOrderInBoundedChunks)
{
    Running run = start(script(QStringLiteral("flood.sh"), "stty raw -echo\necho ready\nseq 1 1500000\necho done\n"));
    qsizetype largest = 0;
    QObject::connect(run.process.get(), &PtyProcess::output,
                     [&](const QByteArray &chunk) { largest = std::max(largest, chunk.size()); });
    ASSERT_TRUE(run.waitFor("done"));
    QByteArray expected = "ready\n";
    for (int i = 1; i <= 1500000; ++i)
        expected += QByteArray::number(i) + '\n';
    EXPECT_TRUE(run.out.startsWith(expected)) << run.out.size() << " bytes, expected " << expected.size();
    EXPECT_LE(largest, 256 * 1024);
}

TEST_F(PtyLauncherTest, AnEndlessFloodLeavesTheEventLoopRunning)
{
    Running run = start(script(QStringLiteral("yes.sh"), "stty raw -echo\necho ready\nexec yes\n"));
    ASSERT_TRUE(run.waitFor("ready"));
    ASSERT_TRUE(test::spinUntil([&] { return run.out.size() > 1024 * 1024; }));
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    EXPECT_TRUE(test::spinUntil([&] { return ran; }));
    bool done = false;
    QCoro::Task<> stopping = terminating(run.process.get(), &done);
    ASSERT_TRUE(test::spinUntil([&] { return done; }));
}

// Waits for a state of the outside world without running the event loop, as a UI thread busy
// with something else.
bool busyUntil(const std::function<bool()> &done)
{
    const auto until = std::chrono::steady_clock::now() + test::patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The pid a script wrote to a file, once it is there.
pid_t pidIn(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? pid_t(f.readAll().trimmed().toInt()) : 0;
}

// A field of /proc/<pid>/stat after the command's name: 0 is the state.
QByteArray statField(pid_t pid, int index)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = f.readAll();
    return stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(index);
}

qint64 bytesWritten(pid_t pid)
{
    QFile f(QStringLiteral("/proc/%1/io").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("wchar: "))
            return line.mid(7).toLongLong();
    return 0;
}

// Bytes this process's pseudo-terminal reader thread has read so far; -1 unless exactly one runs.
qint64 readerBytesRead()
{
    qint64 found = -1;
    int readers = 0;
    for (const QString &tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString task = QStringLiteral("/proc/self/task/") + tid;
        QFile comm(task + QStringLiteral("/comm"));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "pty reader")
            continue;
        ++readers;
        QFile io(task + QStringLiteral("/io"));
        if (!io.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : io.readAll().split('\n'))
            if (line.startsWith("rchar: "))
                found = line.mid(7).toLongLong();
    }
    return readers == 1 ? found : -1;
}

TEST_F(PtyLauncherTest, TheLastOutputArrivesBeforeTheExit)
{
    struct Case {
        const char *name;
        bool holder; // a job of its own keeps the terminal open past the shell's exit
        bool busy;   // the event loop does not run until the shell is gone
    };
    const Case cases[] = {
        {"more than the reader queues, the terminal closes with the shell", false, false},
        {"more than the reader queues, a job keeps the terminal open", true, false},
        {"the reader's queue full while the loop is busy, the terminal closes with the shell", false, true},
        {"the reader's queue full while the loop is busy, a job keeps the terminal open", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // While the loop is busy the reader stops once its queue is full, and the shell ends with its
        // last few KiB still in the terminal: only a read after the exit was seen brings them. The
        // tail goes out only once the reader has stopped, so none of it is read early, and it stays
        // well under what the kernel holds for a terminal nobody reads (about 8 KiB, less under load).
        const qint64 tail = 2 * 1024;
        const qint64 size = c.busy ? PtyReader::queueBytes + tail : 3 * PtyReader::queueBytes;
        const QString holderPid = dir.filePath(QStringLiteral("holder"));
        const QString shellPid = dir.filePath(QStringLiteral("shell"));
        const QString readerFull = dir.filePath(QStringLiteral("full"));
        QFile::remove(holderPid);
        QFile::remove(shellPid);
        QFile::remove(readerFull);
        QByteArray body = "stty raw -echo\n";
        if (c.holder) {
            // The shell goes on once the job ignores the hang-up its exit sends.
            body += "sh -c 'trap \"\" HUP; echo $$ > " + holderPid.toUtf8()
                    + "; exec sleep 600' &\n"
                      "until [ -s "
                    + holderPid.toUtf8() + " ]; do sleep 0.01; done\n";
        }
        const auto xs = [](qint64 n) -> QByteArray {
            return "head -c " + QByteArray::number(n) + " /dev/zero | tr '\\0' x\n";
        };
        body += "echo $$ > " + shellPid.toUtf8() + "\n";
        if (c.busy)
            body += xs(PtyReader::queueBytes) + "until [ -e " + readerFull.toUtf8() + " ]; do sleep 0.01; done\n"
                    + xs(tail);
        else
            body += xs(size);
        body += "echo END\nexit 5\n";
        Running run = start(script(QStringLiteral("last.sh"), body));
        bool ended = false;
        QObject::connect(run.process.get(), &PtyProcess::outputEnded, [&] { ended = true; });
        QByteArray atExit;
        QObject::connect(run.process.get(), &PtyProcess::exited, [&] { atExit = run.out; });
        if (c.busy) {
            ASSERT_TRUE(busyUntil([&] { return pidIn(shellPid) > 0; }));
            const pid_t pid = pidIn(shellPid);
            // Nothing else is printed, and nothing wakes the reader while the loop is busy: all it
            // read is the flood, which fills its queue exactly.
            ASSERT_TRUE(busyUntil([&] { return readerBytesRead() >= PtyReader::queueBytes; }));
            ASSERT_TRUE(QFile(readerFull).open(QIODevice::WriteOnly));
            ASSERT_TRUE(busyUntil([&] { return statField(pid, 0) == "Z"; }));
            EXPECT_EQ(readerBytesRead(), PtyReader::queueBytes) << "the tail was read before the exit was seen";
        }
        ASSERT_TRUE(run.waitExit());
        EXPECT_EQ(run.exit, 5);
        EXPECT_EQ(atExit.count('x'), size);
        EXPECT_TRUE(atExit.endsWith("END\n")) << atExit.right(20).toStdString();
        if (c.holder) {
            EXPECT_FALSE(ended);
            ASSERT_TRUE(test::spinUntil([&] { return pidIn(holderPid) > 0; }));
            ::kill(pidIn(holderPid), SIGKILL);
        }
        // The end of the output follows the shell's, or the last job's.
        EXPECT_TRUE(test::spinUntil([&] { return ended; }));
    }
}

TEST_F(PtyLauncherTest, OutputAfterInputArrivesWholeAndInOrderAndTheExitStillFollows)
{
    // What follows typed input is read on the owner's thread while it comes in small pieces, and by
    // the reader once a burst starts; a job keeps the terminal open past the shell's exit.
    const QString holderPid = dir.filePath(QStringLiteral("holder"));
    Running run = start(script(QStringLiteral("typed.sh"), "stty -echo\n"
                                                           "sh -c 'trap \"\" HUP; echo $$ > "
                                                               + holderPid.toUtf8()
                                                               + "; exec sleep 600' &\n"
                                                                 "echo ready\n"
                                                                 "while read -r line; do\n"
                                                                 "  [ \"$line\" = flood ] && seq 1 200000\n"
                                                                 "  [ \"$line\" = quit ] && exit 3\n"
                                                                 "  echo \"got:$line\"\n"
                                                                 "done\n"));
    ASSERT_TRUE(run.waitFor("ready"));
    QByteArray expected = run.out;
    for (const char *line : {"a", "bc", "flood", "d", "quit"}) {
        run.process->write(QString::fromLatin1(line) + u'\n');
        if (std::strcmp(line, "quit") == 0)
            break;
        if (std::strcmp(line, "flood") == 0) {
            for (int i = 1; i <= 200000; ++i)
                expected += QByteArray::number(i) + "\r\n";
        }
        expected += "got:" + QByteArray(line) + "\r\n";
        ASSERT_TRUE(run.waitFor("got:" + QByteArray(line)));
    }
    ASSERT_TRUE(run.waitExit());
    EXPECT_EQ(run.exit, 3);
    EXPECT_TRUE(run.out == expected) << run.out.size() << " bytes, expected " << expected.size();
    ASSERT_TRUE(test::spinUntil([&] { return pidIn(holderPid) > 0; }));
    ::kill(pidIn(holderPid), SIGKILL);
}

TEST_F(PtyLauncherTest, ClosingDuringAFloodEndsItPromptly)
{
    const QString pidFile = dir.filePath(QStringLiteral("yes"));
    Running run =
        start(script(QStringLiteral("yes.sh"), "stty raw -echo\necho $$ > " + pidFile.toUtf8() + "\nexec yes\n"));
    ASSERT_TRUE(busyUntil([&] { return pidIn(pidFile) > 0; }));
    const pid_t pid = pidIn(pidFile);
    // The loop has not run: the reader's queue is full and the writer waits on it.
    ASSERT_TRUE(busyUntil([&] { return bytesWritten(pid) >= PtyReader::queueBytes; }));
    EXPECT_TRUE(run.out.isEmpty());
    run.process.reset();
    // What was queued for the gone process reaches nothing; the flood's writer is killed and reaped.
    test::drainEvents();
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(test::spinUntil([&] { return ::kill(pid, 0) != 0; }));
}

// A run's output, errors and end.
CommandOutput collect(const std::shared_ptr<CommandRun> &run)
{
    return test::await(collectRun(run));
}

bool processRunning(const QString &pattern)
{
    QProcess p;
    p.start(QStringLiteral("pgrep"), {QStringLiteral("-f"), pattern});
    p.waitForFinished(5000);
    return p.exitCode() == 0;
}

TEST_F(PtyLauncherTest, ARunBesideTheShellStartsWhereTheShellIsThenInHome)
{
    Running run = start(QStringLiteral("/bin/sh"));
    auto *channel = dynamic_cast<CommandChannel *>(run.process.get());
    ASSERT_NE(channel, nullptr);
    run.process->write(QStringLiteral("cd /tmp && echo mo''ved\n"));
    ASSERT_TRUE(run.waitFor("moved"));

    const CommandOutput pwd = collect(channel->run(QStringLiteral("pwd; echo oops >&2")));
    EXPECT_EQ(pwd.standardOutput, "/tmp\n");
    EXPECT_EQ(pwd.standardError, "oops\n");
    EXPECT_EQ(pwd.exitCode, 0);
    EXPECT_FALSE(run.out.contains("oops"));
    // Standard input is at its end at once.
    const CommandOutput cat = collect(channel->run(QStringLiteral("cat; exit 4")));
    EXPECT_EQ(cat.exitCode, 4);

    run.process->write(QStringLiteral("exit\n"));
    ASSERT_TRUE(run.waitExit());
    EXPECT_EQ(collect(channel->run(QStringLiteral("pwd"))).standardOutput, home.toUtf8() + '\n');
}

TEST_F(PtyLauncherTest, ARunSeesTheAppsEnvironmentWithKoreanAsTheDefaultLanguage)
{
    const struct {
        const char *name;
        std::optional<QString> lang;
        QByteArray seen;
    } cases[] = {
        {"unset", std::nullopt, "ko_KR.UTF-8"},
        {"empty", QString(), "ko_KR.UTF-8"},
        {"set", QStringLiteral("C"), "C"},
        };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment app = env;
        app.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/sh"));
        app.insert(QStringLiteral("VT_OWN"), QStringLiteral("kept"));
        if (c.lang)
            app.insert(QStringLiteral("LANG"), *c.lang);
        const CommandOutput out = collect(startLocalRun(QStringLiteral("echo \"$LANG|$TERM_PROGRAM|$VT_OWN\""),
                                                                       dir.filePath(QStringLiteral("gone")), app));
        EXPECT_EQ(out.standardOutput, c.seen + "|VelmarTerm|kept\n");
    }

    // A SHELL that does not exist: the run goes to the account's own login shell, as the tab does.
    QProcessEnvironment missing = env;
    missing.insert(QStringLiteral("SHELL"), dir.filePath(QStringLiteral("no-such-shell")));
    const CommandOutput fallback =
        collect(startLocalRun(QStringLiteral("echo \"$(readlink /proc/$$/exe)\""), std::nullopt, missing));
    EXPECT_EQ(fallback.standardOutput.trimmed(),
              QFileInfo(PtyLauncher::loginShell(QProcessEnvironment())).canonicalFilePath().toUtf8());
    EXPECT_EQ(fallback.exitCode, 0);
}

TEST_F(PtyLauncherTest, AKilledRunEndsWithoutExitCodeAndTakesWhatItStartedWithIt)
{
    QProcessEnvironment app = env;
    app.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/sh"));
    std::shared_ptr<CommandRun> run = startLocalRun(QStringLiteral("sh -c 'sleep 4243; true'"), std::nullopt, app);
    ASSERT_TRUE(test::spinUntil([] { return processRunning(QStringLiteral("sleep 4243")); }, 10s));
    run->kill();
    EXPECT_EQ(collect(run).exitCode, std::nullopt);
    EXPECT_TRUE(test::spinUntil([] { return !processRunning(QStringLiteral("sleep 4243")); }, 2s));

    // Killed before it started: it never runs.
    std::shared_ptr<CommandRun> early = startLocalRun(QStringLiteral("touch \"$HOME/ran\""), std::nullopt, app);
    early->kill();
    EXPECT_EQ(collect(early).exitCode, std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/ran")));
}

} // namespace
} // namespace vt::pty_launcher_test
