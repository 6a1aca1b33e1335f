#pragma once

#include "domain/async/completer.h"
#include "domain/async/lifetime.h"
#include "domain/ports/clock.h"
#include "domain/rules/event_stream_parser.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

namespace vt {

class SyncConnection;
class TermEventStream;
class TermItemsApi;
class VelmarApiClient;

// Keeps one event stream open for item sync: reconnects 1 s after a drop, backs off 1, 2, 4, 8,
// 16 and then 30 s while connects fail, renews the access token and reconnects at once when the
// service ends the stream (or revokes this device), and hands each signal to its owner. A stream
// the service ends within `quickEnd` of opening counts as a failed connect, so a misbehaving proxy
// cannot spin a renewal loop. Owned by item sync; UI thread.
class SignalLoop
{
public:
    enum class Status { idle, connecting, connected, offline };
    static constexpr std::chrono::seconds firstDelay{1};
    static constexpr std::chrono::seconds maxDelay{30};
    static constexpr std::chrono::seconds quickEnd{5};

    SignalLoop(TermEventStream &stream, TermItemsApi &items, VelmarApiClient &api, Clock &clock)
        : m_stream(stream)
        , m_items(items)
        , m_api(api)
        , m_clock(clock)
    {
    }
    ~SignalLoop();

    // Starts a new loop; an older one ends at its next check.
    void start();
    // Ends the running loop promptly: wakes its back-off and closes its connection.
    void stop();
    bool isRunning() const { return m_running; }
    Status status() const { return m_status; }
    // The connection the loop holds now, if any.
    std::shared_ptr<SyncConnection> connection() const { return m_connection; }

    // Hooks of the owner (item sync), set once; an unset one is skipped.
    // Every signal of the open connection, in arrival order.
    std::function<void(const SyncSignal &)> onSignal;
    std::function<void()> onConnected;
    std::function<void(Status)> onStatus;
    // The loop ended on its own (signed out or a failed renewal).
    std::function<void()> onEnded;

private:
    QCoro::Task<> loop(RunToken run);
    void setStatus(Status status);
    QCoro::Task<> sleep(std::chrono::milliseconds delay);
    void wakeUp();

    TermEventStream &m_stream;
    TermItemsApi &m_items;
    VelmarApiClient &m_api;
    Clock &m_clock;
    Lifetime m_life; // every start and stop begins a new run
    bool m_running = false;
    Status m_status = Status::idle;
    std::shared_ptr<SyncConnection> m_connection;
    std::shared_ptr<Completer<void>> m_wake;
    std::unique_ptr<ClockTimer> m_sleepTimer;
};

} // namespace vt
