/*
 * Holds DNS changes asked for by agents until a person decides, and turns an approval into a
 * delete or a save through the zone book. A request enters by `submit` and leaves `pending` by
 * `reject` or by `approve`, which marks it busy, awaits `send` and records the outcome. Filing and
 * both endings go through `announce`, so listeners can read the board again. The busy flag keeps a
 * second approval or a rejection out while a change is under way.
 */
#include "app/cloud/dns_request_board.h"

#include "domain/models/work_log_event.h"
#include "domain/rules/identifiers.h"

#include <QLoggingCategory>
#include <QPointer>

namespace vt {

Q_LOGGING_CATEGORY(lcDnsRequests, "vt.app.cloud.dnsrequests")

QString dnsRecordLine(const CfDnsRecord &record)
{
    QString line = record.type + QLatin1Char(' ') + record.name + QStringLiteral(" → ") + record.content;
    // A CNAME www pointing to app, not proxied, with TTL 300 reads "CNAME www → app · TTL 300";
    // with TTL 1 the last part is left out.
    if (record.proxied)
        line += QStringLiteral(" · 프록시");
    if (record.ttl != 1)
        line += QStringLiteral(" · TTL ") + QString::number(record.ttl);
    return line;
}

DnsRequestBoard::DnsRequestBoard(CfZoneBook &zones, QObject *parent)
    : QObject(parent)
    , m_zones(zones)
{
}

DnsRequestBoard::~DnsRequestBoard() = default;

const DnsRequest &DnsRequestBoard::submit(const QString &aiId, const QString &aiName, std::optional<CfDnsRecord> before,
                                          const QString &reason, const CfZoneTarget &target,
                                          std::optional<CfDnsRecord> after)
{
    auto request = std::make_unique<DnsRequest>();
    request->requestId = QStringLiteral("dns-") + newUuidV4().left(8);
    request->aiId = aiId;
    request->aiName = aiName;
    request->target = target;
    request->before = std::move(before);
    request->after = std::move(after);
    request->reason = reason;
    // The request sits on the heap, so its address survives growth of the vector; the returned
    // reference relies on that.
    const DnsRequest &added = *m_requests.emplace_back(std::move(request));
    // The request is already in the list here, so a listener or `onRequest` can find it by its id.
    announce(added.requestId);
    if (onRequest)
        onRequest(added);
    return added;
}

QCoro::Task<> DnsRequestBoard::approve(QString requestId)
{
    DnsRequest *request = find(requestId);
    if (!request || request->state != DnsRequestState::pending || request->busy)
        co_return;
    // Set before the first suspension, so another `approve` or `reject` stops at the guard above.
    // The state stays `pending` meanwhile, and the request still counts as such.
    request->busy = true;
    Q_EMIT changed();
    const DnsRequest asked = *request;
    QPointer<DnsRequestBoard> self(this);
    QCoro::Task<std::optional<QString>> sending = send(asked);
    const std::optional<QString> error = co_await sending;
    // If the board died during the await, `request` dangles and no member may be touched.
    if (!self)
        co_return;
    // Requests are never removed, so the pointer taken before the await still holds.
    request->busy = false;
    // `send` reports success as no string at all, so even an empty text means failure.
    request->state = error ? DnsRequestState::failed : DnsRequestState::done;
    request->error = error;
    announce(requestId);
}

// Chooses the operation from the records present: without `after` it deletes `before`, otherwise
// it saves `after` and passes `before` along, which is empty for a creation. Returned and thrown
// failures both become text, so `approve` can go on to clear the busy flag.
QCoro::Task<std::optional<QString>> DnsRequestBoard::send(DnsRequest request)
{
    const WorkLogActor actor = WorkLogActor::ai(request.aiId, request.aiName);
    try {
        std::optional<CloudflareFailure> failure;
        if (!request.after) {
            if (!request.before)
                co_return QStringLiteral("missing record");
            QCoro::Task<std::optional<CloudflareFailure>> deleting =
                m_zones.del(request.target, *request.before, actor);
            failure = co_await deleting;
        } else {
            QCoro::Task<std::optional<CloudflareFailure>> saving =
                m_zones.save(request.target, *request.after, request.before, actor);
            failure = co_await saving;
        }
        if (!failure)
            co_return std::nullopt;
        co_return failure->message && !failure->message->isEmpty() ? *failure->message : toString(failure->kind);
    } catch (const CloudflareFailure &failure) {
        co_return failure.message && !failure.message->isEmpty() ? *failure.message : toString(failure.kind);
    } catch (const std::exception &e) {
        // The card would keep its disabled buttons if the request stayed busy.
        qCWarning(lcDnsRequests).noquote() << "approval failed:" << e.what();
        co_return QString::fromUtf8(e.what());
    }
}

void DnsRequestBoard::reject(const QString &requestId)
{
    DnsRequest *request = find(requestId);
    if (!request || request->state != DnsRequestState::pending || request->busy)
        return;
    request->state = DnsRequestState::rejected;
    request->error.reset();
    announce(requestId);
}

std::vector<const DnsRequest *> DnsRequestBoard::pending() const
{
    std::vector<const DnsRequest *> out;
    for (const auto &request : m_requests) {
        // A busy request is still listed, since its state changes when the outcome arrives.
        if (request->state == DnsRequestState::pending)
            out.push_back(request.get());
    }
    return out;
}

int DnsRequestBoard::count() const
{
    return int(pending().size());
}

const DnsRequest *DnsRequestBoard::byId(const QString &requestId) const
{
    for (const auto &request : m_requests) {
        if (request->requestId == requestId)
            return request.get();
    }
    return nullptr;
}

DnsRequest *DnsRequestBoard::find(const QString &requestId)
{
    // Casting const away is legal because the objects were created non-const; this shares one
    // lookup with the methods that modify a request.
    return const_cast<DnsRequest *>(byId(requestId));
}

void DnsRequestBoard::announce(const QString &requestId)
{
    Q_EMIT changed();
    // Unlike `changed`, which also fires when a request turns busy, this one marks a filing or an
    // ending.
    Q_EMIT changes(requestId);
}

} // namespace vt
