// velmar-term-mcp: what an MCP client starts as its server. It connects to the running app's
// socket and relays bytes both ways: the client's stdin to the socket, the socket to stdout. Lines
// pass through whole, however long; the app ends a connection whose line passes its limit. Exits
// when either side ends.
#include "platform/paths/mcp_socket_path.h"

#include <QByteArray>
#include <QFile>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t piece = 64 * 1024;

// Writes all of `data`; false when the other side is gone.
bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

int connectTo(const QByteArray &path)
{
    sockaddr_un addr{};
    if (path.size() >= static_cast<qsizetype>(sizeof addr.sun_path)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.constData(), static_cast<size_t>(path.size()));
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&addr), length) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace

int main()
{
    // A vanished reader is a failed write, not a signal.
    ::signal(SIGPIPE, SIG_IGN);
    const QByteArray path = vt::mcpSocketPath().toUtf8();
    const int sock = connectTo(path);
    if (sock < 0) {
        std::fprintf(stderr, "velmar-term-mcp: Velmar 터미널에 연결하지 못했습니다 (%s): %s\n", path.constData(),
                     std::strerror(errno));
        return 1;
    }

    static char buf[piece];
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {sock, POLLIN, 0}};
    const int to[2] = {sock, STDOUT_FILENO};
    while (true) {
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        bool ended = false;
        for (int i = 0; i < 2 && !ended; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || !writeAll(to[i], buf, static_cast<size_t>(n)))
                ended = true;
        }
        if (ended)
            break;
    }
    ::close(sock);
    return 0;
}
