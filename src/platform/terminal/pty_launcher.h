#pragma once

#include "domain/ports/command_channel.h"
#include "domain/ports/pty_process.h"

#include <QProcessEnvironment>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vt {

class Clock;

// No pseudo-terminal could be made (or the shell could not be watched); no process exists.
class PtyError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Runs `command` beside a local shell: `PtyLauncher::loginShell` with "-l", "-c" and the command, in
// `directory` when it is a folder, else in "HOME", with `app` plus "LANG" = "ko_KR.UTF-8" when it
// is missing or empty and "TERM_PROGRAM" = "VelmarTerm"; standard input is the null device. The
// run is a process group of its own, so `kill` ends everything the command started. It starts on
// the next turn of the event loop (a kill before then starts nothing). UI thread.
std::shared_ptr<CommandRun> startLocalRun(const QString &command, const std::optional<QString> &directory,
                                          const QProcessEnvironment &app);

// Starts the person's login shell in a new pseudo-terminal. The shell is `loginShell` with the
// single argument "-l", in the given folder when it is one, else in "HOME",
// with an environment built from scratch (`shellEnvironment`). The process it returns reads the
// pseudo-terminal on a thread of its own (`PtyReader`), runs commands beside the shell (`startLocalRun`), is reaped through a
// pidfd, and waits for its shell to hang up on the injected clock. Holds no state of its own; UI thread.
class PtyLauncher
{
public:
    // Reads the app's own environment at every start.
    explicit PtyLauncher(Clock &clock);
    // Uses `environment` in place of the app's (tests).
    PtyLauncher(Clock &clock, QProcessEnvironment environment);

    // Synchronous: the shell is forked when it returns. Throws PtyError.
    std::unique_ptr<PtyProcess> start(int columns, int rows, const std::optional<QString> &workingDirectory) const;

    // What the shell gets: "TERM" and "LANG" first; "LOGNAME", "USER", "DISPLAY", "LC_TYPE", "HOME",
    // "PATH" and the desktop session's "SSH_AUTH_SOCK", "DBUS_SESSION_BUS_ADDRESS",
    // "XDG_RUNTIME_DIR", "WAYLAND_DISPLAY" and "XAUTHORITY" where the app has them; then "LANG" = "ko_KR.UTF-8" when the app's is missing or
    // empty, "COLORTERM" and "TERM_PROGRAM". Nothing else of the app's environment.
    // A "LANG" this machine has no locale for would leave the shell's programs in the C locale, where
    // Hangul typed at a prompt comes out as escapes: then the app's own "LANG" when it is a UTF-8
    // one the machine has, else "C.UTF-8". `installed` tells whether a locale is there.
    static QProcessEnvironment shellEnvironment(const QProcessEnvironment &app,
                                                const std::function<bool(const QString &)> &installed = localeInstalled);
    static bool localeInstalled(const QString &name);
    // "SHELL" when it names an executable file; else the login shell of this user's passwd entry
    // when that is one; else "/bin/sh".
    static QString loginShell(const QProcessEnvironment &app);

private:
    Clock &m_clock;
    std::optional<QProcessEnvironment> m_environment;
};

} // namespace vt
