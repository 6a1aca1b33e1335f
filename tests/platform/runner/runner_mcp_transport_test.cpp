/*
 * Tests the MCP transport from both sides of its channel, then a separate helper that recognises
 * script interpreters by path. The runner's open, data and close calls become typed events that
 * the fixture gathers in one list. In the other direction, start waits for an answer and checks
 * its shape, while send and close are issued without waiting. Wrong arguments are refused as a
 * whole, so no partial event reaches the list.
 */
#include "platform/runner/runner_mcp_transport.h"

#include "engine/channel_names.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "support/async.h"

#include <gtest/gtest.h>

namespace vt {
namespace runner_mcp_transport_test {

// The runner's end of the MCP channel: sends events, records calls, answers "start" as told.
struct RunnerEnd {
    // The handler gives startReply to every method, not just to "start", so send and close are
    // answered with whatever was set last.
    explicit RunnerEnd(Engine &engine)
        : channel(engine.messenger(), channels::mcp, ChannelSide::native)
    {
        channel.setMethodCallHandler([this](MethodCall call) -> QCoro::Task<QVariant> {
            calls << call;
            co_return startReply;
        });
    }
    // Sends an event and tells whether the app took it.
    bool post(const QString &method, const QVariantMap &args)
    {
        try {
            test::await(channel.invokeMethod(method, args));
            return true;
        } catch (const ChannelError &) {
            // The reason for the refusal is dropped here; tests learn only that the call failed
            // with a ChannelError.
            return false;
        }
    }

    MethodChannel channel;
    QList<MethodCall> calls;
    QVariant startReply;
};

// Members are built in the order they are declared: the engine comes first because both ends use
// its messenger, and the runner is registered before the transport exists.
class RunnerMcpTransportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QObject::connect(&transport, &McpTransport::received, [this](const McpTransportEvent &e) { events << e; });
    }
    Engine engine;
    RunnerEnd runner{engine};
    RunnerMcpTransport transport{engine.messenger()};
    QList<McpTransportEvent> events;
};

// The id is a QVariant so that a test can choose its number type, such as 3.0 or 4.
QVariantMap openArgs(const QVariant &id, const QVariantMap &peer)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("peer"), peer}};
}

TEST_F(RunnerMcpTransportTest, RunnerCallsBecomeEventsAndBadShapesChangeNothing)
{
    const QVariantMap parent{{QStringLiteral("pid"), 42}, {QStringLiteral("path"), QStringLiteral("/usr/bin/claude")},
                                                           {QStringLiteral("signed"), false},
                                                            {QStringLiteral("sha256"), QStringLiteral("ab")}};
    EXPECT_TRUE(runner.post(QStringLiteral("open"), openArgs(3.0, {{QStringLiteral("helper"), QVariantMap{{QStringLiteral("pid"), 7}}},
                                 {QStringLiteral("helperOk"), true}, {QStringLiteral("parent"), parent}})));
    // "true" as a text is not true; no parent is an empty one.
    EXPECT_TRUE(
        runner.post(QStringLiteral("open"), openArgs(4, {{QStringLiteral("helperOk"), QStringLiteral("true")}})));
    // Refused whole: a pid that is no number, a path that is no text, no line, no id, not a map.
    EXPECT_FALSE(runner.post(QStringLiteral("open"), openArgs(5, {{QStringLiteral("parent"), QVariantMap{{QStringLiteral("pid"), QStringLiteral("x")}}}})));
    EXPECT_FALSE(runner.post(
        QStringLiteral("open"), openArgs(5, {{QStringLiteral("helper"), QVariantMap{{QStringLiteral("path"), 1}}}})));
    // The id is valid here and only the line is absent; the next call has a line but gives its id
    // as the text "3", which is not converted to a number.
    EXPECT_FALSE(runner.post(QStringLiteral("data"), {{QStringLiteral("id"), 3}}));
    EXPECT_FALSE(runner.post(QStringLiteral("data"), {{QStringLiteral("id"), QStringLiteral("3")},
                                                       {QStringLiteral("line"), QStringLiteral("x")}}));
    EXPECT_FALSE(runner.post(
        QStringLiteral("open"), {{QStringLiteral("id"), 6}, {QStringLiteral("peer"), QStringLiteral("x")}}));
    // An unknown method is answered and changes nothing; later events still pass.
    EXPECT_TRUE(runner.post(QStringLiteral("hello"), {{QStringLiteral("id"), 3}}));
    EXPECT_TRUE(runner.post(
        QStringLiteral("data"), {{QStringLiteral("id"), 3}, {QStringLiteral("line"), QStringLiteral("{}")}}));
    EXPECT_TRUE(runner.post(QStringLiteral("close"), {{QStringLiteral("id"), 3}}));

    // Ten calls were posted: five were refused, one was unknown, and the other four are these
    // events, in the order they were sent.
    ASSERT_EQ(events.size(), 4);
    const auto *opened = std::get_if<McpOpened>(&events[0]);
    ASSERT_TRUE(opened);
    // The id was sent as the floating-point value 3.0 and is read as the integer 3.
    EXPECT_EQ(opened->id, 3);
    EXPECT_TRUE(opened->peer.helperOk);
    EXPECT_EQ(opened->peer.parent.path, QStringLiteral("/usr/bin/claude"));
    EXPECT_EQ(opened->peer.parent.sha256, QStringLiteral("ab"));
    EXPECT_FALSE(opened->peer.parent.isSigned);
    const auto *plain = std::get_if<McpOpened>(&events[1]);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->peer.helperOk);
    // Equality with a default ExecInfo covers all that its comparison looks at, so no stray value
    // may appear when the parent is left out.
    EXPECT_EQ(plain->peer.parent, ExecInfo());
    const auto *line = std::get_if<McpLine>(&events[2]);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->line, QStringLiteral("{}"));
    EXPECT_TRUE(std::holds_alternative<McpClosed>(events[3]));
}

TEST_F(RunnerMcpTransportTest, StartReadsTheRunnersAnswerAndSendAndCloseReachIt)
{
    runner.startReply = QVariantMap{{QStringLiteral("socket"), QStringLiteral("/s")},
                                     {QStringLiteral("helper"), QStringLiteral("/h")},
                                      {QStringLiteral("error"), QStringLiteral("경로가 너무 김")}};
    const McpTransportStart started = test::await(transport.start());
    EXPECT_EQ(started.socketPath, QStringLiteral("/s"));
    EXPECT_EQ(started.helperPath, QStringLiteral("/h"));
    // An error text does not make start throw: it is returned next to the paths, and the caller
    // has to look at it.
    EXPECT_EQ(started.error, QStringLiteral("경로가 너무 김"));

    // Three answers that cannot be used: null, a map without a helper, and a map whose error is a
    // number. Each makes start throw instead of returning half-filled paths.
    for (const QVariant &bad :
         {QVariant(), QVariant(QVariantMap{{QStringLiteral("socket"), QStringLiteral("/s")}}),
                               QVariant(QVariantMap{{QStringLiteral("socket"), QStringLiteral("/s")},
                                                     {QStringLiteral("helper"), QStringLiteral("/h")},
                                                      {QStringLiteral("error"), 5}})}) {
        runner.startReply = bad;
        EXPECT_THROW(test::await(transport.start()), std::runtime_error);
    }

    transport.send(9, QStringLiteral("{\"a\":1}"));
    transport.close(9);
    // Neither call hands back anything to await, so the test polls. The total of 6 is one good
    // start, three bad ones, then send and close, which puts those two at indexes 4 and 5.
    ASSERT_TRUE(test::spinUntil([&] { return runner.calls.size() == 6; }));
    EXPECT_EQ(runner.calls[4].method, QStringLiteral("send"));
    EXPECT_EQ(runner.calls[4].argumentMap(),
              (QVariantMap{{QStringLiteral("id"), 9}, {QStringLiteral("line"), QStringLiteral("{\"a\":1}")}}));
    EXPECT_EQ(runner.calls[5].method, QStringLiteral("close"));
    EXPECT_EQ(runner.calls[5].argumentMap(), (QVariantMap{{QStringLiteral("id"), 9}}));
}

// The last part of the path decides, without regard to case, and a trailing version of digits and
// dots is allowed: "python3.12" and "wish8.6" match. Anything else after the name rules it out, so
// "nodemon" and "lua5.4a" do not.
TEST(InterpreterPath, NamesOfScriptInterpreters)
{
    for (const char *yes : {"/usr/bin/python3.12", "/opt/Node", "ruby", "/x/r", "/x/wish8.6"})
        EXPECT_TRUE(isInterpreterPath(QString::fromLatin1(yes))) << yes;
    for (const char *no : {"/x/python-tool", "/x/nodemon", "/x/lua5.4a", "/usr/local/bin/claude"})
        EXPECT_FALSE(isInterpreterPath(QString::fromLatin1(no))) << no;
    // A path that is not known counts as no interpreter.
    EXPECT_FALSE(isInterpreterPath(std::nullopt));
}

} // namespace runner_mcp_transport_test
} // namespace vt
