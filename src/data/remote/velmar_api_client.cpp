/*
 * Sends requests to the account service and keeps the session behind them usable. A `member` call
 * passes through `authed`, which reads the stored session, then `paced`, which waits out rate
 * limits, then sendJson or openRaw, which both use `open` to send the request. A 401 leads to a
 * token refresh or a new sign-in, after which the call is repeated once. Simultaneous callers
 * share one pending refresh and one pending sign-in. Coroutines take a RunToken before they wait
 * and check it before using members again, because the client may be destroyed in between.
 */
#include "data/remote/velmar_api_client.h"

#include "data/remote/http_support.h"
#include "data/remote/oauth_login.h"
#include "domain/async/completer.h"
#include "domain/async/detached.h"
#include "domain/models/api_failure.h"
#include "domain/ports/session_store.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>

namespace vt {

Q_LOGGING_CATEGORY(lcApi, "vt.data.api")

namespace {

const QString kGrantEnded = QStringLiteral("LOGGED_OUT_GRANT_ENDED");

using http::dropReply;
using http::ReplyPtr;

std::optional<std::chrono::seconds> parseRetryAfter(const QByteArray &value)
{
    // "120" gives 120 seconds. An empty value, a date or ten digits give none, and `paced` then
    // falls back to one second. The limit of nine digits keeps the number well inside the range of
    // the conversion.
    static const QRegularExpression digits(QStringLiteral("^\\d{1,9}$"));
    const QString text = QString::fromLatin1(value.trimmed());
    if (!digits.match(text).hasMatch())
        return std::nullopt; // the HTTP-date form is not read
    return std::chrono::seconds(text.toLongLong());
}

} // namespace

// Takes over the reply that `open` released; the destructor disposes of it, so the body must be
// read while this object lives.
ApiRawResponse::ApiRawResponse(QNetworkReply *reply)
    : m_reply(reply)
{
}

ApiRawResponse::~ApiRawResponse()
{
    dropReply(m_reply.data());
}

int ApiRawResponse::status() const
{
    // 0 stands for a reply that no longer exists; real HTTP statuses start at 100.
    return m_reply ? http::statusOf(m_reply) : 0;
}

QByteArray ApiRawResponse::header(const QByteArray &name) const
{
    return m_reply ? m_reply->rawHeader(name) : QByteArray();
}

QCoro::Task<QByteArray> ApiRawResponse::readAll(std::chrono::milliseconds timeout)
{
    auto reading = http::readBody(m_reply, timeout);
    QByteArray bytes = co_await reading;
    co_return bytes;
}

VelmarApiClient::VelmarApiClient(QUrl baseUri, QString deviceName, OAuthLogin &login, SessionStore &store, Clock &clock,
                                 QObject *parent)
    : QObject(parent)
    , m_baseUri(std::move(baseUri))
    , m_deviceName(std::move(deviceName))
    , m_login(login)
    , m_store(store)
    , m_clock(clock)
    , m_http(new QNetworkAccessManager(this))
{
    // Redirects are handed back as answers and not followed, so the bearer token and device
    // headers go to no address but the one requested.
    m_http->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

VelmarApiClient::~VelmarApiClient() = default;

void VelmarApiClient::note(const QString &line)
{
    Q_EMIT noted(line);
}

// Meant for the moment after a co_await: `run` was taken before the wait, and a dead token means
// that the client's members must not be touched. Throwing ApiOffline lets callers handle a closed
// client like a lost connection.
void VelmarApiClient::requireAlive(const RunToken &run)
{
    if (!run.alive())
        throw ApiOffline(QStringLiteral("client closed"));
}

// Joins the base path and a path that may carry a query: base "/v1/" with "/logs?limit=5" gives
// "/v1//logs", collapsed to "/v1/logs", and the query "limit=5". The split comes first so that a
// double slash inside the query is left alone. A query on the base address is dropped in both
// branches.
QUrl VelmarApiClient::requestUrl(const QString &path) const
{
    const qsizetype q = path.indexOf(QLatin1Char('?'));
    QString fullPath = m_baseUri.path(QUrl::FullyEncoded) + (q < 0 ? path : path.left(q));
    fullPath.replace(QStringLiteral("//"), QStringLiteral("/"));
    QUrl url = m_baseUri;
    url.setPath(fullPath, QUrl::TolerantMode);
    if (q < 0)
        url.setQuery(QString());
    else
        url.setQuery(path.mid(q + 1), QUrl::TolerantMode);
    return url;
}

QCoro::Task<QString> VelmarApiClient::deviceId()
{
    if (m_deviceId.isEmpty()) {
        const RunToken run = m_life.token();
        auto reading = m_store.deviceId();
        const QString id = co_await reading;
        requireAlive(run);
        // Another request may have filled the id during the wait; the first one to arrive is kept,
        // so later requests read the member and not the store.
        if (m_deviceId.isEmpty())
            m_deviceId = id;
    }
    QString id = m_deviceId; // a copy: GCC 12 moves from whatever co_return names
    co_return id;
}

// Sends one request and returns once the headers are in, with the body still unread. The caller
// owns the returned pointer and must wrap it at once, as sendJson does with ReplyPtr and openRaw
// with ApiRawResponse.
QCoro::Task<QNetworkReply *> VelmarApiClient::open(QByteArray method, QString path, QString token,
                                                   std::optional<QByteArray> body, QByteArray accept,
                                                   QByteArray contentType, std::chrono::milliseconds timeout,
                                                   std::optional<std::chrono::milliseconds> transferTimeout)
{
    const RunToken run = m_life.token();
    auto idTask = deviceId();
    const QString device = co_await idTask;
    requireAlive(run);

    QNetworkRequest request(requestUrl(path));
    // Qt aborts a transfer that moves no data for this long. A separate value lets a long stream
    // have quiet spells that differ from the wait for the headers, which uses `timeout` below.
    request.setTransferTimeout(int(transferTimeout.value_or(timeout).count()));
    request.setRawHeader("accept", accept);
    request.setRawHeader("accept-language", "ko");
    request.setRawHeader("authorization", "Bearer " + token.toUtf8());
    request.setRawHeader("X-Velmar-Device", device.toUtf8());
    request.setRawHeader("X-Velmar-Platform", platform);
    request.setRawHeader("X-Velmar-App-Version", appVersion);
    // Encoded because a device name may hold characters outside ASCII, which a raw header does not
    // carry reliably.
    if (!m_deviceName.isEmpty())
        request.setRawHeader("X-Velmar-Device-Name", http::encodeComponent(m_deviceName));
    QNetworkReply *raw = nullptr;
    if (body) {
        request.setRawHeader("content-type",
                             contentType.isEmpty() ? QByteArrayLiteral("application/octet-stream") : contentType);
        request.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
        raw = m_http->sendCustomRequest(request, method, *body);
    } else if (method == "GET" || method == "HEAD") {
        raw = m_http->sendCustomRequest(request, method);
    } else {
        // Servers may refuse a bodiless POST without a length (411).
        request.setHeader(QNetworkRequest::ContentLengthHeader, 0);
        raw = m_http->sendCustomRequest(request, method, QByteArray());
    }
    // Owned from here, so a failure while waiting for the headers disposes of the reply; release()
    // passes it to the caller on success.
    ReplyPtr reply(raw);
    auto headers = http::waitForHeaders(reply.get(), timeout);
    co_await headers;
    co_return reply.release();
}

// Turns an error answer into an ApiFailure and does not return normally. A text "error" becomes
// the code; without one the status stands in, so a 502 with the body {} gives "HTTP_502".
// `authed`, `paced` and runRefresh choose their next step by this code, the status and the retry
// delay.
void VelmarApiClient::throwFailure(const QByteArray &method, const QString &path, int status, const QByteArray &bytes,
                                   const QByteArray &retryAfter)
{
    const Json body = http::decodeObjectBody(bytes);
    const auto errorValue = body.find("error");
    const bool errorIsText = errorValue != body.end() && errorValue->is_string();
    const QString errorText = errorIsText ? toQString(errorValue->get<std::string>()) : QString();
    qCDebug(lcApi).noquote() << QStringLiteral("velmar %1 %2 → %3 %4").arg(QString::fromLatin1(method), path).arg(status).arg(errorText);

    std::vector<ApiFailure::Field> fields;
    // A null "fields" counts as absent, and entries that are not objects are skipped.
    if (const auto it = body.find("fields"); it != body.end() && !it->is_null()) {
        for (const Json &entry : json::requireArray(*it, "fields")) {
            if (entry.is_object())
                fields.push_back({json::stringOr(entry, "field"), json::stringOr(entry, "message")});
        }
    }
    throw ApiFailure(status, errorIsText ? errorText
                                         : QStringLiteral("HTTP_%1").arg(status), json::optString(body, "message"),
                                                          json::optString(body, "hint"), std::move(fields),
                                                          parseRetryAfter(retryAfter));
}

QCoro::Task<ApiResult> VelmarApiClient::sendJson(QByteArray method, QString path, QString token,
                                                 std::optional<QByteArray> body)
{
    try {
        auto opening = open(method, path, token, body, QByteArrayLiteral("application/json"),
                            body ? QByteArrayLiteral("application/json; charset=utf-8") : QByteArray(), defaultTimeout);
        QNetworkReply *raw = co_await opening;
        ReplyPtr reply(raw);
        if (!reply.get())
            throw HttpTransportError("connection closed");
        const int status = http::statusOf(reply.get());
        // Taken without the query, so the log lines show the path but not cursors or filter
        // values.
        const QString fullPath = reply->url().path();
        auto reading = http::readBody(reply.get(), defaultTimeout);
        const QByteArray bytes = co_await reading;
        // The body is read before this check because the error code and its details are inside it.
        // Statuses below 400 are returned as results.
        if (status >= 400)
            throwFailure(method, fullPath, status, bytes, reply->rawHeader("retry-after"));
        ApiResult result{status, http::decodeObjectBody(bytes)};
        qCDebug(lcApi).noquote() << QStringLiteral("velmar %1 %2 → %3").arg(QString::fromLatin1(method), fullPath).arg(status);
        co_return result;
    } catch (...) {
        http::rethrowGuarded();
    }
}

QCoro::Task<ApiResult> VelmarApiClient::send(QByteArray method, QString path, QString token, std::optional<Json> body)
{
    std::optional<QByteArray> bytes;
    // Without a body the optional stays empty, which `open` tells apart from an empty body: GET
    // then goes out bare and POST with a length of 0.
    if (body)
        bytes = dumpJson(*body);
    auto call = sendJson(std::move(method), std::move(path), std::move(token), std::move(bytes));
    ApiResult result = co_await call;
    co_return result;
}

// Returns as soon as the headers arrive, so the caller can read the body as a stream. An error
// status does not get that far: its body is read here and thrown as an ApiFailure.
QCoro::Task<std::unique_ptr<ApiRawResponse>> VelmarApiClient::openRaw(QByteArray method, QString path, QString token,
                                                                      RawOptions options)
{
    const auto timeout = options.timeout.value_or(std::chrono::milliseconds(defaultTimeout));
    QNetworkReply *raw = nullptr;
    try {
        auto opening = open(method, path, token, options.bytes, options.accept, options.contentType, timeout,
                            options.transferTimeout);
        raw = co_await opening;
    } catch (...) {
        http::rethrowGuarded();
    }
    // Ownership moves to `response` here. `raw` stays usable below because `response` outlives
    // those lines, and throwing disposes of the reply.
    auto response = std::make_unique<ApiRawResponse>(raw);
    const int status = response->status();
    if (status >= 400) {
        // Outside the guard: a failure to read or decode this error body reaches the caller as it is.
        auto reading = response->readAll(defaultTimeout);
        const QByteArray bytes = co_await reading;
        throwFailure(method, raw->url().path(), status, bytes, response->header("retry-after"));
    }
    co_return response;
}

template<typename T>
QCoro::Task<T> VelmarApiClient::paced(std::function<QCoro::Task<T>(QString)> call, QString token)
{
    const RunToken run = m_life.token();
    // Makes at most three attempts, numbered 0 to 2, with a wait after the first two. A 429 asking
    // for 30 seconds is waited out; one asking for 31 goes straight to the caller, as does another
    // status.
    for (int attempt = 0;; ++attempt) {
        std::chrono::seconds wait{0};
        try {
            auto running = call(token);
            T result = co_await running;
            co_return std::move(result);
        } catch (const ApiFailure &failure) {
            // The delay is carried out of the handler because co_await is not allowed inside a
            // catch block.
            wait = failure.retryAfter.value_or(std::chrono::seconds(1));
            if (failure.status != 429 || attempt >= 2 || wait > std::chrono::seconds(30))
                throw;
        }
        qCDebug(lcApi).noquote() << QStringLiteral("velmar 한도 — %1초 뒤 다시").arg(wait.count());
        auto sleeping = m_clock.sleep(wait);
        co_await sleeping;
        requireAlive(run); // `call` is this client's
    }
}

// Runs `call` with the stored token and, after a 401, once more with a renewed one. The second run
// has no handler, so a renewed token that is refused as well ends in an error and not in a loop.
template<typename T>
QCoro::Task<T> VelmarApiClient::authed(std::function<QCoro::Task<T>(QString)> call)
{
    const RunToken run = m_life.token();
    auto reading = m_store.read();
    const std::optional<Session> session = co_await reading;
    requireAlive(run);
    if (!session)
        throw ApiFailure(401, QStringLiteral("AUTH_REQUIRED"));

    std::exception_ptr first;
    bool insufficient = false;
    try {
        // `call` is copied in, since the repeat below needs it again.
        auto running = paced<T>(call, session->accessToken);
        T result = co_await running;
        co_return std::move(result);
    } catch (const ApiFailure &failure) {
        if (failure.status != 401)
            throw;
        // Kept so that, if no renewed session comes back, the caller sees the service's own 401
        // and not a substitute.
        first = std::current_exception();
        insufficient = failure.error == QLatin1String("INSUFFICIENT_USER_AUTHENTICATION");
    }
    requireAlive(run);

    std::optional<Session> renewed;
    // This code means that the sign-in is too old for the request, which fresh tokens from a
    // refresh would not change; the person has to sign in again.
    if (insufficient) {
        auto renewing = reauthenticate(*session);
        renewed = co_await renewing;
    } else {
        auto renewing = refreshFor(*session);
        renewed = co_await renewing;
    }
    requireAlive(run);
    if (!renewed)
        std::rethrow_exception(first);
    auto again = paced<T>(call, renewed->accessToken);
    T result = co_await again;
    co_return std::move(result);
}

// The calls that `authed` repeats with a renewed token. Built outside coroutines: GCC 12 miscompiles
// lambda temporaries inside coroutine bodies.
std::function<QCoro::Task<ApiResult>(QString)> VelmarApiClient::jsonCall(QByteArray method, QString path,
                                                                         std::optional<QByteArray> bytes)
{
    // Method, path and body are captured by value and passed as copies, because `authed` and
    // `paced` may run this several times. It also holds `this`, hence their alive checks before a
    // repeat.
    return [this, method, path, bytes](QString token) { return sendJson(method, path, std::move(token), bytes); };
}

std::function<QCoro::Task<std::unique_ptr<ApiRawResponse>>(QString)>
VelmarApiClient::rawCall(QByteArray method, QString path, RawOptions options)
{
    return [this, method, path, options](QString token) { return openRaw(method, path, std::move(token), options); };
}

QCoro::Task<ApiResult> VelmarApiClient::member(QByteArray method, QString path, std::optional<Json> body)
{
    std::optional<QByteArray> bytes;
    if (body)
        bytes = dumpJson(*body);
    std::function<QCoro::Task<ApiResult>(QString)> call =
        jsonCall(std::move(method), std::move(path), std::move(bytes));
    auto running = authed<ApiResult>(std::move(call));
    ApiResult result = co_await running;
    co_return result;
}

QCoro::Task<std::unique_ptr<ApiRawResponse>> VelmarApiClient::memberRaw(QByteArray method, QString path,
                                                                        RawOptions options)
{
    std::function<QCoro::Task<std::unique_ptr<ApiRawResponse>>(QString)> call =
        rawCall(std::move(method), std::move(path), std::move(options));
    auto running = authed<std::unique_ptr<ApiRawResponse>>(std::move(call));
    std::unique_ptr<ApiRawResponse> response = co_await running;
    co_return std::move(response);
}

// Lets callers whose tokens fail together share one refresh. The first starts the run with its own
// session; those who arrive meanwhile wait for the same result, and their `session` argument goes
// unused.
QCoro::Task<std::optional<Session>> VelmarApiClient::refreshFor(Session session)
{
    std::shared_ptr<Completer<std::optional<Session>>> pending = m_pendingRefresh;
    if (!pending) {
        pending = std::make_shared<Completer<std::optional<Session>>>();
        // Set before the run starts, because runRefresh may finish without suspending and clears
        // this member at its end. The other order would leave a finished completer here for later
        // callers.
        m_pendingRefresh = pending;
        detach(runRefresh(std::move(session), pending), lcApi());
    }
    auto waiting = pending->wait();
    std::optional<Session> result = co_await waiting;
    co_return result;
}

// Detached, so nobody holds the client for it: once the client is gone, the waiters get
// ApiOffline and nothing of the client is touched again.
QCoro::Task<> VelmarApiClient::runRefresh(Session session, std::shared_ptr<Completer<std::optional<Session>>> done)
{
    const RunToken run = m_life.token();
    std::optional<Session> result;
    std::exception_ptr error;
    bool grantEnded = false;
    try {
        auto reading = m_store.read();
        const std::optional<Session> stored = co_await reading;
        requireAlive(run);
        // The store shows whether a refresh is still needed. Suppose two calls fail with token 1
        // and the first has already stored token 2: the late one finds a different refresh token
        // and takes that session without spending it. With nothing stored, the result stays empty.
        if (stored && stored->refreshToken == session.refreshToken) {
            // This caller holds the newest tokens and they failed: spend the refresh token.
            std::optional<TokenPair> tokens;
            // A refusal other than invalid_grant keeps the session stored and yields no result, so
            // `authed` rethrows its 401. The line is noted after the alive check because `note`
            // emits a signal of the client. An ApiOffline skips this handler and reaches the
            // waiters through the outer one.
            QString kept;
            try {
                auto refreshing = m_login.refresh(stored->refreshToken);
                tokens = co_await refreshing;
            } catch (const ApiFailure &failure) {
                if (failure.error == QLatin1String("invalid_grant"))
                    grantEnded = true;
                else
                    kept = QStringLiteral("refresh kept %1 %2").arg(failure.status).arg(failure.error);
            }
            requireAlive(run);
            if (!kept.isEmpty())
                note(kept);
            if (tokens) {
                // Stored before the waiters are told, so a call that starts next already reads the
                // new tokens.
                Session renewed = stored->withTokens(tokens->access, tokens->refresh);
                auto writing = m_store.write(renewed);
                co_await writing;
                requireAlive(run);
                result = std::move(renewed);
            }
        } else if (stored) {
            result = stored; // another caller renewed the tokens already
        }
        if (grantEnded) {
            auto ending = endGrant();
            co_await ending;
        }
    } catch (...) {
        error = std::current_exception();
    }
    // The alive check comes first because the next operand is a member. Clearing before completing
    // lets a waiter that calls refreshFor again start a new run, and the comparison keeps this run
    // from removing a newer one.
    if (run.alive() && m_pendingRefresh == done)
        m_pendingRefresh.reset();
    if (error)
        done->fail(error);
    else
        done->complete(std::move(result));
}

// The store is cleared before the signal goes out, so a listener that reads it finds no session.
// If the client is destroyed during the clear, the signal is not sent.
QCoro::Task<> VelmarApiClient::endGrant()
{
    const RunToken run = m_life.token();
    note(QStringLiteral("session ended ") + kGrantEnded);
    auto clearing = m_store.clear();
    co_await clearing;
    requireAlive(run);
    Q_EMIT sessionEnded(kGrantEnded);
}

// Shares one browser sign-in between callers, in the same way as refreshFor but with its own
// pending slot. A caller that joins a running sign-in gets the result for the session it was
// started with.
QCoro::Task<std::optional<Session>> VelmarApiClient::reauthenticate(std::optional<Session> session)
{
    std::shared_ptr<Completer<std::optional<Session>>> pending = m_pendingReauth;
    if (!pending) {
        pending = std::make_shared<Completer<std::optional<Session>>>();
        m_pendingReauth = pending;
        detach(runReauthentication(std::move(session), pending), lcApi());
    }
    auto waiting = pending->wait();
    std::optional<Session> result = co_await waiting;
    co_return result;
}

QCoro::Task<> VelmarApiClient::runReauthentication(std::optional<Session> given,
                                                   std::shared_ptr<Completer<std::optional<Session>>> done)
{
    const RunToken run = m_life.token(); // detached, as a refresh
    std::optional<Session> result;
    std::exception_ptr error;
    try {
        std::optional<Session> session = std::move(given);
        // Callers such as confirmRecentSignIn bring no session, so the stored one is used. If
        // there is none either, no browser opens and the waiters get an empty result.
        if (!session) {
            auto reading = m_store.read();
            session = co_await reading;
            requireAlive(run);
        }
        if (session) {
            auto signingIn = m_login.signIn(300);
            const TokenPair tokens = co_await signingIn;
            requireAlive(run);
            Session renewed = session->withTokens(tokens.access, tokens.refresh);
            auto writing = m_store.write(renewed);
            co_await writing;
            requireAlive(run);
            result = std::move(renewed);
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (run.alive() && m_pendingReauth == done)
        m_pendingReauth.reset();
    if (error)
        done->fail(error);
    else
        done->complete(std::move(result));
}

// Tells whether a session is still there after an attempt to refresh it. False means that the
// person is signed out, either from the start or because the grant ended on the way; errors other
// than ApiOffline are passed on.
QCoro::Task<bool> VelmarApiClient::renewAccess()
{
    const RunToken run = m_life.token();
    auto reading = m_store.read();
    const std::optional<Session> stored = co_await reading;
    requireAlive(run);
    if (!stored)
        co_return false;
    bool offline = false;
    try {
        auto renewing = refreshFor(*stored);
        co_await renewing;
    } catch (const ApiOffline &) {
        offline = true; // the stream keeps retrying
    }
    if (offline)
        co_return true;
    requireAlive(run);
    // The store is asked again because an empty refresh result has two meanings: a refusal that
    // kept the session still gives true here, while an ended grant has cleared it and gives false.
    auto again = m_store.read();
    const std::optional<Session> after = co_await again;
    co_return after.has_value();
}

} // namespace vt
