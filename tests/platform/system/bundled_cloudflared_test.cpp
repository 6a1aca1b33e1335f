// The cloudflared runner with the stand-in connector (tests/standins), copied as "cloudflared"
// into a temporary folder for each test and driven step by step through its control FIFO.
#include "platform/system/bundled_cloudflared.h"

#include "support/async.h"
#include "support/standin_connector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

namespace vt {
namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// What a run delivered, in order.
struct Seen {
    QStringList lines;
    // A list, so that a second exit report would show as an extra element. A program ended by a
    // signal is recorded as the negated signal number, -SIGTERM in these tests.
    QList<int> exits;
    bool ended = false;
    // "exit 0" / "end" interleaved with the lines, to check the order of the three.
    QStringList events;

    // The lambdas capture this, so the object must stay where it was built while the run can still
    // emit. Anything the run emitted before this point is not recorded.
    explicit Seen(CloudflaredRun &run)
    {
        QObject::connect(&run, &CloudflaredRun::line, [this](const QString &l) {
            lines << l;
            events << l;
        });
        QObject::connect(&run, &CloudflaredRun::exited, [this](int code) {
            exits << code;
            events << QStringLiteral("exit %1").arg(code);
        });
        QObject::connect(&run, &CloudflaredRun::linesEnded, [this] {
            ended = true;
            events << QStringLiteral("end");
        });
    }
};

class BundledCloudflaredTest : public ::testing::Test
{
protected:
    // Runs after the test body's own objects are gone but before the fixture's members are
    // destroyed, so events still queued are handled while the connector exists.
    void TearDown() override { test::settleEvents(); }

    QString program() const { return connector.program(); }
    QString pidFile() const { return connector.pidFile(); }
    void installStandIn() { ASSERT_TRUE(connector.install()); }
    BundledCloudflared runner() const { return BundledCloudflared(pidFile(), connector.bin()); }
    // A failed assertion in a void helper leaves only the helper: the test is marked as failed,
    // yet its body goes on to the next line.
    void command(const QByteArray &text) { ASSERT_TRUE(connector.command(text)); }
    QStringList sideOf(qint64 pid) const { return connector.sideOf(pid); }
    qint64 waitForPid(qint64 previous = 0) const { return connector.waitForPid(previous); }

    test::StandInConnector connector{s(VT_CLOUDFLARED_STANDIN)};
};

// One runner object is taken through every state of the folder, so each answer has to come from
// the files as they are at the time of the call.
TEST_F(BundledCloudflaredTest, VersionNeedsAUsableProgram)
{
    BundledCloudflared cf = runner();
    EXPECT_EQ(cf.versionPath(), connector.versionFile());
    EXPECT_EQ(cf.version(), std::nullopt);
    installStandIn();
    // The program is there but no version file yet, which gives a question mark rather than no
    // version.
    EXPECT_EQ(cf.version(), s("?"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(connector.versionFile()).absolutePath()));
    QFile version(cf.versionPath());
    ASSERT_TRUE(version.open(QIODevice::WriteOnly));
    // The blank in front and the newline behind must not appear in the version read back.
    version.write(" 2024.5.0\n");
    version.close();
    EXPECT_EQ(cf.version(), s("2024.5.0"));

    // The version file is still in place here; write permission for the group alone makes the
    // program unusable.
    ASSERT_TRUE(QFile::setPermissions(program(), QFile::permissions(program()) | QFile::WriteGroup));
    EXPECT_EQ(cf.version(), std::nullopt);
    ASSERT_TRUE(QFile::remove(program()));
    // A folder in the program's place exists and normally has its execute bits set, so checking
    // for those alone would accept it.
    ASSERT_TRUE(QDir().mkpath(program()));
    EXPECT_EQ(cf.version(), std::nullopt);
    EXPECT_THROW(test::await(cf.start(s("tok"))), std::runtime_error);
}

TEST_F(BundledCloudflaredTest, StartsTheProgramWithTheTokenOnlyInItsEnvironment)
{
    installStandIn();
    BundledCloudflared cf = runner();
    std::unique_ptr<CloudflaredRun> run = test::await(cf.start(s("tok")));
    const qint64 pid = waitForPid();
    // The list is compared whole, so an extra argument would fail as well. The token shows up in
    // its own entry and not among the arguments, and the last entry is the signal the program is
    // to get when its parent dies.
    EXPECT_EQ(sideOf(pid), (QStringList{s("argv tunnel\t--no-autoupdate\t--pidfile\t") + pidFile() + s("\trun"),
                                        s("token tok"), s("mark mine"), s("pdeathsig %1").arg(SIGTERM)}));
    // Other users can normally read a process's command line, which is why the token must not be
    // in it.
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    EXPECT_FALSE(cmdline.readAll().contains("tok"));
    // Qt reports the owner's rights and the current user's rights as separate flags, so a folder
    // with mode 0700 that belongs to this user shows both sets.
    EXPECT_EQ(QFile::permissions(QFileInfo(pidFile()).absolutePath()), QFile::ReadOwner | QFile::WriteOwner
                                                                           | QFile::ExeOwner | QFile::ReadUser
                                                                           | QFile::WriteUser | QFile::ExeUser);

    // stop: SIGTERM, the exit follows once; after the end there is nothing to stop.
    Seen seen(*run);
    EXPECT_TRUE(run->stop());
    ASSERT_TRUE(test::spinUntil([&] { return seen.ended; }));
    EXPECT_EQ(seen.exits, QList<int>{-SIGTERM});
    EXPECT_EQ(sideOf(pid).last(), s("signal %1").arg(SIGTERM));
    EXPECT_FALSE(run->stop());
}

TEST_F(BundledCloudflaredTest, LinesOfBothStreamsArriveInOrderAndTheExitComesOnceAfterThem)
{
    installStandIn();
    BundledCloudflared cf = runner();
    std::unique_ptr<CloudflaredRun> run = test::await(cf.start(s("tok")));
    Seen seen(*run);
    waitForPid();
    // The count is the total since the start over both streams, so the waits below go 3, 6, 7.
    const auto waitLines = [&](qsizetype n) { return test::spinUntil([&] { return seen.lines.size() >= n; }); };
    command("out one");
    command("err two");
    command("out three");
    ASSERT_TRUE(waitLines(3));
    // Hex carries the control bytes through the text command. A lone \r, the pair \r\n and a lone
    // \n each end one line, which adds a, b and c.
    command("rawout " + QByteArray("a\rb\r\nc\n").toHex());
    ASSERT_TRUE(waitLines(6));
    // The line has to arrive on its \r alone, without waiting to see whether a \n follows;
    // otherwise the seventh line would not come.
    command("rawerr " + QByteArray("x\r").toHex());
    ASSERT_TRUE(waitLines(7));
    // This \n completes the line end begun by the \r after x, although it comes over the other
    // stream, so no empty line may appear between x and y.
    command("rawout " + QByteArray("\ny\n").toHex());
    command("rawout " + QByteArray("bad \xff byte\nafter\n").toHex());
    // With no line end, this text can only be delivered once the output is over, and still has to
    // come before the exit.
    command("rawout " + QByteArray("last words").toHex());
    command("exit 3");
    ASSERT_TRUE(test::spinUntil([&] { return seen.ended; }));
    EXPECT_EQ(seen.events,
              (QStringList{s("one"), s("two"), s("three"), s("a"), s("b"), s("c"), s("x"), s("y"),
                           QStringLiteral("bad \uFFFD byte"), s("after"), s("last words"), s("exit 3"), s("end")}));
    EXPECT_FALSE(run->stop());
}

TEST_F(BundledCloudflaredTest, OnlyALeftoverOfThisProgramAndPidFileIsEnded)
{
    installStandIn();
    BundledCloudflared cf = runner();
    std::unique_ptr<CloudflaredRun> first = test::await(cf.start(s("a")));
    Seen firstSeen(*first);
    const qint64 firstPid = waitForPid();
    // Starting again with the same pid file is what ends the first program; the test itself never
    // stops it.
    std::unique_ptr<CloudflaredRun> second = test::await(cf.start(s("b")));
    ASSERT_TRUE(test::spinUntil([&] { return !firstSeen.exits.isEmpty(); }));
    EXPECT_EQ(firstSeen.exits, QList<int>{-SIGTERM});
    EXPECT_TRUE(sideOf(firstPid).contains(s("signal %1").arg(SIGTERM)));
    const qint64 secondPid = waitForPid(firstPid);
    EXPECT_NE(secondPid, firstPid);
    // Joined so that the word is looked for inside every entry; the pdeathsig entry does not
    // contain it.
    EXPECT_FALSE(sideOf(secondPid).join(QLatin1Char('|')).contains(s("signal")));
    second->stop();

    // Another program whose command line names both paths: left alone.
    QProcess shell;
    // The arguments after the script only become $0, $1 and $2. The closing colon keeps the shell
    // from replacing itself with sleep, which would lose both paths from its command line.
    shell.start(s("/bin/sh"), {s("-c"), s("sleep 30; :"), program(), s("--pidfile"), pidFile()});
    ASSERT_TRUE(shell.waitForStarted());
    const auto writePid = [&](const QByteArray &text) {
        QFile file(pidFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    writePid(QByteArray::number(shell.processId()) + "\n");
    cf.endLeftover();
    EXPECT_FALSE(QFile::exists(pidFile()));
    QTest::qWait(100); // a signal would have ended it by now
    EXPECT_EQ(shell.state(), QProcess::Running);
    // Signal 0 delivers nothing and only asks whether the process exists.
    EXPECT_EQ(::kill(pid_t(shell.processId()), 0), 0);
    shell.kill();
    shell.waitForFinished();

    // Not a number: the file goes, nothing is signalled.
    writePid("abc");
    cf.endLeftover();
    EXPECT_FALSE(QFile::exists(pidFile()));
}

} // namespace
} // namespace vt
