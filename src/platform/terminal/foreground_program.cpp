#include "platform/terminal/foreground_program.h"

#include <QByteArray>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vt {

namespace {

// The kernel keeps a command name in 16 bytes with its terminating zero.
constexpr qsizetype commLength = 15;

// At most `limit` bytes of a /proc file; none when it cannot be opened or read.
std::optional<QByteArray> readBounded(const QByteArray &path, qsizetype limit)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes(limit, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < limit) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(limit - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    bytes.truncate(got);
    return bytes;
}

} // namespace

std::optional<QString> processName(pid_t pid)
{
    const QByteArray dir = "/proc/" + QByteArray::number(pid);
    std::optional<QByteArray> comm = readBounded(dir + "/comm", 64);
    if (!comm)
        return std::nullopt;
    if (comm->endsWith('\n'))
        comm->chop(1);
    if (comm->size() >= commLength) {
        // Perhaps cut: the command line's first word holds the whole name (a script run through
        // its interpreter does not begin with the script's name, and keeps the short one).
        if (const std::optional<QByteArray> line = readBounded(dir + "/cmdline", 4096)) {
            QByteArray first = line->left(line->indexOf('\0'));
            first = first.mid(first.lastIndexOf('/') + 1);
            if (first.startsWith(*comm))
                comm = first;
        }
    }
    return ForegroundProgram::named(QString::fromUtf8(*comm)).name;
}

std::optional<ForegroundProgram> foregroundProgramOf(int terminal, pid_t shell)
{
    const pid_t group = ::tcgetpgrp(terminal);
    if (group <= 0 || group == shell)
        return std::nullopt;
    return ForegroundProgram{processName(group)};
}

} // namespace vt
