/*
 * Drives the runner's MCP socket server from both sides: real client and helper processes connect
 * to its socket, while the fixture holds the app's end of the channel, calls start, send and close
 * on it and records the events that come back. A test calls start(), launches a client, takes its
 * id from awaitOpen() and then reads that id's events. awaitOpen() gives out connections in order
 * of arrival, so tests call it once per announced client before launching another. Beyond the
 * plain relay, the tests cover the pinned helper, the limits on lines and connections, and peers
 * that leave or stall.
 */
#include "runner/mcp_socket_server.h"

#include "engine/channel_names.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "platform/paths/app_paths.h"
#include "platform/paths/mcp_socket_path.h"
#include "runner/single_instance.h"
#include "support/async.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace vt {
namespace mcp_socket_server_test {

// canonicalFilePath() is empty for a file that does not exist, which is how SetUp() notices a
// helper that was not built.
QString builtHelper()
{
    return QFileInfo(QStringLiteral(VT_MCP_HELPER)).canonicalFilePath();
}

// Worked out by the test itself, as lower-case hex, to compare with what the server reports. A
// file that cannot be opened gives an empty string.
QString fileDigest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return QString::fromLatin1(hash.result().toHex());
}

// The mask keeps the permission bits with the set-id and sticky bits and drops the file type, so a
// socket and a folder compare with plain modes such as 0600. A failed stat gives -1, which equals
// no mode.
int fileMode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// The process ended (already, or within a few seconds).
bool ends(QProcess *p)
{
    // The state comes first because waitForFinished() returns false for a process that has already
    // ended.
    return p->state() == QProcess::NotRunning || p->waitForFinished(5000);
}

struct Event {
    QString method;
    QVariantMap args;
    // An event without an id reads as 0, which matches no connection here, as the first one gets
    // 1.
    qint64 id() const { return args.value(QStringLiteral("id")).toLongLong(); }
};

// The runner's server on one end of the channel; the app's end records what arrives.
class McpSocketServerTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so a missing helper gives one clear
    // message and not a row of timeouts.
    void SetUp() override
    {
        ASSERT_FALSE(builtHelper().isEmpty()) << "velmar-term-mcp is not built";
        makeServer(McpSocketOptions{mcpSocketPath(), HelperPin{builtHelper(), pinnedHelperDigest()}});
    }

    // Replaces the server and both channel ends, so a test can go on with other options; start()
    // is then needed again. The server goes first because it works on the native channel. The
    // app's handler is in place before the new server exists, so no event is missed. Recorded
    // events and the count of opened connections carry over.
    void makeServer(McpSocketOptions options)
    {
        delete server;
        delete native;
        delete app;
        native = new MethodChannel(engine.messenger(), channels::mcp, ChannelSide::native, &engine);
        app = new MethodChannel(engine.messenger(), channels::mcp, ChannelSide::app, &engine);
        // Answering an event at once does not mark its line as handled: the server waits for a
        // separate "handled" message before it counts a line as done.
        app->setMethodCallHandler([this](MethodCall call) -> QCoro::Task<QVariant> {
            events.append(Event{call.method, call.argumentMap()});
            co_return QVariant();
        });
        server = new McpSocketServer(native, std::move(options), &engine);
    }

    // Closing a client's input lets it and its helper end by themselves, and kill() is the
    // fallback after five seconds. The second wait collects a killed process before its object is
    // deleted. The list is worked through in order, so a process that feeds another should stand
    // before it.
    void TearDown() override
    {
        for (QProcess *p : std::as_const(processes)) {
            p->closeWriteChannel();
            if (!p->waitForFinished(5000))
                p->kill();
            p->waitForFinished();
            delete p;
        }
    }

    QVariantMap start() { return test::await(app->invokeMethod(QStringLiteral("start"))).toMap(); }

    // The stand-in client with `helper` as its child; its stdio are the helper's.
    QProcess *client(const QString &helper = QStringLiteral(VT_MCP_HELPER))
    {
        auto *p = new QProcess;
        // Keeps error output out of standard output, where the tests compare the relayed bytes
        // exactly.
        p->setProcessChannelMode(QProcess::SeparateChannels);
        p->start(QStringLiteral(VT_MCP_TEST_CLIENT), {helper});
        EXPECT_TRUE(p->waitForStarted(5000));
        processes << p;
        return p;
    }

    // Keeps the order of arrival, which the refusal test relies on when it compares the whole
    // sequence of events.
    QList<Event> eventsFor(qint64 id) const
    {
        QList<Event> found;
        for (const Event &e : events)
            if (e.id() == id)
                found << e;
        return found;
    }
    bool seen(const QString &method, qint64 id) const
    {
        for (const Event &e : events)
            if (e.method == method && e.id() == id)
                return true;
        return false;
    }
    QStringList linesOf(qint64 id) const
    {
        QStringList lines;
        for (const Event &e : eventsFor(id))
            if (e.method == QLatin1String("data"))
                lines << e.args.value(QStringLiteral("line")).toString();
        return lines;
    }
    // The id of the next connection, once its "open" arrived.
    qint64 awaitOpen()
    {
        // opened counts the "open" events already given out. With one given out, the wait lasts
        // until there are two, and the loop below returns the one at index 1, the second. Two
        // clients launched together could therefore be mistaken for each other. A timeout gives
        // -1.
        const qsizetype before = opened;
        const bool ok = test::spinUntil([&] {
            qsizetype n = 0;
            for (const Event &e : events)
                n += e.method == QLatin1String("open");
            return n > before;
        });
        EXPECT_TRUE(ok) << "no connection";
        ++opened;
        qsizetype n = 0;
        // n++ stands behind the method check, so it counts only "open" events.
        for (const Event &e : events)
            if (e.method == QLatin1String("open") && n++ == before)
                return e.id();
        return -1;
    }
    QVariantMap peerOf(qint64 id) const
    {
        for (const Event &e : eventsFor(id))
            if (e.method == QLatin1String("open"))
                return e.args.value(QStringLiteral("peer")).toMap();
        return {};
    }
    // An invalid QVariant leaves the "line" argument out altogether, which is not the same as
    // sending an empty line.
    void send(qint64 id, const QVariant &line)
    {
        QVariantMap args{{QStringLiteral("id"), id}};
        if (line.isValid())
            args.insert(QStringLiteral("line"), line);
        test::await(app->invokeMethod(QStringLiteral("send"), args));
    }

    Engine engine;
    MethodChannel *native = nullptr;
    MethodChannel *app = nullptr;
    McpSocketServer *server = nullptr;
    QList<Event> events;
    QList<QProcess *> processes;
    qsizetype opened = 0;
};

TEST_F(McpSocketServerTest, StartListensInPrivateFoldersAndASecondStartChangesNothing)
{
    const QVariantMap reply = start();
    EXPECT_EQ(reply.value(QStringLiteral("socket")).toString(),
                          QDir::homePath() + QStringLiteral("/.local/share/velmar-term/run/mcp.sock"));
    EXPECT_EQ(reply.value(QStringLiteral("helper")).toString(), builtHelper());
    EXPECT_TRUE(reply.value(QStringLiteral("error")).isNull());
    const QString socket = reply.value(QStringLiteral("socket")).toString();
    // Only the owner may enter the folder or connect to the socket.
    EXPECT_EQ(fileMode(QFileInfo(socket).path()), 0700);
    EXPECT_EQ(fileMode(socket), 0600);
    // The whole reply has to be equal, so a repeated start must report the same socket and helper
    // and again no error.
    EXPECT_EQ(start(), reply);

    // The window's server places the helper beside the runner.
    EXPECT_EQ(McpSocketOptions::defaults().helper.path, appExecutableDir() + QStringLiteral("/velmar-term-mcp"));
    EXPECT_EQ(McpSocketOptions::defaults().socketPath, socket);
}

TEST_F(McpSocketServerTest, APathOfMoreThan103BytesIsRefusedAndAFailedStartRunsEveryStepAgain)
{
    QTemporaryDir dir(QStringLiteral("/tmp/vtmcp-XXXXXX"));
    // Pads the name so that the path has exactly the wanted length. The folder name has 17
    // characters and "/run/" 5, so 104 needs 104 - 22 - 5 = 77 letters before ".sock". All are
    // ASCII, so characters and bytes agree.
    const auto pathOf = [&](qsizetype bytes) -> QString {
        const QString base = dir.path() + QStringLiteral("/run/");
        return base + QString(bytes - base.size() - 5, QLatin1Char('s')) + QStringLiteral(".sock");
    };
    makeServer(McpSocketOptions{pathOf(104), HelperPin{}});
    EXPECT_EQ(start().value(QStringLiteral("error")).toString(), QStringLiteral("경로가 너무 김"));
    EXPECT_FALSE(QFileInfo::exists(pathOf(104)));

    // A file where the folder should be: the folder step fails; once it is gone a start succeeds.
    const QString blocked = dir.path() + QStringLiteral("/blocked");
    QFile(blocked).open(QIODevice::WriteOnly);
    makeServer(McpSocketOptions{blocked + QStringLiteral("/mcp.sock"), HelperPin{}});
    // Only the beginning is compared, as the rest of the message gives the cause.
    EXPECT_TRUE(start().value(QStringLiteral("error")).toString().startsWith(QStringLiteral("폴더를 만들지 못함: ")));
    QFile::remove(blocked);
    // This is the same server, not a new one: the failed attempt must leave nothing behind that
    // stops a later start.
    EXPECT_TRUE(start().value(QStringLiteral("error")).isNull());
    EXPECT_EQ(fileMode(blocked), 0700);

    // 103 bytes bind, over a stale file left at the path.
    makeServer(McpSocketOptions{pathOf(103), HelperPin{}});
    QFile(pathOf(103)).open(QIODevice::WriteOnly);
    EXPECT_TRUE(start().value(QStringLiteral("error")).isNull());
    EXPECT_EQ(fileMode(pathOf(103)), 0600);
}

TEST_F(McpSocketServerTest, TheOwnHelperIsDescribedWithTheClientAboveItAndRelaysLinesBothWays)
{
    start();
    QProcess *c = client();
    const qint64 id = awaitOpen();
    EXPECT_EQ(id, 1);
    const QVariantMap peer = peerOf(id);
    EXPECT_EQ(peer.value(QStringLiteral("helperOk")), QVariant(true));
    const QVariantMap helper = peer.value(QStringLiteral("helper")).toMap();
    EXPECT_GT(helper.value(QStringLiteral("pid")).toLongLong(), 0);
    EXPECT_EQ(helper.value(QStringLiteral("path")).toString(), builtHelper());
    // Compared with a digest made from the file by the test, so the server must have hashed the
    // right executable.
    EXPECT_EQ(helper.value(QStringLiteral("sha256")).toString(), fileDigest(builtHelper()));
    EXPECT_EQ(helper.value(QStringLiteral("signed")), QVariant(true));
    EXPECT_EQ(helper.value(QStringLiteral("valid")), QVariant(true));
    const QVariantMap parent = peer.value(QStringLiteral("parent")).toMap();
    // The parent is the process that started the helper, so its pid is that of the client launched
    // above.
    EXPECT_EQ(parent.value(QStringLiteral("pid")).toLongLong(), c->processId());
    const QString clientPath = QFileInfo(QStringLiteral(VT_MCP_TEST_CLIENT)).canonicalFilePath();
    EXPECT_EQ(parent.value(QStringLiteral("path")).toString(), clientPath);
    EXPECT_EQ(parent.value(QStringLiteral("sha256")).toString(), fileDigest(clientPath));
    // A missing key would give an invalid QVariant, which does not equal false, so the entry has
    // to be there.
    EXPECT_EQ(parent.value(QStringLiteral("signed")), QVariant(false));

    // Two lines in one write, then one line in two writes; a carriage return stays; empty and
    // invalid lines vanish and later lines pass.
    c->write("{\"a\":1}\n{\"b\":2}\n");
    ASSERT_TRUE(test::spinUntil([&] { return linesOf(id).size() == 2; }));
    // The flush and the short wait let the first half travel alone, so the server has to hold it
    // and join it with the rest.
    c->write("{\"c\":");
    c->waitForBytesWritten();
    QTest::qWait(50);
    // The first newline completes the line held back above, carriage return included. Next come an
    // empty line, two bytes that never occur in UTF-8 and an encoded surrogate, which UTF-8
    // forbids. Only "last" follows as a line, so the total is 2 + 2 = 4.
    c->write("3}\r\n\n\xff\xfe\n\xed\xa0\x80\nlast\n");
    ASSERT_TRUE(test::spinUntil([&] { return linesOf(id).size() == 4; }));
    EXPECT_EQ(linesOf(id),
              (QStringList{QStringLiteral("{\"a\":1}"), QStringLiteral("{\"b\":2}"), QStringLiteral("{\"c\":3}\r"), QStringLiteral("last")}));

    // The app's lines reach the client exactly; a send without a line writes a lone newline.
    send(id, QStringLiteral("{\"a\":1}"));
    send(id, QVariant());
    send(id, QStringLiteral("é"));
    QByteArray out;
    ASSERT_TRUE(test::spinUntil([&] {
        out += c->readAllStandardOutput();
        // The first line is 7 bytes and a newline, the lone newline is 1, and "é" is two bytes in
        // UTF-8 and a newline: 8 + 1 + 3 = 12.
        return out.size() >= 12;
    }));
    EXPECT_EQ(out, QByteArray("{\"a\":1}\n\n\xc3\xa9\n"));
}

TEST_F(McpSocketServerTest, OtherExecutablesAreRefusedAndStillUseUpAnId)
{
    QTemporaryDir dir(QStringLiteral("/tmp/vtmcp-XXXXXX"));
    // The pinned helper for this test is a copy it can alter.
    const QString pinned = dir.path() + QStringLiteral("/velmar-term-mcp");
    ASSERT_TRUE(QFile::copy(builtHelper(), pinned));
    // The path is new but the digest stays, because the copy has the same bytes.
    makeServer(McpSocketOptions{mcpSocketPath(), HelperPin{pinned, pinnedHelperDigest()}});
    start();
    // Runs one refused connection from start to end: it is announced, marked as not ours, closed
    // with nothing in between, and its processes end. The returned id lets the caller check that
    // refusals take their number in the same sequence.
    const auto expectRefused = [&](const QString &helper, const char *what) -> qint64 {
        SCOPED_TRACE(what);
        QProcess *c = client(helper);
        const qint64 id = awaitOpen();
        EXPECT_TRUE(test::spinUntil([&] { return seen(QStringLiteral("close"), id); }));
        QStringList methods;
        for (const Event &e : eventsFor(id))
            methods << e.method;
        EXPECT_EQ(methods, (QStringList{QStringLiteral("open"), QStringLiteral("close")}));
        EXPECT_EQ(peerOf(id).value(QStringLiteral("helperOk")), QVariant(false));
        // For a refused helper the server says nothing about the client above it.
        EXPECT_EQ(peerOf(id).value(QStringLiteral("parent")).toMap(), QVariantMap());
        EXPECT_TRUE(ends(c));
        return id;
    };

    // The pinned copy itself is accepted.
    QProcess *accepted = client(pinned);
    // Later ids are checked relative to this one.
    const qint64 first = awaitOpen();
    EXPECT_EQ(peerOf(first).value(QStringLiteral("helperOk")), QVariant(true));
    accepted->closeWriteChannel();
    EXPECT_TRUE(ends(accepted));

    // The same file elsewhere, a group-writable one and an altered one are not ours.
    EXPECT_EQ(expectRefused(builtHelper(), "copy at another path"), first + 1);
    QFile(pinned).setPermissions(QFile(pinned).permissions() | QFileDevice::WriteGroup);
    EXPECT_EQ(expectRefused(pinned, "group-writable"), first + 2);
    // Put back so that the next case can fail only for its changed byte.
    QFile(pinned).setPermissions(QFile(pinned).permissions() & ~QFileDevice::WriteGroup);
    {
        // Flips one bit of the last byte, so the size stays the same. getChar() moves the position
        // on, hence the second seek. The block closes the file, which writes the change out and
        // lets the program be started again.
        QFile f(pinned);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(f.size() - 1);
        char last = 0;
        f.getChar(&last);
        f.seek(f.size() - 1);
        f.putChar(char(last ^ 1));
    }
    EXPECT_EQ(expectRefused(pinned, "one byte changed"), first + 3);
}

TEST_F(McpSocketServerTest, AnUnterminatedTailIsBoundedAt4MiB)
{
    start();
    // Exactly the limit stays; its newline then ends a line of that size.
    QProcess *c = client();
    const qint64 id = awaitOpen();
    // The limit applies to the bytes before a newline, so a tail of exactly this size is still
    // allowed to wait for one.
    c->write(QByteArray(McpSocketServer::maxLineBytes, 'a'));
    // "ok" shows that the connection still relays after the largest line.
    c->write("\nok\n");
    ASSERT_TRUE(test::spinUntil([&] { return linesOf(id).size() == 2; }));
    EXPECT_EQ(linesOf(id)[0].size(), McpSocketServer::maxLineBytes);
    EXPECT_FALSE(seen(QStringLiteral("close"), id));

    // One byte more ends the connection; the helper ends with it.
    QProcess *over = client();
    const qint64 overId = awaitOpen();
    // No newline is sent, so nothing here ever becomes a line; the size of the tail alone ends the
    // connection.
    over->write(QByteArray(McpSocketServer::maxLineBytes + 1, 'a'));
    ASSERT_TRUE(test::spinUntil([&] { return seen(QStringLiteral("close"), overId); }));
    EXPECT_TRUE(linesOf(overId).isEmpty());
    EXPECT_TRUE(ends(over));
}

TEST_F(McpSocketServerTest, TheAppsCloseSendsNoEventEndsTheHelperAndLaterSendsDoNothing)
{
    start();
    QProcess *c = client();
    const qint64 id = awaitOpen();
    // The app asked for this close itself, so it gets no "close" event for it, unlike the peer
    // that ends further down.
    test::await(app->invokeMethod(QStringLiteral("close"), QVariantMap{{QStringLiteral("id"), id}}));
    EXPECT_TRUE(ends(c));
    // Both calls must be answered without an error, for an id that was closed and for one that
    // never existed, or the await would throw and fail the test.
    send(id, QStringLiteral("late"));
    send(999, QStringLiteral("nobody"));
    test::drainEvents(20);
    EXPECT_FALSE(seen(QStringLiteral("close"), id));
    EXPECT_TRUE(c->readAllStandardOutput().isEmpty());

    // A peer that ends gives "close"; an unknown method is not implemented.
    QProcess *ending = client();
    const qint64 endingId = awaitOpen();
    ending->closeWriteChannel();
    EXPECT_TRUE(test::spinUntil([&] { return seen(QStringLiteral("close"), endingId); }));
    try {
        test::await(app->invokeMethod(QStringLiteral("stop")));
        ADD_FAILURE() << "an unknown method answered";
    } catch (const ChannelError &e) {
        EXPECT_EQ(e.kind(), ChannelError::Kind::notImplemented);
    }
}

TEST_F(McpSocketServerTest, LinesWaitWhileSixtyFourAreWithTheAppAndFollowAsTheyAreHandled)
{
    start();
    QProcess *c = client();
    const qint64 id = awaitOpen();
    QByteArray many;
    QStringList expected;
    for (int i = 0; i < 200; ++i) {
        expected << QStringLiteral("line-%1").arg(i);
        many += expected.back().toUtf8() + '\n';
    }
    c->write(many);
    // Tells the server that so many lines of this connection are done. send() expects no answer,
    // so these messages leave one after the other.
    const auto handled = [&](int times) {
        for (int i = 0; i < times; ++i)
            app->send(QStringLiteral("handled"), QVariantMap{{QStringLiteral("id"), id}});
    };
    // The server holds back further lines once this many are with the app and not yet handled.
    const int limit = McpSocketServer::maxUnanswered;
    ASSERT_TRUE(test::spinUntil([&] { return linesOf(id).size() == limit; }));
    test::drainEvents(20);
    EXPECT_EQ(linesOf(id), expected.mid(0, limit)); // no more while none is handled

    handled(10);
    // Each handled line frees one place, so ten of them bring exactly ten more.
    ASSERT_TRUE(test::spinUntil([&] { return linesOf(id).size() == limit + 10; }));
    test::drainEvents(20);
    EXPECT_EQ(linesOf(id).size(), limit + 10);
    // Unknown ids and more than was given change nothing.
    app->send(QStringLiteral("handled"), QVariantMap{{QStringLiteral("id"), 999}});
    // With the 10 before, 210 are reported for 200 lines. The surplus must be dropped: kept as
    // credit, it would let more than the limit through in the next batch.
    handled(200);
    ASSERT_TRUE(test::spinUntil([&] { return linesOf(id).size() == 200; }));
    EXPECT_EQ(linesOf(id), expected);
    EXPECT_FALSE(seen(QStringLiteral("close"), id));

    // Past the excess handled above the count starts again from nothing: 64 more at most.
    QByteArray more;
    for (int i = 0; i < 100; ++i)
        more += "again\n";
    c->write(more);
    ASSERT_TRUE(test::spinUntil([&] { return linesOf(id).size() == 200 + limit; }));
    test::drainEvents(20);
    // 100 lines were written but only 64 may be out, so the total is 200 + 64 = 264 and the other
    // 36 wait.
    EXPECT_EQ(linesOf(id).size(), 200 + limit);
}

TEST_F(McpSocketServerTest, ASeventeenthConnectionIsRefusedWhileSixteenAreOpen)
{
    start();
    QList<QProcess *> kept;
    QList<qint64> ids;
    for (int i = 0; i < McpSocketServer::maxConnections; ++i) {
        kept << client();
        // Waiting for each connection before the next client starts makes ids[i] belong to
        // kept[i].
        ids << awaitOpen();
    }
    // The seventeenth is closed before anything is said about it: its helper ends at once.
    QProcess *refused = client();
    // awaitOpen() is not used here because a connection over the limit is never announced; waiting
    // for it would only time out.
    EXPECT_TRUE(ends(refused));
    test::drainEvents(20);
    qsizetype opens = 0;
    for (const Event &e : events)
        opens += e.method == QLatin1String("open");
    EXPECT_EQ(opens, McpSocketServer::maxConnections);

    // Once one goes, the next is kept again, and the kept ones still relay.
    kept[0]->closeWriteChannel();
    // The place is free only once the server has noticed the end, so the next client must not
    // start before this event.
    ASSERT_TRUE(test::spinUntil([&] { return seen(QStringLiteral("close"), ids[0]); }));
    QProcess *next = client();
    const qint64 nextId = awaitOpen();
    EXPECT_EQ(peerOf(nextId).value(QStringLiteral("helperOk")), QVariant(true));
    next->write("hello\n");
    ASSERT_TRUE(test::spinUntil([&] { return linesOf(nextId) == QStringList{QStringLiteral("hello")}; }));
    // The last of the sixteen, which was open the whole time, also during the refusal.
    kept[15]->write("still\n");
    ASSERT_TRUE(test::spinUntil([&] { return linesOf(ids[15]) == QStringList{QStringLiteral("still")}; }));
}

TEST_F(McpSocketServerTest, AnUnchangedClientIsHashedOnceAndARewrittenOneAgain)
{
    QTemporaryDir dir(QStringLiteral("/tmp/vtmcp-XXXXXX"));
    const QString clientCopy = dir.path() + QStringLiteral("/client");
    ASSERT_TRUE(QFile::copy(QStringLiteral(VT_MCP_TEST_CLIENT), clientCopy));
    start();
    // Makes one complete connection and returns the digest reported for the client. It waits until
    // the client has ended, so its file can then be opened for writing.
    const auto connectThrough = [&] {
        auto *p = new QProcess;
        p->start(clientCopy, {QStringLiteral(VT_MCP_HELPER)});
        processes << p;
        const qint64 id = awaitOpen();
        p->closeWriteChannel();
        EXPECT_TRUE(ends(p));
        return peerOf(id).value(QStringLiteral("parent")).toMap().value(QStringLiteral("sha256")).toString();
    };
    const QString digest = connectThrough();
    // The starting point for the counts below; later checks look only at how much is added to it.
    const int afterFirst = server->hashReads(); // the helper and the client
    EXPECT_EQ(connectThrough(), digest);
    // Neither the helper nor the client was read again, and the digest is still the same.
    EXPECT_EQ(server->hashReads(), afterFirst);

    {
        QFile f(clientCopy);
        ASSERT_TRUE(f.open(QIODevice::Append));
        // A byte after the end does not stop the program from running but changes its size and
        // digest. The length is given because the text alone would count as empty.
        f.write("\0", 1);
    }
    EXPECT_EQ(connectThrough(), fileDigest(clientCopy));
    // Just one more read: the client changed, while the helper's digest is still remembered.
    EXPECT_EQ(server->hashReads(), afterFirst + 1);
}

TEST_F(McpSocketServerTest, AClientThatStopsReadingHoldsUpNobody)
{
    start();
    // The stalled client's output goes to a program that never reads it.
    auto *sink = new QProcess;
    processes << sink;
    auto *stalled = new QProcess;
    // Has to be set before start(), because it decides where the client's output goes.
    stalled->setStandardOutputProcess(sink);
    stalled->start(QStringLiteral(VT_MCP_TEST_CLIENT), {QStringLiteral(VT_MCP_HELPER)});
    // sleep never reads its input, so the pipe fills up and the helper can no longer write.
    sink->start(QStringLiteral("sleep"), {QStringLiteral("60")});
    // Placed before sink so that TearDown() ends the writer before its reader.
    processes.prepend(stalled);
    const qint64 stalledId = awaitOpen();
    QProcess *other = client();
    const qint64 otherId = awaitOpen();

    const QString mebibyte(1024 * 1024, QLatin1Char('x'));
    // 20 MiB in all, far more than the pipes on the way can take. send() is used because it does
    // not wait for an answer.
    for (int i = 0; i < 20; ++i)
        app->send(QStringLiteral("send"),
                                 QVariantMap{{QStringLiteral("id"), stalledId}, {QStringLiteral("line"), mebibyte}});

    other->write("ping\n");
    send(otherId, QStringLiteral("pong"));
    ASSERT_TRUE(test::spinUntil([&] { return linesOf(otherId) == QStringList{QStringLiteral("ping")}; }));
    QByteArray out;
    ASSERT_TRUE(test::spinUntil([&] {
        out += other->readAllStandardOutput();
        return out == "pong\n";
    }));
    // The server gives up the stalled connection by itself, while the other one stays open.
    EXPECT_TRUE(test::spinUntil([&] { return seen(QStringLiteral("close"), stalledId); }));
    EXPECT_FALSE(seen(QStringLiteral("close"), otherId));
    sink->kill();
}

TEST_F(McpSocketServerTest, ASecondRunnerHandsOffAndTheHelperStillReachesTheFirst)
{
    SingleInstance instance(SingleInstance::defaultRunDir());
    // This process now holds the place of the first runner, so the program started below is the
    // second.
    ASSERT_TRUE(instance.claim());
    start();
    QProcess second;
    second.start(QStringLiteral(VT_RUNNER_PROGRAM));
    ASSERT_TRUE(second.waitForStarted(5000));
    // Waiting this way keeps the event loop running, which the instance and the server in this
    // process need while the other runner is handing off.
    ASSERT_TRUE(test::spinUntil([&] { return second.state() == QProcess::NotRunning; }));
    EXPECT_EQ(second.exitCode(), 0);

    // Started the way MCP clients start it: the reduced environment, other XDG folders.
    auto *p = new QProcess;
    // Starts empty and gets only the listed variables that are set. The XDG folders then point to
    // places that do not exist, so a helper that took the socket's path from them would not reach
    // the server.
    QProcessEnvironment env;
    for (const char *name : {"HOME", "LOGNAME", "PATH", "SHELL", "TERM", "USER"})
        if (qEnvironmentVariableIsSet(name))
            env.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
    env.insert(QStringLiteral("XDG_DATA_HOME"), QStringLiteral("/nonexistent/data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("/nonexistent/run"));
    p->setProcessEnvironment(env);
    p->start(QStringLiteral(VT_MCP_TEST_CLIENT), {QStringLiteral(VT_MCP_HELPER)});
    processes << p;
    const qint64 id = awaitOpen();
    EXPECT_EQ(peerOf(id).value(QStringLiteral("helperOk")), QVariant(true));
}

// The fixture has built a server, but it listens only after start(), which is left out here. The
// helper must then fail with a single line that names the path it tried.
TEST_F(McpSocketServerTest, TheHelperSaysSoWhenNothingListens)
{
    QProcess p;
    p.start(QStringLiteral(VT_MCP_HELPER));
    ASSERT_TRUE(p.waitForFinished(5000));
    EXPECT_NE(p.exitCode(), 0);
    const QByteArray err = p.readAllStandardError();
    EXPECT_EQ(err.count('\n'), 1);
    EXPECT_TRUE(err.contains(mcpSocketPath().toUtf8()));
}

} // namespace mcp_socket_server_test
} // namespace vt
