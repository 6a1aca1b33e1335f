// request_work, get_work_request, request_more_time and report_result: agents file, watch and end
// their time-boxed work requests; the person decides on the AI page.

#include "app/agents/work_board.h"
#include "app/cloud/dns_request_board.h"
#include "app/hosts/host_book.h"
#include "app/logs/work_log_book.h"
#include "app/mcp/mcp_protocol.h"
#include "app/mcp/mcp_tools.h"
#include "app/mcp/remote_files.h"
#include "app/tunnel/tunnel_request_board.h"
#include "domain/async/completer.h"
#include "domain/models/kestrow_ref.h"
#include "domain/ports/clock.h"

#include <QObject>
#include <QRegularExpression>

#include <algorithm>

namespace vt::mcp {

namespace {

// The upper clamp for wait_seconds in getWork, in seconds: asking for 300 waits at most 50, and -5
// becomes 0, which answers at once. Host key ids return before the clamp, so it does not apply to
// them.
constexpr qint64 longestWait = 50;

// Shared by request_work and request_more_time. The bounds are written out in the text while the
// checks use WorkBoard::minMinutes and maxMinutes, so both must change together.
QString minutesRange()
{
    return QStringLiteral("minutes 는 1 ~ 120");
}

// Gives null for a missing board, an unknown id and another agent's request alike, so an agent
// cannot tell from the answer that a foreign id exists. The pointer refers to the board's own
// entry.
const WorkRequest *myRequest(const McpTools &tools, const Json &arguments, const QString &aiId)
{
    const QString id = reqStr(arguments, "request_id");
    const WorkRequest *request = tools.work ? tools.work->byId(id) : nullptr;
    return request && request->aiClientId == aiId ? request : nullptr;
}

// The project link: {project, round}, both Kestrow ids; never an environment.
std::optional<KestrowRef> kestrowArg(const Json &arguments)
{
    const auto found = arguments.find("kestrow");
    // An absent key and an explicit null both mean no link; any other value that is not an object
    // is bad input.
    if (found == arguments.end() || found->is_null())
        return std::nullopt;
    if (!found->is_object())
        throw BadToolInput(QStringLiteral("kestrow"));
    const auto project = found->find("project");
    if (project == found->end() || !project->is_string() || !isKestrowId(toQString(project->get<std::string>())))
        throw BadToolInput(QStringLiteral("kestrow.project"));
    KestrowRef link{toQString(project->get<std::string>()), std::nullopt, std::nullopt};
    const auto round = found->find("round");
    // The round is optional and null counts as absent, so a project alone makes a complete link.
    if (round != found->end() && !round->is_null()) {
        if (!round->is_string() || !isKestrowId(toQString(round->get<std::string>())))
            throw BadToolInput(QStringLiteral("kestrow.round(배포 회차 DEP-n)"));
        link.round = toQString(round->get<std::string>());
    }
    return link;
}

QString endName(WorkEnd end)
{
    // Without a default case, a compiler that checks enum switches can point out a newly added
    // WorkEnd. A value outside the list falls through to an empty string.
    switch (end) {
    case WorkEnd::timeUp:
        return QStringLiteral("time_up");
    case WorkEnd::person:
        return QStringLiteral("person");
    case WorkEnd::reported:
        return QStringLiteral("reported");
    case WorkEnd::stopped:
        return QStringLiteral("stopped");
    }
    return {};
}

// Optional keys appear only when they have something to say. withRemaining is false when rows are
// compared during a wait and true for the row that is sent.
Json workRow(const WorkRequest &request, Instant now, bool withRemaining)
{
    Json row = Json::object();
    row["request_id"] = toStd(request.id);
    row["state"] = toStd(wireName(request.state));
    // The approved length wins over the requested one: 60 asked and 30 approved shows 30, while an
    // undecided request shows 60.
    row["minutes"] = request.approvedMinutes.value_or(request.minutes);
    if (request.until)
        row["until"] = toStd(request.until->toIso());
    if (withRemaining) {
        // The count is in microseconds, so 90'500'000 gives 90 whole seconds. A deadline already
        // passed gives 0 rather than a negative number.
        if (const auto left = request.remainingAt(now))
            row["remaining_seconds"] = std::max<qint64>(0, left->count() / 1'000'000);
    }
    if (request.rejectReason && !request.rejectReason->isEmpty())
        row["reject_reason"] = toStd(*request.rejectReason);
    if (request.state == WorkState::ended && request.endedBy)
        row["ended_by"] = toStd(endName(*request.endedBy));
    if (request.moreTime) {
        // Three answers in one optional: unset is still pending, true is granted, false is
        // declined. Testing the optional itself must come before reading its value.
        const std::optional<bool> granted = request.moreTime->granted;
        row["more_time"] = Json{{"minutes", request.moreTime->minutes},
                                {"state", !granted   ? "pending"
                                          : *granted ? "granted"
                                                     : "declined"}};
    }
    return row;
}

// The row of a DNS change or tunnel request: done and failed both read as ended.
Json boardRow(const QString &id, bool pending, bool rejected, bool failed, const std::optional<QString> &note)
{
    // The one note serves two keys: reject_reason for a rejected request and error for a failed
    // one. For a pending or done request it is left out.
    Json row{{"request_id", toStd(id)}};
    if (pending) {
        row["state"] = "pending";
    } else if (rejected) {
        row["state"] = "rejected";
        if (note)
            row["reject_reason"] = toStd(*note);
    } else {
        row["state"] = "ended";
        row["result"] = failed ? "failed" : "done";
        if (failed && note)
            row["error"] = toStd(*note);
    }
    return row;
}

// The two mineOn overloads hide that the boards name the owner field differently, which lets
// boardRequest serve both. A null board reads as not found.
const DnsRequest *mineOn(const DnsRequestBoard *board, const QString &id, const QString &aiId)
{
    const DnsRequest *request = board ? board->byId(id) : nullptr;
    return request && request->aiId == aiId ? request : nullptr;
}

const TunnelRequest *mineOn(const TunnelRequestBoard *board, const QString &id, const QString &aiId)
{
    const TunnelRequest *request = board ? board->byId(id) : nullptr;
    return request && request->aiClientId == aiId ? request : nullptr;
}

Json rowOf(const DnsRequest &r)
{
    // Only three states are passed as flags, so whatever is none of them comes out as ended with
    // result done.
    return boardRow(r.requestId, r.state == DnsRequestState::pending, r.state == DnsRequestState::rejected,
                    r.state == DnsRequestState::failed, r.error);
}

Json rowOf(const TunnelRequest &r)
{
    return boardRow(r.id, r.state == TunnelRequestState::pending, r.state == TunnelRequestState::rejected,
                    r.state == TunnelRequestState::failed, r.error);
}

bool isPending(const DnsRequest &r)
{
    return r.state == DnsRequestState::pending;
}

bool isPending(const TunnelRequest &r)
{
    return r.state == TunnelRequestState::pending;
}

// A DNS change or tunnel request of the caller's; a wait lasts while it is pending.
template<typename Board>
QCoro::Task<Json> boardRequest(McpTools *tools, Board *board, QString id, QString aiId, qint64 wait)
{
    // Ownership is settled before any waiting. A null board also stops here, which is why the code
    // below can use the board without testing it.
    const auto *request = mineOn(board, id, aiId);
    if (!request)
        co_return err(QStringLiteral("REQUEST_NOT_FOUND"));
    // A request that is already decided skips the wait, however long the caller asked for.
    if (wait > 0 && isPending(*request)) {
        // Shared by the change listener and the timer; whichever fires first ends the wait.
        auto done = std::make_shared<Completer<void>>();
        // The context object of the connection. It lives in the coroutine frame, so leaving this
        // block destroys it and disconnects the listener.
        QObject listening;
        QObject::connect(board, &Board::changes, &listening, [board, id, done](const QString &changed) {
            const auto *now = changed == id ? board->byId(id) : nullptr;
            if (now && !isPending(*now))
                done->complete();
        });
        // Running out of time is not an error: the caller then gets the row as it stands, still
        // pending. The timer is held here until the wait is over.
        const std::unique_ptr<ClockTimer> timer =
            tools->clock().schedule(std::chrono::seconds(wait), [done] { done->complete(); });
        QCoro::Task<> waiting = done->wait();
        co_await waiting;
    }
    // Requests stay on their board for the whole run.
    co_return toolOk(rowOf(*board->byId(id)));
}

QCoro::Task<Json> requestWork(McpTools *tools, Json arguments, QString aiId, QString aiName)
{
    if (!tools->work)
        co_return err(QStringLiteral("REQUEST_NOT_FOUND"));
    const QStringList hostIds = list(arguments, "host_ids");
    if (hostIds.isEmpty())
        throw BadToolInput(QStringLiteral("host_ids 가 비었어요"));
    // Every host is checked before anything is filed, and one unknown id refuses the whole
    // request. "local" needs no entry in the host book.
    for (const QString &hostId : hostIds) {
        if (hostId != QLatin1String("local") && (!tools->hosts || !tools->hosts->host(hostId)))
            co_return err(QStringLiteral("HOST_NOT_FOUND"));
    }
    const QString purpose = reqStr(arguments, "purpose");
    const QStringList steps = list(arguments, "steps");
    // A single blank step is refused just like an empty list.
    if (steps.isEmpty()
        || std::any_of(steps.begin(), steps.end(), [](const QString &s) { return s.trimmed().isEmpty(); }))
        throw BadToolInput(QStringLiteral("steps 가 비었어요"));
    const QString rollback = reqStr(arguments, "rollback");
    const std::optional<qint64> minutes = optInt(arguments, "minutes");
    // Leaving minutes out is allowed; the board then receives no value, and the reply reports the
    // length held by the filed request.
    if (minutes && (*minutes < WorkBoard::minMinutes || *minutes > WorkBoard::maxMinutes))
        throw BadToolInput(minutesRange());
    std::optional<QString> root;
    // What gets filed is the folder rootOf returns, not the text the agent sent. Without
    // local_root the request simply carries none.
    if (const std::optional<QString> asked = optStr(arguments, "local_root")) {
        root = rootOf(*tools, *asked);
        if (!root)
            throw BadToolInput(
                QStringLiteral("local_root(이 기기에 있는 폴더의 절대 경로 · 홈 · / · .ssh 같은 곳은 안 됨)"));
    }
    const std::optional<KestrowRef> link = kestrowArg(arguments);
    // Submitting comes after all the checks, so a call that fails one of them leaves nothing on
    // the board.
    const WorkRequest &filed =
        tools->work->submit(aiId, aiName, hostIds, minutes ? std::optional<int>(int(*minutes)) : std::nullopt, purpose,
                            rollback, steps, root, link);
    co_return toolOk(
        Json{{"request_id", toStd(filed.id)}, {"state", toStd(wireName(filed.state))}, {"minutes", filed.minutes}});
}

QCoro::Task<Json> getWork(McpTools *tools, Json arguments, QString aiId)
{
    const QString id = reqStr(arguments, "request_id");
    // The id prefix picks the source: hk- for host keys, dns- and tun- for their boards, and
    // anything else for the work board.
    if (id.startsWith(QLatin1String("hk-"))) {
        QCoro::Task<Json> hostKey = hostKeyStatus(tools, arguments, aiId);
        co_return co_await hostKey;
    }
    const qint64 wait = std::clamp<qint64>(optInt(arguments, "wait_seconds").value_or(0), 0, longestWait);
    if (id.startsWith(QLatin1String("dns-"))) {
        QCoro::Task<Json> dns = boardRequest(tools, tools->parts.dns, id, aiId, wait);
        co_return co_await dns;
    }
    if (id.startsWith(QLatin1String("tun-"))) {
        QCoro::Task<Json> tunnel = boardRequest(tools, tools->parts.tunnels, id, aiId, wait);
        co_return co_await tunnel;
    }
    const WorkRequest *request = myRequest(*tools, arguments, aiId);
    // Both an id the board does not know and a request of another agent end up here, so the past
    // lookup is given the caller's id too.
    if (!request) {
        QCoro::Task<Json> past = tools->pastWork(aiId, id);
        co_return co_await past;
    }
    Clock &clock = tools->clock();
    if (wait > 0) {
        // Time passing changes only remaining_seconds, which must not end the wait.
        const std::string snapshot = workRow(*request, clock.now(), false).dump();
        WorkBoard *board = tools->work;
        auto done = std::make_shared<Completer<void>>();
        QObject listening;
        QObject::connect(board, &WorkBoard::changes, &listening,
                         [board, id, snapshot, &clock, done](const QString &changed) {
                             // The signal fires for any request on the board, so other ids are
                             // ignored and the entry is looked up afresh.
                             const WorkRequest *now = changed == id ? board->byId(id) : nullptr;
                             // Comparing whole rows wakes the agent for whatever it could see,
                             // such as a new state, deadline or more_time answer. Unlike the DNS
                             // and tunnel wait, this one also waits on a request that is no longer
                             // pending.
                             if (now && workRow(*now, clock.now(), false).dump() != snapshot)
                                 done->complete();
                         });
        const std::unique_ptr<ClockTimer> timer =
            clock.schedule(std::chrono::seconds(wait), [done] { done->complete(); });
        QCoro::Task<> waiting = done->wait();
        co_await waiting;
    }
    // Looked up again so that the answer shows the state after the wait, this time with
    // remaining_seconds.
    const WorkRequest *current = tools->work->byId(id);
    co_return toolOk(workRow(current ? *current : *request, clock.now(), true));
}

QCoro::Task<Json> moreTime(McpTools *tools, Json arguments, QString aiId)
{
    const WorkRequest *request = myRequest(*tools, arguments, aiId);
    if (!request)
        co_return err(QStringLiteral("REQUEST_NOT_FOUND"));
    const std::optional<qint64> minutes = optInt(arguments, "minutes");
    // Unlike in request_work, minutes is required here.
    if (!minutes || *minutes < WorkBoard::minMinutes || *minutes > WorkBoard::maxMinutes)
        throw BadToolInput(minutesRange());
    const QString reason = reqStr(arguments, "reason");
    const QString id = request->id;
    if (!tools->work->askMoreTime(id, int(*minutes), reason))
        co_return err(QStringLiteral("REQUEST_NOT_ACTIVE"));
    // The pending state belongs to the ask for more time, not to the work request itself.
    co_return toolOk(Json{{"request_id", toStd(id)}, {"state", "pending"}});
}

// Without request_id the result goes to the work log under the actor; with one it goes to that
// request on the board. The shared fields are checked first, so bad input records nothing on
// either path.
QCoro::Task<Json> reportResult(McpTools *tools, Json arguments, QString aiId, WorkLogActor actor)
{
    const QString summary = reqStr(arguments, "summary");
    const auto success = arguments.find("success");
    // Only a JSON boolean passes; 1 or the string "true" is bad input.
    if (success == arguments.end() || !success->is_boolean())
        throw BadToolInput(QStringLiteral("success"));
    const bool succeeded = success->get<bool>();
    const std::optional<KestrowRef> link = kestrowArg(arguments);
    const std::optional<QString> commit = optStr(arguments, "commit");
    // Lowercase only: "3fa9c1d" passes, while "3FA9C1D" and the six-digit "3fa9c1" do not.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{7,40}$"));
    if (commit && !hex.match(*commit).hasMatch())
        throw BadToolInput(QStringLiteral("commit(7~40자 16진)"));
    // The commit is folded into the text so that the log and the board both keep it.
    const QString text = commit ? summary + QStringLiteral(" · 커밋 ") + *commit : summary;

    Json out = Json::object();
    if (!optStr(arguments, "request_id")) {
        // Having no log is answered as a success with recorded false, not as an error.
        if (!tools->parts.logs)
            co_return toolOk(Json{{"recorded", false}});
        // The outcome is put in front of the summary as a word here, whereas the board takes it as
        // a separate argument.
        tools->parts.logs->record(
            WorkLogType::result, actor,
            {.kestrow = link,
             .summary = (succeeded ? QStringLiteral("성공") : QStringLiteral("실패")) + QStringLiteral(" · ") + text});
        out["recorded"] = true;
    } else {
        const WorkRequest *request = myRequest(*tools, arguments, aiId);
        if (!request)
            co_return err(QStringLiteral("REQUEST_NOT_FOUND"));
        const QString id = request->id;
        tools->work->report(id, link, succeeded, text);
        // Read after reporting, so the agent sees the state its report led to.
        const WorkRequest *after = tools->work->byId(id);
        out["recorded"] = true;
        out["request_id"] = toStd(id);
        out["state"] = toStd(wireName(after ? after->state : request->state));
    }
    if (commit)
        out["commit"] = toStd(*commit);
    co_return toolOk(out);
}

} // namespace

void registerWorkTools(McpTools &tools)
{
    // The handlers keep this pointer, so the tools object must outlive them. They receive
    // references, but the coroutines take their arguments by value, which keeps these alive in the
    // coroutine frame while a call is suspended.
    McpTools *self = &tools;
    tools.handlers[QStringLiteral("request_work")] = [self](const Json &arguments, const QString &aiId, const AiState &,
                                                            const WorkLogActor &, const QString &aiName) {
        return requestWork(self, arguments, aiId, aiName);
    };
    tools.handlers[QStringLiteral("get_work_request")] =
                       [self](const Json &arguments, const QString &aiId, const AiState &, const WorkLogActor &,
                              const QString &) { return getWork(self, arguments, aiId); };
    tools.handlers[QStringLiteral("request_more_time")] =
                       [self](const Json &arguments, const QString &aiId, const AiState &, const WorkLogActor &,
                              const QString &) { return moreTime(self, arguments, aiId); };
    tools.handlers[QStringLiteral("report_result")] =
                       [self](const Json &arguments, const QString &aiId, const AiState &, const WorkLogActor &actor,
                              const QString &) { return reportResult(self, arguments, aiId, actor); };
}

} // namespace vt::mcp
