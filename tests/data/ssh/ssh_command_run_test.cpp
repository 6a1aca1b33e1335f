// Commands beside a remote shell, in exec channels of its connection, against a real sshd whose
// sessions run as this test's user (so `pgrep` here sees the server's processes).
#include "data/ssh/client_ssh_connector.h"
#include "domain/ports/command_channel.h"
#include "support/async.h"
#include "support/local_sshd.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

namespace vt::ssh_command_run_test {
namespace {

using namespace std::chrono_literals;
using test::LocalSshd;

QCoro::Task<bool> trustAnyKey(HostKeyInfo)
{
    co_return true;
}

// A sleep only this test process starts: a command left running by an earlier or a parallel run
// of the suite must not be taken for one of ours.
QString sleeper(int seconds)
{
    return QStringLiteral("sleep %1.%2").arg(seconds).arg(QCoreApplication::applicationPid());
}

bool processRunning(const QString &pattern)
{
    QProcess p;
    p.start(QStringLiteral("pgrep"), {QStringLiteral("-f"), pattern});
    p.waitForFinished(5000);
    return p.exitCode() == 0;
}

// Everything a run wrote, collected from the event loop.
struct Collected {
    explicit Collected(std::shared_ptr<CommandRun> r)
        : run(std::move(r))
    {
        QObject::connect(run.get(), &CommandRun::standardOutput, [this](const QByteArray &c) { out += c; });
        QObject::connect(run.get(), &CommandRun::standardError, [this](const QByteArray &c) { err += c; });
    }
    std::optional<int> exit() { return test::await(run->exitCode()); }

    std::shared_ptr<CommandRun> run;
    QByteArray out;
    QByteArray err;
};

class SshCommandRunTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { sshd = new LocalSshd(); }
    static void TearDownTestSuite()
    {
        delete sshd;
        sshd = nullptr;
    }
    void SetUp() override
    {
        VT_REQUIRE_SSHD(*sshd);
        SshLogin login;
        login.host = QStringLiteral("127.0.0.1");
        login.port = sshd->port();
        login.user = LocalSshd::alice.name;
        login.password = LocalSshd::alice.password;
        SshAttempt attempt = connector.start(login, 80, 24, {}, trustAnyKey);
        shell = test::await(std::move(attempt.process));
        QObject::connect(shell.get(), &PtyProcess::output, [this](const QByteArray &c) { shellOutput += c; });
        channel = dynamic_cast<CommandChannel *>(shell.get());
        ASSERT_NE(channel, nullptr);
    }

    static LocalSshd *sshd;
    ClientSshConnector connector;
    std::unique_ptr<PtyProcess> shell;
    CommandChannel *channel = nullptr;
    QByteArray shellOutput;
};

LocalSshd *SshCommandRunTest::sshd = nullptr;

TEST_F(SshCommandRunTest, ARunHasItsOwnStreamsAndExitCodeAndStaysOutOfTheShell)
{
    Collected run(channel->run(QStringLiteral("echo run-out; echo run-err >&2; exit 3")));
    EXPECT_EQ(run.exit(), 3);
    EXPECT_EQ(run.out, "run-out\n");
    EXPECT_EQ(run.err, "run-err\n");

    // Several at once on the one connection, and the shell still answers.
    Collected first(channel->run(QStringLiteral("sleep 0.3; echo first")));
    Collected second(channel->run(QStringLiteral("echo second; exit 0")));
    EXPECT_EQ(second.exit(), 0);
    EXPECT_EQ(first.exit(), 0);
    EXPECT_EQ(first.out, "first\n");
    EXPECT_EQ(second.out, "second\n");
    shell->write(QStringLiteral("echo sh''ell-ok\n"));
    ASSERT_TRUE(test::spinUntil([&] { return shellOutput.contains("shell-ok"); }));
    EXPECT_FALSE(shellOutput.contains("run-out")) << shellOutput.toStdString();
    EXPECT_FALSE(shellOutput.contains("run-err"));
    EXPECT_FALSE(shellOutput.contains("first\r"));
}

TEST_F(SshCommandRunTest, AKillEndsTheCommandOnTheServerWithoutExitCode)
{
    Collected run(channel->run(QStringLiteral("sh -c '%1; true'").arg(sleeper(4242))));
    ASSERT_TRUE(test::spinUntil([] { return processRunning(sleeper(4242)); }));
    run.run->kill();
    EXPECT_EQ(run.exit(), std::nullopt);
    EXPECT_TRUE(test::spinUntil([] { return !processRunning(sleeper(4242)); }));

    // Killed before its channel opened: the channel is closed as soon as it opens.
    Collected early(channel->run(QStringLiteral("sh -c '%1; true'").arg(sleeper(4241))));
    early.run->kill();
    EXPECT_EQ(early.exit(), std::nullopt);
    EXPECT_TRUE(test::spinUntil([] { return !processRunning(sleeper(4241)); }));

    // Killed while the server is starting it: a signal that comes before the command's process
    // group exists is lost, so the kill is sent again until the server ends the command.
    std::vector<std::unique_ptr<Collected>> starting;
    for (int wait = 0; wait < 8; ++wait) {
        starting.push_back(std::make_unique<Collected>(channel->run(QStringLiteral("sh -c '%1; true'").arg(sleeper(4238)))));
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < wait * 2)
            QCoreApplication::processEvents();
        starting.back()->run->kill();
    }
    for (const auto &run : starting)
        EXPECT_EQ(run->exit(), std::nullopt);
    EXPECT_TRUE(test::spinUntil([] { return !processRunning(sleeper(4238)); }));
}

// Runs that flood at once each get every byte. A run read in parts while the others' packets come
// in must not pile up in libssh, which drops a stream's buffer whole once it would pass 256 MiB.
TEST_F(SshCommandRunTest, RunsThatFloodAtOnceEachGetEveryByte)
{
    constexpr qint64 size = 300'000'000;
    struct Counted {
        std::shared_ptr<CommandRun> run;
        qint64 bytes = 0;
    };
    std::vector<std::unique_ptr<Counted>> runs;
    for (int i = 0; i < 3; ++i) {
        auto counted = std::make_unique<Counted>();
        counted->run = channel->run(QStringLiteral("head -c %1 /dev/zero").arg(size));
        QObject::connect(counted->run.get(), &CommandRun::standardOutput,
                         [c = counted.get()](const QByteArray &chunk) { c->bytes += chunk.size(); });
        runs.push_back(std::move(counted));
    }
    for (const auto &counted : runs) {
        EXPECT_EQ(test::await(counted->run->exitCode()), 0);
        EXPECT_EQ(counted->bytes, size);
    }
}

TEST_F(SshCommandRunTest, TheShellsEndEndsItsRunsWithoutExitCode)
{
    Collected run(channel->run(QStringLiteral("sh -c '%1; true'").arg(sleeper(4240))));
    ASSERT_TRUE(test::spinUntil([] { return processRunning(sleeper(4240)); }));
    test::await(shell->terminate());
    EXPECT_EQ(run.exit(), std::nullopt);
    // Closing the shell stops its runs' commands too.
    EXPECT_TRUE(test::spinUntil([] { return !processRunning(sleeper(4240)); }));

    // A run asked of a closed connection ends at once, empty.
    ASSERT_TRUE(test::spinUntil([&] { return shell->hasExited(); }));
    Collected late(channel->run(QStringLiteral("echo never")));
    EXPECT_EQ(late.exit(), std::nullopt);
    EXPECT_TRUE(late.out.isEmpty());
}

// The server's terminal is out of sight: an open shell always counts before a close, named by a
// command that runs on its connection meanwhile; an ended one does not.
TEST_F(SshCommandRunTest, AnOpenShellCountsBeforeACloseNamedByItsRunningCommand)
{
    EXPECT_EQ(shell->foregroundProgram(), ForegroundProgram{});
    Collected done(channel->run(QStringLiteral("true")));
    EXPECT_EQ(done.exit(), 0);
    Collected run(channel->run(sleeper(4239)));
    EXPECT_EQ(shell->foregroundProgram(), ForegroundProgram{sleeper(4239)});
    run.run->kill();
    EXPECT_EQ(run.exit(), std::nullopt);
    EXPECT_EQ(shell->foregroundProgram(), ForegroundProgram{});
    test::await(shell->terminate());
    ASSERT_TRUE(test::spinUntil([&] { return shell->hasExited(); }));
    EXPECT_EQ(shell->foregroundProgram(), std::nullopt);
}

TEST(SshErrorText, NamesTheFailureAndItsDetail)
{
    const struct {
        SshError error;
        const char *text;
    } cases[] = {
        {SshError(SshFailure::auth, QStringLiteral("키 없음")), "SshError(auth: 키 없음)"},
         {SshError(SshFailure::hostKey), "SshError(hostKey)"},
         {SshError(SshFailure::unreachable, QStringLiteral("호스트 없음")), "SshError(unreachable: 호스트 없음)"},
        };
    for (const auto &c : cases) {
        EXPECT_EQ(c.error.text(), QString::fromUtf8(c.text));
        EXPECT_STREQ(c.error.what(), c.text);
    }
}

} // namespace
} // namespace vt::ssh_command_run_test
