// The work request tools over a signed-in app's host book and work log and a real work board on
// the fake clock.

#include "app/agents/work_board.h"
#include "app/hosts/host_book.h"
#include "app/logs/work_log_book.h"
#include "app/mcp/mcp_protocol.h"
#include "app/mcp/mcp_tools.h"
#include "data/local/io_local_files.h"
#include "support/app_instance.h"
#include "support/async.h"
#include "support/fake_clock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vt::work_tools_test {
namespace {

using namespace std::chrono_literals;

// Decodes UTF-8 because expected texts contain Korean and the middle dot, which a Latin-1
// conversion would garble.
QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

const Json &payloadOf(const Json &result)
{
    return result["structuredContent"];
}

// Starts from a request that passes every check, then replaces whole top-level keys with those in
// extra. For example, an extra with an empty steps array gives empty steps, not the default "a",
// so a test changes just the field it is about.
Json asked(Json extra = Json::object())
{
    Json out{{"host_ids", {"local"}}, {"purpose", "p"}, {"steps", {"a"}}, {"rollback", "r"}};
    out.update(extra);
    return out;
}

// Calls go through start, which hands back the open task, or through call, which awaits it. Time
// moves only when a test advances the fake clock, so limits and remaining seconds can be checked
// exactly.
class WorkTools : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, while TearDown still runs and resets pointers
        // that are then null.
        ASSERT_TRUE(service.start());
        app = std::make_unique<test::AppInstance>(service, browser, clock);
        app->startWithNewVault();
        // The log book belongs to the app, so the board and the tools can be given it only after
        // the app has been created.
        board.logs = app->logs.get();
        tools = std::make_unique<McpTools>(app->hosts.get(), nullptr, &board);
        tools->parts.logs = app->logs.get();
        tools->parts.localFiles = &files;
        tools->parts.clock = &clock;
        mcp::registerWorkTools(*tools);
    }
    void TearDown() override
    {
        // The tools hold raw pointers to the app's hosts and logs, so they go before the app does.
        tools.reset();
        app.reset();
    }

    QCoro::Task<Json> start(const char *tool, Json arguments, const char *aiId = "ai-1")
    {
        return tools->call(s(aiId), QString::fromLatin1(tool), std::move(arguments), AiState{true, false, true},
                           s("Claude"));
    }
    // Only for calls that answer without the test moving the clock or deciding something; use
    // waitOn for the others.
    Json call(const char *tool, Json arguments, const char *aiId = "ai-1")
    {
        return payloadOf(test::await(start(tool, std::move(arguments), aiId)));
    }
    QString file(const char *aiId = "ai-1")
    {
        const Json filed = call("request_work", asked(), aiId);
        return toQString(filed["request_id"].get<std::string>());
    }
    // Starts a wait and answers into `answer` once it returns.
    void waitOn(const QString &id, qint64 seconds, std::optional<Json> &answer)
    {
        QCoro::Task<Json> waiting =
            start("get_work_request", Json{{"request_id", toStd(id)}, {"wait_seconds", seconds}});
        // The callback writes through the reference, so answer must live until the wait ends.
        // Draining the events lets the call reach its wait before the test acts.
        QCoro::connect(std::move(waiting), &board, [&answer](Json result) { answer = payloadOf(result); });
        test::drainEvents();
    }

    test::LocalAccountService service;
    test::FakeBrowser browser;
    test::FakeClock clock;
    std::unique_ptr<test::AppInstance> app;
    // Must stay below clock, which it takes at construction. The lambda supplies the minutes used
    // when a request names none, hence the 30 expected in the first test.
    WorkBoard board{clock, [] { return 30; }};
    IoLocalFiles files;
    std::unique_ptr<McpTools> tools;
};

// Covers request_work: the defaults, the input checks with their exact messages, an unknown host,
// and how a linked folder is stored.
TEST_F(WorkTools, FilesARequestAndRejectsBadInputWithoutFilingAnything)
{
    const Json filed = call("request_work", asked());
    EXPECT_TRUE(filed["request_id"].get<std::string>().starts_with("wr-"));
    EXPECT_EQ(filed["state"], "pending");
    EXPECT_EQ(filed["minutes"], 30);
    // A whole number written as a float is accepted, while 2.5 in the table below is refused.
    EXPECT_EQ(call("request_work", asked({{"minutes", 2.0}}))["minutes"], 2);

    QTemporaryDir allowed;
    QTemporaryDir links;
    const QString sshDir = allowed.path() + s("/.ssh");
    ASSERT_TRUE(QDir().mkpath(sshDir));
    // Each row overrides one field of the valid request. A null text stands for the long
    // local_root message that three rows share. One blank step spoils the whole list, and minutes
    // of 0 and 200 fall outside 1 to 120, while 2.5 fails earlier with the bare field name.
    const struct {
        Json extra;
        const char *text;
    } rejected[] = {
        {{{"host_ids", Json::array()}}, "host_ids 가 비었어요"},
        {{{"steps", {"a", "  "}}}, "steps 가 비었어요"},
        {{{"steps", Json::array()}}, "steps 가 비었어요"},
        {{{"minutes", 2.5}}, "minutes"},
        {{{"minutes", 200}}, "minutes 는 1 ~ 120"},
        {{{"minutes", 0}}, "minutes 는 1 ~ 120"},
        {{{"local_root", toStd(QDir::homePath())}}, nullptr},
        {{{"local_root", "/"}}, nullptr},
        {{{"local_root", toStd(sshDir)}}, nullptr},
        {{{"kestrow", "p"}}, "kestrow"},
        {{{"kestrow", {{"project", "-x"}}}}, "kestrow.project"},
        {{{"kestrow", {{"project", "p"}, {"round", 3}}}}, "kestrow.round(배포 회차 DEP-n)"},
    };
    // Two requests are already pending from above, so the later check compares with this count
    // instead of zero.
    const std::size_t before = board.pending().size();
    for (const auto &c : rejected) {
        const Json out = call("request_work", asked(c.extra));
        EXPECT_EQ(out["code"], "INVALID_INPUT") << c.extra.dump();
        const std::string text =
            c.text ? std::string(c.text) : "local_root(이 기기에 있는 폴더의 절대 경로 · 홈 · / · .ssh 같은 곳은 안 됨)";
        EXPECT_EQ(out["error"], "입력이 맞지 않아요: " + text) << c.extra.dump();
    }
    // One unknown host refuses the whole request, even though local is valid; nothing is filed for
    // the known one.
    EXPECT_EQ(call("request_work", asked({{"host_ids", {"local", "h-none"}}}))["code"], "HOST_NOT_FOUND");
    EXPECT_EQ(board.pending().size(), before);

    // A link to an allowed folder: the request keeps where it leads.
    const QString link = links.path() + s("/work");
    ASSERT_TRUE(QFile::link(allowed.path(), link));
    // The stored root is the resolved target, not the link path. The expected value is made
    // canonical as well, since the temporary directory may itself be reached through a link.
    const Json linked = call("request_work", asked({{"local_root", toStd(link)}}));
    const WorkRequest *request = board.byId(toQString(linked["request_id"].get<std::string>()));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->uploadRoot, QDir(allowed.path()).canonicalPath());
}

// Checks what ends a wait in get_work_request: a decision, an extension or the time limit, but not
// the mere drop in remaining time.
TEST_F(WorkTools, WaitsForTheDecisionNotForTimePassing)
{
    const QString id = file();

    // Approval ends the wait.
    std::optional<Json> answer;
    waitOn(id, 50, answer);
    EXPECT_FALSE(answer);
    board.approve(id);
    ASSERT_TRUE(test::spinUntil([&] { return answer.has_value(); }));
    EXPECT_EQ((*answer)["state"], "active");
    EXPECT_TRUE((*answer)["until"].get<std::string>().ends_with("Z"));
    // The clock has not moved since the approval, so all 30 minutes are left.
    EXPECT_EQ((*answer)["remaining_seconds"], 30 * 60);

    // On active work the minutes ticking away do not answer; an extension does.
    answer.reset();
    waitOn(id, 50, answer);
    // Steps one second at a time and drains after each, so an answer triggered by any tick would
    // show up. The 45 seconds stay below the 50 second limit, which would otherwise end the wait
    // by itself.
    for (int i = 0; i < 45; ++i) {
        clock.advance(1s);
        test::drainEvents();
    }
    EXPECT_FALSE(answer);
    board.extend(id, 10);
    ASSERT_TRUE(test::spinUntil([&] { return answer.has_value(); }));
    // 30 minutes plus the 10 added make 2400 seconds, less the 45 that passed: 2355.
    EXPECT_EQ((*answer)["remaining_seconds"], 40 * 60 - 45);

    // 999 waits 50 s at most; a negative wait answers at once.
    answer.reset();
    waitOn(id, 999, answer);
    // Stops one second short of the cap to show the wait is still open; the next second makes 50
    // and ends it.
    clock.advance(49s);
    test::drainEvents();
    EXPECT_FALSE(answer);
    clock.advance(1s);
    ASSERT_TRUE(test::spinUntil([&] { return answer.has_value(); }));
    // Nothing advances the clock during this call, so it can return only if the negative value is
    // not waited on.
    EXPECT_EQ(call("get_work_request", Json{{"request_id", toStd(id)}, {"wait_seconds", -5}})["state"], "active");
}

// Takes one request from pending through active to ended with request_more_time and report_result,
// then tries ids that are not the caller's and results without a request.
TEST_F(WorkTools, MoreTimeAndResults)
{
    const QString pending = file();
    const Json id{{"request_id", toStd(pending)}};
    // The missing minutes are reported although the request is not active either, so input is
    // checked before state. With valid minutes, the next call gets as far as the state check.
    EXPECT_EQ(call("request_more_time", Json{{"request_id", toStd(pending)}, {"reason", "r"}})["error"],
              "입력이 맞지 않아요: minutes 는 1 ~ 120");
    EXPECT_EQ(call("request_more_time", Json{{"request_id", toStd(pending)}, {"minutes", 10}, {"reason", "r"}})["code"],
              "REQUEST_NOT_ACTIVE");
    // ABCDEF1 has an allowed length of 7 and fails only for its capitals; the same digits in lower
    // case are accepted below.
    EXPECT_EQ(call("report_result", Json{{"summary", "s"}, {"success", true}, {"commit", "ABCDEF1"}})["error"],
              "입력이 맞지 않아요: commit(7~40자 16진)");
    EXPECT_EQ(call("report_result", Json{{"summary", "s"}, {"success", "yes"}})["error"],
              "입력이 맞지 않아요: success");

    // A pending request keeps its state; an active one ends as reported.
    const Json kept = call("report_result", Json{{"summary", "s"}, {"success", true}, {"request_id", toStd(pending)}});
    EXPECT_EQ(kept, (Json{{"recorded", true}, {"request_id", toStd(pending)}, {"state", "pending"}}));
    board.approve(pending);
    // The pending state here belongs to the extension, which a person still has to decide, not to
    // the work, which is already active. The poll that follows shows it under more_time.
    EXPECT_EQ(call("request_more_time", Json{{"request_id", toStd(pending)}, {"minutes", 10}, {"reason", "r"}}),
              (Json{{"request_id", toStd(pending)}, {"state", "pending"}}));
    EXPECT_EQ(call("get_work_request", id)["more_time"], (Json{{"minutes", 10}, {"state", "pending"}}));
    const Json ended =
        call("report_result",
             Json{{"summary", "done"}, {"success", true}, {"request_id", toStd(pending)}, {"commit", "abcdef1"}});
    EXPECT_EQ(ended,
              (Json{{"recorded", true}, {"request_id", toStd(pending)}, {"state", "ended"}, {"commit", "abcdef1"}}));
    // An ended request can still be looked up, and ended_by tells that the agent's own report
    // closed it.
    EXPECT_EQ(call("get_work_request", id)["ended_by"], "reported");
    // The commit is appended to the summary in the stored result, so "done" with abcdef1 becomes
    // one text.
    EXPECT_EQ(board.byId(pending)->result, s("done · 커밋 abcdef1"));

    // Another AI's live request and the other boards' ids are not the caller's.
    const QString theirs = file("ai-2");
    test::await(app->logs->syncNow());
    // Another agent's real request and ids with other prefixes all get the same answer, so the
    // caller cannot tell which of them exist.
    for (const QString &other : {theirs, s("dns-00000000"), s("tun-00000000"), s("hk-00000000")})
        EXPECT_EQ(call("get_work_request", Json{{"request_id", toStd(other)}})["code"], "REQUEST_NOT_FOUND")
            << other.toStdString();
    EXPECT_EQ(call("report_result", Json{{"summary", "s"}, {"success", true}, {"request_id", toStd(theirs)}})["code"],
              "REQUEST_NOT_FOUND");

    // Without a request the result is logged for the caller; without a log nothing is claimed.
    EXPECT_EQ(call("report_result", Json{{"summary", "s"}, {"success", false}}), (Json{{"recorded", true}}));
    // Kept to the end because the tools have no log from here on. The answer is then recorded
    // false alone, without echoing the valid commit.
    tools->parts.logs = nullptr;
    EXPECT_EQ(call("report_result", Json{{"summary", "s"}, {"success", true}, {"commit", "abcdef1"}}),
              (Json{{"recorded", false}}));
}

} // namespace
} // namespace vt::work_tools_test
