/*
 * Talks the SSH agent protocol over Unix sockets, as a client and as a small filtering server. The
 * client path runs from holds, off the calling thread, through identities and call to keysOf, with
 * a new connection for each exchange. OneKeyAgent serves the other side on its own thread and uses
 * the same client functions to reach the real agent for each request it lets through. Both sides
 * share the framing helpers, which work on non-blocking sockets against a deadline, so a silent
 * peer cannot hold a started exchange forever.
 */
#include "data/ssh/socket_ssh_agent.h"

#include "domain/async/off_thread.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <functional>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vt {
namespace {

constexpr char kRequestIdentities = 11;
constexpr unsigned char kIdentitiesAnswer = 12;
constexpr char kSignRequest = 13;
constexpr char kFailure = 5;

// Closes the descriptor on every way out of call. A negative value is allowed, so the result of
// socket can be wrapped before it is checked. Copies are barred because two owners would close the
// same number twice.
class Fd
{
public:
    explicit Fd(int fd)
        : m_fd(fd)
    {
    }
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// The time left is worked out again after each interrupted poll, so signals do not stretch the
// wait. Less than a millisecond left counts as expired, which also keeps a negative timeout,
// meaning no limit, from reaching poll. A hangup without the wanted event gives false.
bool waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline)
{
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, int(left.count()));
        if (n > 0)
            return (p.revents & events) != 0;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

bool readExactly(int fd, char *into, size_t size, std::chrono::steady_clock::time_point deadline)
{
    size_t got = 0;
    while (got < size) {
        if (!waitFor(fd, POLLIN, deadline))
            return false;
        // A stream may deliver a message in pieces, so short reads add up until `size` is reached.
        // Zero means that the peer closed before the message was whole.
        const ssize_t n = ::read(fd, into + got, size - got);
        if (n > 0)
            got += size_t(n);
        else if (n == 0 || (errno != EINTR && errno != EAGAIN))
            return false;
    }
    return true;
}

QByteArray be32Bytes(quint32 v)
{
    return QByteArray(1, char(v >> 24)) + char(v >> 16) + char(v >> 8) + char(v);
}

quint32 be32(const char *p)
{
    // Read as unsigned, because a byte of 0x80 or more would be sign-extended where char is signed
    // and spoil the higher bits.
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | quint32(u[3]);
}

// "string" fields of the answer: a length and that many bytes, within what is left.
std::optional<QByteArray> takeString(const QByteArray &answer, qsizetype &at)
{
    // On success `at` moves past the field. On failure it may already be past the length, so
    // callers have to give up on the whole message.
    if (answer.size() - at < 4)
        return std::nullopt;
    const quint32 length = be32(answer.constData() + at);
    at += 4;
    if (length > quint32(answer.size() - at))
        return std::nullopt;
    QByteArray out = answer.mid(at, qsizetype(length));
    at += qsizetype(length);
    return out;
}

using Deadline = std::chrono::steady_clock::time_point;

// One agent message (its type and body) with its length in front.
bool sendMessage(int fd, const QByteArray &message, Deadline deadline)
{
    // The length does not count itself: the one-byte message 0B goes out as 00 00 00 01 0B.
    const QByteArray framed = be32Bytes(quint32(message.size())) + message;
    qsizetype sent = 0;
    while (sent < framed.size()) {
        if (!waitFor(fd, POLLOUT, deadline))
            return false;
        // MSG_NOSIGNAL turns a write to a closed peer into an error; otherwise SIGPIPE would by
        // default end the process.
        const ssize_t n = ::send(fd, framed.constData() + sent, size_t(framed.size() - sent), MSG_NOSIGNAL);
        if (n > 0)
            sent += n;
        else if (n < 0 && errno != EINTR && errno != EAGAIN)
            return false;
    }
    return true;
}

// One agent message without its length; none when it is cut short, empty or past the bound.
std::optional<QByteArray> readMessage(int fd, Deadline deadline)
{
    char head[4];
    if (!readExactly(fd, head, sizeof head, deadline))
        return std::nullopt;
    const quint32 length = be32(head);
    // Checked before the buffer is allocated, so a claimed length cannot demand huge memory. The
    // minimum of 1 guarantees the type byte that OneKeyAgent::answer reads without a check.
    if (length < 1 || length > SocketSshAgent::maxAnswer)
        return std::nullopt;
    QByteArray message(qsizetype(length), Qt::Uninitialized);
    if (!readExactly(fd, message.data(), size_t(length), deadline))
        return std::nullopt;
    return message;
}

// The path and blob are captured by value because the function runs on another thread. An agent
// that cannot be reached counts as not holding the key.
std::function<bool()> asking(QString path, QByteArray blob)
{
    return [path, blob] {
        const std::optional<QList<QByteArray>> keys = SocketSshAgent::identities(path);
        return keys && keys->contains(blob);
    };
}

} // namespace

SocketSshAgent::SocketSshAgent(QString socketPath)
    : m_path(std::move(socketPath))
{
}

std::optional<QByteArray> SocketSshAgent::call(const QString &socketPath, const QByteArray &message)
{
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path that fills sun_path exactly is refused too, since the zeroed address must keep a
    // terminating NUL after it.
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path || message.isEmpty()
        || quint32(message.size()) > maxAnswer)
        return std::nullopt;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0)
        return std::nullopt;
    // One deadline covers connecting, sending and reading together, not each of them.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    if (::connect(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS && errno != EAGAIN)
            return std::nullopt;
        if (!waitFor(fd.get(), POLLOUT, deadline))
            return std::nullopt;
    }
    if (!sendMessage(fd.get(), message, deadline))
        return std::nullopt;
    return readMessage(fd.get(), deadline);
}

std::optional<QList<QByteArray>> SocketSshAgent::keysOf(const QByteArray &answer)
{
    // The smallest answer is the type byte and a four-byte count, so the first key starts at
    // offset 5.
    if (answer.size() < 5 || static_cast<unsigned char>(answer[0]) != kIdentitiesAnswer)
        return std::nullopt;
    const quint32 count = be32(answer.constData() + 1);
    if (count > maxKeys)
        return std::nullopt;
    QList<QByteArray> keys;
    qsizetype at = 5;
    for (quint32 i = 0; i < count; ++i) {
        // Each key is a blob and a comment; the comment is read just to move `at` on. A list that
        // is cut short gives none, not the keys read so far.
        std::optional<QByteArray> blob = takeString(answer, at);
        if (!blob || !takeString(answer, at)) // the comment
            return std::nullopt;
        keys << *blob;
    }
    return keys;
}

std::optional<QList<QByteArray>> SocketSshAgent::identities(const QString &socketPath)
{
    const std::optional<QByteArray> answer = call(socketPath, QByteArray(1, kRequestIdentities));
    return answer ? keysOf(*answer) : std::nullopt;
}

QCoro::Task<bool> SocketSshAgent::holds(QString publicLine)
{
    // The second field of a public key line is the base64 blob, as in "ssh-ed25519 AAAA...
    // comment". Repeated spaces are skipped, and a line without that field gives an empty blob and
    // so false.
    const QByteArray blob = QByteArray::fromBase64(publicLine.section(u' ', 1, 1, QString::SectionSkipEmpty).toLatin1());
    if (m_path.isEmpty() || blob.isEmpty())
        co_return false;
    std::function<bool()> work = asking(m_path, blob);
    auto running = runOffThread(std::move(work));
    const bool held = co_await running;
    co_return held;
}

OneKeyAgent::OneKeyAgent(QString socketPath, QByteArray blob)
    : m_path(std::move(socketPath))
    , m_blob(std::move(blob))
{
    int pair[2];
    // On failure both ends stay -1 and no thread starts, which the destructor and takeLibraryEnd
    // both handle.
    if (m_path.isEmpty() || m_blob.isEmpty() || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return;
    m_ours = pair[0];
    m_theirs = pair[1];
    ::fcntl(m_ours, F_SETFL, ::fcntl(m_ours, F_GETFL) | O_NONBLOCK);
    // Started last, because serve reads m_ours without a lock; it must be set before and stay
    // unchanged while the thread runs.
    m_thread = std::thread([this] { serve(); });
}

// The order matters: shutdown ends the wait, join lets a request in progress finish, and only then
// is the descriptor closed. Closing it earlier could let its number be reused while the thread
// still uses it.
OneKeyAgent::~OneKeyAgent()
{
    if (m_ours >= 0)
        ::shutdown(m_ours, SHUT_RDWR); // wakes the thread's wait
    if (m_thread.joinable())
        m_thread.join();
    if (m_ours >= 0)
        ::close(m_ours);
    if (m_theirs >= 0)
        ::close(m_theirs);
}

int OneKeyAgent::takeLibraryEnd()
{
    // Leaving -1 behind keeps the destructor from closing a descriptor that the library now owns.
    return std::exchange(m_theirs, -1);
}

void OneKeyAgent::serve()
{
    while (true) {
        pollfd p{m_ours, POLLIN, 0};
        // No timeout here, as idle time between requests is normal; the deadline starts once
        // something arrives.
        if (::poll(&p, 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (!(p.revents & POLLIN))
            return; // closed or shut down
        const auto deadline = std::chrono::steady_clock::now() + SocketSshAgent::wait;
        const std::optional<QByteArray> request = readMessage(m_ours, deadline);
        // A failed read or write ends the service, since the next message boundary would no longer
        // be known.
        if (!request || !sendMessage(m_ours, answer(*request), deadline))
            return;
    }
}

QByteArray OneKeyAgent::answer(const QByteArray &request) const
{
    const QByteArray failure(1, kFailure);
    if (request[0] == kRequestIdentities) {
        const std::optional<QList<QByteArray>> keys = SocketSshAgent::identities(m_path);
        QByteArray out(1, char(kIdentitiesAnswer));
        // A missing key or an unreachable agent is answered with an empty list, 0C 00 00 00 00,
        // not with a failure. Otherwise the list holds the one blob and an empty comment, so the
        // agent's own comment is not passed on.
        if (!keys || !keys->contains(m_blob))
            return out + be32Bytes(0);
        return out + be32Bytes(1) + be32Bytes(quint32(m_blob.size())) + m_blob + be32Bytes(0);
    }
    if (request[0] == kSignRequest) {
        // The key blob is the first field after the type byte. It is compared before anything is
        // forwarded, and then the request goes on unchanged. If the agent gives no answer, the
        // library still gets a failure reply.
        qsizetype at = 1;
        const std::optional<QByteArray> key = takeString(request, at);
        if (!key || *key != m_blob)
            return failure;
        return SocketSshAgent::call(m_path, request).value_or(failure);
    }
    // Other request types, such as adding or removing keys, are refused without reaching the real
    // agent.
    return failure;
}

} // namespace vt
