#include "support/local_account_service.h"

#include <httplib.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <deque>
#include <random>
#include <sstream>
#include <tuple>

namespace vt::test {

using json = nlohmann::ordered_json;

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// plain char can hold.
std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Decodes %XX and, in forms, "+" as a blank.
std::string percentDecode(const std::string &s, bool plusIsBlank)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // Needs two hex digits after the sign: "%2F" becomes "/", while a cut-off "%2" or a "%zz"
        // is copied as it stands.
        if (c == '%' && i + 2 < s.size() + 0 && std::isxdigit((unsigned char)s[i + 1])
            && std::isxdigit((unsigned char)s[i + 2])) {
            out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else if (c == '+' && plusIsBlank) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

// Keeps the unreserved URL characters and writes each other byte as two hex digits: a blank, 0x20,
// gives "%20". The unsigned loop variable keeps bytes above 127 from indexing the table with a
// negative number.
std::string percentEncode(const std::string &s)
{
    static const char *hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Form fields in order; duplicates keep the first.
std::vector<std::pair<std::string, std::string>> parseForm(const std::string &body)
{
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t start = 0;
    // The text is split before it is decoded, so an encoded "&" or "=" stays inside its value.
    // "a=1&&b=x+y" yields ("a", "1") and ("b", "x y"); the empty part is dropped. The loop ends
    // because the last part moves start past the size.
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string::npos)
            end = body.size();
        const std::string part = body.substr(start, end - start);
        if (!part.empty()) {
            const std::size_t eq = part.find('=');
            out.emplace_back(percentDecode(part.substr(0, eq), true),
                             eq == std::string::npos ? std::string() : percentDecode(part.substr(eq + 1), true));
        }
        start = end + 1;
    }
    return out;
}

// The first match wins, which is what settles duplicate fields. A missing field and an empty one
// both give an empty string.
std::string formValue(const std::vector<std::pair<std::string, std::string>> &form, const std::string &key)
{
    for (const auto &[k, v] : form)
        if (k == key)
            return v;
    return {};
}

// Base64 with the URL alphabet and no padding. A 32-byte digest makes ten groups of 3 bytes, 40
// characters, and the 2 bytes left over add 3 more: 43, the length authorize demands of a code
// challenge.
std::string base64Url(const unsigned char *data, std::size_t size)
{
    static const char *table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size, since size - 2 would wrap around for inputs shorter than two bytes.
    for (; i + 2 < size; i += 3) {
        const unsigned v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += table[v & 63];
    }
    if (size - i == 1) {
        const unsigned v = data[i] << 16;
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
    } else if (size - i == 2) {
        const unsigned v = (data[i] << 16) | (data[i + 1] << 8);
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
    }
    return out;
}

// The S256 transformation of PKCE: what a client sends as code_challenge must equal this result
// for the verifier it shows later.
std::string s256(const std::string &verifier)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char *>(verifier.data()), verifier.size(), digest);
    return base64Url(digest, sizeof digest);
}

// Appends 24 hex digits to the prefix. The buffer holds 39 characters, so a prefix longer than 15
// would cut into the random part.
std::string randomToken(const char *prefix)
{
    // One generator per thread, because server workers and test threads can ask for tokens at once
    // and the engine has no locking of its own.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s%016llx%08llx", prefix, (unsigned long long)rng(),
                  (unsigned long long)(rng() & 0xffffffffu));
    return buf;
}

std::string nowIso()
{
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // Splits the milliseconds for gmtime_r, which knows whole seconds: 1500 ms become second 1
    // here and ".500" in the text below.
    const std::time_t secs = ms / 1000;
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, int(ms % 1000));
    return buf;
}

void sendJson(httplib::Response &res, int status, const json &body)
{
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

// Without a message the key is left out, so the body is just {"error": code}.
json errorBody(const std::string &code, const std::string &message = {})
{
    json body = {{"error", code}};
    if (!message.empty())
        body["message"] = message;
    return body;
}

// Splits "/a/b/c" into its decoded segments.
std::vector<std::string> segments(const std::string &path)
{
    std::vector<std::string> out;
    std::stringstream in(path);
    std::string part;
    // Each part is decoded after the split, so "a%2Fb" stays one segment, "a/b". Empty parts
    // vanish, which makes leading and doubled slashes harmless to the count.
    while (std::getline(in, part, '/'))
        if (!part.empty())
            out.push_back(percentDecode(part, false));
    return out;
}

// Text that does not start with a number, or one out of range, throws in stoll and gives the
// fallback, so a bad parameter acts like a missing one.
std::int64_t intParam(const httplib::Request &req, const char *key, std::int64_t fallback)
{
    if (!req.has_param(key))
        return fallback;
    try {
        return std::stoll(req.get_param_value(key));
    } catch (...) {
        return fallback;
    }
}

} // namespace

// Names are stored in lower case and the lookup does not convert its argument, so "Authorization"
// finds nothing while "authorization" does.
std::optional<std::string> RecordedRequest::header(const std::string &lowerName) const
{
    auto it = headers.find(lowerName);
    if (it == headers.end())
        return std::nullopt;
    return it->second;
}

// One signed-in session. m_byAccess and m_byRefresh point to the same object, so marking it
// expired through one map is seen through the other. access and refresh hold the current pair;
// older access tokens stay in the map but no longer match.
struct LocalAccountService::Grant {
    std::string access;
    std::string refresh;
    bool recent = false;
    bool expired = false;
    std::string deviceId; // learned from the first API call made with it
};

// One open event stream, shared by m_streams and the content provider that feeds the connection.
// Its pending and ending fields are read and written under m_mutex; ending lets queued frames go
// out before the stream closes.
struct LocalAccountService::Stream {
    std::string device;
    std::deque<std::string> pending;
    bool ending = false;
};

LocalAccountService::LocalAccountService()
    : LocalAccountService(Options{})
{
}

// Routes are installed here, so they are in place before start can accept a connection.
LocalAccountService::LocalAccountService(Options options)
    : m_options(std::move(options))
    , m_server(std::make_unique<httplib::Server>())
{
    install();
}

LocalAccountService::~LocalAccountService()
{
    stop();
}

std::string LocalAccountService::origin() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

bool LocalAccountService::start(int port)
{
    // Long-lived event streams and kept-alive connections each hold a worker.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(48); };
    // Idle kept-alive connections hold a worker each, and stop() waits for them.
    m_server->set_keep_alive_timeout(1);
    // Port 0 lets the system choose and stores the result, on which origin depends. A fixed port
    // fails here, before a thread exists, if it cannot be bound.
    if (port == 0) {
        m_port = m_server->bind_to_any_port("127.0.0.1");
        if (m_port <= 0)
            return false;
    } else {
        if (!m_server->bind_to_port("127.0.0.1", port))
            return false;
        m_port = port;
    }
    // The socket is bound before the thread starts, so the port is known and a taken port is
    // reported by start itself.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // The socket already listens; wait only so that stop() never races the accept loop's start.
    for (int i = 0; i < 2000 && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// Sets the flag under the lock and wakes the waiters first: held requests, stalled replays and
// idle streams occupy workers that the server has to finish before the join returns. A second call
// finds no joinable thread and returns.
void LocalAccountService::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_streamWake.notify_all();
    if (m_server)
        m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

void LocalAccountService::install()
{
    auto dispatch = [this](const httplib::Request &req, httplib::Response &res) {
        // Recording comes before the canned answers, so requests that are held, or answered
        // without reaching a handler, show up in requests() as well.
        record(req);
        if (answerCanned(req, res))
            return;
        if (req.path == "/oauth/authorize" && req.method == "GET")
            authorize(req, res);
        else if (req.path == "/oauth/token" && req.method == "POST")
            token(req, res);
        else if (req.path == "/oauth/revoke" && req.method == "POST")
            revoke(req, res);
        else if (req.path == "/settings" && req.method == "GET")
            res.set_content("<!doctype html><meta charset=\"utf-8\"><title>Velmar account</title><p>" + accountEmail()
                                + "</p>",
                            "text/html; charset=utf-8");
        else if (req.path == "/api" || req.path.rfind("/api/", 0) == 0)
            api(req, res);
        else
            sendJson(res, 404, errorBody("NOT_FOUND"));
    };
    m_server->Get(".*", dispatch);
    m_server->Post(".*", dispatch);
    m_server->Put(".*", dispatch);
    m_server->Patch(".*", dispatch);
    m_server->Delete(".*", dispatch);
}

void LocalAccountService::record(const httplib::Request &req)
{
    RecordedRequest r;
    r.method = req.method;
    r.path = req.path;
    r.target = req.target;
    const auto q = req.target.find('?');
    if (q != std::string::npos)
        r.rawQuery = req.target.substr(q + 1);
    // Assignment under the lower-case name means a repeated header keeps the value seen last.
    for (const auto &[name, value] : req.headers)
        r.headers[lower(name)] = value;
    r.body = req.body;
    if (m_options.verbose)
        std::fprintf(stderr, "velmar-account-dev: %s %s\n", req.method.c_str(), req.path.c_str());
    std::lock_guard lock(m_mutex);
    m_requests.push_back(std::move(r));
}

// Returns true when the request has been answered here; false sends it on to the normal handler. A
// hold applies in both cases, so a request can be delayed and then handled as usual. Keys use the
// full path, as in "POST /api/items/changes".
bool LocalAccountService::answerCanned(const httplib::Request &req, httplib::Response &res)
{
    CannedAnswer answer;
    {
        std::unique_lock lock(m_mutex);
        const std::string key = req.method + " " + req.path;
        if (auto held = m_holds.find(key); held != m_holds.end() && held->second > 0) {
            --held->second;
            ++m_heldNow;
            const std::uint64_t round = m_releaseRound;
            // m_mutex is released during the wait, which lets a test queue an answer for the
            // request that is already held; the queue is read only after waking.
            m_streamWake.wait(lock, [&] { return m_stopping || m_releaseRound != round; });
            --m_heldNow;
        }
        auto it = m_canned.find(key);
        if (it != m_canned.end() && !it->second.empty()) {
            answer = it->second.front();
            it->second.erase(it->second.begin());
        } else if (m_itemUploadFailure && key == "POST /api/items/changes") {
            // A standing failure, used once no queued answer is left for this key and repeated
            // until failItemUploads clears it. The changes are not applied.
            answer = CannedAnswer{*m_itemUploadFailure, errorBody("UNAVAILABLE").dump()};
        } else {
            return false;
        }
    }
    res.status = answer.status;
    for (const auto &[k, v] : answer.headers)
        res.set_header(k, v);
    res.set_content(answer.body, answer.contentType);
    return true;
}

// --- OAuth -----------------------------------------------------------------------------------

void LocalAccountService::authorize(const httplib::Request &req, httplib::Response &res)
{
    // The redirect address is checked first, because later errors are reported by redirecting to
    // it; until it is accepted, a plain 400 is the answer.
    const std::string redirectUri = req.get_param_value("redirect_uri");
    const std::string state = req.get_param_value("state");
    // Only loopback redirects of the app are honoured: the code never leaves this machine.
    if (redirectUri.rfind("http://127.0.0.1:", 0) != 0 || redirectUri.find("/callback") == std::string::npos) {
        sendJson(res, 400, errorBody("invalid_request", "redirect_uri must be a loopback callback"));
        return;
    }
    // A SHA-256 digest in unpadded base64url has 43 characters, so another length cannot be an
    // S256 challenge. These errors go back to the app along with its state.
    if (req.get_param_value("response_type") != "code" || req.get_param_value("client_id") != "velmar-term"
        || req.get_param_value("code_challenge_method") != "S256"
        || req.get_param_value("code_challenge").size() != 43) {
        res.set_redirect(redirectUri + "?error=invalid_request&state=" + percentEncode(state));
        return;
    }
    std::string location;
    {
        std::lock_guard lock(m_mutex);
        const auto q = req.target.find('?');
        // Kept as sent, still encoded, for authorizeQueries. Requests refused by the checks above
        // are not listed here.
        m_authorizeQueries.push_back(q == std::string::npos ? std::string() : req.target.substr(q + 1));
        if (!m_authorizeError.empty()) {
            location = redirectUri + "?error=" + percentEncode(m_authorizeError) + "&state=" + percentEncode(state);
        } else {
            const std::string code = randomToken("code-");
            // The challenge and redirect address are stored with the code so that token can
            // compare them at the exchange. The mere presence of max_age marks the sign-in as
            // recent, whatever its value.
            m_codes[code] = Code{req.get_param_value("code_challenge"), redirectUri, req.has_param("max_age")};
            location = redirectUri + "?code=" + code + "&state=" + percentEncode(state);
            // By default the issuer is this server's origin. After setCallbackIssuer its value is
            // used, and without a value the parameter is missing from the callback.
            const std::optional<std::string> iss =
                m_issuerDefault ? std::optional<std::string>(origin()) : m_callbackIssuer;
            if (iss)
                location += "&iss=" + percentEncode(*iss);
        }
    }
    res.set_redirect(location);
}

// Creates a grant and enters it in both maps. The caller holds m_mutex. The device stays blank
// until the first API call names one.
LocalAccountService::Tokens LocalAccountService::issueLocked(bool recent)
{
    auto grant = std::make_shared<Grant>();
    grant->access = randomToken("at-");
    grant->refresh = randomToken("rt-");
    grant->recent = recent;
    m_byAccess[grant->access] = grant;
    m_byRefresh[grant->refresh] = grant;
    return Tokens{grant->access, grant->refresh};
}

void LocalAccountService::token(const httplib::Request &req, httplib::Response &res)
{
    const auto form = parseForm(req.body);
    const std::string grantType = formValue(form, "grant_type");
    std::lock_guard lock(m_mutex);
    // Counted before the checks, so refused exchanges are included. Requests that took a canned
    // answer do not come this far and are not counted.
    ++m_tokenRequests[grantType];
    if (formValue(form, "client_id") != "velmar-term") {
        sendJson(res, 401, {{"error", "invalid_client"}});
        return;
    }
    if (grantType == "authorization_code") {
        auto it = m_codes.find(formValue(form, "code"));
        if (it == m_codes.end()) {
            sendJson(res, 400, {{"error", "invalid_grant"}, {"error_description", "unknown or used code"}});
            return;
        }
        // Copied before the erase, which invalidates the iterator. The code is spent even when the
        // comparison below fails, so a second try with the right verifier is refused as well.
        const Code code = it->second;
        m_codes.erase(it); // one use only
        if (code.redirectUri != formValue(form, "redirect_uri")
            || s256(formValue(form, "code_verifier")) != code.challenge) {
            sendJson(res, 400, {{"error", "invalid_grant"}, {"error_description", "verifier or redirect mismatch"}});
            return;
        }
        const Tokens t = issueLocked(code.recent);
        sendJson(res, 200, {{"access_token", t.access}, {"refresh_token", t.refresh}, {"token_type", "Bearer"}});
        return;
    }
    if (grantType == "refresh_token") {
        auto it = m_byRefresh.find(formValue(form, "refresh_token"));
        // A grant whose device has been revoked cannot be refreshed. One that has made no API call
        // yet has no device, and skips the test.
        if (it == m_byRefresh.end() || (!it->second->deviceId.empty() && m_devices[it->second->deviceId].revoked)) {
            sendJson(res, 400, {{"error", "invalid_grant"}});
            return;
        }
        // The copied pointer keeps the grant alive once its map entry is gone.
        std::shared_ptr<Grant> grant = it->second;
        m_byRefresh.erase(it); // refresh tokens rotate
        grant->refresh = randomToken("rt-");
        grant->access = randomToken("at-");
        // Clears the mark left by expireAccessTokens. The old access token still leads to this
        // grant in m_byAccess, but no longer equals grant->access and is refused by api.
        grant->expired = false;
        m_byRefresh[grant->refresh] = grant;
        m_byAccess[grant->access] = grant;
        sendJson(res, 200,
                 {{"access_token", grant->access}, {"refresh_token", grant->refresh}, {"token_type", "Bearer"}});
        return;
    }
    sendJson(res, 400, {{"error", "unsupported_grant_type"}});
}

void LocalAccountService::setAccount(std::string id, std::string email, std::string name)
{
    std::lock_guard lock(m_mutex);
    m_options.accountId = std::move(id);
    m_options.accountEmail = std::move(email);
    m_options.accountName = std::move(name);
}

std::string LocalAccountService::accountEmail() const
{
    std::lock_guard lock(m_mutex);
    return m_options.accountEmail;
}

int LocalAccountService::liveRefreshTokens() const
{
    std::lock_guard lock(m_mutex);
    return int(m_byRefresh.size());
}

void LocalAccountService::revoke(const httplib::Request &req, httplib::Response &res)
{
    const auto form = parseForm(req.body);
    std::lock_guard lock(m_mutex);
    auto it = m_byRefresh.find(formValue(form, "token"));
    // Ends the grant: its access token is refused from now on and its refresh token is gone. An
    // unknown token changes nothing and is still answered with 200.
    if (it != m_byRefresh.end()) {
        it->second->expired = true;
        m_byRefresh.erase(it);
    }
    res.status = 200;
}

// --- API -------------------------------------------------------------------------------------

void LocalAccountService::touchDeviceLocked(const httplib::Request &req, const std::string &deviceId)
{
    // The order of first contact is kept separately, because the device list is paged along it.
    if (std::find(m_deviceOrder.begin(), m_deviceOrder.end(), deviceId) == m_deviceOrder.end())
        m_deviceOrder.push_back(deviceId);
    Device &d = m_devices[deviceId];
    // A call without the name header keeps the known name. Platform and version are taken from
    // each call, so leaving those headers out blanks them.
    if (req.has_header("X-Velmar-Device-Name"))
        d.name = percentDecode(req.get_header_value("X-Velmar-Device-Name"), false);
    d.platform = req.get_header_value("X-Velmar-Platform");
    d.appVersion = req.get_header_value("X-Velmar-App-Version");
    d.lastSeenAt = nowIso();
}

// Checks in turn the bearer token, the device header, revocation and a recent sign-in, then notes
// the device and routes. Refusals come before touchDeviceLocked, so a refused call neither adds a
// device nor moves its last-seen time.
void LocalAccountService::api(const httplib::Request &req, httplib::Response &res)
{
    const std::string auth = req.get_header_value("Authorization");
    const std::string device = req.get_header_value("X-Velmar-Device");
    const std::string path = req.path.substr(4); // below "/api"
    json out;
    int status = 200;
    std::string replaySession;
    {
        std::lock_guard lock(m_mutex);
        if (auth.rfind("Bearer ", 0) != 0) {
            sendJson(res, 401, errorBody("AUTH_REQUIRED"));
            return;
        }
        auto it = m_byAccess.find(auth.substr(7));
        // The last comparison is what retires tokens after a refresh: older ones still lead to the
        // grant, whose expired mark has been cleared, but they differ from its current access
        // token.
        if (it == m_byAccess.end() || it->second->expired || it->second->access != auth.substr(7)) {
            sendJson(res, 401, errorBody("TOKEN_EXPIRED", "access token is not valid"));
            return;
        }
        std::shared_ptr<Grant> grant = it->second;
        if (device.empty()) {
            sendJson(res, 400, errorBody("DEVICE_REQUIRED"));
            return;
        }
        // The first device to use the grant is tied to it. token relies on this to refuse a
        // refresh after that device is revoked.
        if (grant->deviceId.empty())
            grant->deviceId = device;
        // Asks count first, since operator[] alone would create an entry for a device that may yet
        // be refused.
        if (m_devices.count(device) && m_devices[device].revoked) {
            sendJson(res, 401, errorBody("DEVICE_REVOKED"));
            return;
        }
        // Built from the path below "/api", so requireRecentSignIn expects "POST /vault/reset"
        // without the prefix that answerNext and holdNext need.
        const std::string key = req.method + " " + path;
        if (!grant->recent
            && std::find(m_recentRequired.begin(), m_recentRequired.end(), key) != m_recentRequired.end()) {
            sendJson(res, 401, errorBody("INSUFFICIENT_USER_AUTHENTICATION", "sign in again"));
            return;
        }
        touchDeviceLocked(req, device);
        const std::string rawPath = req.target.substr(0, req.target.find('?'));
        const std::vector<std::string> seg = segments(rawPath.substr(4));
        if (req.method == "GET" && path == "/events") {
            // Answered below, outside the lock.
            status = -1;
        } else if (req.method == "GET" && seg.size() == 3 && seg[0] == "outputs" && seg[2] == "data") {
            replaySession = seg[1];
            status = -2;
        } else {
            status = routeLocked(req, path, device, out);
        }
    }
    // Negative values are markers, not HTTP codes. events and replay take m_mutex themselves, so
    // they have to run after the block above has released it.
    if (status == -1) {
        events(req, res, device);
        return;
    }
    if (status == -2) {
        replay(req, res, replaySession);
        return;
    }
    sendJson(res, status, out);
}

json LocalAccountService::vaultJsonLocked() const
{
    return *m_vault;
}

// Fills out and returns the HTTP status, which api then sends. The caller holds m_mutex, so
// nothing called from here may lock it again; origin() does not lock, whereas accountEmail() does,
// which is why m_options is read directly.
int LocalAccountService::routeLocked(const httplib::Request &req, const std::string &path, const std::string &device,
                                     json &out)
{
    // Segments from the target as sent, so that an encoded "/" stays inside its segment.
    const std::string rawPath = req.target.substr(0, req.target.find('?'));
    const std::vector<std::string> seg = segments(rawPath.size() >= 4 ? rawPath.substr(4) : std::string());
    const std::string &m = req.method;
    // Taken out before the JSON parse below, which would refuse the length-prefixed body as
    // malformed.
    if (m == "POST" && path == "/outputs/chunks")
        return putChunksLocked(req, device, out); // a binary body
    json body = json::object();
    if (!req.body.empty()) {
        // With exceptions off, broken JSON becomes a discarded value and fails the same is_object
        // test as a list or a number.
        body = json::parse(req.body, nullptr, false);
        if (!body.is_object()) {
            out = errorBody("BAD_REQUEST", "body must be a JSON object");
            return 400;
        }
    }

    if (m == "GET" && path == "/bootstrap") {
        out = {{"account",
                {{"id", m_options.accountId}, {"email", m_options.accountEmail}, {"name", m_options.accountName}}},
               {"account_url", origin() + "/settings"}};
        return 200;
    }

    // Items.
    if (m == "GET" && path == "/items") {
        const std::int64_t after = intParam(req, "after", 0);
        if (after > 0 && after < m_retainedFloor) { // a full pull is always served
            out = errorBody("RESYNC_REQUIRED");
            return 410;
        }
        // The lower bound of 1 guarantees progress: a page with changes left to send carries at
        // least one and moves last_seq forward.
        const std::int64_t limit = std::clamp<std::int64_t>(intParam(req, "limit", 500), 1, 1000);
        std::vector<const std::pair<const std::string, Item> *> changed;
        for (const auto &entry : m_items)
            if (entry.second.seq > after)
                changed.push_back(&entry);
        std::sort(changed.begin(), changed.end(), [](auto *a, auto *b) { return a->second.seq < b->second.seq; });
        json items = json::array();
        // Starts at the caller's own position, so an empty answer hands back the same cursor. With
        // changes at 4, 7 and 9 and a limit of 2, the page holds 4 and 7, last_seq is 7 and
        // has_more is true; asking after 7 then gives 9.
        std::int64_t last = after;
        for (std::size_t i = 0; i < changed.size() && std::int64_t(i) < limit; ++i) {
            const auto &[id, it] = *changed[i];
            json row = {{"id", id}, {"kind", it.kind}, {"rev", it.rev}, {"seq", it.seq}, {"ciphertext", it.ciphertext}};
            if (it.deleted)
                row["deleted"] = true;
            if (!it.deviceId.empty())
                row["device_id"] = it.deviceId;
            row["updated_at"] = it.updatedAt;
            items.push_back(row);
            last = it.seq;
        }
        out = {{"items", items}, {"last_seq", last}, {"has_more", std::int64_t(changed.size()) > limit}};
        return 200;
    }
    if (m == "POST" && path == "/items/changes") {
        if (!body.contains("changes") || !body["changes"].is_array() || body["changes"].size() > 100) {
            out = errorBody("BAD_REQUEST", "changes must be a list of at most 100");
            return 400;
        }
        json results = json::array();
        std::int64_t lastSeq = -1;
        // Changes are judged one by one against the state left by the ones before them, and a
        // refused change does not undo or stop the rest. Two changes to a new item in one batch
        // therefore need base_rev 0 and then 1.
        for (const json &c : body["changes"]) {
            const std::string id = c.value("id", "");
            const std::int64_t base = c.value("base_rev", std::int64_t(0));
            auto found = m_items.find(id);
            // An unknown item counts as revision 0, so a change with base_rev 0 creates it at
            // revision 1.
            const std::int64_t current = found == m_items.end() ? 0 : found->second.rev;
            if (id.empty() || !c.contains("ciphertext") || !c["ciphertext"].is_string()) {
                results.push_back({{"ok", false}, {"code", "BAD_CHANGE"}, {"id", id}});
                continue;
            }
            // Keeps the losing side of a conflict: the text goes into the history of the current
            // revision, while the item's own ciphertext, rev and seq stay. As lastSeq is not
            // touched, such an entry causes no event.
            if (c.value("lost", false) && found != m_items.end() && base == current) {
                found->second.history.push_back({{"rev", current},
                                                 {"ciphertext", c["ciphertext"]},
                                                 {"lost_conflict", true},
                                                 {"device_id", device},
                                                 {"created_at", nowIso()}});
                results.push_back({{"ok", true}, {"id", id}, {"rev", current}, {"seq", found->second.seq}});
                continue;
            }
            // With revision 3 stored, base 3 is accepted and becomes 4, while base 2 gets a
            // conflict carrying revision 3 and its ciphertext, enough for the client to merge and
            // try again. A nonzero base for an unknown item is reported as not found.
            if (base != current) {
                if (found == m_items.end()) {
                    results.push_back({{"ok", false}, {"code", "ITEM_NOT_FOUND"}, {"id", id}});
                    continue;
                }
                const Item &it = found->second;
                json row = {{"ok", false},
                            {"code", "ITEM_REV_CONFLICT"},
                            {"id", id},
                            {"rev", it.rev},
                            {"ciphertext", it.ciphertext}};
                if (it.deleted)
                    row["deleted"] = true;
                if (!it.deviceId.empty())
                    row["device_id"] = it.deviceId;
                results.push_back(row);
                continue;
            }
            Item &it = m_items[id];
            it.kind = c.value("kind", it.kind);
            it.rev = base + 1;
            // Each accepted change takes a fresh number, so an item edited twice appears once in a
            // pull, at its latest position.
            it.seq = ++m_seq;
            it.ciphertext = c["ciphertext"].get<std::string>();
            // A deletion is stored as a flag on the item, not by removing it, so that later pulls
            // can report it.
            it.deleted = c.value("deleted", false);
            it.deviceId = device;
            it.updatedAt = nowIso();
            json rev = {
                {"rev", it.rev}, {"ciphertext", it.ciphertext}, {"device_id", device}, {"created_at", it.updatedAt}};
            if (it.deleted)
                rev["deleted"] = true;
            it.history.push_back(rev);
            lastSeq = it.seq;
            results.push_back({{"ok", true}, {"id", id}, {"rev", it.rev}, {"seq", it.seq}});
        }
        // One event per batch, with the highest sequence number. It reaches the sender's streams
        // too; origin lets a client recognise its own change.
        if (lastSeq >= 0)
            broadcastLocked("items", {{"seq", lastSeq}, {"origin", device}});
        out = {{"results", results}};
        return 200;
    }
    if (m == "GET" && seg.size() == 3 && seg[0] == "items" && seg[2] == "revisions") {
        auto found = m_items.find(seg[1]);
        if (found == m_items.end()) {
            out = errorBody("ITEM_NOT_FOUND");
            return 404;
        }
        // The history grows at the end, so reading it backwards puts the newest revision first,
        // lost conflicts among them.
        json data = json::array();
        for (auto it = found->second.history.rbegin(); it != found->second.history.rend(); ++it)
            data.push_back(*it);
        out = {{"data", data}};
        return 200;
    }

    // Work logs and recorded output.
    if (path == "/logs" || path == "/log-lines")
        return logsLocked(req, path, body, device, out);
    if (!seg.empty() && seg[0] == "outputs")
        return outputsLocked(req, seg, body, device, out);

    // Vault.
    if (path == "/vault") {
        if (m == "GET" || m == "PATCH") {
            if (!m_vault) {
                out = errorBody("VAULT_NOT_FOUND");
                return 404;
            }
            // log_retention_days is the one field a PATCH can change; a PATCH without it is
            // answered like a GET and sends no event.
            if (m == "PATCH" && body.contains("log_retention_days")) {
                if (!body["log_retention_days"].is_number_integer()) {
                    out = errorBody("BAD_REQUEST", "log_retention_days must be an integer");
                    return 400;
                }
                (*m_vault)["log_retention_days"] = body["log_retention_days"];
                broadcastLocked("vault", {{"origin", device}});
            }
            out = vaultJsonLocked();
            return 200;
        }
        if (m == "POST") {
            // There is one vault at a time. Creating another is refused until a reset has removed
            // the first.
            if (m_vault) {
                out = errorBody("VAULT_EXISTS");
                return 409;
            }
            if (!body.contains("wrapped_vault_key") || !body["wrapped_vault_key"].is_string()) {
                out = errorBody("BAD_REQUEST", "wrapped_vault_key is required");
                return 400;
            }
            m_vault = json{{"id", randomToken("vault-")},
                           {"wrapped_vault_key", body["wrapped_vault_key"]},
                           {"recovery_key_version", 1},
                           {"crypto_version", body.value("crypto_version", 1)},
                           {"log_retention_days", 365},
                           {"output_total_size", 0},
                           {"output_limit", std::int64_t(10737418240)}};
            broadcastLocked("vault", {{"origin", device}});
            out = vaultJsonLocked();
            return 200;
        }
    }
    if (m == "PUT" && path == "/vault/recovery-key") {
        if (!m_vault) {
            out = errorBody("VAULT_NOT_FOUND");
            return 404;
        }
        // The client must name the version it is replacing. From version 1, a PUT naming 1 moves
        // it to 2, and a second PUT still naming 1 gets 409. A missing version counts as -1, which
        // cannot match, since versions start at 1 and rise.
        const std::int64_t current = (*m_vault)["recovery_key_version"].get<std::int64_t>();
        if (body.value("recovery_key_version", std::int64_t(-1)) != current) {
            out = errorBody("RECOVERY_KEY_CHANGED");
            return 409;
        }
        (*m_vault)["wrapped_vault_key"] = body.value("wrapped_vault_key", std::string());
        (*m_vault)["recovery_key_version"] = current + 1;
        broadcastLocked("vault", {{"origin", device}});
        out = {{"recovery_key_version", current + 1}};
        return 200;
    }
    if (m == "POST" && path == "/vault/reset") {
        if (body.value("confirm_email", std::string()) != m_options.accountEmail) {
            out = errorBody("CONFIRM_EMAIL_MISMATCH");
            return 400;
        }
        // Vault and items go, while m_seq keeps counting, so items made afterwards get higher
        // numbers than those a client has already seen. Logs, outputs and devices are left as they
        // are.
        m_vault.reset();
        m_items.clear();
        broadcastLocked("vault_reset", {{"origin", device}});
        out = json::object();
        return 200;
    }

    // Devices.
    if (m == "POST" && path == "/devices/current/vault-opened") {
        m_devices[device].vaultOpenedAt = nowIso();
        out = json::object();
        return 200;
    }
    if (m == "GET" && path == "/devices") {
        std::size_t start = 0;
        if (req.has_param("after")) {
            auto it = std::find(m_deviceOrder.begin(), m_deviceOrder.end(), req.get_param_value("after"));
            // The cursor is the id of the last device listed. An unknown id starts at the end and
            // gives an empty page, not the first one again.
            start = it == m_deviceOrder.end() ? m_deviceOrder.size() : std::size_t(it - m_deviceOrder.begin()) + 1;
        }
        json items = json::array();
        std::string lastId;
        std::size_t i = start;
        for (; i < m_deviceOrder.size() && int(items.size()) < m_options.devicePageSize; ++i) {
            const std::string &id = m_deviceOrder[i];
            const Device &d = m_devices[id];
            // Revoked devices are skipped but keep their place in the order, so a cursor naming
            // one still works.
            if (d.revoked)
                continue;
            json row = {{"id", id},
                        {"name", d.name},
                        {"platform", d.platform},
                        {"last_seen_at", d.lastSeenAt},
                        {"app_version", d.appVersion}};
            if (!d.vaultOpenedAt.empty())
                row["vault_opened_at"] = d.vaultOpenedAt;
            row["current"] = id == device;
            items.push_back(row);
            lastId = id;
        }
        // With devices A, B and C and a page size of 2, the first page has A and B with next "B",
        // and the second has C with next null. If C is revoked, next is still "B" and the second
        // page is empty.
        out = {{"items", items}, {"next", i < m_deviceOrder.size() ? json(lastId) : json(nullptr)}};
        return 200;
    }
    if (m == "DELETE" && seg.size() == 2 && seg[0] == "devices") {
        auto it = m_devices.find(seg[1]);
        if (it == m_devices.end() || it->second.revoked) {
            out = errorBody("DEVICE_NOT_FOUND");
            return 404;
        }
        // The entry stays, marked as revoked: api and token look for that mark to refuse the
        // device, and nothing here clears it.
        it->second.revoked = true;
        broadcastLocked("device_revoked", {{"device", seg[1]}}, seg[1]);
        // The device's streams are ended after the event has been queued on them, and a stream
        // sends its pending frames before it closes, so the device still learns why.
        for (auto &s : m_streams)
            if (s->device == seg[1])
                s->ending = true;
        m_streamWake.notify_all();
        out = json::object();
        return 200;
    }

    out = errorBody("NOT_FOUND", m + " " + path);
    return 404;
}

// --- work logs -------------------------------------------------------------------------------

namespace {

// "YYYY-MM-DDTHH:MM:SS[.fraction]Z" as microseconds since the epoch; none for anything else.
std::optional<std::int64_t> utcMicros(const std::string &text)
{
    int y, mo, d, h, mi, sec, used = 0;
    // The date and time up to the seconds take 19 characters. %n reports how many were read, so
    // fields with fewer digits, such as a one-digit month, are turned away even though %2d would
    // accept them.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &sec, &used) != 6 || used != 19)
        return std::nullopt;
    std::size_t i = 19;
    std::int64_t micros = 0;
    if (i < text.size() && text[i] == '.') {
        int digits = 0;
        // Digits after the sixth are read over but not used, so ".1234567" gives 123456
        // microseconds.
        for (++i; i < text.size() && std::isdigit((unsigned char)text[i]); ++i, ++digits)
            if (digits < 6)
                micros = micros * 10 + (text[i] - '0');
        if (digits == 0)
            return std::nullopt;
        // Scales a short fraction up: ".25" is read as 25 with two digits, and four
        // multiplications make it 250000.
        for (; digits < 6; ++digits)
            micros *= 10;
    }
    if (i + 1 != text.size() || text[i] != 'Z')
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = sec;
    // timegm reads the fields as UTC, where mktime would apply the machine's time zone.
    return std::int64_t(timegm(&tm)) * 1000000 + micros;
}

std::vector<std::string> commaList(const std::string &text)
{
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ','))
        if (!part.empty())
            out.push_back(part);
    return out;
}

// A missing key and a value that is not a string both give an empty string, so callers need just
// one test for "not there".
std::string textOf(const json &obj, const char *key)
{
    auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

// POST on either path other than "/logs" is refused; GET filters and sorts once for both, and the
// path then decides between single logs and grouped lines. The caller holds m_mutex.
int LocalAccountService::logsLocked(const httplib::Request &req, const std::string &path, const json &body,
                                    const std::string &device, json &out)
{
    if (req.method == "POST" && path == "/logs") {
        if (!body.contains("logs") || !body["logs"].is_array()) {
            out = errorBody("BAD_REQUEST", "logs must be a list");
            return 400;
        }
        json results = json::array();
        std::int64_t lastSeq = -1;
        for (const json &log : body["logs"]) {
            const std::string id = log.is_object() ? textOf(log, "id") : std::string();
            const std::optional<std::int64_t> at =
                log.is_object() ? utcMicros(textOf(log, "occurred_at")) : std::nullopt;
            // A log that cannot be stored gets a null seq in its own result, and the rest of the
            // list is still processed.
            if (id.empty() || !at || !log.contains("ciphertext") || !log["ciphertext"].is_string()) {
                results.push_back({{"id", id}, {"seq", nullptr}});
                continue;
            }
            // An upload repeated after a lost answer keeps its first sequence number.
            auto known = std::find_if(m_logs.begin(), m_logs.end(),
                                      [&](const LogEntry &e) { return textOf(e.upload, "id") == id; });
            if (known != m_logs.end()) {
                results.push_back({{"id", id}, {"seq", known->seq}});
                continue;
            }
            LogEntry entry{log, ++m_logSeq, *at};
            // Set on the stored copy after the client's fields, so seq and device_id come from the
            // service even if the upload carried its own.
            entry.upload["seq"] = entry.seq;
            entry.upload["device_id"] = device;
            m_logs.push_back(entry);
            lastSeq = entry.seq;
            results.push_back({{"id", id}, {"seq", entry.seq}});
        }
        // A batch of nothing but repeats or refused logs leaves lastSeq at -1 and sends no event.
        if (lastSeq >= 0)
            broadcastLocked("logs", {{"seq", lastSeq}, {"origin", device}});
        out = {{"results", results}};
        return 200;
    }
    if (req.method != "GET") {
        out = errorBody("NOT_FOUND", req.method + " " + path);
        return 404;
    }

    // Filters, as the client sends them.
    std::optional<std::int64_t> since, until;
    for (const char *key : {"since", "until"}) {
        if (!req.has_param(key))
            continue;
        const auto at = utcMicros(req.get_param_value(key));
        if (!at) {
            out = errorBody("BAD_REQUEST", std::string(key) + " must be a UTC date-time");
            return 400;
        }
        (std::string(key) == "since" ? since : until) = at;
    }
    const std::string hostId = req.get_param_value("host_id");
    const std::string actor = req.get_param_value("actor");
    const std::string requestId = req.get_param_value("request_id");
    const std::string sessionId = req.get_param_value("session_id");
    const std::vector<std::string> kinds = commaList(req.get_param_value("kinds"));
    const std::vector<std::string> words = commaList(req.get_param_value("words"));
    const std::int64_t limit = std::clamp<std::int64_t>(intParam(req, "limit", 50), 1, 500);
    // The cursor is an offset into the filtered and sorted list, which is built anew for each
    // request. With 120 matches and a limit of 50, the answers carry "50", then "100", then no
    // cursor.
    const std::int64_t offset = std::max<std::int64_t>(0, intParam(req, "cursor", 0));

    std::vector<const LogEntry *> matching;
    for (const LogEntry &e : m_logs) {
        const json &u = e.upload;
        // Both ends are included: a log exactly at since or until is kept.
        if ((since && e.atMicros < *since) || (until && e.atMicros > *until))
            continue;
        if (!hostId.empty() && textOf(u, "host_id") != hostId)
            continue;
        if (!requestId.empty() && textOf(u, "request_id") != requestId)
            continue;
        if (!sessionId.empty() && textOf(u, "session_id") != sessionId)
            continue;
        // The words "ai" and "person" select by kind of actor; other text is taken as the id of
        // one particular AI.
        if (!actor.empty()) {
            const bool ok =
                actor == "ai" || actor == "person" ? textOf(u, "actor_kind") == actor : textOf(u, "ai_id") == actor;
            if (!ok)
                continue;
        }
        if (!kinds.empty() && std::find(kinds.begin(), kinds.end(), textOf(u, "kind")) == kinds.end())
            continue;
        if (!words.empty()) {
            // A log must carry each of the requested words, compared as exact strings, whereas one
            // matching entry in kinds is enough. A log without a words list fails as soon as one
            // word is asked for.
            const json have = u.contains("words") && u["words"].is_array() ? u["words"] : json::array();
            const bool all = std::all_of(words.begin(), words.end(), [&](const std::string &w) {
                return std::find(have.begin(), have.end(), json(w)) != have.end();
            });
            if (!all)
                continue;
        }
        matching.push_back(&e);
    }
    // Newest first.
    std::stable_sort(matching.begin(), matching.end(), [](const LogEntry *a, const LogEntry *b) {
        // Logs of the same microsecond are ordered by sequence number, newest first, which gives
        // paging a fixed order.
        return a->atMicros != b->atMicros ? a->atMicros > b->atMicros : a->seq > b->seq;
    });
    auto rowOf = [](const LogEntry &e) {
        json row = {{"id", e.upload["id"]},
                    {"seq", e.seq},
                    {"occurred_at", e.upload["occurred_at"]},
                    {"ciphertext", e.upload["ciphertext"]},
                    {"device_id", e.upload["device_id"]}};
        if (!textOf(e.upload, "request_id").empty())
            row["request_id"] = e.upload["request_id"];
        return row;
    };

    if (path == "/logs") {
        json data = json::array();
        std::int64_t i = offset;
        for (; i < std::int64_t(matching.size()) && i < offset + limit; ++i)
            data.push_back(rowOf(*matching[std::size_t(i)]));
        out = {{"data", data}};
        if (i < std::int64_t(matching.size()))
            out["next_cursor"] = std::to_string(i);
        return 200;
    }

    // Lines: the events of one work request together, every other event a line of its own; the
    // line of the newest event first.
    std::vector<std::string> order;
    std::map<std::string, json> lines;
    for (const LogEntry *e : matching) {
        const std::string request = textOf(e->upload, "request_id");
        // The prefixes keep the two kinds of key apart, so a log whose id equals some request id
        // does not fall into that request's line.
        const std::string key = request.empty() ? "log:" + textOf(e->upload, "id") : "request:" + request;
        // The first event seen for a key is its newest, as the list is sorted that way, so order
        // ends up sorted by each line's newest event. Events that the filters dropped are missing
        // from their line.
        auto [it, added] = lines.try_emplace(key, json::object());
        if (added) {
            order.push_back(key);
            it->second["key"] = key;
            if (!request.empty())
                it->second["request_id"] = request;
            it->second["events"] = json::array();
        }
        it->second["events"].push_back(rowOf(*e));
    }
    json data = json::array();
    std::int64_t i = offset;
    // The limit and the cursor count lines here, not events, so a request's events are not split
    // across pages.
    for (; i < std::int64_t(order.size()) && i < offset + limit; ++i)
        data.push_back(lines[order[std::size_t(i)]]);
    out = {{"lines", data}};
    if (i < std::int64_t(order.size()))
        out["next_cursor"] = std::to_string(i);
    return 200;
}

std::vector<nlohmann::ordered_json> LocalAccountService::storedLogs() const
{
    std::lock_guard lock(m_mutex);
    std::vector<json> out;
    for (const LogEntry &e : m_logs)
        out.push_back(e.upload);
    return out;
}

// --- recorded output -------------------------------------------------------------------------

int LocalAccountService::outputsLocked(const httplib::Request &req, const std::vector<std::string> &seg,
                                       const json &body, const std::string &device, json &out)
{
    if (seg.size() != 2) {
        out = errorBody("NOT_FOUND", req.method + " " + req.path);
        return 404;
    }
    const std::string &id = seg[1];
    // Looked up before PUT may create the session, so below it tells whether the session existed
    // before this request.
    auto found = m_outputs.find(id);
    if (req.method == "PUT") {
        if (body.contains("started_at")) {
            if (!body.contains("meta") || !body["meta"].is_string() || !utcMicros(textOf(body, "started_at"))) {
                out = errorBody("BAD_REQUEST", "meta and a UTC started_at are required");
                return 400;
            }
            // Starting a session again replaces its description and device but leaves chunks
            // already stored.
            OutputSession &session = m_outputs[id];
            session.meta = body["meta"].get<std::string>();
            session.startedAt = body["started_at"].get<std::string>();
            session.deviceId = device;
        }
        if (body.contains("ended_at")) {
            // One request may start and end a session; in that case found is still empty, and the
            // started_at just accepted stands in for it.
            if (found == m_outputs.end() && !body.contains("started_at")) {
                out = errorBody("OUTPUT_NOT_FOUND");
                return 404;
            }
            if (!utcMicros(textOf(body, "ended_at"))) {
                out = errorBody("BAD_REQUEST", "ended_at must be a UTC date-time");
                return 400;
            }
            m_outputs[id].endedAt = body["ended_at"].get<std::string>();
        }
        out = json::object();
        return 200;
    }
    if (req.method == "GET") {
        if (found == m_outputs.end()) {
            out = errorBody("OUTPUT_NOT_FOUND");
            return 404;
        }
        const OutputSession &s = found->second;
        // Added up from the chunks at each request, so a pruned session reports a size and chunk
        // count of 0 next to its reason.
        std::int64_t total = 0;
        for (const auto &[idx, bytes] : s.chunks)
            total += std::int64_t(bytes.size());
        out = {{"id", id}, {"meta", s.meta}, {"started_at", s.startedAt}};
        if (!s.endedAt.empty())
            out["ended_at"] = s.endedAt;
        out["device_id"] = s.deviceId;
        out["chunk_count"] = s.chunks.size();
        out["total_size"] = total;
        if (!s.pruned.empty())
            out["pruned"] = s.pruned;
        return 200;
    }
    out = errorBody("NOT_FOUND", req.method + " " + req.path);
    return 404;
}

// Reads a body made of a 4-byte length, a JSON part and the chunk bytes one after another. The
// whole body is checked, and each session looked up, before the first chunk is stored, so a
// refused upload leaves nothing behind.
int LocalAccountService::putChunksLocked(const httplib::Request &req, const std::string &device, json &out)
{
    const std::string &b = req.body;
    auto bad = [&out](const std::string &why) {
        out = errorBody("BAD_REQUEST", why);
        return 400;
    };
    if (b.size() < 4)
        return bad("body shorter than its length prefix");
    // The length is big-endian: the bytes 0, 0, 1, 4 mean 260, and the chunk data then begins at
    // 264. The casts stop bytes above 127 from being extended as negative numbers.
    const std::size_t length = (std::size_t((unsigned char)b[0]) << 24) | (std::size_t((unsigned char)b[1]) << 16)
                               | (std::size_t((unsigned char)b[2]) << 8) | std::size_t((unsigned char)b[3]);
    if (length > b.size() - 4)
        return bad("JSON part longer than the body");
    const json head = json::parse(b.substr(4, length), nullptr, false);
    if (!head.is_object() || !head.contains("chunks") || !head["chunks"].is_array())
        return bad("chunks must be a list");
    std::size_t at = 4 + length;
    std::vector<std::tuple<std::string, std::int64_t, std::string>> parsed;
    for (const json &c : head["chunks"]) {
        if (!c.is_object() || !c.contains("idx") || !c["idx"].is_number_integer() || !c.contains("size")
            || !c["size"].is_number_integer() || textOf(c, "session_id").empty())
            return bad("each chunk needs session_id, idx and size");
        const auto size = c["size"].get<std::int64_t>();
        // Compared with what is left of the body, because adding a huge size to at could overflow.
        // at never exceeds the body size, so the subtraction cannot wrap.
        if (size < 0 || std::size_t(size) > b.size() - at)
            return bad("chunk sizes exceed the body");
        parsed.emplace_back(textOf(c, "session_id"), c["idx"].get<std::int64_t>(), b.substr(at, std::size_t(size)));
        at += std::size_t(size);
    }
    if (at != b.size())
        return bad("bytes left after the last chunk");
    for (const auto &[session, idx, bytes] : parsed)
        if (!m_outputs.count(session)) {
            out = errorBody("OUTPUT_NOT_FOUND", session);
            return 404;
        }
    std::map<std::string, std::int64_t> lastIdx;
    for (const auto &[session, idx, bytes] : parsed) {
        m_outputs[session].chunks[idx] = bytes;
        // A session's first chunk starts from its own idx, not from the 0 that operator[] would
        // supply. The right side is evaluated before the left, so count still sees whether the
        // entry existed.
        lastIdx[session] = std::max(lastIdx.count(session) ? lastIdx[session] : idx, idx);
        if (m_vault && (*m_vault).contains("output_total_size"))
            (*m_vault)["output_total_size"] =
                (*m_vault)["output_total_size"].get<std::int64_t>() + std::int64_t(bytes.size());
    }
    // One event per session with its highest index: chunks 4, 2 and 7 of one session are announced
    // once, as 7.
    for (const auto &[session, idx] : lastIdx)
        broadcastLocked("output", {{"session", session}, {"idx", idx}, {"origin", device}});
    out = json::object();
    return 200;
}

// Builds the complete answer under the lock and sends it afterwards from that copy, so chunks
// stored or pruned meanwhile do not alter a replay in progress.
void LocalAccountService::replay(const httplib::Request &req, httplib::Response &res, const std::string &sessionId)
{
    std::string frames;
    std::optional<std::size_t> stallAt;
    std::uint64_t round = 0;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_outputs.find(sessionId);
        if (found == m_outputs.end()) {
            sendJson(res, 404, errorBody("OUTPUT_NOT_FOUND"));
            return;
        }
        const std::int64_t from = std::max<std::int64_t>(0, intParam(req, "from", 0));
        // The chunks lie in a map ordered by index, so frames come out in ascending order whatever
        // the upload order, starting at the first index not below from.
        for (auto it = found->second.chunks.lower_bound(from); it != found->second.chunks.end(); ++it) {
            const std::uint32_t idx = std::uint32_t(it->first);
            const std::uint32_t size = std::uint32_t(it->second.size());
            // Each frame begins with index and size as 4 big-endian bytes each. Chunk 2 holding
            // "hi" becomes 0, 0, 0, 2, 0, 0, 0, 2 and then the two letters.
            const unsigned char head[8] = {(unsigned char)(idx >> 24),  (unsigned char)(idx >> 16),
                                           (unsigned char)(idx >> 8),   (unsigned char)idx,
                                           (unsigned char)(size >> 24), (unsigned char)(size >> 16),
                                           (unsigned char)(size >> 8),  (unsigned char)size};
            frames.append(reinterpret_cast<const char *>(head), 8);
            frames += it->second;
        }
        stallAt = m_replayStall;
        // Taken together with the stall setting, so a release that comes before the provider
        // starts to wait is still noticed as a changed round.
        round = m_stallRound;
    }
    res.status = 200;
    res.set_chunked_content_provider("application/octet-stream", [this, frames = std::move(frames), stallAt,
                                                                  round](std::size_t offset, httplib::DataSink &sink) {
        // The stall point counts bytes of the framed answer, heads included: with a stall at 10, a
        // 5-byte chunk sends its 8-byte head and 2 bytes of data.
        const std::size_t end = stallAt ? std::min(*stallAt, frames.size()) : frames.size();
        if (offset < end) {
            // Hands out at most 64 KiB per call; the provider is called again with the offset
            // moved on.
            const std::size_t n = std::min<std::size_t>(64 * 1024, end - offset);
            return sink.write(frames.data() + offset, n);
        }
        if (stallAt) {
            // Hold the answer open without a byte more, as a stalled service would.
            std::unique_lock lock(m_mutex);
            m_streamWake.wait(lock, [&] { return m_stopping || m_stallRound != round; });
            // False breaks the transfer off, so even after releaseStalls a stalled replay ends
            // incomplete and not as a finished answer.
            return false;
        }
        sink.done();
        return true;
    });
}

std::map<std::int64_t, std::string> LocalAccountService::storedChunks(const std::string &sessionId) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_outputs.find(sessionId);
    return found == m_outputs.end() ? std::map<std::int64_t, std::string>{} : found->second.chunks;
}

// Puts a chunk in place without an upload: no event is sent and the vault's total stays as it is.
// A session not yet started gets a made-up description and the current time.
void LocalAccountService::putStoredChunk(const std::string &sessionId, std::int64_t idx, const std::string &bytes)
{
    std::lock_guard lock(m_mutex);
    OutputSession &s = m_outputs[sessionId];
    if (s.startedAt.empty()) {
        s.meta = "meta-" + sessionId;
        s.startedAt = nowIso();
    }
    s.chunks[idx] = bytes;
}

// Drops the data but keeps the session, so a GET still finds it and reports the reason. An unknown
// session is ignored.
void LocalAccountService::pruneOutput(const std::string &sessionId, const std::string &reason)
{
    std::lock_guard lock(m_mutex);
    auto found = m_outputs.find(sessionId);
    if (found != m_outputs.end()) {
        found->second.pruned = reason;
        found->second.chunks.clear();
    }
}

// Applies to replays that begin after this call; those already running keep the setting they
// started with.
void LocalAccountService::stallReplays(std::size_t bytes)
{
    std::lock_guard lock(m_mutex);
    m_replayStall = bytes;
}

void LocalAccountService::releaseStalls()
{
    {
        std::lock_guard lock(m_mutex);
        m_replayStall.reset();
        ++m_stallRound;
    }
    m_streamWake.notify_all();
}

// --- event stream ----------------------------------------------------------------------------

void LocalAccountService::broadcastLocked(const std::string &event, const json &data, const std::string &device)
{
    // dump() without indentation writes no line breaks, so the data fits on the single "data:"
    // line that the event format allows for it here. The blank line ends the event.
    const std::string frame = "event: " + event + "\ndata: " + data.dump() + "\n\n";
    // Only queues the frame; the stream's own worker writes it, so a slow client does not block
    // the caller, which holds m_mutex. An empty device means each open stream, and streams opened
    // later do not get the event.
    for (auto &s : m_streams)
        if (device.empty() || s->device == device)
            s->pending.push_back(frame);
    m_streamWake.notify_all();
}

void LocalAccountService::sendEvent(const std::string &event, const json &data, const std::string &device)
{
    std::lock_guard lock(m_mutex);
    broadcastLocked(event, data, device);
}

void LocalAccountService::endStreams()
{
    std::lock_guard lock(m_mutex);
    for (auto &s : m_streams)
        s->ending = true;
    m_streamWake.notify_all();
}

// A stream counts until its connection is wound up and the release callback below has run, so the
// number may lag behind endStreams.
int LocalAccountService::openStreams() const
{
    std::lock_guard lock(m_mutex);
    return int(m_streams.size());
}

void LocalAccountService::events(const httplib::Request &, httplib::Response &res, const std::string &device)
{
    auto stream = std::make_shared<Stream>();
    stream->device = device;
    {
        std::lock_guard lock(m_mutex);
        // Registered before the answer starts, so events sent between here and the first write are
        // queued and not lost.
        m_streams.push_back(stream);
    }
    res.status = 200;
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, stream, first = true](std::size_t, httplib::DataSink &sink) mutable {
            std::unique_lock lock(m_mutex);
            if (first) {
                first = false;
                // Unlocked before writing, since a blocked socket would otherwise hold up every
                // method that needs m_mutex. The comment line sent first gives the client bytes at
                // once, before there is an event.
                lock.unlock();
                return sink.write(": open\n\n", 8);
            }
            // Comes back false only if 15 seconds pass with nothing to send and no end requested;
            // that is the case answered with a keep-alive below.
            const bool woke = m_streamWake.wait_for(lock, std::chrono::seconds(15), [&] {
                return m_stopping || stream->ending || !stream->pending.empty();
            });
            if (m_stopping)
                return false;
            std::string out;
            while (!stream->pending.empty()) {
                out += stream->pending.front();
                stream->pending.pop_front();
            }
            // Read under the same lock under which the queue was emptied, so frames queued ahead
            // of the ending mark are part of out.
            const bool ending = stream->ending;
            lock.unlock();
            if (!woke)
                out = ": keep-alive\n\n";
            if (!out.empty() && !sink.write(out.data(), out.size()))
                return false;
            // Finishes the stream properly after the last frames are written, unlike stop, which
            // breaks it off and leaves pending frames unsent.
            if (ending)
                sink.done();
            return true;
        },
        [this, stream](bool) {
            // Runs when the connection is finished with, for whatever reason, and takes the stream
            // off the list so that broadcasts stop filling its queue.
            std::lock_guard lock(m_mutex);
            m_streams.erase(std::remove(m_streams.begin(), m_streams.end(), stream), m_streams.end());
        });
}

// --- test controls ---------------------------------------------------------------------------

LocalAccountService::Tokens LocalAccountService::signInDirectly(bool recent)
{
    std::lock_guard lock(m_mutex);
    return issueLocked(recent);
}

void LocalAccountService::expireAccessTokens()
{
    std::lock_guard lock(m_mutex);
    // Refresh tokens stay valid, so a client can recover: its next API call gets TOKEN_EXPIRED,
    // and a refresh clears the mark and issues a new pair.
    for (auto &[token, grant] : m_byAccess)
        grant->expired = true;
}

void LocalAccountService::setAuthorizeError(std::string error)
{
    std::lock_guard lock(m_mutex);
    // Stays in force for later sign-ins until an empty string is set, which brings codes back.
    m_authorizeError = std::move(error);
}

void LocalAccountService::setCallbackIssuer(std::optional<std::string> iss)
{
    std::lock_guard lock(m_mutex);
    // Turns the default issuer off for good, so passing no value means a callback without "iss"
    // and not a return to the origin.
    m_issuerDefault = false;
    m_callbackIssuer = std::move(iss);
}

void LocalAccountService::requireRecentSignIn(const std::string &methodAndPath)
{
    std::lock_guard lock(m_mutex);
    m_recentRequired.push_back(methodAndPath);
}

std::vector<std::string> LocalAccountService::authorizeQueries() const
{
    std::lock_guard lock(m_mutex);
    return m_authorizeQueries;
}

int LocalAccountService::tokenRequests(const std::string &grantType) const
{
    std::lock_guard lock(m_mutex);
    // An empty grant type asks for the total over all types.
    if (!grantType.empty()) {
        auto it = m_tokenRequests.find(grantType);
        return it == m_tokenRequests.end() ? 0 : it->second;
    }
    int total = 0;
    for (const auto &[k, n] : m_tokenRequests)
        total += n;
    return total;
}

void LocalAccountService::answerNext(const std::string &method, const std::string &path, CannedAnswer answer, int times)
{
    std::lock_guard lock(m_mutex);
    auto &queue = m_canned[method + " " + path];
    // Each use takes one copy off the queue, so times is the number of requests answered this way
    // before normal handling returns.
    for (int i = 0; i < times; ++i)
        queue.push_back(answer);
}

void LocalAccountService::failItemUploads(std::optional<int> status)
{
    std::lock_guard lock(m_mutex);
    m_itemUploadFailure = status;
}

std::vector<RecordedRequest> LocalAccountService::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<RecordedRequest> LocalAccountService::requestsTo(const std::string &method, const std::string &path) const
{
    std::lock_guard lock(m_mutex);
    std::vector<RecordedRequest> out;
    for (const auto &r : m_requests)
        if (r.method == method && r.path == path)
            out.push_back(r);
    return out;
}

void LocalAccountService::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

void LocalAccountService::setRetainedSeqFloor(std::int64_t seq)
{
    std::lock_guard lock(m_mutex);
    // From here on, pulls with a nonzero position below seq get RESYNC_REQUIRED: with a floor of
    // 10, after=5 is refused, while after=10 and after=0 are served.
    m_retainedFloor = seq;
}

void LocalAccountService::holdNext(const std::string &method, const std::string &path)
{
    std::lock_guard lock(m_mutex);
    ++m_holds[method + " " + path];
}

int LocalAccountService::heldRequests() const
{
    std::lock_guard lock(m_mutex);
    return m_heldNow;
}

// Frees the requests waiting at this moment. Holds not yet met by a request stay in m_holds and
// will still stop the next one.
void LocalAccountService::releaseHeld()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_releaseRound;
    }
    m_streamWake.notify_all();
}

void LocalAccountService::forgetItem(const std::string &id)
{
    std::lock_guard lock(m_mutex);
    // Removes the item without a trace: no deletion mark, new sequence number or event. Clients
    // that know it find out when a change with a nonzero base_rev is answered with ITEM_NOT_FOUND.
    m_items.erase(id);
}

} // namespace vt::test
