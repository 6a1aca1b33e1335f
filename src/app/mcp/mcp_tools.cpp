/*
 * Runs one tool call for an agent, from its JSON arguments to a masked answer. McpTools::call maps
 * the tool name to a permission action, decides on it or leaves that to the handler, then awaits
 * dispatch, which finds the handler by name. The argument readers report a bad value by throwing
 * BadToolInput, which call turns into an INVALID_INPUT answer. What a handler returns passes
 * through maskDeep before it leaves. The constructor registers handlers before `parts` is filled,
 * so collaborators in `parts` have to be looked up at call time, not at registration.
 */
#include "app/mcp/mcp_tools.h"

#include "app/agents/work_board.h"
#include "app/hosts/host_book.h"
#include "app/hosts/secret_book.h"
#include "app/logs/work_log_book.h"
#include "app/mcp/mcp_protocol.h"
#include "domain/ports/ai_sessions.h"
#include "domain/ports/clock.h"

#include <QRegularExpression>

#include <cmath>

namespace vt {

namespace mcp {

namespace {

// Absent is a missing key or null.
const Json *presentArg(const Json &arguments, const char *key)
{
    // Arguments that are not an object read as having no keys: required ones then fail and
    // optional ones take their defaults.
    if (!arguments.is_object())
        return nullptr;
    const auto it = arguments.find(key);
    if (it == arguments.end() || it->is_null())
        return nullptr;
    // Points into `arguments`, so the result is valid only while that object lives unchanged.
    return &*it;
}

} // namespace

QString reqStr(const Json &arguments, const char *key)
{
    const Json *value = presentArg(arguments, key);
    // Missing, null, of another type and "" all fail alike, and the exception carries just the key
    // name for the answer.
    if (!value || !value->is_string() || value->get_ref<const std::string &>().empty())
        throw BadToolInput(QString::fromLatin1(key));
    return toQString(value->get<std::string>());
}

std::optional<QString> optStr(const Json &arguments, const char *key)
{
    const Json *value = presentArg(arguments, key);
    if (!value)
        return std::nullopt;
    // A wrong type is an error, not an absence: 5 for a text key throws, while null and "" give
    // nullopt.
    if (!value->is_string())
        throw BadToolInput(QString::fromLatin1(key));
    if (value->get_ref<const std::string &>().empty())
        return std::nullopt;
    return toQString(value->get<std::string>());
}

std::optional<qint64> optInt(const Json &arguments, const char *key)
{
    const Json *value = presentArg(arguments, key);
    if (!value)
        return std::nullopt;
    if (value->is_number_integer())
        return value->get<qint64>();
    if (value->is_number_float()) {
        // Some clients send whole numbers as floats. 5.0 gives 5, while 2.5 falls through to the
        // throw. The bound 9.0e15 lies just under 2^53, so a whole double below it converts
        // without loss.
        const double d = value->get<double>();
        // Whole numbers only, and within what an integer holds.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
            return static_cast<qint64>(d);
    }
    throw BadToolInput(QString::fromLatin1(key));
}

QStringList list(const Json &arguments, const char *key)
{
    const Json *value = presentArg(arguments, key);
    if (!value)
        return {};
    if (!value->is_array())
        throw BadToolInput(QString::fromLatin1(key));
    QStringList out;
    for (const Json &item : *value) {
        // One item that is not a string rejects the whole list, so a caller never works on part of
        // it. Empty strings are kept as items.
        if (!item.is_string())
            throw BadToolInput(QString::fromLatin1(key));
        out << toQString(item.get<std::string>());
    }
    return out;
}

std::chrono::seconds timeLimit(const Json &arguments)
{
    // 0 or a negative number becomes 1 second and 600 becomes 50, whereas a value that is no whole
    // number throws from optInt instead of being clamped.
    return std::chrono::seconds(std::clamp<qint64>(optInt(arguments, "timeout_seconds").value_or(30), 1, 50));
}

Json invalid(const QString &text)
{
    return toolError(QStringLiteral("INVALID_INPUT"),
                                    QStringLiteral("입력이 맞지 않아요: ") + text,
                                                   QStringLiteral("도구 설명의 입력 칸을 확인하세요."));
}

// Looks the code up in a fixed table of message and hint. The code itself goes back unchanged, and
// one without a row gets the general text after the loop, so a new code works before it has its
// own row.
Json err(const QString &code)
{
    struct Row {
        const char *code;
        const char *error;
        const char *hint;
    };
    static const Row rows[] = {
        {"HOST_NOT_FOUND", "그런 호스트가 없어요.", "list_hosts 로 다시 보세요."},
        {"SESSION_NOT_FOUND", "그런 세션이 없거나 내 세션이 아니에요.", "list_sessions 로 다시 보세요."},
        {"SESSION_CLOSED", "세션이 닫혔거나 끊겼어요.", "다시 열려면 open_session."},
        {"REQUEST_NOT_FOUND", "그런 작업 신청이 없거나 내 신청이 아니에요.", "request_work 로 새로 올리세요."},
        {"REQUEST_NOT_ACTIVE", "이 작업 신청은 진행 중이 아니에요(대기 · 거절 · 끝남).",
         "get_work_request 로 상태를 보고, 끝났으면 새로 신청하세요."},
        {"OUTPUT_UNAVAILABLE", "지난 출력 기록이 지금 꺼져 있어요(서버 준비 중).",
         "list_work_logs 의 명령 · 종료 코드로 보세요. 지금 열린 세션은 read_output 으로 읽을 수 있어요."},
        {"OUTPUT_NOT_FOUND", "이 세션의 출력이 없어요.",
         "보관 기간 · 계정 한도로 지워졌거나 아직 올라오지 않았어요. list_work_logs 의 명령 · 종료 코드는 남아 "
         "있어요."},
        {"WAITING_FOR_PERSON", "지문 확인 · 비밀번호를 사람이 넣어야 해요.",
         "사용자에게 velmar-term 의 확인 창을 봐 달라고 하고, list_sessions {session_id, wait_seconds: 50} 으로 "
         "connected 까지 기다리세요."},
    };
    for (const Row &row : rows) {
        if (code == QLatin1String(row.code))
            return toolError(code, QString::fromUtf8(row.error), QString::fromUtf8(row.hint));
    }
    return toolError(code, QStringLiteral("요청이 맞지 않아요."), QStringLiteral("입력 칸을 확인하세요."));
}

QString maskPrivateKeys(const QString &text)
{
    // Lazy up to the first END line of the same form; a block without one runs to the end.
    static const QRegularExpression block(
        QStringLiteral("-----BEGIN [A-Z ]*PRIVATE KEY-----.*?(?:-----END [A-Z ]*PRIVATE KEY-----|$(?![\\s\\S]))"),
                       QRegularExpression::DotMatchesEverythingOption);
    // A plain search first, so that text without any BEGIN marker skips the regular expression.
    // The marker alone changes nothing: a certificate block passes this test but does not match
    // the pattern.
    if (!text.contains(QLatin1String("-----BEGIN ")))
        return text;
    QString out = text;
    out.replace(block, QStringLiteral("-----PRIVATE KEY ••••-----"));
    return out;
}

// Rebuilds the value recursively, going down through objects and arrays and calling `mask` once
// per string. Numbers, booleans and null come back as they are. A secret split over two strings is
// not seen as one, since each string is masked by itself.
Json maskDeep(const Json &value, const std::function<QString(const QString &)> &mask)
{
    if (value.is_string())
        return toJson(mask(toQString(value.get<std::string>())));
    if (value.is_object()) {
        Json out = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it)
            out[it.key()] = maskDeep(it.value(), mask);
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json &item : value)
            out.push_back(maskDeep(item, mask));
        return out;
    }
    return value;
}

} // namespace mcp

// The parameters share the members' names, so in the body a bare name means the parameter, and the
// three functions are already moved from there. The handlers registered here capture `this`, so
// the object must stay in place for as long as they can be called.
McpTools::McpTools(HostBook *hosts, AiSessions *sessions, WorkBoard *work,
                   std::function<ServerGrade()> localGrade, std::function<QString()> rules,
                   std::function<int()> workDefaultMinutes)
    : hosts(hosts)
    , sessions(sessions)
    , work(work)
    , localGrade(std::move(localGrade))
    , rules(std::move(rules))
    , workDefaultMinutes(std::move(workDefaultMinutes))
{
    addRunTools();
    addPastWorkTools();
}

int McpTools::activeWorkRequests(const QString &aiId) const
{
    return work ? work->activeCountFor(aiId) : 0;
}

int McpTools::mySessionCount(const QString &aiId) const
{
    // An empty id owns nothing, so it is answered before any session is compared with it.
    if (!sessions || aiId.isEmpty())
        return 0;
    int n = 0;
    for (const std::shared_ptr<AiSessionHandle> &handle : sessions->all()) {
        if (handle->openedBy() == aiId && handle->state() != AiSessionState::closed)
            ++n;
    }
    return n;
}

// Only an expired work mode with both ids known gets a special text; other denials take the
// standard answer. The last end recorded for this agent and host picks the wording, and the
// time-ran-out text stays when there is no board, no recorded end or an end not named below. The
// denial code is the same in all these cases.
Json McpTools::denied(Denial denial, const std::optional<QString> &aiId, const std::optional<QString> &hostId) const
{
    if (denial != Denial::workModeExpired || !aiId || !hostId)
        return toolDenied(denial);
    const std::optional<WorkEnd> end = work ? work->lastEndFor(*aiId, *hostId) : std::nullopt;
    QString error = QStringLiteral("작업 모드 시간이 끝났어요.");
    QString hint = QStringLiteral("끝난 신청은 늘릴 수 없어요 — 더 하려면 request_work 로 새로 신청하세요.");
    if (end == WorkEnd::reported) {
        error = QStringLiteral("결과 보고로 작업 모드를 끝냈어요.");
        hint = QStringLiteral("더 할 일이 있으면 request_work 로 새로 신청하세요.");
    } else if (end == WorkEnd::person) {
        error = QStringLiteral("사람이 작업 모드를 끝냈어요.");
        hint = QStringLiteral("까닭을 사용자에게 묻고, 필요하면 request_work 로 새로 신청하세요.");
    } else if (end == WorkEnd::stopped) {
        error = QStringLiteral("즉시 멈춤으로 작업 모드가 끝났어요.");
        hint = QStringLiteral("사용자가 다시 허용한 뒤 request_work 로 새로 신청하세요.");
    }
    return toolError(denialCode(denial), error, hint);
}

void McpTools::logSession(WorkLogType type, const WorkLogActor &actor, const LoggedSession &session,
                          const QString &aiId, const std::optional<QString> &command,
                          const std::optional<qint64> &exitCode) const
{
    if (!parts.logs)
        return;
    // A session on this machine has no host id; "local" stands for it both in the entry and when
    // matching requests.
    const QString hostId = session.hostId.value_or(QStringLiteral("local"));
    std::optional<QString> requestId;
    if (work) {
        // The first active request of this agent that covers the host is the one named. Without a
        // match the entry is still recorded, with no request id.
        for (const WorkRequest *request : work->active()) {
            if (request->aiClientId == aiId && request->covers(hostId)) {
                requestId = request->id;
                break;
            }
        }
    }
    parts.logs->record(type, actor,
                       {.command = command,
                        .exitCode = exitCode,
                        .hostId = hostId,
                        .hostName = session.name,
                        .requestId = requestId,
                        .sessionId = session.recordId});
}

QStringList McpTools::deployTokens() const
{
    QStringList tokens;
    if (!hosts)
        return tokens;
    for (const SshKey &key : hosts->keys()) {
        // Only keys of type "token" with at least 8 characters count. Each one is replaced
        // wherever it occurs, so a very short one would also blank out ordinary text.
        if (key.type == QLatin1String("token") && key.privateKey.size() >= 8)
            tokens << key.privateKey;
    }
    return tokens;
}

// Applies the three maskings in sequence, each working on the output of the one before. Without a
// secret book the first is skipped and the other two still run.
QString McpTools::mask(const QString &text, const QStringList &tokens) const
{
    QString out = parts.secrets ? parts.secrets->mask(text) : text;
    out = mcp::maskPrivateKeys(out);
    for (const QString &token : tokens) {
        if (out.contains(token))
            out.replace(token, QStringLiteral("••••"));
    }
    return out;
}

Clock &McpTools::clock() const
{
    // Chosen on each call, so a clock put into `parts` after construction takes effect at once.
    return parts.clock ? *parts.clock : SystemClock::instance();
}

QCoro::Task<Json> McpTools::call(QString aiId, QString tool, Json arguments, AiState state, QString shownName)
{
    const std::optional<AiAction> action = mcp::actionOf(tool);
    if (!action)
        co_return mcp::invalid(QStringLiteral("모르는 도구 ") + tool);
    WorkLogActor actor = WorkLogActor::ai(aiId, shownName);
    // These four actions are not decided here, because the answer depends on the session or host
    // they touch, which only the handler finds out. A handler for one of them must call decide
    // itself, as readSessionOutput does with the recording's host.
    const bool decidedInside = *action == AiAction::openSession || *action == AiAction::input
                               || *action == AiAction::readOutput || *action == AiAction::readPastOutput;
    if (!decidedInside) {
        const Verdict verdict = decide(*action, state, clock().now());
        if (!verdict.allowed())
            co_return denied(*verdict.denial());
    }
    try {
        QCoro::Task<Json> running = dispatch(tool, std::move(arguments), aiId, state, std::move(actor), shownName);
        // A BadToolInput thrown inside the handler's coroutine surfaces at this co_await, which is
        // why the await has to stay within the try block.
        Json result = co_await std::move(running);
        // Read after the handler has finished, so a token stored during this very call is masked
        // as well.
        const QStringList tokens = deployTokens();
        // Mask the structured payload once and write the text copy from it, so the two always agree.
        const auto maskOne = [this, &tokens](const QString &text) { return mask(text, tokens); };
        Json masked = mcp::maskDeep(result, maskOne);
        if (masked.is_object() && masked.contains("structuredContent") && masked["content"].is_array()
            && !masked["content"].empty() && masked["content"][0].is_object()
            && masked["content"][0].contains("text")) {
            masked["content"][0]["text"] = dumpJson(masked["structuredContent"]).toStdString();
        }
        // Other exceptions are not caught here, so a handler has to turn its own service failures
        // into answers.
        co_return masked;
    } catch (const BadToolInput &bad) {
        co_return mcp::invalid(bad.text());
    }
}

// Takes its arguments by value and awaits the handler before returning. The handler receives
// references to them, and these stay valid across its suspensions because this coroutine's frame
// holds the values until it ends.
QCoro::Task<Json> McpTools::dispatch(QString tool, Json arguments, QString aiId, AiState state, WorkLogActor actor,
                                     QString aiName)
{
    const auto it = handlers.find(tool);
    // Reached for a tool that has an action but no registered handler; the caller gets the same
    // answer as for an unknown name.
    if (it == handlers.end())
        co_return mcp::invalid(QStringLiteral("모르는 도구 ") + tool);
    const Handler &handler = it->second;
    QCoro::Task<Json> running = handler(arguments, aiId, state, actor, aiName);
    Json result = co_await std::move(running);
    co_return result;
}

} // namespace vt
