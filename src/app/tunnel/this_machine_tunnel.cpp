/*
 * Runs the cloudflared connector of this machine and keeps the tunnel record and run token it
 * needs for each account. start, stop and ensure queue on m_chain, so launching, stopping, exits
 * and restarts never overlap. launch() makes sure record and token exist, starts the process and
 * hands it to follow(), whose signals lead to onLine, which reads the state out of the log text,
 * and to exitedNow, which plans a restart. m_wanted says whether a connector should be running,
 * and m_run which one counts: signals of another run are ignored.
 */
#include "app/tunnel/this_machine_tunnel.h"

#include "app/tunnel/cloudflare_connection.h"
#include "domain/async/completer.h"
#include "domain/async/detached.h"
#include "domain/ports/clock.h"
#include "domain/ports/cloudflare_api.h"
#include "domain/ports/cloudflared.h"
#include "domain/ports/tunnel_store.h"

#include <QLoggingCategory>
#include <QRegularExpression>

namespace vt {

Q_LOGGING_CATEGORY(lcTunnel, "vt.app.tunnel")

// One started connector and what its output told so far.
struct ThisMachineTunnel::Run {
    // The run may go while one of its own signals is being delivered: deleted later, never then.
    struct Later {
        void operator()(CloudflaredRun *run) const { run->deleteLater(); }
    };
    std::unique_ptr<CloudflaredRun, Later> process;
    // Set by onLine and acted on only after the process has ended, in exitedNow.
    bool authFailed = false;
    // Empty while the process is running; stopNow decides by it whether to kill.
    std::optional<int> exitCode;
    std::shared_ptr<Completer<int>> stopWait; // set while stop() waits for the end
};

TunnelProblem tunnelProblemOf(CloudflareFailureKind kind)
{
    switch (kind) {
    case CloudflareFailureKind::unauthorized:
        return TunnelProblem::unauthorized;
    case CloudflareFailureKind::forbidden:
        return TunnelProblem::forbidden;
    case CloudflareFailureKind::offline:
        return TunnelProblem::offline;
    case CloudflareFailureKind::other:
        break;
    }
    return TunnelProblem::other;
}

ThisMachineTunnel::ThisMachineTunnel(AccountIdSource accountId, CloudflareApi &client, Cloudflared &cloudflared,
                             CloudflareConnection &connection, DeviceIdSource deviceId, QString hostName,
                             TunnelStore &store, TunnelTokenStore &tokens, Clock &clock, QObject *parent)
    : NotifyingService(parent)
    , m_accountId(std::move(accountId))
    , m_client(client)
    , m_cloudflared(cloudflared)
    , m_connection(connection)
    , m_deviceId(std::move(deviceId))
    , m_hostName(std::move(hostName))
    , m_store(store)
    , m_tokens(tokens)
    , m_clock(clock)
{
    // Only the loss of the link matters here; a new link starts nothing by itself.
    QObject::connect(&connection, &CloudflareConnection::changed, this, [this] { onConnection(); });
}

ThisMachineTunnel::~ThisMachineTunnel() = default;

// The same host and device must give the same name each time, because ensureNow looks for an
// existing tunnel by it. Host "My Studio.local" becomes "my-studio-local", and device
// "1a2b-3c4d-5e6f" becomes "1a2b3c4d".
QString ThisMachineTunnel::tunnelNameOf(const QString &hostName, const QString &deviceId)
{
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    QString host = hostName.toLower();
    host.replace(others, QStringLiteral("-"));
    while (host.startsWith(QLatin1Char('-')))
        host.remove(0, 1);
    while (host.endsWith(QLatin1Char('-')))
        host.chop(1);
    // A host name without any Latin letter or digit shrinks to a single dash and then to nothing.
    if (host.isEmpty())
        host = QStringLiteral("mac");
    QString device = deviceId;
    // Dashes go first, so that the eight characters kept are all from the id itself.
    device.remove(QLatin1Char('-'));
    return QStringLiteral("velmar-term-") + host + QLatin1Char('-') + device.left(8);
}

QCoro::Task<QString> ThisMachineTunnel::tunnelName()
{
    auto reading = m_deviceId();
    const QString device = co_await reading;
    co_return tunnelNameOf(m_hostName, device);
}

std::optional<QString> ThisMachineTunnel::cloudflaredVersion() const
{
    return m_cloudflared.version();
}

// State and problem change together before the signal, so a listener never sees a new state next
// to an old problem. The signal goes out even when both stay the same.
void ThisMachineTunnel::setState(TunnelState state, std::optional<TunnelProblem> problem)
{
    m_state = state;
    m_problem = problem;
    Q_EMIT changed();
}

// ---- the chained operations ----------------------------------------------------------------------

QCoro::Task<> ThisMachineTunnel::start()
{
    return m_chain.run<void>([this] { return startNow(); });
}

QCoro::Task<> ThisMachineTunnel::stop()
{
    return m_chain.run<void>([this] { return stopNow(); });
}

QCoro::Task<std::optional<TunnelRecord>> ThisMachineTunnel::ensure()
{
    return m_chain.run<std::optional<TunnelRecord>>([this] { return ensureNow(); });
}

QCoro::Task<> ThisMachineTunnel::forget()
{
    // The connector is stopped before its tunnel is deleted. Both steps are queued separately, so
    // this must not be called from inside the chain.
    auto stopping = stop();
    co_await stopping;
    auto forgetting = m_chain.run<void>([this] { return forgetNow(); });
    co_await forgetting;
}

QCoro::Task<> ThisMachineTunnel::startNow()
{
    // Set even when a connector is already running, as exitedNow and restartNow go by it.
    m_wanted = true;
    if (m_run)
        co_return;
    auto launching = launch();
    co_await launching;
}

QCoro::Task<> ThisMachineTunnel::stopNow()
{
    m_wanted = false;
    // Cancels a restart still waiting for its pause.
    m_restart.reset();
    const std::shared_ptr<Run> run = std::exchange(m_run, nullptr); // its exit is ignored from now on
    if (run && !run->exitCode) {
        // The local `run` keeps the object alive during the wait: follow() holds only a weak
        // pointer and could not report the exit otherwise.
        run->process->stop();
        auto done = std::make_shared<Completer<int>>();
        run->stopWait = done;
        // Ends the wait with -1 if the process does not exit within the grace period; an exit in
        // time ends it with the real code.
        const std::unique_ptr<ClockTimer> grace = m_clock.schedule(stopGrace, [done] { done->complete(-1); });
        auto waiting = done->wait();
        co_await waiting;
        // Goes by the recorded exit code, not by what the wait returned, since a real code could
        // be any number.
        if (!run->exitCode) {
            // Quitting and "모두 끄기" must really end it.
            qCInfo(lcTunnel).noquote() << QStringLiteral("cloudflared가 SIGTERM 뒤에도 남음 — SIGKILL");
            run->process->kill();
        }
    }
    m_connections = 0;
    setState(TunnelState::idle);
}

QCoro::Task<std::optional<TunnelRecord>> ThisMachineTunnel::ensureNow()
{
    // Link and account are copied once and used for all steps, so a change during a wait cannot
    // mix two accounts.
    const std::optional<CloudflareLink> link = m_connection.link();
    const std::optional<QString> account = m_accountId();
    if (!link || !account) {
        setState(TunnelState::failed, TunnelProblem::notConnected);
        co_return std::nullopt;
    }
    std::optional<TunnelRecord> record;
    std::optional<CloudflareFailure> failure;
    try {
        auto reading = m_store.read(*account);
        record = co_await reading;
        if (record && record->cfAccountId != link->accountId)
            record.reset(); // another Cloudflare account's: stays stored until overwritten
        if (record) {
            // A stored record proves nothing about Cloudflare's side. If the tunnel is gone there,
            // its token is useless too and both are dropped.
            auto asking = m_client.tunnel(link->apiToken, link->accountId, record->tunnelId);
            const std::optional<CfTunnel> known = co_await asking;
            if (!known) {
                auto dropping = m_tokens.remove(*account);
                co_await dropping;
                record.reset();
            }
        }
        if (!record) {
            auto naming = tunnelName();
            const QString name = co_await naming;
            // Looked up by name before creating one, so that a tunnel whose local record was lost
            // is used again instead of doubled.
            auto finding = m_client.findTunnel(link->apiToken, link->accountId, name);
            std::optional<CfTunnel> tunnel = co_await finding;
            if (!tunnel) {
                auto creating = m_client.createTunnel(link->apiToken, link->accountId, name);
                tunnel = co_await creating;
            }
            record = TunnelRecord{link->accountId, tunnel->id, tunnel->name, m_clock.now()};
            auto writing = m_store.write(*account, *record);
            co_await writing;
            // A token still stored may belong to another tunnel. Removing it makes the next step
            // fetch the right one.
            auto dropping = m_tokens.remove(*account);
            co_await dropping;
        }
        // Fetched only when none is stored: with a known tunnel and a stored token, the whole call
        // costs one request to Cloudflare.
        auto tokenReading = m_tokens.read(*account);
        const std::optional<QString> token = co_await tokenReading;
        if (!token) {
            auto fetching = m_client.tunnelRunToken(link->apiToken, link->accountId, record->tunnelId);
            const QString fresh = co_await fetching;
            auto storing = m_tokens.write(*account, fresh);
            co_await storing;
        }
    } catch (const CloudflareFailure &f) {
        // Only Cloudflare failures become a tunnel state; errors from the stores go on to the
        // caller.
        failure = f;
    }
    if (failure) {
        qCInfo(lcTunnel).noquote() << QStringLiteral("터널 준비 실패: ") + failure->toString();
        setState(TunnelState::failed, tunnelProblemOf(failure->kind));
        co_return std::nullopt;
    }
    // Reached only when record and token are both there, so launch() can skip this work while
    // m_record is set.
    m_record = record;
    Q_EMIT changed();
    co_return record;
}

QCoro::Task<> ThisMachineTunnel::launch()
{
    if (!cloudflaredVersion()) {
        setState(TunnelState::failed, TunnelProblem::noBinary);
        co_return;
    }
    if (!m_record) {
        setState(TunnelState::preparing);
        // Called directly, since launch() already runs on the chain. On failure it has set the
        // state itself, which is why the check further down returns without a word.
        auto ensuring = ensureNow();
        co_await ensuring;
    }
    const std::optional<QString> account = m_accountId();
    std::optional<QString> token;
    if (account) {
        auto reading = m_tokens.read(*account);
        token = co_await reading;
    }
    if (!m_record || !token || !m_wanted)
        co_return;
    // A restart goes on showing `reconnecting`. After a rejected token the record is gone, so that
    // path comes through `preparing` and shows `starting` instead.
    setState(m_state == TunnelState::reconnecting ? TunnelState::reconnecting : TunnelState::starting);

    std::unique_ptr<CloudflaredRun> process;
    QString error;
    try {
        auto starting = m_cloudflared.start(*token);
        process = co_await starting;
    } catch (...) {
        error = describeException(std::current_exception());
    }
    // Covers both a thrown error and a start that returned no process.
    if (!process) {
        qCWarning(lcTunnel).noquote() << QStringLiteral("cloudflared 켜기 실패: ") + error;
        setState(TunnelState::failed, TunnelProblem::noBinary);
        co_return;
    }
    auto run = std::make_shared<Run>();
    // Moves the process under the deleter that uses deleteLater.
    run->process.reset(process.release());
    follow(run);
    m_run = run;
    m_connections = 0;
    Q_EMIT changed();
}

void ThisMachineTunnel::follow(const std::shared_ptr<Run> &run)
{
    // The process keeps these lambdas and Run owns the process. A shared pointer in them would
    // form a circle, and the run would never be freed.
    const std::weak_ptr<Run> weak = run;
    QObject::connect(run->process.get(), &CloudflaredRun::line, this, [this, weak](const QString &line) {
        if (const std::shared_ptr<Run> alive = weak.lock())
            onLine(alive, line);
    });
    QObject::connect(run->process.get(), &CloudflaredRun::exited, this, [this, weak](int code) {
        const std::shared_ptr<Run> alive = weak.lock();
        if (!alive)
            return;
        // Recorded before the waiting stop is woken, because stopNow reads it next.
        alive->exitCode = code;
        if (alive->stopWait)
            alive->stopWait->complete(code);
        if (alive != m_run)
            return; // taken away by stop()
        // Queued, so that an exit is not handled in the middle of another operation.
        detach(m_chain.run<void>([this, alive, code] { return exitedNow(alive, code); }), lcTunnel(),
               QStringLiteral("터널 끝 처리 실패: "));
    });
}

void ThisMachineTunnel::onLine(const std::shared_ptr<Run> &run, const QString &line)
{
    if (run != m_run)
        return;
    const QString lower = line.toLower();
    // "unregistered tunnel connection" contains "registered tunnel connection", so without the
    // second test a lost connection would count as a new one.
    if (lower.contains(QLatin1String("registered tunnel connection"))
        && !lower.contains(QLatin1String("unregistered"))) {
        ++m_connections;
        // A working connection forgets earlier failures: the next crash starts again from the
        // shortest pause.
        m_pause = std::chrono::milliseconds(0);
        setState(TunnelState::connected);
    } else if (lower.contains(QLatin1String("unregistered tunnel connection"))
               || lower.contains(QLatin1String("connection terminated"))) {
        // Never below zero, even when a connection is reported lost that was not counted. With
        // four connections, losing one leaves three and the state stays `connected`; only losing
        // the last one changes it.
        if (m_connections > 0)
            --m_connections;
        if (m_connections == 0 && m_run)
            setState(TunnelState::reconnecting);
        else
            Q_EMIT changed();
    } else if (lower.contains(QLatin1String("unauthorized")) || lower.contains(QLatin1String("invalid tunnel secret"))
               || lower.contains(QLatin1String("credentials are invalid"))) {
        run->authFailed = true;
    }
}

QCoro::Task<> ThisMachineTunnel::exitedNow(std::shared_ptr<Run> run, int code)
{
    // A stop may have come first on the chain since the exit was reported.
    if (run != m_run)
        co_return;
    m_run.reset();
    m_connections = 0;
    qCInfo(lcTunnel).noquote() << QStringLiteral("cloudflared 끝남(%1)").arg(code);
    if (!m_wanted) {
        setState(TunnelState::idle);
        co_return;
    }
    // Token and record go together. With the record still set, launch() would skip ensureNow and
    // find no token; without it, a fresh token is fetched.
    if (run->authFailed) {
        if (const std::optional<QString> account = m_accountId()) {
            auto dropping = m_tokens.remove(*account);
            co_await dropping;
        }
        m_record.reset();
    }
    using std::chrono::milliseconds;
    // The pause doubles with each exit in a row: firstPause, twice that, four times that, up to
    // longestPause.
    m_pause = m_pause == milliseconds(0) ? milliseconds(firstPause) : std::min(m_pause * 2, milliseconds(longestPause));
    setState(TunnelState::reconnecting);
    // The timer only queues the restart, which then waits its turn like the rest.
    m_restart = m_clock.schedule(m_pause, [this] {
        detach(m_chain.run<void>([this] { return restartNow(); }), lcTunnel(), QStringLiteral("터널 다시 켜기 실패: "));
    });
}

QCoro::Task<> ThisMachineTunnel::restartNow()
{
    // A stop or another start may have run during the pause or while this was queued.
    if (!m_wanted || m_run)
        co_return;
    auto launching = launch();
    co_await launching;
}

QCoro::Task<> ThisMachineTunnel::forgetNow()
{
    const std::optional<QString> account = m_accountId();
    if (!account)
        co_return;
    std::optional<TunnelRecord> record = m_record;
    // Nothing has been prepared in this process yet, but the store may know a tunnel from before.
    if (!record) {
        auto reading = m_store.read(*account);
        record = co_await reading;
    }
    const std::optional<CloudflareLink> link = m_connection.link();
    // Deleted at Cloudflare only through the account that owns it. In any other case, and also
    // when deleting fails, the local record and token are still cleared.
    if (record && link && link->accountId == record->cfAccountId) {
        try {
            auto deleting = m_client.deleteTunnel(link->apiToken, link->accountId, record->tunnelId);
            co_await deleting;
        } catch (const CloudflareFailure &failure) {
            qCWarning(lcTunnel).noquote() << QStringLiteral("터널 지우기 실패: %1 %2") .arg(
                toString(failure.kind), failure.status ? QString::number(*failure.status) : QStringLiteral("null"));
        }
    }
    auto dropping = m_tokens.remove(*account);
    co_await dropping;
    auto clearing = m_store.clear(*account);
    co_await clearing;
    m_record.reset();
    Q_EMIT changed();
}

void ThisMachineTunnel::onConnection()
{
    // m_wanted covers the pause before a restart, when no process exists but one is due.
    if (!m_connection.connected() && (m_run || m_wanted))
        detach(stop(), lcTunnel(), QStringLiteral("터널 끄기 실패: "));
}

} // namespace vt
