// The whole start-up with its hooks: notifications through the runner's bridge to a notification
// service on a private bus, the sign-out follow-up, the work summary, the emergency stop and the
// updater against a feed on the loopback, on a fake clock.
#include "main/startup_hooks.h"

#include "app/agents/ai_stop.h"
#include "app/agents/work_board.h"
#include "app/auth/auth_session.h"
#include "app/cloud/dns_request_board.h"
#include "app/cloud/port_request_board.h"
#include "app/core/app_shutdown.h"
#include "app/hosts/host_book.h"
#include "app/logs/output_recorder.h"
#include "app/logs/work_log_book.h"
#include "app/mcp/mcp_tools.h"
#include "app/settings/app_settings.h"
#include "app/shell/root_navigator.h"
#include "app/shell/shell_state.h"
#include "app/sync/item_sync.h"
#include "app/terminal/host_key_board.h"
#include "app/terminal/terminal_workspace.h"
#include "app/terminal/workspace_ai_sessions.h"
#include "app/tunnel/preview_book.h"
#include "app/tunnel/tunnel_request_board.h"
#include "app/vault/vault_session.h"
#include "data/ssh/open_ssh_key_tool.h"
#include "domain/build_config.h"
#include "domain/ports/app_updater.h"
#include "engine/channel_names.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "features/cloud/previews_tab.h"
#include "features/shell/app_shell.h"
#include "features/shell/velmar_term_app.h"
#include "features/update/update_dialog.h"
#include "main/composition_root.h"
#include "runner/notify_bridge.h"
#include "support/async.h"
#include "support/fake_clock.h"
#include "support/fake_notification_service.h"
#include "support/local_account_service.h"
#include "support/log_capture.h"
#include "support/private_dbus.h"
#include "support/private_keyring.h"
#include "support/sqlite_cli.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_switch.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <thread>

namespace vt::startup_hooks_test {
namespace {

using test::FakeNotificationService;

// An update feed on the loopback: answers every path with the set status and body and keeps the
// paths asked for.
class FakeFeed
{
public:
    FakeFeed()
    {
        m_server.Get(".*", [this](const httplib::Request &request, httplib::Response &response) {
            std::lock_guard lock(m_mutex);
            m_paths.push_back(request.path);
            response.status = m_status;
            response.set_content(m_body, "application/rss+xml");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~FakeFeed()
    {
        m_server.stop();
        m_thread.join();
    }

    QUrl origin() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); }
    void answer(int status, std::string body)
    {
        std::lock_guard lock(m_mutex);
        m_status = status;
        m_body = std::move(body);
    }
    // A feed with one release; its download sits on this server, so a fetch of it would show.
    void offer(const std::string &version)
    {
        answer(200, R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
  <channel><title>Velmar Term</title>
    <item><title>Velmar 터미널 )"
                        + version + R"(</title>
      <link>https://velmar.app/term/releases/)"
                        + version + R"(</link>
      <sparkle:version>)"
                        + version + R"(</sparkle:version>
      <enclosure url=")" + origin().toString().toStdString()
                        + "/term/Velmar-" + version + R"(.tar.gz" length="1024" type="application/octet-stream"/>
    </item>
  </channel>
</rss>)");
    }
    std::vector<std::string> paths() const
    {
        std::lock_guard lock(m_mutex);
        return m_paths;
    }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_paths;
    int m_status = 200;
    std::string m_body;
};

const std::vector<std::string> kFeedOnce{"/term/appcast.xml"};

// One app on the fake clock, its runner's notification bridge on a private bus with a fake
// notification service, a window channel that answers, a feed and, for signed-in starts, the
// local account service.
class StartupHooksTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { test::PrivateKeyring::shared(); }
    void SetUp() override
    {
        test::PrivateKeyring::shared().clear();
        // A support folder of its own: pairings and rows another test left would change what this
        // one's agents are called.
        m_dataHome = qgetenv("XDG_DATA_HOME");
        ASSERT_TRUE(supportHome.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(supportHome.path()));
        ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start";
        auto *native = new MethodChannel(engine.messenger(), channels::notify, ChannelSide::native, &engine);
        new NotifyBridge(
            native, bus.connect(), [] {}, &engine);
        notifications = std::make_unique<FakeNotificationService>(bus.connect());
        ASSERT_TRUE(notifications->start());
        windowSide.setMethodCallHandler([this](MethodCall call) -> QCoro::Task<QVariant> {
            windowCalls << call.method;
            co_return QVariant();
        });
        feed.offer("0.3.3");
    }
    void TearDown() override
    {
        stop();
        qputenv("XDG_DATA_HOME", m_dataHome);
    }

    // The app ends as it would on quitting, after the person signed out so that sync has stopped:
    // nothing of it is still running when the next one starts.
    void stop()
    {
        if (!root)
            return;
        if (root->authSession()->status() == AuthStatus::signedIn) {
            test::await(root->authSession()->logout());
            EXPECT_TRUE(test::spinUntil([&] {
                return !root->itemSync()->isStarted() && !root->workLogBook()->isStarted()
                       && !root->outputRecorder()->isStarted();
            }));
            test::drainEvents(20);
        }
        test::await(get<AppShutdown>().run());
        root.reset();
        test::drainEvents(20);
    }

    // Starts the app; signed in as the local account service's account when asked.
    CompositionRoot &start(bool signedIn = false)
    {
        QUrl account(QStringLiteral("http://127.0.0.1:1"));
        if (signedIn) {
            if (!serviceStarted)
                serviceStarted = service.start();
            EXPECT_TRUE(serviceStarted);
            account = QUrl(QString::fromStdString(service.origin()));
            const auto tokens = service.signInDirectly();
            test::PrivateKeyring::shared().store(QStringLiteral("velmar-term.session"),
                QStringLiteral(R"({"access_token":"%1","refresh_token":"%2","account":{"id":"acct-0001","username":"dev@velmar.local","display_name":"Dev","status":"active"},"auth":"oauth"})")
                        .arg(QString::fromStdString(tokens.access), QString::fromStdString(tokens.refresh)));
        }
        stop();
        root = std::make_unique<CompositionRoot>(engine, makeVelmarTermApp,
                                                 ServiceOrigins{account, account, feed.origin()}, clock);
        test::await(root->start());
        return *root;
    }
    // Signed in with a new vault open: the shell shows, and the books that keep items under the
    // account have it (sync starts once the vault opened, not with the shell).
    void startInTheShell()
    {
        start(true);
        VaultSession &vault = *root->vaultSession();
        ASSERT_TRUE(test::spinUntil([&] { return vault.status() == VaultStatus::needsCreate; }));
        VaultDraft draft = test::await(vault.draft());
        test::await(vault.create(std::move(draft)));
        ASSERT_TRUE(test::spinUntil([&] { return location() == QStringLiteral("/terminal"); }));
        ASSERT_TRUE(test::spinUntil([&] { return root->itemSync()->isStarted(); }));
    }

    template<typename T>
    T &get() const
    {
        return root->services().get<T>();
    }
    QString location() const
    {
        RootNavigator *navigator = rootNavigatorKey().current();
        return navigator ? navigator->location().path() : QString();
    }
    int pairingRows() const
    {
        return test::sqliteCli(root->supportDir()
                               + QStringLiteral("/velmar_term.sqlite"),
                                                QStringLiteral("select count(*) from ai_clients;")).value(0).toInt();
    }
    void addPairing() const
    {
        test::sqliteCli(
            root->supportDir()
            + QStringLiteral("/velmar_term.sqlite"),
                QStringLiteral("insert or replace into ai_clients (id, name, exe_path, sha256, paired_at) values "
                                       "('ai-1', 'claude', '/usr/bin/claude', 'ab', '2025-01-01T00:00:00.000Z');"));
    }
    // The notifications the service got, as "summary | body".
    QStringList shown() const
    {
        QStringList out;
        for (const FakeNotificationService::Call &call : notifications->calls)
            out << call.summary + QStringLiteral(" | ") + call.body;
        return out;
    }
    bool waitForShown(int count) const
    {
        return test::spinUntil([&] { return notifications->calls.size() >= count; });
    }
    // Waits until `log` holds the reply to the post under `id`. Posts are answered in the order
    // they were made, so every earlier post's reply is in by then and none can reach a later
    // capture.
    static bool waitForReply(const test::LogCapture &log, const QString &id)
    {
        const QString prefix = QStringLiteral("알림 ") + id + QStringLiteral(": ");
        return test::spinUntil([&] { return !log.startingWith(prefix).isEmpty(); });
    }

    QTemporaryDir supportHome;
    QByteArray m_dataHome;
    test::PrivateDBus bus;
    Engine engine;
    MethodChannel windowSide{engine.messenger(), channels::window, ChannelSide::native};
    QStringList windowCalls;
    std::unique_ptr<FakeNotificationService> notifications;
    test::FakeClock clock;
    FakeFeed feed;
    test::LocalAccountService service;
    bool serviceStarted = false;
    std::unique_ptr<CompositionRoot> root;
};

// Every source of a notification, with the switch it needs, whether it opens the AI panel and
// what the person sees; each reply reaches the access watch under the source's id.
TEST_F(StartupHooksTest, EachSourceNotifiesWithItsTextsByItsSwitch)
{
    start();
    WorkBoard &work = get<WorkBoard>();
    ShellState &shell = get<ShellState>();
    TerminalWorkspace &workspace = get<TerminalWorkspace>();
    test::LogCapture asked;
    const WorkRequest &ask = work.submit(QStringLiteral("ai-x"), QStringLiteral("X"), {QStringLiteral("local")}, 20,
                                                                                       QStringLiteral("로그 정리"));
    work.approve(ask.id);
    // The request's own notice is answered before the cases count replies.
    ASSERT_TRUE(waitForReply(asked, ask.id));
    notifications->calls.clear();

    struct Case {
        const char *name;
        std::function<void()> raise;
        NotifyPrefs off; // the switch this source needs, turned off
        std::function<QString()> postedId; // the id the last raise posts under
        QString summary;
        QString body;
        bool opensPanel;
    };
    const NotifyPrefs noRequests(false, true, true), noPerson(true, false, true), noEnding(true, true, false);
    const auto fixed = [](QString id) { return [id] { return id; }; };
    QString submitted;
    int hostKeyRuns = 0;
    PaneLeaf pane(QStringLiteral("pane-3"), QStringLiteral("h-9"));
    pane.hostName = QStringLiteral("web-1");
    pane.openedByAi = QStringLiteral("ai-1");
    const Case cases[] = {
        {"work request",
         [&] {
             submitted = work.submit(QStringLiteral("ai-x"), QStringLiteral("X"), {QStringLiteral("local")}, 15,
                                                                                   QStringLiteral("디스크 정리")).id;
         },
         noRequests, [&] { return submitted; }, QStringLiteral("◆ X 가 작업 신청을 올렸어요"), QStringLiteral("디스크 정리"), true},
         {"more time", [&] { work.askMoreTime(ask.id, 15, QStringLiteral("R")); }, noRequests, fixed(ask.id),
          QStringLiteral("◆ X 가 시간을 더 달래요"), QStringLiteral("15분 · R"), true},
          {"port",
           [&] {
               get<PortRequestBoard>().add(QStringLiteral("ai-x"), QStringLiteral("X"), QStringLiteral("h-gone"),
                                           QStringLiteral("pane-1"));
           },
           noRequests,
           fixed(QStringLiteral("port-pane-1")), QStringLiteral("포트가 닫혀 있어요 · X"),
                                              QStringLiteral("h-gone — 22번이 닫혀 있어 접속하지 못했어요"), true},
               {"dns",
                [&] {
                    get<DnsRequestBoard>().submit(QStringLiteral("ai-x"), QStringLiteral("X"), std::nullopt, QString(),
                                                  CfZoneTarget{{}, CfZone{QStringLiteral("Z"), QStringLiteral("velmar.app")}},
                                                  CfDnsRecord{});
                },
                noRequests,
                [&] { return get<DnsRequestBoard>().pending().back()->requestId; }, QStringLiteral("DNS 바꾸기 · X"), QStringLiteral("velmar.app · "), true},
                    {"host key",
                     [&] {
                         get<HostKeyBoard>().submit(QStringLiteral("ai-x"), QStringLiteral("X"), QStringLiteral("git.velmar.app"),
                                                    QStringLiteral("h-1"), QStringLiteral("web-1"),
                                                    {QStringLiteral("git.velmar.app ssh-ed25519 AAAA") + QString::number(++hostKeyRuns)}, 22);
                     },
                     noRequests,
                     [&] { return get<HostKeyBoard>().pending().back()->id; }, QStringLiteral("저장소 서버 지문 · X"),
                                                 QStringLiteral("web-1 가 git.velmar.app 를 처음 봐요"), true},
                         {"tunnel off",
                          [&] {
                              // A pending request of the same agent would be given back unannounced.
                              get<TunnelRequestBoard>().submit(QStringLiteral("ai-") + QString::number(++hostKeyRuns), QStringLiteral("X"),
                                                               QStringLiteral("a.velmar.app"), true, 3000, Preview{}, QString());
                          },
                          noRequests,
                          [&] { return get<TunnelRequestBoard>().pending().back()->id; }, QStringLiteral("터널 끄기 · X"),
                                                       QStringLiteral("https://a.velmar.app → 이 기기 :3000"), true},
                              {"person needed",
                               [&] { workspace.onAiWaiting(pane, QStringLiteral("host_key_changed")); }, noPerson,
                               fixed(QStringLiteral("pane-3-host_key_changed")),
                                              QStringLiteral("◆ AI 가 연 세션에 사람이 필요해요"),
                                                             QStringLiteral("web-1 — 서버 지문이 바뀌었어요"), false},
                              };
    AppSettings &settings = *root->settings();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        notifications->calls.clear();
        // Raised with the switch off, then on. Posts are answered in order: once the second
        // raise's reply is in, a post of the first would have been shown and answered before it.
        for (const bool on : {false, true}) {
            settings.setNotify(on ? NotifyPrefs() : c.off);
            if (shell.aiPanelOpen())
                shell.toggleAiPanel();
            c.raise();
            EXPECT_EQ(shell.aiPanelOpen(), c.opensPanel) << "the panel opens whatever the switch";
        }
        const QString id = c.postedId();
        ASSERT_TRUE(waitForReply(log, id)) << log.lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(log.startingWith(QStringLiteral("알림 ")), QStringList{QStringLiteral("알림 ") + id + QStringLiteral(": sent")});
        EXPECT_EQ(shown(), QStringList{c.summary + QStringLiteral(" | ") + c.body});
    }
}

TEST_F(StartupHooksTest, TheEndingNoticeComesOnceAndLeavesThePanelAsItWas)
{
    start();
    WorkBoard &work = get<WorkBoard>();
    ShellState &shell = get<ShellState>();
    test::LogCapture submitted;
    const WorkRequest &request =
        work.submit(QStringLiteral("ai-x"), QStringLiteral("X"), {QStringLiteral("local")}, 5, QStringLiteral("배포"));
    work.approve(request.id);
    ASSERT_TRUE(test::spinUntil([&] { return !submitted.startingWith(QStringLiteral("알림 ")).isEmpty(); }));
    shell.toggleAiPanel();
    ASSERT_FALSE(shell.aiPanelOpen());
    notifications->calls.clear();
    test::LogCapture log;

    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(waitForShown(1));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("◆ X 의 작업 모드가 5분 남았어요 | 배포")});
    ASSERT_TRUE(test::spinUntil([&] { return !log.startingWith(QStringLiteral("알림 ")).isEmpty(); }));
    EXPECT_EQ(log.startingWith(QStringLiteral("알림 ")),
                               QStringList{QStringLiteral("알림 %1-ending: sent").arg(request.id)});
    EXPECT_FALSE(shell.aiPanelOpen());
    clock.advance(std::chrono::minutes(2));
    test::drainEvents(20);
    EXPECT_EQ(notifications->calls.size(), 1) << "once per approach of the five-minute mark";
    EXPECT_EQ(shell.workMinutesLeft(), 3);
}

TEST_F(StartupHooksTest, TheWorkSummaryCountsActiveWorkTheSoonestEndAndEveryWaitingRequest)
{
    start();
    WorkBoard &work = get<WorkBoard>();
    ShellState &shell = get<ShellState>();
    const QString a =
        work.submit(QStringLiteral("ai-x"), QStringLiteral("X"), {QStringLiteral("local")}, 40, QStringLiteral("a")).id;
    const QString b =
        work.submit(QStringLiteral("ai-y"), QStringLiteral("Y"), {QStringLiteral("h-1")}, 3, QStringLiteral("b")).id;
    work.submit(QStringLiteral("ai-y"), QStringLiteral("Y"), {QStringLiteral("h-1")}, 9, QStringLiteral("c"));
    EXPECT_EQ(shell.workActive(), 0);
    EXPECT_EQ(shell.workMinutesLeft(), std::nullopt);
    EXPECT_EQ(shell.waiting(), 3);

    work.approve(a);
    EXPECT_EQ(shell.workMinutesLeft(), 40);
    work.approve(b);
    get<DnsRequestBoard>().submit(QStringLiteral("ai-x"), QStringLiteral("X"), std::nullopt, QString(),
                                  CfZoneTarget{{}, CfZone{QStringLiteral("Z"), QStringLiteral("z")}}, CfDnsRecord{});
    get<PortRequestBoard>().add(QStringLiteral("ai-x"), QStringLiteral("X"), QStringLiteral("h"), QStringLiteral("pane-1"));
    EXPECT_EQ(shell.workActive(), 2);
    EXPECT_EQ(shell.workMinutesLeft(), 3);
    EXPECT_EQ(shell.waiting(), 3);
    // The workspace's active-request lookup finds the agent's work by host.
    EXPECT_EQ(root->hooks()->activeRequestFor(QStringLiteral("ai-y"), QStringLiteral("h-1")), b);
    EXPECT_EQ(root->hooks()->activeRequestFor(QStringLiteral("ai-x"), QStringLiteral("h-1")), std::nullopt);

    work.endAll();
    EXPECT_EQ(shell.workActive(), 0);
    EXPECT_EQ(shell.workMinutesLeft(), std::nullopt);

    // Without rules of the person's own the tools get the five default lines.
    const QString rules = root->mcpTools()->rules();
    EXPECT_EQ(rules.split(QLatin1Char('\n')).size(), 5);
    EXPECT_TRUE(rules.startsWith(QStringLiteral("1. 운영 · 스테이징 서버에서는 먼저 작업 신청을 올린다.\n")));
    EXPECT_TRUE(rules.endsWith(QStringLiteral("5. 끝나면 결과를 한 줄로 보고한다.")));
    EXPECT_EQ(root->mcpTools()->workDefaultMinutes(), 30);
    EXPECT_EQ(root->hooks()->workHostName(QStringLiteral("local")), QStringLiteral("이 기기"));
    EXPECT_EQ(root->hooks()->workHostName(QStringLiteral("h-1")), QStringLiteral("h-1"));
}

// How the session ended, and whether the pairings outlive it.
TEST_F(StartupHooksTest, SignOutEndsAllWorkAndForgetsPairingsOnlyWhenThePersonSignedOut)
{
    struct Case {
        const char *name;
        std::function<void(AuthSession &)> end;
        bool pairingsStay;
    };
    const Case cases[] = {
        {"by the person", [](AuthSession &auth) { test::await(auth.logout()); }, false},
        {"AUTH_REQUIRED", [](AuthSession &auth) { auth.sessionEnded(QStringLiteral("AUTH_REQUIRED")); }, true},
        {"LOGGED_OUT_GRANT_ENDED",
         [](AuthSession &auth) { auth.sessionEnded(QStringLiteral("LOGGED_OUT_GRANT_ENDED")); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start(true);
        ASSERT_EQ(root->authSession()->status(), AuthStatus::signedIn);
        addPairing();
        WorkBoard &work = get<WorkBoard>();
        work.approve(work.submit(QStringLiteral("ai-1"), QStringLiteral("claude"), {QStringLiteral("local")}, 30,
                                                                                    QStringLiteral("w")).id);
        ASSERT_EQ(work.active().size(), 1u);
        TerminalWorkspace &terminals = get<TerminalWorkspace>();
        terminals.openLocal();
        const QString paneId = terminals.current()->active->sessionId;
        ASSERT_EQ(terminals.runningSessionCount(), 1);

        c.end(*root->authSession());
        ASSERT_EQ(root->authSession()->status(), AuthStatus::signedOut);
        // The sign-out closes every session and keeps the panes.
        ASSERT_TRUE(test::spinUntil([&] { return terminals.runningSessionCount() == 0; }));
        EXPECT_NE(terminals.paneById(paneId), nullptr);
        EXPECT_TRUE(work.active().empty());
        ASSERT_TRUE(test::spinUntil([&] { return pairingRows() == (c.pairingsStay ? 1 : 0); }));
        test::drainEvents(20);
        EXPECT_EQ(pairingRows(), c.pairingsStay ? 1 : 0);
    }
}

TEST_F(StartupHooksTest, StartingSignedOutShowsLoginAndKeepsSessionsAndPairings)
{
    start();
    addPairing();
    EXPECT_EQ(location(), QStringLiteral("/login"));
    TerminalWorkspace &terminals = get<TerminalWorkspace>();
    terminals.openLocal();
    test::drainEvents(20);
    EXPECT_EQ(terminals.runningSessionCount(), 1);
    // A later change while still signed out (a sign-in starting) closes the sessions, and no
    // sign-out of this run asks to forget the pairings.
    Q_EMIT root->authSession()->changed();
    ASSERT_TRUE(test::spinUntil([&] { return terminals.runningSessionCount() == 0; }));
    test::drainEvents(20);
    EXPECT_EQ(pairingRows(), 1);
}

// Signed in with the vault open: a click on a notification opens the AI panel on the terminal,
// a denied post is written with its reply, and ⇧⌘. stops every agent.
TEST_F(StartupHooksTest, InTheShellAClickOpensTheTerminalAndTheStopKeysStop)
{
    startInTheShell();
    ShellState &shell = get<ShellState>();
    rootNavigatorKey().current()->go(QUrl(QStringLiteral("/hosts")));
    ASSERT_EQ(location(), QStringLiteral("/hosts"));
    WorkBoard &work = get<WorkBoard>();
    test::LogCapture posted;
    const QString id =
        work.submit(QStringLiteral("ai-1"), QStringLiteral("X"), {QStringLiteral("local")}, 30, QStringLiteral("w")).id;
    // Answered before the denied post below is captured, and the runner knows the notice's id.
    ASSERT_TRUE(waitForReply(posted, id));
    shell.toggleAiPanel();
    notifications->invokeAction(notifications->nextId - 1, QStringLiteral("default"));
    ASSERT_TRUE(test::spinUntil([&] { return location() == QStringLiteral("/terminal"); }));
    EXPECT_TRUE(shell.aiPanelOpen());

    test::LogCapture log;
    notifications->failName = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");
    notifications->failMessage = QStringLiteral("off");
    work.submit(QStringLiteral("ai-1"), QStringLiteral("X"), {QStringLiteral("local")}, 30, QStringLiteral("v"));
    ASSERT_TRUE(test::spinUntil([&] { return !log.startingWith(QStringLiteral("알림 wr-")).isEmpty(); }));
    EXPECT_TRUE(log.startingWith(QStringLiteral("알림 wr-"))[0].contains(QStringLiteral(": denied: ")));

    // The API calls carry the build's version.
    int apiCalls = 0;
    for (const test::RecordedRequest &call : service.requests()) {
        if (call.path.rfind("/api/", 0) != 0)
            continue;
        ++apiCalls;
        EXPECT_EQ(call.header("x-velmar-app-version").value_or(""), buildconfig::appVersion) << call.path;
    }
    EXPECT_GT(apiCalls, 0);
    EXPECT_EQ(std::string(buildconfig::appVersion), "0.3.3");

    // A host of the book is named with its own port.
    test::await(root->itemSync()->save(ItemKind::host, QStringLiteral("h-1"), Json{{"name", "web-1"}, {"port", 2222}}));
    ASSERT_TRUE(get<HostBook>().host(QStringLiteral("h-1")));
    notifications->failName.clear();
    notifications->calls.clear();
    get<PortRequestBoard>().add(QStringLiteral("ai-x"), QStringLiteral("X"), QStringLiteral("h-1"), QStringLiteral("pane-2"));
    ASSERT_TRUE(waitForShown(1));
    EXPECT_EQ(notifications->calls[0].body, QStringLiteral("web-1 — 2222번이 닫혀 있어 접속하지 못했어요"));

    work.approve(id);
    ASSERT_EQ(work.active().size(), 1u);
    AppShell *shellView = qobject_cast<VelmarTermApp *>(engine.view()->root())->shell();
    ASSERT_TRUE(shellView);
    QWidget *window = shellView->window();
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    (void)QTest::qWaitForWindowActive(window);
    shellView->setFocus();
    QTest::keyClick(shellView, Qt::Key_Period, Qt::MetaModifier | Qt::ShiftModifier);
    AiStop &stop = get<AiStop>();
    EXPECT_TRUE(stop.stopped());
    EXPECT_TRUE(work.active().empty());
    EXPECT_EQ(root->mcpTools()->killRunningCalls(), 1);
    EXPECT_TRUE(root->hooks()->hubState().stopped);
    EXPECT_TRUE(root->hooks()->hubState().vaultOpen);
}

TEST_F(StartupHooksTest, AProgramsNoticeIsPostedWithItsPaneAndItsClickShowsThePane)
{
    startInTheShell();
    ShellState &shell = get<ShellState>();
    TerminalWorkspace &workspace = get<TerminalWorkspace>();
    workspace.openLocal();
    const std::shared_ptr<PaneLeaf> pane = workspace.current()->active;
    workspace.openLocal();
    rootNavigatorKey().current()->go(QUrl(QStringLiteral("/hosts")));
    if (shell.aiPanelOpen())
        shell.toggleAiPanel();
    notifications->calls.clear();
    workspace.onNotice(*pane, ProgramNotice{QStringLiteral("make"), QStringLiteral("done")}, false);
    ASSERT_TRUE(waitForShown(1));
    workspace.onNotice(*pane, ProgramNotice{QString(), QStringLiteral("again")}, false);
    ASSERT_TRUE(waitForShown(2));
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("make · 이 기기 | done"), QStringLiteral("이 기기 | again")}));
    notifications->invokeAction(notifications->nextId - 1, QStringLiteral("default"));
    ASSERT_TRUE(test::spinUntil([&] { return location() == QStringLiteral("/terminal"); }));
    EXPECT_EQ(workspace.current()->active, pane);
    EXPECT_FALSE(shell.aiPanelOpen()) << "a program's notice is no agent's request";
}

// ---- The menu bar

// The public warning open over the root view, if any.
PreviewPublicWarning *openWarning()
{
    RootNavigator *root = rootNavigatorKey().current();
    QWidget *view = root ? root->view() : nullptr;
    if (!view)
        return nullptr;
    for (DialogRoute *route : view->window()->findChildren<DialogRoute *>()) {
        if (auto *w = qobject_cast<PreviewPublicWarning *>(route->dialog()); w && !route->isClosed())
            return w;
    }
    return nullptr;
}

TEST_F(StartupHooksTest, TheMenuBarTurnsAPreviewOnBehindTheWarningOverTheTunnelTab)
{
    startInTheShell();
    PreviewBook &book = get<PreviewBook>();
    const QString id =
        test::await(book.create(QStringLiteral("dev"), 3000, QStringLiteral("Z"), QStringLiteral("example.com"))).id;
    MethodChannel menuSide(engine.messenger(), channels::menubar, ChannelSide::native);
    const auto pick = [&] {
        test::await(menuSide.invokeMethod(
            QStringLiteral("action"), QVariantMap{{QStringLiteral("id"), QString(QStringLiteral("toggle:") + id)}}));
    };

    // Still due: the window comes up on the tunnel tab and the warning asks there; "취소" switches nothing.
    windowCalls.clear();
    pick();
    ASSERT_TRUE(test::spinUntil([] { return openWarning() != nullptr; }));
    EXPECT_TRUE(windowCalls.contains(QStringLiteral("show")));
    EXPECT_EQ(rootNavigatorKey().current()->location().toString(), QStringLiteral("/cloud?tab=tunnel"));
    QTest::mouseClick(openWarning()->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(openWarning());
    // The turn-on takes the answer from the event loop; whatever it then starts is in the book's
    // queue once that has run.
    ASSERT_TRUE(test::runPosted());
    test::await(book.idle());
    EXPECT_FALSE(book.problemOf(id));
    EXPECT_FALSE(book.previews().front().enabled);

    // "다시 묻지 않기" and "켜기": stored for good, and the book switches it (no link, so it fails there).
    pick();
    ASSERT_TRUE(test::spinUntil([] { return openWarning() != nullptr; }));
    QTest::mouseClick(openWarning()->dontAsk(), Qt::LeftButton);
    QTest::mouseClick(openWarning()->turnOn(), Qt::LeftButton);
    EXPECT_TRUE(root->settings()->tunnelPublicOk());
    ASSERT_TRUE(test::spinUntil([&] { return book.problemOf(id).has_value(); }));
    EXPECT_EQ(book.problemOf(id)->tunnelProblem, TunnelProblem::notConnected);

    // Not due any more: switched at once, without a dialog.
    rootNavigatorKey().current()->go(QUrl(QStringLiteral("/hosts")));
    test::await(book.disable(book.previews().front()));
    ASSERT_FALSE(book.problemOf(id));
    pick();
    ASSERT_TRUE(test::spinUntil([&] { return book.problemOf(id).has_value(); }));
    EXPECT_FALSE(openWarning());
    EXPECT_EQ(location(), QStringLiteral("/hosts"));
}

// ---- The updater

TEST_F(StartupHooksTest, ANewerReleaseIsToldWithItsPageAndNothingIsDownloaded)
{
    feed.offer("0.3.4");
    start();
    ASSERT_TRUE(test::spinUntil([&] { return root->updateNotices()->shown(); }));
    EXPECT_EQ(feed.paths(), kFeedOnce);
    UpdateDialog *dialog = root->updateNotices()->shown();
    EXPECT_EQ(dialog->kind(), UpdateDialog::Kind::newer);
    EXPECT_EQ(dialog->link(), QUrl(QStringLiteral("https://velmar.app/term/releases/0.3.4")));
    EXPECT_EQ(windowCalls, QStringList{QStringLiteral("setUpdateMenu")});

    // A day later the feed is read again; still nothing else is fetched.
    clock.advance(std::chrono::seconds(86400));
    ASSERT_TRUE(test::spinUntil([&] { return feed.paths().size() == 2; }));
    test::drainEvents(20);
    EXPECT_EQ(feed.paths(), (std::vector<std::string>{"/term/appcast.xml", "/term/appcast.xml"}));
}

TEST_F(StartupHooksTest, UpToDateIsToldOnlyWhenThePersonAsks)
{
    start();
    ASSERT_TRUE(test::spinUntil([&] { return feed.paths().size() == 1; }));
    test::drainEvents(20);
    EXPECT_FALSE(root->updateNotices()->shown()) << "background checks speak only of news";

    windowSide.send(QStringLiteral("checkForUpdates"));
    ASSERT_TRUE(test::spinUntil([&] { return root->updateNotices()->shown(); }));
    EXPECT_EQ(root->updateNotices()->shown()->kind(), UpdateDialog::Kind::upToDate);
    EXPECT_EQ(feed.paths().size(), 2u);
}

TEST_F(StartupHooksTest, AFailingFeedOnlyWritesItsLineAtStartAndIsToldWhenAsked)
{
    feed.answer(500, "down");
    test::LogCapture log;
    start();
    ASSERT_TRUE(test::spinUntil([&] { return !log.startingWith(QStringLiteral("업데이트 확인 못 함: ")).isEmpty(); }));
    test::drainEvents(20);
    EXPECT_EQ(log.startingWith(QStringLiteral("업데이트 확인 못 함: ")),
                               QStringList{QStringLiteral("업데이트 확인 못 함: HTTP 500")});
    EXPECT_FALSE(root->updateNotices()->shown());

    test::await(get<AppUpdater>().checkNow());
    ASSERT_TRUE(root->updateNotices()->shown());
    EXPECT_EQ(root->updateNotices()->shown()->kind(), UpdateDialog::Kind::failed);
}

} // namespace
} // namespace vt::startup_hooks_test
