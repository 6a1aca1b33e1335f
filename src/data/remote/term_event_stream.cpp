/*
 * Turns one open HTTP answer into a queue of signals that a single reader awaits. Arriving bytes
 * go through the parser to dispatch(), which either queues a signal and wakes the reader or closes
 * the connection. Every way of ending short of destruction meets in finish(), which releases the
 * answer and completes m_done; the close code and m_endedByService, set before that, tell the
 * signal loop whether to renew the token or just reconnect. TermEventStream makes the request and
 * wraps its answer in such a connection.
 */
#include "data/remote/term_event_stream.h"

#include "data/remote/velmar_api_client.h"

#include <QLoggingCategory>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QPointer>

namespace vt {

Q_LOGGING_CATEGORY(lcEvents, "vt.data.events")

EventConnection::EventConnection(std::unique_ptr<ApiRawResponse> response, QString deviceId, Clock &clock,
                                 std::chrono::milliseconds idleFor)
    : m_response(std::move(response))
    , m_deviceId(std::move(deviceId))
    , m_clock(clock)
    , m_idleFor(idleFor)
    , m_openedAt(clock.now())
{
    restartIdle();
    QNetworkReply *reply = m_response->reply();
    QObject::connect(reply, &QNetworkReply::readyRead, this, &EventConnection::readAvailable);
    QObject::connect(reply, &QNetworkReply::finished, this, &EventConnection::answerEnded);
    // Bytes that came with the headers, or an answer that already ended, are read from the event
    // loop so that the opener holds the connection first.
    QPointer<EventConnection> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self || self->m_closed)
                return;
            self->readAvailable();
            // Reading may have closed or even destroyed the connection, so both are checked again
            // before the end of the answer is handled.
            if (self && !self->m_closed && self->m_response && self->m_response->reply()->isFinished())
                self->answerEnded();
        },
        Qt::QueuedConnection);
}

EventConnection::~EventConnection()
{
    m_closed = true;
    m_idle.reset();
    if (m_response)
        QObject::disconnect(m_response->reply(), nullptr, this, nullptr);
    m_done->complete();
    if (m_arrival)
        m_arrival->complete();
}

void EventConnection::readAvailable()
{
    if (m_closed || !m_response)
        return;
    const QByteArray bytes = m_response->reply()->readAll();
    if (bytes.isEmpty())
        return;
    StreamChunk chunk;
    try {
        // Feeding can fail in two ways: an exception yields no events from these bytes, while a
        // chunk marked invalid still has its events dispatched before the connection drops.
        chunk = m_parser.feed(bytes);
    } catch (const EventStreamDecodeError &) {
        drop(QStringLiteral("error EventStreamDecodeError"));
        return;
    }
    // Only lines count as a sign of life: bytes that complete none do not put off the idle limit,
    // but a line that yields no event does.
    if (chunk.lines > 0)
        restartIdle();
    for (const StreamEvent &event : chunk.events) {
        // A revocation or restart closes the connection midway; the events after it in the same
        // chunk are discarded.
        if (m_closed)
            return;
        dispatch(event);
    }
    if (chunk.invalid)
        drop(QStringLiteral("error EventStreamDecodeError"));
}

void EventConnection::answerEnded()
{
    if (m_closed || !m_response)
        return;
    // The last bytes may still be unread, and a revocation or restart among them must decide the
    // outcome before the end itself does.
    readAvailable();
    if (m_closed)
        return;
    QNetworkReply *reply = m_response->reply();
    if (reply->error() != QNetworkReply::NoError) {
        const char *name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
        // No close code is set for a failed answer, so the loop reconnects after its delay without
        // renewing the token.
        drop(QStringLiteral("error ") + QString::fromLatin1(name ? name : "NetworkError"));
        return;
    }
    if (!m_closeCode) {
        // A clean end by the service asks for a renewal; the flag lets the loop tell it from a
        // revocation, which sets the same code.
        m_closeCode = renewCode;
        m_endedByService = true;
    }
    m_closed = true;
    finish();
}

void EventConnection::dispatch(const StreamEvent &event)
{
    const EventOutcome outcome = readStreamEvent(event, m_deviceId);
    switch (outcome.kind) {
    case EventOutcome::Kind::nothing:
        return;
    case EventOutcome::Kind::malformed:
        qCDebug(lcEvents).noquote() << QStringLiteral("신호: 모양이 틀린 data 버림 (") + event.name + QLatin1Char(')');
        return;
    case EventOutcome::Kind::revoked:
        m_closeCode = renewCode;
        close();
        return;
    case EventOutcome::Kind::restart:
        // Without a code the loop sees an ordinary drop: it waits its first delay and connects
        // again with the token it has.
        m_closeCode.reset();
        close();
        return;
    case EventOutcome::Kind::signal:
        if (!m_done->isCompleted() && outcome.signal) {
            m_signals.push_back(*outcome.signal);
            wake();
        }
        return;
    }
}

void EventConnection::restartIdle()
{
    m_idle.reset();
    QPointer<EventConnection> self(this);
    m_idle = m_clock.schedule(m_idleFor, [self] {
        // Queued: the timer must not be destroyed inside its own call.
        if (self)
            QMetaObject::invokeMethod(
                self.data(),
                [self] {
                    if (self)
                        self->drop(QStringLiteral("idle"));
                },
                Qt::QueuedConnection);
    });
}

void EventConnection::drop(const QString &reason)
{
    if (m_closed)
        return;
    qCDebug(lcEvents).noquote() << QStringLiteral("신호 끊김: ") + reason;
    close();
}

void EventConnection::close()
{
    if (m_closed)
        return;
    // Set before finish() completes anything, so a close() or drop() called by a resumed waiter
    // returns at once.
    m_closed = true;
    finish();
}

void EventConnection::finish()
{
    m_idle.reset();
    // The time must be in place before m_done completes, because the loop subtracts openedAt()
    // from it to recognise a quick end.
    if (m_finishedAt.micros() == 0)
        m_finishedAt = m_clock.now();
    if (m_response) {
        // Cancelling the subscription: the aborted answer reports no end of its own.
        QObject::disconnect(m_response->reply(), nullptr, this, nullptr);
        m_response.reset();
    }
    m_done->complete();
    wake();
}

void EventConnection::wake()
{
    if (m_arrival) {
        // Taken out of the member first, so a reader that resumes inside complete() and waits
        // again can store a new completer without losing it here.
        auto arrival = std::move(m_arrival);
        m_arrival.reset();
        arrival->complete();
    }
}

QCoro::Task<std::optional<SyncSignal>> EventConnection::nextSignal()
{
    for (;;) {
        // The queue is looked at before the end: if two signals arrive and the connection then
        // closes, the reader still gets both, and none only on the third call.
        if (!m_signals.empty()) {
            std::optional<SyncSignal> next = m_signals.front();
            m_signals.pop_front();
            co_return next;
        }
        if (m_done->isCompleted()) {
            std::optional<SyncSignal> none;
            co_return none;
        }
        if (!m_arrival)
            m_arrival = std::make_shared<Completer<void>>();
        std::shared_ptr<Completer<void>> arrival = m_arrival;
        auto waiting = arrival->wait();
        co_await waiting;
    }
}

QCoro::Task<> EventConnection::finished()
{
    // The coroutine holds its own share of the completer, so the wait does not depend on the
    // connection staying alive.
    std::shared_ptr<Completer<void>> done = m_done;
    auto waiting = done->wait();
    co_await waiting;
}

QCoro::Task<std::shared_ptr<SyncConnection>> TermEventStream::connect(QString path)
{
    // The id is needed before the stream opens, since dispatch() compares events with it to
    // recognise a revocation of this machine.
    auto idTask = m_api.deviceId();
    const QString deviceId = co_await idTask;
    RawOptions options;
    options.accept = QByteArrayLiteral("text/event-stream");
    // The connection watches its own silence; the transfer limit would cut a quiet stream short.
    options.transferTimeout = std::chrono::milliseconds(0);
    auto opening = m_api.memberRaw(QByteArrayLiteral("GET"), std::move(path), std::move(options));
    std::unique_ptr<ApiRawResponse> response = co_await opening;
    std::shared_ptr<SyncConnection> connection =
        std::make_shared<EventConnection>(std::move(response), deviceId, m_clock, m_idleFor);
    co_return connection;
}

} // namespace vt
