/*
 * Accepts helper connections on a Unix socket, hands what they send to the app as one event per
 * line, and writes the app's lines back. Work crosses between two threads by queued calls:
 * handle() passes channel calls to the Worker, and the Worker's post() returns events through
 * deliver(). In the Worker, accept() admits a peer, read() frames its bytes, pass() meters the
 * lines, and write() and flush() drain the outbox. The app knows a connection only by its id,
 * looked up afresh in each call, so a call for an ended one does nothing. The destructor runs
 * shutdown() before it stops the thread.
 */
#include "runner/mcp_socket_server.h"

#include "domain/async/completer.h"
#include "domain/rules/line_framer.h"
#include "engine/method_channel.h"
#include "platform/paths/mcp_socket_path.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace vt {

Q_LOGGING_CATEGORY(lcMcpSocket, "vt.runner.mcp")

namespace {

const QString argId = QStringLiteral("id");
const QString argLine = QStringLiteral("line");

// A missing key or a type not listed gives 0. Connection ids start at 1, so 0 matches no
// connection and the worker ignores the call.
qint64 integerArgument(const QVariantMap &args, const QString &key)
{
    const QVariant v = args.value(key);
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return v.toLongLong();
    default:
        return 0;
    }
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Creates every missing folder of `dir` with mode 0700, whatever the umask.
std::optional<QString> makeFolders(const QString &dir)
{
    // Walks the path and makes a folder at each slash and at the end: "/a/b" makes "/a" at i = 2,
    // then "/a/b" at i = 4. Starting at 1 steps over the leading slash, which would otherwise give
    // an empty name.
    const QByteArray path = QFile::encodeName(dir);
    for (qsizetype i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/')
            continue;
        const QByteArray part = path.left(i);
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            return systemError(errno);
    }
    // EEXIST above also covers a plain file with that name, so the final path is checked to be a
    // folder. An empty `dir` skips the loop and fails here.
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return systemError(errno);
    if (!S_ISDIR(st.st_mode))
        return systemError(ENOTDIR);
    return std::nullopt;
}

} // namespace

McpSocketOptions McpSocketOptions::defaults()
{
    return McpSocketOptions{mcpSocketPath(), HelperPin{helperPath(), pinnedHelperDigest()}};
}

// All socket state of the server; lives on the server's worker thread and is touched only there.
class McpSocketServer::Worker : public QObject
{
public:
    Worker(McpSocketServer *server, const McpSocketOptions &options)
        : m_server(server)
        , m_socketPath(options.socketPath)
        , m_identity(options.helper)
    {
    }

    std::optional<QString> start();
    void write(qint64 id, const QString &line);
    // The app is done with one line of the connection: the next waiting one may go.
    void handled(qint64 id);
    // `notify` is false when the app asked for the close itself or the server is shutting down;
    // otherwise the app is sent "close".
    void drop(qint64 id, bool notify);
    // Closes everything; the last call before the thread ends.
    void shutdown();

    PeerIdentity &identity() { return m_identity; }

private:
    struct Conn {
        int fd = -1;
        QSocketNotifier *readable = nullptr;
        QSocketNotifier *writable = nullptr;
        // Kept per connection, because a line may arrive spread over several reads.
        LineFramer framer{maxLineBytes};
        std::deque<QString> waiting; // framed, not yet with the app
        int unanswered = 0;          // with the app, not yet handled
        QByteArray outbox;
        qsizetype sent = 0; // bytes of `outbox` already written
    };

    void accept();
    void read(qint64 id);
    // Hands waiting lines to the app while it has room; reading resumes once none wait.
    void pass(Conn &conn, qint64 id);
    void flush(qint64 id);
    void post(const QString &method, QVariantMap arguments);
    Conn *find(qint64 id);

    McpSocketServer *m_server;
    QString m_socketPath;
    PeerIdentity m_identity;
    int m_listenFd = -1;
    QSocketNotifier *m_listenSource = nullptr;
    // Owns the connections. A pointer from find() is valid only until drop() erases the entry, so
    // nothing may use it after a call that can drop.
    std::map<qint64, std::unique_ptr<Conn>> m_conns;
    // Ids are not reused, so a late "handled" or "send" for an ended connection cannot reach a
    // newer one.
    qint64 m_nextId = 1;
};

void McpSocketServer::Worker::post(const QString &method, QVariantMap arguments)
{
    // Queued to the server on the main thread: events leave in the order they are posted.
    McpSocketServer *server = m_server;
    QMetaObject::invokeMethod(
        server, [server, method, arguments] { server->deliver(method, arguments); }, Qt::QueuedConnection);
}

McpSocketServer::Worker::Conn *McpSocketServer::Worker::find(qint64 id)
{
    const auto it = m_conns.find(id);
    return it == m_conns.end() ? nullptr : it->second.get();
}

std::optional<QString> McpSocketServer::Worker::start()
{
    // A repeated "start" keeps the open socket and reports success. After a failure m_listenFd is
    // still -1, so the app may try again.
    if (m_listenFd >= 0)
        return std::nullopt;
    // "/run/x/s.sock" gives "/run/x". With no slash the index is -1, qMax makes it 0, and the
    // empty folder name is reported as a failure.
    const QString dir = m_socketPath.left(qMax<qsizetype>(0, m_socketPath.lastIndexOf(QLatin1Char('/'))));
    if (const std::optional<QString> failure = makeFolders(dir))
        return QStringLiteral("폴더를 만들지 못함: ") + *failure;
    const QByteArray dirBytes = QFile::encodeName(dir);
    const QByteArray pathBytes = m_socketPath.toUtf8();
    ::chmod(dirBytes.constData(), 0700);
    ::unlink(pathBytes.constData());

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return QStringLiteral("socket: %1").arg(errno);
    // This check must come before the memcpy, which has no bound of its own. At the limit, 103
    // bytes and the terminator take 104 of the 108 in sun_path; the terminator comes from the
    // zeroed `addr`.
    if (pathBytes.size() > maxPathBytes) {
        ::close(fd);
        return QStringLiteral("경로가 너무 김");
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, pathBytes.constData(), static_cast<size_t>(pathBytes.size()));
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + pathBytes.size() + 1);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&addr), length) != 0) {
        // Saved first, since close() may change errno.
        const int error = errno;
        ::close(fd);
        return QStringLiteral("bind: %1").arg(error);
    }
    ::chmod(pathBytes.constData(), 0600);
    if (::listen(fd, backlog) != 0) {
        const int error = errno;
        ::close(fd);
        return QStringLiteral("listen: %1").arg(error);
    }
    // Set only once listen() has worked, because a value of 0 or more means "started" to start()
    // and shutdown().
    m_listenFd = fd;
    m_listenSource = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    QObject::connect(m_listenSource, &QSocketNotifier::activated, this, [this] { accept(); });
    return std::nullopt;
}

void McpSocketServer::Worker::accept()
{
    // Takes one connection per activation. Others still pending keep the descriptor readable, so
    // the notifier fires again for them.
    const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0)
        return;
    // With 16 open, the 17th is closed here before it gets an id, and the app hears nothing of it.
    if (m_conns.size() >= std::size_t(maxConnections)) {
        // Before any identity work, so a storm of connections costs little.
        ::close(fd);
        qCWarning(lcMcpSocket).noquote() << QStringLiteral("MCP 연결 거절: 이미 %1개가 열려 있음").arg(maxConnections);
        return;
    }
    const qint64 id = m_nextId++;
    ucred cred{};
    socklen_t credLength = sizeof cred;
    // The kernel supplies these credentials, not the peer. If they can't be read, the peer is
    // treated like another user's process and reported with pid 0.
    const bool known = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &credLength) == 0 && credLength == sizeof cred;
    QVariantMap peer;
    if (known && cred.uid == ::getuid()) {
        peer = m_identity.peerMap(cred.pid);
    } else {
        // Another user's process is never ours, whatever it runs.
        peer = QVariantMap{{QStringLiteral("helper"), QVariantMap{{QStringLiteral("pid"), known ? cred.pid : 0}}},
                            {QStringLiteral("helperOk"), false}, {QStringLiteral("parent"), QVariantMap{}}};
    }
    const bool ok = peer.value(QStringLiteral("helperOk")).toBool();
    // Sent for a refused peer too, so the app learns who tried; "close" then follows at once and
    // no Conn is made.
    post(QStringLiteral("open"), QVariantMap{{argId, id}, {QStringLiteral("peer"), peer}});
    if (!ok) {
        ::close(fd);
        post(QStringLiteral("close"), QVariantMap{{argId, id}});
        return;
    }
    auto conn = std::make_unique<Conn>();
    conn->fd = fd;
    conn->readable = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    QObject::connect(conn->readable, &QSocketNotifier::activated, this, [this, id] { read(id); });
    conn->writable = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    // A socket with room in its buffer is nearly always writable, so this stays off until flush()
    // finds the buffer full.
    conn->writable->setEnabled(false);
    QObject::connect(conn->writable, &QSocketNotifier::activated, this, [this, id] { flush(id); });
    // The notifiers can fire only after control returns to the event loop, so read() and flush()
    // will find this entry.
    m_conns.emplace(id, std::move(conn));
}

void McpSocketServer::Worker::read(qint64 id)
{
    Conn *conn = find(id);
    if (!conn)
        return;
    QByteArray piece(readPiece, '\0');
    const ssize_t n = ::recv(conn->fd, piece.data(), static_cast<size_t>(piece.size()), 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    // 0 means the peer ended the stream. Reading is off while lines wait, so every complete line
    // has already gone to the app by now.
    if (n <= 0) {
        drop(id, true);
        return;
    }
    const QStringList lines = conn->framer.append(QByteArrayView(piece.constData(), n));
    conn->waiting.insert(conn->waiting.end(), lines.begin(), lines.end());
    // These lines go past the maxUnanswered count: the connection ends right after, so no later
    // "handled" could release them.
    if (conn->framer.overflowed()) {
        // The lines completed before the overflow still go; then the connection ends.
        for (const QString &line : std::exchange(conn->waiting, {}))
            post(QStringLiteral("data"), QVariantMap{{argId, id}, {argLine, line}});
        drop(id, true);
        return;
    }
    pass(*conn, id);
}

// Example: 100 lines arrive at once with none unanswered. 64 are posted, 36 wait and reading
// stops. Each "handled" then lets one more go, and after 36 of them the queue is empty and reading
// resumes, even though 64 are still with the app.
void McpSocketServer::Worker::pass(Conn &conn, qint64 id)
{
    while (!conn.waiting.empty() && conn.unanswered < maxUnanswered) {
        post(QStringLiteral("data"), QVariantMap{{argId, id}, {argLine, conn.waiting.front()}});
        conn.waiting.pop_front();
        ++conn.unanswered;
    }
    conn.readable->setEnabled(conn.waiting.empty());
}

void McpSocketServer::Worker::handled(qint64 id)
{
    Conn *conn = find(id);
    if (!conn)
        return;
    // Held at 0, so surplus "handled" calls can't raise the number of lines let through later.
    conn->unanswered = std::max(0, conn->unanswered - 1);
    pass(*conn, id);
}

void McpSocketServer::Worker::write(qint64 id, const QString &line)
{
    Conn *conn = find(id);
    if (!conn)
        return;
    conn->outbox.append(line.toUtf8());
    conn->outbox.append('\n');
    // Counts only unsent bytes, the new line included. This runs before flush(), so a single line
    // above 16 MiB ends the connection even when the queue was empty.
    if (conn->outbox.size() - conn->sent > maxQueuedBytes) {
        qCWarning(lcMcpSocket) << "connection" << id << "stopped reading; dropped";
        drop(id, true);
        return;
    }
    flush(id);
}

// Sends until the queue is empty or the socket is full; in the second case the write notifier
// calls it again. It may drop the connection, so callers must not touch their Conn afterwards.
void McpSocketServer::Worker::flush(qint64 id)
{
    Conn *conn = find(id);
    if (!conn)
        return;
    while (conn->sent < conn->outbox.size()) {
        const ssize_t n = ::send(conn->fd, conn->outbox.constData() + conn->sent,
                                 static_cast<size_t>(conn->outbox.size() - conn->sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            conn->writable->setEnabled(true);
            // Written bytes are let go once they are a large share of the queue.
            if (conn->sent > readPiece && conn->sent * 2 > conn->outbox.size()) {
                // Moving the rest forward costs a copy, so it waits until over half is sent. With
                // 200,000 bytes queued, 120,000 sent leads to removal and leaves 80,000; 70,000
                // sent only advances `sent`.
                conn->outbox.remove(0, conn->sent);
                conn->sent = 0;
            }
            return;
        }
        if (n <= 0) {
            drop(id, true);
            return;
        }
        conn->sent += n;
    }
    conn->outbox.clear();
    conn->sent = 0;
    conn->writable->setEnabled(false);
}

void McpSocketServer::Worker::drop(qint64 id, bool notify)
{
    const auto it = m_conns.find(id);
    if (it == m_conns.end())
        return;
    // Taken out of the map first, so a second drop() finds nothing and the descriptor is closed
    // once. Unsent bytes in the outbox are discarded with the Conn.
    std::unique_ptr<Conn> conn = std::move(it->second);
    m_conns.erase(it);
    // This may run inside one of the notifiers' own signals.
    for (QSocketNotifier *source : {conn->readable, conn->writable}) {
        source->setEnabled(false);
        source->deleteLater();
    }
    ::close(conn->fd);
    if (notify)
        post(QStringLiteral("close"), QVariantMap{{argId, id}});
}

void McpSocketServer::Worker::shutdown()
{
    while (!m_conns.empty())
        drop(m_conns.begin()->first, false);
    if (m_listenSource) {
        m_listenSource->setEnabled(false);
        // Deleted directly, unlike the connection notifiers: shutdown() arrives as a queued call,
        // not from inside this notifier's signal.
        delete m_listenSource;
        m_listenSource = nullptr;
    }
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    m_listenFd = -1;
    // Carries out the deleteLater() calls made by drop() while still on the thread the notifiers
    // belong to.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

McpSocketServer::McpSocketServer(MethodChannel *channel, McpSocketOptions options, QObject *parent)
    : QObject(parent)
    , m_channel(channel)
    , m_options(std::move(options))
{
    m_thread.setObjectName(QStringLiteral("app.velmar.term.mcp"));
    // Made without a parent, because Qt refuses to move an object that has one to another thread.
    m_worker = new Worker(this, m_options);
    m_worker->moveToThread(&m_thread);
    m_thread.start();
    if (m_channel) {
        // The channel may still hold this handler after the server is gone; the QPointer is then
        // null and handle() gives an empty answer.
        m_channel->setMethodCallHandler(
            [self = QPointer<McpSocketServer>(this)](MethodCall call) { return handle(self, std::move(call)); });
    }
}

McpSocketServer::~McpSocketServer()
{
    Worker *worker = m_worker;
    // Waits until the sockets are closed on their own thread. The destructor must therefore run on
    // a different thread, or it would wait for itself.
    QMetaObject::invokeMethod(
        worker, [worker] { worker->shutdown(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    // Only after wait(), when the thread can no longer be running the worker's code.
    delete m_worker;
}

int McpSocketServer::hashReads() const
{
    return m_worker->identity().hashReads();
}

void McpSocketServer::deliver(const QString &method, const QVariantMap &arguments)
{
    if (m_channel)
        m_channel->send(method, arguments);
}

// "send", "handled" and "close" are answered as soon as they are queued, so the reply does not say
// whether the connection still existed. The worker runs them in the order they came.
QCoro::Task<QVariant> McpSocketServer::handle(QPointer<McpSocketServer> self, MethodCall call)
{
    if (!self)
        co_return QVariant();
    const QVariantMap args = call.argumentMap();
    Worker *worker = self->m_worker;
    if (call.method == QLatin1String("send")) {
        const qint64 id = integerArgument(args, argId);
        const QVariant lineArg = args.value(argLine);
        const QString line = lineArg.typeId() == QMetaType::QString ? lineArg.toString() : QString();
        QMetaObject::invokeMethod(
            worker, [worker, id, line] { worker->write(id, line); }, Qt::QueuedConnection);
        co_return QVariant::fromValue(nullptr);
    }
    if (call.method == QLatin1String("handled")) {
        const qint64 id = integerArgument(args, argId);
        QMetaObject::invokeMethod(
            worker, [worker, id] { worker->handled(id); }, Qt::QueuedConnection);
        co_return QVariant::fromValue(nullptr);
    }
    if (call.method == QLatin1String("close")) {
        const qint64 id = integerArgument(args, argId);
        QMetaObject::invokeMethod(
            worker, [worker, id] { worker->drop(id, false); }, Qt::QueuedConnection);
        co_return QVariant::fromValue(nullptr);
    }
    if (call.method != QLatin1String("start"))
        throw ChannelError::notImplemented(call.method);

    // Copied before the wait, since the server may be destroyed during it and `self` is not used
    // afterwards.
    const QString socketPath = self->m_options.socketPath;
    const QString helper = self->m_options.helper.path;
    // The waiter holds only the wait: if the server goes first, the completer goes with the posted
    // reply and the wait fails instead of hanging.
    auto started = std::make_shared<Completer<std::optional<QString>>>();
    auto waiting = started->wait();
    McpSocketServer *server = self.data();
    QMetaObject::invokeMethod(
        worker,
        [worker, server, started = std::move(started)]() mutable {
            const std::optional<QString> error = worker->start();
            QMetaObject::invokeMethod(
                server, [started = std::move(started), error] { started->complete(error); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    std::optional<QString> error;
    try {
        error = co_await waiting;
    } catch (const std::exception &) {
        co_return QVariant();
    }
    // A failed start is a normal reply with its text in "error"; a null there means the socket is
    // listening.
    co_return QVariantMap{{QStringLiteral("socket"), socketPath},
                           {QStringLiteral("helper"), helper},
                            {QStringLiteral("error"), error ? QVariant(*error) : QVariant::fromValue(nullptr)}};
}

} // namespace vt
