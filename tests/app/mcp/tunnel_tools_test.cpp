// The tunnel tools over the real preview book (fake Cloudflare API, stand-in connector) and the
// tunnel request board; which previews an agent's approved request turned on is scripted.

#include "../tunnel/preview_fixture.h"
#include "app/mcp/mcp_protocol.h"
#include "app/mcp/mcp_tools.h"
#include "app/tunnel/tunnel_request_board.h"

#include <QSet>

#include <gtest/gtest.h>

namespace vt::tunnel_tools_test {
namespace {

using test::previews::s;

// The reference points into the argument, so a caller that passes a temporary has to copy the
// payload before the full expression ends.
const Json &payloadOf(const Json &result)
{
    return result["structuredContent"];
}

// Runs the tools as one agent, ai-1, and lets a test switch previews on the book, decide requests
// on the board, or mark a preview as the agent's own through aiOpened.
class TunnelTools : public test::previews::PreviewBookTest
{
protected:
    void SetUp() override
    {
        PreviewBookTest::SetUp();
        // The board is built on the base fixture's book, and the tools take raw pointers to both,
        // so the base setup runs first and the tools come last.
        board = std::make_unique<TunnelRequestBoard>(*book);
        tools = std::make_unique<McpTools>();
        tools->parts.previews = book.get();
        tools->parts.tunnels = board.get();
        tools->parts.clock = &clock;
        // Both hooks work on aiOpened, so a test marks a preview as opened by the agent by
        // inserting its id, and can see the tools drop that mark when the id disappears.
        tools->tunnelOpenedByAi = [this](const QString &id) { return aiOpened.contains(id); };
        tools->forgetAiTunnel = [this](const QString &id) { aiOpened.remove(id); };
        mcp::addHostCloudTools(*tools);
        mcp::registerWorkTools(*tools);
    }
    void TearDown() override
    {
        // Releases in reverse order of use: the tools point at the board and the book, and the
        // board refers to the book, so neither may outlive what it uses.
        tools.reset();
        board.reset();
        PreviewBookTest::TearDown();
    }

    // Blocks until the tool has answered, so it does not suit a wait that the test itself must
    // end. Returning by value copies the payload out of the awaited temporary.
    Json call(const char *tool, Json arguments)
    {
        return payloadOf(test::await(tools->call(s("ai-1"), QString::fromLatin1(tool), std::move(arguments),
                                                 AiState{true, false, true}, s("Claude"))));
    }
    Json request(const char *name, int port, const char *zone = "example.com")
    {
        return call("request_tunnel", {{"zone", zone}, {"name", name}, {"port", port}});
    }

    std::unique_ptr<TunnelRequestBoard> board;
    std::unique_ptr<McpTools> tools;
    QSet<QString> aiOpened;
};

// Follows request_tunnel through its outcomes: refused with nothing filed, filed as pending,
// matched to a request already pending, and answered with no change because the preview is already
// on.
TEST_F(TunnelTools, RequestsAreFiledOnceAndCheckedAgainstThePreviews)
{
    EXPECT_EQ(request("dev", 3000)["code"], "TUNNELS_UNAVAILABLE"); // no Cloudflare account yet
    link();
    // create leaves the preview switched off, which is why the same name and port can still be
    // requested below until enable is called.
    const Preview dev = create("dev", 3000);

    // Each row breaks one rule and keeps the other values valid, so the code shows which check
    // answered. Ports 0 and 65536 lie just outside the range. DEV matches the existing dev after
    // lower-casing, and is refused because port 4000 differs from its 3000.
    const struct {
        const char *name;
        int port;
        const char *zone;
        const char *code;
        const char *error;
    } refused[] = {
        {"", 3000, "example.com", "INVALID_INPUT",
         "입력이 맞지 않아요: name(한 단계 이름 — 영문 소문자 · 숫자 · - · 도메인 루트는 사람만)"},
        {" ", 3000, "example.com", "INVALID_INPUT",
         "입력이 맞지 않아요: name(한 단계 이름 — 영문 소문자 · 숫자 · - · 도메인 루트는 사람만)"},
        {"a.b", 3000, "example.com", "INVALID_INPUT",
         "입력이 맞지 않아요: name(한 단계 이름 — 영문 소문자 · 숫자 · - · 도메인 루트는 사람만)"},
        {"app", 0, "example.com", "INVALID_INPUT", "입력이 맞지 않아요: port(1 ~ 65535)"},
        {"app", 65536, "example.com", "INVALID_INPUT", "입력이 맞지 않아요: port(1 ~ 65535)"},
        {"app", 3000, "old.net", "ZONE_NOT_FOUND", "터널에 쓸 수 있는 존이 아니에요."},
        {"DEV", 4000, "example.com", "TUNNEL_EXISTS", "dev.example.com 는 이미 포트 3000 로 있어요."},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        const Json answer = request(c.name, c.port, c.zone);
        EXPECT_EQ(answer["code"], c.code);
        EXPECT_EQ(answer["error"], c.error);
    }
    // No refusal left anything behind, so the count of 2 further down comes from the dev and app
    // requests alone.
    EXPECT_EQ(board->count(), 0);

    // A switched-off preview is asked for like a new one; asking again gives the same request.
    const Json first = request("dev", 3000);
    EXPECT_EQ(first["state"], "pending");
    EXPECT_EQ(first["url"], "https://dev.example.com");
    EXPECT_TRUE(
        QRegularExpression(s("^tun-[0-9a-f]{8}$")).match(toQString(first["request_id"].get<std::string>())).hasMatch());
    // The name is trimmed and lower-cased before the lookup, so " Dev " finds the pending dev
    // request instead of filing a second one.
    EXPECT_EQ(request(" Dev ", 3000)["request_id"], first["request_id"]);
    const Json other = request("app", 5000, "EXAMPLE.COM");
    EXPECT_NE(other["request_id"], first["request_id"]);
    EXPECT_EQ(other["url"], "https://app.example.com");
    // Fatal on a wrong count, because the next lines index the list. Entries come in filing order,
    // dev and then app, and off is false for a request to switch a tunnel on.
    ASSERT_EQ(board->count(), 2);
    EXPECT_FALSE(board->pending()[0]->off);
    EXPECT_EQ(board->pending()[1]->hostname, s("app.example.com"));

    // Switches the preview on directly in the book, past the board. The same request now reports
    // the running tunnel with changed false and files nothing; the earlier dev request stays
    // pending, so the count remains 2.
    test::await(book->enable(dev));
    EXPECT_EQ(
        request("dev", 3000),
        (Json{{"changed", false}, {"tunnel_id", toStd(dev.id)}, {"url", "https://dev.example.com"}, {"port", 3000}}));
    EXPECT_EQ(board->count(), 2);
}

// Sets up the three cases disable_tunnel tells apart: mine is on and marked as the agent's, person
// is on without the mark, and idle was never switched on.
TEST_F(TunnelTools, AnAgentsTunnelGoesOffAtOnceAPersonsOneByRequest)
{
    link();
    const Preview mine = create("mine", 3000);
    const Preview person = create("person", 4000);
    const Preview idle = create("idle", 5000);
    test::await(book->enable(mine));
    test::await(book->enable(person));
    aiOpened.insert(mine.id);

    const Json listed = call("list_tunnels", Json::object());
    EXPECT_EQ(listed["connected"], true);
    ASSERT_EQ(listed["tunnels"].size(), 3u);
    // Compares the whole object, so a field added to, dropped from or renamed in the listing fails
    // here. The entries follow the order in which the previews were created above.
    EXPECT_EQ(listed["tunnels"][0], (Json{{"tunnel_id", toStd(mine.id)},
                                          {"name", "mine"},
                                          {"url", "https://mine.example.com"},
                                          {"port", 3000},
                                          {"enabled", true},
                                          {"status", "working"},
                                          {"opened_by_ai", true}}));
    EXPECT_EQ(listed["tunnels"][1]["opened_by_ai"], false);
    EXPECT_EQ(listed["tunnels"][2]["status"], "off");

    EXPECT_EQ(call("disable_tunnel", {{"tunnel_id", "nope"}})["code"], "TUNNEL_NOT_FOUND");
    // Switching off what is already off succeeds with changed false. It neither logs nor files
    // anything, which the single log event and the single board entry below confirm.
    EXPECT_EQ(call("disable_tunnel", {{"tunnel_id", toStd(idle.id)}}),
              (Json{{"state", "off"}, {"changed", false}, {"tunnel_id", toStd(idle.id)}}));

    // The agent's own tunnel needs no approval: the same call switches it off in the book, removes
    // its id from aiOpened through forgetAiTunnel and logs the agent as the actor.
    EXPECT_EQ(call("disable_tunnel", {{"tunnel_id", toStd(mine.id)}}),
              (Json{{"state", "off"}, {"tunnel_id", toStd(mine.id)}, {"url", "https://mine.example.com"}}));
    EXPECT_FALSE(current(mine.id).enabled);
    EXPECT_FALSE(aiOpened.contains(mine.id));
    const std::vector<WorkLogEvent> off = logged(WorkLogType::previewOff);
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off[0].actor, WorkLogActor::ai(s("ai-1"), s("Claude")));

    // Without the mark in aiOpened the call only files a request, so the preview stays enabled
    // until a person decides.
    const Json asked = call("disable_tunnel", {{"tunnel_id", toStd(person.id)}, {"reason", "done"}});
    EXPECT_EQ(asked["state"], "pending");
    EXPECT_EQ(asked["hint"], "사람이 켠 터널이라 AI 패널 카드에서 확인이 필요해요. get_work_request {request_id, "
                             "wait_seconds: 50} 로 기다리세요.");
    EXPECT_TRUE(current(person.id).enabled);
    ASSERT_EQ(board->count(), 1);
    EXPECT_TRUE(board->pending()[0]->off);
    EXPECT_EQ(board->pending()[0]->hostname, s("person.example.com"));
    // This call gives no reason, unlike the first, and still gets the same request, so the reason
    // plays no part in the match.
    EXPECT_EQ(call("disable_tunnel", {{"tunnel_id", toStd(person.id)}})["request_id"], asked["request_id"]);
}

TEST_F(TunnelTools, AnAgentFollowsItsOwnRequestsUntilTheyEnd)
{
    link();
    // Returns the task without awaiting it, so a test can act on the board while the wait is still
    // open.
    const auto status = [this](const std::string &id, int wait = 0) {
        return tools->call(s("ai-1"), s("get_work_request"), Json{{"request_id", id}, {"wait_seconds", wait}},
                           AiState{true, false, true}, s("Claude"));
    };
    // The auto return type drops the reference and yields a copy; a reference would point into the
    // awaited temporary, which is gone once the lambda returns.
    const auto now = [&](const std::string &id) { return payloadOf(test::await(status(id))); };
    const std::string id = request("dev", 3000)["request_id"];
    EXPECT_EQ(now(id), (Json{{"request_id", id}, {"state", "pending"}}));

    // A wait answers once the person decided.
    std::optional<Json> answer;
    // Starts the wait before the decision and drains events, so the empty answer shows that the
    // call is really waiting and that the rejection is what ends it.
    QCoro::connect(status(id, 50), board.get(), [&answer](Json result) { answer = payloadOf(result); });
    test::drainEvents();
    EXPECT_FALSE(answer);
    board->reject(toQString(id));
    ASSERT_TRUE(test::spinUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, (Json{{"request_id", id}, {"state", "rejected"}}));

    // A switch that could not be made ends failed with its problem.
    const QString failed =
        board->submit(s("ai-1"), s("Claude"), s("gone.example.com"), true, 3000, std::nullopt, {}).id;
    test::await(board->approve(failed));
    EXPECT_EQ(
        now(toStd(failed)),
        (Json{{"request_id", toStd(failed)}, {"state", "ended"}, {"result", "failed"}, {"error", "missing preview"}}));

    // One id is a real request of another agent and the other is well formed but was not filed
    // here. Both get the same code, so the answer does not reveal that the first exists.
    const QString theirs = board->submit(s("ai-2"), s("Other"), s("x.example.com"), false, 4000, std::nullopt, {}).id;
    for (const std::string &other : {toStd(theirs), std::string("tun-00000000")})
        EXPECT_EQ(now(other)["code"], "REQUEST_NOT_FOUND") << other;
}

} // namespace
} // namespace vt::tunnel_tools_test
