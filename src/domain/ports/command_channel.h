#pragma once
// One command run beside a pane's interactive shell (locally a login shell of its own, over SSH an
// exec channel on the shell's connection): its standard output and error apart, an exit code and
// a kill. Agents' command tools use it for exact output and exit codes.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace vt {

// A started command. The streams carry bytes (callers decode UTF-8 with replacement); each
// signal has one listener, which connects right after `CommandChannel::run` returned: adapters
// emit from the event loop only. Held by the caller; UI thread.
class CommandRun : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Stops the command and whatever it started; its end (without an exit code) follows.
    virtual void kill() = 0;

    // Completes once both streams have ended: the exit code, or none when the command died of a
    // signal, could not start, or the server sent no status.
    QCoro::Task<std::optional<int>> exitCode() const;
    bool hasEnded() const { return m_ended; }

Q_SIGNALS:
    void standardOutput(const QByteArray &chunk);
    void standardError(const QByteArray &chunk);
    // Once, after the last chunk.
    void ended();

protected:
    // Records the end and wakes the waiters; later calls do nothing.
    void finish(std::optional<int> code);

private:
    struct Waiters;
    mutable std::shared_ptr<Waiters> m_waiters;
    bool m_ended = false;
    std::optional<int> m_code;
};

// What a process that can run further commands beside its shell offers. Callers ask the
// `PtyProcess` they hold whether it is one (`dynamic_cast`).
class CommandChannel
{
public:
    virtual ~CommandChannel() = default;
    // Starts `command` at once; a command that cannot start ends empty with no exit code. Never
    // throws.
    virtual std::shared_ptr<CommandRun> run(const QString &command) = 0;
};

// Everything a run wrote, and how it ended.
struct CommandOutput {
    QByteArray standardOutput;
    QByteArray standardError;
    std::optional<int> exitCode;
};

// Collects a run that was just started (call it before returning to the event loop).
QCoro::Task<CommandOutput> collectRun(std::shared_ptr<CommandRun> run);

} // namespace vt
