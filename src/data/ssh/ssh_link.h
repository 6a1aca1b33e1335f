#pragma once

#include "domain/ports/ssh_connector.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace vt {

struct SshLinkSettings {
    std::chrono::milliseconds connectTimeout{10000};
    std::chrono::milliseconds keepAliveInterval{15000};
    // Tests only: called on the connection's thread between the steps of replacing a file ("aside":
    // the old one moved aside, "replaced": the new one in its place), to cut the connection there.
    std::function<void(const char *step)> fileStep;
    // Tests only: called on the connection's thread when the output not yet taken stops its
    // reading, with that amount in bytes.
    std::function<void(qint64 unread)> readingFull;
};

// What the connection reports. Called on the UI thread, from the event loop, in the order the
// worker reached them; a handler may destroy the link.
struct SshLinkHandlers {
    std::function<void(const SshProgress &)> progress;
    // Answer with `answerHostKey`; the worker waits for it.
    std::function<void(const HostKeyInfo &)> hostKey;
    // Answer with `answerQuestions`; the worker waits for it.
    std::function<void(const SshQuestions &)> questions;
    // The shell is open; the worker waits for `attach` before it reads.
    std::function<void()> established;
    std::function<void(const SshError &)> failed;
    std::function<void(const QByteArray &)> output;
    std::function<void()> outputEnded;
    // The connection is closed; no handler is called after this one.
    std::function<void(int)> exited;
};

// What an exec channel reports; called on the UI thread from the event loop. `ended` comes once,
// last: the exit status the server sent, or none (no status, a kill, a channel that could not
// open, the connection's end).
struct SshExecHandlers {
    std::function<void(const QByteArray &)> standardOutput;
    std::function<void(const QByteArray &)> standardError;
    std::function<void(std::optional<int>)> ended;
};

struct LinkCore;
struct LinkUi;

// One SSH connection with its shell channel, on a thread of its own: the only thread that touches
// the libssh session, its channels and SFTP. The attempt (key, TCP connect, key exchange, host-key
// question, login, shell) runs there once `start` is called; afterwards the worker serves the
// shell (output, window changes, writes, keep-alives, file writes) until the channel or the
// connection ends. Commands are queued to the worker and wake it; what it reports reaches the UI
// thread as queued events. Owned by the attempt, then by the shell process; UI thread.
class SshLink
{
public:
    SshLink(SshLinkSettings settings, SshLogin login, int columns, int rows);
    // Stops the worker: a shell is closed (channel, then connection), an attempt is cancelled; a
    // worker that does not end at once has its socket shut down. Returns when the thread has ended.
    ~SshLink();
    SshLink(const SshLink &) = delete;
    SshLink &operator=(const SshLink &) = delete;

    // Replaces the handlers; events still queued reach the new ones.
    void setHandlers(SshLinkHandlers handlers);
    void start();

    // Stops an attempt at any point: a blocked call returns once the socket is shut down.
    void cancel();
    void answerHostKey(bool accepted);
    // The answers to the server's last questions, one a question; none refuses them.
    void answerQuestions(std::optional<QStringList> answers);

    // The shell's owner is listening: the worker starts reading.
    void attach();
    void write(QByteArray bytes);
    void resize(int columns, int rows);
    // Stops (true) or resumes reading output, the shell's and the exec channels': the server's
    // windows then close and SSH flow control holds it. Output posted before still arrives.
    void holdOutput(bool held);
    // The owner keeps `size` bytes of the shell's output it was handed, to pass on later: until
    // `outputPassedOn`, they count against the bound of output not yet taken, past which the
    // worker stops reading. Called from inside the output handler, so the count never dips.
    void outputKept(qint64 size);
    void outputPassedOn(qint64 size);
    // Closes the shell channel, then the connection; `exited` follows.
    void close();
    // Throws RemoteFileError.
    QCoro::Task<> writeFile(QString path, QByteArray bytes, int mode);
    // Runs `command` in an exec channel of its own on this connection, beside the shell. Returns
    // the run's number for `killExec`.
    quint64 exec(QByteArray command, SshExecHandlers handlers);
    // Sends the run the signal "KILL" (no reply wanted) and closes its channel once the server has
    // closed it, or sends "KILL" again after 300 ms and closes it then; a run whose channel is still
    // opening is closed as soon as it opens. Its `ended` follows at once, without status.
    void killExec(quint64 id);

private:
    std::shared_ptr<LinkCore> m_core;
    std::shared_ptr<LinkUi> m_ui;
    std::thread m_thread;
};

} // namespace vt
