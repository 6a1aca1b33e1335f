// The session tools through McpTools::call, on real shells in real pseudo-terminals of a real
// workspace and its AI sessions bridge, with a signed-in app instance for the work log.
#include "app/mcp/session_tools.h"

#include "app/agents/work_board.h"
#include "app/cloud/port_request_board.h"
#include "app/hosts/host_book.h"
#include "app/logs/work_log_book.h"
#include "app/mcp/mcp_hub.h"
#include "app/mcp/mcp_protocol.h"
#include "app/settings/app_settings.h"
#include "app/terminal/ssh_prompts.h"
#include "app/terminal/terminal_workspace.h"
#include "app/terminal/workspace_ai_sessions.h"
#include "data/local/local_database.h"
#include "data/local/sql_paired_ai_store.h"
#include "data/ssh/client_ssh_connector.h"
#include "domain/terminal/output_log.h"
#include "engine/channel_names.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "l10n/app_localizations.h"
#include "platform/paths/mcp_socket_path.h"
#include "platform/runner/runner_mcp_transport.h"
#include "platform/terminal/pty_launcher.h"
#include "runner/mcp_socket_server.h"
#include "support/app_instance.h"
#include "support/local_sshd.h"
#include "support/no_layouts.h"
#include "support/qt_printers.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTimer>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <functional>

namespace vt::session_tools_test {
namespace {

using namespace std::chrono_literals;

const QString kAi = QStringLiteral("ai-1");
const AiState kPaired{true, false, true};

using test::NoLayouts;

// Holds the server-key question open until the person is told to trust it.
class HeldPrompts final : public SshPrompts
{
public:
    // Asks again every 20 ms whether the test has set `trust`. Each `co_await` gives control back
    // to the event loop, so the tool call that started the connection can answer while this
    // question stays open. It has no time limit: a test that leaves `trust` false keeps the
    // connection waiting.
    QCoro::Task<std::optional<bool>> trustHostKey(Host, HostKeyInfo) override
    {
        while (!trust) {
            QTimer poll;
            poll.setSingleShot(true);
            poll.start(20ms);
            auto fired = qCoro(&poll, &QTimer::timeout);
            co_await fired;
        }
        co_return true;
    }
    QCoro::Task<> hostKeyChanged(Host, KnownHost, HostKeyInfo) override { co_return; }
    QCoro::Task<std::optional<bool>> confirmMovedPassword(Host) override { co_return false; }
    QCoro::Task<std::optional<SecretAnswer>> askSecret(Host, SecretKind, bool, std::optional<QString>) override
    {
        co_return std::nullopt;
    }
    bool trust = false;
};

// Wires the tools to a signed-in app instance, a real workspace and its sessions bridge, with the
// work board between them. Tests call tools by name through `payload` and then check the result
// against the workspace, the screen or the work log.
class SessionToolsTest : public test::AppInstanceTest
{
protected:
    void SetUp() override
    {
        test::AppInstanceTest::SetUp();
        a = std::make_unique<test::AppInstance>(service, browser, clock);
        a->signIn();
        a->createVault();
        a->waitRunning();
        ASSERT_TRUE(home.isValid());
        // Starts from an empty environment, so settings of whoever runs the tests do not reach the
        // shells. The temporary home keeps that user's startup files out, which could change the
        // prompt `openLocal` looks for.
        QProcessEnvironment env;
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        env.insert(QStringLiteral("SHELL"), shell);
        // Without a .zshrc zsh's first-run menu would take the typed lines.
        QFile rc(home.filePath(QStringLiteral(".zshrc")));
        ASSERT_TRUE(rc.open(QIODevice::WriteOnly));
        rc.close();
        launcher.emplace(clock, env);
        workspace = std::make_unique<TerminalWorkspace>(
            *a->foundation.settings, layouts,
            TerminalSessionSupport{clock,
                                   [this](int columns, int rows, const std::optional<QString> &folder) {
                                       // The workspace starts local shells through this callback,
                                       // which uses the fixture's launcher at the time of the
                                       // call. The launcher therefore has to outlive the
                                       // workspace.
                                       return launcher->start(columns, rows, folder);
                                   },
                                   *l10n});
        workspace->setHosts(a->hosts.get());
        workspace->connector = &connector;
        workspace->prompts = &prompts;
        sessions.emplace(*workspace);
        work.emplace(clock, [] { return 30; });
        // This callback links an approval to the sessions: without it, approving a request would
        // not hand input to the agent in sessions already open on the named hosts. The staging
        // test depends on it.
        work->onApproved = [this](const WorkRequest &request) {
            sessions->grantInput(request.aiClientId, request.hostIds);
        };
        // The grade is passed as a function, not a value, because tests call `useGrade` after this
        // set-up has finished.
        tools.emplace(a->hosts.get(), &*sessions, &*work, [this] { return workspace->localGrade(); });
        tools->parts.logs = a->logs.get();
        tools->parts.clock = &clock;
        mcp::addSessionTools(*tools);
    }

    void TearDown() override
    {
        // The check matters when an assertion in `SetUp` failed before the workspace was made,
        // since `TearDown` still runs then. The shells are disconnected while the objects they
        // report to exist. After that the users go before what they use: the tools point at the
        // sessions, and the sessions refer to the workspace.
        if (workspace)
            test::await(workspace->disconnectAll());
        tools.reset();
        sessions.reset();
        workspace.reset();
        test::settleEvents();
        test::AppInstanceTest::TearDown();
    }

    // Moves the fake clock on as far as real time went since the last step (or since `pace` was
    // started): shells start, and a tool's wait lasts the seconds it names, however busy the
    // machine. A fixed step per turn of the loop ran the fake clock many times faster than a busy
    // machine's shells.
    void keepPace() { clock.advance(std::chrono::milliseconds(pace.restart())); }

    // The whole result; the fake clock keeps pace with real time while the call waits.
    Json call(const char *tool, Json arguments = Json::object(), AiState state = kPaired)
    {
        // The result is delivered through the event loop and not awaited directly, so the loop
        // below can move the clock while the tool runs. `context` is declared after `out` and so
        // is destroyed first: if the wait gives up after 60 seconds, a late result finds its
        // context gone and does not write into a dead local.
        std::optional<Json> out;
        QObject context;
        QCoro::Task<Json> running =
            tools->call(kAi, QString::fromLatin1(tool), std::move(arguments), state, QStringLiteral("Claude"));
        QCoro::connect(std::move(running), &context, [&out](Json result) { out = std::move(result); });
        // Started afresh for each call. Otherwise the first step would add the real time spent
        // between two calls and could push the fake clock past a tool's timeout at once.
        pace.start();
        EXPECT_TRUE(test::spinUntil(
            [&] {
                // Once the answer is in, the clock is left alone, so the test goes on from the
                // moment the call ended.
                if (!out)
                    keepPace();
                return out.has_value();
            },
            60s))
            << tool;
        return out.value_or(Json());
    }
    Json payload(const char *tool, Json arguments = Json::object(), AiState state = kPaired)
    {
        return call(tool, std::move(arguments), state)["structuredContent"];
    }
    // A local session of the agent on a development machine, its prompt shown.
    QString openLocal()
    {
        // A refusal has no `session_id`, so the id comes out empty, `handle` finds nothing, and
        // the check below fails with the refusal printed instead of reading a null handle's
        // screen.
        const Json row = payload("open_session", {{"local", true}});
        const QString id = toQString(row.value("session_id", std::string()));
        std::shared_ptr<AiSessionHandle> h = handle(id);
        EXPECT_TRUE(
            h
            && test::spinUntil(
                [&] { return h->screenText().trimmed().endsWith(u'#') || h->screenText().trimmed().endsWith(u'$'); }))
            << row;
        return id;
    }
    std::shared_ptr<AiSessionHandle> handle(const QString &id)
    {
        // `all()` returns its vector by value, so moving a pointer out of it leaves the bridge's
        // own sessions untouched.
        for (std::shared_ptr<AiSessionHandle> &h : sessions->all()) {
            if (h->sessionId() == id)
                return std::move(h);
        }
        return nullptr;
    }
    bool screenShows(const QString &id, const QString &text)
    {
        // The session is looked up once and then polled. An unknown id gives false at once,
        // without waiting.
        std::shared_ptr<AiSessionHandle> h = handle(id);
        return h && test::spinUntil([&] { return h->screenText().contains(text); });
    }
    // The commands in the work log, oldest first.
    QStringList commands()
    {
        QStringList out;
        // An entry without a command still adds an empty string, so a comparison with an expected
        // list shows it instead of skipping it.
        for (const WorkLogEvent &event : logged(WorkLogType::command))
            out << event.command.value_or(QString());
        return out;
    }
    // The work-log entries of one type as the service keeps them, oldest first: everything recorded
    // so far is uploaded first, so the outbox emptying meanwhile cannot hide an entry.
    std::vector<WorkLogEvent> logged(WorkLogType type)
    {
        test::await(a->logs->syncNow());
        EXPECT_EQ(a->logs->pendingCount(), 0);
        // Asks for up to 200 entries of the one type. The answer is turned round below, because
        // callers compare it with the order in which things were done.
        QCoro::Task<LogEventsResult> querying = a->logs->events(200, LogEventsOptions{.kinds = {type}});
        std::vector<WorkLogEvent> out = test::await(std::move(querying)).events;
        std::reverse(out.begin(), out.end());
        return out;
    }
    // Called at the start of a test, before a session is opened, because the grade already decides
    // who owns the input in the row `open_session` returns: the agent on development, the person
    // on staging.
    void useGrade(ServerGrade grade)
    {
        a->foundation.settings->setDeviceId(QStringLiteral("device-1"));
        a->foundation.settings->setLocalGrade(grade);
    }

    // A saved host on a loopback port where nothing listens.
    void saveClosedHost(const QString &id, ServerGrade grade, std::optional<HostSource> source = std::nullopt)
    {
        // The system picks a free port for the probe. Its number has to be read before `close()`,
        // since a server that is not listening reports port 0. After the close, a connection to
        // that port finds no listener.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        Host h;
        h.id = id;
        h.name = id;
        h.address = QStringLiteral("127.0.0.1");
        h.port = probe.serverPort();
        probe.close();
        h.username = QStringLiteral("alice");
        h.password = QStringLiteral("pw");
        h.grade = grade;
        h.source = std::move(source);
        test::await(a->hosts->saveHost(h));
    }

    // Read once in `SetUp`, so a derived fixture has to change it before calling the base `SetUp`.
    QString shell = QStringLiteral("/bin/sh");
    QTemporaryDir home;
    // The connector, prompts, texts, launcher and layouts are handed to the workspace by pointer
    // or reference. They are declared before it, so they are destroyed after it.
    ClientSshConnector connector;
    HeldPrompts prompts;
    std::unique_ptr<AppLocalizations> l10n = lookupAppLocalizations(QLocale(QLocale::Korean));
    std::optional<PtyLauncher> launcher;
    NoLayouts layouts;
    std::unique_ptr<TerminalWorkspace> workspace;
    std::optional<WorkspaceAiSessions> sessions;
    std::optional<WorkBoard> work;
    std::optional<McpTools> tools;
    // Real time since the last clock step. It must be started before `keepPace` is used, because
    // restarting a timer that was never started is undefined.
    QElapsedTimer pace;
};

// Gives the keys in the order the object holds them. Tests compare the list as a whole, so an
// added, missing or moved key in a tool's answer fails.
QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys << toQString(it.key());
    return keys;
}

TEST_F(SessionToolsTest, OpenListAndCloseALocalSession)
{
    useGrade(ServerGrade::development);
    ASSERT_EQ(workspace->localGrade(), ServerGrade::development);

    // Both or neither: nothing opens.
    for (const Json &arguments : {Json{{"local", true}, {"host_id", "h1"}}, Json::object(), Json{{"local", "yes"}}}) {
        // The three cases are both targets, neither, and a `local` that is a string and not the
        // boolean true. They share one message, and the tab check after the loop shows that no
        // pane was opened on the way.
        EXPECT_EQ(payload("open_session", arguments)["error"], "입력이 맞지 않아요: host_id 와 local: true 가운데 하나")
            << arguments;
    }
    EXPECT_TRUE(workspace->tabs().empty());
    EXPECT_EQ(payload("open_session", {{"host_id", "nope"}})["code"], "HOST_NOT_FOUND");

    const Json row = payload("open_session", {{"local", true}});
    EXPECT_EQ(keysOf(row), (QStringList{"session_id", "record_id", "host_id", "name", "grade", "state", "input_owner",
                                        "visible_only", "via_ai_account", "work_mode_until"}));
    const QString id = toQString(row["session_id"].get<std::string>());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^pane-\\d+$")).match(id).hasMatch()) << id.toStdString();
    // The record id has the form of a version 4 UUID in lower case: the third group starts with 4
    // and the fourth with 8, 9, a or b. It is a different id from the pane id, which is the one
    // the tools take as `session_id`.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                               .match(toQString(row["record_id"].get<std::string>()))
                               .hasMatch())
        << row;
    EXPECT_EQ(row["host_id"], "local");
    EXPECT_EQ(row["name"], "이 기기");
    EXPECT_EQ(row["grade"], "dev");
    EXPECT_EQ(row["state"], "connected");
    // On a development machine the agent has the input as soon as the session opens, with no work
    // mode. That is why `work_mode_until` is null below.
    EXPECT_EQ(row["input_owner"], "me");
    EXPECT_EQ(row["visible_only"], false);
    EXPECT_EQ(row["via_ai_account"], false);
    EXPECT_TRUE(row["work_mode_until"].is_null());
    EXPECT_EQ(workspace->tabs().size(), 1u);
    ASSERT_EQ(logged(WorkLogType::sessionOpen).size(), 1u);
    // The work log names the session by its record id, not by the pane id.
    EXPECT_EQ(logged(WorkLogType::sessionOpen)[0].sessionId, toQString(row["record_id"].get<std::string>()));
    EXPECT_EQ(tools->mySessionCount(kAi), 1);

    // A person's pane shown to the agent is listed but cannot be closed by it.
    workspace->openLocal();
    // Taken before the next `openLocal()`, so that the pane shown to the agent is this one and not
    // the pane opened after it.
    std::shared_ptr<PaneLeaf> shown = workspace->current()->active;
    shown->visibleTo.insert(kAi);
    workspace->openLocal(); // not shown: never listed
    const Json all = payload("list_sessions")["sessions"];
    ASSERT_EQ(all.size(), 2u);
    // Naming one session with a wait of 0 gives the same row as the full list, and gives it
    // without waiting.
    EXPECT_EQ(all[0], payload("list_sessions", {{"session_id", toStd(id)}, {"wait_seconds", 0}})["sessions"][0]);
    EXPECT_EQ(all[1]["visible_only"], true);
    EXPECT_EQ(all[1]["input_owner"], "person");
    EXPECT_EQ(payload("list_sessions", {{"wait_seconds", 5}})["error"],
              "입력이 맞지 않아요: wait_seconds 는 session_id 와 함께");
    EXPECT_EQ(payload("list_sessions", {{"session_id", "pane-999"}})["code"], "SESSION_NOT_FOUND");
    // For a pane it can merely see, the agent gets the same code as for an id that does not exist.
    // The tab count of 3 below confirms that the person's pane stayed open.
    EXPECT_EQ(payload("close_session", {{"session_id", all[1]["session_id"]}})["code"], "SESSION_NOT_FOUND");
    EXPECT_EQ(workspace->tabs().size(), 3u);
    EXPECT_EQ(tools->mySessionCount(kAi), 1);

    // Closing removes the tab as well, from 3 to 2, so closing the same id again below finds no
    // session.
    EXPECT_EQ(payload("close_session", {{"session_id", toStd(id)}}), (Json{{"closed", true}}));
    EXPECT_EQ(workspace->tabs().size(), 2u);
    EXPECT_EQ(logged(WorkLogType::sessionClose).size(), 1u);
    EXPECT_EQ(tools->mySessionCount(kAi), 0);
    EXPECT_EQ(payload("close_session", {{"session_id", toStd(id)}})["code"], "SESSION_NOT_FOUND");
}

TEST_F(SessionToolsTest, TypedTextAndKeysReachTheShellThroughTheGate)
{
    useGrade(ServerGrade::development);
    const QString id = openLocal();
    // The text has no line end, yet the shell runs it: `send_input` submits the line as well. The
    // returned `output_cursor` is passed to the wait, so output that arrives between the two calls
    // is still searched.
    const Json sent = payload("send_input", {{"session_id", toStd(id)}, {"text", "echo hi"}});
    ASSERT_EQ(sent["sent"], true) << sent;
    // Both on the output's own line: the cursor is before the echo, whose "echo hi" already reads
    // "hi\n" and "h.".
    const Json waited = payload("wait_output", {{"session_id", toStd(id)},
                                                {"cursor", sent["output_cursor"]},
                                                {"contains", "\nhi\n"},
                                                {"regex", "^h.\n"},
                                                {"timeout_seconds", 50}});
    EXPECT_EQ(waited["matched"], true) << waited;
    // The line "hi" meets both conditions, and the reason names `contains`.
    EXPECT_EQ(waited["reason"], "contains");
    ASSERT_EQ(logged(WorkLogType::command).size(), 1u);
    EXPECT_EQ(logged(WorkLogType::command)[0].command, QStringLiteral("echo hi"));

    // Bad keys are refused before anything is sent.
    const std::pair<Json, const char *> badKeys[] = {
        {Json::array({"f1"}), "입력이 맞지 않아요: 모르는 키 f1"},
        {Json::array({"enter", "f1", "meta"}), "입력이 맞지 않아요: 모르는 키 f1, meta"},
        {Json::array(), "입력이 맞지 않아요: keys 가 비었어요"},
    };
    // One unknown name refuses the whole list. In the second case `enter` is known, so the message
    // names f1 and meta, which are both unknown, and not just the first of them.
    for (const auto &[keys, error] : badKeys)
        EXPECT_EQ(payload("send_keys", {{"session_id", toStd(id)}, {"keys", keys}})["error"], error) << keys;

    // The marker is printed only once the terminal is raw; the echoed command line reads "r%sy".
    payload("send_input",
            {{"session_id", toStd(id)}, {"text", "stty raw -echo; printf 'r%sy\\n' ead; head -c 2 | od -An -tx1"}});
    // The keys must not be sent before this. Outside raw mode the terminal would turn ctrl_c into
    // an interrupt, and `head` would not receive it as a byte.
    ASSERT_TRUE(screenShows(id, QStringLiteral("ready")));
    const Json keys = payload("send_keys", {{"session_id", toStd(id)}, {"keys", Json::array({"ctrl_c", "enter"})}});
    ASSERT_EQ(keys["sent"], true) << keys;
    const Json bytes = payload(
        "wait_output",
        {{"session_id", toStd(id)}, {"cursor", keys["output_cursor"]}, {"regex", "03 0d"}, {"timeout_seconds", 50}});
    // ctrl_c is byte 03 and enter is 0d, which raw mode passes on without turning it into a line
    // feed. `head -c 2` ends after these two, and `od` prints them as "03 0d".
    EXPECT_EQ(bytes["reason"], "regex") << bytes;
    // Keys are logged by name behind a marker, not as the control bytes that were sent.
    EXPECT_TRUE(commands().contains(QStringLiteral("[키] ctrl_c enter"))) << commands().join(u'|').toStdString();
    // Every published key name has its bytes.
    EXPECT_NO_THROW(mcp::keyBytes(mcp::keyNames()));
    // Several keys are joined into one string in the order given. For ctrl_r the byte is the
    // letter's place in the alphabet: r is the 18th, which is hex 12.
    EXPECT_EQ(mcp::keyBytes({QStringLiteral("page_down"), QStringLiteral("ctrl_r")}), QStringLiteral("\x1b[6~\x12"));
}

TEST_F(SessionToolsTest, StagingWithoutWorkModeLeavesInputToThePerson)
{
    useGrade(ServerGrade::staging);
    const Json row = payload("open_session", {{"local", true}});
    const std::string id = row["session_id"];
    // On staging the session itself opens without work mode, but the input stays with the person,
    // so the first `send_input` is refused and leaves no entry in the command log.
    EXPECT_EQ(row["input_owner"], "person");
    const Json refused = payload("send_input", {{"session_id", id}, {"text", "echo hi"}});
    EXPECT_EQ(refused["code"], "WORK_MODE_REQUIRED");
    EXPECT_EQ(refused["error"], "이 서버 등급에서는 작업 모드가 필요해요.");
    EXPECT_TRUE(logged(WorkLogType::command).empty());

    // The host is given as "local", the key this machine has in place of a saved host's id.
    // Approving runs the fixture's `onApproved`, which grants the input for that key.
    const QString request =
        work->submit(kAi, QStringLiteral("Claude"), {QStringLiteral("local")}, 10, QStringLiteral("p")).id;
    work->approve(request);
    // The session opened before the approval now has the input, so the agent need not open another
    // one.
    const Json again = payload("list_sessions", {{"session_id", id}})["sessions"][0];
    EXPECT_EQ(again["input_owner"], "me");
    EXPECT_EQ(again["work_mode_until"], toStd(work->workModeFor(kAi, QStringLiteral("local"))->until.toIso()));
    EXPECT_EQ(payload("send_input", {{"session_id", id}, {"text", "echo hi"}})["sent"], true);
    ASSERT_EQ(logged(WorkLogType::command).size(), 1u);
    // A command sent under work mode carries the id of the approved request, which ties the log
    // entry to that approval.
    EXPECT_EQ(logged(WorkLogType::command)[0].requestId, request);
}

TEST_F(SessionToolsTest, HostsThatCannotBeOpenedOpenNothingOrAnswerTheFailure)
{
    // The two hosts differ in grade, and neither has a listener. Production is refused for lack of
    // work mode and no tab appears, while staging gets as far as the connection and answers with
    // its failure.
    saveClosedHost(QStringLiteral("prod-1"), ServerGrade::production);
    saveClosedHost(QStringLiteral("stage-1"), ServerGrade::staging);

    EXPECT_EQ(payload("open_session", {{"host_id", "prod-1"}})["code"], "WORK_MODE_REQUIRED");
    EXPECT_TRUE(workspace->tabs().empty());

    const Json failed = payload("open_session", {{"host_id", "stage-1"}});
    EXPECT_EQ(failed, (Json{{"code", "CONNECT_FAILED"},
                            {"error", "서버에 닿지 않아요(주소 · 포트 · 네트워크)."},
                            {"hint", "원인을 사용자에게 알리고, 고친 뒤 다시 open_session."}}));
    // A connection that failed does not count as an opened session in the log.
    EXPECT_TRUE(logged(WorkLogType::sessionOpen).empty());
}

// Never asked here: the person's answer on the card is the port board's own business.
class UnusedOpenings final : public SshOpenings
{
public:
    QCoro::Task<SshOpenResult> openForHost(Host, std::optional<QString>) override { co_return SshOpenResult{}; }
    QString why(const AwsFailure &) const override { return {}; }
};

TEST_F(SessionToolsTest, AnEc2HostWithItsPortClosedWaitsOnThePortBoardUntilThePersonAnswers)
{
    UnusedOpenings openings;
    PortRequestBoard ports(openings, *a->hosts);
    tools->parts.ports = &ports;
    // Like stage-1 in the test above, but with a source that names an account, a region and an
    // instance. With that and a port board present, the closed port becomes a question for the
    // person instead of `CONNECT_FAILED`.
    saveClosedHost(QStringLiteral("ec2-1"), ServerGrade::staging,
                   HostSource{QStringLiteral("123456789012"), QStringLiteral("ap-northeast-2"),
                              QStringLiteral("i-0abc"), std::nullopt});

    const Json row = payload("open_session", {{"host_id", "ec2-1"}});
    EXPECT_EQ(row["state"], "waiting_for_person") << row;
    EXPECT_EQ(row["waiting_for"], "port_closed");
    const QString sid = toQString(row["session_id"].get<std::string>());
    // The board's entry ties the session to the agent and the host, and its session id is the key
    // the answer is given by.
    ASSERT_EQ(ports.waiting().size(), 1);
    EXPECT_EQ(ports.waiting()[0].sessionId, sid);
    EXPECT_EQ(ports.waiting()[0].aiId, kAi);
    EXPECT_EQ(ports.waiting()[0].aiName, QStringLiteral("Claude"));
    EXPECT_EQ(ports.waiting()[0].hostId, QStringLiteral("ec2-1"));
    // Unlike the plain failed connection, a session that waits for the person is logged as opened.
    EXPECT_EQ(logged(WorkLogType::sessionOpen).size(), 1u);

    // Rejected on the card: the session reads closed again.
    ports.reject(sid);
    const Json after = payload("list_sessions", {{"session_id", toStd(sid)}})["sessions"][0];
    EXPECT_EQ(after["state"], "closed") << after;
    EXPECT_FALSE(after.contains("waiting_for"));
    // The board is a local of this test, while `tools` lives on until `TearDown`. The pointer has
    // to be cleared before the board is destroyed.
    tools->parts.ports = nullptr;
}

TEST_F(SessionToolsTest, AHostWaitingForThePersonIsListedUntilItSettlesAndHidesTypedPasswords)
{
    test::LocalSshd sshd;
    VT_REQUIRE_SSHD(sshd);
    Host h;
    h.id = QStringLiteral("h1");
    h.name = QStringLiteral("web-1");
    h.address = QStringLiteral("127.0.0.1");
    h.port = sshd.port();
    h.username = test::LocalSshd::alice.name;
    h.password = test::LocalSshd::alice.password;
    // With the development grade no work mode is needed, so the server key is what the session
    // waits for.
    h.grade = ServerGrade::development;
    test::await(a->hosts->saveHost(h));

    const Json row = payload("open_session", {{"host_id", "h1"}});
    // `HeldPrompts` leaves the key question open, and `open_session` still returns: it answers
    // with the waiting state instead of blocking until the person decides.
    EXPECT_EQ(row["state"], "waiting_for_person") << row;
    EXPECT_EQ(row["waiting_for"], "host_key");
    EXPECT_EQ(row["hint"], "사람이 velmar-term 에서 서버 지문을 확인해야 해요. 사용자에게 알리고 list_sessions "
                           "{session_id, wait_seconds: 50} 을 되풀이해 기다리세요 — 실패가 아니에요.");
    const std::string sid = row["session_id"];
    EXPECT_EQ(payload("send_input", {{"session_id", sid}, {"text", "true"}})["code"], "WAITING_FOR_PERSON");

    // Has to be set up before the next call, which does not return until it has its answer. The
    // timer fires inside that call's event loop, so the state changes in the middle of the wait.
    // Nothing else sets `trust`, and without it the session would go on waiting.
    QTimer::singleShot(300ms, [this] { prompts.trust = true; });
    const Json settled = payload("list_sessions", {{"session_id", sid}, {"wait_seconds", 50}})["sessions"][0];
    EXPECT_EQ(settled["state"], "connected") << settled;
    EXPECT_FALSE(settled.contains("waiting_for"));

    // A password prompt in the session: what is typed next reaches the shell, not the work log.
    const Json asked =
        payload("send_input", {{"session_id", sid}, {"text", "printf 'Password: '; read x; echo got-$x"}});
    // The secret may be sent once the prompt is the last thing in the output. The `$` in the
    // pattern makes sure of that, because in the echoed command line more text follows "Password:
    // ". The shell's `read x` leaves echo on here, so it is the prompt that marks the next input
    // as secret.
    const Json prompt = payload(
        "wait_output",
        {{"session_id", sid}, {"cursor", asked["output_cursor"]}, {"regex", "Password: ?$"}, {"timeout_seconds", 50}});
    EXPECT_EQ(prompt["reason"], "regex") << prompt;
    const Json typed = payload("send_input", {{"session_id", sid}, {"text", "hunter22"}});
    // The echoed command reads "got-$x", so "got-hunter22" can come only from the shell having
    // read the typed text.
    EXPECT_EQ(payload("wait_output", {{"session_id", sid},
                                      {"cursor", typed["output_cursor"]},
                                      {"contains", "got-hunter22"},
                                      {"timeout_seconds", 50}})["reason"],
              "contains");
    // The log entry gives just the length, which is 8 for "hunter22". The loop below checks that
    // the text itself is in none of the entries.
    EXPECT_TRUE(commands().contains(l10n->aiHiddenInput(8))) << commands().join(u'|').toStdString();
    for (const QString &command : commands())
        EXPECT_FALSE(command.contains(QStringLiteral("hunter22")));
}

TEST_F(SessionToolsTest, ReadOutputGivesTheScreenOrTheLog)
{
    useGrade(ServerGrade::development);
    const QString id = openLocal();
    const std::string sid = toStd(id);
    payload("send_input", {{"session_id", sid}, {"text", "echo one; echo two"}});
    // The output's own lines: the echoed command line alone already reads "two". The line after
    // them (the prompt) shows "two"'s line feed has come, which the log needs to hold the line.
    ASSERT_TRUE(screenShows(id, QStringLiteral("\none\ntwo\n")));

    const Json screen = payload("read_output", {{"session_id", sid}});
    // The screen view has exactly these four keys when nothing goes wrong.
    EXPECT_EQ(keysOf(screen), (QStringList{"text", "next_cursor", "truncated", "state"}));
    EXPECT_TRUE(toQString(screen["text"].get<std::string>()).contains(QStringLiteral("two")));
    // The cursor handed out with the screen is the end of the log, so a later read or wait from it
    // starts with what comes next.
    EXPECT_EQ(screen["next_cursor"], handle(id)->log().end());
    EXPECT_EQ(screen["state"], "connected");
    const Json tail = payload("read_output", {{"session_id", sid}, {"max_chars", 3}});
    EXPECT_EQ(tail["truncated"], true);
    EXPECT_EQ(toQString(tail["text"].get<std::string>()).size(), 3);

    const Json scrollback = payload("read_output", {{"session_id", sid}, {"view", "scrollback"}});
    EXPECT_TRUE(toQString(scrollback["text"].get<std::string>()).contains(QStringLiteral("one\ntwo\n"))) << scrollback;
    EXPECT_FALSE(scrollback.contains("lost"));
    // Reading from cursor 0 covers the log from its start and so equals the scrollback. The 100000
    // is above the limit and is accepted, not refused: `maxChars` lowers it to 40000, as checked
    // below.
    const Json from = payload("read_output", {{"session_id", sid}, {"cursor", 0}, {"max_chars", 100000}});
    EXPECT_EQ(from["text"], scrollback["text"]);

    for (const auto &[arguments, error] : std::initializer_list<std::pair<Json, const char *>>{
             {Json{{"session_id", sid}, {"max_chars", 0}}, "입력이 맞지 않아요: max_chars"},
             {Json{{"session_id", sid}, {"cursor", 1.5}}, "입력이 맞지 않아요: cursor"},
         }) {
        // A zero length and a fractional cursor are refused with the name of the argument, not
        // rounded or replaced by a default.
        EXPECT_EQ(payload("read_output", arguments)["error"], error) << arguments;
    }
    EXPECT_EQ(mcp::maxChars(Json{{"max_chars", 100000}}), 40000);
    EXPECT_EQ(mcp::maxChars(Json::object()), 20000);
    EXPECT_EQ(payload("read_output", {{"session_id", "pane-999"}})["code"], "SESSION_NOT_FOUND");
}

TEST_F(SessionToolsTest, WaitOutputEndsOnIdleCloseOrTimeout)
{
    useGrade(ServerGrade::development);
    const QString id = openLocal();
    const std::string sid = toStd(id);

    // At a quiet prompt 300 ms without output is enough. Going idle was the condition asked for,
    // so it counts as a match, while the timeout below does not.
    const Json idle = payload("wait_output", {{"session_id", sid}, {"idle_ms", 300}, {"timeout_seconds", 50}});
    EXPECT_EQ(idle["reason"], "idle") << idle;
    EXPECT_EQ(idle["matched"], true);
    const Json timeout = payload("wait_output", {{"session_id", sid}, {"contains", "never"}, {"timeout_seconds", 1}});
    EXPECT_EQ(timeout["reason"], "timeout") << timeout;
    EXPECT_EQ(timeout["matched"], false);

    for (const auto &[arguments, error] : std::initializer_list<std::pair<Json, const char *>>{
             {Json{{"session_id", sid}, {"regex", "["}}, "입력이 맞지 않아요: regex ["},
             {Json{{"session_id", sid}}, "입력이 맞지 않아요: contains · regex · idle_ms 가운데 하나"},
             {Json{{"session_id", sid}, {"run_id", "run-1"}}, "입력이 맞지 않아요: run_id run-1"},
             {Json{{"session_id", sid}, {"idle_ms", "x"}}, "입력이 맞지 않아요: idle_ms"},
         }) {
        // The cases are a pattern that does not compile, no condition at all, an unknown run, and
        // a wait length given as text. Each is answered as bad input instead of using up the
        // timeout.
        EXPECT_EQ(payload("wait_output", arguments)["error"], error) << arguments;
    }

    // A pattern that backtracks without end is cut off by the engine's limit off the UI thread: no
    // match, and the wait still ends on time.
    const Json flood =
        payload("send_input", {{"session_id", sid}, {"text", "head -c 30000 /dev/zero | tr '\\0' a; echo b"}});
    // Waits until the whole flood has come. "ab" and a line feed appear where the 30000 letters
    // meet the output of `echo b`; the echoed command line has a space before its b and does not
    // match.
    EXPECT_EQ(payload("wait_output", {{"session_id", sid},
                                        {"cursor", flood["output_cursor"]},
                                        {"contains", "ab\n"},
                                        {"timeout_seconds", 50}})["reason"],
              "contains");
    // Starts from the same cursor, so the pattern runs over all 30000 letters. The b after them
    // keeps `$` from matching there, and the nested repeat can split the run in a huge number of
    // ways before it gives up.
    const Json runaway =
        payload("wait_output",
                {{"session_id", sid}, {"cursor", flood["output_cursor"]}, {"regex", "(a+)+$"}, {"timeout_seconds", 1}});
    EXPECT_EQ(runaway["reason"], "timeout") << runaway.dump().substr(0, 200);

    // The shell exits while the wait runs.
    const Json sent = payload("send_input", {{"session_id", sid}, {"text", "sleep 0.3; exit"}});
    const Json closed = payload(
        "wait_output",
        {{"session_id", sid}, {"cursor", sent["output_cursor"]}, {"contains", "never"}, {"timeout_seconds", 50}});
    EXPECT_EQ(closed["reason"], "closed") << closed;
    // The end of the session counts as matched even though "never" did not appear, so a caller has
    // to read `reason` to tell the two apart.
    EXPECT_EQ(closed["matched"], true);
    EXPECT_EQ(tools->mySessionCount(kAi), 0); // ended, its pane still open
    EXPECT_EQ(workspace->tabs().size(), 1u);
    // An empty key list is bad input on a live session. Here the answer is about the session, so
    // its state is checked before the keys.
    EXPECT_EQ(payload("send_keys", {{"session_id", sid}, {"keys", Json::array()}})["code"], "SESSION_CLOSED");
    // An ended session is still read as it was.
    EXPECT_EQ(payload("read_output", {{"session_id", sid}, {"view", "scrollback"}})["state"], "closed");
}

// A line editor at the prompt (bash's readline, zsh's zle) turns echo off and echoes for itself;
// only a getpass-style read (echo off, line by line) hides what is typed. dash has no line editor
// and no `read -s`, so there the secret is read after `stty -echo`.
struct ShellCase {
    const char *name;
    const char *path;
    // Shell code that reads one line without echo into `x`. The tests append `echo got-$x` to it.
    const char *hiddenRead;
};

// Runs one conversation in each shell, once straight through `McpTools` and once through the
// helper. Both pass their own `Tool` function to the shared steps, so the two routes are held to
// the same log entries.
class TypedInputAtShellsTest : public SessionToolsTest, public ::testing::WithParamInterface<ShellCase>
{
protected:
    void SetUp() override
    {
        // Set first, because the base `SetUp` copies the path into the environment it gives the
        // launcher.
        shell = QString::fromLatin1(GetParam().path);
        SessionToolsTest::SetUp();
    }

    using Tool = std::function<Json(const char *, const Json &)>;

    // Through `tool`: a command at the prompt, then a secret at the shell's hidden read. Returns the
    // commands the work log should show for them, oldest first.
    QStringList typeCommandAndSecret(const Tool &tool, const std::string &sid, const AiSessionHandle &h)
    {
        // The echoed line holds the expression and the output holds its value, 6 times 7, so
        // waiting for "hi-42" cannot be met by the echo alone.
        const Json sent = tool("send_input", {{"session_id", sid}, {"text", "echo hi-$((6*7))"}});
        EXPECT_EQ(tool("wait_output", {{"session_id", sid},
                                       {"cursor", sent["output_cursor"]},
                                       {"contains", "hi-42"},
                                       {"timeout_seconds", 50}})["reason"],
                  "contains");
        const QString hiddenRead = QString::fromLatin1(GetParam().hiddenRead) + QStringLiteral("; echo got-$x");
        clock.advance(1s); // entries a moment apart list in the order they were made
        tool("send_input", {{"session_id", sid}, {"text", toStd(hiddenRead)}});
        // The secret must not go out before the shell is in its hidden read. Sent while the
        // terminal still reads plainly, it would count as an ordinary command.
        EXPECT_TRUE(test::spinUntil([&] { return h.readsHiddenInput(); }));
        clock.advance(1s);
        const Json typed = tool("send_input", {{"session_id", sid}, {"text", "hunter22"}});
        EXPECT_EQ(tool("wait_output", {{"session_id", sid},
                                       {"cursor", typed["output_cursor"]},
                                       {"contains", "got-hunter22"},
                                       {"timeout_seconds", 50}})["reason"],
                  "contains");
        // The command that starts the hidden read is itself typed in the open and logged in full.
        // Just the line after it is replaced by its length, 8.
        return {QStringLiteral("echo hi-$((6*7))"), hiddenRead, l10n->aiHiddenInput(8)};
    }
    // The commands list_work_logs gives through `tool`, oldest first; the secret is in none of its rows.
    static QStringList listedCommands(const Tool &tool)
    {
        const Json listed = tool("list_work_logs", {{"limit", 50}});
        QStringList read;
        // An answer without `logs` is read as an empty list, and the comparison with the expected
        // commands then fails.
        for (const Json &row : listed.value("logs", Json::array())) {
            if (row["type"] == "command")
                read.prepend(toQString(row["command"].get<std::string>()));
            EXPECT_EQ(row.dump().find("hunter22"), std::string::npos) << row;
        }
        return read;
    }
};

TEST_P(TypedInputAtShellsTest, CommandsAreLoggedAsTypedAndSecretsAsTheirLength)
{
    useGrade(ServerGrade::development);
    const QString id = openLocal();
    const std::string sid = toStd(id);
    std::shared_ptr<AiSessionHandle> h = handle(id);
    ASSERT_TRUE(h);
    // At the prompt bash and zsh have the terminal's echo off for their line editors. That alone
    // must not be taken for a hidden read, or ordinary commands would be logged as lengths.
    EXPECT_FALSE(h->readsHiddenInput());
    const Tool tool = [this](const char *name, const Json &arguments) { return payload(name, arguments); };
    QStringList expected = typeCommandAndSecret(tool, sid, *h);
    // Back at the prompt, typing is plain again.
    ASSERT_TRUE(test::spinUntil([&] { return !h->readsHiddenInput(); }));
    clock.advance(1s);
    payload("send_input", {{"session_id", sid}, {"text", "true"}});
    expected << QStringLiteral("true");

    EXPECT_EQ(commands(), expected);
    // What an agent reads back through list_work_logs: the same.
    EXPECT_EQ(listedCommands(tool), expected);
}

class AllowingPrompt final : public PairingPrompt
{
public:
    // Agrees to each pairing at once, so the client gets through without a person.
    QCoro::Task<bool> ask(QString, std::shared_ptr<const Completer<void>>, ExecInfo) override { co_return true; }
};

// The same as an agent program sees it: a client starts the real helper, which reaches the runner's
// socket server, the transport and the hub serving these tools.
TEST_P(TypedInputAtShellsTest, ThroughTheHelperTheWorkLogShowsCommandsAsTypedAndSecretsAsTheirLength)
{
    useGrade(ServerGrade::development);
    Engine engine;
    auto *native = new MethodChannel(engine.messenger(), channels::mcp, ChannelSide::native, &engine);
    // Resolved to its canonical form once and used both for the pin and for starting the client,
    // so the two name the same file.
    const QString helper = QFileInfo(QStringLiteral(VT_MCP_HELPER)).canonicalFilePath();
    McpSocketServer server(native, McpSocketOptions{mcpSocketPath(), HelperPin{helper, pinnedHelperDigest()}});
    QTemporaryDir dir;
    LocalDatabase db(dir.filePath(QStringLiteral("velmar_term.sqlite")));
    test::await(db.open());
    SqlPairedAiStore store(db);
    RunnerMcpTransport transport(engine.messenger());
    AllowingPrompt prompt;
    McpHub hub(transport, store, [] { return McpHubState{false, QStringLiteral("dev"), true}; });
    // The hub gets plain pointers to the fixture's tools and clock and to the local prompt. They
    // are set before `start()`, and the client is launched after the hub is running.
    hub.tools = &*tools;
    hub.prompt = &prompt;
    hub.clock = &clock;
    test::await(hub.start());
    ASSERT_EQ(hub.startError(), std::nullopt);

    QProcess client;
    client.start(QStringLiteral(VT_MCP_TEST_CLIENT), {helper});
    ASSERT_TRUE(client.waitForStarted(5000));
    // Output can arrive in pieces. What follows the last line feed stays here, also from one
    // request to the next, until the rest of the line comes.
    QByteArray pending;
    int nextId = 0;
    // One request and its answer; the fake clock moves on meanwhile, so shells start and waits end.
    const auto rpc = [&](const char *method, const Json &params) {
        const int id = ++nextId;
        client.write(dumpJson(Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}) + '\n');
        Json answer;
        pace.start();
        EXPECT_TRUE(test::spinUntil(
            [&] {
                pending += client.readAllStandardOutput();
                // Takes whole lines off the front until one carries this request's id. Lines with
                // another id or none, such as notifications, are dropped, and lines after the
                // answer stay in `pending`.
                for (qsizetype at = pending.indexOf('\n'); at >= 0 && answer.is_null(); at = pending.indexOf('\n')) {
                    const Json line = parseJson(QString::fromUtf8(pending.left(at)));
                    pending.remove(0, at + 1);
                    if (line.value("id", Json()) == id)
                        answer = line;
                }
                if (answer.is_null())
                    keepPace();
                return !answer.is_null();
            },
            60s))
            << method << params;
        return answer;
    };
    const Tool tool = [&](const char *name, const Json &arguments) {
        // Unwraps the answer to the same part `payload` returns, so the shared steps work
        // unchanged on this route.
        return rpc("tools/call", Json{{"name", name}, {"arguments", arguments}})["result"]["structuredContent"];
    };

    // The protocol opens with this exchange, so it goes before the first tool call. Its answer is
    // awaited but not examined.
    rpc("initialize", Json{{"protocolVersion", "2025-06-18"}, {"capabilities", Json::object()},
                           {"clientInfo", Json{{"name", "agent"}, {"version", "1"}}}});
    // The session is opened through the client and not with `openLocal`, which would call the
    // tools directly. The handle is then taken from the bridge, since the workspace runs in this
    // process.
    const Json row = tool("open_session", Json{{"local", true}});
    const std::string sid = row.value("session_id", std::string());
    std::shared_ptr<AiSessionHandle> h = handle(toQString(sid));
    ASSERT_TRUE(h) << row;
    pace.start();
    // The clock moves along here as well, because outside `rpc` nothing else advances it while the
    // shell starts.
    ASSERT_TRUE(test::spinUntil([&] {
        keepPace();
        const QString screen = h->screenText().trimmed();
        return screen.endsWith(u'#') || screen.endsWith(u'$');
    }));
    const QStringList expected = typeCommandAndSecret(tool, sid, *h);
    // Nothing on this route has uploaded the log yet, whereas the direct test does so through
    // `commands()`.
    test::await(a->logs->syncNow());
    EXPECT_EQ(listedCommands(tool), expected);

    client.closeWriteChannel();
    // Closing the client's input tells it to finish. The state is looked at first because
    // `waitForFinished` returns false for a process that has already ended.
    EXPECT_TRUE(client.state() == QProcess::NotRunning || client.waitForFinished(5000));
    // The shells end while the hub and server still exist, and the database is closed before the
    // temporary folder holding its file is removed.
    test::await(workspace->disconnectAll());
    test::await(db.close());
}

INSTANTIATE_TEST_SUITE_P(Shells, TypedInputAtShellsTest,
                         ::testing::Values(ShellCase{"bash", "/bin/bash", "read -s x"},
                                           ShellCase{"zsh", "/bin/zsh", "read -s x"},
                                           ShellCase{"dash", "/bin/dash", "stty -echo; read x; stty echo"}),
                         [](const ::testing::TestParamInfo<ShellCase> &info) { return std::string(info.param.name); });

TEST(SessionSecretPrompt, LinesThatAskForASecret)
{
    for (const char *line : {"Password:", "password: ", "[sudo] password for bob: ", "Enter passphrase for key '/a/b':",
                             "비밀번호:", "암호 입력:", "PASSWORD"}) {
        EXPECT_TRUE(mcp::asksForSecret(QString::fromUtf8(line))) << line;
    }
    // The third case contains the word in an earlier line, but the text ends at a shell prompt, so
    // it no longer asks for anything.
    for (const char *line : {"$ ", "user@host:~$ ", "password changed\n$ ", ""})
        EXPECT_FALSE(mcp::asksForSecret(QString::fromUtf8(line))) << line;
}

} // namespace
} // namespace vt::session_tools_test
