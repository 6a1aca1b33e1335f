#include "data/ssh/socket_ssh_agent.h"

#include "domain/async/off_thread.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <functional>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vt {
namespace {

constexpr char kRequestIdentities = 11;
constexpr unsigned char kIdentitiesAnswer = 12;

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
        const ssize_t n = ::read(fd, into + got, size - got);
        if (n > 0)
            got += size_t(n);
        else if (n == 0 || (errno != EINTR && errno != EAGAIN))
            return false;
    }
    return true;
}

quint32 be32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | quint32(u[3]);
}

// "string" fields of the answer: a length and that many bytes, within what is left.
std::optional<QByteArray> takeString(const QByteArray &answer, qsizetype &at)
{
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

std::optional<QList<QByteArray>> SocketSshAgent::identities(const QString &socketPath)
{
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return std::nullopt;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0)
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    if (::connect(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS && errno != EAGAIN)
            return std::nullopt;
        if (!waitFor(fd.get(), POLLOUT, deadline))
            return std::nullopt;
    }
    const char request[] = {0, 0, 0, 1, kRequestIdentities};
    if (!waitFor(fd.get(), POLLOUT, deadline)
        || ::send(fd.get(), request, sizeof request, MSG_NOSIGNAL) != ssize_t(sizeof request))
        return std::nullopt;

    char head[4];
    if (!readExactly(fd.get(), head, sizeof head, deadline))
        return std::nullopt;
    const quint32 length = be32(head);
    if (length < 5 || length > maxAnswer)
        return std::nullopt;
    QByteArray answer(qsizetype(length), Qt::Uninitialized);
    if (!readExactly(fd.get(), answer.data(), size_t(length), deadline))
        return std::nullopt;
    if (static_cast<unsigned char>(answer[0]) != kIdentitiesAnswer)
        return std::nullopt;
    const quint32 count = be32(answer.constData() + 1);
    if (count > maxKeys)
        return std::nullopt;
    QList<QByteArray> keys;
    qsizetype at = 5;
    for (quint32 i = 0; i < count; ++i) {
        std::optional<QByteArray> blob = takeString(answer, at);
        if (!blob || !takeString(answer, at)) // the comment
            return std::nullopt;
        keys << *blob;
    }
    return keys;
}

QCoro::Task<bool> SocketSshAgent::holds(QString publicLine)
{
    const QByteArray blob = QByteArray::fromBase64(publicLine.section(u' ', 1, 1, QString::SectionSkipEmpty).toLatin1());
    if (m_path.isEmpty() || blob.isEmpty())
        co_return false;
    std::function<bool()> work = asking(m_path, blob);
    auto running = runOffThread(std::move(work));
    const bool held = co_await running;
    co_return held;
}

} // namespace vt
