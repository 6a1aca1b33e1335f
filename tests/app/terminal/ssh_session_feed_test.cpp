// An SSH shell's output through a session that feeds it in slices, against a real sshd: while the
// session still feeds a chunk, the link reads on (its window stays open) up to its bound of output
// not yet taken, and everything still arrives whole, in order, with the exit after it.
#include "app/terminal/terminal_session.h"

#include "data/ssh/client_ssh_connector.h"
#include "l10n/app_localizations.h"
#include "support/async.h"
#include "support/fake_clock.h"
#include "support/local_sshd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vt::ssh_session_feed_test {
namespace {

using namespace std::chrono_literals;
using test::LocalSshd;

// The link's bound of output not yet taken, and one turn of its reading past it (a turn stops
// after 256 KiB, its last read taking up to 64 KiB).
constexpr qint64 unreadLimit = 1 << 20;
constexpr qint64 oneReadTurn = (256 + 64) * 1024;

QCoro::Task<bool> trustAnyKey(HostKeyInfo)
{
    co_return true;
}

class SshSessionFeedTest : public ::testing::Test
{
protected:
    // One server for the suite: starting one takes long on a busy machine.
    static void SetUpTestSuite() { server = new LocalSshd(); }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        VT_REQUIRE_SSHD(sshd);
        // Worker thread: the largest amount of output not yet taken at which the link stopped reading.
        connector.readingFull = [this](qint64 unread) {
            qint64 seen = fullAt.load();
            while (unread > seen && !fullAt.compare_exchange_weak(seen, unread)) {
            }
        };
    }

    // A session on alice's shell at the server, running once its connect has ended.
    std::unique_ptr<TerminalSession> connect()
    {
        auto s = std::make_unique<TerminalSession>(
            QStringLiteral("pane-1"), 1000,
            TerminalSessionSupport{clock,
                                   [](int, int, const std::optional<QString> &) -> std::unique_ptr<PtyProcess> {
                                       throw std::runtime_error("no local shell here");
                                   },
                                   *l10n});
        s->startRemote(
            [this](int columns, int rows) {
                SshLogin login;
                login.host = QStringLiteral("127.0.0.1");
                login.port = sshd.port();
                login.user = LocalSshd::alice.name;
                login.password = LocalSshd::alice.password;
                SshAttempt attempt = connector.start(login, columns, rows, {}, trustAnyKey);
                return std::move(attempt.process);
            },
            {});
        clock.advance(300ms);
        EXPECT_TRUE(test::spinUntil([&] { return s->state() != SessionState::connecting; }));
        EXPECT_EQ(s->state(), SessionState::running);
        return s;
    }

    // Once the session holds part of a chunk back for a later turn, that turn waits in the tap
    // (the event loop running meanwhile) until the link has read on to its bound: a link stopped
    // while the session feeds would never get there.
    void waitAtTheBound(TerminalSession &s, QByteArray &tapped)
    {
        s.outputTap = [this, &s, &tapped](const QByteArray &piece) {
            tapped += piece;
            if (waited || tapped.size() < 64 * 1024 || !s.process()->outputPaused())
                return;
            waited = true;
            reachedBound = test::spinUntil([&] { return fullAt.load() > 0; });
        };
    }

    static LocalSshd *server;
    LocalSshd &sshd = *server;
    ClientSshConnector connector;
    bool waited = false;
    bool reachedBound = false;
    std::atomic<qint64> fullAt{0};
    test::FakeClock clock;
    std::unique_ptr<AppLocalizations> l10n = lookupAppLocalizations(QLocale(QLocale::Korean));
};

LocalSshd *SshSessionFeedTest::server = nullptr;

TEST_F(SshSessionFeedTest, TheLinkReadsOnWhileAChunkIsFedAndEverythingArrivesInOrderBeforeTheExit)
{
    std::unique_ptr<TerminalSession> s = connect();
    ASSERT_EQ(s->state(), SessionState::running);
    constexpr int lines = 800000; // about 5.5 MiB
    QByteArray expected;
    for (int n = 1; n <= lines; ++n)
        expected += QByteArray::number(n) + "\r\n";

    QByteArray tapped;
    waitAtTheBound(*s, tapped);
    std::optional<qsizetype> tappedAtExit;
    QObject::connect(s.get(), &TerminalSession::changed, [&] {
        if (s->state() == SessionState::ended && !tappedAtExit)
            tappedAtExit = tapped.size();
    });

    s->process()->write(QStringLiteral("seq 1 %1; exit 7\n").arg(lines));
    ASSERT_TRUE(test::spinUntil([&] { return tappedAtExit.has_value(); }, 120s)) << tapped.size() << " bytes";
    EXPECT_TRUE(waited);
    EXPECT_TRUE(reachedBound) << "the link stopped reading while the session fed a chunk";
    EXPECT_GE(fullAt.load(), unreadLimit);
    EXPECT_LE(fullAt.load(), unreadLimit + oneReadTurn);
    EXPECT_EQ(s->exitCode(), 7);
    const qsizetype at = tapped.indexOf(expected);
    EXPECT_GE(at, 0) << tapped.size() << " bytes tapped";
    // The exit came after the last byte: nothing of the seq was fed after it.
    EXPECT_LE(at + expected.size(), *tappedAtExit);
    EXPECT_TRUE(s->outputLog().read(s->outputLog().start(), 1 << 30).text.contains(QStringLiteral("\n799999\n800000\n")));
}

// A close while the feed holds a flood back (and output waits unhanded in the process) still ends
// the shell at the server.
TEST_F(SshSessionFeedTest, ClosingWhileAFloodIsHeldBackEndsTheShell)
{
    std::unique_ptr<TerminalSession> s = connect();
    ASSERT_EQ(s->state(), SessionState::running);
    QByteArray tapped;
    waitAtTheBound(*s, tapped);
    s->process()->write(QStringLiteral("yes\n"));
    ASSERT_TRUE(test::spinUntil([&] { return waited; }));
    ASSERT_TRUE(reachedBound);
    test::await(s->close());
    EXPECT_TRUE(test::spinUntil([&] { return sshd.children().isEmpty(); })) << sshd.children().size() << " left";
}

} // namespace
} // namespace vt::ssh_session_feed_test
