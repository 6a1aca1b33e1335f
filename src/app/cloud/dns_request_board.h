#pragma once

#include "app/cloud/cf_zone_book.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vt {

enum class DnsRequestState { pending, rejected, done, failed };

// An agent's ask to create (no `before`), change (both) or delete (no `after`) one DNS record.
// Everything but the state, `busy` and `error` is fixed at filing.
struct DnsRequest {
    QString requestId; // "dns-" and 8 hexadecimal digits
    QString aiId;
    QString aiName;
    CfZoneTarget target;
    std::optional<CfDnsRecord> before;
    std::optional<CfDnsRecord> after;
    QString reason; // empty when none
    DnsRequestState state = DnsRequestState::pending;
    bool busy = false;
    std::optional<QString> error;

    bool isDelete() const { return !after; }
    bool isCreate() const { return !before; }
};

// "A name → content", then " · 프록시" when proxied and " · TTL n" unless the TTL is automatic.
QString dnsRecordLine(const CfDnsRecord &record);

// The agents' DNS change requests of this run, in filing order; none is ever removed and nothing is
// stored. A person approves each once, and the change goes through the zone book with the agent as
// actor. Built once by start-up after the zone book; lives for the process. UI thread.
class DnsRequestBoard : public QObject
{
    Q_OBJECT
public:
    explicit DnsRequestBoard(CfZoneBook &zones, QObject *parent = nullptr);
    ~DnsRequestBoard() override;

    // Files a new pending request, announces it and hands it to `onRequest`.
    const DnsRequest &submit(const QString &aiId, const QString &aiName, std::optional<CfDnsRecord> before,
                             const QString &reason, const CfZoneTarget &target,
                             std::optional<CfDnsRecord> after = std::nullopt);
    // Sends the change once; ends the request `done`, or `failed` with the failure's message (its
    // kind's name when it has none, any other error's text). Not pending or busy: nothing.
    QCoro::Task<> approve(QString requestId);
    // A pending, idle request becomes `rejected`; anything else is ignored.
    void reject(const QString &requestId);

    std::vector<const DnsRequest *> pending() const;
    int count() const;
    const DnsRequest *byId(const QString &requestId) const;

    // Set once by start-up; called for every newly filed request.
    std::function<void(const DnsRequest &)> onRequest;

Q_SIGNALS:
    void changed();
    // The id of a request that was filed or ended.
    void changes(const QString &requestId);

private:
    DnsRequest *find(const QString &requestId);
    QCoro::Task<std::optional<QString>> send(DnsRequest request);
    void announce(const QString &requestId);

    CfZoneBook &m_zones;
    std::vector<std::unique_ptr<DnsRequest>> m_requests;
};

} // namespace vt
