/*
 * Runs the reconnecting loop as one detached coroutine that connects, passes on signals, then
 * either backs off or renews the access token and connects again. Each start or stop makes the
 * earlier run token stale, and the loop ends itself once it sees that after a wait; stop() only
 * cuts the wait short. After a wait, alive() tells whether members may still be touched, and the
 * token itself whether this run is still the current one.
 */
#include "data/remote/signal_loop.h"

#include "data/remote/term_event_stream.h"
#include "data/remote/velmar_api_client.h"
#include "domain/async/detached.h"
#include "domain/models/api_failure.h"
#include "domain/ports/term_items_api.h"

#include <QLoggingCategory>

namespace vt {

Q_LOGGING_CATEGORY(lcSignals, "vt.data.signals")

SignalLoop::~SignalLoop()
{
    // Ended before anything is woken, so a coroutine resumed by the lines below finds its token
    // dead and leaves this object alone.
    m_life.end();
    m_sleepTimer.reset();
    if (m_connection)
        m_connection->close();
    if (m_wake)
        m_wake->complete();
}

void SignalLoop::start()
{
    // An older loop must not keep its sleep or its connection beside the new one.
    stop();
    const RunToken run = m_life.restart();
    m_running = true;
    // Each run begins as a first attempt; an offline state from an earlier run does not carry over.
    m_status = Status::connecting;
    detach(loop(run), lcSignals());
}

void SignalLoop::stop()
{
    // The run goes stale before the wake, so the loop cannot take it for an elapsed delay and
    // connect again.
    m_life.restart();
    m_running = false;
    wakeUp();
    if (m_connection)
        m_connection->close();
}

void SignalLoop::setStatus(Status status)
{
    // Stored before the hook runs, so that status() read from the hook is already the new one. The
    // hook also runs for an unchanged status, as on each failed retry.
    m_status = status;
    if (onStatus)
        onStatus(status);
}

QCoro::Task<> SignalLoop::sleep(std::chrono::milliseconds delay)
{
    const RunToken owner = m_life.token();
    auto wake = std::make_shared<Completer<void>>();
    m_wake = wake;
    m_sleepTimer = m_clock.schedule(delay, [wake] { wake->complete(); });
    auto waiting = wake->wait();
    co_await waiting;
    // After a stop and a start, m_wake may belong to the new run's sleep; clearing it and its
    // timer would leave that sleep with nothing to end it.
    if (owner.alive() && m_wake == wake) {
        m_sleepTimer.reset();
        m_wake.reset();
    }
}

void SignalLoop::wakeUp()
{
    if (m_wake)
        m_wake->complete();
}

QCoro::Task<> SignalLoop::loop(RunToken run)
{
    bool renewed = true;
    while (renewed) {
        renewed = false;
        std::chrono::milliseconds delay = firstDelay;
        bool renew = false;
        for (;;) {
            if (!run)
                co_return;
            // Once offline, retries stay offline until a connect succeeds, so the owner does not
            // see the status flip on each attempt.
            if (m_status != Status::offline)
                setStatus(Status::connecting);
            std::shared_ptr<SyncConnection> connection;
            std::exception_ptr failure;
            try {
                const SocketInfo info = m_items.socketInfo();
                if (info.sealed)
                    throw ApiOffline(QStringLiteral("sealed event stream"));
                auto opening = m_stream.connect(info.path);
                connection = co_await opening;
            } catch (...) {
                failure = std::current_exception();
            }
            if (!run.alive())
                co_return;
            if (failure)
                qCDebug(lcSignals).noquote() << QStringLiteral("신호 소켓 붙지 못함: ") + briefFailure(failure);
            // This connection opened after the run went stale and was never in m_connection, where
            // stop() could have closed it.
            if (!run) {
                if (connection) {
                    connection->close();
                    auto finishing = connection->finished();
                    co_await finishing;
                }
                co_return;
            }
            bool endedQuickly = false;
            if (connection) {
                m_connection = connection;
                setStatus(Status::connected);
                if (onConnected)
                    onConnected();
                for (;;) {
                    auto next = connection->nextSignal();
                    std::optional<SyncSignal> signal = co_await next;
                    if (!run) {
                        // A newer run may have stored its own connection here by now.
                        if (run.alive() && m_connection == connection)
                            m_connection.reset();
                        connection->close();
                        co_return;
                    }
                    if (!signal)
                        break;
                    if (onSignal)
                        onSignal(*signal);
                }
                m_connection.reset();
                const bool ended = connection->closeCode() == SyncConnection::renewCode;
                // A stream the service ends after 3 s backs off with the delay still growing; one
                // it ends after 8 s renews at once. A revocation has the same code but
                // endedByService() is false, so it renews even after 3 s.
                endedQuickly = ended && connection->endedByService()
                               && connection->finishedAt() - connection->openedAt() < quickEnd;
                if (ended && !endedQuickly) {
                    renew = true;
                    break;
                }
                // Any other drop shows that connecting works, so the wait starts again at 1 s.
                if (!endedQuickly)
                    delay = firstDelay;
            }
            setStatus(Status::offline);
            auto sleeping = sleep(delay);
            co_await sleeping;
            if (!run.alive())
                co_return;
            delay = std::min<std::chrono::milliseconds>(delay * 2, maxDelay);
        }
        if (!renew)
            break;
        bool stillSignedIn = false;
        try {
            auto renewing = m_api.renewAccess();
            stillSignedIn = co_await renewing;
        } catch (...) {
            qCDebug(lcSignals).noquote() << QStringLiteral("토큰 갱신 실패: ")
                                                           + describeException(std::current_exception());
            // A run stopped or replaced during the renewal ends without telling the owner.
            if (run) {
                m_running = false;
                if (onEnded)
                    onEnded();
            }
            co_return;
        }
        if (!run)
            co_return;
        if (!stillSignedIn) {
            qCDebug(lcSignals).noquote() << QStringLiteral("세션 끝 — 신호 소켓 멈춤");
            setStatus(Status::offline);
            m_running = false;
            if (onEnded)
                onEnded();
            co_return;
        }
        renewed = true;
    }
}

} // namespace vt
