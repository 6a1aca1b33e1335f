#pragma once

#include "domain/async/lifetime.h"
#include "domain/models/instant.h"
#include "domain/ports/pty_process.h"
#include "domain/ports/ssh_connector.h"
#include "domain/terminal/output_log.h"
#include "domain/terminal/program_notice.h"
#include "domain/terminal/program_progress.h"
#include "domain/terminal/utf8_decoder.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vt {

class AppLocalizations;
class Clock;
class ClockTimer;
class TerminalController;
class TerminalEmulator;

// Starts a session's local shell at a size, in a folder (none: the shell's default); throws when
// no pseudo-terminal can be made. The app's is `PtyLauncher::start`.
using LocalShellStart =
    std::function<std::unique_ptr<PtyProcess>(int columns, int rows, const std::optional<QString> &workingDirectory)>;

// What every session of the app shares: time, the local shell's start, and the catalogue of the
// line a session writes when its shell cannot start.
struct TerminalSessionSupport {
    Clock &clock;
    LocalShellStart startLocalShell;
    const AppLocalizations &l10n;
};

enum class SessionState { connecting, running, ended };

// One step of a connect attempt and when it was reached.
struct ConnectLogEntry {
    Instant at;
    SshProgress progress;
};

// The live terminal of one pane: the emulator (screen and scrollback), the process behind it (a
// local shell or an SSH shell, both a `PtyProcess`), its state, and the fan-out of everything the
// process prints (as it came when it is well-formed UTF-8, else decoded once) to the emulator, the
// plain-text output log that agents read and the recording tap. Keeps the log of a remote connect attempt and the prompt it waits for; writes
// an agent's command run into the screen; gives the visible screen as text.
//
// Created, started, closed and disposed by the workspace, which owns it through its pane. Views
// draw the emulator (the scroll position is theirs; selection and highlights are the controller's)
// and watch `changed`; the AI hub reads the output log and `changes`. `changed`
// is the change notification (never per output chunk); `changes` fires on every change the agents
// follow, output chunks included. Neither fires after `dispose`. UI thread.
class TerminalSession : public QObject
{
    Q_OBJECT
public:
    // (columns, rows) → the remote shell, or a failure (`SshError` or anything else).
    using Connect = std::function<QCoro::Task<std::unique_ptr<PtyProcess>>(int columns, int rows)>;

    TerminalSession(QString sessionId, int scrollback, const TerminalSessionSupport &support,
                    QObject *parent = nullptr);
    ~TerminalSession() override;

    // Local: the shell starts at the size of the first resize of the emulator, or at its current
    // size 300 ms after this call. Called once, right after construction.
    void start(std::optional<QString> workingDirectory);
    // Remote: `connect` runs once, on a later turn of the event loop, at the first resize's size
    // or the current size after 300 ms; `cancel` stops a pending attempt. Called once, right after
    // construction.
    void startRemote(Connect connect, std::function<void()> cancel);
    // A person's cancel of a pending connect: ends a connecting session as `cancelled`.
    void cancel();
    // Stops the session in any state: ends the recording, cancels a pending connect, drops the
    // output and terminates the process; completes when it is gone. The state is left to the
    // process's exit.
    QCoro::Task<> close();
    // Nothing is announced afterwards; called after `close` completed.
    void dispose();

    // While connecting and not disposed: appends (now, progress) and notifies.
    void logConnect(const SshProgress &progress);
    // Writes the framed block of an agent's command run into the screen (and the tap, not the
    // process or the output log), then the prompt line again with the cursor where it stood.
    // Nothing while a full-screen program shows the alternate screen.
    void showAiRun(const QString &command, const QString &output, std::optional<int> exitCode);
    // The visible screen: its lines right-trimmed, empty lines at the end dropped, joined by "\n".
    QString screenText() const;
    // Clears the screen and the scrollback down to the cursor's line (the shell's prompt, with
    // whatever was typed on it), which becomes the top line; selection and highlights go. Only
    // the emulator changes: the shell, the output log and the recording see nothing. Nothing
    // while a full-screen program shows the alternate screen.
    void clearKeepingPrompt();
    // Stops (true) or resumes taking output from the process, a local shell or a remote one alike
    // (see `PtyProcess::holdOutput`); kept for a process attached later. The recorder holds its
    // sessions this way while its compression is behind.
    void holdOutput(bool held);
    bool outputHeld() const { return m_outputHeld; }
    // What closing the session would end besides a shell idle at its prompt (any open SSH shell
    // counts); none before the shell is up, once it ended and once the session is closing.
    std::optional<ForegroundProgram> foregroundProgram() const;

    const QString &sessionId() const { return m_sessionId; }
    const QString &recordId() const { return m_recordId; }
    TerminalEmulator &terminal() const { return *m_terminal; }
    TerminalController &controller() const { return *m_controller; }
    const OutputLog &outputLog() const { return m_outputLog; }
    PtyProcess *process() const { return m_process.get(); }
    SessionState state() const { return m_state; }
    std::optional<int> exitCode() const { return m_exitCode; }
    std::optional<SshFailure> failure() const { return m_failure; }
    const std::vector<ConnectLogEntry> &connectLog() const { return m_connectLog; }
    std::optional<Instant> connectStartedAt() const { return m_connectStartedAt; }
    bool dropped() const { return m_dropped; }
    bool isRemote() const { return m_isRemote; }
    bool recordEnded() const { return m_recordEnded; }
    bool isClosed() const { return m_closed; }
    bool isDisposed() const { return m_disposed; }

    // The person prompt the connection waits for: "host_key", "host_key_changed",
    // "moved_password", "password", "passphrase", or none. A new value sends `changes` and notifies.
    const std::optional<QString> &waitingFor() const { return m_waitingFor; }
    void setWaitingFor(std::optional<QString> prompt);
    // The server showed another key than the known one.
    bool hostKeyChanged() const { return m_hostKeyChanged; }
    void setHostKeyChanged(bool changed) { m_hostKeyChanged = changed; }
    // The attempt found no saved host to connect to: it was deleted.
    bool hostGone() const { return m_hostGone; }
    void setHostGone(bool gone) { m_hostGone = gone; }
    // Raised by the workspace to make the views flash.
    int bellCount() const { return m_bellCount; }
    void setBellCount(int count);

    // Hooks of the owner (the workspace).
    std::function<void(const QByteArray &)> outputTap; // output and agent run blocks, as UTF-8
    std::function<void()> onRecordEnd;                 // once, at the end or the close
    std::function<void()> onActivity;                  // after each output chunk and at the end
    std::function<void()> onBell;
    std::function<void(const ProgramNotice &)> onNotice; // a program asked for a desktop notification
    // Each progress report of a program (OSC 9;4), and its end: a reset, or the shell's end, which
    // no program can report any more.
    std::function<void(const ProgramProgress &)> onProgress;

Q_SIGNALS:
    void changed();
    void changes();
    void bellCountChanged(int count);

private:
    // The emulator's bell, notices and progress go to this session's hooks.
    void hookTerminal();
    void spawn(int columns, int rows);
    void go(std::optional<std::pair<int, int>> size);
    QCoro::Task<> runConnect(int columns, int rows);
    void connected(std::unique_ptr<PtyProcess> process, int columns, int rows);
    void connectFailed(std::exception_ptr error);
    void attach(std::unique_ptr<PtyProcess> process);
    void onOutput(const QByteArray &chunk);
    // Hands what waits to the emulator, the output log and the tap, in slices; gives the event
    // loop back after a turn's worth (another session's echo, keys and paints come in between)
    // unless `all`.
    void feed(bool all = false);
    void applyHold();
    void onExit(int code);
    void endRecord();
    void notify();
    void emitChanges();
    void activity();

    const QString m_sessionId;
    const QString m_recordId;
    TerminalSessionSupport m_support;
    TerminalEmulator *m_terminal;
    TerminalController *m_controller;
    OutputLog m_outputLog;
    Utf8Decoder m_decoder;
    // Output taken from the process and not yet fed, in order: well-formed bytes, or the text of a
    // malformed chunk as the decoder made it. The process is paused while anything waits here.
    struct Unfed {
        QByteArray bytes;
        QString text;
        bool isText = false;
    };
    std::deque<Unfed> m_unfed;
    qsizetype m_unfedAt = 0; // bytes of the first already fed
    bool m_feedPosted = false;
    bool m_inputSinceOutput = false;
    bool m_echoDue = false; // the output after input waits to be fed
    std::optional<int> m_exitAfterFeed;
    std::unique_ptr<PtyProcess> m_process;
    std::vector<QMetaObject::Connection> m_outputConnections;
    SessionState m_state = SessionState::running;
    std::optional<int> m_exitCode;
    std::optional<SshFailure> m_failure;
    std::vector<ConnectLogEntry> m_connectLog;
    std::optional<Instant> m_connectStartedAt;
    std::optional<QString> m_waitingFor;
    std::optional<QString> m_workingDirectory;
    Connect m_connect;
    std::function<void()> m_cancelConnect;
    std::unique_ptr<ClockTimer> m_startTimer;
    int m_bellCount = 0;
    bool m_hostKeyChanged = false;
    bool m_hostGone = false;
    bool m_recordEnded = false;
    bool m_dropped = false;
    bool m_isRemote = false;
    bool m_goRan = false;
    bool m_outputHeld = false;
    bool m_closed = false;
    bool m_disposed = false;
    Lifetime m_life;
};

} // namespace vt
