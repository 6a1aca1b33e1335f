/*
 * Publishes local ports under public host names by pairing a CNAME record at Cloudflare with an
 * ingress rule, and runs the tunnel while previews are on. Public calls queue on m_chain, and the
 * bodies ending in Now run there one at a time, so each sees the list its predecessors left. A
 * body already on the chain calls other bodies directly, since queueing and waiting there would
 * wait for itself. Every write goes to the store first and into m_previews after it, then
 * changed() tells the listeners. Change signals from the connection and the tunnel drive loading
 * and resuming, and a timer drives the port probes.
 */
#include "app/tunnel/preview_book.h"

#include "app/logs/work_log_book.h"
#include "app/tunnel/cloudflare_connection.h"
#include "app/tunnel/this_machine_tunnel.h"
#include "domain/async/detached.h"
#include "domain/ports/clock.h"
#include "domain/ports/cloudflare_api.h"
#include "domain/rules/identifiers.h"
#include "platform/system/proc_local_ports.h"

#include <QLoggingCategory>

#include <stdexcept>

namespace vt {

Q_LOGGING_CATEGORY(lcPreviews, "vt.app.previews")

namespace {

// Gives a queued lambda a finished task to return once its run token has ended, so that no member
// is touched any more.
QCoro::Task<> nothing()
{
    co_return;
}

// The failure kept for a preview; none for errors that pass on to the caller.
std::optional<PreviewFailure> keptFailureOf(std::exception_ptr error)
{
    // Rethrowing is the way to get the type back out of the pointer, so `error` must not be null
    // here.
    try {
        std::rethrow_exception(error);
    } catch (const PreviewFailure &failure) {
        return failure;
    } catch (const CloudflareFailure &failure) {
        // Only the kind of the Cloudflare failure survives: forbidden becomes problem `cloudflare`
        // with TunnelProblem::forbidden, and the HTTP status is dropped.
        return PreviewFailure(PreviewProblem::cloudflare, std::nullopt, tunnelProblemOf(failure.kind));
    } catch (...) {
        return std::nullopt;
    }
}

// For port 3000 the text is the public address followed by " → :3000".
QString summaryOf(const Preview &preview)
{
    return preview.url() + QStringLiteral(" → :") + QString::number(preview.port);
}

void checkArguments(const Preview &preview)
{
    if (!validPreviewName(preview.name))
        throw std::invalid_argument("name: not one lower-case DNS label");
    // Both ends are allowed: 1 and 65535 pass, 0 and 65536 throw.
    if (preview.port < 1 || preview.port > 65535)
        throw std::invalid_argument("port: not in 1..65535");
}

} // namespace

PreviewBook::PreviewBook(AccountIdSource accountId, CloudflareApi &client, CloudflareConnection &connection,
                         QString hostName, WorkLogBook &logs, PreviewStore &store, ThisMachineTunnel &tunnel, Clock &clock,
                         std::unique_ptr<LocalPorts> ports, QObject *parent)
    : NotifyingService(parent)
    , m_accountId(std::move(accountId))
    , m_client(client)
    , m_connection(connection)
    , m_hostName(std::move(hostName))
    , m_logs(logs)
    , m_store(store)
    , m_tunnel(tunnel)
    , m_clock(clock)
    , m_ports(ports ? std::move(ports) : std::make_unique<ProcLocalPorts>())
{
    // Nothing is loaded here. The list stays empty until one of the two sources reports a change
    // or someone calls load().
    QObject::connect(&connection, &CloudflareConnection::changed, this,
                     guarded(lcPreviews(), QString(), [this] { onChange(); }));
    QObject::connect(&tunnel, &ThisMachineTunnel::changed, this, guarded(lcPreviews(), QString(), [this] { onChange(); }));
}

PreviewBook::~PreviewBook()
{
    // Ends the run tokens first, so that queued loads, resumes and probes that check alive() stop
    // before they reach a member.
    m_life.end();
    m_probeTimer.reset();
}

// ---- reading -------------------------------------------------------------------------------------

std::optional<Preview> PreviewBook::find(const QString &id) const
{
    for (const Preview &preview : m_previews) {
        if (preview.id == id)
            return preview;
    }
    return std::nullopt;
}

// The order of the checks decides. A running switch hides everything else, and a kept failure
// outranks the on/off flag: a preview whose switch-off failed is still enabled but reads as
// failed. Only an enabled preview with neither depends on the tunnel and its port.
PreviewStatus PreviewBook::statusOf(const Preview &preview) const
{
    if (m_busy.contains(preview.id))
        return PreviewStatus::working;
    if (m_problems.contains(preview.id))
        return PreviewStatus::failed;
    if (!preview.enabled)
        return PreviewStatus::off;
    switch (m_tunnel.state()) {
    case TunnelState::connected:
        // Before the first probe the port counts as answering.
        return m_answers.value(preview.port, true) ? PreviewStatus::on : PreviewStatus::portSilent;
    case TunnelState::failed:
    case TunnelState::reconnecting:
        return PreviewStatus::tunnelDown;
    case TunnelState::idle:
    case TunnelState::preparing:
    case TunnelState::starting:
        break;
    }
    // Switched on while the tunnel is not up yet: shown as in progress, not as a failure.
    return PreviewStatus::working;
}

std::optional<PreviewFailure> PreviewBook::problemOf(const QString &id) const
{
    const auto it = m_problems.constFind(id);
    if (it == m_problems.constEnd())
        return std::nullopt;
    return *it;
}

// Counts the saved flag, not statusOf: an enabled preview that failed or whose port is silent
// still counts, and so keeps the tunnel and the probes going.
int PreviewBook::onCount() const
{
    return int(std::count_if(m_previews.begin(), m_previews.end(), [](const Preview &p) { return p.enabled; }));
}

bool PreviewBook::connected() const
{
    return m_connection.connected();
}

QCoro::Task<std::optional<CfZone>> PreviewBook::activeZone(QString name)
{
    // An earlier check is used as it stands, however old. Cloudflare is asked only when there is
    // none, and a recheck that yields nothing ends in no zone.
    std::optional<CfCheck> check = m_connection.lastCheck();
    if (!check) {
        auto checking = m_connection.recheck();
        check = co_await checking;
    }
    if (check) {
        for (const CfZone &zone : check->zones) {
            if (zone.active && zone.name.compare(name, Qt::CaseInsensitive) == 0)
                co_return zone;
        }
    }
    co_return std::nullopt;
}

QCoro::Task<> PreviewBook::idle()
{
    return m_chain.idle();
}

// ---- create, update, remove ----------------------------------------------------------------------

void PreviewBook::checkNew(const Preview &preview) const
{
    checkArguments(preview);
    for (const Preview &other : m_previews) {
        // Its own id is passed over so that update() can keep the name. The zone is part of the
        // key: "app" may exist once in each of two zones.
        if (other.id != preview.id && other.name == preview.name && other.zoneId == preview.zoneId)
            throw PreviewFailure(PreviewProblem::duplicate);
    }
}

QCoro::Task<Preview> PreviewBook::create(QString name, int port, QString zoneId, QString zoneName, bool localHostHeader,
                                         bool localHttps)
{
    // Id and creation time are fixed at the call, the rest waits for its turn on the chain. A new
    // preview starts switched off and without a DNS record id.
    Preview preview{newUuidV4(), std::move(name), std::move(zoneId), std::move(zoneName), port, localHostHeader,
                    localHttps,  false,           std::nullopt,      m_clock.now()};
    return m_chain.run<Preview>([this, preview] { return createNow(preview); });
}

QCoro::Task<Preview> PreviewBook::createNow(Preview preview)
{
    const std::optional<QString> account = m_accountId();
    // Unlike save() and removeNow(), this cannot quietly do nothing: the caller expects a preview
    // back.
    if (!account)
        throw std::runtime_error("previews: no signed-in account");
    checkNew(preview); // against the list as it is once earlier operations are done
    // The store comes first: if the write throws, the list stays as it was and no listener hears
    // of a preview that was not saved.
    auto writing = m_store.put(*account, preview);
    co_await writing;
    m_previews.append(preview);
    Q_EMIT changed();
    co_return preview;
}

// Queues up to three separate operations (off, save, on) and so must not itself run on the chain.
// Other operations may slip in between them, which is why the preview is looked up again after
// each wait.
QCoro::Task<> PreviewBook::update(Preview preview)
{
    const std::optional<Preview> stored = find(preview.id);
    if (!stored)
        co_return;
    // Checked before anything is switched off, so that a bad edit does not interrupt a preview
    // that is on.
    checkNew(preview);
    const bool wasOn = stored->enabled;
    if (wasOn) {
        // Works on the stored version, because the record to delete belongs to the old name and
        // zone, not to the edited ones.
        auto switchingOff = disable(*stored);
        co_await switchingOff;
        // Saving it off now would drop the record id of a name that still points at the tunnel.
        const std::optional<Preview> now = find(preview.id);
        // disable() keeps Cloudflare failures instead of throwing them, so the enabled flag is
        // what tells whether it worked.
        if (now && now->enabled) {
            const std::optional<PreviewFailure> failure = problemOf(preview.id);
            throw failure ? *failure : PreviewFailure(PreviewProblem::cloudflare);
        }
    }
    auto saving = m_chain.run<void>([this, preview] { return saveOffNow(preview); });
    co_await saving;
    if (wasOn) {
        // May be gone by now if a removal was queued in between; then there is nothing to switch
        // on.
        if (const std::optional<Preview> saved = find(preview.id)) {
            auto switchingOn = enable(*saved);
            co_await switchingOn;
        }
    }
}

QCoro::Task<> PreviewBook::saveOffNow(Preview preview)
{
    // The caller's copy may still carry the enabled flag and the record id from before the
    // switch-off. Both are cleared whatever it says; enable() finds or creates the record for the
    // new name.
    auto saving = save(preview.copyWith({.enabled = false, .clearDnsRecord = true}));
    co_await saving;
}

// Like update(), this queues its steps one by one and must be called from outside the chain.
QCoro::Task<> PreviewBook::remove(Preview preview)
{
    const QString id = preview.id;
    const std::optional<Preview> current = find(id);
    if (current && current->enabled) {
        auto switchingOff = disable(*current);
        co_await switchingOff;
        // Deleting it now would leave its record and rule publishing the port with no trace here.
        const std::optional<Preview> now = find(id);
        if (now && now->enabled) {
            const std::optional<PreviewFailure> failure = problemOf(id);
            throw failure ? *failure : PreviewFailure(PreviewProblem::cloudflare);
        }
    }
    // Only the id goes along: by the time this runs, the caller's copy may be out of date.
    auto removing = m_chain.run<void>([this, id] { return removeNow(id); });
    co_await removing;
}

QCoro::Task<> PreviewBook::removeNow(QString id)
{
    const std::optional<QString> account = m_accountId();
    if (!account)
        co_return;
    auto deleting = m_store.remove(*account, id);
    // A store failure leaves the preview listed, so the removal can be tried again.
    co_await deleting;
    m_previews.removeIf([&id](const Preview &p) { return p.id == id; });
    // Otherwise the kept failure would outlive its preview.
    m_problems.remove(id);
    Q_EMIT changed();
}

// ---- switching -----------------------------------------------------------------------------------

QCoro::Task<> PreviewBook::enable(Preview preview, WorkLogActor actor)
{
    const QString id = preview.id;
    // The lambda holds copies, as it may run long after this call has returned. The preview is
    // only a fallback for enableNow, which looks up the current one by id.
    return m_chain.run<void>([this, id, preview, actor] { return enableNow(id, preview, actor); });
}

QCoro::Task<> PreviewBook::enableNow(QString id, Preview fallback, WorkLogActor actor)
{
    // Marks the preview as working and drops its last failure before the first wait, so that
    // listeners see the new attempt at once.
    m_busy.insert(id);
    m_problems.remove(id);
    Q_EMIT changed();
    std::exception_ptr error;
    try {
        const Preview current = find(id).value_or(fallback);
        // The order matters. dnsStep saves the preview as enabled, and applyConfig builds its
        // rules from the enabled ones, so configuring first would leave this one out. The
        // connector starts last, when record and rules are in place. A failure after dnsStep
        // leaves the preview enabled with the failure kept.
        auto pointing = dnsStep(current);
        co_await pointing;
        auto configuring = applyConfig();
        co_await configuring;
        auto starting = m_tunnel.start();
        co_await starting;
        QString summary = summaryOf(current);
        if (actor.isAi)
            summary += QStringLiteral(" · 사람 확인"); // a person approved the agent's request
        m_logs.record(WorkLogType::previewOn, actor, {.summary = summary});
    } catch (...) {
        error = std::current_exception();
    }
    // The error is carried out of the catch block so that the clean-up below runs on both paths.
    // Preview and Cloudflare failures end here as kept ones; others, such as an error from the
    // store, are thrown again at the very end.
    if (error) {
        if (std::optional<PreviewFailure> kept = keptFailureOf(error)) {
            m_problems.insert(id, *kept);
            error = nullptr;
        }
    }
    m_busy.remove(id);
    // Before changed(), so that the probe timer already fits the new number of enabled previews.
    syncProbe();
    Q_EMIT changed();
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<> PreviewBook::dnsStep(Preview preview)
{
    const std::optional<CloudflareLink> link = m_connection.link();
    if (!link)
        throw PreviewFailure(PreviewProblem::cloudflare, std::nullopt, TunnelProblem::notConnected);
    // Gives the tunnel id the record must point at, creating the tunnel when needed. With no
    // record, the tunnel's own problem says why.
    auto ensuring = m_tunnel.ensure();
    const std::optional<TunnelRecord> record = co_await ensuring;
    if (!record)
        throw PreviewFailure(PreviewProblem::cloudflare, std::nullopt, m_tunnel.problem());
    // Tunnel id "abc" gives "abc." followed by the tunnel domain.
    const QString target = record->tunnelId + QLatin1Char('.') + QString::fromUtf16(cfTunnelTargetDomain);
    const QString token = link->apiToken;
    const QString zoneId = preview.zoneId;
    const QString host = preview.hostname();
    auto listing = m_client.dnsRecords(token, zoneId, host);
    const std::vector<CfDnsRecord> records = co_await listing;

    std::optional<QString> recordId;
    // A CNAME that already points at this tunnel is taken over as it is, so resuming or switching
    // on twice creates no second record.
    for (const CfDnsRecord &r : records) {
        if (r.type == QLatin1String("CNAME") && r.content == target) {
            recordId = r.id;
            break;
        }
    }
    if (!recordId) {
        static const QStringList holding{QStringLiteral("A"), QStringLiteral("AAAA"), QStringLiteral("CNAME")};
        const QString prefix = QString::fromUtf16(cfTunnelCommentPrefix);
        // The first address or CNAME record under this name decides. Only TXT records: a CNAME is
        // created. An A record with no marked comment: `foreign`. A CNAME whose comment is the
        // prefix plus "studio": `takenByMac` with "studio".
        for (const CfDnsRecord &r : records) {
            if (!holding.contains(r.type))
                continue; // TXT, MX and the like do not stop a CNAME
            const QString comment = r.comment.value_or(QString());
            if (comment.startsWith(prefix))
                throw PreviewFailure(PreviewProblem::takenByMac, comment.mid(prefix.size()));
            throw PreviewFailure(PreviewProblem::foreign);
        }
        // The loop above reads this comment back on another machine and names this host as the
        // holder.
        const QString comment = prefix + m_hostName;
        auto creating = m_client.createCname(token, zoneId, host, target, comment);
        const CfDnsRecord created = co_await creating;
        recordId = created.id;
    }
    // The record id is saved along with the flag, because disableNow can delete the record only by
    // that id.
    auto saving = save(preview.copyWith({.enabled = true, .dnsRecordId = recordId}));
    co_await saving;
}

QCoro::Task<> PreviewBook::disable(Preview preview, WorkLogActor actor, QString note)
{
    const QString id = preview.id;
    // Copies again, for the same reason as in enable().
    return m_chain.run<void>([this, id, preview, actor, note] { return disableNow(id, preview, actor, note); });
}

QCoro::Task<> PreviewBook::disableNow(QString id, Preview fallback, WorkLogActor actor, QString note)
{
    const Preview current = find(id).value_or(fallback);
    m_busy.insert(id);
    m_problems.remove(id);
    Q_EMIT changed();
    std::exception_ptr error;
    try {
        const std::optional<CloudflareLink> link = m_connection.link();
        // The record is deleted before the preview is saved as off. If deleting throws, the
        // preview stays enabled with its record id, so a later attempt can still find the record,
        // and update() and remove() can tell that it failed.
        if (link && current.dnsRecordId) {
            // Without a link the record stays at Cloudflare: nothing here can reach it.
            const QString token = link->apiToken;
            const QString zoneId = current.zoneId;
            const QString recordId = *current.dnsRecordId;
            auto deleting = m_client.deleteDnsRecord(token, zoneId, recordId);
            co_await deleting;
        }
        const Preview off = current.copyWith({.enabled = false, .clearDnsRecord = true});
        auto saving = save(off);
        co_await saving;
        // Counts after the save, so this preview is already out. With two on, switching one off
        // sends a list of one rule; switching off the second stops the tunnel and sends no list.
        if (onCount() > 0) {
            auto configuring = applyConfig();
            co_await configuring;
        } else {
            auto stopping = m_tunnel.stop();
            co_await stopping;
        }
        // Reached only when every step went through; a failed switch-off leaves no work-log entry.
        m_logs.record(WorkLogType::previewOff, actor, {.summary = summaryOf(off) + note});
    } catch (...) {
        error = std::current_exception();
    }
    // Same handling as in enableNow: keep what belongs to the preview, clean up, then pass on the
    // rest.
    if (error) {
        if (std::optional<PreviewFailure> kept = keptFailureOf(error)) {
            m_problems.insert(id, *kept);
            error = nullptr;
        }
    }
    m_busy.remove(id);
    syncProbe();
    Q_EMIT changed();
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<> PreviewBook::disableAll()
{
    // Collected first, because each disable() replaces m_previews while this loop is waiting.
    // Previews switched on in the meantime are not touched, and a kept failure of one does not
    // stop the others.
    QList<Preview> on;
    for (const Preview &preview : m_previews) {
        if (preview.enabled)
            on.append(preview);
    }
    for (const Preview &preview : on) {
        auto switchingOff = disable(preview);
        co_await switchingOff;
    }
}

// Replaces a listed preview by id; an id that is not in the list adds nothing to it, as adding is
// up to createNow. Without an account nothing is written and listeners hear nothing.
QCoro::Task<> PreviewBook::save(Preview preview)
{
    const std::optional<QString> account = m_accountId();
    if (!account)
        co_return;
    auto writing = m_store.put(*account, preview);
    co_await writing;
    QList<Preview> next = m_previews; // others may hold the old list: always a new one
    for (Preview &p : next) {
        if (p.id == preview.id)
            p = preview;
    }
    m_previews = std::move(next);
    Q_EMIT changed();
}

QCoro::Task<> PreviewBook::applyConfig()
{
    // The tunnel has a record only after ensure() succeeded, so callers run dnsStep first. Without
    // record or link there is nothing to configure and this returns quietly.
    const std::optional<CloudflareLink> link = m_connection.link();
    const std::optional<TunnelRecord> record = m_tunnel.record();
    if (!link || !record)
        co_return;
    // The full set of enabled previews is sent each time, not the one that changed. Leaving a
    // preview out of the list is what takes its rule away.
    std::vector<CfIngress> ingress;
    for (const Preview &p : m_previews) {
        if (p.enabled)
            ingress.push_back(CfIngress{p.hostname(), p.port, p.localHostHeader, p.localHttps});
    }
    const QString token = link->apiToken;
    const QString accountId = record->cfAccountId;
    const QString tunnelId = record->tunnelId;
    auto putting = m_client.putTunnelConfig(token, accountId, tunnelId, std::move(ingress));
    co_await putting;
}

// ---- loading and resuming ------------------------------------------------------------------------

void PreviewBook::onChange()
{
    const std::optional<QString> account = m_accountId();
    // Another account than the loaded one: the list is not this account's, so the resume below
    // must not run on it. With no account at all, the old list stays and listeners are merely
    // told.
    if (account && account != m_loadedAccount) {
        // One load per account: the tunnel's own changes while it runs must not queue more.
        if (account != m_loading) {
            // Set before the load is queued, so that a signal arriving during the load finds it
            // and starts no second one.
            m_loading = account;
            detach(load(), lcPreviews(), QStringLiteral("미리 보기 읽기 실패: "));
        }
        Q_EMIT changed();
        return;
    }
    // The link came after the load: the previews that loadNow left waiting are resumed now.
    if (m_waiting && account && account == m_loadedAccount && m_connection.connected()) {
        // Cleared at once, or the next signal would queue the same resume again.
        m_waiting = false;
        const RunToken run = m_life.token();
        auto resuming = m_chain.run<void>([this, run] { return run.alive() ? resumeNow() : nothing(); });
        detach(std::move(resuming), lcPreviews(), QStringLiteral("미리 보기 되살리기 실패: "));
    }
    Q_EMIT changed();
}

QCoro::Task<> PreviewBook::load()
{
    // Taken at the call, not when the chain gets to it: a book that ended in between must not be
    // read.
    const RunToken run = m_life.token();
    return m_chain.run<void>([this, run] { return run.alive() ? loadNow(run) : nothing(); });
}

QCoro::Task<> PreviewBook::loadNow(RunToken run)
{
    // Asked again here, since the account may have changed or gone while this load was queued.
    // Clearing m_loading lets the next sign-in load.
    const std::optional<QString> account = m_accountId();
    if (!account) {
        m_loading.reset();
        co_return;
    }
    std::vector<Preview> read;
    try {
        auto reading = m_store.all(*account);
        read = co_await reading;
    } catch (...) {
        if (run.alive())
            m_loading.reset(); // a later change may try again
        throw;
    }
    // The book may have ended during the read, so members are off limits until this has been
    // checked.
    if (!run.alive())
        co_return;
    m_loading.reset();
    m_previews = QList<Preview>(read.begin(), read.end());
    m_loadedAccount = account;
    m_waiting = false;
    Q_EMIT changed();
    if (onCount() == 0)
        co_return;
    if (!m_connection.connected()) {
        // Kept for onChange, which resumes once the link is there.
        m_waiting = true;
        co_return;
    }
    // Called directly: this already runs on the chain.
    auto resuming = resumeNow();
    co_await resuming;
}

QCoro::Task<> PreviewBook::resumeNow()
{
    // A copy, because dnsStep saves each preview and thereby replaces m_previews in the middle of
    // the loop.
    const QList<Preview> list = m_previews;
    for (const Preview &preview : list) {
        if (!preview.enabled)
            continue;
        // Each preview fails on its own: the failure is kept under its id and the next one still
        // gets its turn. Errors of other types end the whole resume.
        try {
            auto pointing = dnsStep(preview);
            co_await pointing;
        } catch (const PreviewFailure &failure) {
            m_problems.insert(preview.id, failure);
        } catch (const CloudflareFailure &failure) {
            m_problems.insert(preview.id, *keptFailureOf(std::make_exception_ptr(failure)));
        }
    }
    // Once for all: three enabled previews mean three DNS steps but one rule list and one start. A
    // failure here belongs to no single preview and is only logged.
    try {
        auto configuring = applyConfig();
        co_await configuring;
        auto starting = m_tunnel.start();
        co_await starting;
    } catch (const CloudflareFailure &failure) {
        qCWarning(lcPreviews).noquote() << QStringLiteral("미리 보기 되살리기 실패: ") + toString(failure.kind) + QLatin1Char(' ')
            + (failure.status ? QString::number(*failure.status) : QString());
    }
    syncProbe();
    Q_EMIT changed();
}

// ---- port probes ---------------------------------------------------------------------------------

void PreviewBook::syncProbe()
{
    // The timer exists just while a preview is enabled, so whether it is set also tells whether
    // probing is on. Calling this again is harmless.
    if (onCount() == 0) {
        m_probeTimer.reset();
        return;
    }
    if (m_probeTimer)
        return;
    // The first pass starts right away; probeTick arms the one that follows 5 s later.
    detach(probeNow(), lcPreviews(), QStringLiteral("포트 확인 실패: "));
    probeTick();
}

// Arms the next pass. The timer's own call only posts it: the timer must not be replaced while it
// is still calling.
void PreviewBook::probeTick()
{
    m_probeTimer = m_clock.schedule(probePeriod, [this, run = m_life.token()] {
        QMetaObject::invokeMethod(
            this,
            [this, run] {
                // syncProbe may have dropped the timer after this call was posted. Arming it again
                // would keep probing with every preview off.
                if (!run.alive() || !m_probeTimer)
                    return;
                // Armed before the pass starts, so a slow port does not delay the rhythm;
                // m_probing turns away a pass that would overlap.
                probeTick();
                detach(probeNow(), lcPreviews(), QStringLiteral("포트 확인 실패: "));
            },
            Qt::QueuedConnection);
    });
}

QCoro::Task<> PreviewBook::probeNow()
{
    if (m_probing)
        co_return; // a slow pass is still going: one is enough
    m_probing = true;
    const RunToken run = m_life.token();
    // Previews on 3000, 3000 and 5173 lead to two questions. The ports are gathered before the
    // first wait, as the list may be replaced during it.
    QList<int> ports;
    for (const Preview &preview : m_previews) {
        if (preview.enabled && !ports.contains(preview.port))
            ports.append(preview.port);
    }
    bool changedAny = false;
    try {
        for (const int port : ports) {
            auto asking = m_ports->answers(port);
            const bool answered = co_await asking;
            // Leaves without resetting m_probing, because the book that owned it has ended.
            if (!run.alive())
                co_return;
            const auto kept = m_answers.constFind(port);
            // A first answer always counts as a change, even `true`, which statusOf assumed
            // already.
            if (kept == m_answers.constEnd() || *kept != answered) {
                m_answers.insert(port, answered);
                changedAny = true;
            }
        }
    } catch (...) {
        // If the flag stayed set, every later pass would return at once.
        if (run.alive())
            m_probing = false;
        throw;
    }
    m_probing = false;
    // One signal for the whole pass, however many ports changed.
    if (changedAny)
        Q_EMIT changed();
}

} // namespace vt
