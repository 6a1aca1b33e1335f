// The host and cloud tools: saved hosts and their Kestrow links, DNS records and tunnels of the
// linked Cloudflare accounts, EC2 instances of the linked AWS accounts, zone analytics, and the
// status of git host-key requests. Changes that reach the outside world are only filed on a
// request board for the person; the handlers keep no state between calls.

#include "app/cloud/cf_dashboard.h"
#include "app/cloud/cf_zone_book.h"
#include "app/cloud/dns_request_board.h"
#include "app/cloud/ec2_book.h"
#include "app/cloud/ssh_opening_book.h"
#include "app/hosts/host_book.h"
#include "app/logs/work_log_book.h"
#include "app/mcp/mcp_protocol.h"
#include "app/mcp/mcp_tools.h"
#include "app/terminal/host_key_board.h"
#include "app/tunnel/preview_book.h"
#include "app/tunnel/tunnel_request_board.h"
#include "domain/async/completer.h"
#include "domain/async/detached.h"
#include "domain/models/kestrow_ref.h"
#include "domain/ports/ai_sessions.h"
#include "domain/ports/aws_api.h"
#include "domain/ports/clock.h"
#include "domain/rules/ec2_rules.h"
#include "domain/rules/host_query.h"
#include "domain/rules/identifiers.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>

namespace vt {

namespace hostcloud {

namespace {

// Answers an agent's calls about hosts and linked cloud accounts, each as its own coroutine
// returning one JSON value. Reads go to the books held in McpTools, and a missing book gives an
// empty list or an error. DNS changes, new tunnels and turning off a tunnel that an AI did not
// open end in a request id with state pending; a Kestrow link and an AI-opened tunnel are changed
// directly. addHostCloudTools puts the handlers in the table, with handler copying the arguments
// into each coroutine. hostKeyStatus stands apart as a plain function for callers to use.
Q_LOGGING_CATEGORY(lcHostTools, "vt.app.mcp.hosttools")

using namespace std::chrono_literals;

// How long list_cloud_instances waits for the very first EC2 refresh before it answers with
// whatever the book holds.
constexpr auto firstRefreshWait = 40s;
// Seconds. A larger wait_seconds is cut down to this in hostKeyStatus, not refused.
constexpr qint64 longestHostKeyWait = 50;
// The most rows one `list_hosts` answer holds (about 35 KB of JSON).
constexpr qsizetype longestHostList = 100;

// The shared answer for when freshRecords gives nothing, which means the read failed. A zone
// without records is an empty list and does not come here.
Json unreachable()
{
    return toolError(QStringLiteral("CLOUDFLARE_UNREACHABLE"),
        QStringLiteral("Cloudflare 에서 읽지 못했어요."),
                       QStringLiteral("토큰 권한(Zone › DNS) · 네트워크를 사람에게 확인해 달라고 하세요."));
}

Json tunnelsOff()
{
    return toolError(
        QStringLiteral("TUNNELS_UNAVAILABLE"),
                       QStringLiteral("터널을 쓸 수 없어요."),
                                      QStringLiteral("사람이 「클라우드 › 터널링」에서 Cloudflare 를 연결해요."));
}

// ---- hosts

Json hostRow(const McpTools &tools, const Host &host)
{
    Json row = Json::object();
    row["host_id"] = toStd(host.id);
    row["name"] = toStd(host.name);
    row["group"] = toStd(tools.hosts->groupPath(host.groupId));
    row["tags"] = toJson(host.tags);
    row["grade"] = toStd(serverGradeWireName(host.grade));
    row["address"] = toStd(host.address);
    row["port"] = host.port;
    row["has_ai_account"] = host.aiAccount.has_value();
    row["memo"] = toStd(host.memo);
    row["kestrow"] = host.kestrow ? host.kestrow->toJson() : Json(nullptr);
    return row;
}

QCoro::Task<Json> listHosts(McpTools *tools, Json arguments)
{
    const QStringList tags = mcp::list(arguments, "tags");
    const std::optional<QString> query = mcp::optStr(arguments, "query");
    const std::optional<QString> grade = mcp::optStr(arguments, "grade");
    const std::optional<QString> group = mcp::optStr(arguments, "group");
    Json rows = Json::array();
    // Without a host book the answer is an empty list, not an error, whereas get_host and
    // link_host_kestrow answer HOST_NOT_FOUND.
    if (!tools->hosts)
        co_return toolOk(Json{{"hosts", rows}});
    // Tags are folded into the search text as # words, so one HostQuery does the matching: query
    // "web" with tags prod and db becomes "web #prod #db".
    QStringList words{query.value_or(QString())};
    for (const QString &tag : tags)
        words << QLatin1Char('#') + tag;
    const HostQuery search(words.join(QLatin1Char(' ')));
    qsizetype matched = 0;
    for (const Host &host : tools->hosts->hosts()) {
        const QString path = tools->hosts->groupPath(host.groupId);
        if (!search.matches(host, path))
            continue;
        if (grade && serverGradeWireName(host.grade) != *grade)
            continue;
        // A group takes in its subgroups. The separator is part of the prefix test, so "Shop"
        // matches "Shop" and "Shop › Web" but not "Shopping".
        if (group && path != *group && !path.startsWith(*group + QStringLiteral(" › ")))
            continue;
        // Counting goes on after the list is full, so total is the real number of matches: 250
        // matches give 100 rows and a total of 250.
        if (++matched <= longestHostList)
            rows.push_back(hostRow(*tools, host));
    }
    Json answer{{"hosts", rows}};
    // A book of thousands would be more than an agent can read in one answer: it gets the first
    // ones, the count and how to narrow them.
    if (matched > longestHostList) {
        answer["total"] = matched;
        answer["more"] = toStd(QStringLiteral("%1개 중 %2개만 보여요 — query · tags · grade · group 으로 좁혀 보세요.")
                                   .arg(matched)
                                   .arg(longestHostList));
    }
    co_return toolOk(answer);
}

QCoro::Task<Json> getHost(McpTools *tools, Json arguments, QString aiId)
{
    const QString id = mcp::reqStr(arguments, "host_id");
    const std::optional<Host> host = tools->hosts ? tools->hosts->host(id) : std::nullopt;
    if (!host)
        co_return mcp::err(QStringLiteral("HOST_NOT_FOUND"));
    Json row = hostRow(*tools, *host);
    if (host->aiAccount)
        row["ai_account_username"] = toStd(host->aiAccount->username);
    Json users = Json::array();
    if (tools->sessions) {
        // Shows who is working on the host right now; closed sessions are left out. A session id
        // is given only for the caller's own sessions, and other users appear just as a kind of
        // owner.
        for (const std::shared_ptr<AiSessionHandle> &session : tools->sessions->all()) {
            if (session->hostId() != host->id || session->state() == AiSessionState::closed)
                continue;
            const std::optional<QString> opener = session->openedBy();
            Json user = Json::object();
            if (opener == aiId)
                user["session_id"] = toStd(session->sessionId());
            // A session without an opener belongs to the person. The empty case is tested first
            // because the next test dereferences opener.
            user["owner"] = !opener ? "person" : *opener == aiId ? "me" : "other_ai";
            users.push_back(std::move(user));
        }
    }
    row["in_use_by"] = std::move(users);
    co_return toolOk(row);
}

// Sets, replaces or clears the Kestrow link of a host. An empty project clears it, while a missing
// or non-string project is bad input, so a forgotten argument cannot wipe a link.
QCoro::Task<Json> linkKestrow(McpTools *tools, Json arguments, WorkLogActor actor)
{
    const QString id = mcp::reqStr(arguments, "host_id");
    const std::optional<Host> host = tools->hosts ? tools->hosts->host(id) : std::nullopt;
    if (!host)
        co_return mcp::err(QStringLiteral("HOST_NOT_FOUND"));
    // Looked up by hand because the empty text has a meaning of its own here and must be told
    // apart from an absent key.
    const auto project = arguments.find("project");
    if (project == arguments.end() || !project->is_string())
        throw BadToolInput(QStringLiteral("project"));
    const QString projectText = toQString(project->get<std::string>());
    std::optional<KestrowRef> link;
    if (!projectText.isEmpty()) {
        if (!isKestrowId(projectText))
            throw BadToolInput(QStringLiteral("project 꼴(글자 · 숫자 · - _ . · 64자까지)"));
        const std::optional<QString> env = mcp::optStr(arguments, "env");
        if (!env || !isKestrowId(env))
            throw BadToolInput(QStringLiteral("env(환경 번호 ENV-n)"));
        // A link built here always carries an env, which the answer at the end relies on when it
        // dereferences link->env.
        link = KestrowRef{projectText, env, std::nullopt};
    }
    // Setting the link the host already has, or clearing one that is not there, saves nothing and
    // logs nothing but gives the same answer.
    if (link != host->kestrow) {
        Host::Changes changes;
        changes.kestrow = link;
        // The flag goes with the value because an empty link alone cannot tell clearing from
        // leaving the field as it was.
        changes.setKestrow = true;
        QCoro::Task<> saving = tools->hosts->saveHost(host->copyWith(changes));
        co_await saving;
        if (tools->parts.logs) {
            // When link is empty, the old one must exist, since the two were found to differ; the
            // log then names the link that was removed. host is a copy taken before the save, so
            // it still holds the old value.
            const KestrowRef logged = link ? *link : *host->kestrow;
            const QString summary = link ? QString(QStringLiteral("Kestrow 짝 ") + link->toString())
                                         : QString(QStringLiteral("Kestrow 짝 지움 (") + logged.toString() + u')');
            tools->parts.logs->record(
                WorkLogType::kestrowLink, actor,
                {.hostId = host->id, .hostName = host->name, .kestrow = logged, .summary = summary});
        }
    }
    Json shown = link ? Json{{"project", toStd(link->project)}, {"env", toStd(*link->env)}} : Json(nullptr);
    co_return toolOk(Json{{"host_id", toStd(host->id)}, {"kestrow", shown}});
}

// ---- DNS

Json dnsRow(const CfDnsRecord &record, bool withId = true)
{
    Json row = Json::object();
    if (withId)
        row["record_id"] = toStd(record.id);
    row["type"] = toStd(record.type);
    row["name"] = toStd(record.name);
    row["content"] = toStd(record.content);
    row["proxied"] = record.proxied;
    row["ttl"] = record.ttl;
    row["locked"] = record.byTunnel();
    return row;
}

// The zone an agent names, or the failure to answer.
struct ZoneLookup {
    // Exactly one of the two is meaningful: with a target, failure is null JSON; without one,
    // failure is the finished answer to return as it is.
    std::optional<CfZoneTarget> target;
    Json failure;
};

// Takes arguments by reference, unlike the tool coroutines. That works because its callers hold
// the JSON in their own frames and await this task at once; a detached call would need a copy.
QCoro::Task<ZoneLookup> zoneOf(McpTools *tools, const Json &arguments)
{
    if (!tools->parts.zones) {
        ZoneLookup none{std::nullopt, toolError(QStringLiteral("ZONE_NOT_FOUND"),
                                          QStringLiteral("Cloudflare 계정이 없어요."),
                                                         QStringLiteral("사람이 「클라우드 › 계정」에서 연결해요."))};
        co_return none;
    }
    const QString name = mcp::reqStr(arguments, "zone");
    QCoro::Task<std::optional<CfZoneTarget>> finding = tools->parts.zones->zoneNamed(name);
    std::optional<CfZoneTarget> target = co_await finding;
    if (!target) {
        ZoneLookup none{
            std::nullopt,
            toolError(QStringLiteral("ZONE_NOT_FOUND"),
                                     QStringLiteral("그런 존이 없거나 쓸 수 없어요."),
                                                    QStringLiteral("get_zone_summary 의 zone 이름으로 다시 보세요."))};
        co_return none;
    }
    ZoneLookup found{std::move(target), Json()};
    co_return found;
}

// The zone's records read again now; none when they cannot be read.
QCoro::Task<std::optional<std::vector<CfDnsRecord>>> freshRecords(McpTools *tools, CfZoneTarget target)
{
    std::optional<std::vector<CfDnsRecord>> records;
    try {
        QCoro::Task<std::vector<CfDnsRecord>> reading = tools->parts.zones->freshRecords(std::move(target));
        records = co_await reading;
    } catch (const std::exception &failure) {
        qCInfo(lcHostTools) << "DNS 레코드를 읽지 못했어요:" << failure.what();
    }
    co_return records;
}

QCoro::Task<Json> listDns(McpTools *tools, Json arguments)
{
    QCoro::Task<ZoneLookup> finding = zoneOf(tools, arguments);
    ZoneLookup zone = co_await finding;
    if (!zone.target)
        co_return zone.failure;
    QCoro::Task<std::optional<std::vector<CfDnsRecord>>> reading = freshRecords(tools, *zone.target);
    const std::optional<std::vector<CfDnsRecord>> records = co_await reading;
    if (!records)
        co_return unreachable();
    Json rows = Json::array();
    for (const CfDnsRecord &record : *records)
        rows.push_back(dnsRow(record));
    co_return toolOk(Json{{"zone", toStd(zone.target->zone.name)}, {"records", rows}});
}

// The full record name for a name an agent gives inside `zone`.
QString fullRecordName(const QString &given, const QString &zone)
{
    const QString name = given.trimmed().toLower();
    const QString root = zone.toLower();
    if (name == QLatin1String("@"))
        return root;
    if (name == root || name.endsWith(QLatin1Char('.') + root))
        return name;
    return name + QLatin1Char('.') + root;
}

// Checks a record to create or change against the zone as it is now, then files a request; the
// record itself is not written here. A record that already has the wanted values is answered with
// changed false and no request.
QCoro::Task<Json> upsertDns(McpTools *tools, Json arguments, QString aiId, QString aiName)
{
    QCoro::Task<ZoneLookup> finding = zoneOf(tools, arguments);
    ZoneLookup zone = co_await finding;
    if (!zone.target)
        co_return zone.failure;
    if (!tools->parts.dns)
        co_return mcp::err(QString());
    // Applied to the full lower-case name, so the zone's own part is covered too. "*.example.com"
    // and "_dmarc.example.com" pass; a name that starts with a hyphen or a dot does not.
    static const QRegularExpression namePattern(QStringLiteral("^[a-z0-9*_]([a-z0-9_.-]*[a-z0-9])?$"));
    const QString name = fullRecordName(mcp::reqStr(arguments, "name"), zone.target->zone.name);
    if (!namePattern.match(name).hasMatch())
        throw BadToolInput(QStringLiteral("name"));
    const QString type = mcp::reqStr(arguments, "type");
    static const QStringList types{QStringLiteral("A"), QStringLiteral("AAAA"), QStringLiteral("CNAME"),
                                                                                               QStringLiteral("TXT")};
    if (!types.contains(type))
        throw BadToolInput(QStringLiteral("type(A · AAAA · CNAME · TXT)"));
    const QString content = mcp::reqStr(arguments, "content").trimmed();
    // Only the JSON value true turns the proxy on; the text "true" counts as false. For TXT the
    // flag is dropped without an error.
    const bool proxied = arguments.value("proxied", Json()) == Json(true) && type != QLatin1String("TXT");
    // A missing ttl becomes 1, which stands for automatic. Besides that, 60 to 86400 seconds are
    // accepted, both ends included, so 59 is refused.
    const qint64 ttl = mcp::optInt(arguments, "ttl").value_or(1);
    if (ttl != 1 && (ttl < 60 || ttl > 86400))
        throw BadToolInput(QStringLiteral("ttl(1 = 자동 · 60 ~ 86400)"));
    const std::optional<QString> reason = mcp::optStr(arguments, "reason");

    // Read after the arguments have passed, so bad input costs no call to Cloudflare. The fresh
    // copy is what the lock test, the no-change test and the before part of the request are based
    // on.
    QCoro::Task<std::optional<std::vector<CfDnsRecord>>> reading = freshRecords(tools, *zone.target);
    const std::optional<std::vector<CfDnsRecord>> records = co_await reading;
    if (!records)
        co_return unreachable();
    // Matched on full name and type but not on content, so new content for an existing record is
    // filed as a change to that record and not as an addition.
    const auto existing = std::find_if(records->begin(), records->end(), [&](const CfDnsRecord &record) {
        return record.name == name && record.type == type;
    });
    const bool found = existing != records->end();
    if (found && existing->byTunnel()) {
        co_return toolError(QStringLiteral("RECORD_LOCKED"),
                                           QStringLiteral("이 기기 터널이 만든 레코드라 AI 는 바꿀 수 없어요."),
                                                          QStringLiteral("사람이 「클라우드 › 터널링」에서 바꿔요."));
    }
    if (found && existing->content == content && existing->proxied == proxied && existing->ttl == ttl)
        co_return toolOk(Json{{"changed", false}, {"record", dnsRow(*existing)}});

    CfDnsRecord after;
    after.type = type;
    after.name = name;
    after.content = content;
    // The tool has no comment argument, so the existing comment is carried over; otherwise an edit
    // of the content would drop it.
    after.comment = found ? existing->comment : std::nullopt;
    after.ttl = ttl;
    after.proxied = proxied;
    after.proxiable = true;
    // The existing record goes along as the before state, and an empty optional marks a new one.
    // The request id is what the agent uses to follow the decision.
    const QString id = tools->parts.dns
                           ->submit(aiId, aiName, found ? std::optional<CfDnsRecord>(*existing) : std::nullopt,
                                    reason.value_or(QString()), *zone.target, after)
                           .requestId;
    const Json before = found ? dnsRow(*existing) : Json(nullptr);
    co_return toolOk(Json{{"request_id", toStd(id)},
                          {"state", "pending"},
                          {"change", Json{{"before", before}, {"after", dnsRow(after, false)}}}});
}

// Files the removal of one record, named by id because a name and type may be shared by several.
// The record must be in a fresh read of the zone, so an id from an old list is answered with
// RECORD_NOT_FOUND.
QCoro::Task<Json> deleteDns(McpTools *tools, Json arguments, QString aiId, QString aiName)
{
    QCoro::Task<ZoneLookup> finding = zoneOf(tools, arguments);
    ZoneLookup zone = co_await finding;
    if (!zone.target)
        co_return zone.failure;
    if (!tools->parts.dns)
        co_return mcp::err(QString());
    const QString recordId = mcp::reqStr(arguments, "record_id");
    const std::optional<QString> reason = mcp::optStr(arguments, "reason");
    QCoro::Task<std::optional<std::vector<CfDnsRecord>>> reading = freshRecords(tools, *zone.target);
    const std::optional<std::vector<CfDnsRecord>> records = co_await reading;
    if (!records)
        co_return unreachable();
    const auto record =
        std::find_if(records->begin(), records->end(), [&](const CfDnsRecord &r) { return r.id == recordId; });
    if (record == records->end()) {
        co_return toolError(QStringLiteral("RECORD_NOT_FOUND"),
                                           QStringLiteral("그런 레코드가 없어요."),
                                                          QStringLiteral("list_dns_records 로 다시 보세요."));
    }
    if (record->byTunnel()) {
        co_return toolError(QStringLiteral("RECORD_LOCKED"),
                                           QStringLiteral("이 기기 터널이 만든 레코드라 AI 는 지울 수 없어요."),
                                                          QStringLiteral("사람이 「클라우드 › 터널링」에서 지워요."));
    }
    // No after record is passed, which is what sets a removal apart from the change filed by
    // upsertDns. The answer mirrors this with after as null.
    const QString id =
        tools->parts.dns->submit(aiId, aiName, *record, reason.value_or(QString()), *zone.target).requestId;
    co_return toolOk(Json{{"request_id", toStd(id)},
                          {"state", "pending"},
                          {"change", Json{{"before", dnsRow(*record)}, {"after", nullptr}}}});
}

// ---- tunnels

QString previewStatusWireName(PreviewStatus status)
{
    switch (status) {
    case PreviewStatus::off:
        return QStringLiteral("off");
    case PreviewStatus::working:
        return QStringLiteral("working");
    case PreviewStatus::on:
        return QStringLiteral("on");
    case PreviewStatus::portSilent:
        return QStringLiteral("port_silent");
    case PreviewStatus::tunnelDown:
        return QStringLiteral("tunnel_down");
    case PreviewStatus::failed:
        break;
    }
    return QStringLiteral("failed");
}

QString previewUrl(const Preview &preview)
{
    return QUrl(preview.url()).toString(QUrl::FullyEncoded);
}

// True only when the tunnel board and the lookup callback are both present and the callback says
// so. In every other case the tunnel is treated as the person's, which leads disableTunnel to ask
// first.
bool openedByAi(const McpTools &tools, const QString &previewId)
{
    return tools.parts.tunnels && tools.tunnelOpenedByAi && tools.tunnelOpenedByAi(previewId);
}

QCoro::Task<Json> listTunnels(McpTools *tools)
{
    // Without a preview book the answer holds an empty list and no connected key; with one,
    // connected is given even if the list is empty. The problem key appears only on tunnels that
    // have one.
    PreviewBook *previews = tools->parts.previews;
    Json rows = Json::array();
    if (!previews)
        co_return toolOk(Json{{"tunnels", rows}});
    for (const Preview &preview : previews->previews()) {
        Json row = Json::object();
        row["tunnel_id"] = toStd(preview.id);
        row["name"] = toStd(preview.name);
        row["url"] = toStd(previewUrl(preview));
        row["port"] = preview.port;
        row["enabled"] = preview.enabled;
        row["status"] = toStd(previewStatusWireName(previews->statusOf(preview)));
        if (const std::optional<PreviewFailure> problem = previews->problemOf(preview.id))
            row["problem"] = toStd(toString(problem->problem));
        row["opened_by_ai"] = openedByAi(*tools, preview.id);
        rows.push_back(std::move(row));
    }
    co_return toolOk(Json{{"connected", previews->connected()}, {"tunnels", rows}});
}

// Files a request to open name.zone on a local port. An existing tunnel on another port is
// refused, an enabled one on the same port is answered as unchanged, and a disabled one on the
// same port goes on to a new request.
QCoro::Task<Json> requestTunnel(McpTools *tools, Json arguments, QString aiId, QString aiName)
{
    PreviewBook *previews = tools->parts.previews;
    // Opening needs a live Cloudflare connection as well as both books. disableTunnel leaves out
    // the connected test.
    if (!previews || !tools->parts.tunnels || !previews->connected())
        co_return tunnelsOff();
    // An empty name is the zone root, which only the person may publish: answered with the rule.
    const QString name = mcp::optStr(arguments, "name").value_or(QString()).trimmed().toLower();
    if (name.isEmpty() || !validPreviewName(name))
        throw BadToolInput(QStringLiteral("name(한 단계 이름 — 영문 소문자 · 숫자 · - · 도메인 루트는 사람만)"));
    const std::optional<qint64> port = mcp::optInt(arguments, "port");
    if (!port || *port < 1 || *port > 65535)
        throw BadToolInput(QStringLiteral("port(1 ~ 65535)"));
    const QString zoneName = mcp::reqStr(arguments, "zone");
    const std::optional<QString> reason = mcp::optStr(arguments, "reason");
    QCoro::Task<std::optional<CfZone>> finding = previews->activeZone(zoneName);
    const std::optional<CfZone> zone = co_await finding;
    if (!zone) {
        co_return toolError(QStringLiteral("ZONE_NOT_FOUND"),
            QStringLiteral("터널에 쓸 수 있는 존이 아니에요."),
                           QStringLiteral("list_dns_records · get_zone_summary 의 zone 이름을 보거나 사람에게 "
                                           "물어보세요."));
    }
    // Taken after the zone lookup has been awaited, so tunnels added or changed during the wait
    // are seen.
    const QList<Preview> all = previews->previews();
    const auto existing = std::find_if(all.begin(), all.end(), [&](const Preview &preview) {
        // The same name in another zone is a different host name, so the zone id is part of the
        // match.
        return preview.name == name && preview.zoneId == zone->id;
    });
    if (existing != all.end() && existing->port != *port) {
        co_return toolError(QStringLiteral("TUNNEL_EXISTS"),
            existing->hostname()
                + QStringLiteral(" 는 이미 포트 ") + QString::number(existing->port)
                    + QStringLiteral(" 로 있어요."),
                                     QStringLiteral("포트 고치기는 사람이 「클라우드 › 터널링」에서 해요."));
    }
    if (existing != all.end() && existing->enabled) {
        co_return toolOk(Json{{"changed", false},
                              {"tunnel_id", toStd(existing->id)},
                              {"url", toStd(previewUrl(*existing))},
                              {"port", existing->port}});
    }
    const QString host = name + QLatin1Char('.') + zone->name;
    // The board answers a pending twin of this agent's request instead of filing a second one.
    const QString id = tools->parts.tunnels
                           ->submit(aiId, aiName, host, false, int(*port), std::nullopt, reason.value_or(QString()),
                                    name, *zone)
                           .id;
    co_return toolOk(Json{{"request_id", toStd(id)},
                          {"state", "pending"},
                          {"url", toStd(QStringLiteral("https://") + host)}, {"port", *port}});
}

// Takes one of two ways: a tunnel opened by an AI is turned off at once, and one the person opened
// becomes a request on the board. A tunnel that is already off needs neither and is answered with
// changed false.
QCoro::Task<Json> disableTunnel(McpTools *tools, Json arguments, WorkLogActor actor, QString aiId, QString aiName)
{
    PreviewBook *previews = tools->parts.previews;
    if (!previews || !tools->parts.tunnels)
        co_return tunnelsOff();
    const QString id = mcp::reqStr(arguments, "tunnel_id");
    const std::optional<QString> reason = mcp::optStr(arguments, "reason");
    const QList<Preview> all = previews->previews();
    const auto preview = std::find_if(all.begin(), all.end(), [&](const Preview &p) { return p.id == id; });
    if (preview == all.end()) {
        co_return toolError(QStringLiteral("TUNNEL_NOT_FOUND"), QStringLiteral("그런 터널이 없어요."), QStringLiteral("list_tunnels 로 다시 보세요."));
    }
    if (!preview->enabled)
        co_return toolOk(Json{{"state", "off"}, {"changed", false}, {"tunnel_id", toStd(id)}});
    if (openedByAi(*tools, id)) {
        // Copied so that the call and the answer after the wait work on the same values, whatever
        // happens to the book's list meanwhile.
        const Preview target = *preview;
        QCoro::Task<> turning = previews->disable(target, actor);
        co_await turning;
        if (tools->forgetAiTunnel)
            tools->forgetAiTunnel(id);
        // The outcome is read from the book once the call has returned, since disable gives no
        // result of its own. A problem held for this tunnel makes the answer an error.
        if (const std::optional<PreviewFailure> problem = previews->problemOf(id)) {
            co_return toolError(
                QStringLiteral("TUNNEL_FAILED"),
                               QStringLiteral("터널을 끄지 못했어요: ") + toString(problem->problem),
                                              QStringLiteral("사용자에게 「클라우드 › 터널링」을 봐 달라고 하세요."));
        }
        co_return toolOk(Json{{"state", "off"}, {"tunnel_id", toStd(id)}, {"url", toStd(previewUrl(target))}});
    }
    // The true argument marks a request to turn off, where requestTunnel passes false. The preview
    // goes along as the tunnel to act on.
    const QString requestId = tools->parts.tunnels
                                  ->submit(aiId, aiName, preview->hostname(), true, preview->port, *preview,
                                           reason.value_or(QString()))
                                  .id;
    co_return toolOk(Json{{"request_id", toStd(requestId)},
                          {"state", "pending"},
                          {"hint", "사람이 켠 터널이라 AI 패널 카드에서 확인이 필요해요. get_work_request "
                                   "{request_id, wait_seconds: 50} 로 기다리세요."}});
}

// ---- EC2

QString awsWhy(AwsFailureKind kind)
{
    switch (kind) {
    case AwsFailureKind::invalidKey:
        return QStringLiteral("AWS 키가 맞지 않아요");
    case AwsFailureKind::clockSkew:
        return QStringLiteral("이 기기의 시각이 어긋났어요");
    case AwsFailureKind::forbidden:
        return QStringLiteral("그 계정 키에 권한이 없어요");
    case AwsFailureKind::regionOff:
        return QStringLiteral("그 리전이 켜져 있지 않아요");
    case AwsFailureKind::offline:
        return QStringLiteral("AWS 에 닿지 않아요");
    case AwsFailureKind::throttled:
    case AwsFailureKind::other:
        break;
    }
    return QStringLiteral("AWS 가 거절했어요");
}

// Completes done on success and on failure alike, so a refresh that fails early releases listCloud
// at once instead of holding it for the full wait. The exception is then thrown on for the
// detached runner to log.
QCoro::Task<> refreshThen(Ec2Book *ec2, std::shared_ptr<Completer<void>> done)
{
    try {
        QCoro::Task<> refreshing = ec2->refresh();
        co_await refreshing;
    } catch (...) {
        done->complete();
        throw;
    }
    done->complete();
}

// The filter must already be trimmed and in lower case. It may be the shown name, the account
// number with or without hyphens, or the link id: "1234-5678-9012" is compared as 123456789012.
bool accountMatches(const AwsAccountLink &account, const std::optional<QString> &filter)
{
    if (!filter)
        return true;
    QString digits = *filter;
    digits.remove(QLatin1Char('-'));
    return account.shownName().toLower() == *filter || account.accountId == digits || account.id == *filter;
}

// Lists instances from the book's last refresh and waits only if there has never been one.
// Accounts that could not be read appear under errors, so a short list can be told from a failed
// one.
QCoro::Task<Json> listCloud(McpTools *tools, Json arguments)
{
    std::optional<QString> filter = mcp::optStr(arguments, "account");
    const std::optional<QString> region = mcp::optStr(arguments, "region");
    const std::optional<QString> query = mcp::optStr(arguments, "query");
    Ec2Book *ec2 = tools->parts.ec2;
    if (!ec2 || !ec2->hasAccounts()) {
        co_return toolOk(Json{{"instances", Json::array()},
                              {"hint", "AWS 계정이 연결돼 있지 않아요 — 사람이 velmar-term 의 클라우드 › 계정에서 "
                                       "연결해요(AI 는 못 해요)."}});
    }
    // refreshedAt is empty until a first refresh has been recorded. Later calls skip this block
    // and answer from the held rows without asking AWS.
    if (!ec2->refreshedAt()) {
        // The first refresh may take long; after the wait the tool answers with what is held.
        auto done = std::make_shared<Completer<void>>();
        const std::unique_ptr<ClockTimer> timer =
            tools->clock().schedule(firstRefreshWait, [done] { done->complete(); });
        detach(refreshThen(ec2, done), lcHostTools(), QStringLiteral("EC2 목록을 읽지 못했어요: "));
        QCoro::Task<> waiting = done->wait();
        co_await waiting;
    }
    if (filter)
        filter = filter->trimmed().toLower();

    Json instances = Json::array();
    bool unsaved = false;
    // The account argument stays empty because accountMatches does that filtering, with the same
    // rule as for the errors further down. Region and query are left to the book.
    for (const Ec2Row &row : ec2->rows(std::nullopt, region, query.value_or(QString()))) {
        if (!accountMatches(row.account, filter))
            continue;
        const AwsInstance &instance = row.instance;
        const std::optional<Host> host = ec2->hostOf(instance);
        std::optional<SshOpening> opening;
        if (tools->parts.openings)
            opening = tools->parts.openings->of(instance.id);
        Json item = Json::object();
        item["account"] = toStd(row.account.shownName());
        item["region"] = toStd(instance.region);
        item["instance_id"] = toStd(instance.id);
        item["name"] = toStd(instance.shownName());
        item["state"] = toStd(instance.state);
        item["public_ip"] = instance.publicIp ? Json(toStd(*instance.publicIp)) : Json(nullptr);
        // An instance with no saved host gets port 22 and a grade worked out from the instance
        // itself; a saved host's own settings win. Such rows have a null host_id, and one of them
        // is enough to add the hint.
        item["ssh_port"] = host ? host->port : 22;
        item["grade"] = toStd(serverGradeWireName(host ? host->grade : ec2Grade(instance)));
        item["host_id"] = host ? Json(toStd(host->id)) : Json(nullptr);
        item["ssh_open_until"] = opening ? Json(toStd(opening->closeAt.toIso())) : Json(nullptr);
        unsaved = unsaved || !host;
        instances.push_back(std::move(item));
    }

    Json errors = Json::array();
    const std::vector<AwsAccountLink> &accounts = ec2->accounts();
    for (const auto &[key, failure] : ec2->errors()) {
        // Error keys are a link id and a region joined by a slash: "link1/ap-northeast-2" splits
        // into "link1" and "ap-northeast-2". The last slash is used, so the region is what follows
        // it.
        const qsizetype slash = key.lastIndexOf(QLatin1Char('/'));
        const QString linkId = key.left(slash);
        const auto account =
            std::find_if(accounts.begin(), accounts.end(), [&](const AwsAccountLink &a) { return a.id == linkId; });
        // An error whose account link is no longer in the list is skipped, as there is no name to
        // show for it. The region filter does not apply to errors.
        if (account == accounts.end() || !accountMatches(*account, filter))
            continue;
        const QString shown = account->shownName();
        errors.push_back(Json{
            {"account", toStd(shown)}, {"region", toStd(key.mid(slash + 1))}, {"error", toStd(awsWhy(failure.kind))}});
    }

    Json out{{"instances", std::move(instances)}};
    if (!errors.empty())
        out["errors"] = std::move(errors);
    if (unsaved) {
        out["hint"] = "host_id 가 null 인 인스턴스는 아직 접속 정보(사용자 · 키)가 없어요 — 사람이 velmar-term 의 "
                      "클라우드 › EC2 에서 정하면 생겨요.";
    }
    co_return toolOk(out);
}

// ---- zone analytics

double ratio(std::int64_t part, std::int64_t whole)
{
    if (whole == 0)
        return 0;
    return std::round(double(part) / double(whole) * 1000.0) / 1000.0;
}

QString analyticsWhy(CloudflareFailureKind kind)
{
    switch (kind) {
    case CloudflareFailureKind::unauthorized:
        return QStringLiteral("Cloudflare 토큰이 맞지 않아요");
    case CloudflareFailureKind::forbidden:
        return QStringLiteral("토큰에 Analytics 읽기 권한이 없어요");
    case CloudflareFailureKind::offline:
        return QStringLiteral("Cloudflare 에 닿지 않아요");
    case CloudflareFailureKind::other:
        break;
    }
    return QStringLiteral("Cloudflare 가 거절했어요");
}

// Gives one row per zone for the last day or week. The period is required to be "24h" or "7d" and
// is checked before the dashboard is looked at, so a wrong one is reported even when no account is
// linked.
QCoro::Task<Json> zoneSummary(McpTools *tools, Json arguments)
{
    const QString periodText = mcp::reqStr(arguments, "period");
    CfPeriod period = CfPeriod::day;
    if (periodText == QLatin1String("7d"))
        period = CfPeriod::week;
    else if (periodText != QLatin1String("24h"))
        throw BadToolInput(QStringLiteral("period ") + periodText);
    std::optional<QString> filter = mcp::optStr(arguments, "zone");
    if (!tools->parts.dashboard)
        co_return toolOk(Json{{"zones", Json::array()}});
    if (filter)
        filter = filter->trimmed().toLower();

    QCoro::Task<std::vector<CfZoneSummary>> reading = tools->parts.dashboard->summary(period);
    const std::vector<CfZoneSummary> summary = co_await reading;
    Json rows = Json::array();
    for (const CfZoneSummary &entry : summary) {
        // The filter has been trimmed and lowered above, so the comparison ignores case. It needs
        // the full zone name; a part of it matches nothing.
        if (filter && entry.zone.zone.name.toLower() != *filter)
            continue;
        Json row = Json::object();
        row["account"] = toStd(entry.zone.account.shownName());
        row["zone"] = toStd(entry.zone.zone.name);
        // Figures win over an error, and a plan that does not keep the period wins over a failed
        // read. An entry with none of these has neither figures nor an error key.
        if (entry.stats) {
            const CfZoneStats &stats = *entry.stats;
            row["requests"] = stats.requests;
            row["cached_ratio"] = ratio(stats.cachedRequests, stats.requests);
            row["bytes"] = stats.bytes;
            row["threats"] = stats.threats;
            row["status_5xx_ratio"] = ratio(stats.errors5xx, stats.requests);
        } else if (!entry.allowed) {
            row["error"] = "요금제가 이 기간의 지표를 보관하지 않아요";
        } else if (entry.error) {
            row["error"] = toStd(analyticsWhy(entry.error->kind));
        }
        // Comes from the zone book, not the dashboard. An unknown level, or no zone book, is shown
        // as false, so false does not prove that the mode is off.
        const std::optional<CfSecurityLevel> level =
            tools->parts.zones ? tools->parts.zones->levelOf(entry.zone.zone.id) : std::nullopt;
        row["under_attack"] = level && level->underAttack();
        rows.push_back(std::move(row));
    }
    Json out{{"period", toStd(periodText)}, {"zones", std::move(rows)}};
    // Tests the list before filtering, so the hint to link an account appears only when there are
    // no zones at all and not when the filter matched none.
    if (summary.empty()) {
        out["hint"] = "쓸 수 있는 존이 없어요 — 사람이 velmar-term 의 클라우드 › 계정에서 Cloudflare 를 연결해요(AI 는 "
                      "못 해요).";
    }
    co_return toolOk(out);
}

// A pointer and copies only: the handlers' references die with the frame's call.
template<typename Run>
McpTools::Handler handler(Run run)
{
    // Adapts the common handler signature: the state is dropped, and the arguments are copied so
    // that the coroutine can take them over by move.
    return [run](const Json &arguments, const QString &aiId, const AiState &, const WorkLogActor &actor,
                 const QString &aiName) { return run(Json(arguments), aiId, actor, aiName); };
}

} // namespace

} // namespace hostcloud

namespace mcp {

// Fills the handler table. Each lambda names the parts its tool needs: the agent's id and name for
// those that file requests, the actor for those that write to the log.
void addHostCloudTools(McpTools &tools)
{
    using namespace hostcloud;
    // The stored handlers keep this pointer after the function has returned, so tools must stay at
    // the same address while they are in use. The add lambda holds a reference but is used only
    // during this call.
    McpTools *t = &tools;
    const auto add = [&tools](const char *name, McpTools::Handler run) {
        tools.handlers[QString::fromLatin1(name)] = std::move(run);
    };
    add("list_hosts", handler([t](Json a, const QString &, const WorkLogActor &, const QString &) {
            return listHosts(t, std::move(a));
        }));
    add("get_host", handler([t](Json a, const QString &aiId, const WorkLogActor &, const QString &) {
            return getHost(t, std::move(a), aiId);
        }));
    add("link_host_kestrow", handler([t](Json a, const QString &, const WorkLogActor &actor, const QString &) {
            return linkKestrow(t, std::move(a), actor);
        }));
    add("list_dns_records", handler([t](Json a, const QString &, const WorkLogActor &, const QString &) {
            return listDns(t, std::move(a));
        }));
    add("upsert_dns_record", handler([t](Json a, const QString &aiId, const WorkLogActor &, const QString &name) {
            return upsertDns(t, std::move(a), aiId, name);
        }));
    add("delete_dns_record", handler([t](Json a, const QString &aiId, const WorkLogActor &, const QString &name) {
            return deleteDns(t, std::move(a), aiId, name);
        }));
    add("list_tunnels",
        handler([t](Json, const QString &, const WorkLogActor &, const QString &) { return listTunnels(t); }));
    add("request_tunnel", handler([t](Json a, const QString &aiId, const WorkLogActor &, const QString &name) {
            return requestTunnel(t, std::move(a), aiId, name);
        }));
    add("disable_tunnel",
        handler([t](Json a, const QString &aiId, const WorkLogActor &actor, const QString &name) {
            return disableTunnel(t, std::move(a), actor, aiId, name);
        }));
    add("list_cloud_instances", handler([t](Json a, const QString &, const WorkLogActor &, const QString &) {
            return listCloud(t, std::move(a));
        }));
    add("get_zone_summary", handler([t](Json a, const QString &, const WorkLogActor &, const QString &) {
            return zoneSummary(t, std::move(a));
        }));
}

// Reports the state of one host-key request and can wait a while for the person's decision. If
// time runs out the answer is pending, and the agent may simply ask again.
QCoro::Task<Json> hostKeyStatus(McpTools *tools, Json arguments, QString aiId)
{
    const QString id = reqStr(arguments, "request_id");
    HostKeyBoard *board = tools->parts.hostKeys;
    const HostKeyRequest *request = board ? board->byId(id) : nullptr;
    // A request of another agent gets the same answer as one that does not exist, so its existence
    // is not given away.
    if (!request || request->aiId != aiId)
        co_return err(QStringLiteral("REQUEST_NOT_FOUND"));
    // Values outside the range are moved to its ends: 120 becomes 50 and -5 becomes 0. Zero, also
    // the default, answers at once.
    const qint64 wait =
        std::clamp<qint64>(optInt(arguments, "wait_seconds").value_or(0), 0, hostcloud::longestHostKeyWait);
    // Waiting makes sense only while a decision is open. Nothing is awaited between this test and
    // the connection below, so the coroutine does not suspend in the gap.
    if (wait > 0 && request->state == HostKeyRequestState::pending) {
        auto done = std::make_shared<Completer<void>>();
        // The context object of the connection. It is destroyed when the block ends, by decision
        // or by timeout, and Qt then drops the connection, so no listener is left on the board
        // after this call.
        QObject listening;
        QObject::connect(board, &HostKeyBoard::changes, &listening, [board, id, done](const QString &changed) {
            // The signal carries the id of whichever request changed, so other ids are ignored,
            // and so is a change that leaves this request pending.
            const HostKeyRequest *now = board->byId(changed);
            if (changed == id && now && now->state != HostKeyRequestState::pending)
                done->complete();
        });
        const std::unique_ptr<ClockTimer> timer =
            tools->clock().schedule(std::chrono::seconds(wait), [done] { done->complete(); });
        QCoro::Task<> waiting = done->wait();
        co_await waiting;
    }
    // Requests are never removed from the board, so the pointer still holds.
    Json out{{"request_id", toStd(id)}};
    // request points at the board's own entry, so this reads the state as it is after the wait. An
    // approval is told as state ended with the result trusted, while a refusal is a state of its
    // own without a result.
    switch (request->state) {
    case HostKeyRequestState::pending:
        out["state"] = "pending";
        break;
    case HostKeyRequestState::approved:
        out["state"] = "ended";
        out["result"] = "trusted";
        break;
    case HostKeyRequestState::rejected:
        out["state"] = "rejected";
        break;
    }
    co_return toolOk(out);
}

} // namespace mcp

} // namespace vt
