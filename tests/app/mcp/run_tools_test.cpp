// run_command and the run table over real shells in real pseudo-terminals, through the workspace's
// AI sessions bridge, with the work log on the local account service.
#include "app/logs/log_uploaders_fixture.h"
#include "app/logs/work_log_book.h"
#include "app/mcp/mcp_protocol.h"
#include "app/mcp/mcp_tools.h"
#include "app/settings/app_settings.h"
#include "app/terminal/terminal_workspace.h"
#include "app/terminal/workspace_ai_sessions.h"
#include "data/local/json_settings_store.h"
#include "data/local/sql_work_log_store.h"
#include "data/remote/term_work_logs_client.h"
#include "l10n/app_localizations.h"
#include "platform/terminal/pty_launcher.h"
#include "support/no_layouts.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace vt::run_tools_test {
namespace {

using namespace std::chrono_literals;

using test::NoLayouts;

// The shells run in real time while the tools' time limits follow the injected clock, so a limit
// runs out only when a test advances it. A run is judged in three places: the tool's answer, the
// session's screen and the work log entries still waiting in the book.
class RunToolsTest : public test::LogUploadersFixture
{
protected:
    void SetUp() override
    {
        LogUploadersFixture::SetUp();
        logsClient = std::make_unique<TermWorkLogsClient>(*api);
        book = std::make_unique<WorkLogBook>(*logsClient, logStore, cipher, clock);
        // Set before the book starts, so that no upload can get through and empty the list
        // runEntries() reads.
        refuse("POST", "/api/logs", 100000); // entries stay unsent, where the test reads them
        test::await(
            book->start(Account{test::kAccount, QStringLiteral("dev@velmar.local")}, key.copy(), test::kFixtureDevice));

        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("home")));
        // The environment starts empty, so the shell sees just these three variables and nothing
        // of the developer's own setup. canonicalFilePath() answers an empty string for a path
        // that does not exist, which is why the folder is made and asserted first.
        QProcessEnvironment env;
        env.insert(QStringLiteral("HOME"), QFileInfo(dir.filePath(QStringLiteral("home"))).canonicalFilePath());
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        env.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/sh"));
        launcher.emplace(clock, env);
        settingsStore.emplace(dir.filePath(QStringLiteral("settings.json")));
        settings.emplace(*settingsStore);
        test::await(settings->load());
        // Agents type into a development machine without work mode.
        settings->setDeviceId(test::kFixtureDevice);
        settings->setLocalGrade(ServerGrade::development);
        workspace = std::make_unique<TerminalWorkspace>(
            *settings, layouts,
            TerminalSessionSupport{clock,
                                   [this](int columns, int rows, const std::optional<QString> &folder) {
                                       // Called through `this` whenever a pane starts a shell, so
                                       // the launcher has to stay in place as long as the
                                       // workspace can open panes.
                                       return launcher->start(columns, rows, folder);
                                   },
                                   *l10n});
        sessions.emplace(*workspace);
        // The remote fixture passes its host book as the first argument. These tests open shells
        // on this machine only, so it is null here. The tools get a plain pointer to the sessions
        // bridge and have to be dropped before it.
        tools = std::make_unique<McpTools>(nullptr, &*sessions);
        tools->parts.clock = &clock;
        tools->parts.logs = book.get();
    }

    void TearDown() override
    {
        // A test may leave a run unfinished, such as the "sleep 2" behind run-2. It is killed
        // first, and the events are settled while the tools and the book are still there to take
        // its end.
        tools->killRunning();
        test::settleEvents();
        tools.reset();
        if (workspace)
            test::await(workspace->disconnectAll());
        book.reset();
        test::settleEvents();
    }

    // A shell on this machine that the agent opened, ready for commands.
    std::shared_ptr<AiSessionHandle> openShell()
    {
        // No host id means a shell on this machine; the remote fixture passes "h1" in the same
        // place.
        std::shared_ptr<AiSessionHandle> handle = sessions->open(QStringLiteral("ai-1"), true, std::nullopt, false);
        clock.advance(300ms);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and
        // cannot be used in a function that returns one.
        EXPECT_EQ(handle->state(), AiSessionState::connected);
        return handle;
    }

    // Hands back the task without awaiting it, so a test can advance the clock while the call is
    // pending. The agent id is the one openShell() opens sessions with.
    QCoro::Task<Json> call(const char *tool, Json arguments)
    {
        return tools->call(QStringLiteral("ai-1"), QString::fromLatin1(tool), std::move(arguments),
                                          AiState{true, false, true}, QStringLiteral("Claude"));
    }
    // Awaits with the clock standing still, so it suits commands that end by themselves. A test of
    // the time limit uses call() and advances the clock.
    Json run(const std::shared_ptr<AiSessionHandle> &handle, const QString &command, Json extra = Json::object())
    {
        extra["session_id"] = toStd(handle->sessionId());
        extra["command"] = toStd(command);
        return test::await(call("run_command", std::move(extra)));
    }
    // Answers the whole result, not just its payload, so that callers can also read the code and
    // error of a refused fetch.
    Json waitRun(const std::shared_ptr<AiSessionHandle> &handle, const char *runId, int seconds = 10)
    {
        Json arguments{{"session_id", toStd(handle->sessionId())}, {"run_id", runId}, {"timeout_seconds", seconds}};
        return test::await(call("wait_output", std::move(arguments)));
    }
    // Keeps the runs alone, so that entries of other types in the book do not change the counts
    // the tests check.
    std::vector<WorkLogEvent> runEntries() const
    {
        std::vector<WorkLogEvent> out;
        for (const WorkLogEvent &e : book->unsent()) {
            if (e.type == WorkLogType::aiRun)
                out.push_back(e);
        }
        return out;
    }
    // Polls, because what the session prints may reach the screen after the tool has answered.
    // False means the text did not appear before the wait gave up.
    bool screenShows(const AiSessionHandle &handle, const QString &text)
    {
        return test::spinUntil([&] { return handle.screenText().contains(text); });
    }

    // Members are destroyed in reverse order: the sessions bridge goes before the workspace it was
    // built on, and the workspace before the launcher and settings.
    std::unique_ptr<TermWorkLogsClient> logsClient;
    SqlWorkLogStore logStore{db};
    std::unique_ptr<WorkLogBook> book;
    std::unique_ptr<AppLocalizations> l10n = lookupAppLocalizations(QLocale(QLocale::Korean));
    std::optional<PtyLauncher> launcher;
    std::optional<JsonSettingsStore> settingsStore;
    std::optional<AppSettings> settings;
    NoLayouts layouts;
    std::unique_ptr<TerminalWorkspace> workspace;
    std::optional<WorkspaceAiSessions> sessions;
    std::unique_ptr<McpTools> tools;
};

// Whether a process whose command line contains `pattern` runs on this machine.
bool processRuns(const QString &pattern)
{
    // With -f the whole command line is matched, so a shell that carries the text in its arguments
    // counts as well as the command itself. pgrep does not report itself, and it exits with 0 when
    // something matched.
    QProcess pgrep;
    pgrep.start(QStringLiteral("pgrep"), {QStringLiteral("-f"), pattern});
    pgrep.waitForFinished();
    return pgrep.exitCode() == 0;
}

Json payload(const Json &result)
{
    return result["structuredContent"];
}

// Keeps the object's own order, so comparing the list checks the order of the fields as well as
// their names.
QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys << toQString(it.key());
    return keys;
}

TEST_F(RunToolsTest, AnswersExactStreamsAndExitCodeShowsTheBlockAndLogsTheRun)
{
    const auto handle = openShell();
    // A pseudo-terminal would merge both streams, so getting "a" and "b" apart shows that the
    // output is not read off the screen. The exit ends the command's shell, yet the session lives
    // on to show the closing line.
    const Json out = payload(run(handle, QStringLiteral("echo a; echo b >&2; exit 4")));
    EXPECT_EQ(keysOf(out), (QStringList{"exit_code", "stdout", "stderr", "truncated", "duration_ms"}));
    EXPECT_EQ(out["exit_code"], 4);
    EXPECT_EQ(out["stdout"], "a\n");
    EXPECT_EQ(out["stderr"], "b\n");
    EXPECT_EQ(out["truncated"], false);
    EXPECT_TRUE(out["duration_ms"].is_number_integer());

    EXPECT_TRUE(screenShows(*handle, QString::fromUtf8("◆ AI 실행")));
    EXPECT_TRUE(screenShows(*handle, QString::fromUtf8("└ 종료 코드 4")));
    const std::vector<WorkLogEvent> entries = runEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].command, QStringLiteral("echo a; echo b >&2; exit 4"));
    EXPECT_EQ(entries[0].exitCode, 4);
    // The log refers to the session by its record id, not by the session id the tools take.
    EXPECT_EQ(entries[0].sessionId, handle->recordId());
    EXPECT_EQ(entries[0].hostId, QStringLiteral("local"));
}

TEST_F(RunToolsTest, CapsBothStreamsTogetherAndDecodesCharactersSplitAcrossChunks)
{
    const auto handle = openShell();
    struct Case {
        const char *command;
        int exitCode;
        qsizetype out, err;
        bool truncated;
    };
    // Both streams share 40000 characters. In the second case the pipelines run one after the
    // other, so stdout takes 30000 and leaves 10000 for stderr. The first still answers exit code
    // 3, so a command that passes the cap runs to its end. The third stays one below the cap and
    // is not marked as truncated.
    const Case cases[] = {
        {"head -c 50000 /dev/zero | tr '\\0' x; exit 3", 3, 40000, 0, true},
        {"head -c 30000 /dev/zero | tr '\\0' o; head -c 30000 /dev/zero | tr '\\0' e >&2", 0, 30000, 10000, true},
        {"head -c 39999 /dev/zero | tr '\\0' x", 0, 39999, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        const Json out = payload(run(handle, QString::fromLatin1(c.command)));
        EXPECT_EQ(out["exit_code"], c.exitCode);
        EXPECT_EQ(toQString(out["stdout"].get<std::string>()).size(), c.out);
        EXPECT_EQ(toQString(out["stderr"].get<std::string>()).size(), c.err);
        EXPECT_EQ(out["truncated"], c.truncated);
    }

    // "가" is EA B0 80: the last byte comes in a chunk of its own.
    const Json split = payload(run(handle, QStringLiteral("printf '\\352\\260'; sleep 0.3; printf '\\200'")));
    EXPECT_EQ(toQString(split["stdout"].get<std::string>()), QString::fromUtf8("가"));
    // \377 is the byte FF, which cannot occur in UTF-8. It becomes one replacement character and
    // the "b" after it survives.
    const Json bad = payload(run(handle, QStringLiteral("printf 'a\\377b'")));
    EXPECT_EQ(toQString(bad["stdout"].get<std::string>()), QStringLiteral("a\uFFFDb"));
    // The output ends inside a character: the two bytes held back give one replacement character
    // together, not one each.
    const Json cut = payload(run(handle, QStringLiteral("printf 'a\\352\\260'")));
    EXPECT_EQ(toQString(cut["stdout"].get<std::string>()), QStringLiteral("a\uFFFD"));
}

TEST_F(RunToolsTest, ALongRunAnswersItsIdAndIsFetchedOnceFromItsOwnSession)
{
    const auto handle = openShell();
    const auto other = openShell();
    // 60 s is held to 50 s on the injected clock.
    QCoro::Task<Json> calling =
        call("run_command",
             Json{{"session_id", toStd(handle->sessionId())}, {"command", "sleep 3"}, {"timeout_seconds", 60}});
    clock.advance(49s);
    // Lets work queued by the clock step run, so that "not ready" at 49 s means the limit was not
    // reached rather than not yet noticed. The real sleep of 3 s is still going, as the clock
    // jumps in an instant.
    test::drainEvents();
    EXPECT_FALSE(calling.isReady());
    clock.advance(1s);
    const Json first = payload(test::await(std::move(calling)));
    EXPECT_EQ(first, (Json{{"running", true}, {"run_id", "run-1"}}));

    // Another session's id does not fetch it, and a short wait answers "running" again.
    const Json foreign = waitRun(other, "run-1");
    EXPECT_EQ(foreign["structuredContent"]["code"], "INVALID_INPUT");
    EXPECT_EQ(foreign["structuredContent"]["error"], "입력이 맞지 않아요: run_id run-1");

    // The clock is not advanced here: the wait ends because the real sleep does. This fetch uses
    // up the id, so the next one is refused.
    const Json done = payload(waitRun(handle, "run-1", 10));
    EXPECT_EQ(done["exit_code"], 0);
    EXPECT_EQ(done["stdout"], "");
    const Json again = waitRun(handle, "run-1");
    EXPECT_EQ(again["structuredContent"]["error"], "입력이 맞지 않아요: run_id run-1");

    // Ids are never reused.
    QCoro::Task<Json> next =
        call("run_command",
             Json{{"session_id", toStd(handle->sessionId())}, {"command", "sleep 2"}, {"timeout_seconds", 1}});
    clock.advance(1s);
    EXPECT_EQ(payload(test::await(std::move(next)))["run_id"], "run-2");
}

TEST_F(RunToolsTest, TheEmergencyStopKillsUnfinishedRunsWhichStillEndShownAndLogged)
{
    const auto handle = openShell();
    QCoro::Task<Json> calling = call(
        "run_command",
        Json{{"session_id", toStd(handle->sessionId())}, {"command", "sleep 4271; echo done"}, {"timeout_seconds", 1}});
    clock.advance(1s);
    ASSERT_EQ(payload(test::await(std::move(calling)))["run_id"], "run-1");
    // The answer can come before the shell has started its child. Without this wait the stop might
    // have nothing to kill and the later check would pass for no reason.
    ASSERT_TRUE(test::spinUntil([] { return processRuns(QStringLiteral("sleep 4271")); }));

    tools->killRunning();
    const Json out = payload(waitRun(handle, "run-1", 10));
    // If only the sleep had died, the shell would have gone on to print "done" and exit with 0. No
    // code and no output show that the shell was stopped too.
    EXPECT_EQ(out["exit_code"], nullptr);
    EXPECT_EQ(out["stdout"], "");
    // Checked once without polling: the process has to be gone by the time the run is reported as
    // ended.
    EXPECT_FALSE(processRuns(QStringLiteral("sleep 4271")));
    EXPECT_TRUE(screenShows(*handle, QString::fromUtf8("└ 종료 코드 모름")));
    const std::vector<WorkLogEvent> entries = runEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].exitCode, std::nullopt);
    // Read before TearDown, which calls killRunning() again.
    EXPECT_EQ(tools->killRunningCalls(), 1);
}

TEST_F(RunToolsTest, RefusesBadInputAndSessionsItCannotRunIn)
{
    const auto handle = openShell();
    const Json noCommand = test::await(call("run_command", Json{{"session_id", toStd(handle->sessionId())}}));
    EXPECT_EQ(noCommand["structuredContent"]["error"], "입력이 맞지 않아요: command");
    const Json unknown = test::await(call("run_command", Json{{"session_id", "pane-999"}, {"command", "true"}}));
    EXPECT_EQ(unknown["structuredContent"]["code"], "SESSION_NOT_FOUND");

    // Typed into the session's own shell, which ends it. The handle's id is still known
    // afterwards, so the answer is SESSION_CLOSED and not the SESSION_NOT_FOUND of an id that
    // never existed.
    handle->write(QStringLiteral("exit\n"));
    ASSERT_TRUE(test::spinUntil([&] { return handle->state() == AiSessionState::closed; }));
    const Json closed =
        test::await(call("run_command", Json{{"session_id", toStd(handle->sessionId())}, {"command", "true"}}));
    EXPECT_EQ(closed["structuredContent"]["code"], "SESSION_CLOSED");
    EXPECT_TRUE(runEntries().empty());
}

} // namespace
} // namespace vt::run_tools_test
