/*
 * Keeps one running process per run folder and lets a later start pass its links to it. The lock
 * file, not the socket, decides who is first: the winner of `claim` listens in the same folder,
 * and a start that lost uses `handOff` to send one line of JSON and wait for "ok". The listening
 * side reads that line, answers, and emits `activated` with the links that pass the scheme filter.
 */
#include "runner/single_instance.h"

#include "domain/models/json.h"
#include "platform/paths/app_paths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QThread>
#include <QUrl>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vt {

Q_LOGGING_CATEGORY(lcInstance, "vt.runner.instance")

namespace {

const QByteArray ackLine = QByteArrayLiteral("ok\n");

// The peer of a local connection runs as this user (the folder's permissions already keep
// others out; this keeps a loosened folder from becoming a way in).
bool peerIsThisUser(QLocalSocket *socket)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == ::getuid();
}

} // namespace

// Two starts find each other only when they arrive at the same folder, so both must see the same
// runtime folder setting.
QString SingleInstance::defaultRunDir()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QDir(runtime).exists())
        return runtime + QStringLiteral("/velmar-term");
    return appSupportDir() + QStringLiteral("/run");
}

SingleInstance::SingleInstance(QString runDir, QObject *parent)
    : QObject(parent)
    , m_runDir(std::move(runDir))
{
}

// The body runs before the members are destroyed, so listening ends while the lock is still held.
SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::socketPath() const
{
    return m_runDir + QStringLiteral("/instance.sock");
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

// True means the lock was won, even if listening then failed; `isListening` tells the difference.
// The folder's mode is set each time because it may have existed with a looser one.
bool SingleInstance::claim()
{
    QDir().mkpath(m_runDir);
    ::chmod(QFile::encodeName(m_runDir).constData(), 0700);
    m_lock = std::make_unique<QLockFile>(m_runDir + QStringLiteral("/instance.lock"));
    // No age limit: a lock is stale only when the process that holds it is gone.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        m_lock.reset();
        return false;
    }
    // QLockFile creates the file through the umask; its folder is private, and so is the file.
    ::chmod(QFile::encodeName(m_runDir + QStringLiteral("/instance.lock")).constData(), 0600);
    // Holding the lock, any socket file left here is from a process that ended.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    if (!m_server->listen(socketPath()))
        qCWarning(lcInstance) << "instance socket not listening:" << m_server->errorString();
    return true;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket)) {
            qCWarning(lcInstance) << "refused a hand-off from another user";
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
        // Bytes may have arrived before readyRead was connected, and no signal would come for
        // those.
        if (socket->bytesAvailable() > 0)
            readMessage(socket);
    }
}

void SingleInstance::readMessage(QLocalSocket *socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > maxMessageBytes) {
            qCWarning(lcInstance) << "dropped an oversized hand-off";
            socket->abort();
        }
        return;
    }
    // The extra byte leaves room for the newline; a longer line comes back cut short.
    const QByteArray line = socket->readLine(maxMessageBytes + 1);
    QStringList links;
    try {
        const Json message = parseJson(line.trimmed());
        links = json::stringListOr(message, "links");
    } catch (const std::exception &) {
        qCWarning(lcInstance) << "dropped an unreadable hand-off";
        socket->abort();
        return;
    }
    // Answered before the signal is emitted, so the waiting start is not held up by what the
    // receivers do. Disconnecting still sends unwritten bytes first.
    socket->write(ackLine);
    socket->flush();
    socket->disconnectFromServer();
    Q_EMIT activated(appLinksFromArguments(links));
}

bool SingleInstance::handOff(const QStringList &links, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    // The running process may still be starting: it holds the lock before it listens.
    while (true) {
        socket.connectToServer(socketPath());
        // Each try waits at most a second and at least 1 ms, since a negative time would mean no
        // limit: 5000 ms left gives 1000, 300 gives 300.
        if (socket.waitForConnected(qMax(1, int(qMin<qint64>(deadline.remainingTime(), 1000)))))
            break;
        socket.abort();
        if (deadline.hasExpired())
            return false;
        // A missing socket fails at once, so without the pause this loop would spin.
        QThread::msleep(100);
    }
    Json message = Json::object();
    message["links"] = toJson(links);
    socket.write(dumpJson(message) + '\n');
    if (!socket.waitForBytesWritten(qMax(1, int(deadline.remainingTime()))))
        return false;
    QByteArray answer;
    while (!answer.endsWith('\n')) {
        if (!socket.waitForReadyRead(qMax(1, int(deadline.remainingTime()))))
            break;
        answer += socket.readAll();
    }
    // False can also mean that the links arrived but the answer did not come in time.
    return answer == ackLine;
}

// Keeps the original text, order and duplicates: "velmar-term:x" and "VELMAR-TERM:x" both pass,
// while "--verbose" has no scheme and is dropped.
QStringList appLinksFromArguments(const QStringList &arguments)
{
    QStringList links;
    for (const QString &arg : arguments) {
        const QUrl url(arg, QUrl::StrictMode);
        if (url.isValid() && url.scheme().compare(QLatin1String("velmar-term"), Qt::CaseInsensitive) == 0)
            links << arg;
    }
    return links;
}

} // namespace vt
