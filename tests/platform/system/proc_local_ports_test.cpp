// The listening-port reader over the real /proc with a real python3 listener, over a small made-up
// /proc tree, and the loopback probe against real listeners on 127.0.0.1 and ::1.
#include "platform/system/proc_local_ports.h"

#include "support/async.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

namespace vt::proc_local_ports_test {
namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Port 0 lets the system choose. The socket closes on return, so the number was free a moment ago
// but is not reserved.
int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Creates missing parent folders first, so that the made-up tree can be written in any order. A
// short write counts as a failure.
bool writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

TEST(LocalPorts, ThisUsersListenerIsReportedWithItsCommand)
{
    // The listener picks its own port and names it: a port chosen here and bound later could go to
    // another test's server meanwhile.
    QProcess server;
    // Errors go to the test's own output, which leaves standard output for the line that names the
    // port.
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Without -u Python would hold back its output when writing to a pipe, and the port would not
    // be seen in time.
    server.start(s("python3"), {s("-u"), s("-m"), s("http.server"), s("0"), s("--bind"), s("127.0.0.1")});
    ASSERT_TRUE(server.waitForStarted());
    // The blank after the digits makes sure the number is complete: a chunk ending in "port 80"
    // does not match yet.
    const QRegularExpression serving(s("port (\\d+) "));
    QString said;
    int port = 0;
    ASSERT_TRUE(test::spinUntil([&] {
        // Collected over the rounds, since the line may arrive in pieces.
        said += QString::fromUtf8(server.readAllStandardOutput());
        port = serving.match(said).captured(1).toInt();
        // A server that has ended also stops the wait, and the next check then reports what it
        // said.
        return port > 0 || server.state() == QProcess::NotRunning;
    }));
    ASSERT_GT(port, 0) << said.toStdString();
    ProcLocalPorts ports;
    ASSERT_TRUE(test::await(ports.answers(port)));
    const std::vector<ListeningPort> listed = test::await(ports.listening());
    // Searched rather than compared whole, because the machine may have other listeners.
    EXPECT_NE(std::find(listed.begin(), listed.end(), ListeningPort{port, s("python3")}), listed.end());
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end(),
                               [](const ListeningPort &a, const ListeningPort &b) { return a.port < b.port; }));
    server.kill();
    server.waitForFinished();
}

TEST(LocalPorts, ProcTreeGivesListeningSocketsOfReadableProcessesFirstPidFirst)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    const QByteArray head =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
    // Ports are in hex: 0BB8 is 3000, 1F90 is 8080 and 1435 is 5173. State 0A is listening and 01
    // is connected, so 8080 must be left out.
    ASSERT_TRUE(
        writeFile(root + s("/net/tcp"),
                  head
                      + "   0: 0100007F:0BB8 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000 0 111 1\n"
                        "   1: 0100007F:1F90 0100007F:C350 01 00000000:00000000 00:00000000 00000000  1000 0 222 1\n"
                        "   2: 00000000:1435 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000 0 444 1\n"));
    // The same port 3000 on ::1, with a socket number of its own.
    ASSERT_TRUE(writeFile(root + s("/net/tcp6"),
                          head
                              + "   0: 00000000000000000000000001000000:0BB8 00000000000000000000000000000000:0000 0A "
                                "00000000:00000000 00:00000000 00000000  1000 0 333 1\n"));
    // pid 12 holds the IPv6 socket of port 3000 and the connected one; pid 7 the IPv4 one of 3000.
    const auto process = [&](const char *pid, const char *comm,
                             std::vector<std::pair<const char *, const char *>> fds) {
        ASSERT_TRUE(writeFile(root + u'/' + s(pid) + s("/comm"), QByteArray(comm) + '\n'));
        QDir().mkpath(root + u'/' + s(pid) + s("/fd"));
        // Targets such as socket:[333] name no real file, so the links dangle and only their text
        // can be read.
        for (const auto &[fd, target] : fds)
            std::filesystem::create_symlink(target, QString(root + u'/' + s(pid) + s("/fd/") + s(fd)).toStdString());
    };
    // Created first, and "12" also sorts before "7" as text, so vite is found only if the pids are
    // ordered as numbers.
    process("12", "node", {{"3", "socket:[333]"}, {"4", "socket:[222]"}, {"5", "/dev/null"}});
    process("7", "vite", {{"9", "socket:[111]"}});
    // Port 3000 appears once despite its two sockets. Port 5173 is missing because no process here
    // holds socket 444.
    EXPECT_EQ(readProcListening(root), (std::vector<ListeningPort>{{3000, s("vite")}}));
}

TEST(LocalPorts, LsofFieldOutputGivesOnePortPerLine)
{
    EXPECT_EQ(readLsofListing(s("p123\ncnode\nn*:3000\nn[::1]:3000")), (std::vector<ListeningPort>{{3000, s("node")}}));
    // The name without a port is skipped, and the result is sorted by port although 5173 was read
    // first.
    EXPECT_EQ(readLsofListing(s("p1\ncvite\nn127.0.0.1:5173\nnbad\np2\ncpython3\nn*:80\n")),
              (std::vector<ListeningPort>{{80, s("python3")}, {5173, s("vite")}}));
    EXPECT_TRUE(readLsofListing(QString()).empty());
}

TEST(LocalPorts, LsofNamesOutsideThePortRangeAreLeftOut)
{
    // 0 and 65536 lie just outside the range and 65535 is the last one inside. The long number
    // does not fit in 32 bits and must not wrap round to a valid port.
    EXPECT_EQ(readLsofListing(s("cnode\nn*:0\nn*:65536\nn*:99999999999\nn*:65535")),
              (std::vector<ListeningPort>{{65535, s("node")}}));
}

TEST(LocalPorts, AnswersOverIpv4OrIpv6AndNotOnAClosedPort)
{
    ProcLocalPorts ports;
    QTcpServer v6;
    if (!v6.listen(QHostAddress::LocalHostIPv6, 0))
        GTEST_SKIP() << "no IPv6 loopback here";
    EXPECT_TRUE(test::await(ports.answers(v6.serverPort())));
    QTcpServer v4;
    ASSERT_TRUE(v4.listen(QHostAddress::LocalHost, 0));
    EXPECT_TRUE(test::await(ports.answers(v4.serverPort())));
    const int closed = freePort();
    EXPECT_FALSE(test::await(ports.answers(closed)));
    EXPECT_FALSE(test::await(ports.answers(0)));
}

} // namespace
} // namespace vt::proc_local_ports_test
