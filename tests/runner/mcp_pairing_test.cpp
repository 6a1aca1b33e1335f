// Pairing as a person meets it: a real MCP client (the stand-in that starts the helper) reaches the
// runner's socket server, the app's transport and the hub, and the question is the real dialog in
// a themed window; what the person allows is read back with the sqlite3 shell.
#include "../ui/kit_fixture.h"
#include "app/core/services.h"
#include "app/mcp/mcp_hub.h"
#include "app/mcp/mcp_protocol.h"
#include "data/local/local_database.h"
#include "data/local/sql_paired_ai_store.h"
#include "engine/channel_names.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "features/ai/connected_tab.h"
#include "features/ai/pairing_dialog.h"
#include "platform/paths/mcp_socket_path.h"
#include "platform/runner/runner_mcp_transport.h"
#include "runner/mcp_socket_server.h"
#include "support/async.h"
#include "support/snapshot.h"
#include "support/sqlite_cli.h"
#include "support/window_root.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace vt::mcp_pairing_test {
namespace {

// call() echoes the tool's name, so a reply that carries the name shows that the call got past
// pairing and into the tool set.
class NoTools : public McpToolSet
{
public:
    Json toolDefs() const override { return Json::array(); }
    QString resourceText(const QString &) const override { return {}; }
    QString guide() const override { return QStringLiteral("guide"); }
    int mySessionCount(const QString &) const override { return 0; }
    int activeWorkRequests(const QString &) const override { return 0; }
    QCoro::Task<Json> call(QString, QString tool, Json, AiState, QString) override
    {
        co_return toolOk(Json{{"tool", toStd(tool)}});
    }
};

// The app's side of the MCP server over one database file, as one run of the app builds it.
struct AppRun {
    // The database is opened and the tools and the prompt are set before the hub starts, so the
    // first connection already finds them in place.
    explicit AppRun(const QString &file, RootNavigatorKey &key)
        : db(file)
        , prompt(key)
    {
        test::await(db.open());
        hub.tools = &tools;
        hub.prompt = &prompt;
        test::await(hub.start());
    }
    // A destructor's body runs before the members go, so the database is closed while the hub and
    // the store still exist.
    ~AppRun() { test::await(db.close()); }

    // The order of the members is the wiring order, because each initialiser uses earlier ones:
    // the channel needs the engine, the server the channel, the store the database, the hub the
    // transport and the store. They are destroyed in reverse, the hub first and the engine last.
    Engine engine;
    MethodChannel *native = new MethodChannel(engine.messenger(), channels::mcp, ChannelSide::native, &engine);
    McpSocketServer server{
        native,
        McpSocketOptions{mcpSocketPath(), HelperPin{QFileInfo(QStringLiteral(VT_MCP_HELPER)).canonicalFilePath(),
                                                              pinnedHelperDigest()}}};
    LocalDatabase db;
    SqlPairedAiStore store{db};
    RunnerMcpTransport transport{engine.messenger()};
    NoTools tools;
    DialogPairingPrompt prompt;
    McpHub hub{transport, store, [] { return McpHubState{false, QStringLiteral("staging"), true}; }};
};

// One MCP client process: lines in, replies out.
class Client
{
public:
    // The program is a parameter so that a copy at another path can act as a different client. The
    // helper's path is its argument, and the client starts it.
    explicit Client(const QString &program = QStringLiteral(VT_MCP_TEST_CLIENT))
    {
        m_process.start(program, {QStringLiteral(VT_MCP_HELPER)});
        EXPECT_TRUE(m_process.waitForStarted(5000));
    }
    // End of input is what makes the client leave; kill() is for one that does not. It is also
    // reached when the process has already ended, since waitForFinished() is false then, and does
    // nothing in that case.
    ~Client()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
    // The protocol is one message per line, so callers pass the message without its newline.
    void send(const QByteArray &line) { m_process.write(line + '\n'); }
    // The reply with `id`, waiting for it while the event loop runs.
    std::optional<Json> replyTo(int id, bool wait = true)
    {
        // Takes in whatever output has come, splits off the complete lines and searches all
        // replies so far. Replies are kept, so one that was read while waiting for another id is
        // still found later. The first match wins, which is why a client should not reuse an id.
        const auto found = [&]() -> std::optional<Json> {
            m_pending += m_process.readAllStandardOutput();
            while (m_pending.contains('\n')) {
                const qsizetype at = m_pending.indexOf('\n');
                m_replies.append(parseJson(m_pending.left(at)));
                m_pending.remove(0, at + 1);
            }
            for (const Json &reply : m_replies)
                if (reply.value("id", Json()) == id)
                    return reply;
            return std::nullopt;
        };
        // The result of the wait is ignored on purpose: after a timeout the last look below
        // returns nothing, and the caller's own check reports it.
        if (wait)
            test::spinUntil([&] { return found().has_value(); });
        return found();
    }
    void end() { m_process.closeWriteChannel(); }
    // The close may still have to travel through the event loop to the socket server.
    bool finished()
    {
        return test::spinUntil([&] { return m_process.state() == QProcess::NotRunning; });
    }

private:
    QProcess m_process;
    QByteArray m_pending;
    QList<Json> m_replies;
};

// The name is put into the JSON as it is, so it must not contain quotes or backslashes. "claude"
// gives {"name":"claude"}. The id is fixed at 1.
QByteArray initialize(const char *name)
{
    return QByteArray(
               R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","clientInfo":{"name":")")
           + name + R"("}}})";
}
// The ids 2 and 3 differ from the 1 of initialize, so replyTo() can tell the three replies of one
// client apart.
const QByteArray kListHosts = R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"list_hosts"}})";
const QByteArray kStatus = R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"get_status"}})";

// An outside program works out the digest, so the stored value is not compared with the app's own
// arithmetic. Its output is the digest, spaces and the file name, and the part before the first
// space is kept.
QString sha256sum(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("sha256sum"), {file});
    p.waitForFinished(10000);
    return QString::fromLatin1(p.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0);
}

TEST(McpPairing, APersonAllowsARealClientOnceAndItIsRecognisedAfterARestartUntilUnpaired)
{
    test::ThemedHost host(Brightness::light, QSize(900, 640));
    host.show();
    RootNavigatorKey key;
    test::WindowRoot root(&host.window);
    // The pairing dialog needs a mounted root to appear in. The key is unmounted at the end of the
    // test, while the root still exists.
    key.mount(&root, &host.window);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("velmar_term.sqlite"));
    const QString clientPath = QFileInfo(QStringLiteral(VT_MCP_TEST_CLIENT)).canonicalFilePath();
    // Held by pointer so that the whole run can be destroyed and built again over the same file.
    auto run = std::make_unique<AppRun>(file, key);

    {
        Client client;
        // The name is made of markup on purpose: the dialog has to show the tags as plain text,
        // and the database has to hold them unchanged.
        client.send(initialize("<b>x</b>"));
        ASSERT_TRUE(test::spinUntil([&] { return run->prompt.shown() != nullptr; }));
        PairingDialog *dialog = run->prompt.shown();
        EXPECT_EQ(dialog->nameText()->text(), QStringLiteral("<b>x</b>"));
        EXPECT_EQ(dialog->pathText()->text(), clientPath);
        EXPECT_EQ(dialog->signatureText()->text(), QStringLiteral("서명 없음"));
        EXPECT_TRUE(dialog->signatureNote());
        EXPECT_EQ(dialog->allowButton()->label(), QStringLiteral("허용"));
        test::saveSnapshot(&host.window, QStringLiteral("pairing_live_client"), QSize(900, 640));
        EXPECT_TRUE(client.replyTo(1).has_value()); // initialize does not wait for the person

        // A tool call waits for the answer.
        client.send(kListHosts);
        test::drainEvents(20);
        // Looks once without waiting; a wait would only run into its time limit, because no reply
        // is expected yet.
        EXPECT_FALSE(client.replyTo(2, false).has_value());
        QTest::mouseClick(dialog->allowButton(), Qt::LeftButton);
        const std::optional<Json> called = client.replyTo(2);
        ASSERT_TRUE(called);
        EXPECT_EQ((*called)["result"]["structuredContent"]["tool"], "list_hosts");
        // Read from outside while the app still has the file open, so the row must really have
        // been written. ifnull prints NULL for a missing team or identifier, which the shell would
        // otherwise show like an empty string.
        EXPECT_EQ(test::sqliteCli(
            file,
            QStringLiteral("select name, exe_path, sha256, ifnull(team, 'NULL'), "
                                                       "ifnull(identifier, 'NULL') from ai_clients;")),
            QStringList{QStringLiteral("<b>x</b>|%1|%2|NULL|NULL").arg(clientPath, sha256sum(clientPath))});
    }

    // Another executable leaves while its question is on screen: the dialog goes, nothing is stored.
    {
        // The copy has the same bytes but another path, and that is enough for a new question: the
        // pairing just stored does not cover it.
        const QString copy = dir.filePath(QStringLiteral("other-client"));
        ASSERT_TRUE(QFile::copy(clientPath, copy));
        Client other(copy);
        other.send(initialize("other"));
        ASSERT_TRUE(test::spinUntil([&] { return run->prompt.shown() != nullptr; }));
        other.end();
        EXPECT_TRUE(other.finished());
        EXPECT_TRUE(test::spinUntil([&] { return run->prompt.shown() == nullptr; }));
        // The count stays at the one client that was allowed.
        EXPECT_EQ(test::sqliteCli(file, QStringLiteral("select count(*) from ai_clients;")),
                                  QStringList{QStringLiteral("1")});
    }

    // The app starts again: the same client is recognised without a question.
    run.reset();
    // The old run is reset first because an assignment alone would build the new one while the old
    // still held the socket path and the database.
    run = std::make_unique<AppRun>(file, key);
    Client first;
    Client second;
    // Neither client sends initialize, so no name is given: they are recognised by their
    // executable.
    first.send(kStatus);
    second.send(kStatus);
    for (Client *client : {&first, &second}) {
        const std::optional<Json> status = client->replyTo(3);
        ASSERT_TRUE(status);
        EXPECT_EQ((*status)["result"]["structuredContent"]["paired"], true);
    }
    EXPECT_FALSE(run->prompt.shown());
    // Two connections from one executable make a single entry, so one unpair is enough for both.
    ASSERT_EQ(run->hub.connectedAis().size(), 1);

    // Unpairing cuts both connections: both helpers, and so both clients, end.
    test::await(run->hub.unpair(run->hub.connectedAis().first().first));
    EXPECT_TRUE(first.finished());
    EXPECT_TRUE(second.finished());
    EXPECT_EQ(test::sqliteCli(file, QStringLiteral("select count(*) from ai_clients;")),
                              QStringList{QStringLiteral("0")});
    key.unmount(&root);
}

TEST(McpPairing, DisconnectOnTheAiPageEndsTheRealClientButKeepsItsPairing)
{
    test::ThemedHost host(Brightness::light, QSize(1280, 800));
    host.show();
    RootNavigatorKey key;
    test::WindowRoot root(&host.window);
    key.mount(&root, &host.window);
    QTemporaryDir dir;
    AppRun run(dir.filePath(QStringLiteral("velmar_term.sqlite")), key);
    Services services;
    // The tab works on the hub inside run through this pointer, so the tab has to be gone before
    // run is.
    services.provide<McpHub>(QStringLiteral("McpHub"), &run.hub, ProvisionForm::changeNotifying);
    auto *tab = new ConnectedTab(services, host.catalogue, {}, &host.window);
    tab->resize(1280, 800);
    tab->show();
    // Rows that were handed to deleteLater() survive ordinary event processing outside a running
    // event loop. Sending the deferred deletions by hand makes sure the lookups below find only
    // the current rows.
    const auto settle = [] {
        test::drainEvents(10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // Looks the button up afresh each time, because a change of state may have rebuilt the rows.
    // The row must exist, since value() gives a null view past the end; callers check the number
    // of rows first. A failed ASSERT leaves only the lambda.
    const auto press = [&](int row, const char *name) {
        auto *button = tab->rowViews().value(row)->findChild<TermButton *>(QString::fromLatin1(name));
        ASSERT_TRUE(button) << name;
        button->click();
        settle();
    };
    const auto state = [&](int row) {
        return tab->rowViews().value(row)->findChild<StyledText *>(QStringLiteral("aiRowState"))->text();
    };

    auto client = std::make_unique<Client>();
    client->send(initialize("claude"));
    // Sent right behind initialize, this call stays unanswered until the person allows the client,
    // so the reply to 2 below shows that the pairing is complete.
    client->send(kListHosts);
    ASSERT_TRUE(test::spinUntil([&] { return run.prompt.shown() != nullptr; }));
    QTest::mouseClick(run.prompt.shown()->allowButton(), Qt::LeftButton);
    ASSERT_TRUE(client->replyTo(2));
    settle();
    ASSERT_EQ(tab->rowViews().size(), 1);
    EXPECT_EQ(state(0), QStringLiteral("연결됨"));

    // "끊기" closes the helper's connection, so the client's helper and the client end.
    press(0, "aiRowDisconnect");
    EXPECT_TRUE(client->finished());
    // The row remains because the pairing does; only its state changes and its disconnect button
    // goes.
    ASSERT_EQ(tab->rowViews().size(), 1);
    EXPECT_EQ(state(0), QStringLiteral("연결 안 됨"));
    EXPECT_FALSE(tab->rowViews().first()->findChild<TermButton *>(QStringLiteral("aiRowDisconnect")));
    EXPECT_EQ(tab->note(), QStringLiteral("claude 의 연결을 끊었어요. 짝은 남아 있어 다시 붙으면 묻지 않아요."));

    // It comes back without a question.
    client = std::make_unique<Client>();
    // Again no initialize is sent: the executable alone brings the pairing back.
    client->send(kStatus);
    const std::optional<Json> status = client->replyTo(3);
    ASSERT_TRUE(status);
    EXPECT_EQ((*status)["result"]["structuredContent"]["paired"], true);
    EXPECT_FALSE(run.prompt.shown());

    // A client waiting for the person: "끊기" takes its question down.
    const QString copy = dir.filePath(QStringLiteral("other-client"));
    ASSERT_TRUE(QFile::copy(QFileInfo(QStringLiteral(VT_MCP_TEST_CLIENT)).canonicalFilePath(), copy));
    Client other(copy);
    other.send(initialize("other"));
    ASSERT_TRUE(test::spinUntil([&] { return run.prompt.shown() != nullptr; }));
    settle();
    // Row 0 is the paired client, connected again, and row 1 is the copy that is still waiting for
    // an answer.
    ASSERT_EQ(tab->rowViews().size(), 2);
    EXPECT_EQ(state(1), QStringLiteral("짝짓기 묻는 중"));
    press(1, "aiRowDisconnect");
    EXPECT_TRUE(test::spinUntil([&] { return run.prompt.shown() == nullptr; }));
    EXPECT_TRUE(other.finished());
    // The tab's parent is the host window, which outlives run and services. Left to its parent,
    // the tab would still be there after the objects it uses had gone, so it is deleted by hand.
    delete tab;
    key.unmount(&root);
}

} // namespace
} // namespace vt::mcp_pairing_test
