/*
 * Drives an McpHub from both of its ends: a fake transport feeds it connections and lines, and a
 * fake tool set, a scripted pairing prompt and a store that can fail stand behind it. Text goes in
 * through the transport's signal, and the hub's replies, closes and handled marks are recorded
 * there in order for the tests to compare. The paired AIs live in a real SQL store in a temporary
 * directory, so memory and disk can be checked against each other. Much of the hub's work finishes
 * on the event loop, so tests drain or spin it before they look.
 */
#include "app/mcp/mcp_hub.h"

#include "app/logs/work_log_book.h"
#include "app/mcp/mcp_protocol.h"
#include "data/local/local_database.h"
#include "data/local/sql_paired_ai_store.h"
#include "support/app_instance.h"
#include "support/async.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace vt {
namespace mcp_hub_test {

// The runner's end as the hub sees it: the test opens connections and sends lines; what the hub
// sends and closes is recorded.
class FakeTransport : public McpTransport
{
public:
    // As a coroutine it keeps the exception inside the task, so the failure reaches the hub when
    // it awaits the start, not at the call itself.
    QCoro::Task<McpTransportStart> start() override
    {
        if (failStart)
            throw std::runtime_error("no runner");
        co_return McpTransportStart{std::nullopt,
                                    QStringLiteral("/opt/vt/velmar-term-mcp"),
                                                   QStringLiteral("/home/u/.local/share/velmar-term/run/mcp.sock")};
    }
    void send(qint64 id, const QString &line) override { sent.append({id, line}); }
    void close(qint64 id) override { closed.append(id); }
    void handled(qint64 id) override { done.append(id); }

    // Tests look at the hub's connections and at `closed` right after this returns, without
    // draining events, so the hub has to act on the opening during the signal. With `helperOk`
    // false the peer doesn't count as the app's helper.
    void open(qint64 id, ExecInfo parent = client(), bool helperOk = true)
    {
        Q_EMIT received(McpOpened{id, McpPeer{helperOk, std::move(parent)}});
    }
    void line(qint64 id, const QString &text) { Q_EMIT received(McpLine{id, text}); }
    void end(qint64 id) { Q_EMIT received(McpClosed{id}); }

    // Equal path and hash make two connections the same executable to the hub. Tests change one of
    // the two to get a client it hasn't met. The name shown to the person is the last part of the
    // path, here "claude".
    static ExecInfo client()
    {
        ExecInfo info;
        info.path = QStringLiteral("/usr/local/bin/claude");
        info.sha256 = QString(64, QLatin1Char('a'));
        return info;
    }
    // The lines sent to `id`, parsed.
    QList<Json> repliesTo(qint64 id) const
    {
        // Parses everything sent so far at each call and keeps the sending order, so an index into
        // the result is the position of the reply on that connection.
        QList<Json> out;
        for (const auto &[to, text] : sent)
            if (to == id)
                out.append(parseJson(text));
        return out;
    }

    // Has to be set before the hub starts, because it is read once in `start`.
    bool failStart = false;
    QList<QPair<qint64, QString>> sent;
    QList<qint64> closed;
    QList<qint64> done; // one id per line the hub finished with
};

// Tools that answer with their name; "slow" waits until released, "boom" throws.
class FakeTools : public McpToolSet
{
public:
    // Lists one tool only, yet the hub passes list_hosts, list_sessions and run_command on to
    // `call`. Its check for unknown tools therefore doesn't depend on this list.
    Json toolDefs() const override { return Json::array({Json{{"name", "get_status"}}}); }
    QString resourceText(const QString &uri) const override { return QStringLiteral("text of ") + uri; }
    QString guide() const override { return QStringLiteral("# guide\n"); }
    // This count and the next differ from each other and from zero, so a status that mixes them
    // up, or shows them to an unpaired client, is noticed.
    int mySessionCount(const QString &) const override { return 2; }
    int activeWorkRequests(const QString &) const override { return 1; }
    QCoro::Task<Json> call(QString aiId, QString tool, Json arguments, AiState, QString) override
    {
        // Recorded before anything can throw or wait, so `calls` counts the calls that were
        // started, not those that finished.
        calls << tool;
        // In the names used here, run_command is the tool that throws and list_sessions the one
        // that waits.
        if (tool == QLatin1String("run_command"))
            throw std::runtime_error("tool failed");
        if (tool == QLatin1String("list_sessions")) {
            // Holds its own share of the gate, so a call that is already waiting keeps its gate
            // when a test puts a new one into `slow`.
            std::shared_ptr<Completer<void>> gate = slow;
            auto waiting = gate->wait();
            co_await waiting;
        }
        // Echoes the AI id and the arguments, which lets a test see what the hub passed on.
        co_return toolOk(Json{{"tool", toStd(tool)}, {"ai", toStd(aiId)}, {"arguments", arguments}});
    }

    QStringList calls;
    std::shared_ptr<Completer<void>> slow = std::make_shared<Completer<void>>();
};

// Answers pairing questions as the test says: allow, deny, or hold until released.
class ScriptedPrompt : public PairingPrompt
{
public:
    enum class Answer { allow, deny, hold };
    QCoro::Task<bool> ask(QString clientName, std::shared_ptr<const Completer<void>>, ExecInfo) override
    {
        // Recorded before any wait, so a question that is still open already counts as asked.
        asked << clientName;
        if (answer == Answer::hold) {
            // While holding, the outcome is the value that `held` is completed with, and `answer`
            // is not looked at again.
            auto waiting = held->wait();
            const bool result = co_await waiting;
            co_return result;
        }
        co_return answer == Answer::allow;
    }

    Answer answer = Answer::allow;
    QStringList asked;
    std::shared_ptr<Completer<bool>> held = std::make_shared<Completer<bool>>();
};

// The real store, with writes that fail while the test says so.
class FailingStore : public PairedAiStore
{
public:
    explicit FailingStore(PairedAiStore &inner)
        : m_inner(inner)
    {
    }
    QCoro::Task<std::vector<PairedAi>> all() override { return m_inner.all(); }
    QCoro::Task<> put(PairedAi ai) override
    {
        // Each failure uses up one count: with failPuts = 1 the first put throws and the second
        // reaches the real store. The record is never handed to the inner store when it throws.
        if (failPuts > 0) {
            --failPuts;
            // The failure comes back from the database thread, as a real one would.
            auto reading = m_inner.all();
            co_await reading;
            throw std::runtime_error("disk full");
        }
        auto storing = m_inner.put(std::move(ai));
        co_await storing;
    }
    QCoro::Task<> remove(QString id) override { return m_inner.remove(std::move(id)); }
    QCoro::Task<> clear() override { return m_inner.clear(); }

    int failPuts = 0;

private:
    PairedAiStore &m_inner;
};

// Builds one request line. A null `id` is written out as "id":null, which is still a request. A
// notification has no id member at all, so tests write those by hand. A null `params` leaves the
// member out.
QString request(const char *method, const Json &id = 1, const Json &params = nullptr)
{
    Json message = Json::object();
    message["jsonrpc"] = "2.0";
    message["id"] = id;
    message["method"] = method;
    if (!params.is_null())
        message["params"] = params;
    return dumpJsonText(message);
}

class McpHubTest : public ::testing::Test
{
protected:
    // The database must be open before the hub starts on its store. No prompt is set here, so a
    // test in which the person should be asked has to set `hub.prompt` itself.
    void SetUp() override
    {
        test::await(db.open());
        hub.tools = &tools;
        test::await(hub.start());
    }

    // Sends `line` on connection `id` and returns what came back to it meanwhile.
    QList<Json> exchange(qint64 id, const QString &line)
    {
        // Remembers how many replies there were, so that only the new ones are returned. A late
        // reply to an earlier line would be among them, so tests with calls still open send
        // through the transport directly.
        const qsizetype before = transport.repliesTo(id).size();
        transport.line(id, line);
        test::drainEvents(20);
        return transport.repliesTo(id).mid(before);
    }
    // For lines that must get exactly one reply. With none it records the failure and returns a
    // null Json, so `first()` is not called on an empty list.
    Json reply(qint64 id, const QString &line)
    {
        const QList<Json> replies = exchange(id, line);
        EXPECT_EQ(replies.size(), 1) << line.toStdString();
        return replies.isEmpty() ? Json() : replies.first();
    }
    // get_status is answered whether or not the client is paired. It is also a message like any
    // other, so on an unpaired connection with a prompt set it may put the question to the person.
    Json status(qint64 id)
    {
        const Json r = reply(id, request("tools/call", 7, Json{{"name", "get_status"}}));
        return r["result"]["structuredContent"];
    }

    // The declaration order is a chain of borrowing: the database file lies in `dir`, `sql` uses
    // `db`, `store` wraps `sql`, and the hub refers to the transport and store. The hub comes last
    // so that it is destroyed first.
    QTemporaryDir dir;
    LocalDatabase db{dir.filePath(QStringLiteral("velmar_term.sqlite"))};
    SqlPairedAiStore sql{db};
    FailingStore store{sql};
    FakeTransport transport;
    FakeTools tools;
    McpHubState state{false, QStringLiteral("staging"), true};
    // The function reads `state` at each call, so a test can change the fixture's value and see it
    // in the next answer.
    McpHub hub{transport, store, [this] { return state; }};
};

TEST_F(McpHubTest, StartKeepsTheHelperPathAndATransportFailureBecomesTheStartError)
{
    EXPECT_EQ(hub.helperPath(), QStringLiteral("/opt/vt/velmar-term-mcp"));
    EXPECT_EQ(hub.startError(), std::nullopt);

    // A second hub on its own transport. Awaiting its start must return normally, with the
    // exception's text kept as the start error and no helper path.
    FakeTransport failing;
    failing.failStart = true;
    McpHub other(failing, store, [] { return McpHubState{}; });
    test::await(other.start());
    EXPECT_EQ(other.helperPath(), std::nullopt);
    EXPECT_EQ(other.startError(), QStringLiteral("no runner"));
}

// Replies are compared as whole texts, so key order and extra members count. Ids come back in the
// type they had, be it a number, 8.5, "t" or null. A line that can't be taken as one message,
// including a batch or one with array params, answers with id null even if it carried an id such
// as 6.
TEST_F(McpHubTest, ProtocolAnswersAndErrors)
{
    transport.open(1);
    struct Case {
        const char *name;
        QString line;
        const char *expected; // the whole reply; null: no reply at all
    } cases[] = {
        {"unknown method", request("foo/bar"),
         R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"Method not found: foo/bar"}})"},
        {"arguments not an object",
         request("tools/call", 2, Json{{"name", "list_hosts"}, {"arguments", Json::array()}}),
         R"({"jsonrpc":"2.0","id":2,"error":{"code":-32602,"message":"arguments must be an object"}})"},
        {"no tool name", request("tools/call", 3, Json::object()),
         R"({"jsonrpc":"2.0","id":3,"error":{"code":-32602,"message":"Unknown tool: null"}})"},
        {"unknown tool", request("tools/call", "t", Json{{"name", "rm_rf"}}),
         R"({"jsonrpc":"2.0","id":"t","error":{"code":-32602,"message":"Unknown tool: rm_rf"}})"},
        {"unknown resource", request("resources/read", 4, Json{{"uri", "velmar-term://nope"}}),
         R"({"jsonrpc":"2.0","id":4,"error":{"code":-32002,"message":"Resource not found","data":{"uri":"velmar-term://nope"}}})"},
        {"a batch",
         QStringLiteral(R"([{"jsonrpc":"2.0","id":5,"method":"ping"}])"),
                        R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})"},
         {"not JSON",
          QStringLiteral("{nope"), R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})"},
          {"params not an object",
           QStringLiteral(R"({"jsonrpc":"2.0","id":6,"method":"ping","params":[]})"),
                          R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})"},
           {"unsupported stated version",
            request("ping", 7, Json{{"_meta", {{"io.modelcontextprotocol/protocolVersion", "1999-01-01"}}}}),
            R"({"jsonrpc":"2.0","id":7,"error":{"code":-32022,"message":"Unsupported protocol version","data":{"supported":["2026-07-28","2025-11-25","2025-06-18","2025-03-26","2024-11-05"],"requested":"1999-01-01"}}})"},
           {"current version",
            request("ping", 8.5, Json{{"_meta", {{"io.modelcontextprotocol/protocolVersion", "2026-07-28"}}}}),
            R"({"jsonrpc":"2.0","id":8.5,"result":{"resultType":"complete"}})"},
           {"id null is a request", request("ping", nullptr), R"({"jsonrpc":"2.0","id":null,"result":{}})"},
           {"notification of an unknown method", QStringLiteral(R"({"jsonrpc":"2.0","method":"foo/bar"})"), nullptr},
            {"a response from the client", QStringLiteral(R"({"jsonrpc":"2.0","id":9,"result":{}})"), nullptr},
             {"method not a text", QStringLiteral(R"({"jsonrpc":"2.0","id":10,"method":5})"), nullptr},
              {"client info not an object",
               request("ping", 11, Json{{"_meta", {{"io.modelcontextprotocol/clientInfo", "x"}}}}), nullptr},
            };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<Json> replies = exchange(1, c.line);
        // Silence is a result too: notifications, a client's own responses and messages with a
        // malformed method or client info must bring nothing back.
        if (!c.expected) {
            EXPECT_TRUE(replies.isEmpty());
            continue;
        }
        ASSERT_EQ(replies.size(), 1);
        EXPECT_EQ(dumpJsonText(replies.first()), QString::fromUtf8(c.expected));
    }
}

TEST_F(McpHubTest, InitializeDiscoverAndListsFollowTheStatedVersion)
{
    transport.open(1);
    // Each call runs a full initialize on the same connection, so the version can be negotiated
    // more than once.
    const auto init = [&](const char *asked) {
        return reply(1, request("initialize", 1,
                                Json{{"protocolVersion", asked},
                                     {"clientInfo", {{"name", "claude-code"}, {"version", "1"}}}}))["result"];
    };
    // The newest version isn't offered through initialize: asking for 2026-07-28 gives 2025-11-25,
    // while an older supported one is returned as asked.
    const Json first = init("2026-07-28");
    EXPECT_EQ(first["protocolVersion"], "2025-11-25");
    EXPECT_EQ(init("2025-03-26")["protocolVersion"], "2025-03-26");
    EXPECT_EQ(dumpJsonText(first["serverInfo"]), QStringLiteral(R"({"name":"velmar-term","version":"0.3.3"})"));
    EXPECT_EQ(dumpJsonText(first["capabilities"]), QStringLiteral(R"({"tools":{"listChanged":true},"resources":{}})"));
    EXPECT_EQ(first["instructions"], "# guide\n");
    // `clientName` comes from the client's own clientInfo, unlike the name in the pairing
    // question, which comes from its executable.
    EXPECT_EQ(hub.connections().first()->clientName, QStringLiteral("claude-code"));

    // This request states no version, so resultType is absent, but the cache fields of discover
    // are there all the same.
    const Json discover = reply(1, request("server/discover"))["result"];
    EXPECT_FALSE(discover.contains("resultType"));
    EXPECT_EQ(discover["ttlMs"], 0);
    EXPECT_EQ(discover["cacheScope"], "public");
    EXPECT_EQ(discover["supportedVersions"].size(), 5u);
    EXPECT_EQ(discover["_meta"]["io.modelcontextprotocol/serverInfo"]["version"], "0.3.3");

    // A version stated in `_meta` applies to that request alone. tools/list with it carries
    // resultType and the cache fields, and the resources/list after it, sent without one, has no
    // ttlMs.
    const Json modern{{"_meta", {{"io.modelcontextprotocol/protocolVersion", "2026-07-28"}}}};
    const Json tools = reply(1, request("tools/list", 2, modern))["result"];
    EXPECT_EQ(
        dumpJsonText(tools),
        QStringLiteral(R"({"resultType":"complete","tools":[{"name":"get_status"}],"ttlMs":0,"cacheScope":"public"})"));
    const Json resources = reply(1, request("resources/list"))["result"];
    EXPECT_FALSE(resources.contains("ttlMs"));
    ASSERT_EQ(resources["resources"].size(), 3u);
    EXPECT_EQ(
        dumpJsonText(resources["resources"][0]),
        QStringLiteral(R"({"uri":"velmar-term://rules","name":"rules","title":"운영 수칙","description":"사람이 정한 운영 수칙 — 연결하면 먼저 읽고 따른다(안내 · 실제로 막는 것은 권한).","mimeType":"text/markdown"})"));
}

TEST_F(McpHubTest, WithoutAPromptANewClientIsRefusedAndGetStatusSaysSo)
{
    transport.open(1);
    // Without a prompt nobody can allow the client, so the pairing reads "denied". Both counts are
    // 0 although the tool set would answer 2 and 1, because an unpaired client has no AI id to
    // count for.
    const Json s = status(1);
    EXPECT_EQ(s["paired"], false);
    EXPECT_EQ(s["pairing"], "denied");
    EXPECT_EQ(s["app_version"], "0.3.3");
    EXPECT_EQ(s["my_sessions"], 0);
    EXPECT_EQ(s["active_work_requests"], 0);
    EXPECT_EQ(s["this_mac_grade"], "staging");
    EXPECT_EQ(s["stopped"], false);
    EXPECT_EQ(s["vault_open"], true);
    EXPECT_EQ(s["guide"], "# guide\n");
    const Json whole = reply(1, request("tools/call", 8, Json{{"name", "get_status"}}))["result"];
    // The text content is the same payload serialized as JSON, for clients that read only text.
    EXPECT_EQ(parseJson(QString::fromStdString(whole["content"][0]["text"].get<std::string>())),
              whole["structuredContent"]);
    EXPECT_FALSE(whole.contains("isError"));

    // The status follows the machine at each call.
    state.stopped = true;
    state.thisMachineGrade = QStringLiteral("dev");
    EXPECT_EQ(status(1)["stopped"], true);
    EXPECT_EQ(status(1)["this_mac_grade"], "dev");

    // A refused tool call is a normal result marked isError, while a refused resource read is a
    // JSON-RPC error. Both carry the code NOT_PAIRED.
    const Json denied = reply(1, request("tools/call", 9, Json{{"name", "list_hosts"}}))["result"];
    EXPECT_EQ(denied["isError"], true);
    EXPECT_EQ(
        dumpJsonText(denied["structuredContent"]),
        QStringLiteral(R"({"code":"NOT_PAIRED","error":"짝을 맺지 않은 AI 예요.","hint":"velmar-term 화면의 짝짓기 창에서 허용받으세요."})"));
    const Json read = reply(1, request("resources/read", 10, Json{{"uri", "velmar-term://rules"}}));
    EXPECT_EQ(read["error"]["code"], -32001);
    EXPECT_EQ(read["error"]["message"], "NOT_PAIRED");
    EXPECT_EQ(read["error"]["data"]["code"], "NOT_PAIRED");
    // Neither the refused call nor the get_status calls reached the tool set, so the hub answers
    // get_status by itself.
    EXPECT_TRUE(tools.calls.isEmpty());

    // A peer that is not the app's helper is closed at once and never listed.
    transport.open(2, FakeTransport::client(), false);
    EXPECT_EQ(transport.closed, QList<qint64>{2});
    EXPECT_EQ(hub.connections().size(), 1);
}

TEST_F(McpHubTest, AToolCallWaitsForThePersonAndAnAllowedClientIsRememberedByItsExecutable)
{
    ScriptedPrompt prompt;
    prompt.answer = ScriptedPrompt::Answer::hold;
    hub.prompt = &prompt;
    transport.open(1);
    // Sent without `reply`, because no answer may come while the question is open.
    transport.line(1, request("tools/call", 1, Json{{"name", "list_hosts"}}));
    test::drainEvents(20);
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("claude")});
    EXPECT_TRUE(transport.repliesTo(1).isEmpty());
    // get_status doesn't wait for the person. It returns at once with a hint to call it again
    // after allowing.
    const Json waiting = status(1);
    EXPECT_EQ(waiting["pairing"], "waiting");
    EXPECT_EQ(waiting["hint"], "사용자가 velmar-term 앱에 뜬 짝짓기 창에서 허용하면 get_status 를 다시 부르세요.");

    prompt.held->complete(true);
    // Two replies in all: the status that overtook, then the held list_hosts call, whose id is 1.
    ASSERT_TRUE(test::spinUntil([&] { return transport.repliesTo(1).size() == 2; }));
    const Json called = transport.repliesTo(1).last();
    EXPECT_EQ(called["id"], 1);
    EXPECT_EQ(called["result"]["structuredContent"]["tool"], "list_hosts");
    const QString aiId = hub.paired().value(0).id;
    EXPECT_FALSE(aiId.isEmpty());
    // The tool runs under the id that the pairing has just created, so the waiting call goes on as
    // the paired AI.
    EXPECT_EQ(called["result"]["structuredContent"]["ai"], toStd(aiId));
    const Json paired = status(1);
    EXPECT_EQ(paired["pairing"], "paired");
    EXPECT_FALSE(paired.contains("hint"));
    EXPECT_EQ(paired["my_sessions"], 2);
    EXPECT_EQ(paired["active_work_requests"], 1);
    EXPECT_EQ(test::await(store.all()).size(), 1u);

    // The same executable later is recognised without a question; a changed one is asked again.
    transport.open(2);
    // Opening alone is enough here: the stored executable is matched before the client has sent a
    // line.
    EXPECT_EQ(hub.connections().last()->paired->id, aiId);
    // Two connections of one AI make a single entry.
    EXPECT_EQ(hub.connectedAis(), (QList<QPair<QString, QString>>{{aiId, QStringLiteral("claude")}}));
    // Same path, other hash: the file behind the path has changed, so the earlier permission
    // doesn't carry over.
    ExecInfo changed = FakeTransport::client();
    changed.sha256 = QString(64, QLatin1Char('b'));
    prompt.answer = ScriptedPrompt::Answer::deny;
    transport.open(3, changed);
    const Json refused = reply(3, request("tools/call", 1, Json{{"name", "list_hosts"}}))["result"];
    EXPECT_EQ(refused["structuredContent"]["code"], "NOT_PAIRED");
    EXPECT_EQ(status(3)["pairing"], "denied");
    // One question for the first client and one for the changed executable. The status call after
    // the refusal didn't ask a third time.
    EXPECT_EQ(prompt.asked.size(), 2);
    EXPECT_EQ(hub.nameOf(aiId), QStringLiteral("claude"));

    // Forgetting everything cuts every connection and empties the store.
    const std::shared_ptr<const Completer<void>> closed = hub.connections().first()->closed;
    test::await(hub.forgetAll());
    EXPECT_TRUE(hub.connections().isEmpty());
    EXPECT_TRUE(closed->isCompleted());
    // Connection 3 was refused and never paired, yet it is cut as well.
    EXPECT_EQ(transport.closed, (QList<qint64>{1, 2, 3}));
    EXPECT_TRUE(test::await(store.all()).empty());
    EXPECT_EQ(hub.nameOf(aiId), std::nullopt);
}

TEST_F(McpHubTest, RepliesLeaveAsTheyFinishAFailingToolIsAnInternalErrorAndAGoneConnectionGetsNothing)
{
    ScriptedPrompt prompt;
    hub.prompt = &prompt;
    transport.open(1);
    status(1); // asks, and the person allows
    ASSERT_TRUE(test::spinUntil([&] { return hub.connections().first()->paired.has_value(); }));

    transport.line(1, request("tools/call", "slow", Json{{"name", "list_sessions"}}));
    transport.line(1, request("tools/call", "fast", Json{{"name", "list_hosts"}}));
    // Both calls must have started before the gate opens; otherwise "slow" might finish first and
    // the order below would prove nothing. Reply 0 is the earlier status, so the two calls are
    // replies 1 and 2.
    ASSERT_TRUE(test::spinUntil([&] { return tools.calls.size() == 2; }));
    tools.slow->complete();
    ASSERT_TRUE(test::spinUntil([&] { return transport.repliesTo(1).size() == 3; }));
    EXPECT_EQ(transport.repliesTo(1)[1]["id"], "fast");
    EXPECT_EQ(transport.repliesTo(1)[2]["id"], "slow");

    const Json failed = reply(1, request("tools/call", 5, Json{{"name", "run_command"}}));
    // The exception's own text, "tool failed", must not reach the client. The ping after it shows
    // that the connection goes on working.
    EXPECT_EQ(dumpJsonText(failed),
              QStringLiteral(R"({"jsonrpc":"2.0","id":5,"error":{"code":-32603,"message":"Internal error"}})"));
    EXPECT_EQ(reply(1, request("ping", 6))["result"], Json::object());

    // A reply whose connection ended while its tool ran is dropped.
    tools.slow = std::make_shared<Completer<void>>();
    transport.line(1, request("tools/call", "late", Json{{"name", "list_sessions"}}));
    test::drainEvents(20);
    transport.end(1);
    EXPECT_TRUE(hub.connections().isEmpty());
    // Counts what was sent to all connections, so a late reply to any id would show.
    const qsizetype before = transport.sent.size();
    tools.slow->complete();
    test::drainEvents(20);
    EXPECT_EQ(transport.sent.size(), before);
}

TEST_F(McpHubTest, OneQuestionPerConnectionAndEveryLineIsReportedHandledOnceWhenItsHandlingEnds)
{
    ScriptedPrompt prompt;
    prompt.answer = ScriptedPrompt::Answer::hold;
    hub.prompt = &prompt;
    transport.open(1);
    // While the question is open: pings answer at once, tool calls wait on that one question.
    for (int i = 0; i < 1000; ++i)
        transport.line(1, request("ping", i));
    // These ids start at 2000, clear of the pings' 0 to 999. Each of the five calls needs a
    // pairing and so has to wait.
    for (int i = 0; i < 5; ++i)
        transport.line(1, request("tools/call", 2000 + i, Json{{"name", "list_hosts"}}));
    transport.line(1, QStringLiteral("not json"));
    transport.line(1, QStringLiteral(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"));
    transport.line(1, QStringLiteral(R"({"jsonrpc":"2.0","id":9,"result":{}})")); // a client's response
    // A line for an unknown connection gets no reply but still has to be reported as handled.
    transport.line(77, request("ping", 1));                                        // no such connection
    test::drainEvents(20);
    EXPECT_EQ(prompt.asked.size(), 1);
    EXPECT_EQ(transport.repliesTo(1).size(), 1001); // the pings and the parse error
    // The 1000 pings, the broken line, the notification and the client's response make 1003. The
    // last two get no reply, hence 1001 replies.
    EXPECT_EQ(transport.done.count(1), 1003);        // all but the waiting calls
    EXPECT_EQ(transport.done.count(77), 1);

    prompt.held->complete(true);
    // 1003 lines plus the five released calls make 1008, and 1001 replies plus five make 1006.
    ASSERT_TRUE(test::spinUntil([&] { return transport.done.count(1) == 1008; }));
    EXPECT_EQ(transport.repliesTo(1).size(), 1006);
    EXPECT_EQ(tools.calls.size(), 5);
    EXPECT_EQ(prompt.asked.size(), 1);

    // A call that fails, and one whose connection went while it ran, are handled too.
    transport.line(1, request("tools/call", 5, Json{{"name", "run_command"}}));
    transport.line(1, request("tools/call", 6, Json{{"name", "list_sessions"}}));
    test::drainEvents(20);
    // Only the failed call has been added. list_sessions is still at its gate, so its line must
    // not be reported yet.
    EXPECT_EQ(transport.done.count(1), 1009);
    transport.end(1);
    tools.slow->complete();
    // The reply is dropped with its connection, but the line still counts as handled: 1009 + 1.
    ASSERT_TRUE(test::spinUntil([&] { return transport.done.count(1) == 1010; }));
}

TEST_F(McpHubTest, RenamingChangesOnlyTheShownNameAndUnpairingCutsEveryConnectionOfThatAi)
{
    ScriptedPrompt prompt;
    hub.prompt = &prompt;
    transport.open(1);
    status(1);
    ASSERT_TRUE(test::spinUntil([&] { return hub.connections().first()->paired.has_value(); }));
    transport.open(2); // recognised
    const QString aiId = hub.paired().value(0).id;
    EXPECT_EQ(hub.nameOf(aiId), QStringLiteral("claude"));

    // One character on screen but two UTF-16 units in a QString, which is what the length limit
    // counts.
    const QString emoji = QStringLiteral("\U0001F916");
    // Names are trimmed, a blank one clears the custom name, and 40 units are kept. With 39
    // letters the emoji would take units 40 and 41, so a plain cut would leave half of it, and it
    // is dropped whole. With 38 letters it ends exactly at 40 and stays.
    const struct {
        QString text;
        std::optional<QString> stored;
    } cases[] = {
        {QStringLiteral("  Claude 작업용  "), QStringLiteral("Claude 작업용")},
         {QStringLiteral("   "), std::nullopt}, {QString(50, QLatin1Char('n')), QString(40, QLatin1Char('n'))},
          {QString(39, QLatin1Char('e')) + emoji + QStringLiteral("tail"), QString(39, QLatin1Char('e'))},
           {QString(38, QLatin1Char('e')) + emoji + QStringLiteral("tail"), QString(38, QLatin1Char('e')) + emoji},
          };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        test::await(hub.rename(aiId, c.text));
        // The new name has to agree in three places: the hub's list, the store and each open
        // connection. With nothing stored, the name falls back to "claude".
        EXPECT_EQ(hub.paired().value(0).displayName, c.stored);
        EXPECT_EQ(test::await(store.all()).at(0).displayName, c.stored);
        const QString shown = c.stored.value_or(QStringLiteral("claude"));
        EXPECT_EQ(hub.nameOf(aiId), shown);
        for (const auto &connection : hub.connections())
            EXPECT_EQ(connection->shownName(), shown);
    }
    test::await(hub.rename(QStringLiteral("no-such-ai"), QStringLiteral("x"))); // nothing to rename
    EXPECT_EQ(test::await(store.all()).size(), 1u);

    // Shared ownership again: the completer must still be readable after unpairing has removed the
    // connection.
    const std::shared_ptr<const Completer<void>> closed = hub.connections().last()->closed;
    test::await(hub.unpair(aiId));
    EXPECT_EQ(transport.closed, (QList<qint64>{1, 2}));
    EXPECT_TRUE(closed->isCompleted());
    EXPECT_TRUE(hub.connections().isEmpty());
    EXPECT_TRUE(test::await(store.all()).empty());
    EXPECT_EQ(hub.nameOf(aiId), std::nullopt);

    // The client's next connection is asked again.
    transport.open(3);
    EXPECT_FALSE(hub.connections().first()->paired);
    // Opening found no match, and this message is what makes the hub ask, for the second time in
    // this test.
    status(3);
    EXPECT_EQ(prompt.asked.size(), 2);
}

TEST_F(McpHubTest, AFailedAttemptIsNotARefusalAndTheNextMessageAsksAgain)
{
    ScriptedPrompt prompt;
    hub.prompt = &prompt;
    // The person allows the client, but saving the pairing fails once.
    store.failPuts = 1;
    transport.open(1);
    transport.line(1, request("tools/call", 1, Json{{"name", "list_hosts"}}));
    ASSERT_TRUE(test::spinUntil([&] { return transport.repliesTo(1).size() == 1; }));
    EXPECT_EQ(transport.repliesTo(1)[0]["result"]["structuredContent"]["code"], "NOT_PAIRED");
    // The call itself is turned away, yet the connection is marked neither refused nor still
    // pairing. Either mark would keep the next message from asking again.
    EXPECT_FALSE(hub.connections().first()->denied);
    EXPECT_FALSE(hub.connections().first()->pairing);
    // A pairing that couldn't be stored must not remain in memory either.
    EXPECT_TRUE(hub.paired().isEmpty());

    transport.line(1, request("tools/call", 2, Json{{"name", "list_hosts"}}));
    ASSERT_TRUE(test::spinUntil([&] { return transport.repliesTo(1).size() == 2; }));
    EXPECT_EQ(transport.repliesTo(1)[1]["result"]["structuredContent"]["tool"], "list_hosts");
    EXPECT_EQ(prompt.asked.size(), 2);
    EXPECT_EQ(test::await(store.all()).size(), 1u);
}

TEST_F(McpHubTest, InterpretersAreAllowedPerConnectionAndOneClientsConnectionsShareOneAllowance)
{
    ScriptedPrompt prompt;
    hub.prompt = &prompt;
    // An interpreter's hash is the same whatever script it runs, so remembering it would admit
    // every script. Its permission therefore holds for one connection and is not stored.
    ExecInfo node;
    node.path = QStringLiteral("/usr/local/bin/node");
    node.sha256 = QString(64, QLatin1Char('c'));
    transport.open(1, node);
    status(1);
    ASSERT_TRUE(test::spinUntil([&] { return hub.connections().first()->paired.has_value(); }));
    EXPECT_EQ(status(1)["paired"], true);
    EXPECT_TRUE(hub.connections().first()->pairedForThisConnectionOnly());
    EXPECT_TRUE(test::await(store.all()).empty());
    const QString onceId = hub.connections().first()->paired->id;
    // The name can be looked up although the id is in neither the store nor the list of paired
    // AIs.
    EXPECT_EQ(hub.nameOf(onceId), QStringLiteral("node"));
    transport.open(2, node);
    EXPECT_FALSE(hub.connections().last()->paired);
    status(2);
    EXPECT_EQ(prompt.asked, (QStringList{QStringLiteral("node"), QStringLiteral("node")}));

    // Two connections of one new executable asking together: one question when allowed ...
    prompt.asked.clear();
    // Shares its hash with the usual client but has another path. Nothing is stored at this point,
    // so the hub has to ask.
    ExecInfo fresh = FakeTransport::client();
    fresh.path = QStringLiteral("/opt/agent/bin/agent");
    transport.open(10, fresh);
    transport.open(11, fresh);
    // A ping is enough to raise the pairing question; it needn't be a tool call.
    transport.line(10, request("ping"));
    transport.line(11, request("ping"));
    // Ids from 10 up leave out the two node connections, which are already paired.
    const auto bothPaired = [&] {
        const auto all = hub.connections();
        return std::count_if(all.begin(), all.end(), [](const auto &c) { return c->id >= 10 && c->paired; }) == 2;
    };
    ASSERT_TRUE(test::spinUntil(bothPaired));
    // Gives a wrongly raised second question time to appear before the count is checked.
    test::drainEvents(20);
    EXPECT_EQ(prompt.asked.size(), 1);
    EXPECT_EQ(hub.paired().size(), 1);
    EXPECT_EQ(hub.connectedAis().size(), 3); // each node connection its own, this client once

    // ... and one each when refused.
    prompt.asked.clear();
    prompt.answer = ScriptedPrompt::Answer::deny;
    // The path allowed a moment ago with another hash makes a new client once more.
    fresh.sha256 = QString(64, QLatin1Char('d'));
    transport.open(20, fresh);
    transport.open(21, fresh);
    transport.line(20, request("ping"));
    transport.line(21, request("ping"));
    // A refusal is not shared: the second connection puts its own question after the first was
    // turned down, and each ends up denied.
    ASSERT_TRUE(test::spinUntil([&] { return prompt.asked.size() == 2; }));
    EXPECT_EQ(status(20)["pairing"], "denied");
    EXPECT_EQ(status(21)["pairing"], "denied");
}

// The work-log entries of pairing, in the log of a signed-in instance with its vault open.
class McpHubLogTest : public test::AppInstanceTest
{
protected:
    // Syncs first so that the entries just written are in the answer.
    std::vector<WorkLogEvent> events()
    {
        test::await(a->logs->syncNow());
        return test::await(a->logs->events(50)).events;
    }
};

TEST_F(McpHubLogTest, PairingIsLoggedAsTheAisAndUnpairingAsThePersons)
{
    // The app has to be signed in, with its vault made and running, before its work log is lent to
    // the hub. The hub's own store is a separate database in a temporary directory.
    a = std::make_unique<test::AppInstance>(service, browser, clock);
    a->signIn();
    a->createVault();
    a->waitRunning();
    QTemporaryDir dir;
    LocalDatabase db{dir.filePath(QStringLiteral("velmar_term.sqlite"))};
    test::await(db.open());
    SqlPairedAiStore store{db};
    FakeTransport transport;
    McpHub hub{transport, store, [] { return McpHubState{}; }};
    ScriptedPrompt prompt;
    hub.prompt = &prompt;
    hub.logs = a->logs.get();
    test::await(hub.start());

    transport.open(1);
    transport.line(1, request("ping"));
    ASSERT_TRUE(test::spinUntil([&] { return !hub.paired().isEmpty(); }));
    // A copy, because unpairing removes the entry from the hub's list while its id is still needed
    // below.
    const PairedAi ai = hub.paired().first();
    // Renaming between the two events shows which name each one keeps: the pairing has "claude",
    // the unpairing the new name.
    test::await(hub.rename(ai.id, QStringLiteral("작업 AI")));
    test::await(hub.unpair(ai.id));

    std::vector<WorkLogEvent> logged = events();
    // Both happen at the same instant of the test clock: pair first by type.
    std::sort(logged.begin(), logged.end(), [](const auto &x, const auto &y) { return x.type < y.type; });
    ASSERT_EQ(logged.size(), 2u); // renaming is not logged
    EXPECT_EQ(logged[0].type, WorkLogType::pair);
    EXPECT_EQ(logged[0].actor, WorkLogActor::ai(ai.id, QStringLiteral("claude")));
    // The pairing entry names the executable by its full path, and its actor is the AI itself. The
    // unpairing below is the person's act and names the AI in its summary.
    EXPECT_EQ(logged[0].summary, QStringLiteral("/usr/local/bin/claude"));
    EXPECT_EQ(logged[1].type, WorkLogType::unpair);
    EXPECT_EQ(logged[1].actor, WorkLogActor::person());
    EXPECT_EQ(logged[1].summary, QStringLiteral("작업 AI"));
    test::await(db.close());
}

} // namespace mcp_hub_test
} // namespace vt
