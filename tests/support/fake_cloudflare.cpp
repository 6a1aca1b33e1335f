/*
 * Answers HTTP requests through one handler, which records the request, lets it wait if a hold is
 * set for its method and path, and then looks for an answer. Queued answers come first, then
 * GraphQL answers by query text, then standing routes, then the in-memory DNS records, and last a
 * 404 envelope. Test threads and server threads share the tables under m_mutex, and m_wake wakes
 * held requests on a release or on stop. The static builders need no instance and just shape the
 * answers that tests hand to the setters. apiRoot gives a usable address once start has returned
 * true.
 */
#include "support/fake_cloudflare.h"

#include <QString>

#include "support/loopback_server.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace vt::test {

namespace {

// Stripped from request paths before lookup, so keys read "GET zones" and not "GET
// /client/v4/zones". apiRoot spells out the same path and has to stay in step with it.
const std::string kRoot = "/client/v4/";

std::string lowerName(std::string text)
{
    for (char &c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

FakeCloudflare::FakeCloudflare()
    : m_server(std::make_unique<httplib::Server>())
{
    // One handler serves the five methods under a pattern that matches any path, so handle itself
    // decides what counts as unknown.
    auto dispatch = [this](const httplib::Request &req, httplib::Response &res) { handle(req, res); };
    m_server->Get(".*", dispatch);
    m_server->Post(".*", dispatch);
    m_server->Put(".*", dispatch);
    m_server->Patch(".*", dispatch);
    m_server->Delete(".*", dispatch);
}

FakeCloudflare::~FakeCloudflare()
{
    stop();
}

bool FakeCloudflare::start()
{
    // A held request keeps its worker for as long as it waits, so the pool must be larger than the
    // number of requests a test holds at once.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(16); };
    m_port = serveOnLoopback(*m_server, m_thread);
    return m_port > 0;
}

// Sets m_stopping under the lock and wakes the waiters before the server is shut down; a request
// still held would otherwise go on blocking its worker.
void FakeCloudflare::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    stopServing(m_server.get(), m_thread);
}

QUrl FakeCloudflare::apiRoot() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/client/v4/").arg(m_port));
}

// Replaces an earlier standing answer for the same key. The path has no leading slash: "zones",
// not "/zones".
void FakeCloudflare::route(const std::string &method, const std::string &path, CannedAnswer answer)
{
    std::lock_guard lock(m_mutex);
    m_routes[method + " " + path] = std::move(answer);
}

void FakeCloudflare::answerNext(const std::string &method, const std::string &path, CannedAnswer answer)
{
    std::lock_guard lock(m_mutex);
    m_queued[method + " " + path].push_back(std::move(answer));
}

void FakeCloudflare::routeGraphql(const std::string &query, CannedAnswer answer)
{
    std::lock_guard lock(m_mutex);
    m_graphql[query] = std::move(answer);
}

void FakeCloudflare::routeGraphqlFor(const std::string &query, const std::string &zoneTag, CannedAnswer answer)
{
    std::lock_guard lock(m_mutex);
    m_graphqlByZone[{query, zoneTag}] = std::move(answer);
}

// Replaces the zone's records as a whole. An entry here, even one without records, is what makes
// serveDns answer for the zone.
void FakeCloudflare::serveDnsZone(const std::string &zoneId, std::vector<Json> records)
{
    std::lock_guard lock(m_mutex);
    m_dnsZones[zoneId] = std::move(records);
}

std::vector<FakeCloudflare::Json> FakeCloudflare::dnsRecordsOf(const std::string &zoneId) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_dnsZones.find(zoneId);
    return found == m_dnsZones.end() ? std::vector<Json>{} : found->second;
}

// Counts up, so two calls hold the next two requests to this key.
void FakeCloudflare::holdNext(const std::string &method, const std::string &path)
{
    std::lock_guard lock(m_mutex);
    ++m_holds[method + " " + path];
}

int FakeCloudflare::heldRequests() const
{
    std::lock_guard lock(m_mutex);
    return m_heldNow;
}

// Raises a round number where a flag would need resetting: requests waiting now see it change,
// while one that starts to wait later stays held until the next release.
void FakeCloudflare::releaseHeld()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_releaseRound;
    }
    m_wake.notify_all();
}

std::vector<RecordedRequest> FakeCloudflare::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

// Works on the copy from requests(), which takes the lock itself. Locking m_mutex here too would
// deadlock, as std::mutex is not recursive.
std::vector<RecordedRequest> FakeCloudflare::requestsTo(const std::string &method, const std::string &path) const
{
    std::vector<RecordedRequest> out;
    for (const RecordedRequest &r : requests()) {
        if (r.method == method && r.path == kRoot + path)
            out.push_back(r);
    }
    return out;
}

std::vector<std::string> FakeCloudflare::seen() const
{
    std::vector<std::string> out;
    for (const RecordedRequest &r : requests()) {
        // Built from the raw target, so the query stays as sent: "/client/v4/zones?page=1" becomes
        // "zones?page=1". A target outside the root is kept whole.
        const std::string target = r.target.rfind(kRoot, 0) == 0 ? r.target.substr(kRoot.size()) : r.target;
        out.push_back(r.method + " " + target);
    }
    return out;
}

void FakeCloudflare::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

// Goes from the most specific answer to the most general. The caller must hold m_mutex. Picking a
// queued answer uses it up; the other kinds stay in place.
std::optional<CannedAnswer> FakeCloudflare::pick(const std::string &key, const std::string &graphqlQuery,
                                                 const std::string &zoneTag)
{
    if (auto queued = m_queued.find(key); queued != m_queued.end() && !queued->second.empty()) {
        CannedAnswer answer = queued->second.front();
        queued->second.pop_front();
        return answer;
    }
    // Without a query text, as for a plain REST call or an unreadable GraphQL body, the lookup
    // goes straight to the standing route.
    if (!graphqlQuery.empty()) {
        if (auto it = m_graphqlByZone.find({graphqlQuery, zoneTag}); it != m_graphqlByZone.end())
            return it->second;
        if (auto it = m_graphql.find(graphqlQuery); it != m_graphql.end())
            return it->second;
    }
    if (auto it = m_routes.find(key); it != m_routes.end())
        return it->second;
    return std::nullopt;
}

void FakeCloudflare::handle(const httplib::Request &req, httplib::Response &res)
{
    RecordedRequest r;
    r.method = req.method;
    r.path = req.path;
    r.target = req.target;
    if (const auto q = req.target.find('?'); q != std::string::npos)
        r.rawQuery = req.target.substr(q + 1);
    // Lower-case names let tests look a header up in one spelling; a repeated header keeps the
    // value seen last.
    for (const auto &[name, value] : req.headers)
        r.headers[lowerName(name)] = value;
    r.body = req.body;

    const std::string path = req.path.rfind(kRoot, 0) == 0 ? req.path.substr(kRoot.size()) : req.path;
    const std::string key = req.method + " " + path;
    std::string graphqlQuery;
    std::string zoneTag;
    if (key == "POST graphql") {
        // Parsing with exceptions off turns a malformed body into a discarded value that is_object
        // rejects, so such a request can still be answered by the route for "POST graphql".
        const Json body = Json::parse(req.body, nullptr, false);
        if (body.is_object() && body.contains("query") && body["query"].is_string())
            graphqlQuery = body["query"].get<std::string>();
        if (body.is_object() && body.contains("variables") && body["variables"].is_object()
            && body["variables"].contains("z") && body["variables"]["z"].is_string())
            zoneTag = body["variables"]["z"].get<std::string>();
    }

    std::optional<CannedAnswer> answer;
    {
        std::unique_lock lock(m_mutex);
        // Recorded before the wait, so a test can find a held request in requests() while it is
        // still unanswered.
        m_requests.push_back(std::move(r));
        if (auto held = m_holds.find(key); held != m_holds.end() && held->second > 0) {
            --held->second;
            ++m_heldNow;
            const std::uint64_t round = m_releaseRound;
            // Waiting gives up m_mutex, so a test can queue or route an answer meanwhile. The
            // lookup comes after waking and therefore sees it.
            m_wake.wait(lock, [&] { return m_stopping || m_releaseRound != round; });
            --m_heldNow;
        }
        answer = pick(key, graphqlQuery, zoneTag);
        if (!answer)
            answer = serveDns(req.method, path, req.body);
    }
    if (!answer)
        answer = failure(404, 7003, "Could not route to " + req.path + ", perhaps your object identifier is invalid?");
    res.status = answer->status;
    for (const auto &[k, v] : answer->headers)
        res.set_header(k, v);
    if (!answer->body.empty())
        res.set_content(answer->body, answer->contentType);
}

// Works on the path below the API root, with m_mutex held by the caller. For
// "zones/z1/dns_records/rec-1" the marker is found at 8, the zone is the 2 characters from 6,
// "z1", and the rest "/rec-1" gives the id "rec-1". No value means the path or method is not
// served here, and the caller then falls back to its 404.
std::optional<CannedAnswer> FakeCloudflare::serveDns(const std::string &method, const std::string &path,
                                                     const std::string &body)
{
    // "zones/<zone>/dns_records" or "zones/<zone>/dns_records/<id>"
    const std::string prefix = "zones/";
    const std::string marker = "/dns_records";
    const auto at = path.find(marker);
    if (path.rfind(prefix, 0) != 0 || at == std::string::npos)
        return std::nullopt;
    const auto zone = m_dnsZones.find(path.substr(prefix.size(), at - prefix.size()));
    if (zone == m_dnsZones.end())
        return std::nullopt;
    std::vector<Json> &records = zone->second;
    const std::string rest = path.substr(at + marker.size());
    const std::string id = rest.size() > 1 && rest[0] == '/' ? rest.substr(1) : std::string();
    const auto byId = [&] {
        return std::find_if(records.begin(), records.end(), [&](const Json &r) { return r.value("id", "") == id; });
    };
    // The whole list goes out as page 1 of 1, whatever paging the query asked for.
    if (rest.empty() && method == "GET") {
        const Json info = {{"page", 1},
                           {"per_page", 100},
                           {"count", records.size()},
                           {"total_count", records.size()},
                           {"total_pages", 1}};
        return ok(Json(records), info);
    }
    if (rest.empty() && method == "POST") {
        Json record = Json::parse(body, nullptr, false);
        if (!record.is_object())
            return failure(400, 9207, "Request body is invalid.");
        // Overwrites an id sent by the client. The counter is shared by the zones and is not reset
        // by serveDnsZone, so new ids do not repeat within one instance.
        record["id"] = "rec-" + std::to_string(++m_nextRecord);
        records.push_back(record);
        return ok(record);
    }
    const auto found = byId();
    // An empty id gets here when the collection is called with a method other than GET or POST,
    // and is answered like an unknown record.
    if (id.empty() || found == records.end())
        return failure(404, 81044, "Record does not exist.");
    if (method == "PATCH") {
        const Json fields = Json::parse(body, nullptr, false);
        if (!fields.is_object())
            return failure(400, 9207, "Request body is invalid.");
        // Merges top-level keys: a nested object is replaced as a whole, and a null is stored as
        // null, not taken as a removal.
        for (auto it = fields.begin(); it != fields.end(); ++it)
            (*found)[it.key()] = it.value();
        return ok(*found);
    }
    if (method == "DELETE") {
        records.erase(found);
        return ok(Json{{"id", id}});
    }
    return std::nullopt;
}

CannedAnswer FakeCloudflare::ok(const Json &result, const std::optional<Json> &resultInfo)
{
    Json body = Json::object();
    body["success"] = true;
    body["errors"] = Json::array();
    body["messages"] = Json::array();
    body["result"] = result;
    // Left out entirely when not given, so single-object answers carry no paging block.
    if (resultInfo)
        body["result_info"] = *resultInfo;
    return raw(200, body.dump());
}

CannedAnswer FakeCloudflare::failure(int status, int code, const std::string &message)
{
    Json error = Json::object();
    error["code"] = code;
    error["message"] = message;
    Json body = Json::object();
    body["success"] = false;
    body["errors"] = Json::array({error});
    body["messages"] = Json::array();
    body["result"] = nullptr;
    return raw(status, body.dump());
}

// Reads relative to VT_TEST_SOURCE_DIR, or to the working directory when that is unset. A file
// that cannot be opened leaves the stream empty and so gives an empty body, not an error.
CannedAnswer FakeCloudflare::vector(const std::string &name, int status)
{
    const QByteArray root = qgetenv("VT_TEST_SOURCE_DIR");
    const std::string path =
        (root.isEmpty() ? std::string(".") : root.toStdString()) + "/tests/vectors/cloudflare/" + name;
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return raw(status, text.str());
}

CannedAnswer FakeCloudflare::raw(int status, std::string body, std::string contentType)
{
    CannedAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    answer.contentType = std::move(contentType);
    return answer;
}

CannedAnswer FakeCloudflare::graphqlData(const Json &data)
{
    Json body = Json::object();
    body["data"] = data;
    body["errors"] = nullptr;
    return raw(200, body.dump());
}

// Nests both limits as data.viewer.zones[0].settings, one object per dataset. The numbers are
// passed through unchanged.
CannedAnswer FakeCloudflare::analyticsLimits(long long hourlyMaxDuration, long long hourlyNotOlderThan,
                                             long long dailyMaxDuration, long long dailyNotOlderThan)
{
    const auto limit = [](long long maxDuration, long long notOlderThan) {
        return Json{{"enabled", true}, {"maxDuration", maxDuration}, {"notOlderThan", notOlderThan}};
    };
    const Json settings = {{"httpRequests1hGroups", limit(hourlyMaxDuration, hourlyNotOlderThan)},
                           {"httpRequests1dGroups", limit(dailyMaxDuration, dailyNotOlderThan)}};
    return graphqlData(Json{{"viewer", {{"zones", Json::array({Json{{"settings", settings}}})}}}});
}

// The flag picks two names that belong together: the dimension key and the dataset key. An empty
// bucket list still yields the dataset, as an empty array, and the sums other than requests are
// zero.
CannedAnswer FakeCloudflare::requestGroups(bool hourly, const std::vector<std::pair<std::string, long long>> &buckets)
{
    Json groups = Json::array();
    for (const auto &[time, requests] : buckets) {
        groups.push_back(Json{{"dimensions", {{hourly ? "datetime" : "date", time}}},
                              {"sum",
                               {{"requests", requests},
                                {"cachedRequests", 0},
                                {"bytes", 0},
                                {"cachedBytes", 0},
                                {"threats", 0},
                                {"responseStatusMap", Json::array()}}}});
    }
    const char *dataset = hourly ? "httpRequests1hGroups" : "httpRequests1dGroups";
    return graphqlData(Json{{"viewer", {{"zones", Json::array({Json{{dataset, groups}}})}}}});
}

// Sent with status 200, because a GraphQL error travels in the body and a client has to look at
// "errors" to notice it.
CannedAnswer FakeCloudflare::graphqlError(const std::string &message)
{
    Json error = Json::object();
    error["message"] = message;
    error["path"] = nullptr;
    Json body = Json::object();
    body["data"] = nullptr;
    body["errors"] = Json::array({error});
    return raw(200, body.dump());
}

} // namespace vt::test
