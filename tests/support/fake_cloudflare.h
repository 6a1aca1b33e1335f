#pragma once
// A local stand-in for Cloudflare's v4 API and its GraphQL endpoint on 127.0.0.1: routes by method
// and path under "/client/v4/", answers v4 envelopes (standing, queued or the vectors of
// tests/vectors/cloudflare), answers GraphQL by query text, records every request and can hold
// one. Unrouted requests get the provider's 404 envelope. cpp-httplib on its own threads; every
// public member is thread-safe.

#include "support/local_account_service.h" // RecordedRequest, CannedAnswer

#include <QUrl>

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vt::test {

class FakeCloudflare
{
public:
    using Json = nlohmann::ordered_json;

    FakeCloudflare();
    ~FakeCloudflare();
    FakeCloudflare(const FakeCloudflare &) = delete;
    FakeCloudflare &operator=(const FakeCloudflare &) = delete;

    bool start();
    void stop();
    // "http://127.0.0.1:<port>/client/v4/"
    QUrl apiRoot() const;

    // Every request to `method path` (path under the API root, without query: "GET zones",
    // "POST graphql") gets this answer, once the queued ones are used up.
    void route(const std::string &method, const std::string &path, CannedAnswer answer);
    // The next request(s) to `method path` get this answer first.
    void answerNext(const std::string &method, const std::string &path, CannedAnswer answer);
    // A GraphQL request whose "query" is exactly `query` gets this answer (before "POST graphql").
    void routeGraphql(const std::string &query, CannedAnswer answer);
    // The same for one zone only: the request's variable "z" is `zoneTag` (before `routeGraphql`).
    void routeGraphqlFor(const std::string &query, const std::string &zoneTag, CannedAnswer answer);
    // Serves the DNS records of one zone from memory, where no queued or routed answer applies:
    // listing (one page), creating (ids "rec-1", "rec-2", …), changing (PATCH merges the keys sent)
    // and deleting "zones/<zoneId>/dns_records[/<id>]".
    void serveDnsZone(const std::string &zoneId, std::vector<Json> records = {});
    std::vector<Json> dnsRecordsOf(const std::string &zoneId) const;
    // The next request to `method path` waits, unanswered, until `releaseHeld` or `stop`.
    void holdNext(const std::string &method, const std::string &path);
    int heldRequests() const;
    void releaseHeld();

    std::vector<RecordedRequest> requests() const;
    // Requests to `method path` (path under the API root, without query).
    std::vector<RecordedRequest> requestsTo(const std::string &method, const std::string &path) const;
    // "GET zones?per_page=50&page=1": method and target under the API root, as sent.
    std::vector<std::string> seen() const;
    void clearRequests();

    // --- answers ----------------------------------------------------------------------------
    // {"success":true,"errors":[],"messages":[],"result":…[,"result_info":…]}
    static CannedAnswer ok(const Json &result, const std::optional<Json> &resultInfo = std::nullopt);
    // {"success":false,"errors":[{"code":…,"message":…}],"messages":[],"result":null}
    static CannedAnswer failure(int status, int code, const std::string &message);
    // A file of tests/vectors/cloudflare ("dns/list_page_1.json") as the body.
    static CannedAnswer vector(const std::string &name, int status = 200);
    static CannedAnswer raw(int status, std::string body, std::string contentType = "application/json");
    // A GraphQL success ("data", "errors": null) and error ("data": null, "errors": [{message}]).
    static CannedAnswer graphqlData(const Json &data);
    static CannedAnswer graphqlError(const std::string &message);
    // The analytics limits query's answer: both request datasets enabled, with their reach.
    static CannedAnswer analyticsLimits(long long hourlyMaxDuration, long long hourlyNotOlderThan,
                                        long long dailyMaxDuration, long long dailyNotOlderThan);
    // A requests query's answer: one bucket per (time, requests), hourly ("datetime") or daily ("date").
    static CannedAnswer requestGroups(bool hourly, const std::vector<std::pair<std::string, long long>> &buckets);

private:
    void handle(const httplib::Request &req, httplib::Response &res);
    std::optional<CannedAnswer> pick(const std::string &key, const std::string &graphqlQuery,
                                     const std::string &zoneTag);
    std::optional<CannedAnswer> serveDns(const std::string &method, const std::string &path, const std::string &body);

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::uint64_t m_releaseRound = 0;
    int m_heldNow = 0;
    std::map<std::string, int> m_holds;
    std::map<std::string, CannedAnswer> m_routes;
    std::map<std::string, std::deque<CannedAnswer>> m_queued;
    std::map<std::string, CannedAnswer> m_graphql;
    std::map<std::pair<std::string, std::string>, CannedAnswer> m_graphqlByZone;
    std::map<std::string, std::vector<Json>> m_dnsZones;
    int m_nextRecord = 0;
    std::vector<RecordedRequest> m_requests;
};

} // namespace vt::test
