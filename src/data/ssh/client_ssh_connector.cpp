#include "data/ssh/client_ssh_connector.h"

#include "data/ssh/ssh_link.h"
#include "domain/async/completer.h"
#include "domain/async/detached.h"
#include "domain/ports/command_channel.h"
#include "domain/ports/file_channel.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <optional>
#include <utility>
#include <vector>

namespace vt {
namespace {

Q_LOGGING_CATEGORY(lcSshConnector, "vt.data.ssh")

class SshProcess;

// A command in an exec channel of the shell's connection, asked for on the next turn of the event
// loop (a kill before then opens nothing). Ends without status when the connection (or the
// process holding it) goes first. UI thread.
class SshRun final : public CommandRun
{
public:
    SshRun(QPointer<SshProcess> process, QString command);
    // A run nobody holds any more is stopped, not left running unseen.
    ~SshRun() override
    {
        if (!hasEnded())
            kill();
    }
    void kill() override;
    const QString &command() const { return m_command; }

private:
    void begin();

    QPointer<SshProcess> m_process;
    const QString m_command;
    quint64 m_id = 0;
    bool m_killed = false;
};

// The remote shell: the shell channel of one connection, which it owns through its link. Its end
// (the channel's or the connection's) closes the connection. UI thread.
class SshProcess final : public PtyProcess, public CommandChannel, public FileChannel
{
public:
    explicit SshProcess(std::unique_ptr<SshLink> link)
        : m_link(std::move(link))
    {
        SshLinkHandlers handlers;
        // Paused, or posted before a hold began: kept, in order, with the end and the exit behind
        // them, and counted against the link's bound until handed on. Joined into one chunk: the
        // listener takes it in a few long turns, not a short one per packet read meanwhile.
        handlers.output = [this](const QByteArray &chunk) {
            if (deferring()) {
                m_waiting += chunk;
                m_link->outputKept(chunk.size());
            } else {
                Q_EMIT output(chunk);
            }
        };
        handlers.outputEnded = [this] {
            if (deferring())
                m_endWaiting = true;
            else
                Q_EMIT outputEnded();
        };
        handlers.exited = [this](int code) {
            if (deferring())
                m_exitWaiting = code;
            else
                finish(code);
        };
        m_link->setHandlers(std::move(handlers));
        // Output flows from the event loop from now on, never inside this constructor.
        m_link->attach();
    }

    void write(const QString &text) override { writeBytes(text.toUtf8()); }

    // Shared with the link's worker, which writes it as the channel's window allows.
    void writeBytes(QByteArray bytes) override
    {
        if (!hasExited())
            m_link->write(std::move(bytes));
    }

    void resize(int columns, int rows) override
    {
        if (!hasExited() && columns > 0 && rows > 0)
            m_link->resize(columns, rows);
    }

    // Closes the channel, then the connection; `exited` follows from the event loop. A hold or a
    // pause ends: the exit must not wait behind output nobody takes any more.
    QCoro::Task<> terminate() override
    {
        m_link->close();
        holdOutput(false);
        pauseOutput(false);
        co_return;
    }

    QCoro::Task<> writeFile(QString path, QByteArray bytes, int mode) override
    {
        if (hasExited())
            throw RemoteFileError("connection closed");
        QCoro::Task<> writing = m_link->writeFile(std::move(path), std::move(bytes), mode);
        co_await writing;
    }

    std::shared_ptr<CommandRun> run(const QString &command) override
    {
        auto run = std::make_shared<SshRun>(QPointer<SshProcess>(this), command);
        std::erase_if(m_runs, [](const QPointer<SshRun> &r) { return !r || r->hasEnded(); });
        m_runs.emplace_back(run.get());
        return run;
    }

    // The server's terminal is out of sight: while the shell channel is open something may run
    // in it. A command run on the same connection ends with it too, and has a name to show.
    std::optional<ForegroundProgram> foregroundProgram() const override
    {
        if (hasExited())
            return std::nullopt;
        for (const QPointer<SshRun> &run : m_runs) {
            if (run && !run->hasEnded())
                return ForegroundProgram::named(run->command());
        }
        return ForegroundProgram{};
    }

    quint64 exec(const QString &command, SshExecHandlers handlers)
    {
        return m_link->exec(command.toUtf8(), std::move(handlers));
    }
    void killExec(quint64 id) { m_link->killExec(id); }

protected:
    // A hold stops the link's reading; a pause only the hand-over, while the link reads on up to
    // its bound (what waits here counts). A release hands on what waits from the event loop, so a
    // listener that stops it again meanwhile is heard first.
    void outputFlowChanged() override
    {
        if (m_linkHeld != outputHeld()) {
            m_linkHeld = outputHeld();
            m_link->holdOutput(m_linkHeld);
        }
        const bool waits = !m_waiting.isEmpty() || m_endWaiting || m_exitWaiting.has_value();
        if (outputStopped() || m_handOnPosted || !waits)
            return;
        m_handOnPosted = true;
        QMetaObject::invokeMethod(this, [this] { handOnWaiting(); }, Qt::QueuedConnection);
    }

private:
    // Stopped, or something from before still waits: what comes now queues behind it.
    bool deferring() const { return outputStopped() || !m_waiting.isEmpty() || m_endWaiting; }

    void handOnWaiting()
    {
        m_handOnPosted = false;
        if (outputStopped())
            return;
        const QPointer<SshProcess> self(this);
        if (!m_waiting.isEmpty()) {
            const QByteArray chunk = std::exchange(m_waiting, QByteArray());
            m_link->outputPassedOn(chunk.size());
            Q_EMIT output(chunk);
            if (!self || outputStopped())
                return;
        }
        if (std::exchange(m_endWaiting, false)) {
            Q_EMIT outputEnded();
            if (!self)
                return;
        }
        if (const std::optional<int> code = std::exchange(m_exitWaiting, std::nullopt))
            finish(*code);
    }

    std::unique_ptr<SshLink> m_link;
    // The command runs started here, oldest first (ended ones are dropped at the next start).
    std::vector<QPointer<SshRun>> m_runs;
    bool m_linkHeld = false;
    bool m_handOnPosted = false;
    QByteArray m_waiting;
    bool m_endWaiting = false;
    std::optional<int> m_exitWaiting;
};

SshRun::SshRun(QPointer<SshProcess> process, QString command)
    : m_process(std::move(process))
    , m_command(std::move(command))
{
    // Listeners connect after the run is returned; nothing may be emitted before.
    QTimer::singleShot(0, this, [this] { begin(); });
}

void SshRun::begin()
{
    if (m_killed || !m_process) {
        finish(std::nullopt);
        return;
    }
    const QPointer<SshRun> self(this);
    SshExecHandlers handlers;
    handlers.standardOutput = [self](const QByteArray &chunk) {
        if (self)
            Q_EMIT self->standardOutput(chunk);
    };
    handlers.standardError = [self](const QByteArray &chunk) {
        if (self)
            Q_EMIT self->standardError(chunk);
    };
    handlers.ended = [self](std::optional<int> status) {
        if (self)
            self->finish(self->m_killed ? std::nullopt : status);
    };
    m_id = m_process->exec(m_command, std::move(handlers));
}

void SshRun::kill()
{
    m_killed = true;
    if (m_id != 0 && m_process && !hasEnded())
        m_process->killExec(m_id);
}

// One attempt: its link until the shell is handed over, the caller's hooks, and the outcome the
// awaiting `process` waits for. UI thread.
struct SshAttemptState {
    std::unique_ptr<SshLink> link;
    std::function<void(const SshProgress &)> onProgress;
    std::function<QCoro::Task<bool>(HostKeyInfo)> verifyHostKey;
    SshQuestionAnswerer answerQuestions;
    Completer<bool> outcome;
    bool cancelled = false;

    void cancel()
    {
        if (cancelled)
            return;
        cancelled = true;
        if (link)
            link->cancel();
        outcome.fail(std::make_exception_ptr(SshError(SshFailure::cancelled)));
    }
};

// The caller's answer goes back to the worker; a hook that fails refuses the key.
QCoro::Task<> askHostKey(std::weak_ptr<SshAttemptState> weak, HostKeyInfo info)
{
    std::function<QCoro::Task<bool>(HostKeyInfo)> verify;
    if (const std::shared_ptr<SshAttemptState> state = weak.lock())
        verify = state->verifyHostKey;
    else
        co_return;
    bool accepted = false;
    if (verify) {
        try {
            QCoro::Task<bool> asking = verify(info);
            accepted = co_await asking;
        } catch (...) {
            qCWarning(lcSshConnector).noquote()
                << QStringLiteral("host-key check failed: ") + describeException(std::current_exception());
        }
    }
    const std::shared_ptr<SshAttemptState> state = weak.lock();
    if (state && state->link)
        state->link->answerHostKey(accepted);
}

// The person's answers go back to the worker; without anyone to ask, or when the asking fails,
// none (the worker then ends the login as refused).
QCoro::Task<> askQuestions(std::weak_ptr<SshAttemptState> weak, SshQuestions questions)
{
    SshQuestionAnswerer answer;
    if (const std::shared_ptr<SshAttemptState> state = weak.lock())
        answer = state->answerQuestions;
    else
        co_return;
    std::optional<QStringList> answers;
    if (answer) {
        try {
            QCoro::Task<std::optional<QStringList>> asking = answer(std::move(questions));
            answers = co_await asking;
        } catch (...) {
            qCWarning(lcSshConnector).noquote()
                << QStringLiteral("server questions failed: ") + describeException(std::current_exception());
        }
    }
    const std::shared_ptr<SshAttemptState> state = weak.lock();
    if (state && state->link)
        state->link->answerQuestions(std::move(answers));
}

SshLinkHandlers attemptHandlers(const std::shared_ptr<SshAttemptState> &state)
{
    const std::weak_ptr<SshAttemptState> weak = state;
    SshLinkHandlers h;
    h.progress = [weak](const SshProgress &p) {
        std::function<void(const SshProgress &)> report;
        if (const std::shared_ptr<SshAttemptState> s = weak.lock(); s && !s->cancelled)
            report = s->onProgress;
        if (report)
            report(p);
    };
    h.hostKey = [weak](const HostKeyInfo &info) { detach(askHostKey(weak, info), lcSshConnector()); };
    h.questions = [weak](const SshQuestions &questions) {
        detach(askQuestions(weak, questions), lcSshConnector());
    };
    h.established = [weak] {
        if (const std::shared_ptr<SshAttemptState> s = weak.lock())
            s->outcome.complete(true);
    };
    h.failed = [weak](const SshError &error) {
        if (const std::shared_ptr<SshAttemptState> s = weak.lock())
            s->outcome.fail(std::make_exception_ptr(error));
    };
    return h;
}

QCoro::Task<std::unique_ptr<PtyProcess>> runAttempt(std::shared_ptr<SshAttemptState> state)
{
    if (!state->cancelled)
        state->link->start();
    QCoro::Task<bool> waiting = state->outcome.wait();
    co_await waiting;
    if (state->cancelled || !state->link)
        throw SshError(SshFailure::cancelled);
    std::unique_ptr<PtyProcess> process = std::make_unique<SshProcess>(std::move(state->link));
    co_return process;
}

} // namespace

ClientSshConnector::ClientSshConnector(std::chrono::milliseconds connectTimeout,
                                       std::chrono::milliseconds keepAliveInterval)
    : connectTimeout(connectTimeout)
    , keepAliveInterval(keepAliveInterval)
{
}

SshAttempt ClientSshConnector::start(const SshLogin &login, int columns, int rows,
                                     std::function<void(const SshProgress &)> onProgress,
                                     std::function<QCoro::Task<bool>(HostKeyInfo)> verifyHostKey,
                                     SshQuestionAnswerer answerQuestions)
{
    auto state = std::make_shared<SshAttemptState>();
    state->link = std::make_unique<SshLink>(SshLinkSettings{connectTimeout, keepAliveInterval, fileStep, readingFull}, login, columns, rows);
    state->onProgress = std::move(onProgress);
    state->verifyHostKey = std::move(verifyHostKey);
    state->answerQuestions = std::move(answerQuestions);
    state->link->setHandlers(attemptHandlers(state));
    return SshAttempt{runAttempt(state), [state] { state->cancel(); }};
}

} // namespace vt
