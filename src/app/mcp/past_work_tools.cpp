// Looking back: list_work_logs over the account's work log, read_session_output over recorded
// output of sessions that may long be closed, and a past request's outline rebuilt from the log.
#include "app/agents/work_board.h"
#include "app/hosts/host_book.h"
#include "app/logs/output_recorder.h"
#include "app/logs/work_log_book.h"
#include "app/mcp/mcp_protocol.h"
#include "app/mcp/mcp_tools.h"
#include "domain/models/log_events_result.h"
#include "domain/models/output_meta.h"
#include "domain/ports/clock.h"
#include "domain/terminal/output_log.h"

#include <limits>

namespace vt {

namespace {

// Limits for a search in session output: how many matching lines one answer holds, and how much of
// each line is shown.
constexpr int kMaxMatches = 100;
constexpr qsizetype kMatchLineChars = 300;

// Both log readers and pastWork answer with this when the service call throws; only the hint
// differs.
Json unreachable(const QString &hint)
{
    return toolError(QStringLiteral("LOGS_UNREACHABLE"), QStringLiteral("작업 기록 서버에 닿지 않아요."), hint);
}

Json textOrNull(const std::optional<QString> &text)
{
    return text ? toJson(*text) : Json(nullptr);
}

Json intOrNull(const std::optional<std::int64_t> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

Json isoOrNull(const std::optional<Instant> &at)
{
    return at ? toJson(at->toIso()) : Json(nullptr);
}

std::optional<Instant> optInstant(const Json &arguments, const char *key)
{
    const std::optional<QString> text = mcp::optStr(arguments, key);
    if (!text)
        return std::nullopt;
    // Text that is present but does not parse is rejected under its key, not ignored, since
    // dropping a bad `since` would silently widen the search.
    const std::optional<Instant> at = Instant::parseIso(*text);
    if (!at)
        throw BadToolInput(QString::fromLatin1(key));
    return at;
}

// Turns one event into the row an agent sees. Missing values are written as null, so those keys
// are present in each row. Two keys are conditional: `ai_name` appears only for an AI actor, and
// `other_mac` only when true.
Json rowOf(const WorkLogEvent &event, const WorkLogBook &logs)
{
    Json actor = Json::object();
    actor["kind"] = event.actor.isAi ? "ai" : "person";
    if (event.actor.isAi)
        actor["ai_name"] = toJson(event.actor.aiName.value_or(QStringLiteral("AI")));
    Json row = Json::object();
    row["occurred_at"] = toJson(event.occurredAt.toIso());
    row["actor"] = actor;
    row["host_id"] = textOrNull(event.hostId);
    row["host_name"] = textOrNull(event.hostName);
    row["session_id"] = textOrNull(event.sessionId);
    row["type"] = toJson(wireName(event.type));
    row["command"] = textOrNull(event.command);
    row["exit_code"] = intOrNull(event.exitCode);
    row["summary"] = textOrNull(event.summary);
    row["minutes"] = intOrNull(event.minutes);
    row["request_id"] = textOrNull(event.requestId);
    if (logs.fromOtherMachine(event))
        row["other_mac"] = true;
    return row;
}

// Every kind but the log's own reads, in the type table's order.
std::vector<WorkLogType> listedKinds()
{
    std::vector<WorkLogType> kinds;
    for (int i = 0; i < kWorkLogTypeCount; ++i) {
        // Each listing and each output read below records a logRead entry, so including them would
        // fill the list with traces of earlier looks. The loop relies on the enum values running
        // from 0 without gaps.
        if (WorkLogType(i) != WorkLogType::logRead)
            kinds.push_back(WorkLogType(i));
    }
    return kinds;
}

Json emptyLogs()
{
    Json answer = Json::object();
    answer["logs"] = Json::array();
    answer["next_cursor"] = nullptr;
    return toolOk(answer);
}

// Reads and checks the arguments first, so a bad one throws before the service is asked or
// anything is logged. It then resolves the actor filter, fetches one page, records the read and
// builds the rows.
QCoro::Task<Json> listWorkLogs(const McpTools *tools, Json arguments, QString aiId, WorkLogActor caller)
{
    const std::optional<QString> hostId = mcp::optStr(arguments, "host_id");
    const std::optional<QString> actorText = mcp::optStr(arguments, "actor");
    const std::optional<QString> requestId = mcp::optStr(arguments, "request_id");
    const std::optional<QString> query = mcp::optStr(arguments, "query");
    const std::optional<QString> cursor = mcp::optStr(arguments, "cursor");
    const std::optional<Instant> since = optInstant(arguments, "since");
    const std::optional<Instant> until = optInstant(arguments, "until");
    // Too large is lowered, too small is refused: 500 asks for 200 further down, while 0 throws.
    const qint64 limit = mcp::optInt(arguments, "limit").value_or(50);
    if (limit < 1)
        throw BadToolInput(QStringLiteral("limit"));

    // Three words have fixed meanings: "me" is the caller's own id, "person" stays as it is and
    // "any_ai" becomes "ai". Other text is taken as the name of a paired agent and looked up.
    std::optional<QString> actor;
    if (actorText == QLatin1String("me"))
        actor = aiId;
    else if (actorText == QLatin1String("person"))
        actor = QStringLiteral("person");
    else if (actorText == QLatin1String("any_ai"))
        actor = QStringLiteral("ai");
    else if (actorText) {
        actor = tools->parts.pairedIdOf ? tools->parts.pairedIdOf(*actorText) : std::nullopt;
        // An unknown name must stop here. Going on would leave `actor` unset, the same as when no
        // actor was given, and return everyone's entries.
        if (!actor)
            co_return emptyLogs();
    }
    WorkLogBook *logs = tools->parts.logs;
    if (!logs)
        co_return emptyLogs();

    // The service's upper bound is exclusive; the agent's is the last instant it wants.
    const std::optional<Instant> untilIncl =
        until ? std::optional<Instant>(*until + std::chrono::milliseconds(1)) : std::nullopt;
    // With `until` at 12:00:00.000 the bound passed here is 12:00:00.001, so an entry at exactly
    // noon is still included.
    LogEventsOptions options{.since = since,
                             .until = untilIncl,
                             .hostId = hostId,
                             .actor = actor,
                             .kinds = listedKinds(),
                             .requestKey = requestId,
                             .text = query.value_or(QString()),
                             .cursor = cursor};
    LogEventsResult page;
    try {
        QCoro::Task<LogEventsResult> querying = logs->events(int(std::min<qint64>(limit, 200)), std::move(options));
        page = co_await querying;
    } catch (const std::exception &) {
        // Service failures have to be answered here, as McpTools::call catches BadToolInput only.
        co_return unreachable(QStringLiteral("잠시 뒤 다시 부르거나 사용자에게 네트워크를 확인해 달라고 하세요."));
    }
    // Recorded only once the page has arrived, so a failed query leaves no entry. The count is
    // that of this page, not of all matches.
    logs->record(
        WorkLogType::logRead, caller,
        {.hostId = hostId,
         .summary = QStringLiteral("작업 기록 ") + QString::number(page.events.size()) + QStringLiteral("줄 읽음")});
    Json rows = Json::array();
    for (const WorkLogEvent &event : page.events)
        rows.push_back(rowOf(event, *logs));
    Json answer = Json::object();
    answer["logs"] = std::move(rows);
    answer["next_cursor"] = textOrNull(page.nextCursor);
    co_return toolOk(answer);
}

// Permission is decided twice. Reading logs at all is judged before anything is fetched; reading
// this output is judged after the fetch, because the recording's meta names the host that sets the
// grade. Only then is the text cleaned, the read logged and the answer built, either as a slice of
// text or, with `query`, as matching lines.
QCoro::Task<Json> readSessionOutput(const McpTools *tools, Json arguments, QString aiId, AiState state,
                                    WorkLogActor caller)
{
    const QString sessionId = mcp::reqStr(arguments, "session_id");
    // Absent gives 20000 and 100000 gives 40000; the lower bound is checked separately and throws.
    const qint64 maxChars = std::min<qint64>(mcp::optInt(arguments, "max_chars").value_or(20000), 40000);
    if (maxChars < 1)
        throw BadToolInput(QStringLiteral("max_chars"));
    const qint64 cursor = mcp::optInt(arguments, "cursor").value_or(0);
    if (cursor < 0)
        throw BadToolInput(QStringLiteral("cursor"));
    const std::optional<QString> query = mcp::optStr(arguments, "query");

    const Verdict mayRead = decide(AiAction::readLogs, state, tools->clock().now());
    if (!mayRead.allowed())
        co_return tools->denied(*mayRead.denial());
    OutputRecorder *recorder = tools->parts.recorder;
    if (!recorder)
        co_return mcp::err(QStringLiteral("OUTPUT_UNAVAILABLE"));
    OutputReplay replay;
    try {
        QCoro::Task<OutputReplay> reading = recorder->read(sessionId);
        replay = co_await reading;
    } catch (const std::exception &) {
        co_return unreachable(QStringLiteral("잠시 뒤 다시 부르세요."));
    }
    // Without meta there is no host to judge the permission by, so such a recording counts as not
    // found.
    if (!replay.found || !replay.meta)
        co_return mcp::err(QStringLiteral("OUTPUT_NOT_FOUND"));
    const OutputMeta &meta = *replay.meta;

    // A host gone from the book is judged at the strictest grade.
    Target target{ServerGrade::production, false};
    // This machine is not in the host book, so its grade comes from localGrade, or is staging when
    // that is unset.
    if (meta.hostId == QLatin1String("local")) {
        target = Target{tools->localGrade ? tools->localGrade() : ServerGrade::staging, false};
    } else {
        // Without a host book the lookup counts as failed too, which leaves the production grade.
        const std::optional<Host> host = tools->hosts ? tools->hosts->host(meta.hostId) : std::nullopt;
        target = Target{host ? host->grade : ServerGrade::production, meta.aiAccount};
    }
    DecideOptions options;
    options.target = target;
    // Work mode is looked up for the host the session ran on, so approval for another host does
    // not count here.
    options.workMode = tools->work ? tools->work->workModeFor(aiId, meta.hostId) : std::nullopt;
    // The clock is read again, since awaiting the recording may have taken time and a work mode
    // may have run out meanwhile.
    const Verdict verdict = decide(AiAction::readPastOutput, state, tools->clock().now(), options);
    if (!verdict.allowed())
        co_return tools->denied(*verdict.denial(), aiId, meta.hostId);
    // Comes after the decision, so an agent that may not read this host gets the denial rather
    // than news about the recording's state.
    if (replay.pruned != QLatin1String("none"))
        co_return mcp::err(QStringLiteral("OUTPUT_NOT_FOUND"));

    // Room for everything, so the replay keeps all of it as plain text.
    OutputLog cleaned(replay.text.size() + 1);
    cleaned.add(replay.text);
    // From here on cursors are offsets into this cleaned text, not into the raw recording.
    const QString text = cleaned.read(cleaned.start(), std::numeric_limits<std::int32_t>::max()).text;

    // Logged before the answer takes shape, so a search without matches leaves an entry too. The
    // summary tells a search from a read but does not contain the words searched for.
    if (tools->parts.logs) {
        tools->parts.logs->record(
            WorkLogType::logRead, caller,
            {.hostId = meta.hostId,
             .hostName = meta.hostName,
             .sessionId = sessionId,
             .summary = query ? QStringLiteral("세션 출력에서 찾음") : QStringLiteral("세션 출력 읽음")});
    }

    Json answer = Json::object();
    answer["session_id"] = toJson(sessionId);
    answer["host_id"] = toJson(meta.hostId);
    answer["host_name"] = toJson(meta.hostName);
    answer["started_at"] = isoOrNull(replay.startedAt);
    answer["ended_at"] = isoOrNull(replay.endedAt);
    answer["pruned"] = "none";
    // Present only when parts of the recording are missing, to show that the text has gaps.
    if (replay.missingChunks > 0)
        answer["missing_chunks"] = replay.missingChunks;
    if (!query) {
        // For 50000 characters and the default size, cursors 0, 20000 and 40000 return 20000,
        // 20000 and 10000 characters, the last with a null `next_cursor`. A cursor past the end is
        // pulled back to it and gives empty text instead of an error.
        const qsizetype start = qsizetype(std::min<qint64>(cursor, text.size()));
        const qsizetype end = qsizetype(std::min<qint64>(start + maxChars, text.size()));
        answer["text"] = toJson(text.mid(start, end - start));
        answer["next_cursor"] = end < text.size() ? Json(qint64(end)) : Json(nullptr);
        answer["truncated"] = end < text.size();
        co_return toolOk(answer);
    }
    // Both sides are lowered, so the search ignores case. It is a plain substring search within
    // one line, not a pattern.
    const QString needle = query->toLower();
    Json matches = Json::array();
    qint64 lineStart = 0;
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        const qint64 at = lineStart;
        // The extra 1 is the newline that split removed. For "ab\ncd" the lines start at 0 and 3.
        // It must be added before the `continue` below, or later cursors would be off.
        lineStart += line.size() + 1;
        // A line that starts before the cursor is skipped even if it runs past it. To go on after
        // a full answer, pass the last match's cursor plus 1.
        if (at < cursor || !line.toString().toLower().contains(needle))
            continue;
        Json match = Json::object();
        // The line's start in the same offsets as the paged read, so calling again with this
        // cursor and no query shows the text from that line on.
        match["cursor"] = at;
        // The whole line was searched but only its first 300 characters are shown, so the match
        // itself may lie beyond the cut.
        match["line"] = toJson(line.left(kMatchLineChars).toString());
        matches.push_back(std::move(match));
        if (int(matches.size()) == kMaxMatches)
            break;
    }
    answer["matches"] = std::move(matches);
    co_return toolOk(answer);
}

} // namespace

// The lambdas are not coroutines themselves. They pass `this` on and copy the arguments into the
// coroutine's by-value parameters, so nothing there depends on the references they received.
void McpTools::addPastWorkTools()
{
    handlers[QStringLiteral("list_work_logs")] = [this](const Json &arguments, const QString &aiId, const AiState &,
                                                        const WorkLogActor &actor, const QString &) {
        return listWorkLogs(this, arguments, aiId, actor);
    };
    handlers[QStringLiteral("read_session_output")] =
                 [this](const Json &arguments, const QString &aiId, const AiState &state, const WorkLogActor &actor,
                        const QString &) { return readSessionOutput(this, arguments, aiId, state, actor); };
}

// Rebuilds the outline from at most 200 entries filed under the request id. The filing gives
// purpose, time and owner; the later reject, approve and result entries fill in how it went.
QCoro::Task<Json> McpTools::pastWork(QString aiId, QString requestId) const
{
    WorkLogBook *logs = parts.logs;
    if (!logs)
        co_return mcp::err(QStringLiteral("REQUEST_NOT_FOUND"));
    LogEventsResult page;
    try {
        QCoro::Task<LogEventsResult> querying = logs->events(200, LogEventsOptions{.requestKey = requestId});
        page = co_await querying;
    } catch (const std::exception &) {
        co_return unreachable(QStringLiteral("잠시 뒤 다시 부르세요."));
    }
    // Returns the first match in page order. Entries come newest first, which the search for the
    // filing also relies on, so this is the latest one of its type.
    const auto ofType = [&](WorkLogType type) -> const WorkLogEvent * {
        for (const WorkLogEvent &event : page.events) {
            if (event.type == type && event.requestId == requestId)
                return &event;
        }
        return nullptr;
    };
    // Requests for more time are request events too, and later: the filing is the oldest.
    const WorkLogEvent *filing = nullptr;
    // Runs to the end without a break, so the last match, the oldest, wins.
    for (const WorkLogEvent &event : page.events) {
        if (event.type == WorkLogType::request && event.requestId == requestId)
            filing = &event;
    }
    // Another agent's request gets the same answer as an unknown id, so the reply does not reveal
    // that it exists.
    if (!filing || !filing->actor.isAi || filing->actor.aiClientId != aiId)
        co_return mcp::err(QStringLiteral("REQUEST_NOT_FOUND"));
    const WorkLogEvent *reject = ofType(WorkLogType::reject);
    const WorkLogEvent *result = ofType(WorkLogType::result);
    const WorkLogEvent *approve = ofType(WorkLogType::approve);

    Json outline = Json::object();
    outline["request_id"] = toJson(requestId);
    // Only two states are told apart: without a reject entry the request reads as ended, whether
    // or not an approval or a result was found.
    outline["state"] = reject ? "rejected" : "ended";
    outline["from_log"] = true;
    outline["requested_at"] = toJson(filing->occurredAt.toIso());
    outline["purpose"] = textOrNull(filing->summary);
    // The approved time wins over the requested one: filed for 60 and approved for 30 shows 30. An
    // approval without minutes falls back to the filing's.
    outline["minutes"] = intOrNull(approve && approve->minutes ? approve->minutes : filing->minutes);
    if (reject && reject->summary)
        outline["reject_reason"] = toJson(*reject->summary);
    if (result && result->summary)
        outline["result"] = toJson(*result->summary);
    if (filing->kestrow)
        outline["kestrow"] = filing->kestrow->toJson();
    co_return toolOk(outline);
}

} // namespace vt
