/*
 * Turns one line of JSON text from an MCP client into a request object and builds the JSON lines
 * and tool results that go back. RpcRequest::parse rejects text of the wrong shape by throwing;
 * the constructor then pulls out id, method, protocol version and client name, and only marks the
 * request when one of these has the wrong type. The reply builders read what the constructor
 * stored, so every reply carries the id of its own request. Tool outcomes are built separately as
 * payloads, with refusals going through toolDenied, toolError and toolOk in turn. The fixed lists
 * of versions and tool names are built once and shared by reference.
 */
#include "app/mcp/mcp_protocol.h"

namespace vt {

namespace mcp {

// Protocol versions older than the current one, newest first. supportedVersions() appends this
// list as it stands, so the order here carries over to that one.
const QStringList &legacyVersions()
{
    static const QStringList versions{QStringLiteral("2025-11-25"), QStringLiteral("2025-06-18"), QStringLiteral("2025-03-26"), QStringLiteral("2024-11-05")};
    return versions;
}

// The current version followed by the legacy ones, so the first entry is the preferred one.
// Calling legacyVersions() inside the initialiser builds that list first, whichever of the two
// functions is used first. A version added to the legacy list shows up here without a second edit.
const QStringList &supportedVersions()
{
    static const QStringList versions = QStringList{currentVersion} + legacyVersions();
    return versions;
}

// Tool names exactly as they travel in tool calls. They are wire identifiers: clients and the hint
// texts in toolDenied() spell some of them out, so a rename here has to be made there too.
const QStringList &toolNames()
{
    static const QStringList names{
        QStringLiteral("get_status"),
                       QStringLiteral("list_hosts"),
                                      QStringLiteral("get_host"),
                                                     QStringLiteral("link_host_kestrow"),
                                                                    QStringLiteral("list_sessions"),
                                                                                   QStringLiteral("open_session"),
                                                                                                  QStringLiteral("send_input"),
                                                                                                                 QStringLiteral("send_keys"),
                                                                                                                                QStringLiteral("read_output"),
                                                                                                                                               QStringLiteral("wait_output"),
                                                                                                                                                              QStringLiteral("run_command"),
                                                                                                                                                                             QStringLiteral("close_session"),
                                                                                                                                                                                            QStringLiteral("request_work"),
                                                                                                                                                                                                           QStringLiteral("get_work_request"),
                                                                                                                                                                                                                          QStringLiteral("request_more_time"),
                                                                                                                                                                                                                                         QStringLiteral("report_result"),
                                                                                                                                                                                                                                                        QStringLiteral("list_work_logs"),
                                                                                                                                                                                                                                                                       QStringLiteral("read_session_output"),
                                                                                                                                                                                                                                                                                      QStringLiteral("list_secrets"),
                                                                                                                                                                                                                                                                                                     QStringLiteral("generate_secret"),
                                                                                                                                                                                                                                                                                                                    QStringLiteral("write_secrets_file"),
                                                                                                                                                                                                                                                                                                                                   QStringLiteral("upload_files"),
                                                                                                                                                                                                                                                                                                                                                  QStringLiteral("create_deploy_key"),
                                                                                                                                                                                                                                                                                                                                                                 QStringLiteral("install_deploy_key"),
                                                                                                                                                                                                                                                                                                                                                                                QStringLiteral("install_deploy_token"),
                                                                                                                                                                                                                                                                                                                                                                                               QStringLiteral("list_deploy_keys"),
                                                                                                                                                                                                                                                                                                                                                                                                              QStringLiteral("list_dns_records"),
                                                                                                                                                                                                                                                                                                                                                                                                                             QStringLiteral("upsert_dns_record"),
                                                                                                                                                                                                                                                                                                                                                                                                                                            QStringLiteral("delete_dns_record"),
                                                                                                                                                                                                                                                                                                                                                                                                                                                           QStringLiteral("list_tunnels"),
                                                                                                                                                                                                                                                                                                                                                                                                                                                                          QStringLiteral("request_tunnel"),
                                                                                                                                                                                                                                                                                                                                                                                                                                                                                         QStringLiteral("disable_tunnel"),
                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                        QStringLiteral("list_cloud_instances"),
                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                       QStringLiteral("get_zone_summary"),
                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                        };
    return names;
}

// The reply for a line that gave no RpcRequest. It is a free function because RpcRequest::error()
// needs a parsed request to take the id from, and after a throw from parse() there is none.
QString parseErrorLine()
{
    Json reply = Json::object();
    reply["jsonrpc"] = "2.0";
    // JSON-RPC wants the id member present even when the request's id could not be determined, so
    // it is written as null and not left out.
    reply["id"] = nullptr;
    reply["error"] = Json{{"code", parseError}, {"message", "Parse error"}};
    return dumpJsonText(reply);
}

} // namespace mcp

namespace {

// Treats a member that is null like one that is absent, so "params": null passes as a request
// without params. It also guards the lookups that follow: operator[] on a const Json must not be
// used with a missing key, so test with this first. On a value that is not an object, find()
// yields end() and the answer is false.
bool rpcHas(const Json &obj, const char *key)
{
    const auto it = obj.find(key);
    return it != obj.end() && !it->is_null();
}

} // namespace

// Strict entry point: text that is not JSON, a message that is not an object (a batch array
// included), or a params or _meta of the wrong type all end in RpcParseError. Wrong types further
// in, such as a numeric method, do not throw; the constructor marks those, which keeps the
// request's id available.
RpcRequest RpcRequest::parse(const QString &line)
{
    Json message;
    try {
        message = parseJson(line);
    } catch (const JsonReadError &e) {
        // Rethrown as the protocol's own error type, so a caller has one exception to catch for
        // bad JSON and bad shape alike.
        throw RpcParseError(e.what());
    }
    if (!message.is_object())
        throw RpcParseError("not a JSON object");
    // Absent or null params are accepted; only a value of another type, such as an array of
    // positional arguments, is refused.
    if (rpcHas(message, "params")) {
        const Json &params = message["params"];
        if (!params.is_object())
            throw RpcParseError("params is not an object");
        if (rpcHas(params, "_meta") && !params["_meta"].is_object())
            throw RpcParseError("_meta is not an object");
    }
    // The message is moved only after the checks are done, and the params reference into it has
    // gone out of scope by then.
    return RpcRequest(std::move(message));
}

// Lenient counterpart of parse(): it does not throw for a wrong shape but sets m_unanswerable and
// reads on. The order matters: params come before _meta, which lies inside them, and the method
// comes before the client name, whose source depends on it.
RpcRequest::RpcRequest(Json message)
    : m_message(std::move(message))
{
    // Replaced by an empty object so that the lookups below still work. With no id member left,
    // such a message also counts as a notification.
    if (!m_message.is_object()) {
        m_message = Json::object();
        m_unanswerable = true;
    }
    // Params or _meta of the wrong type are skipped here without a mark; for messages that came
    // through parse() this cannot happen.
    if (rpcHas(m_message, "params") && m_message["params"].is_object())
        m_params = m_message["params"];
    if (rpcHas(m_params, "_meta") && m_params["_meta"].is_object())
        m_meta = m_params["_meta"];
    // Uses find() and not rpcHas() because null matters here: a message without id is a
    // notification, while "id": null is a request whose id is null. The id is kept as raw Json, so
    // 7 and "7" stay different when echoed.
    const auto id = m_message.find("id");
    m_notification = id == m_message.end();
    if (!m_notification)
        m_id = *id;

    // A missing or null method leaves m_method at its default without a mark; only a method of
    // another type, such as 5, makes the request unanswerable.
    if (rpcHas(m_message, "method")) {
        if (m_message["method"].is_string())
            m_method = toQString(m_message["method"].get<std::string>());
        else
            m_unanswerable = true;
    }
    // The version is read from the request's own _meta alone. A protocolVersion inside the params
    // of initialize is not picked up here.
    if (rpcHas(m_meta, "io.modelcontextprotocol/protocolVersion")) {
        const Json &v = m_meta["io.modelcontextprotocol/protocolVersion"];
        if (v.is_string())
            m_version = toQString(v.get<std::string>());
        else
            m_unanswerable = true;
    }

    // Client info in _meta wins over the one in params, and the params are looked at only for
    // initialize, so a clientInfo argument of another method is not mistaken for it. The pointer
    // aims into m_meta or m_params, which must stay unchanged until the name has been read.
    const Json *info = nullptr;
    if (rpcHas(m_meta, "io.modelcontextprotocol/clientInfo"))
        info = &m_meta["io.modelcontextprotocol/clientInfo"];
    else if (m_method == QLatin1String("initialize") && rpcHas(m_params, "clientInfo"))
        info = &m_params["clientInfo"];
    if (info) {
        if (!info->is_object()) {
            m_unanswerable = true;
        } else {
            // A title that is not null is preferred to the name, and the choice is final: with
            // title "  " and name "abc", the title is picked, trims to nothing, and no client name
            // is kept.
            const Json *name = rpcHas(*info, "title") ? &(*info)["title"] : nullptr;
            if (!name && info->contains("name"))
                name = &(*info)["name"];
            // A name of the wrong type or one that is blank just leaves the client unnamed; the
            // request stays answerable.
            if (name && name->is_string()) {
                const QString trimmed = toQString(name->get<std::string>()).trimmed();
                if (!trimmed.isEmpty())
                    m_clientName = trimmed;
            }
        }
    }
}

// Builds the success line. The payload must be an object, because its members are copied by key
// into the result; an empty one gives a result with no members of its own.
QString RpcRequest::result(const Json &payload) const
{
    Json result = Json::object();
    if (modern())
        result["resultType"] = "complete";
    // Copied after resultType is set, so a payload that brings its own resultType replaces
    // "complete".
    for (auto it = payload.begin(); it != payload.end(); ++it)
        result[it.key()] = it.value();
    Json reply = Json::object();
    reply["jsonrpc"] = "2.0";
    reply["id"] = m_id;
    reply["result"] = std::move(result);
    return dumpJsonText(reply);
}

// Builds the failure line for the request as a whole. A tool that ran into trouble is reported
// through toolError() instead, which travels inside a normal result.
QString RpcRequest::error(int code, const QString &message, const std::optional<Json> &data) const
{
    Json error = Json::object();
    error["code"] = code;
    error["message"] = toStd(message);
    // The data member is left out when nothing was given; an optional that holds a null Json is
    // still written, as "data": null.
    if (data)
        error["data"] = *data;
    Json reply = Json::object();
    reply["jsonrpc"] = "2.0";
    reply["id"] = m_id;
    reply["error"] = std::move(error);
    return dumpJsonText(reply);
}

// Carries the payload twice: as serialised text for clients that read only content, and as
// structured data for those that can use it. Both come from the same payload, so they cannot
// disagree.
Json toolOk(const Json &payload)
{
    Json result = Json::object();
    // The inner braces hold key and value pairs and so become an object; Json::array is spelled
    // out to make the outer level a list with that one item.
    result["content"] = Json::array({Json{{"type", "text"}, {"text", dumpJson(payload).toStdString()}}});
    result["structuredContent"] = payload;
    return result;
}

// Wraps code, error and hint with toolOk() and then flags the result, so an agent reads a failure
// from the same places as a success. The code is for programs, the error says what happened and
// the hint says what to do next.
Json toolError(const QString &code, const QString &error, const QString &hint)
{
    Json payload = Json::object();
    payload["code"] = toStd(code);
    payload["error"] = toStd(error);
    payload["hint"] = toStd(hint);
    Json result = toolOk(payload);
    // Set only on failures; a result from toolOk() alone has no isError member.
    result["isError"] = true;
    return result;
}

// Turns a refusal into a tool error whose hint tells the agent how to go on: wait for the person,
// have them act, or file a request with a named tool.
Json toolDenied(Denial denial)
{
    QString error;
    QString hint;
    // There is no default branch, so a compiler that checks enum switches can point out a new
    // Denial without texts. Such a value would still get its code below, but with an empty error
    // and hint.
    switch (denial) {
    case Denial::notPaired:
        error = QStringLiteral("짝을 맺지 않은 AI 예요.");
        hint = QStringLiteral("velmar-term 화면의 짝짓기 창에서 허용받으세요.");
        break;
    case Denial::stopped:
        error = QStringLiteral("사람이 즉시 멈춤을 걸었어요.");
        hint = QStringLiteral("사용자가 「다시 허용」할 때까지 입력할 수 없어요. 이유를 묻고 기다리세요.");
        break;
    case Denial::vaultLocked:
        error = QStringLiteral("로그인 · 보관함이 열려 있지 않아요.");
        hint = QStringLiteral("사용자가 로그인하고 복구 키를 넣어야 해요.");
        break;
    // This case and the next differ in the way out: without work mode the agent has to file
    // request_work, while after it ran out request_more_time is offered as well.
    case Denial::workModeRequired:
        error = QStringLiteral("이 서버 등급에서는 작업 모드가 필요해요.");
        hint = QStringLiteral("request_work 로 작업 신청을 올리세요(운영 수칙).");
        break;
    case Denial::workModeExpired:
        error = QStringLiteral("작업 모드 시간이 끝났어요.");
        hint = QStringLiteral("request_more_time 또는 새 작업 신청을 올리세요.");
        break;
    case Denial::inputHeld:
        error = QStringLiteral("입력권이 다른 쪽(사람 · 다른 AI)에 있어요.");
        hint = QStringLiteral("사용자가 돌려줄 때까지 기다리세요.");
        break;
    }
    return toolError(denialCode(denial), error, hint);
}

} // namespace vt
