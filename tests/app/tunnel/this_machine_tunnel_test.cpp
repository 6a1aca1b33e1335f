// This machine's tunnel over a signed-in app, the fake Cloudflare API and the stand-in connector
// (tests/standins), with the fake clock for the restart pauses and the stop grace.
#include "app/tunnel/this_machine_tunnel.h"

#include "app/core/app_shutdown.h"
#include "app/tunnel/tunnel_rig.h"
#include "support/sqlite_cli.h"

#include <csignal>

namespace vt::this_machine_tunnel_test {
namespace {

using test::FakeCloudflare;
using OJson = FakeCloudflare::Json;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

const QString kDevice = s("1a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d");
const char *const kName = "velmar-term-my-macbook-pro-local-1a2b3c4d";
// The run token is kept per app account, not per Cloudflare account, so linking another Cloudflare
// account meets the same entry.
const QString kTokenKey = s("velmar-term.tunnel_run_token.") + test::kAppAccount;

QCoro::Task<QString> deviceId()
{
    co_return kDevice;
}

// The shutdown's last step: whether the connector still lives when the database closes.
QCoro::Task<> noteConnectorAlive(qint64 pid, bool *alive)
{
    *alive = ::kill(pid_t(pid), 0) == 0;
    // This keyword makes the function a coroutine; without it no task would be returned. Signal 0
    // in the kill above delivers nothing and just tells whether the pid exists.
    co_return;
}

class ThisMachineTunnelTest : public test::TunnelRig
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(TunnelRig::SetUp());
        tunnel = makeTunnel(s("My MacBook Pro.local"));
        routeTunnelApi();
    }
    // Hides the rig's function of the same name, hence the qualified call; unqualified, the lookup
    // would stop at this class and not find the version with two parameters.
    std::unique_ptr<ThisMachineTunnel> makeTunnel(const QString &host) { return TunnelRig::makeTunnel(&deviceId, host); }
    void link(const char *account = "A")
    {
        const CfAccount acc{s(account), s("Acme")};
        const CfCheck check{CfTokenStatus::active,
                            {acc},
                            acc,
                            {CfZone{s("Z"), s("a.com"), acc, true}},
                            {{CfPermission::zoneRead, true}}};
        ASSERT_TRUE(test::await(connection->connect(s("api-token"), check)));
    }
    // No tunnel of that name yet; creating one gives T.
    void routeTunnelApi()
    {
        fake.route("GET", "accounts/A/cfd_tunnel", FakeCloudflare::ok(OJson::array()));
        fake.route("POST", "accounts/A/cfd_tunnel", FakeCloudflare::ok(OJson{{"id", "T"}, {"name", kName}}));
        fake.route("GET", "accounts/A/cfd_tunnel/T", FakeCloudflare::ok(OJson{{"id", "T"}, {"name", kName}}));
        fake.route("GET", "accounts/A/cfd_tunnel/T/token", FakeCloudflare::ok(OJson("run-token-1")));
    }
    std::size_t tokenFetches() const { return fake.requestsTo("GET", "accounts/A/cfd_tunnel/T/token").size(); }
    int launches() const { return int(connector.sideLines().filter(s(" argv ")).size()); }
    // Starts the tunnel and waits for its connector.
    qint64 startRunning(qint64 previous = 0)
    {
        test::await(tunnel->start());
        // Passing the pid of an earlier process makes the wait look for a different one, so a
        // restart is not mistaken for the old connector. Callers check that the result is above 0.
        return connector.waitForPid(previous);
    }
    // The clock's timers other than item sync's daily stream timer.
    QStringList tunnelTimers() const
    {
        QStringList out = clock.log();
        // Matches the whole log text. Another timer started elsewhere in the app would turn up in
        // the expected pauses and would have to be taken out here as well.
        out.removeAll(s("timer 86400000ms"));
        return out;
    }
    bool waitState(TunnelState state)
    {
        return test::spinUntil([&] { return tunnel->state() == state; });
    }
};

TEST(ThisMachineTunnelName, HostAndDeviceParts)
{
    // Letters are lowered and other characters become dashes, with none left at the ends: "Büro_PC
    // 2" gives "b-ro-pc-2". A host with nothing left, empty or "--##--", becomes "mac". The device
    // id loses its dashes before it is cut to eight characters, so "1a2b-3c" gives "1a2b3c".
    const struct {
        const char *host;
        const char *device;
        const char *name;
    } cases[] = {
        {"My MacBook Pro.local", "1a2b3c4d-5e6f", "velmar-term-my-macbook-pro-local-1a2b3c4d"},
        {"", "1a2b3c4d-5e6f", "velmar-term-mac-1a2b3c4d"},
        {"--##--", "1a2b-3c", "velmar-term-mac-1a2b3c"},
        {"Büro_PC 2", "abc", "velmar-term-b-ro-pc-2-abc"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ThisMachineTunnel::tunnelNameOf(s(c.host), s(c.device)), s(c.name)) << c.host;
}

TEST_F(ThisMachineTunnelTest, StartEnsuresTheTunnelAndRunsTheConnectorWithItsToken)
{
    link();
    test::await(tunnel->start());
    // Starting again while the connector runs must change nothing: the checks below allow one
    // launch and one round of API calls.
    test::await(tunnel->start());
    const qint64 pid = connector.waitForPid();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(connector.sideOf(pid).contains(s("token run-token-1")));
    EXPECT_EQ(a->storage->items.at(kTokenKey), s("run-token-1"));
    EXPECT_EQ(launches(), 1);
    // A running process is not enough for connected; the connector has not reported a connection
    // yet.
    EXPECT_EQ(tunnel->state(), TunnelState::starting);
    // Compares the full list in order, so an extra call fails the test too: look up by name,
    // create because nothing was found, then fetch the token.
    EXPECT_EQ(fake.seen(),
              (std::vector<std::string>{
                  std::string("GET accounts/A/cfd_tunnel?name=") + kName + "&is_deleted=false&per_page=50&page=1",
                  "POST accounts/A/cfd_tunnel",
                  "GET accounts/A/cfd_tunnel/T/token",
              }));
    EXPECT_EQ(fake.requestsTo("POST", "accounts/A/cfd_tunnel").at(0).body,
              std::string(R"({"name":")") + kName + R"(","config_src":"cloudflare"})");
    EXPECT_EQ(test::sqliteCli(a->dbFile(),
                              s("SELECT account_id, cf_account_id, tunnel_id, tunnel_name FROM tunnel_records;")),
              QStringList{test::kAppAccount + s("|A|T|") + s(kName)});
    ASSERT_TRUE(tunnel->record());
    EXPECT_EQ(tunnel->record()->tunnelId, s("T"));

    // A second launch reads the stored token and fetches none.
    test::await(tunnel->stop());
    EXPECT_EQ(tunnel->state(), TunnelState::idle);
    const qint64 again = startRunning(pid);
    EXPECT_GT(again, 0);
    EXPECT_EQ(tokenFetches(), 1u);
    EXPECT_EQ(launches(), 2);
}

TEST_F(ThisMachineTunnelTest, ConnectorLinesCountConnections)
{
    link();
    startRunning();
    // The steps build on each other, the count going 1, 2, 1, 0, 0, 1. They mix stdout and stderr,
    // since both are read, and upper case, since case must not matter. "Unregistered" contains
    // "registered", so it must not count as a new connection. Dropping to 0 after having been
    // connected gives reconnecting, not starting.
    const struct {
        const char *line;
        int connections;
        TunnelState state;
    } steps[] = {
        {"out 2024-05-01T10:00:00Z INF Registered tunnel connection connIndex=0 connection=abc", 1,
         TunnelState::connected},
        {"err 2024-05-01T10:00:01Z INF Registered tunnel connection connIndex=1", 2, TunnelState::connected},
        {"err 2024-05-01T10:00:02Z INF UNREGISTERED TUNNEL CONNECTION connIndex=1", 1, TunnelState::connected},
        {"err 2024-05-01T10:00:03Z INF Unregistered tunnel connection connIndex=0", 0, TunnelState::reconnecting},
        {"err 2024-05-01T10:00:04Z ERR Connection terminated error=x", 0, TunnelState::reconnecting},
        {"err 2024-05-01T10:00:05Z INF Registered tunnel connection connIndex=0", 1, TunnelState::connected},
    };
    int seen = 0;
    const QObject scope; // the count lives only as long as the test body
    QObject::connect(tunnel.get(), &ThisMachineTunnel::changed, &scope, [&] { ++seen; });
    for (const auto &step : steps) {
        SCOPED_TRACE(step.line);
        // Taken before the command is sent, so the wait below cannot miss the signal. The
        // "Connection terminated" step changes neither count nor state, yet changed() is expected
        // for it as well.
        const int before = seen;
        ASSERT_TRUE(connector.command(step.line));
        ASSERT_TRUE(test::spinUntil([&] { return seen > before; }));
        EXPECT_EQ(tunnel->connections(), step.connections);
        EXPECT_EQ(tunnel->state(), step.state);
    }
}

TEST_F(ThisMachineTunnelTest, ExitsRestartAfterGrowingPausesAndARejectedSecretFetchesANewToken)
{
    link();
    qint64 pid = startRunning();
    const auto crash = [&](const char *before = nullptr) {
        if (before) {
            EXPECT_TRUE(connector.command(before));
        }
        // The clock may move only after the exit was noticed and the pause timer set. Advanced too
        // early, the time would be spent before the timer exists, and the restart would not come.
        const qsizetype timers = tunnelTimers().size();
        EXPECT_TRUE(connector.command("exit 1"));
        EXPECT_TRUE(test::spinUntil([&] { return tunnelTimers().size() > timers; }));
        // 30 s is the longest pause, so one advance fires whichever pause is pending.
        clock.advance(std::chrono::seconds(30));
        pid = connector.waitForPid(pid);
        EXPECT_GT(pid, 0);
    };
    // Drops what the first start logged, so that the list compared below holds nothing but restart
    // pauses.
    clock.clearLog();
    crash();
    crash();
    crash();
    crash("out INF Registered tunnel connection connIndex=0");
    for (int i = 0; i < 5; ++i)
        crash();
    // Pauses double with each exit: 1, 2 and 4 s for the first three. The registered connection
    // before the fourth exit starts the row again at 1 s, and the five exits after it give 2, 4,
    // 8, 16 and 30 s, the last one capped instead of reaching 32.
    EXPECT_EQ(tunnelTimers(),
              (QStringList{"timer 1000ms", "timer 2000ms", "timer 4000ms", "timer 1000ms", "timer 2000ms",
                           "timer 4000ms", "timer 8000ms", "timer 16000ms", "timer 30000ms"}));
    // Nine restarts and still one fetch: a plain exit reuses the stored token.
    EXPECT_EQ(tokenFetches(), 1u);

    crash("err ERR Register tunnel error from server side error=\"Unauthorized: Invalid tunnel secret\"");
    // The fake hands out the same token again, so the number of fetches, not the token's text,
    // shows that the stored one was given up.
    EXPECT_EQ(tokenFetches(), 2u);
    EXPECT_TRUE(connector.sideOf(pid).contains(s("token run-token-1")));
}

TEST_F(ThisMachineTunnelTest, StopEndsTheConnectorEvenWhenItIgnoresSigterm)
{
    link();
    const qint64 pid = startRunning();
    ASSERT_TRUE(connector.command("ignore-term"));
    ASSERT_TRUE(connector.command("out INF Registered tunnel connection connIndex=0"));
    ASSERT_TRUE(waitState(TunnelState::connected));
    // Not awaited yet: stop() waits for the grace on the fake clock, which does not move until
    // this test advances it, so awaiting here would hang.
    auto stopping = tunnel->stop();
    ASSERT_TRUE(test::spinUntil([&] { return connector.sideOf(pid).contains(s("signal %1").arg(SIGTERM)); }));
    EXPECT_EQ(::kill(pid_t(pid), 0), 0); // still there: it ignores SIGTERM
    clock.advance(ThisMachineTunnel::stopGrace);
    test::await(std::move(stopping));
    // An ended process keeps its pid until its parent has collected it, and kill with signal 0
    // succeeds until then, hence the wait.
    EXPECT_TRUE(test::spinUntil([&] { return ::kill(pid_t(pid), 0) != 0; }));
    EXPECT_EQ(tunnel->state(), TunnelState::idle);
    EXPECT_FALSE(tunnel->problem());
    EXPECT_EQ(tunnel->connections(), 0);

    // A pending restart is cancelled by stop.
    startRunning(pid);
    // Other parts of the app may hold timers on this clock, so the restart shows as one more than
    // this count and its cancelling as a return to it, not to zero.
    const std::size_t pending = clock.pending();
    ASSERT_TRUE(connector.command("exit 1"));
    ASSERT_TRUE(test::spinUntil([&] { return clock.pending() > pending; }));
    test::await(tunnel->stop());
    EXPECT_EQ(clock.pending(), pending);
    // 60 s is beyond the longest restart pause, so a restart that survived stop() would fire here
    // and raise the launches above the two made by startRunning().
    clock.advance(std::chrono::seconds(60));
    test::settleEvents();
    EXPECT_EQ(tunnel->state(), TunnelState::idle);
    EXPECT_EQ(launches(), 2);
}

TEST_F(ThisMachineTunnelTest, TheShutdownEndsTheConnectorBeforeTheDatabaseCloses)
{
    link();
    const qint64 pid = startRunning();
    ASSERT_GT(pid, 0);
    // Starts as true so that the test also fails if the closing step never runs.
    bool aliveAtClose = true;
    ThisMachineTunnel *running = tunnel.get();
    AppShutdown::Steps steps;
    // inOrder() sets the sequence, not the order of these assignments. The raw pointer is enough
    // because the fixture owns the tunnel until after run() is awaited.
    steps.stopTunnel = [running] { return running->stop(); };
    steps.closeDatabase = [pid, &aliveAtClose] { return noteConnectorAlive(pid, &aliveAtClose); };
    test::await(AppShutdown::inOrder(std::move(steps)).run());
    EXPECT_FALSE(aliveAtClose);
    // The fake clock is not advanced here, so the stop grace cannot run out: SIGTERM alone ended
    // the connector.
    EXPECT_TRUE(connector.sideOf(pid).contains(s("signal %1").arg(SIGTERM)));
    EXPECT_EQ(tunnel->state(), TunnelState::idle);
}

TEST_F(ThisMachineTunnelTest, EnsureTakesOverRecordsOnlyOfTheLinkedAccount)
{
    // No link: nothing is asked.
    EXPECT_FALSE(test::await(tunnel->ensure()));
    EXPECT_EQ(tunnel->state(), TunnelState::failed);
    EXPECT_EQ(tunnel->problem(), TunnelProblem::notConnected);
    EXPECT_TRUE(fake.requests().empty());

    link();
    // The stored record names account B while A is linked. ensure() must neither ask about T9 nor
    // keep the token stored with it, but make a tunnel in A and overwrite both.
    test::await(tunnelStore->write(test::kAppAccount, TunnelRecord{s("B"), s("T9"), s("old"), clock.now()}));
    test::await(tokens->write(test::kAppAccount, s("stale")));
    const auto made = test::await(tunnel->ensure());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->cfAccountId, s("A"));
    EXPECT_EQ(made->tunnelId, s("T"));
    EXPECT_TRUE(fake.requestsTo("GET", "accounts/B/cfd_tunnel/T9").empty());
    EXPECT_EQ(a->storage->items.at(kTokenKey), s("run-token-1"));

    // Deleted at Cloudflare: the token goes, the tunnel is found by name and a fresh token fetched.
    fake.route("GET", "accounts/A/cfd_tunnel/T",
               FakeCloudflare::ok(OJson{{"id", "T"}, {"name", kName}, {"deleted_at", "2025-01-01T00:00:00Z"}}));
    fake.route("GET", "accounts/A/cfd_tunnel", FakeCloudflare::ok(OJson::array({{{"id", "T2"}, {"name", kName}}})));
    fake.route("GET", "accounts/A/cfd_tunnel/T2/token", FakeCloudflare::ok(OJson("run-token-2")));
    const auto again = test::await(tunnel->ensure());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->tunnelId, s("T2"));
    EXPECT_EQ(a->storage->items.at(kTokenKey), s("run-token-2"));
    // The one POST is from the first ensure(); the second took T2 from the list by its name and
    // created nothing.
    EXPECT_EQ(fake.requestsTo("POST", "accounts/A/cfd_tunnel").size(), 1u);

    // Being refused is not the same as the tunnel being gone: a 403 ends ensure() with a problem
    // instead of leading to a new lookup or a new tunnel.
    fake.answerNext("GET", "accounts/A/cfd_tunnel/T2", FakeCloudflare::failure(403, 9109, "no"));
    EXPECT_FALSE(test::await(tunnel->ensure()));
    EXPECT_EQ(tunnel->problem(), TunnelProblem::forbidden);
}

TEST_F(ThisMachineTunnelTest, MissingProgramUnreadableVersionAndTheLastLinkGoing)
{
    link();
    ASSERT_TRUE(QFile::remove(connector.program()));
    test::await(tunnel->start());
    EXPECT_EQ(tunnel->state(), TunnelState::failed);
    EXPECT_EQ(tunnel->problem(), TunnelProblem::noBinary);
    // The failed start left no process to end; stop() must return all the same.
    test::await(tunnel->stop());

    // The version file is unreadable ("?"), the connector still starts.
    ASSERT_TRUE(connector.install());
    EXPECT_EQ(tunnel->cloudflaredVersion(), s("?"));
    const qint64 pid = startRunning();
    ASSERT_GT(pid, 0);

    // Removing the last link stops it.
    test::await(connection->disconnect(connection->link()->id));
    // The tunnel is not part of the disconnect call and learns of it through the connection, so
    // its process and its state are both waited for.
    ASSERT_TRUE(test::spinUntil([&] { return ::kill(pid_t(pid), 0) != 0; }));
    ASSERT_TRUE(waitState(TunnelState::idle));
}

TEST_F(ThisMachineTunnelTest, ForgetDeletesOnlyTheLinkedAccountsTunnelAndAlwaysClearsTheRest)
{
    link();
    ASSERT_TRUE(test::await(tunnel->ensure()));
    // The failure covers a single DELETE, and the count of 1 below shows that forget() does not
    // try again. The record, the token and the database row must go even though Cloudflare
    // refused.
    fake.answerNext("DELETE", "accounts/A/cfd_tunnel/T", FakeCloudflare::failure(500, 1, "down"));
    test::await(tunnel->forget());
    EXPECT_EQ(fake.requestsTo("DELETE", "accounts/A/cfd_tunnel/T").size(), 1u);
    EXPECT_FALSE(tunnel->record());
    EXPECT_EQ(a->storage->items.count(kTokenKey), 0u);
    EXPECT_TRUE(test::sqliteCli(a->dbFile(), s("SELECT COUNT(*) FROM tunnel_records;")) == QStringList{s("0")});

    // A record of another Cloudflare account is not deleted there, but forgotten here.
    test::await(tunnelStore->write(test::kAppAccount, TunnelRecord{s("B"), s("T9"), s("old"), clock.now()}));
    test::await(tunnel->forget());
    EXPECT_TRUE(fake.requestsTo("DELETE", "accounts/B/cfd_tunnel/T9").empty());
    // Read from the store rather than from the tunnel, because the record was written straight to
    // the store.
    EXPECT_FALSE(test::await(tunnelStore->read(test::kAppAccount)));
}

} // namespace
} // namespace vt::this_machine_tunnel_test
