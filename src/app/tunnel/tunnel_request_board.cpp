/*
 * Files agents' requests to switch a preview on or off, and carries each out once a person
 * approves it. A request enters through submit as pending, and approve or reject takes it to a
 * final state; approve has carryOut do the switching through the preview book and turns its answer
 * into done or failed. The request list is shared by these steps and only grows, so pointers to
 * its entries stay good across awaits. Changes of state go out through announce.
 */
#include "app/tunnel/tunnel_request_board.h"

#include "app/tunnel/preview_book.h"
#include "domain/models/work_log_event.h"
#include "domain/rules/identifiers.h"

#include <QLoggingCategory>
#include <QPointer>

namespace vt {

Q_LOGGING_CATEGORY(lcTunnelRequests, "vt.app.tunnel.requests")

TunnelRequestBoard::TunnelRequestBoard(PreviewBook &previews, QObject *parent)
    : QObject(parent)
    , m_previews(previews)
{
}

TunnelRequestBoard::~TunnelRequestBoard() = default;

// A repeated ask gets the first request back with its first reason, since the reason is not
// compared. A running request still counts as pending, so asking again during the switch files
// nothing new; once it is done, failed or rejected, the same ask files a fresh request.
const TunnelRequest &TunnelRequestBoard::submit(const QString &aiClientId, const QString &aiName,
                                                const QString &hostname, bool off, int port,
                                                std::optional<Preview> preview, const QString &reason,
                                                std::optional<QString> name, std::optional<CfZone> zone)
{
    for (const auto &request : m_requests) {
        if (request->state == TunnelRequestState::pending && request->aiClientId == aiClientId && request->off == off
            && request->hostname == hostname && request->port == port)
            return *request;
    }
    auto request = std::make_unique<TunnelRequest>();
    request->id = QStringLiteral("tun-") + newUuidV4().left(8);
    request->aiClientId = aiClientId;
    request->aiName = aiName;
    request->off = off;
    request->hostname = hostname;
    request->port = port;
    request->reason = reason;
    request->preview = std::move(preview);
    request->zone = std::move(zone);
    request->name = std::move(name);
    // The list holds pointers, so its growth moves those and not the requests: the reference
    // returned here outlives later submits.
    const TunnelRequest &added = *m_requests.emplace_back(std::move(request));
    announce(added.id);
    if (onRequest)
        onRequest(added);
    return added;
}

// The id is taken by value because the coroutine still needs it after its await, when a caller's
// string may be gone.
QCoro::Task<> TunnelRequestBoard::approve(QString id)
{
    TunnelRequest *request = find(id);
    if (!request || request->state != TunnelRequestState::pending || request->running)
        co_return;
    // Set before the first await, so a second approve or a reject arriving during the switch
    // returns at its guard.
    request->running = true;
    Q_EMIT changed();
    const TunnelRequest asked = *request;
    QPointer<TunnelRequestBoard> self(this);
    QCoro::Task<std::optional<QString>> switching = carryOut(asked);
    const std::optional<QString> problem = co_await switching;
    // With the board gone, its requests are gone too, so `request` must not be touched here.
    if (!self)
        co_return;
    // Requests are never removed, so the pointer taken before the await still holds.
    request->running = false;
    // No problem means done; a text such as "missing zone" means failed and is kept as the error.
    request->state = problem ? TunnelRequestState::failed : TunnelRequestState::done;
    request->error = problem;
    announce(id);
}

// Returns none on success, else the text for the request's error. It works on its own copy of the
// request, and checks `self` after each await before touching members.
QCoro::Task<std::optional<QString>> TunnelRequestBoard::carryOut(TunnelRequest request)
{
    const WorkLogActor actor = WorkLogActor::ai(request.aiClientId, request.aiName);
    // A board gone meanwhile hears no answer (see approve), so what is returned then is never read.
    QPointer<TunnelRequestBoard> self(this);
    try {
        if (request.off) {
            if (!request.preview)
                co_return QStringLiteral("missing preview");
            const Preview preview = *request.preview;
            const QString note = QStringLiteral(" · 사람 확인");
            QCoro::Task<> switching = m_previews.disable(preview, actor, note);
            co_await switching;
            if (!self)
                co_return std::nullopt;
            // The mark goes before the problem is looked up, so even after a switch-off with a
            // problem the agent has to ask again.
            m_openedByAi.remove(preview.id);
            const std::optional<PreviewFailure> problem = m_previews.problemOf(preview.id);
            co_return problem ? std::optional(toString(problem->problem)) : std::nullopt;
        }
        Preview preview;
        if (request.preview) {
            preview = *request.preview;
        } else {
            // Without a preview one must be created first, which needs both the zone and the name.
            if (!request.zone || !request.name)
                co_return QStringLiteral("missing zone");
            QCoro::Task<Preview> creating =
                m_previews.create(*request.name, request.port, request.zone->id, request.zone->name);
            preview = co_await creating;
            if (!self)
                co_return std::nullopt;
        }
        QCoro::Task<> switching = m_previews.enable(preview, actor);
        co_await switching;
        if (!self)
            co_return std::nullopt;
        const std::optional<PreviewFailure> problem = m_previews.problemOf(preview.id);
        if (problem)
            co_return toString(problem->problem);
        // Reached only when the book reports no problem, so a failed switch-on gives the agent no
        // right to switch off unasked.
        m_openedByAi.insert(preview.id);
        co_return std::nullopt;
    } catch (const PreviewFailure &failure) {
        // A failure the book throws ends up as the same kind of name as one read from problemOf.
        co_return toString(failure.problem);
    } catch (const std::exception &e) {
        // Nothing else is expected (no account while creating, a bad name); the request must not
        // stay running with its card's buttons disabled.
        qCWarning(lcTunnelRequests).noquote() << "approval failed:" << e.what();
        co_return QString::fromUtf8(e.what());
    }
}

void TunnelRequestBoard::reject(const QString &id)
{
    // A running request cannot be rejected: its switch is under way, and approve will write the
    // final state when it ends.
    TunnelRequest *request = find(id);
    if (!request || request->state != TunnelRequestState::pending || request->running)
        return;
    request->state = TunnelRequestState::rejected;
    request->error.reset();
    announce(id);
}

// Includes requests whose approval is running, as their state leaves pending only when the switch
// ends.
std::vector<const TunnelRequest *> TunnelRequestBoard::pending() const
{
    std::vector<const TunnelRequest *> out;
    for (const auto &request : m_requests) {
        if (request->state == TunnelRequestState::pending)
            out.push_back(request.get());
    }
    return out;
}

int TunnelRequestBoard::count() const
{
    return int(pending().size());
}

const TunnelRequest *TunnelRequestBoard::byId(const QString &id) const
{
    for (const auto &request : m_requests) {
        if (request->id == id)
            return request.get();
    }
    return nullptr;
}

TunnelRequest *TunnelRequestBoard::find(const QString &id)
{
    // Casting const away is sound because the requests themselves are not const; only byId's view
    // of them is.
    return const_cast<TunnelRequest *>(byId(id));
}

void TunnelRequestBoard::announce(const QString &id)
{
    Q_EMIT changed();
    Q_EMIT changes(id);
}

} // namespace vt
