#pragma once

#include "app/core/notifying_service.h"
#include "domain/models/cloudflare.h"
#include "domain/ports/cloudflare_api.h"

#include <QHash>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace vt {

class Clock;
class ItemSync;

// The person's linked Cloudflare accounts, kept as "cloudflare" items of item sync so every machine
// of the account sees the same links, and the token checks (status, accounts, zones, permission
// probes) whose results live in memory only. Checks run only when a caller asks. Built once by
// start-up over item sync and the shared client; lives as long as the app. UI thread.
class CloudflareConnection : public NotifyingService
{
    Q_OBJECT
public:
    CloudflareConnection(ItemSync &items, CloudflareApi &client, Clock &clock, QObject *parent = nullptr);

    // The tunnel link first, then by shown name.
    const std::vector<CloudflareLink> &links() const { return m_links; }
    bool connected() const { return !m_links.empty(); }
    // The account of this machine's tunnel and previews: the first tunnel link, else the first link.
    std::optional<CloudflareLink> link() const;
    // The last check of a typed-in token, else the check of `link`.
    std::optional<CfCheck> lastCheck() const;
    std::optional<CfCheck> checkOf(const std::optional<QString> &id) const;
    // This run's check time of the link, else the time it was connected.
    std::optional<Instant> checkedAtOf(const std::optional<QString> &id) const;
    bool checking() const { return m_checking; }
    const std::optional<CloudflareFailure> &failure() const { return m_failure; }
    // The id of the first link of the account item sync runs for; none while it is stopped.
    std::optional<QString> firstLinkId() const;

    // Checks a token; none (with `failure` set) when the provider refused or could not be reached.
    QCoro::Task<std::optional<CfCheck>> check(QString token, std::optional<QString> accountId,
                                              std::optional<QString> forId = std::nullopt);
    void clearDraft();
    QCoro::Task<std::optional<CfCheck>> recheck(std::optional<QString> id = std::nullopt);
    QCoro::Task<> recheckAll();
    // Saves a usable check's token as a link; its id, or none when nothing was saved.
    QCoro::Task<std::optional<QString>> connect(QString token, CfCheck check);
    QCoro::Task<> disconnect(QString id);
    QCoro::Task<> rename(QString id, QString name);
    QCoro::Task<> setTunnel(QString id);
    QCoro::Task<> setSecurityBefore(QString id, QString zoneId, std::optional<QString> level);

private:
    // Reads the links again; true when the list changed (notifies then).
    bool rebuild();
    std::optional<CloudflareLink> byId(const QString &id) const;
    QCoro::Task<CfCheck> checkNow(QString token, std::optional<QString> accountId);
    QCoro::Task<> save(CloudflareLink link);

    ItemSync &m_items;
    CloudflareApi &m_client;
    Clock &m_clock;
    std::vector<CloudflareLink> m_links;
    QHash<QString, CfCheck> m_checks;
    QHash<QString, Instant> m_checkTimes;
    std::optional<CfCheck> m_fresh;
    bool m_checking = false;
    std::optional<CloudflareFailure> m_failure;
};

} // namespace vt
