/*
 * Finds the TCP ports listening on this machine and the commands behind them by joining two views
 * of /proc on the socket inode: the socket tables map an inode to its port, and the descriptor
 * links map a process to its inodes. A second reader gets the same kind of list from lsof text.
 * Both collect into a map keyed by port, which yields one entry per port in ascending order. A
 * port is probed by connecting to it on loopback.
 */
#include "platform/system/proc_local_ports.h"

#include "domain/async/completer.h"
#include "domain/async/off_thread.h"
#include "platform/process/proc_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include <map>
#include <memory>

namespace vt {

namespace {

constexpr int kStateListen = 0x0A;

// Socket inode -> port of the listening sockets in one of net/tcp, net/tcp6.
void readSocketTable(const QString &path, QHash<quint64, int> &out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) { // the first line names the columns
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        // The inode is the tenth field, so shorter rows, such as the empty one after the final
        // newline, are skipped before any index is used.
        if (fields.size() < 10)
            continue;
        bool ok = false;
        if (fields[3].toInt(&ok, 16) != kStateListen || !ok)
            continue;
        const QByteArray &local = fields[1];
        // "0100007F:1F90" gives "1F90", which is port 8080; the address is dropped, so a port
        // counts whichever interface it listens on.
        const int port = local.mid(local.lastIndexOf(':') + 1).toInt(&ok, 16);
        if (!ok || port <= 0 || port > 65535)
            continue;
        const quint64 inode = fields[9].toULongLong(&ok);
        if (ok && inode != 0)
            out.insert(inode, port);
    }
}

// Pids in ascending order, so the answer does not depend on the directory's order.
std::vector<qint64> pidsUnder(const QString &procRoot)
{
    std::vector<qint64> pids;
    const QStringList names = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool ok = false;
        const qint64 pid = name.toLongLong(&ok);
        if (ok && pid > 0)
            pids.push_back(pid);
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

QString commandOf(const QString &procDir)
{
    return QString::fromUtf8(readBounded(procDir + QStringLiteral("/comm"), 64).value_or(QByteArray())).trimmed();
}

std::vector<ListeningPort> sortedByPort(const std::map<int, QString> &byPort)
{
    std::vector<ListeningPort> out;
    out.reserve(byPort.size());
    for (const auto &[port, command] : byPort)
        out.push_back(ListeningPort{port, command});
    return out;
}

} // namespace

std::vector<ListeningPort> readProcListening(const QString &procRoot)
{
    QHash<quint64, int> inodes;
    readSocketTable(procRoot + QStringLiteral("/net/tcp"), inodes);
    readSocketTable(procRoot + QStringLiteral("/net/tcp6"), inodes);
    std::map<int, QString> byPort;
    if (inodes.isEmpty())
        return {};
    static const QRegularExpression socketLink(QStringLiteral("^socket:\\[(\\d+)\\]$"));
    for (const qint64 pid : pidsUnder(procRoot)) {
        const QString dir = procRoot + QLatin1Char('/') + QString::number(pid);
        // Another user's descriptors cannot be listed: that process is left out.
        // Socket links point nowhere in the file system: listed only as system entries.
        const QStringList fds =
            QDir(dir + QStringLiteral("/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        QString command;
        bool named = false;
        for (const QString &fd : fds) {
            // "socket:[<inode>]", made absolute by Qt as if it were a relative path.
            const QString link = QFile::symLinkTarget(dir + QStringLiteral("/fd/") + fd);
            // "/proc/42/fd/socket:[12345]" is cut to "socket:[12345]", whose captured 12345 is
            // looked up among the inodes.
            const QRegularExpressionMatch m = socketLink.match(QFileInfo(link).fileName());
            if (!m.hasMatch())
                continue;
            const auto it = inodes.constFind(m.captured(1).toULongLong());
            // Passes over sockets that are not listening and ports already named. Separate IPv4
            // and IPv6 sockets can share a port, and forked processes an inode; either way the
            // lowest pid wins.
            if (it == inodes.constEnd() || byPort.count(*it))
                continue;
            // The name is read at most once per process, and the flag is separate because an empty
            // name is a valid result.
            if (!named) {
                command = commandOf(dir);
                named = true;
            }
            byPort.emplace(*it, command);
        }
    }
    return sortedByPort(byPort);
}

std::vector<ListeningPort> readLsofListing(const QString &output)
{
    static const QRegularExpression portAtEnd(QStringLiteral(":(\\d+)$"));
    std::map<int, QString> byPort;
    QString command;
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('c'))) {
            // Holds for the "n" lines that follow until the next "c" line: "cnode" then "n*:3000"
            // lists port 3000 under "node".
            command = line.mid(1);
        } else if (line.startsWith(QLatin1Char('n'))) {
            const QRegularExpressionMatch m = portAtEnd.match(line);
            bool ok = false;
            // A line without a port, such as "n*:*", or with digits too large for an int leaves ok
            // false and is dropped.
            const int port = m.hasMatch() ? m.captured(1).toInt(&ok) : 0;
            if (ok && port > 0 && port <= 65535)
                byPort.emplace(port, command); // the first command of a port stays
        }
    }
    return sortedByPort(byPort);
}

ProcLocalPorts::ProcLocalPorts(QString procRoot)
    : m_procRoot(std::move(procRoot))
{
}

QCoro::Task<std::vector<ListeningPort>> ProcLocalPorts::listening()
{
    QString root = m_procRoot;
    auto reading = runOffThread([root] { return readProcListening(root); });
    std::vector<ListeningPort> out = co_await reading;
    co_return out;
}

namespace {

// One connection attempt: true once connected, false on a socket error or after the time-out.
QCoro::Task<bool> connectsTo(QHostAddress address, int port)
{
    auto socket = std::make_shared<QTcpSocket>();
    auto done = std::make_shared<Completer<bool>>();
    // Connected before the attempt starts, so that an immediate failure is not missed. The
    // handlers share the completer but not the socket, which would otherwise keep itself alive
    // through its own connections.
    QObject::connect(socket.get(), &QTcpSocket::connected, socket.get(), [done] { done->complete(true); });
    QObject::connect(socket.get(), &QTcpSocket::errorOccurred, socket.get(), [done] { done->complete(false); });
    QTimer::singleShot(ProcLocalPorts::probeTimeout, socket.get(), [done] { done->complete(false); });
    socket->connectToHost(address, quint16(port));
    auto waiting = done->wait();
    const bool connected = co_await waiting;
    // Drops the handlers first, so that aborting the socket cannot complete the result a second
    // time.
    socket->disconnect();
    socket->abort();
    co_return connected;
}

} // namespace

QCoro::Task<bool> ProcLocalPorts::answers(int port)
{
    // Checked here because the later cast to 16 bits would wrap: 65616 would probe port 80.
    if (port <= 0 || port > 65535)
        co_return false;
    auto v4 = connectsTo(QHostAddress(QHostAddress::LocalHost), port);
    if (co_await v4)
        co_return true;
    // Tried only after IPv4 failed, which finds servers bound to ::1 alone; two silent attempts
    // take about 1200 ms.
    auto v6 = connectsTo(QHostAddress(QHostAddress::LocalHostIPv6), port);
    const bool answered = co_await v6;
    co_return answered;
}

} // namespace vt
