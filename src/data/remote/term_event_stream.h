#pragma once

#include "domain/async/completer.h"
#include "domain/models/instant.h"
#include "domain/ports/clock.h"
#include "domain/rules/event_stream_parser.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>

namespace vt {

class ApiRawResponse;
class VelmarApiClient;

// One open event stream as the signal loop sees it. UI thread.
class SyncConnection
{
public:
    // The connection ended in a way that calls for a token renewal.
    static constexpr int renewCode = 4498;

    virtual ~SyncConnection() = default;
    // The next signal in arrival order (signals that came before anyone asked are kept); none once
    // the connection has finished and every kept signal was taken. One reader at a time.
    virtual QCoro::Task<std::optional<SyncSignal>> nextSignal() = 0;
    virtual std::optional<int> closeCode() const = 0;
    // True when the service ended the answer itself (not a revocation, error, silence or close()).
    virtual bool endedByService() const = 0;
    virtual Instant openedAt() const = 0;
    virtual Instant finishedAt() const = 0;
    // Ends the connection from this side.
    virtual void close() = 0;
    // Resumes once the connection has finished.
    virtual QCoro::Task<> finished() = 0;
};

// A connection over one open text/event-stream answer: parses its lines into signals and ends
// itself after `idleFor` without a line, on a broken or non-UTF-8 stream, when this machine's device
// is revoked (renew) or when the service announces a restart.
class EventConnection final : public QObject, public SyncConnection
{
    Q_OBJECT
public:
    EventConnection(std::unique_ptr<ApiRawResponse> response, QString deviceId, Clock &clock,
                    std::chrono::milliseconds idleFor);
    ~EventConnection() override;

    QCoro::Task<std::optional<SyncSignal>> nextSignal() override;
    std::optional<int> closeCode() const override { return m_closeCode; }
    bool endedByService() const override { return m_endedByService; }
    Instant openedAt() const override { return m_openedAt; }
    Instant finishedAt() const override { return m_finishedAt; }
    void close() override;
    QCoro::Task<> finished() override;
    bool isFinished() const { return m_done->isCompleted(); }

private:
    void readAvailable();
    void answerEnded();
    void dispatch(const StreamEvent &event);
    void restartIdle();
    void drop(const QString &reason);
    void finish();
    void wake();

    std::unique_ptr<ApiRawResponse> m_response;
    QString m_deviceId;
    Clock &m_clock;
    std::chrono::milliseconds m_idleFor;
    EventStreamParser m_parser;
    std::unique_ptr<ClockTimer> m_idle;
    std::deque<SyncSignal> m_signals;
    std::shared_ptr<Completer<void>> m_arrival;
    std::shared_ptr<Completer<void>> m_done = std::make_shared<Completer<void>>();
    std::optional<int> m_closeCode;
    bool m_endedByService = false;
    bool m_closed = false;
    Instant m_openedAt;
    Instant m_finishedAt;
};

// Opens the account service's event stream for this machine. Built once at start-up; UI thread.
class TermEventStream
{
public:
    static constexpr std::chrono::seconds defaultIdleFor{45};

    explicit TermEventStream(VelmarApiClient &api, Clock &clock, std::chrono::milliseconds idleFor = defaultIdleFor)
        : m_api(api)
        , m_clock(clock)
        , m_idleFor(idleFor)
    {
    }

    // A connection once the service has answered `path` with a status below 400; the request's
    // ApiFailure or ApiOffline otherwise.
    QCoro::Task<std::shared_ptr<SyncConnection>> connect(QString path);
    VelmarApiClient &api() const { return m_api; }

private:
    VelmarApiClient &m_api;
    Clock &m_clock;
    std::chrono::milliseconds m_idleFor;
};

} // namespace vt
