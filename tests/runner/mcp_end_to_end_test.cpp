// The whole path an MCP client's line takes: the helper started by a client, the runner's socket
// server, the channel, the app's transport and the hub, and back.
#include "app/mcp/mcp_hub.h"
#include "app/mcp/mcp_protocol.h"
#include "data/local/local_database.h"
#include "data/local/sql_paired_ai_store.h"
#include "engine/channel_names.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "platform/paths/mcp_socket_path.h"
#include "platform/runner/runner_mcp_transport.h"
#include "runner/mcp_socket_server.h"
#include "support/async.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vt {
namespace mcp_end_to_end_test {

// call() returns an empty object, so the pairing and vault fields checked in the get_status reply
// below must come from the hub itself.
class GuideOnlyTools : public McpToolSet
{
public:
    Json toolDefs() const override { return Json::array(); }
    QString resourceText(const QString &) const override { return {}; }
    QString guide() const override { return QStringLiteral("guide"); }
    int mySessionCount(const QString &) const override { return 0; }
    int activeWorkRequests(const QString &) const override { return 0; }
    QCoro::Task<Json> call(QString, QString, Json, AiState, QString) override { co_return Json::object(); }
};

TEST(McpEndToEnd, LinesThroughTheHelperReachTheHubAndItsRepliesComeBack)
{
    Engine engine;
    auto *native = new MethodChannel(engine.messenger(), channels::mcp, ChannelSide::native, &engine);
    // The pin holds the canonical path, with links resolved, and the digest the helper must have.
    McpSocketServer server(
        native,
        McpSocketOptions{mcpSocketPath(), HelperPin{QFileInfo(QStringLiteral(VT_MCP_HELPER)).canonicalFilePath(),
                                                              pinnedHelperDigest()}});
    QTemporaryDir dir;
    LocalDatabase db(dir.filePath(QStringLiteral("velmar_term.sqlite")));
    // The store reads and writes through this database, so it is opened before the hub starts.
    test::await(db.open());
    SqlPairedAiStore store(db);
    RunnerMcpTransport transport(engine.messenger());
    GuideOnlyTools tools;
    McpHub hub(transport, store, [] { return McpHubState{false, QStringLiteral("staging"), false}; });
    // The hub keeps a plain pointer. The tools are declared before the hub and so outlive it, and
    // they are set before start() lets connections in.
    hub.tools = &tools;
    test::await(hub.start());
    EXPECT_EQ(hub.startError(), std::nullopt);
    EXPECT_EQ(hub.helperPath(), QFileInfo(QStringLiteral(VT_MCP_HELPER)).canonicalFilePath());

    QProcess client;
    client.start(QStringLiteral(VT_MCP_TEST_CLIENT), {QStringLiteral(VT_MCP_HELPER)});
    ASSERT_TRUE(client.waitForStarted(5000));
    // The connection counts as soon as the helper has connected, before the client has sent a
    // line. Its peer names the parent, which is the client program and not the helper.
    ASSERT_TRUE(test::spinUntil([&] { return hub.connections().size() == 1; }));
    EXPECT_EQ(hub.connections().first()->peer.parent.path,
              QFileInfo(QStringLiteral(VT_MCP_TEST_CLIENT)).canonicalFilePath());

    // Five lines go in and four replies come back: the notification has no id and gets none. "[1]"
    // is valid JSON but no request object, and it is answered as a parse error with a null id.
    client.write(
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","clientInfo":{"name":"e2e"}}})"
        "\n"
        R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
        "\n"
        R"({"jsonrpc":"2.0","id":2,"method":"foo/bar"})"
        "\n"
        "[1]\n"
        R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"get_status"}})"
        "\n");
    QList<QByteArray> lines;
    QByteArray pending;
    // Output can arrive in pieces, so an unfinished line stays in pending until a later poll
    // brings its newline. The exact count also fails the test if a fifth reply comes along with
    // the others.
    ASSERT_TRUE(test::spinUntil([&] {
        pending += client.readAllStandardOutput();
        while (pending.contains('\n')) {
            const qsizetype at = pending.indexOf('\n');
            lines << pending.left(at);
            pending.remove(0, at + 1);
        }
        return lines.size() == 4;
    }));
    // Replies leave as their handling ends; all of these end at once, in order.
    const Json init = parseJson(lines[0]);
    EXPECT_EQ(init["result"]["protocolVersion"], "2025-06-18");
    EXPECT_EQ(init["result"]["serverInfo"]["name"], "velmar-term");
    // Compared byte for byte, so the order of the keys and the wording of the message are fixed
    // too.
    EXPECT_EQ(lines[1],
              QByteArray(R"({"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"Method not found: foo/bar"}})"));
    EXPECT_EQ(lines[2], QByteArray(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})"));
    const Json status = parseJson(lines[3])["result"]["structuredContent"];
    EXPECT_EQ(status["pairing"], "denied"); // no pairing question can be put yet
    EXPECT_EQ(status["vault_open"], false);
    EXPECT_EQ(hub.connections().first()->clientName, QStringLiteral("e2e"));

    // The client ends: the connection goes.
    client.closeWriteChannel();
    // waitForFinished() returns false for a process that has already ended, so the state is looked
    // at first.
    EXPECT_TRUE(client.state() == QProcess::NotRunning || client.waitForFinished(5000));
    EXPECT_TRUE(test::spinUntil([&] { return hub.connections().isEmpty(); }));
}

} // namespace mcp_end_to_end_test
} // namespace vt
