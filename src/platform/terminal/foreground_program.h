#pragma once

#include "domain/ports/pty_process.h"

#include <QString>

#include <sys/types.h>

#include <optional>

namespace vt {

// What runs in the foreground of the pseudo-terminal behind `terminal` (its master side) when it
// is not the shell `shell` itself, which leads its session and so its own process group: none
// while the shell's group is in front, or when the terminal cannot tell (it has hung up).
// Otherwise the program named after the foreground group's leader (`processName`), unnamed when
// /proc says nothing of it. A few small reads; any thread.
std::optional<ForegroundProgram> foregroundProgramOf(int terminal, pid_t shell);

// A process's name as a person knows it: its command name, or, where the kernel may have cut that
// to 15 bytes, the file name of its command line's first word when that begins the same way.
// Reads are bounded; shown as `ForegroundProgram::named` shows names. None when /proc has no
// readable entry for it.
std::optional<QString> processName(pid_t pid);

} // namespace vt
