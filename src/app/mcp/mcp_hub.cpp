/*
 * Serves MCP clients that reach the app through a transport, and keeps track of which of them a
 * person has paired. Transport events add and remove entries in the connection map, and a received
 * line runs through onLine, handle and, for a tool call, call, which passes the work to the tools
 * object. Pairing runs beside this: pair queues askOnce, which recognises the executable or puts
 * the question to the user. The paired list is an in-memory copy of the store, reloaded after
 * changes, while connections carry their own copy of their pairing. Work that suspends takes a run
 * token first and checks it before touching the hub again.
 */
#include "app/mcp/mcp_hub.h"

#include "app/logs/work_log_book.h"
#include "app/mcp/mcp_protocol.h"
#include "domain/async/detached.h"
#include "domain/build_config.h"
#include "domain/ports/clock.h"
#include "domain/ports/paired_ai_store.h"
#include "domain/rules/identifiers.h"
#include "domain/rules/utf16_cut.h"

#include <QLoggingCategory>

#include <algorithm>

namespace vt {

Q_LOGGING_CATEGORY(lcMcpHub, "vt.app.mcp.hub")

namespace {

const QString uriRules = QStringLiteral("velmar-term://rules");
const QString uriGuide = QStringLiteral("velmar-term://guide");
const QString uriPermissions = QStringLiteral("velmar-term://permissions");

Json mcpCapabilities()
{
    return Json{{"tools", Json{{"listChanged", true}}}, {"resources", Json::object()}};
}

Json mcpServerInfo()
{
    Json info = Json::object();
    info["name"] = toStd(McpHub::serverName());
    info["version"] = buildconfig::appVersion;
    return info;
}

Json jsonTextList(const QStringList &list)
{
    Json out = Json::array();
    for (const QString &s : list)
        out.push_back(toStd(s));
    return out;
}

// Only modern requests get these fields. Lists go out as "public" and resource text as "private";
// server/discover writes the same two fields itself, whatever the request.
void addCacheHints(Json &payload, const RpcRequest &request, const char *scope)
{
    if (!request.modern())
        return;
    payload["ttlMs"] = 0;
    payload["cacheScope"] = scope;
}

// All three values must agree, so a program replaced by a new build at the same path has another
// hash, does not match, and leads to a new question.
bool sameExecutable(const ExecInfo &info, const PairedAi &ai)
{
    return info.path == ai.exePath && info.sha256 == ai.sha256 && info.team == ai.team;
}

} // namespace

// Prefers the stored pairing, then the name the client announced, then the last part of the
// program path: "/opt/bin/foo" shows as "foo". A missing path, or one ending in a slash, shows as
// "AI".
QString McpConnection::shownName() const
{
    if (paired)
        return paired->shownName();
    if (clientName)
        return *clientName;
    const QString program = peer.parent.path ? peer.parent.path->section(QLatin1Char('/'), -1) : QString();
    return program.isEmpty() ? QStringLiteral("AI") : program;
}

McpHub::McpHub(McpTransport &transport, PairedAiStore &store, std::function<McpHubState()> status, QObject *parent)
    : QObject(parent)
    , m_transport(transport)
    , m_store(store)
    , m_status(std::move(status))
{
}

McpHub::~McpHub()
{
    // Coroutines still suspended hold tokens of this run; once it has ended they return on
    // resuming instead of using members that no longer exist.
    m_life.end();
}

// The URIs are the constants that resources/read accepts, so a new resource has to be added both
// here and in that check.
Json McpHub::resourceList()
{
    const auto resource = [](const QString &uri, const char *name, const QString &title, const QString &description) {
        Json r = Json::object();
        r["uri"] = toStd(uri);
        r["name"] = name;
        r["title"] = toStd(title);
        r["description"] = toStd(description);
        r["mimeType"] = "text/markdown";
        return r;
    };
    return Json::array({
        resource(
            uriRules, "rules",
            QStringLiteral("운영 수칙"),
                QStringLiteral("사람이 정한 운영 수칙 — 연결하면 먼저 읽고 따른다(안내 · 실제로 막는 것은 권한).")),
            resource(
                uriGuide, "guide",
                QStringLiteral("도구 안내"),
                    QStringLiteral("무엇을 하려면 어느 도구를 쓰나 · 세션 상태와 기다리기 · 클라우드는 읽기만 — get_status 의 "
                                "guide 와 같은 글.")),
                resource(
                    uriPermissions, "permissions",
                    QStringLiteral("권한"),
                        QStringLiteral("등급표 · 이 기기 등급 · 작업 모드 기본 · 최대 시간 · AI 용 계정이 있는 호스트 · AI 가 할 수 "
                                "없는 일.")),
                });
}

QCoro::Task<> McpHub::start()
{
    // The paired list is loaded before the transport starts, because onEvent matches a client
    // against it at the moment the connection opens. A store failure is logged and startup goes
    // on.
    const RunToken alive = m_life.token();
    try {
        auto reloading = reloadPaired();
        co_await reloading;
    } catch (...) {
        qCWarning(lcMcpHub).noquote() << QStringLiteral("짝 목록 읽기 실패: ")
                                                        + describeException(std::current_exception());
    }
    if (!alive)
        co_return;
    // Guards against a second start() connecting the slot again, which would handle every event
    // twice. Connecting before the transport starts means that events sent during its startup are
    // received.
    if (!m_listening) {
        m_listening = true;
        connect(&m_transport, &McpTransport::received, this, &McpHub::onEvent);
    }
    std::optional<McpTransportStart> started;
    QString failure;
    try {
        auto starting = m_transport.start();
        started = co_await starting;
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    if (!alive)
        co_return;
    // A start that returns may still carry an error of its own beside the helper path. A start
    // that threw leaves `started` empty, and the exception text becomes the error.
    if (started) {
        m_helperPath = started->helperPath;
        m_startError = started->error;
    } else {
        m_startError = failure;
    }
    if (m_startError)
        qCWarning(lcMcpHub).noquote() << QStringLiteral("MCP 시작 실패: ") + *m_startError;
    Q_EMIT changed();
}

// Replaces the whole list at once. If the store throws, the exception reaches the caller and
// m_paired keeps its old content.
QCoro::Task<> McpHub::reloadPaired()
{
    const RunToken alive = m_life.token();
    auto reading = m_store.all();
    const std::vector<PairedAi> stored = co_await reading;
    if (!alive)
        co_return;
    m_paired = QList<PairedAi>(stored.begin(), stored.end());
}

QCoro::Task<> McpHub::forgetAll()
{
    const RunToken alive = m_life.token();
    // The store is cleared first; if that throws, neither the list nor the connections are
    // touched.
    auto clearing = m_store.clear();
    co_await clearing;
    if (!alive)
        co_return;
    m_paired.clear();
    // The map is emptied before the loop, so nothing that runs while a connection is closed can
    // change the map being walked, and a later McpClosed for these ids finds no entry. The
    // explicit clear is needed because a moved-from map has unspecified content.
    const auto connections = std::move(m_connections);
    m_connections.clear();
    for (const auto &[id, connection] : connections) {
        connection->closed->complete();
        m_transport.close(id);
    }
    Q_EMIT changed();
}

QCoro::Task<> McpHub::rename(QString aiId, QString text)
{
    const auto entry =
        std::find_if(m_paired.cbegin(), m_paired.cend(), [&](const PairedAi &ai) { return ai.id == aiId; });
    if (entry == m_paired.cend())
        co_return;
    // A copy, because reloadPaired replaces m_paired during the waits below and the iterator would
    // not survive that.
    PairedAi renamed = *entry;
    const QString trimmed = text.trimmed();
    // Text that is blank after trimming removes the display name; "  Bob " is stored as "Bob".
    renamed.displayName = trimmed.isEmpty() ? std::nullopt : std::optional(leftWholeChars(trimmed, maxDisplayName));
    const RunToken alive = m_life.token();
    auto storing = m_store.put(renamed);
    co_await storing;
    if (!alive)
        co_return;
    auto reloading = reloadPaired();
    co_await reloading;
    if (!alive)
        co_return;
    // Connections hold copies of their pairing, so the reloaded list alone would leave them
    // showing the old name.
    for (const auto &[id, connection] : m_connections)
        if (connection->paired && connection->paired->id == aiId)
            connection->paired = renamed;
    Q_EMIT changed();
}

QCoro::Task<> McpHub::unpair(QString aiId)
{
    const auto entry =
        std::find_if(m_paired.cbegin(), m_paired.cend(), [&](const PairedAi &ai) { return ai.id == aiId; });
    // Logged while the entry is still in the list, since its name is gone after the reload. An
    // unknown id skips only the log entry; the removal below still runs.
    if (entry != m_paired.cend() && logs)
        logs->record(WorkLogType::unpair, WorkLogActor::person(), WorkLogFields{.summary = entry->shownName()});
    const RunToken alive = m_life.token();
    auto removing = m_store.remove(aiId);
    co_await removing;
    if (!alive)
        co_return;
    auto reloading = reloadPaired();
    co_await reloading;
    if (!alive)
        co_return;
    // Matches are collected first because erasing inside the range loop would invalidate its
    // iterator. The shared pointers also keep each connection alive between its erase and the last
    // use of it.
    std::vector<std::shared_ptr<McpConnection>> cut;
    for (const auto &[id, connection] : m_connections)
        if (connection->paired && connection->paired->id == aiId)
            cut.push_back(connection);
    for (const std::shared_ptr<McpConnection> &connection : cut) {
        m_connections.erase(connection->id);
        m_transport.close(connection->id);
        connection->closed->complete();
    }
    Q_EMIT changed();
}

// Cuts connections but keeps their pairings stored, so a recognised program is paired again when
// it reconnects. Unknown ids are skipped, as is the second 5 in {5, 5}, and the signal goes out
// once for the whole batch.
void McpHub::disconnect(const QList<qint64> &ids)
{
    bool any = false;
    for (const qint64 id : ids) {
        const auto it = m_connections.find(id);
        if (it == m_connections.end())
            continue;
        const std::shared_ptr<McpConnection> connection = it->second;
        // Erased before the transport closes it, so a McpClosed event for this id finds nothing
        // and does not signal a second time.
        m_connections.erase(it);
        m_transport.close(id);
        connection->closed->complete();
        any = true;
    }
    if (any)
        Q_EMIT changed();
}

QList<std::shared_ptr<const McpConnection>> McpHub::connections() const
{
    QList<std::shared_ptr<const McpConnection>> list;
    for (const auto &[id, connection] : m_connections)
        list.append(connection);
    return list;
}

// Gives one row per pairing, not per connection: two connections of one AI and one of another make
// two rows. Unpaired connections are left out.
QList<QPair<QString, QString>> McpHub::connectedAis() const
{
    QList<QPair<QString, QString>> list;
    QStringList seen;
    for (const auto &[id, connection] : m_connections) {
        if (!connection->paired || seen.contains(connection->paired->id))
            continue;
        seen << connection->paired->id;
        list.append({connection->paired->id, connection->shownName()});
    }
    return list;
}

std::optional<QString> McpHub::nameOf(const std::optional<QString> &id) const
{
    if (!id)
        return std::nullopt;
    for (const PairedAi &ai : m_paired)
        if (ai.id == *id)
            return ai.shownName();
    // Covers interpreter clients, whose pairing askOnce puts on the connection without storing it,
    // so the list above does not contain them.
    for (const auto &[key, connection] : m_connections)
        if (connection->paired && connection->paired->id == *id)
            return connection->shownName();
    return std::nullopt;
}

// Compares the object as well as the id, so work begun for an old connection does not reach a
// newer one under the same id.
bool McpHub::isLive(const std::shared_ptr<McpConnection> &connection) const
{
    const auto it = m_connections.find(connection->id);
    return it != m_connections.end() && it->second == connection;
}

Instant McpHub::now() const
{
    return clock ? clock->now() : Instant::systemNow();
}

QString McpHub::guide() const
{
    return tools ? tools->guide() : QString();
}

std::optional<PairedAi> McpHub::match(const ExecInfo &info) const
{
    // One interpreter serves every script, so its clients are never recognised.
    if (info.interpreter())
        return std::nullopt;
    for (const PairedAi &ai : m_paired)
        if (sameExecutable(info, ai))
            return ai;
    return std::nullopt;
}

void McpHub::onEvent(const McpTransportEvent &event)
{
    if (const auto *opened = std::get_if<McpOpened>(&event)) {
        // A peer that fails this check never enters the map, so its lines take the unknown-id path
        // below and get no answer.
        if (!opened->peer.helperOk) {
            m_transport.close(opened->id);
            return;
        }
        auto connection = std::make_shared<McpConnection>(opened->id, opened->peer);
        connection->paired = match(connection->peer.parent);
        m_connections[opened->id] = connection;
        Q_EMIT changed();
    } else if (const auto *line = std::get_if<McpLine>(&event)) {
        const auto it = m_connections.find(line->id);
        // The coroutine can outlive both the map entry and the hub, so it gets a guarded hub
        // pointer and shares ownership of the connection. A line for an unknown id is still
        // reported as handled.
        if (it != m_connections.end())
            detach(onLine(QPointer<McpHub>(this), it->second, line->line), lcMcpHub());
        else
            m_transport.handled(line->id);
    } else if (const auto *closed = std::get_if<McpClosed>(&event)) {
        const auto it = m_connections.find(closed->id);
        // Already removed by disconnect, unpair or forgetAll, which have signalled the change
        // themselves.
        if (it == m_connections.end())
            return;
        const std::shared_ptr<McpConnection> connection = it->second;
        m_connections.erase(it);
        // askOnce hands this completer to the prompt, so an open question can learn that its
        // client has gone.
        connection->closed->complete();
        Q_EMIT changed();
    }
}

QCoro::Task<> McpHub::onLine(QPointer<McpHub> self, std::shared_ptr<McpConnection> connection, QString line)
{
    // However the line ends (answered, ignored, dropped, failed), the carrier hears it once, so
    // the client's next lines come in only as fast as these are dealt with.
    struct Handled {
        QPointer<McpHub> hub;
        qint64 id;
        ~Handled()
        {
            if (hub)
                hub->m_transport.handled(id);
        }
    };
    // Lives in the coroutine frame, so it reports after the reply has been sent, and also on every
    // early return below.
    const Handled handled{self, connection->id};
    std::optional<RpcRequest> parsed;
    try {
        parsed = RpcRequest::parse(line);
    } catch (const RpcParseError &) {
        self->m_transport.send(connection->id, mcp::parseErrorLine());
        co_return;
    }
    // Refers to `parsed` in this coroutine's frame, which stays in place while handle is
    // suspended; handle takes the request by reference and depends on that.
    const RpcRequest &request = *parsed;
    // Leaves before the pairing step, so such a line cannot raise a question.
    if (request.unanswerable() || !request.method())
        co_return;
    // A request without a name keeps the earlier one, and an unchanged name sends no signal.
    if (request.clientName() && request.clientName() != connection->clientName) {
        connection->clientName = request.clientName();
        Q_EMIT self->changed();
    }
    // The first message of a new client, a notification included, puts up the pairing question;
    // while it is open, later lines neither ask again nor start waits of their own.
    if (!connection->paired && !connection->denied && !connection->pairing)
        detach(self->pair(connection).then([](bool) {}), lcMcpHub(), QStringLiteral("짝짓기 실패: "));
    if (request.isNotification())
        co_return;

    const RunToken alive = self->m_life.token();
    QString reply;
    try {
        auto handling = self->handle(connection, request);
        reply = co_await handling;
    } catch (...) {
        // The connection stays open and its later requests are answered.
        qCWarning(lcMcpHub).noquote() << QStringLiteral("MCP 요청 처리 실패: ")
                                                        + describeException(std::current_exception());
        if (!alive)
            co_return;
        // The client gets only a generic message; the details stay in the log.
        reply = request.error(mcp::internalError, QStringLiteral("Internal error"));
    }
    // The hub may have ended or the connection may have been cut during the wait; the reply is
    // then dropped.
    if (alive && self && self->isLive(connection))
        self->m_transport.send(connection->id, reply);
}

// Routes one request by method name. Discovery, initialize, ping and the lists are answered
// without pairing; reading a resource and calling a tool depend on it.
QCoro::Task<QString> McpHub::handle(std::shared_ptr<McpConnection> connection, const RpcRequest &request)
{
    // Checked ahead of every method, but only when the request states a version; one without a
    // version passes.
    if (const std::optional<QString> &version = request.version();
        version && *version != mcp::currentVersion && !mcp::legacyVersions().contains(*version)) {
        co_return request.error(
            mcp::unsupportedVersion,
            QStringLiteral("Unsupported protocol version"),
                           Json{{"supported", jsonTextList(mcp::supportedVersions())}, {"requested", toStd(*version)}});
    }
    const QString method = request.method().value_or(QString());
    const Json &params = request.params();

    if (method == QLatin1String("server/discover")) {
        Json payload = Json::object();
        payload["supportedVersions"] = jsonTextList(mcp::supportedVersions());
        payload["capabilities"] = mcpCapabilities();
        payload["_meta"] = Json{{"io.modelcontextprotocol/serverInfo", mcpServerInfo()}};
        payload["instructions"] = toStd(guide());
        payload["ttlMs"] = 0;
        payload["cacheScope"] = "public";
        co_return request.result(payload);
    }
    if (method == QLatin1String("initialize")) {
        const std::optional<QString> asked = json::textOrNone(params, "protocolVersion");
        Json payload = Json::object();
        // A listed legacy version is echoed back. A missing or unlisted one gets the first entry,
        // so the legacy list must not be empty.
        payload["protocolVersion"] =
            toStd(asked && mcp::legacyVersions().contains(*asked) ? *asked : mcp::legacyVersions().first());
        payload["capabilities"] = mcpCapabilities();
        payload["serverInfo"] = mcpServerInfo();
        payload["instructions"] = toStd(guide());
        co_return request.result(payload);
    }
    if (method == QLatin1String("ping"))
        co_return request.result(Json::object());
    if (method == QLatin1String("resources/list")) {
        Json payload = Json{{"resources", resourceList()}};
        addCacheHints(payload, request, "public");
        co_return request.result(payload);
    }
    if (method == QLatin1String("resources/read")) {
        const Json &uriValue = json::memberOrNull(params, "uri");
        const QString uri = uriValue.is_string() ? toQString(uriValue.get<std::string>()) : QString();
        // Comes before the permission check, so an unknown URI reads as not found even for an
        // unpaired client. The value is echoed as received, whatever its JSON type.
        if (!uriValue.is_string() || (uri != uriRules && uri != uriGuide && uri != uriPermissions))
            co_return request.error(mcp::resourceNotFound, QStringLiteral("Resource not found"),
                                                                          Json{{"uri", uriValue}});
        const McpHubState status = state();
        const Verdict verdict = decide(
            AiAction::readResources, AiState{connection->paired.has_value(), status.stopped, status.vaultOpen}, now());
        // Reuses the structured content of a refused tool call, so a denial has the same details
        // on both routes.
        if (const std::optional<Denial> denial = verdict.denial())
            co_return request.error(mcp::denied, denialCode(*denial), toolDenied(*denial)["structuredContent"]);
        Json content = Json::object();
        content["uri"] = toStd(uri);
        content["mimeType"] = "text/markdown";
        content["text"] = toStd(tools ? tools->resourceText(uri) : QString());
        Json payload = Json{{"contents", Json::array({content})}};
        addCacheHints(payload, request, "private");
        co_return request.result(payload);
    }
    if (method == QLatin1String("tools/list")) {
        Json payload = Json{{"tools", tools ? tools->toolDefs() : Json::array()}};
        addCacheHints(payload, request, "public");
        co_return request.result(payload);
    }
    if (method == QLatin1String("tools/call")) {
        const Json &nameValue = json::memberOrNull(params, "name");
        const QString name = nameValue.is_string() ? toQString(nameValue.get<std::string>()) : QString();
        // An unknown name is a protocol error, whereas a refusal from call comes back as an
        // ordinary result.
        if (!nameValue.is_string() || !mcp::toolNames().contains(name)) {
            // An absent name reads "null"; any other value as its JSON text.
            const QString shown = nameValue.is_string() ? name : dumpJsonText(nameValue);
            co_return request.error(mcp::invalidParams, QStringLiteral("Unknown tool: ") + shown);
        }
        const Json &arguments = json::memberOrNull(params, "arguments");
        // Missing or null arguments become an empty object below; an array such as [1, 2] or a
        // plain string is refused.
        if (!arguments.is_null() && !arguments.is_object())
            co_return request.error(mcp::invalidParams, QStringLiteral("arguments must be an object"));
        auto calling = call(connection, name, arguments.is_null() ? Json::object() : arguments);
        const Json result = co_await calling;
        co_return request.result(result);
    }
    co_return request.error(mcp::methodNotFound, QStringLiteral("Method not found: ") + method);
}

Json McpHub::statusPayload(const McpConnection &connection) const
{
    const McpHubState status = state();
    Json payload = Json::object();
    const bool paired = connection.paired.has_value();
    payload["paired"] = paired;
    // Overwritten by the first state that holds: paired, question open, refused. onLine starts
    // pairing before handle runs, so an unpaired client's first get_status usually reads
    // "waiting".
    QString pairing = QStringLiteral("not_paired");
    QString hint = QStringLiteral("velmar-term 화면의 짝짓기 창에서 허용받으세요.");
    if (paired) {
        pairing = QStringLiteral("paired");
    } else if (connection.pairing) {
        pairing = QStringLiteral("waiting");
        hint = QStringLiteral("사용자가 velmar-term 앱에 뜬 짝짓기 창에서 허용하면 get_status 를 다시 부르세요.");
    } else if (connection.denied) {
        pairing = QStringLiteral("denied");
        hint = QStringLiteral(
            "사용자가 이 연결의 짝짓기를 거절했어요. 까닭을 묻고, 다시 하려면 이 MCP 연결을 다시 시작하세요.");
    }
    payload["pairing"] = toStd(pairing);
    if (!paired)
        payload["hint"] = toStd(hint);
    payload["app_version"] = buildconfig::appVersion;
    payload["vault_open"] = status.vaultOpen;
    payload["stopped"] = status.stopped;
    // Both counts are kept per pairing id, so they are zero for an unpaired client or when no
    // tools are set.
    payload["my_sessions"] = paired && tools ? tools->mySessionCount(connection.paired->id) : 0;
    payload["active_work_requests"] = paired && tools ? tools->activeWorkRequests(connection.paired->id) : 0;
    payload["this_mac_grade"] = toStd(status.thisMachineGrade);
    payload["guide"] = toStd(guide());
    return payload;
}

QCoro::Task<Json> McpHub::call(std::shared_ptr<McpConnection> connection, QString tool, Json arguments)
{
    // Answered ahead of the pairing wait, so a client can poll its state while the question is
    // still open.
    if (tool == QLatin1String("get_status"))
        co_return toolOk(statusPayload(*connection));
    const RunToken alive = m_life.token();
    // Usually joins the question that onLine has just started and holds this call until it is
    // settled. A refused connection is not asked again.
    if (!connection->paired && !connection->denied) {
        auto pairing = pair(connection);
        co_await pairing;
        if (!alive)
            co_return toolDenied(Denial::notPaired);
    }
    // Read after the wait, because the stop switch or the vault may have changed while the user
    // was deciding.
    const McpHubState status = state();
    const AiState aiState{connection->paired.has_value(), status.stopped, status.vaultOpen};
    // Tests the connection itself rather than the result of pair, which also covers a connection
    // refused earlier.
    if (!connection->paired || !tools)
        co_return toolDenied(Denial::notPaired);
    auto calling = tools->call(connection->paired->id, tool, std::move(arguments), aiState, connection->shownName());
    Json result = co_await calling;
    co_return result;
}

// Keeps one question per connection: the first caller queues it, later callers wait for the same
// result. After the awaits it uses only locals and the connection, so it needs no token check.
QCoro::Task<bool> McpHub::pair(std::shared_ptr<McpConnection> connection)
{
    if (connection->pairing) {
        // Its own reference keeps the completer alive when the first caller resets
        // connection->pairing.
        std::shared_ptr<Completer<bool>> pending = connection->pairing;
        auto waiting = pending->wait();
        const bool result = co_await waiting;
        co_return result;
    }
    auto pending = std::make_shared<Completer<bool>>();
    // Set before the first suspension, so a line arriving during the wait sees the open question.
    connection->pairing = pending;
    bool result = false;
    try {
        QPointer<McpHub> self(this);
        auto queued = m_pairingQueue.run<bool>([self, connection] { return askOnce(self, connection); });
        result = co_await queued;
    } catch (...) {
        qCWarning(lcMcpHub).noquote() << QStringLiteral("짝짓기 실패: ") + describeException(std::current_exception());
        // A failure counts as not paired but leaves `denied` unset, so the client's next line can
        // raise the question again.
        result = false;
    }
    // Cleared before completing, so waiters that resume do not find a finished question still
    // marked as open.
    if (connection->pairing == pending)
        connection->pairing.reset();
    pending->complete(result);
    co_return result;
}

QCoro::Task<bool> McpHub::askOnce(QPointer<McpHub> self, std::shared_ptr<McpConnection> connection)
{
    // Time may have passed in the queue, and a client that has left by then is not worth a
    // question.
    if (!self || !self->isLive(connection))
        co_return false;
    const ExecInfo info = connection->peer.parent;
    // Matched again because another connection of the same program may have been allowed since
    // this one opened.
    if (std::optional<PairedAi> known = self->match(info)) {
        connection->paired = std::move(known);
        Q_EMIT self->changed();
        co_return true;
    }
    // A pairing records path and hash, so without them, or without a prompt to ask through, the
    // client is refused unasked.
    if (!info.path || !info.sha256 || !self->prompt) {
        connection->denied = true;
        Q_EMIT self->changed();
        co_return false;
    }
    const QString name = connection->clientName.value_or(info.path->section(QLatin1Char('/'), -1));
    const RunToken alive = self->m_life.token();
    auto asking = self->prompt->ask(name, connection->closed, info);
    const bool allowed = co_await asking;
    // An answer for a client that has left changes nothing: it is neither paired nor marked as
    // refused.
    if (!alive || !self || !self->isLive(connection))
        co_return false;
    if (!allowed) {
        connection->denied = true;
        Q_EMIT self->changed();
        co_return false;
    }
    const PairedAi ai{newUuidV4(),  name,      std::nullopt,    *info.path,
                      *info.sha256, info.team, info.identifier, self->now()};
    if (self->logs)
        self->logs->record(WorkLogType::pair, WorkLogActor::ai(ai.id, ai.name), WorkLogFields{.summary = ai.exePath});
    // The pairing stays on this connection alone and is not stored, because match ignores
    // interpreters; the next connection is asked again.
    if (info.interpreter()) {
        connection->paired = ai;
        Q_EMIT self->changed();
        co_return true;
    }
    // One stored pairing per executable path.
    const QList<PairedAi> before = self->m_paired;
    // Walks a copy because m_paired can be replaced during the awaits. If a program at one path
    // was updated, its entry with the old hash goes here before the new one is stored.
    for (const PairedAi &old : before) {
        if (old.exePath == ai.exePath) {
            auto removing = self->m_store.remove(old.id);
            co_await removing;
            if (!alive)
                co_return false;
        }
    }
    auto storing = self->m_store.put(ai);
    co_await storing;
    if (!alive)
        co_return false;
    auto reloading = self->reloadPaired();
    co_await reloading;
    if (!alive || !self)
        co_return false;
    // The asking connection gets its pairing here too, together with other open connections of the
    // same program, so those need no question of their own.
    for (const auto &[id, live] : self->m_connections)
        if (!live->paired && sameExecutable(live->peer.parent, ai))
            live->paired = ai;
    Q_EMIT self->changed();
    co_return true;
}

} // namespace vt
