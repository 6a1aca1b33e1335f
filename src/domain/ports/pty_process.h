#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace vt {

// A program that closing the process would end besides an idle shell.
struct ForegroundProgram {
    static constexpr qsizetype maxName = 64;
    // A name as a question may show it: its first line, at most `maxName` characters, anything
    // unprintable as "?" (processes and agents choose their names freely). Empty: none.
    static ForegroundProgram named(const QString &raw);

    // Its name, for the question before a close; none where it could not be read.
    std::optional<QString> name;
    bool operator==(const ForegroundProgram &) const = default;
};

// The running process behind one terminal pane (a local shell in a pseudo-terminal, or the shell
// channel of an SSH connection): bytes out, text in, a size, an exit code and a way to stop it.
// Owned by whoever started it (the terminal session); UI thread.
//
// `output` has one listener, which connects right after the process is made: adapters emit from
// the event loop only, never inside their constructor or their launcher, so nothing is lost.
class PtyProcess : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Sends the text as UTF-8 bytes.
    virtual void write(const QString &text) = 0;
    // Sends the bytes as they are, after everything written before. Adapters that stream keep the
    // buffer itself (shared, not copied) until the process has taken it, and hand it on in pieces
    // as the process takes input, from the event loop: a paste of any size neither stalls the UI
    // nor costs a second copy.
    virtual void writeBytes(QByteArray bytes) { write(QString::fromUtf8(bytes)); }
    // Tells the process's terminal its new size in character cells.
    virtual void resize(int columns, int rows) = 0;
    // Stops the process; completes when it is gone, or when the adapter gave up waiting for it.
    virtual QCoro::Task<> terminate() = 0;
    // The process's current folder, where the adapter can tell it (the local shell can).
    virtual std::optional<QString> currentDirectory() const { return std::nullopt; }
    // True while a program reads a line without echo, as getpass, `read -s`, sudo and passwd do:
    // echo off in canonical mode. A line editor at a shell prompt turns both off and echoes for
    // itself, so echo alone says nothing. Adapters that cannot tell answer false.
    virtual bool readsHiddenInput() const { return false; }
    // What runs in the terminal in place of the shell waiting at its prompt; none when nothing
    // does or the process has ended. The local shell reads its terminal's foreground process
    // group; an SSH shell cannot see into the server's terminal and answers while its channel is
    // open. Read only when a person closes the pane. Adapters that cannot tell answer none.
    virtual std::optional<ForegroundProgram> foregroundProgram() const { return std::nullopt; }
    // Stops (true) or resumes (false) taking output from the process: while held nothing is
    // emitted, and the source is read no further than the adapter's bounded queue, so the writer
    // waits as it would for a slow terminal. On release what waited comes first, in order, with
    // the end and the exit after it; nothing is dropped. Input, resizes and `terminate` still work.
    void holdOutput(bool held);
    // Stops (true) or resumes (false) emitting output, for a listener that takes it in turns: as a
    // hold, but the source is read on as it is while output flows, into the adapter's queue up to
    // its bound, so the next chunk is there when the listener takes it. Output flows when neither
    // the hold nor the pause is on.
    void pauseOutput(bool paused);
    bool outputHeld() const { return m_outputHeld; }
    bool outputPaused() const { return m_outputPaused; }

    // Set once, when the process ended; negative when it was lost without a code.
    std::optional<int> exitCode() const { return m_exitCode; }
    bool hasExited() const { return m_exitCode.has_value(); }

Q_SIGNALS:
    // Everything the process writes to its terminal, in order.
    void output(const QByteArray &chunk);
    void outputFailed(const QString &error);
    // No more output will come.
    void outputEnded();
    // Once, after `exitCode` is set.
    void exited(int code);

protected:
    // Records the exit code and announces it; later calls do nothing.
    void finish(int code);

    // Held or paused: nothing may be emitted.
    bool outputStopped() const { return m_outputHeld || m_outputPaused; }
    // The hold or the pause changed. Adapters whose source is read into a bounded queue anyway
    // treat both alike; by default output is never stopped.
    virtual void outputFlowChanged() {}

private:
    std::optional<int> m_exitCode;
    bool m_outputHeld = false;
    bool m_outputPaused = false;
};

} // namespace vt
