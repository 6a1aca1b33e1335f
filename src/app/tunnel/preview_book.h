#pragma once

#include "app/core/notifying_service.h"
#include "domain/async/lifetime.h"
#include "domain/async/serial_chain.h"
#include "domain/models/cloudflare.h"
#include "domain/models/preview.h"
#include "domain/models/work_log_event.h"
#include "domain/ports/preview_store.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vt {

class CloudflareApi;
class CloudflareConnection;
class Clock;
class ClockTimer;
class ThisMachineTunnel;
class WorkLogBook;

// The id of the account item sync runs for; none while it is stopped.
using AccountIdSource = std::function<std::optional<QString>()>;

// The previews of the signed-in account: local ports published under public host names through
// this machine's tunnel. Keeps them in the local database, switches them on (a proxied CNAME to the
// tunnel and an ingress rule) and off one operation at a time on its own chain, remembers the last
// failure of each, resumes the switched-on ones once the account and a Cloudflare link are known,
// probes their local ports every 5 s while any is on, and logs every switch. Built once by start-up;
// lives for the process; UI thread.
class PreviewBook : public NotifyingService
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds probePeriod{5};

    // Without `ports` the book reads this machine's own.
    PreviewBook(AccountIdSource accountId, CloudflareApi &client, CloudflareConnection &connection, QString hostName,
                WorkLogBook &logs, PreviewStore &store, ThisMachineTunnel &tunnel, Clock &clock,
                std::unique_ptr<LocalPorts> ports = nullptr, QObject *parent = nullptr);
    ~PreviewBook() override;

    // In creation order.
    const QList<Preview> &previews() const { return m_previews; }
    // The account `previews` belong to; none before the first load.
    const std::optional<QString> &loadedAccount() const { return m_loadedAccount; }
    // Switched-on previews were loaded while no Cloudflare account was linked.
    bool waitingForLink() const { return m_waiting; }
    LocalPorts &localPorts() { return *m_ports; }

    // A new, switched-off preview. Throws std::invalid_argument naming "name" or "port", and
    // PreviewFailure `duplicate` when the account has this name in this zone already.
    QCoro::Task<Preview> create(QString name, int port, QString zoneId, QString zoneName, bool localHostHeader = true,
                                bool localHttps = false);
    // Saves an edited preview, switching it off and on again around the save when it was on. Throws
    // as `create` does, and the kept PreviewFailure when switching the stored one off failed
    // (nothing is saved then).
    QCoro::Task<> update(Preview preview);
    // Switches it off when on, then deletes it. Throws the kept PreviewFailure when switching off
    // failed (it stays listed and on).
    QCoro::Task<> remove(Preview preview);
    // Never throws a PreviewFailure or CloudflareFailure: a failure is kept (`problemOf`).
    QCoro::Task<> enable(Preview preview, WorkLogActor actor = WorkLogActor::person());
    // `note` ends the work-log summary. Failures are kept as by `enable`.
    QCoro::Task<> disable(Preview preview, WorkLogActor actor = WorkLogActor::person(), QString note = {});
    // Every preview on at the call, one after the other.
    QCoro::Task<> disableAll();
    // Reads the account's previews and resumes the switched-on ones.
    QCoro::Task<> load();
    // One pass over the distinct ports of the switched-on previews.
    QCoro::Task<> probeNow();
    // Completes once every operation queued so far has finished.
    QCoro::Task<> idle();

    PreviewStatus statusOf(const Preview &preview) const;
    std::optional<PreviewFailure> problemOf(const QString &id) const;
    int onCount() const;
    bool connected() const;
    // An active zone of the tunnel link by name (any letter case), checking the link when no check
    // is at hand.
    QCoro::Task<std::optional<CfZone>> activeZone(QString name);

private:
    QCoro::Task<Preview> createNow(Preview preview);
    QCoro::Task<> enableNow(QString id, Preview fallback, WorkLogActor actor);
    QCoro::Task<> disableNow(QString id, Preview fallback, WorkLogActor actor, QString note);
    QCoro::Task<> saveOffNow(Preview preview);
    QCoro::Task<> removeNow(QString id);
    QCoro::Task<> loadNow(RunToken run);
    QCoro::Task<> resumeNow();
    // Points the name at the tunnel and saves the preview switched on.
    QCoro::Task<> dnsStep(Preview preview);
    QCoro::Task<> save(Preview preview);
    QCoro::Task<> applyConfig();
    void onChange();
    void keepFailure(const QString &id);
    void syncProbe();
    void probeTick();
    std::optional<Preview> find(const QString &id) const;
    void checkNew(const Preview &preview) const;

    AccountIdSource m_accountId;
    CloudflareApi &m_client;
    CloudflareConnection &m_connection;
    QString m_hostName;
    WorkLogBook &m_logs;
    PreviewStore &m_store;
    ThisMachineTunnel &m_tunnel;
    Clock &m_clock;
    std::unique_ptr<LocalPorts> m_ports;

    QList<Preview> m_previews;
    std::optional<QString> m_loadedAccount;
    std::optional<QString> m_loading; // the account a queued load is for
    bool m_waiting = false;
    QSet<QString> m_busy;
    QHash<QString, PreviewFailure> m_problems;
    QHash<int, bool> m_answers;
    std::unique_ptr<ClockTimer> m_probeTimer;
    bool m_probing = false;
    SerialChain m_chain;
    Lifetime m_life;
};

} // namespace vt
