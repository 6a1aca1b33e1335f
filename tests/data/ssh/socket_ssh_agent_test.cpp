// The agent client against a real ssh-agent and against sockets that answer out of form or not at
// all: only a key the agent lists is held, and nothing it says can make the client overread or wait
// past its bound.
#include "data/ssh/socket_ssh_agent.h"

#include "data/ssh/open_ssh_key_tool.h"
#include "support/async.h"
#include "support/local_ssh_agent.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

namespace vt::socket_ssh_agent_test {
namespace {

TEST(SocketSshAgentTest, HoldsTheKeysARealAgentLists)
{
    const GeneratedKey held = OpenSshKeyTool::makeEd25519(QStringLiteral("held"), std::nullopt);
    const GeneratedKey other = OpenSshKeyTool::makeEd25519(QStringLiteral("other"), std::nullopt);
    test::LocalSshAgent agent;
    ASSERT_TRUE(agent.running());
    SocketSshAgent client(agent.socketPath());
    EXPECT_FALSE(test::await(client.holds(held.publicKey)));
    ASSERT_TRUE(agent.add(held.privateKey));
    EXPECT_TRUE(test::await(client.holds(held.publicKey)));
    EXPECT_FALSE(test::await(client.holds(other.publicKey)));
    EXPECT_FALSE(test::await(client.holds(QStringLiteral("not a public line"))));
    agent.stop();
    EXPECT_FALSE(test::await(client.holds(held.publicKey)));
    EXPECT_FALSE(test::await(SocketSshAgent(QString()).holds(held.publicKey)));
}

QByteArray be32(quint32 v)
{
    return QByteArray(1, char(v >> 24)) + char(v >> 16) + char(v >> 8) + char(v);
}

TEST(SocketSshAgentTest, AnAnswerOutOfFormOrNoneHoldsNothing)
{
    const GeneratedKey key = OpenSshKeyTool::makeEd25519(QStringLiteral("k"), std::nullopt);
    const QByteArray blob = QByteArray::fromBase64(key.publicKey.section(u' ', 1, 1).toLatin1());
    const QByteArray entry = be32(quint32(blob.size())) + blob + be32(1) + "c";
    const QByteArray good = QByteArray(1, char(12)) + be32(1) + entry;
    const struct {
        const char *name;
        QByteArray answer; // without its length; empty: none at all
        bool held;
    } cases[] = {
        {"well formed", be32(quint32(good.size())) + good, true},
        {"another message", be32(5) + QByteArray(1, char(5)) + be32(0), false},
        {"more keys than sent", be32(quint32(good.size())) + QByteArray(1, char(12)) + be32(2) + entry, false},
        {"a string past the end", be32(14) + QByteArray(1, char(12)) + be32(1) + be32(0xffffff) + "abcde", false},
        {"too long to read", be32(SocketSshAgent::maxAnswer + 1), false},
        {"cut short", be32(quint32(good.size())) + good.left(10), false},
        {"silent", QByteArray(), false},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QLocalServer server;
        const QString path = dir.filePath(QString::fromLatin1(c.name).replace(u' ', u'-'));
        ASSERT_TRUE(server.listen(path));
        QObject::connect(&server, &QLocalServer::newConnection, [&] {
            QLocalSocket *peer = server.nextPendingConnection();
            QObject::connect(peer, &QLocalSocket::readyRead, peer, [peer, answer = c.answer] {
                peer->readAll();
                if (!answer.isEmpty())
                    peer->write(answer);
                peer->flush();
            });
        });
        EXPECT_EQ(test::await(SocketSshAgent(path).holds(key.publicKey)), c.held);
    }
}

// What the SSH library sees through the stand-in: the one key listed, a signature for it alone,
// and nothing for a message of another kind.
TEST(SocketSshAgentTest, TheStandInShowsAndSignsWithOneKeyAlone)
{
    const GeneratedKey one = OpenSshKeyTool::makeEd25519(QStringLiteral("one"), std::nullopt);
    const GeneratedKey other = OpenSshKeyTool::makeEd25519(QStringLiteral("other"), std::nullopt);
    test::LocalSshAgent agent;
    ASSERT_TRUE(agent.running());
    ASSERT_TRUE(agent.add(one.privateKey) && agent.add(other.privateKey));
    const auto blobOf = [](const GeneratedKey &k) { return QByteArray::fromBase64(k.publicKey.section(u' ', 1, 1).toLatin1()); };
    ASSERT_EQ(SocketSshAgent::identities(agent.socketPath())->size(), 2);

    OneKeyAgent only(agent.socketPath(), blobOf(one));
    const int end = only.takeLibraryEnd();
    ASSERT_GE(end, 0);
    EXPECT_EQ(only.takeLibraryEnd(), -1);
    const auto exchange = [&](const QByteArray &message) {
        const QByteArray framed = be32(quint32(message.size())) + message;
        EXPECT_EQ(::send(end, framed.constData(), size_t(framed.size()), MSG_NOSIGNAL), framed.size());
        char head[4];
        if (::read(end, head, 4) != 4)
            return QByteArray();
        const quint32 length = (quint32(uchar(head[0])) << 24) | (quint32(uchar(head[1])) << 16)
                               | (quint32(uchar(head[2])) << 8) | quint32(uchar(head[3]));
        QByteArray body(qsizetype(length), Qt::Uninitialized);
        qsizetype got = 0;
        while (got < body.size()) {
            const ssize_t n = ::read(end, body.data() + got, size_t(body.size() - got));
            if (n <= 0)
                return QByteArray();
            got += n;
        }
        return body;
    };
    EXPECT_EQ(SocketSshAgent::keysOf(exchange(QByteArray(1, char(11)))), QList<QByteArray>{blobOf(one)});
    const auto sign = [&](const QByteArray &blob) -> QByteArray {
        return QByteArray(1, char(13)) + be32(quint32(blob.size())) + blob + be32(4) + "data" + be32(0);
    };
    EXPECT_EQ(exchange(sign(blobOf(one))).at(0), char(14)); // a signature
    EXPECT_EQ(exchange(sign(blobOf(other))), QByteArray(1, char(5)));
    EXPECT_EQ(exchange(QByteArray(1, char(17))), QByteArray(1, char(5))); // adding a key: refused
    ::close(end);
}

} // namespace
} // namespace vt::socket_ssh_agent_test
