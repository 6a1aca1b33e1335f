#include "platform/terminal/foreground_program.h"

#include "platform/process/proc_files.h"

#include <unistd.h>

namespace vt {

namespace {

// The kernel keeps a command name in 16 bytes with its terminating zero.
constexpr qsizetype commLength = 15;

} // namespace

std::optional<QString> processName(pid_t pid)
{
    const QString dir = QStringLiteral("/proc/%1").arg(pid);
    std::optional<QByteArray> comm = readBounded(dir + QStringLiteral("/comm"), 64);
    if (!comm)
        return std::nullopt;
    if (comm->endsWith('\n'))
        comm->chop(1);
    if (comm->size() >= commLength) {
        // Perhaps cut: the command line's first word holds the whole name (a script run through
        // its interpreter does not begin with the script's name, and keeps the short one).
        if (const std::optional<QByteArray> line = readBounded(dir + QStringLiteral("/cmdline"), 4096)) {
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
