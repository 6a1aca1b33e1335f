/*
 * Lets coroutines await the end of a command and gathers its output. exitCode waits on a shared
 * completer until finish records the result; collectRun connects to both streams, then awaits
 * exitCode.
 */
#include "domain/ports/command_channel.h"

#include "domain/async/completer.h"

namespace vt {

struct CommandRun::Waiters {
    Completer<std::optional<int>> done;
};

QCoro::Task<std::optional<int>> CommandRun::exitCode() const
{
    // Tests m_ended rather than m_code, because none is also a valid result of an ended run.
    if (m_ended) {
        const std::optional<int> code = m_code;
        co_return code;
    }
    if (!m_waiters)
        m_waiters = std::make_shared<Waiters>();
    // Holds only the wait: a run deleted meanwhile fails it instead of leaving it suspended.
    QCoro::Task<std::optional<int>> waiting = m_waiters->done.wait();
    const std::optional<int> code = co_await waiting;
    co_return code;
}

void CommandRun::finish(std::optional<int> code)
{
    if (m_ended)
        return;
    // Set before the waiters complete, so code they resume already sees the run as ended.
    m_ended = true;
    m_code = code;
    if (m_waiters)
        m_waiters->done.complete(code);
    Q_EMIT ended();
}

QCoro::Task<CommandOutput> collectRun(std::shared_ptr<CommandRun> run)
{
    auto output = std::make_shared<CommandOutput>();
    // Connected before the first suspension, so chunks emitted from the event loop are not missed.
    QObject::connect(run.get(), &CommandRun::standardOutput, run.get(),
                     [output](const QByteArray &chunk) { output->standardOutput += chunk; });
    QObject::connect(run.get(), &CommandRun::standardError, run.get(),
                     [output](const QByteArray &chunk) { output->standardError += chunk; });
    QCoro::Task<std::optional<int>> ending = run->exitCode();
    output->exitCode = co_await ending;
    CommandOutput result = *output;
    co_return result;
}

} // namespace vt
