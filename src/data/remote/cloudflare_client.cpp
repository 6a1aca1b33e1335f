/*
 * Calls the Cloudflare v4 API through Qt networking, as QCoro coroutines. An API method builds its
 * path and JSON body and gives them to send, which runs exchange for the HTTP part and readAnswer
 * for the envelope; list repeats send page by page, while can and remove turn one expected failure
 * into a normal result. Analytics use graphql, which shares exchange but reads the answer by its
 * own rules. Transport errors, refused statuses and malformed answers surface as
 * CloudflareFailure, whose kind decides what callers do. The token is a parameter of each call and
 * is not stored.
 */
#include "data/remote/cloudflare_client.h"

#include "data/remote/http_support.h"
#include "data/remote/wire_reads.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>

#include <limits>

namespace vt {

Q_LOGGING_CATEGORY(lcCloudflare, "vt.data.cloudflare")

const QUrl CloudflareClient::defaultApiRoot(QStringLiteral("https://api.cloudflare.com/client/v4/"));

namespace {

using Kind = CloudflareFailureKind;

// For an answer that arrived but has the wrong shape. The status is kept, which sets it apart from
// the offline failures, which carry none. [[noreturn]] lets callers go on without a return after
// it.
[[noreturn]] void badAnswer(std::optional<int> status)
{
    throw CloudflareFailure(Kind::other, status, std::nullopt, QStringLiteral("bad answer"));
}

// Ids go into the path: only the provider's id alphabet (hex, UUIDs) may reach it, so no id can
// turn into "..", a query or another endpoint.
QString checkedId(const QString &id)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9-]+$"));
    // An empty id fails too, because the pattern needs at least one character. The failure carries
    // no status, as no request has been sent.
    if (!allowed.match(id).hasMatch())
        throw CloudflareFailure(Kind::other, std::nullopt, std::nullopt, QStringLiteral("bad id"));
    return id;
}

// "zones/<id><rest>" and "accounts/<id><rest>", the id checked.
QString zonePath(const QString &zoneId, QStringView rest)
{
    // `rest` brings its own leading slash: id "ab12" with "/dns_records" gives
    // "zones/ab12/dns_records". The result has none, so it resolves below the API root.
    return QStringLiteral("zones/") + checkedId(zoneId) + rest;
}

QString accountPath(const QString &accountId, QStringView rest)
{
    return QStringLiteral("accounts/") + checkedId(accountId) + rest;
}

// Any JSON number with its fraction dropped; none for another type or one out of range.
std::optional<std::int64_t> truncatedOrNone(const Json &obj, std::string_view key)
{
    const Json &value = json::memberOrNull(obj, key);
    if (!value.is_number())
        return std::nullopt;
    try {
        // One number out of range counts as absent instead of making the whole answer fail.
        return json::toInt64(value, key, json::Reals::truncated);
    } catch (const JsonReadError &) {
        return std::nullopt;
    }
}

// Sums of the answer's counts stop at the type's ends: two buckets near the limit must not wrap
// into a negative total.
void addSaturating(std::int64_t &total, std::int64_t value)
{
    // On overflow the builtin has already stored the wrapped sum, so it must be overwritten. The
    // sign of `value` tells which end was passed, since a sum can overflow upwards only by adding
    // a positive number.
    if (__builtin_add_overflow(total, value, &total))
        total = value > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

bool boolOrFalse(const Json &obj, std::string_view key)
{
    const Json &value = json::memberOrNull(obj, key);
    // Only a JSON true counts; the text "true" or the number 1 gives false.
    return value.is_boolean() && value.get<bool>();
}

QByteArray encodeQuery(const CloudflareClient::Query &query)
{
    QByteArray out;
    for (const auto &[key, value] : query) {
        if (!out.isEmpty())
            out += '&';
        // Key and value are encoded separately and the separators added afterwards, so "=" and "&"
        // between them stay literal.
        out += http::encodeComponent(key) + '=' + http::encodeComponent(value);
    }
    return out;
}

QNetworkRequest makeRequest(const QUrl &root, const QString &path, const CloudflareClient::Query &query,
                            const QString &token, bool hasBody)
{
    // Relative resolution replaces what follows the last slash of the root, so the root must end
    // in "/": ".../client/v4/" with "zones" gives ".../client/v4/zones", while ".../client/v4"
    // would lose "v4".
    QUrl url = root.resolved(QUrl(path));
    // The query is already percent-encoded, and StrictMode tells QUrl to take it as such. Without
    // parameters the URL gets no "?" at all.
    if (!query.isEmpty())
        url.setQuery(QString::fromLatin1(encodeQuery(query)), QUrl::StrictMode);
    QNetworkRequest request(url);
    // A redirect comes back as the reply itself and is not followed, so the authorization header
    // is not sent on to another address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("accept", "application/json");
    request.setRawHeader("authorization", "Bearer " + token.toUtf8());
    if (hasBody)
        request.setRawHeader("content-type", "application/json; charset=utf-8");
    return request;
}

// Owns a reply for one call; the manager may delete it first at the end of the process.
struct ReplyHold {
    // QPointer turns null when the reply is deleted elsewhere, so code after a suspension can test
    // it instead of using a dangling pointer.
    QPointer<QNetworkReply> reply;

    ReplyHold(QNetworkReply *raw, qint64 maxBytes)
        : reply(raw)
    {
        // Set as soon as the reply exists, before anything waits for its data.
        http::limitBody(raw, maxBytes);
    }
    // A copy would drop the same reply twice.
    ReplyHold(const ReplyHold &) = delete;
    ReplyHold &operator=(const ReplyHold &) = delete;
    ~ReplyHold() { http::dropReply(reply.data()); }
};

QNetworkReply *issue(QNetworkAccessManager &http, const QNetworkRequest &request, const QByteArray &method,
                     const std::optional<QByteArray> &body)
{
    // An absent body and an empty one are different: without a body the overload that sends no
    // data is used.
    if (body)
        return http.sendCustomRequest(request, method, *body);
    return http.sendCustomRequest(request, method);
}

// Steps 5 to 9 of one call: the envelope, the log line, success or the failure by kind.
CloudflareClient::Answer readAnswer(const QByteArray &method, const QString &fullPath, int status,
                                    const QByteArray &bytes)
{
    Json body;
    try {
        body = http::decodeObjectBody(bytes);
    } catch (const BodyFormatError &) {
        // A body that is not JSON did not come from the API in its usual form, so it counts as
        // offline and its status is left out. JSON of the wrong shape counts as a bad answer and
        // keeps the status.
        throw CloudflareFailure(Kind::offline, std::nullopt, std::nullopt, QStringLiteral("not json"));
    } catch (const JsonReadError &) {
        badAnswer(status);
    }
    std::optional<std::int64_t> code;
    std::optional<QString> message;
    const Json &errors = json::memberOrNull(body, "errors");
    // A missing or null `errors` is normal and so is an empty array. Any other type is a bad
    // answer, even when the status is good.
    if (!errors.is_null()) {
        if (!errors.is_array())
            badAnswer(status);
        if (!errors.empty()) {
            // Only the first error is used; its code helps choose the kind below, and its message
            // goes into the failure.
            const Json &first = errors.front();
            if (!first.is_object())
                badAnswer(status);
            code = truncatedOrNone(first, "code");
            message = json::textOrNone(first, "message");
        }
    }
    // Logged before the verdict, so refused calls appear as well. The line holds method, path,
    // status and code, but neither the token nor the body, which may contain a run token.
    QString line = QStringLiteral("cloudflare %1 %2 → %3").arg(QString::fromLatin1(method), fullPath).arg(status);
    if (code)
        line += QLatin1Char(' ') + QString::number(*code);
    qCDebug(lcCloudflare).noquote() << line;

    const Json &success = json::memberOrNull(body, "success");
    // Only an explicit false refuses. An answer without `success` is judged by its status alone.
    const bool refused = success.is_boolean() && !success.get<bool>();
    if (status < 400 && !refused) {
        // Anything but an object becomes null, so takePage can rely on the type.
        const Json &info = json::memberOrNull(body, "result_info");
        return CloudflareClient::Answer{status, json::memberOrNull(body, "result"), info.is_object() ? info : Json()};
    }
    Kind kind = Kind::other;
    // The code is looked at before status 403, so a 403 with code 1000 is unauthorized, not
    // forbidden. The difference matters to `can`, which takes forbidden as "no" but passes
    // unauthorized on.
    if (status == 401 || (code && (*code == 1000 || *code == 6003 || *code == 6111)))
        kind = Kind::unauthorized;
    else if (status == 403)
        kind = Kind::forbidden;
    throw CloudflareFailure(kind, status, code, message);
}

// Inside a catch block: the failures of the transport as CloudflareFailure; others pass on.
[[noreturn]] void rethrowAsFailure()
{
    try {
        // Rethrows the exception being handled so that the clauses below can sort it by type. It
        // must be called from a catch block; with no active exception this statement ends the
        // program.
        throw;
    } catch (const CloudflareFailure &) {
        // A failure that already has its kind and status passes unchanged.
        throw;
    } catch (const HttpTimeout &) {
        throw CloudflareFailure(Kind::offline, std::nullopt, std::nullopt, QStringLiteral("timeout"));
    } catch (const HttpTransportError &e) {
        throw CloudflareFailure(Kind::offline, std::nullopt, std::nullopt, QString::fromUtf8(e.what()));
    } catch (const BodyFormatError &) {
        throw CloudflareFailure(Kind::offline, std::nullopt, std::nullopt, QStringLiteral("not json"));
    }
}

const Json &objectResult(const CloudflareClient::Answer &answer)
{
    // For calls whose result must be an object. The reference points into `answer`, so the answer
    // has to outlive its use.
    if (!answer.result.is_object())
        badAnswer(answer.status);
    return answer.result;
}

// Appends the items of one page; the number of pages the answer announces (1 when it does not).
std::int64_t takePage(const CloudflareClient::Answer &answer, std::vector<Json> &items)
{
    // A null or missing result is an empty page; an object or a scalar is a bad answer.
    if (!answer.result.is_null() && !answer.result.is_array())
        badAnswer(answer.status);
    if (answer.result.is_array()) {
        for (const Json &item : answer.result) {
            if (!item.is_object())
                badAnswer(answer.status);
            items.push_back(item);
        }
    }
    // Without a page count the answer is taken as the only page, so the loop in `list` ends after
    // the first request.
    return truncatedOrNone(answer.resultInfo, "total_pages").value_or(1);
}

// A missing security-level result reads as an empty object.
CfSecurityLevel levelResult(const CloudflareClient::Answer &answer)
{
    // Both null and an object go on to levelOf, which fills in defaults for missing fields.
    if (!answer.result.is_null() && !answer.result.is_object())
        badAnswer(answer.status);
    return CloudflareClient::levelOf(answer.result);
}

CfTokenStatus tokenStatusOf(const Json &result)
{
    const QString status = json::textOrNone(result, "status").value_or(QString());
    if (status == QLatin1String("active"))
        return CfTokenStatus::active;
    if (status == QLatin1String("disabled"))
        return CfTokenStatus::disabled;
    if (status == QLatin1String("expired"))
        return CfTokenStatus::expired;
    // A missing or unknown status is treated as invalid, so a new word from the API does not make
    // a token look usable.
    return CfTokenStatus::invalid;
}

bool isNotFound(const CloudflareFailure &failure)
{
    // An empty status compares unequal to 404, so offline failures are not mistaken for "not
    // found".
    return failure.status == 404;
}

template<typename T, typename Read>
std::vector<T> readAll(const std::vector<Json> &items, Read read)
{
    std::vector<T> out;
    out.reserve(items.size());
    for (const Json &item : items)
        out.push_back(read(item));
    return out;
}

// Bounds the loop in `list` whatever page count the server announces. With 50 items a page that is
// at most 50 * 50 = 2500 items.
constexpr int maxPages = 50;

} // namespace

CloudflareClient::CloudflareClient(QUrl apiRoot, std::chrono::milliseconds stepTimeout)
    : m_root(std::move(apiRoot))
    , m_step(stepTimeout)
    , m_http(std::make_unique<QNetworkAccessManager>())
{
    // The same policy as on each request, set here as the default of the manager.
    m_http->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

// Defined here, where QNetworkAccessManager is a complete type, as the unique_ptr needs in order
// to delete it.
CloudflareClient::~CloudflareClient() = default;

// ---- wire forms ----------------------------------------------------------------------------------

Json CloudflareClient::ingressBody(const std::vector<CfIngress> &ingress)
{
    // Rules are matched from top to bottom, so the order of `ingress` is kept.
    Json rules = Json::array();
    for (const CfIngress &rule : ingress) {
        Json origin = Json::object();
        // The local server then sees "localhost" as its host name instead of the public one.
        if (rule.localHostHeader)
            origin["httpHostHeader"] = "localhost";
        // Local HTTPS servers often use a certificate that no authority signed; the tunnel
        // connects to them without checking it.
        if (rule.localHttps)
            origin["noTLSVerify"] = true;
        Json entry = Json::object();
        entry["hostname"] = toStd(rule.hostname);
        entry["service"] = (rule.localHttps ? std::string("https") : std::string("http"))
                           + "://localhost:" + std::to_string(rule.port);
        entry["originRequest"] = std::move(origin);
        rules.push_back(std::move(entry));
    }
    // cloudflared needs a last rule without a host name. It must stay at the end, because it
    // matches everything and would hide any rule after it. With an empty `ingress` it is the only
    // rule, so each request gets a 404.
    Json catchAll = Json::object();
    catchAll["service"] = "http_status:404";
    rules.push_back(std::move(catchAll));
    Json config = Json::object();
    config["ingress"] = std::move(rules);
    Json body = Json::object();
    body["config"] = std::move(config);
    return body;
}

CfDnsRecord CloudflareClient::dnsOf(const Json &item)
{
    CfDnsRecord record;
    record.id = json::stringOr(item, "id");
    record.type = json::stringOr(item, "type");
    record.name = json::stringOr(item, "name");
    record.content = json::stringOr(item, "content");
    // Comment and priority stay optional, so a caller can tell an absent value from an empty or
    // zero one.
    record.comment = json::textOrNone(item, "comment");
    // 1 is Cloudflare's value for an automatic TTL, used when the answer has none.
    record.ttl = truncatedOrNone(item, "ttl").value_or(1);
    record.proxied = boolOrFalse(item, "proxied");
    record.proxiable = boolOrFalse(item, "proxiable");
    record.priority = truncatedOrNone(item, "priority");
    return record;
}

CfSecurityLevel CloudflareClient::levelOf(const Json &result)
{
    CfSecurityLevel level;
    // Without a value in the answer, the default of CfSecurityLevel stays.
    if (const std::optional<QString> value = json::textOrNone(result, "value"))
        level.value = *value;
    const Json &editable = json::memberOrNull(result, "editable");
    // Missing counts as editable; only an explicit false locks the setting.
    level.editable = editable.is_boolean() ? editable.get<bool>() : true;
    return level;
}

CfIpRule CloudflareClient::ruleOf(const Json &item)
{
    CfIpRule rule;
    rule.id = json::stringOr(item, "id");
    rule.mode = json::stringOr(item, "mode");
    // The address or range sits one level down, in `configuration`, unlike the other fields.
    rule.value = json::textOrNone(json::memberOrNull(item, "configuration"), "value").value_or(QString());
    rule.notes = json::stringOr(item, "notes");
    const Json &scope = json::memberOrNull(item, "scope");
    // A rule without a scope counts as belonging to the zone. With one, its type must be "zone";
    // other types, and a scope without a type, give false.
    rule.zoneScope = scope.is_null() || json::textOrNone(scope, "type") == QStringLiteral("zone");
    rule.createdOn = wire::lenientDate(item, "created_on");
    return rule;
}

CfZone CloudflareClient::zoneOf(const Json &item)
{
    CfZone zone;
    zone.id = json::stringOr(item, "id");
    zone.name = json::stringOr(item, "name");
    const Json &account = json::memberOrNull(item, "account");
    // The account is set only when it has an id; a missing name then becomes an empty string.
    if (const std::optional<QString> id = json::textOrNone(account, "id"))
        zone.account = CfAccount{*id, json::textOrNone(account, "name").value_or(QString())};
    // Any status other than "active", or none, leaves the zone inactive.
    zone.active = json::textOrNone(item, "status") == QStringLiteral("active");
    return zone;
}

CfTunnel CloudflareClient::tunnelOf(const Json &item)
{
    return CfTunnel{json::stringOr(item, "id"), json::stringOr(item, "name")};
}

// ---- steps ---------------------------------------------------------------------------------------

QCoro::Task<CloudflareClient::Exchange> CloudflareClient::exchange(QString token, QByteArray method, QString path,
                                                                   std::optional<Json> body, Query query)
{
    // Parameters are taken by value because the coroutine outlives the caller's expression: they
    // live in its frame across each suspension.
    const QNetworkRequest request = makeRequest(m_root, path, query, token, body.has_value());
    std::optional<QByteArray> bytes;
    if (body)
        bytes = dumpJson(*body);
    // Declared outside the try block, so the reply is dropped on each way out: a result, a
    // failure, or the destruction of the suspended coroutine.
    ReplyHold hold(issue(*m_http, request, method, bytes), maxBodyBytes);
    try {
        // m_step is given to the header wait and again to the body read, so it bounds a step and
        // not the whole call.
        auto headers = http::waitForHeaders(hold.reply.data(), m_step);
        co_await headers;
        auto reading = http::readBody(hold.reply.data(), m_step);
        QByteArray answer = co_await reading;
        // The reply may have been deleted while the coroutine was suspended, so it is tested again
        // before its status and URL are read.
        if (!hold.reply)
            throw HttpTransportError("connection closed");
        // The path is taken without the query, which keeps filter values such as names out of the
        // log line. The status is not judged here; send and graphql do that by different rules.
        Exchange result{http::statusOf(hold.reply.data()), hold.reply->url().path(), std::move(answer)};
        co_return result;
    } catch (...) {
        rethrowAsFailure();
    }
}

QCoro::Task<CloudflareClient::Answer> CloudflareClient::send(QString token, QByteArray method, QString path,
                                                             std::optional<Json> body, Query query)
{
    // `method` is copied and not moved, because readAnswer still needs it for the log line.
    auto call = exchange(std::move(token), method, std::move(path), std::move(body), std::move(query));
    const Exchange raw = co_await call;
    Answer answer = readAnswer(method, raw.path, raw.status, raw.bytes);
    co_return answer;
}

QCoro::Task<std::vector<Json>> CloudflareClient::list(QString token, QString path, Query query)
{
    std::vector<Json> items;
    for (int page = 1; page <= maxPages; ++page) {
        // A fresh copy for each page, since it is moved into `send` and must not gather the page
        // parameters of earlier rounds.
        Query pageQuery = query;
        pageQuery.append({QStringLiteral("per_page"), QStringLiteral("50")});
        pageQuery.append({QStringLiteral("page"), QString::number(page)});
        auto call = send(token, "GET", path, std::nullopt, std::move(pageQuery));
        const Answer answer = co_await call;
        // Items are appended as the pages come in. A failure on a later page leaves by exception,
        // so the caller never gets part of a list as if it were whole.
        const std::int64_t pages = takePage(answer, items);
        // With total_pages 3, pages 1, 2 and 3 are requested. The count is read again from each
        // answer; 0, for an empty list, ends after the first page.
        if (page >= pages)
            break;
    }
    qCDebug(lcCloudflare).noquote() << QStringLiteral("cloudflare %1 · %2개").arg(path).arg(items.size());
    co_return items;
}

QCoro::Task<bool> CloudflareClient::can(QString token, QString path, Query query)
{
    bool allowed = true;
    try {
        auto call = send(std::move(token), "GET", std::move(path), std::nullopt, std::move(query));
        co_await call;
    } catch (const CloudflareFailure &failure) {
        // Forbidden is the one failure that answers the question. A bad token, a timeout or
        // another refusal says nothing about the permission and is passed on.
        if (failure.kind != Kind::forbidden)
            throw;
        allowed = false;
    }
    co_return allowed;
}

QCoro::Task<> CloudflareClient::remove(QString token, QString path)
{
    try {
        auto call = send(std::move(token), "DELETE", std::move(path));
        co_await call;
    } catch (const CloudflareFailure &failure) {
        // Something already gone counts as deleted, so a removal can be repeated after an
        // interrupted attempt.
        if (!isNotFound(failure))
            throw;
    }
}

// ---- token and accounts --------------------------------------------------------------------------

QCoro::Task<CfTokenStatus> CloudflareClient::verifyToken(QString token)
{
    // Stays empty only if the check was refused as unauthorized. The second request waits until
    // after the try block, because C++ does not allow co_await inside a catch handler.
    std::optional<CfTokenStatus> status;
    try {
        // The token is copied here, since the fallback may need it again.
        auto call = send(token, "GET", QStringLiteral("user/tokens/verify"));
        const Answer answer = co_await call;
        status = tokenStatusOf(answer.result);
    } catch (const CloudflareFailure &failure) {
        if (failure.kind != Kind::unauthorized)
            throw;
    }
    if (status)
        co_return *status;
    // Some tokens may not read their own status but still work: ask for the accounts instead.
    CfTokenStatus fallback = CfTokenStatus::invalid;
    try {
        auto listing = accounts(token);
        const std::vector<CfAccount> found = co_await listing;
        // Seeing at least one account proves that the token works; an empty list proves nothing
        // and gives invalid.
        fallback = found.empty() ? CfTokenStatus::invalid : CfTokenStatus::active;
    } catch (const CloudflareFailure &) {
        fallback = CfTokenStatus::invalid;
    }
    co_return fallback;
}

QCoro::Task<std::vector<CfAccount>> CloudflareClient::accounts(QString token)
{
    auto listing = list(std::move(token), QStringLiteral("accounts"));
    const std::vector<Json> items = co_await listing;
    std::vector<CfAccount> out = readAll<CfAccount>(items, [](const Json &item) {
        return CfAccount{json::stringOr(item, "id"), json::stringOr(item, "name")};
    });
    co_return out;
}

QCoro::Task<std::vector<CfZone>> CloudflareClient::zones(QString token, std::optional<QString> accountId)
{
    Query query;
    // This id goes into the query, where it is encoded, so it does not need checkedId as a path
    // part would.
    if (accountId)
        query.append({QStringLiteral("account.id"), *accountId});
    auto listing = list(std::move(token), QStringLiteral("zones"), std::move(query));
    const std::vector<Json> items = co_await listing;
    std::vector<CfZone> out = readAll<CfZone>(items, &CloudflareClient::zoneOf);
    co_return out;
}

QCoro::Task<bool> CloudflareClient::canSeeTunnels(QString token, QString accountId)
{
    const QString path = accountPath(accountId, u"/cfd_tunnel");
    // One item is enough, as only the permission matters and the answer is thrown away.
    auto probe = can(std::move(token), path,
                     Query{{QStringLiteral("per_page"), QStringLiteral("1")},
                            {QStringLiteral("is_deleted"), QStringLiteral("false")}});
    const bool allowed = co_await probe;
    co_return allowed;
}

QCoro::Task<bool> CloudflareClient::canSeeDns(QString token, QString zoneId)
{
    const QString path = zonePath(zoneId, u"/dns_records");
    auto probe = can(std::move(token), path, Query{{QStringLiteral("per_page"), QStringLiteral("1")}});
    const bool allowed = co_await probe;
    co_return allowed;
}

QCoro::Task<bool> CloudflareClient::canSeeZoneSettings(QString token, QString zoneId)
{
    const QString path = zonePath(zoneId, u"/settings/security_level");
    auto probe = can(std::move(token), path, Query{});
    const bool allowed = co_await probe;
    co_return allowed;
}

QCoro::Task<bool> CloudflareClient::canSeeFirewall(QString token, QString zoneId)
{
    const QString path = zonePath(zoneId, u"/firewall/access_rules/rules");
    auto probe = can(std::move(token), path, Query{{QStringLiteral("per_page"), QStringLiteral("5")}});
    const bool allowed = co_await probe;
    co_return allowed;
}

// ---- tunnels -------------------------------------------------------------------------------------

QCoro::Task<std::optional<CfTunnel>> CloudflareClient::findTunnel(QString token, QString accountId, QString name)
{
    const QString path = accountPath(accountId, u"/cfd_tunnel");
    // is_deleted=false leaves out removed tunnels, which could still carry the same name.
    auto listing = list(std::move(token), path,
                        Query{{QStringLiteral("name"), name}, {QStringLiteral("is_deleted"), QStringLiteral("false")}});
    const std::vector<Json> items = co_await listing;
    std::optional<CfTunnel> found;
    for (const Json &item : items) {
        CfTunnel tunnel = tunnelOf(item);
        // The name is compared again here, so an answer with merely similar names gives none. The
        // comparison is case-sensitive, and the first match wins.
        if (tunnel.name == name) {
            found = std::move(tunnel);
            break;
        }
    }
    co_return found;
}

QCoro::Task<CfTunnel> CloudflareClient::createTunnel(QString token, QString accountId, QString name)
{
    const QString path = accountPath(accountId, u"/cfd_tunnel");
    Json body = Json::object();
    body["name"] = toStd(name);
    // Makes the tunnel one whose configuration is kept at Cloudflare, which is where
    // putTunnelConfig writes it.
    body["config_src"] = "cloudflare";
    auto call = send(std::move(token), "POST", path, std::move(body));
    const Answer answer = co_await call;
    // A success without an object as its result is refused, since the caller needs the id of the
    // new tunnel.
    CfTunnel created = tunnelOf(objectResult(answer));
    co_return created;
}

QCoro::Task<std::optional<CfTunnel>> CloudflareClient::tunnel(QString token, QString accountId, QString tunnelId)
{
    // Both ids are checked, as both become path segments: accountId inside accountPath, tunnelId
    // here.
    const QString path = accountPath(accountId, u"/cfd_tunnel/") + checkedId(tunnelId);
    std::optional<CfTunnel> found;
    try {
        auto call = send(std::move(token), "GET", path);
        const Answer answer = co_await call;
        const Json &result = objectResult(answer);
        // A deleted tunnel can still be returned with its deletion time set. It reads as none,
        // just like a 404, so callers have one case to handle.
        if (json::memberOrNull(result, "deleted_at").is_null())
            found = tunnelOf(result);
    } catch (const CloudflareFailure &failure) {
        if (!isNotFound(failure))
            throw;
    }
    co_return found;
}

QCoro::Task<QString> CloudflareClient::tunnelRunToken(QString token, QString accountId, QString tunnelId)
{
    const QString path = accountPath(accountId, u"/cfd_tunnel/") + checkedId(tunnelId) + QStringView(u"/token");
    auto call = send(std::move(token), "GET", path);
    const Answer answer = co_await call;
    // The type is tested first, because get_ref throws on anything but a string. An empty token is
    // refused here instead of failing later when the tunnel is started.
    if (!answer.result.is_string() || answer.result.get_ref<const std::string &>().empty())
        throw CloudflareFailure(Kind::other, answer.status, std::nullopt, QStringLiteral("no run token"));
    co_return toQString(answer.result.get<std::string>());
}

QCoro::Task<> CloudflareClient::putTunnelConfig(QString token, QString accountId, QString tunnelId,
                                                std::vector<CfIngress> ingress)
{
    const QString path =
        accountPath(accountId, u"/cfd_tunnel/") + checkedId(tunnelId) + QStringView(u"/configurations");
    // PUT replaces the whole configuration, so `ingress` must hold each rule that should remain
    // and not just the changed ones.
    auto call = send(std::move(token), "PUT", path, ingressBody(ingress));
    co_await call;
}

QCoro::Task<> CloudflareClient::deleteTunnel(QString token, QString accountId, QString tunnelId)
{
    const QString path = accountPath(accountId, u"/cfd_tunnel/") + checkedId(tunnelId);
    // Through `remove`, so a tunnel that no longer exists is not an error.
    auto call = remove(std::move(token), path);
    co_await call;
}

// ---- DNS records ---------------------------------------------------------------------------------

QCoro::Task<std::vector<CfDnsRecord>> CloudflareClient::allDnsRecords(QString token, QString zoneId)
{
    const QString path = zonePath(zoneId, u"/dns_records");
    auto listing = list(std::move(token), path);
    const std::vector<Json> items = co_await listing;
    std::vector<CfDnsRecord> out = readAll<CfDnsRecord>(items, &CloudflareClient::dnsOf);
    co_return out;
}

QCoro::Task<std::vector<CfDnsRecord>> CloudflareClient::dnsRecords(QString token, QString zoneId, QString name)
{
    const QString path = zonePath(zoneId, u"/dns_records");
    // The filter is left to the server; unlike findTunnel, the names are not compared again here.
    auto listing = list(std::move(token), path, Query{{QStringLiteral("name.exact"), name}});
    const std::vector<Json> items = co_await listing;
    std::vector<CfDnsRecord> out = readAll<CfDnsRecord>(items, &CloudflareClient::dnsOf);
    co_return out;
}

QCoro::Task<CfDnsRecord> CloudflareClient::createDnsRecord(QString token, QString zoneId, CfDnsRecord record)
{
    const QString path = zonePath(zoneId, u"/dns_records");
    auto call = send(std::move(token), "POST", path, record.toJson());
    const Answer answer = co_await call;
    // The record is read from the answer, not from the input, so it has the id and any values the
    // server changed.
    CfDnsRecord created = dnsOf(objectResult(answer));
    co_return created;
}

QCoro::Task<CfDnsRecord> CloudflareClient::createCname(QString token, QString zoneId, QString name, QString target,
                                                       QString comment)
{
    const QString path = zonePath(zoneId, u"/dns_records");
    Json body = Json::object();
    body["type"] = "CNAME";
    body["name"] = toStd(name);
    body["content"] = toStd(target);
    // Proxied, so visitors reach Cloudflare and not the target directly. The TTL of 1 below means
    // automatic.
    body["proxied"] = true;
    body["ttl"] = 1;
    body["comment"] = toStd(comment);
    auto call = send(std::move(token), "POST", path, std::move(body));
    const Answer answer = co_await call;
    CfDnsRecord created = dnsOf(objectResult(answer));
    co_return created;
}

QCoro::Task<CfDnsRecord> CloudflareClient::updateDnsRecord(QString token, QString zoneId, QString recordId, Json fields)
{
    const QString path = zonePath(zoneId, u"/dns_records/") + checkedId(recordId);
    // PATCH changes only the members present in `fields`; the others keep their values on the
    // server.
    auto call = send(std::move(token), "PATCH", path, std::move(fields));
    const Answer answer = co_await call;
    CfDnsRecord changed = dnsOf(objectResult(answer));
    co_return changed;
}

QCoro::Task<> CloudflareClient::deleteDnsRecord(QString token, QString zoneId, QString recordId)
{
    const QString path = zonePath(zoneId, u"/dns_records/") + checkedId(recordId);
    // A record that has already gone counts as success, by way of `remove`.
    auto call = remove(std::move(token), path);
    co_await call;
}

// ---- zone settings, access rules, cache ----------------------------------------------------------

QCoro::Task<CfSecurityLevel> CloudflareClient::securityLevel(QString token, QString zoneId)
{
    const QString path = zonePath(zoneId, u"/settings/security_level");
    auto call = send(std::move(token), "GET", path);
    const Answer answer = co_await call;
    // Returns the level the server reports; an answer without a result gives the defaults of
    // levelOf.
    co_return levelResult(answer);
}

QCoro::Task<CfSecurityLevel> CloudflareClient::setSecurityLevel(QString token, QString zoneId, QString value)
{
    const QString path = zonePath(zoneId, u"/settings/security_level");
    Json body = Json::object();
    body["value"] = toStd(value);
    auto call = send(std::move(token), "PATCH", path, std::move(body));
    // The result comes from the answer, so the caller sees the value now in force and not just the
    // one it asked for.
    const Answer answer = co_await call;
    co_return levelResult(answer);
}

QCoro::Task<std::vector<CfIpRule>> CloudflareClient::ipRules(QString token, QString zoneId)
{
    const QString path = zonePath(zoneId, u"/firewall/access_rules/rules");
    auto listing = list(std::move(token), path);
    const std::vector<Json> items = co_await listing;
    std::vector<CfIpRule> out = readAll<CfIpRule>(items, &CloudflareClient::ruleOf);
    co_return out;
}

QCoro::Task<CfIpRule> CloudflareClient::createIpRule(QString token, QString zoneId, QString mode, QString notes,
                                                     QString target, QString value)
{
    const QString path = zonePath(zoneId, u"/firewall/access_rules/rules");
    // Target and value are nested under `configuration`, the same place ruleOf reads the value
    // from.
    Json configuration = Json::object();
    configuration["target"] = toStd(target);
    configuration["value"] = toStd(value);
    Json body = Json::object();
    body["mode"] = toStd(mode);
    body["configuration"] = std::move(configuration);
    body["notes"] = toStd(notes);
    auto call = send(std::move(token), "POST", path, std::move(body));
    const Answer answer = co_await call;
    CfIpRule created = ruleOf(objectResult(answer));
    co_return created;
}

QCoro::Task<> CloudflareClient::deleteIpRule(QString token, QString zoneId, QString ruleId)
{
    const QString path = zonePath(zoneId, u"/firewall/access_rules/rules/") + checkedId(ruleId);
    // As with the other deletions, a 404 is taken as done.
    auto call = remove(std::move(token), path);
    co_await call;
}

QCoro::Task<> CloudflareClient::purgeCache(QString token, QString zoneId, bool everything, QStringList hosts)
{
    const QString path = zonePath(zoneId, u"/purge_cache");
    Json body = Json::object();
    // The two forms exclude each other: with `everything` set, `hosts` is ignored and not sent.
    if (everything)
        body["purge_everything"] = true;
    else
        body["hosts"] = toJson(hosts);
    auto call = send(std::move(token), "POST", path, std::move(body));
    co_await call;
}

// ---- analytics ---------------------------------------------------------------------------------

const QString CloudflareClient::probeQuery =
    QStringLiteral("query($z: string) { viewer { zones(filter: {zoneTag: $z}) { zoneTag } } }");
// Asks for both datasets at once; limitOf then reads each by its name.
const QString CloudflareClient::limitsQuery = QStringLiteral(
    "query($z: string) { viewer { zones(filter: {zoneTag: $z}) { settings { httpRequests1hGroups { enabled "
    "maxDuration notOlderThan } httpRequests1dGroups { enabled maxDuration notOlderThan } } } } }");
// The bounds include the start and exclude the end, so two adjoining ranges do not count an hour
// twice. Ascending order makes the series run from old to new. At most 49 buckets come back.
const QString CloudflareClient::hourlyQuery = QStringLiteral(
    "query($z: string, $s: Time, $e: Time) { viewer { zones(filter: {zoneTag: $z}) { httpRequests1hGroups(limit: "
    "49, orderBy: [datetime_ASC], filter: {datetime_geq: $s, datetime_lt: $e}) { dimensions { datetime } sum { "
    "requests cachedRequests bytes cachedBytes threats responseStatusMap { edgeResponseStatus requests } } } } } }");
// The same fields by day. The variables here have the type Date and not Time, so zoneStats has to
// cut its texts to the date.
const QString CloudflareClient::dailyQuery = QStringLiteral(
    "query($z: string, $s: Date, $e: Date) { viewer { zones(filter: {zoneTag: $z}) { httpRequests1dGroups(limit: "
    "366, orderBy: [date_ASC], filter: {date_geq: $s, date_lt: $e}) { dimensions { date } sum { requests "
    "cachedRequests bytes cachedBytes threats responseStatusMap { edgeResponseStatus requests } } } } } }");

namespace {

// These must equal the field names in the queries above, since the answers are looked up by them.
const char *const kHourly = "httpRequests1hGroups";
const char *const kDaily = "httpRequests1dGroups";

// A GraphQL answer: refused statuses carry neither code nor message; the body must be JSON.
Json readGraphqlAnswer(const CloudflareClient::Exchange &raw)
{
    qCDebug(lcCloudflare).noquote() << QStringLiteral("cloudflare POST %1 → %2").arg(raw.path).arg(raw.status);
    // The status is judged before the body is looked at, so a refusal whose body is not JSON still
    // gets the right kind.
    if (raw.status == 401)
        throw CloudflareFailure(Kind::unauthorized, 401, std::nullopt, std::nullopt);
    if (raw.status == 403)
        throw CloudflareFailure(Kind::forbidden, 403, std::nullopt, std::nullopt);
    if (raw.status >= 400)
        throw CloudflareFailure(Kind::other, raw.status, std::nullopt, std::nullopt);
    // An empty body is turned into a failure here, before it reaches the decoder.
    if (raw.bytes.isEmpty())
        throw CloudflareFailure(Kind::offline, std::nullopt, std::nullopt, QStringLiteral("not json"));
    try {
        return http::decodeObjectBody(raw.bytes);
    } catch (const BodyFormatError &) {
        throw CloudflareFailure(Kind::offline, std::nullopt, std::nullopt, QStringLiteral("not json"));
    } catch (const JsonReadError &) {
        badAnswer(raw.status);
    }
}

bool hasErrors(const Json &answer)
{
    const Json &errors = json::memberOrNull(answer, "errors");
    // A missing, null or empty-array `errors` means success; any other value, even of an
    // unexpected type, counts as an error.
    return !errors.is_null() && !(errors.is_array() && errors.empty());
}

CfDatasetLimit limitOf(const Json &settings, const char *dataset)
{
    const Json &obj = json::memberOrNull(settings, dataset);
    const Json &enabled = json::memberOrNull(obj, "enabled");
    // Missing or mistyped fields give a disabled dataset with limits of 0. The log line below
    // shows both limits in seconds.
    CfDatasetLimit limit{enabled.is_boolean() && enabled.get<bool>(), truncatedOrNone(obj, "maxDuration").value_or(0),
                         truncatedOrNone(obj, "notOlderThan").value_or(0)};
    qCDebug(lcCloudflare).noquote() << QStringLiteral("cloudflare graphql %1 한도 · %2 · 넓이 %3s · %4s 전까지") .arg(
        QLatin1String(dataset), limit.enabled ? QStringLiteral("true")
                                              : QStringLiteral("false"))
                                                  .arg(limit.maxDuration)
                                                  .arg(limit.notOlderThan);
    return limit;
}

QString textOf(const Json &value)
{
    if (value.is_null())
        return {};
    // A value that is not text is written out as JSON, so the caller can still try to parse it and
    // fall back if that fails.
    return value.is_string() ? toQString(value.get<std::string>()) : dumpJsonText(value);
}

} // namespace

void CloudflareClient::throwGraphqlFailure(const Json &answer)
{
    // Also the guard for errors.front() below: past this point an array has at least one entry.
    if (!hasErrors(answer))
        return;
    const Json &errors = json::memberOrNull(answer, "errors");
    // A single object in place of the array is read as the error itself.
    const Json &first = errors.is_array() ? errors.front() : errors;
    const QString message = json::textOrNone(first, "message").value_or(QString());
    qCDebug(lcCloudflare).noquote() << QStringLiteral("cloudflare graphql 오류: ") + message;
    const QString lower = message.toLower();
    // GraphQL reports a missing permission in the message of a successful HTTP answer, so the text
    // is the only sign of it here. The search is in lower case: "Not authorized for that account"
    // gives forbidden.
    const bool denied = lower.contains(QLatin1String("not authorized")) || lower.contains(QLatin1String("authz"))
                        || lower.contains(QLatin1String("permission"));
    // Status 200 is written in, as the refused statuses have already thrown in readGraphqlAnswer.
    throw CloudflareFailure(denied ? Kind::forbidden : Kind::other, 200, std::nullopt, message);
}

Json CloudflareClient::zoneOfAnswer(const Json &answer)
{
    // The filter names one zone, so only the first entry matters. An empty list, for a zone the
    // token cannot see, gives null and not a failure.
    const Json &zones = json::memberOrNull(json::memberOrNull(json::memberOrNull(answer, "data"), "viewer"), "zones");
    if (!zones.is_array() || zones.empty() || !zones.front().is_object())
        return Json();
    return zones.front();
}

CfZoneStats CloudflareClient::statsOf(const Json &answer, const CfRange &range)
{
    CfZoneStats stats;
    stats.hourly = range.hourly;
    const char *dataset = range.hourly ? kHourly : kDaily;
    // Kept in a local because `buckets` and the references taken from it point into this value.
    const Json zone = zoneOfAnswer(answer);
    const Json &buckets = json::memberOrNull(zone, dataset);
    if (!buckets.is_null() && !buckets.is_array())
        badAnswer(200);
    // A named empty array, so both sides of the conditional are lvalues of the same type: no
    // bucket list is copied, and missing data just skips the loop.
    const Json none = Json::array();
    for (const Json &bucket : buckets.is_array() ? buckets : none) {
        if (!bucket.is_object())
            badAnswer(200);
        const Json &dimensions = json::memberOrNull(bucket, "dimensions");
        // Daily buckets carry a bare date, so "2024-05-01" becomes "2024-05-01T00:00:00Z", the
        // start of that day in UTC.
        const QString when = range.hourly
                                 ? textOf(json::memberOrNull(dimensions, "datetime"))
                                 : textOf(json::memberOrNull(dimensions, "date")) + QStringLiteral("T00:00:00Z");
        // An unreadable time falls back to the start of the range instead of skipping the bucket.
        // `times` and `series` therefore get one entry per bucket and can be read by the same
        // index.
        stats.times.push_back(Instant::parseIso(when).value_or(range.from));
        const Json &sum = json::memberOrNull(bucket, "sum");
        const std::int64_t requests = truncatedOrNone(sum, "requests").value_or(0);
        addSaturating(stats.requests, requests);
        addSaturating(stats.cachedRequests, truncatedOrNone(sum, "cachedRequests").value_or(0));
        addSaturating(stats.bytes, truncatedOrNone(sum, "bytes").value_or(0));
        addSaturating(stats.threats, truncatedOrNone(sum, "threats").value_or(0));
        stats.series.push_back(requests);
        const Json &statuses = json::memberOrNull(sum, "responseStatusMap");
        // Without a status map the bucket still counts in the totals and the series; it just adds
        // nothing to the error counts.
        if (!statuses.is_array())
            continue;
        for (const Json &entry : statuses) {
            const std::int64_t status = truncatedOrNone(entry, "edgeResponseStatus").value_or(0);
            const std::int64_t count = truncatedOrNone(entry, "requests").value_or(0);
            // 404 adds to errors4xx and 503 to errors5xx, while 200 adds to neither. The second
            // test has no upper end, so codes such as 522 are included.
            if (status >= 400 && status <= 499)
                addSaturating(stats.errors4xx, count);
            else if (status >= 500)
                addSaturating(stats.errors5xx, count);
        }
    }
    qCDebug(lcCloudflare).noquote() << QStringLiteral("cloudflare graphql %1 · %2칸").arg(QLatin1String(dataset)).arg(stats.series.size());
    return stats;
}

QCoro::Task<Json> CloudflareClient::graphql(QString token, QString query, Json variables)
{
    Json body = Json::object();
    body["query"] = toStd(query);
    body["variables"] = std::move(variables);
    // Goes to `exchange` and not `send`, because readAnswer hands on only `result` and
    // `result_info`, and the `data` of a GraphQL answer would be lost.
    auto call = exchange(std::move(token), "POST", QStringLiteral("graphql"), std::move(body), Query{});
    const Exchange raw = co_await call;
    Json answer = readGraphqlAnswer(raw);
    co_return answer;
}

QCoro::Task<bool> CloudflareClient::canReadAnalytics(QString token, QString zoneId)
{
    Json variables = Json::object();
    // The id travels as a variable and never becomes part of the query text or the path, so
    // checkedId is not needed.
    variables["z"] = toStd(zoneId);
    bool allowed = false;
    try {
        auto call = graphql(std::move(token), probeQuery, std::move(variables));
        const Json answer = co_await call;
        // Any reported error means no. Unlike the other analytics calls, this one does not pass
        // the answer to throwGraphqlFailure.
        allowed = !hasErrors(answer);
    } catch (const CloudflareFailure &failure) {
        // A refusal by status answers the question with false, for a bad token as well; offline
        // and other failures are passed on.
        if (failure.kind != Kind::forbidden && failure.kind != Kind::unauthorized)
            throw;
    }
    co_return allowed;
}

QCoro::Task<CfAnalyticsLimits> CloudflareClient::analyticsLimits(QString token, QString zoneId)
{
    Json variables = Json::object();
    variables["z"] = toStd(zoneId);
    auto call = graphql(std::move(token), limitsQuery, std::move(variables));
    const Json answer = co_await call;
    // Must come before the data is read: an answer with errors may have no data, and would then
    // look like a zone with both datasets disabled.
    throwGraphqlFailure(answer);
    // A copy, not a reference: zoneOfAnswer returns a temporary that is gone at the end of this
    // statement.
    const Json settings = json::memberOrNull(zoneOfAnswer(answer), "settings");
    CfAnalyticsLimits limits{limitOf(settings, kHourly), limitOf(settings, kDaily)};
    co_return limits;
}

QCoro::Task<CfZoneStats> CloudflareClient::zoneStats(QString token, QString zoneId, CfRange range)
{
    Json variables = Json::object();
    variables["z"] = toStd(zoneId);
    const QString from = range.from.toIso();
    const QString to = range.to.toIso();
    // The first ten characters of an ISO text are its date: "2024-05-01T09:30:05Z" gives
    // "2024-05-01". The daily filter excludes its end, so the day of `range.to` itself is not
    // fetched.
    variables["s"] = toStd(range.hourly ? from : from.left(10));
    variables["e"] = toStd(range.hourly ? to : to.left(10));
    // The query, the form of the variables above and the dataset read by statsOf all depend on
    // range.hourly and have to change together.
    auto call = graphql(std::move(token), range.hourly ? hourlyQuery : dailyQuery, std::move(variables));
    const Json answer = co_await call;
    throwGraphqlFailure(answer);
    CfZoneStats stats = statsOf(answer, range);
    co_return stats;
}

} // namespace vt
