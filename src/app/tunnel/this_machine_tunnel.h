#pragma once

#include "app/core/notifying_service.h"
#include "domain/async/serial_chain.h"
#include "domain/models/tunnel.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vt {

class CloudflareApi;
class CloudflareConnection;
class Cloudflared;
class Clock;
class ClockTimer;
class TunnelStore;
class TunnelTokenStore;
enum class CloudflareFailureKind;

// The id of the account item sync runs for; none while it is stopped.
using AccountIdSource = std::function<std::optional<QString>()>;

// The tunnel problem a Cloudflare failure of that kind stands for.
TunnelProblem tunnelProblemOf(CloudflareFailureKind kind);

// This machine's named tunnel in the Cloudflare account linked for tunnels: found or created, its
// record in the local database and its run token in the secure storage; the connector runs while
// wanted, is followed through its log lines, restarts with a growing pause and stops on request,
// when the last link goes and first at shutdown. Start, stop, ensure, launch, exit handling, timed
// restarts and forget run one after another on one chain. Built once by start-up; UI thread.
class ThisMachineTunnel : public NotifyingService
{
    Q_OBJECT
public:
    using DeviceIdSource = std::function<QCoro::Task<QString>()>;

    static constexpr std::chrono::seconds stopGrace{5};
    static constexpr std::chrono::seconds firstPause{1};
    static constexpr std::chrono::seconds longestPause{30};

    ThisMachineTunnel(AccountIdSource accountId, CloudflareApi &client, Cloudflared &cloudflared,
                  CloudflareConnection &connection, DeviceIdSource deviceId, QString hostName, TunnelStore &store,
                  TunnelTokenStore &tokens, Clock &clock, QObject *parent = nullptr);
    ~ThisMachineTunnel() override;

    TunnelState state() const { return m_state; }
    std::optional<TunnelProblem> problem() const { return m_problem; }
    const std::optional<TunnelRecord> &record() const { return m_record; }
    int connections() const { return m_connections; }

    // Wanted from now on; launches the connector unless one runs.
    QCoro::Task<> start();
    // Not wanted: the connector gets SIGTERM, and SIGKILL when it has not ended after the grace.
    QCoro::Task<> stop();
    // The tunnel's record once it is found or created and its run token is stored; none (with
    // `problem` set) when that failed.
    QCoro::Task<std::optional<TunnelRecord>> ensure();
    // Stops, deletes the tunnel at Cloudflare when it is in the linked account, and forgets token
    // and record.
    QCoro::Task<> forget();

    // "velmar-term-<host>-<first 8 of the device id>".
    static QString tunnelNameOf(const QString &hostName, const QString &deviceId);
    QCoro::Task<QString> tunnelName();
    std::optional<QString> cloudflaredVersion() const;

private:
    struct Run;

    QCoro::Task<> startNow();
    QCoro::Task<> stopNow();
    QCoro::Task<std::optional<TunnelRecord>> ensureNow();
    QCoro::Task<> forgetNow();
    QCoro::Task<> launch();
    QCoro::Task<> exitedNow(std::shared_ptr<Run> run, int code);
    QCoro::Task<> restartNow();
    void follow(const std::shared_ptr<Run> &run);
    void onLine(const std::shared_ptr<Run> &run, const QString &line);
    void onConnection();
    void setState(TunnelState state, std::optional<TunnelProblem> problem = std::nullopt);

    AccountIdSource m_accountId;
    CloudflareApi &m_client;
    Cloudflared &m_cloudflared;
    CloudflareConnection &m_connection;
    DeviceIdSource m_deviceId;
    QString m_hostName;
    TunnelStore &m_store;
    TunnelTokenStore &m_tokens;
    Clock &m_clock;

    TunnelState m_state = TunnelState::idle;
    std::optional<TunnelProblem> m_problem;
    std::optional<TunnelRecord> m_record;
    int m_connections = 0;
    std::shared_ptr<Run> m_run;
    bool m_wanted = false;
    std::chrono::milliseconds m_pause{0};
    std::unique_ptr<ClockTimer> m_restart;
    SerialChain m_chain;
};

} // namespace vt
