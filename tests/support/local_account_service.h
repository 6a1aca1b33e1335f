#pragma once
// A local stand-in for the account service and its authorization server: the JSON API under
// "/api", the OAuth endpoints (authorize answers at once with a code for the configured account),
// and the event stream. State lives in memory; it listens on 127.0.0.1 only. Tests start it on a
// free port; the development program velmar-account-dev serves it on a fixed one.
//
// Plain C++ on cpp-httplib's own threads, so it answers while a test's Qt loop waits on a client.
// Every public member is thread-safe.

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace vt::test {

// One request as the service saw it.
struct RecordedRequest {
    std::string method;
    std::string path;                           // decoded by the server, without the query
    std::string rawQuery;                       // as sent
    std::string target;                         // the request target exactly as sent (path and query, still encoded)
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;

    std::optional<std::string> header(const std::string &lowerName) const;
};

// An answer given instead of the normal one (rate limits, outages, refusals).
struct CannedAnswer {
    int status = 500;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
};

class LocalAccountService
{
public:
    struct Options {
        std::string accountEmail = "dev@velmar.local";
        std::string accountId = "acct-0001";
        std::string accountName = "Velmar Dev";
        // How many devices a page of GET /devices holds.
        int devicePageSize = 50;
        // Log each request (method and path only) to stderr.
        bool verbose = false;
    };

    struct Tokens {
        std::string access;
        std::string refresh;
    };

    LocalAccountService();
    explicit LocalAccountService(Options options);
    ~LocalAccountService();
    LocalAccountService(const LocalAccountService &) = delete;
    LocalAccountService &operator=(const LocalAccountService &) = delete;

    // Listens on 127.0.0.1 (port 0: a free one) and serves on a thread of its own.
    bool start(int port = 0);
    void stop();
    int port() const { return m_port; }
    // "http://127.0.0.1:<port>": the account service, authorization and issuer origin at once.
    std::string origin() const;

    // --- sign-in ---------------------------------------------------------------------------
    // Tokens for the configured account as if the person had signed in just now.
    Tokens signInDirectly(bool recent = false);
    // The account that later sign-ins and bootstraps name (the person signs in with another one).
    void setAccount(std::string id, std::string email, std::string name);
    std::string accountEmail() const;
    // Refresh tokens that are neither revoked nor spent.
    int liveRefreshTokens() const;
    // Every access token issued so far answers 401 from now on (refresh tokens stay good).
    void expireAccessTokens();
    // The next authorize redirects back with this error instead of a code (empty: a code again).
    void setAuthorizeError(std::string error);
    // The "iss" the authorize redirect carries: the origin by default, none when nullopt.
    void setCallbackIssuer(std::optional<std::string> iss);
    // Paths (under /api, e.g. "PUT /vault/recovery-key") that need a sign-in made with max_age.
    void requireRecentSignIn(const std::string &methodAndPath);
    // Raw query strings of the authorize requests so far.
    std::vector<std::string> authorizeQueries() const;
    // Number of token requests so far with this grant type ("" counts all).
    int tokenRequests(const std::string &grantType = {}) const;

    // --- scripted answers ------------------------------------------------------------------
    // The next `times` requests to `method path` (path as the client sends it, without query,
    // e.g. "GET /api/bootstrap" or "POST /oauth/token") get `answer` instead.
    void answerNext(const std::string &method, const std::string &path, CannedAnswer answer, int times = 1);
    // The next request to `method path` waits at the service, unanswered, until `releaseHeld`.
    void holdNext(const std::string &method, const std::string &path);
    int heldRequests() const;
    void releaseHeld();
    // From now on every item upload ("POST /api/items/changes") answers `status` with the error
    // "UNAVAILABLE" and changes nothing; nullopt serves them again.
    void failItemUploads(std::optional<int> status);

    // --- what was seen ---------------------------------------------------------------------
    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsTo(const std::string &method, const std::string &path) const;
    void clearRequests();

    // --- event stream ----------------------------------------------------------------------
    // Sends an event to every open stream (to the streams of one device when `device` is given).
    void sendEvent(const std::string &event, const nlohmann::ordered_json &data, const std::string &device = {});
    // Ends every open stream cleanly: the client takes that as "renew your token".
    void endStreams();
    int openStreams() const;
    // Items pulled with an "after" above 0 and older than this answer RESYNC_REQUIRED.
    void setRetainedSeqFloor(std::int64_t seq);
    // The item disappears from every list, as after the service dropped it.
    void forgetItem(const std::string &id);

    // --- work logs and recorded output -----------------------------------------------------
    // Logs stored so far, oldest upload first, each as the service keeps it (with "seq" and
    // "device_id").
    std::vector<nlohmann::ordered_json> storedLogs() const;
    // A recorded session's chunks (index -> raw sealed bytes); empty for an unknown session.
    std::map<std::int64_t, std::string> storedChunks(const std::string &sessionId) const;
    // Stores a chunk directly, creating the session head when needed.
    void putStoredChunk(const std::string &sessionId, std::int64_t idx, const std::string &bytes);
    // Marks a recorded session as pruned for this reason ("limit").
    void pruneOutput(const std::string &sessionId, const std::string &reason);
    // From now on a replay answer sends only its first `bytes` bytes and then holds the connection
    // open, sending nothing, until `releaseStalls` or `stop`.
    void stallReplays(std::size_t bytes);
    void releaseStalls();

private:
    struct Grant;
    struct Stream;
    struct Item {
        std::string kind;
        std::int64_t rev = 0;
        std::int64_t seq = 0;
        std::string ciphertext;
        bool deleted = false;
        std::string deviceId;
        std::string updatedAt;
        std::vector<nlohmann::ordered_json> history; // newest last
    };
    struct Device {
        std::string name;
        std::string platform;
        std::string appVersion;
        std::string lastSeenAt;
        std::string vaultOpenedAt;
        bool revoked = false;
    };

    void install();
    void record(const httplib::Request &req);
    bool answerCanned(const httplib::Request &req, httplib::Response &res);
    void authorize(const httplib::Request &req, httplib::Response &res);
    void token(const httplib::Request &req, httplib::Response &res);
    void revoke(const httplib::Request &req, httplib::Response &res);
    void api(const httplib::Request &req, httplib::Response &res);
    void events(const httplib::Request &req, httplib::Response &res, const std::string &device);
    void replay(const httplib::Request &req, httplib::Response &res, const std::string &sessionId);

    // Below: called with m_mutex held.
    Tokens issueLocked(bool recent);
    void touchDeviceLocked(const httplib::Request &req, const std::string &deviceId);
    nlohmann::ordered_json vaultJsonLocked() const;
    void broadcastLocked(const std::string &event, const nlohmann::ordered_json &data, const std::string &device = {});
    int routeLocked(const httplib::Request &req, const std::string &path, const std::string &device,
                    nlohmann::ordered_json &out);
    int logsLocked(const httplib::Request &req, const std::string &path, const nlohmann::ordered_json &body,
                   const std::string &device, nlohmann::ordered_json &out);
    int outputsLocked(const httplib::Request &req, const std::vector<std::string> &seg,
                      const nlohmann::ordered_json &body, const std::string &device, nlohmann::ordered_json &out);
    int putChunksLocked(const httplib::Request &req, const std::string &device, nlohmann::ordered_json &out);

    Options m_options;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_streamWake;
    bool m_stopping = false;
    std::vector<RecordedRequest> m_requests;
    std::map<std::string, std::vector<CannedAnswer>> m_canned;
    std::map<std::string, int> m_holds;
    int m_heldNow = 0;
    std::uint64_t m_releaseRound = 0;
    std::optional<int> m_itemUploadFailure;
    std::vector<std::string> m_authorizeQueries;
    std::map<std::string, int> m_tokenRequests;
    std::string m_authorizeError;
    std::optional<std::string> m_callbackIssuer;
    bool m_issuerDefault = true;
    std::vector<std::string> m_recentRequired;

    struct Code {
        std::string challenge;
        std::string redirectUri;
        bool recent = false;
    };
    std::map<std::string, Code> m_codes;
    std::map<std::string, std::shared_ptr<Grant>> m_byAccess;
    std::map<std::string, std::shared_ptr<Grant>> m_byRefresh;
    std::uint64_t m_counter = 0;

    std::map<std::string, Item> m_items;
    std::int64_t m_seq = 0;
    std::int64_t m_retainedFloor = 0;
    std::optional<nlohmann::ordered_json> m_vault;
    std::vector<std::string> m_deviceOrder;
    std::map<std::string, Device> m_devices;
    std::vector<std::shared_ptr<Stream>> m_streams;

    struct LogEntry {
        nlohmann::ordered_json upload; // as sent, plus "seq" and "device_id"
        std::int64_t seq = 0;
        std::int64_t atMicros = 0;
    };
    struct OutputSession {
        std::string meta;
        std::string startedAt;
        std::string endedAt;
        std::string deviceId;
        std::string pruned;
        std::map<std::int64_t, std::string> chunks;
    };
    std::vector<LogEntry> m_logs;
    std::int64_t m_logSeq = 0;
    std::map<std::string, OutputSession> m_outputs;
    std::optional<std::size_t> m_replayStall;
    std::uint64_t m_stallRound = 0;
};

} // namespace vt::test
