/*
 * Signs a user in through the system browser with an OAuth authorization code and PKCE, and
 * refreshes and revokes the resulting tokens. signIn opens a loopback server, sends the browser to
 * the authorize address and suspends until the callback, the deadline, a server error or cancel
 * settles the shared Completer. It then trades the code for tokens through post, which the refresh
 * and revoke calls use too. m_current names the sign-in now pending, and code that resumes later
 * compares against it, because a newer sign-in may have taken its place. The server must listen
 * before the address is built, since the redirect address carries its port.
 */
#include "data/remote/oauth_login.h"

#include "data/remote/http_support.h"
#include "domain/async/completer.h"
#include "domain/async/detached.h"
#include "domain/models/api_failure.h"
#include "domain/models/sign_in_cancelled.h"
#include "domain/ports/link_opener.h"
#include "domain/ports/secure_random.h"

#include <QCryptographicHash>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

namespace vt {

Q_LOGGING_CATEGORY(lcOAuth, "vt.data.oauth")

namespace {

// Dropping the padding keeps '=' out of values that travel in a query: 32 bytes give 43
// characters, 16 bytes give 22.
QString base64Url(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Only the fixed texts chosen here fill %1 and %2. Anything taken from the request would need HTML
// escaping before it went in.
QString resultPage(bool success)
{
    const QString title = success ? QStringLiteral("로그인됐어요") : QStringLiteral("로그인하지 못했어요");
    const QString hint = success ? QStringLiteral("Velmar 터미널로 돌아가세요. 이 탭은 닫아도 돼요.")
                                 : QStringLiteral("Velmar 터미널에서 다시 시도해 주세요.");
    return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title><style>"
                          "body{margin:0;min-height:100vh;display:flex;flex-direction:column;align-items:center;"
                          "justify-content:center;font-family:-apple-system,sans-serif;color:#202127}"
                          "h1{font-weight:600}p{color:#6b6f78}</style></head><body><h1>%1</h1><p>%2</p></body></html>")
                              .arg(title, hint);
}

// The length counts bytes, so `body` must already be encoded. An empty content type leaves its
// header out, as the bare 404 does. "connection: close" matches `answer`, which ends each
// connection after one response.
QByteArray httpAnswer(int status, const QByteArray &reason, const QByteArray &contentType, const QByteArray &body,
                      bool noStore)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    if (!contentType.isEmpty())
        out += "content-type: " + contentType + "\r\n";
    if (noStore)
        out += "cache-control: no-store\r\n";
    out += "content-length: " + QByteArray::number(body.size()) + "\r\nconnection: close\r\n\r\n" + body;
    return out;
}

constexpr qsizetype maxRequestHead = 16 * 1024;

// Keys and values are encoded apart, so only the separators stay literal: ("a", "x y") and ("b",
// "1&2") give a=x%20y&b=1%262. The pairs keep their order.
QByteArray formEncode(const std::vector<std::pair<QString, QString>> &form)
{
    QByteArray out;
    for (const auto &[key, value] : form) {
        if (!out.isEmpty())
            out += '&';
        out += http::encodeComponent(key) + '=' + http::encodeComponent(value);
    }
    return out;
}

QUrl authorizeAddress(const OAuthConfig &config, const QString &redirectUri, const QString &challenge,
                      const QString &state, std::optional<int> maxAge)
{
    std::vector<std::pair<QString, QString>> params{
        {QStringLiteral("response_type"), QStringLiteral("code")},
         {QStringLiteral("client_id"), config.clientId},
          {QStringLiteral("redirect_uri"), redirectUri},
           {QStringLiteral("code_challenge"), challenge},
            {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
             {QStringLiteral("state"), state}, {QStringLiteral("resource"), config.resource},
                                                {QStringLiteral("scope"), config.scope},
                                               };
    // Tests for presence, not for the value, so a max_age of 0 is still sent.
    if (maxAge)
        params.emplace_back(QStringLiteral("max_age"), QString::number(*maxAge));
    QUrl url = config.authorizeUrl();
    // The query is already percent-encoded. StrictMode takes it as it stands, so that a %26 inside
    // a value neither turns into a separator nor gets encoded a second time.
    url.setQuery(QString::fromLatin1(formEncode(params)), QUrl::StrictMode);
    return url;
}

// `redirectUri` has to be the very string sent in the authorize request, and `verifier` the one
// its challenge was hashed from; otherwise the authorization server refuses the code.
std::vector<std::pair<QString, QString>> codeForm(const OAuthConfig &config, const QString &code,
                                                  const QString &verifier, const QString &redirectUri)
{
    return {
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
         {QStringLiteral("code"), code}, {QStringLiteral("code_verifier"), verifier},
                                          {QStringLiteral("redirect_uri"), redirectUri},
                                           {QStringLiteral("client_id"), config.clientId},
                                            {QStringLiteral("resource"), config.resource},
                                           };
}

std::vector<std::pair<QString, QString>> refreshForm(const OAuthConfig &config, const QString &refreshToken)
{
    return {
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
         {QStringLiteral("refresh_token"), refreshToken}, {QStringLiteral("client_id"), config.clientId},
                                                           {QStringLiteral("resource"), config.resource},
                                                          };
}

std::vector<std::pair<QString, QString>> revokeForm(const OAuthConfig &config, const QString &refreshToken)
{
    return {
        {QStringLiteral("token"), refreshToken}, {QStringLiteral("token_type_hint"), QStringLiteral("refresh_token")},
                                                  {QStringLiteral("client_id"), config.clientId},
                                                 };
}

} // namespace

// The S256 method of PKCE: the hash covers the verifier's ASCII characters, not the random bytes
// behind them. The 32-byte digest becomes 43 characters.
QString pkceChallenge(const QString &verifier)
{
    return base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
}

// One pending browser sign-in: the loopback server and the completer of the authorization code.
// Requests are answered one at a time as their heads arrive; closing drops every connection that
// has not been answered yet.
class OAuthLogin::Waiting : public QObject
{
public:
    Waiting(QString state, QString issuerOrigin)
        : m_state(std::move(state))
        , m_issuerOrigin(std::move(issuerOrigin))
    {
        connect(&m_server, &QTcpServer::newConnection, this, &Waiting::accept);
        connect(&m_server, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
            // The wait fails unless already decided.
            fail(std::make_exception_ptr(ApiOffline(m_server.errorString())));
            stopServing();
        });
    }
    ~Waiting() override { close(); }

    // Port 0 lets the system pick a free port, which `port` reports afterwards.
    bool listen()
    {
        // Loopback only: the code must never be reachable from another machine.
        return m_server.listen(QHostAddress(QHostAddress::LocalHost), 0);
    }
    QString listenError() const { return m_server.errorString(); }
    // A closed server reports port 0, so the number saved by `close` takes precedence once there
    // is one.
    quint16 port() const { return m_port ? m_port : m_server.serverPort(); }

    // Until this is called, `onReadable` aborts whatever connection sends data. The server has to
    // listen earlier than that because its port is part of the redirect address.
    void startServing() { m_serving = true; }

    bool isCompleted() const { return m_code.isCompleted(); }
    // `code` hands this error to the suspended signIn. Callers outside this class check
    // `isCompleted` first, so that the first result stands.
    void fail(std::exception_ptr error) { m_code.fail(error); }
    QCoro::Task<QString> code() const { return m_code.wait(); }

    // Can run twice, from signIn or cancel and again from the destructor: the second time the
    // server no longer listens and the list is empty. It does not settle the code wait, so whoever
    // ends a wait early calls `fail` before it.
    void close()
    {
        m_serving = false;
        if (m_server.isListening()) {
            // Has to be read before the server closes, as the port is lost afterwards.
            m_port = m_server.serverPort();
            m_server.close();
        }
        // Aborting a socket triggers its deleteLater, which runs only once control is back in the
        // event loop, so the list does not change under the loop.
        for (const QPointer<QTcpSocket> &socket : std::as_const(m_open)) {
            if (socket)
                socket->abort();
        }
        m_open.clear();
    }

    std::function<void(const QString &)> debug;

private:
    void accept()
    {
        // One newConnection signal may stand for several pending connections, hence the loop until
        // none is left.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            // Pending sockets belong to the server by default. Moving them here ties unanswered
            // ones to this object's life until `answer` releases them.
            socket->setParent(this);
            m_open.append(socket);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // Data that came in before readyRead was connected raises no signal of its own, so it
            // is picked up here.
            if (socket->bytesAvailable() > 0)
                onReadable(socket);
        }
    }

    // Collects a request until the blank line that ends its head, since TCP may deliver it in
    // pieces. Bytes after the head are dropped with the buffer, because the callback carries
    // everything in its request line.
    void onReadable(QTcpSocket *socket)
    {
        if (!m_serving) {
            socket->abort();
            return;
        }
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            // Keeps a peer that never ends its head from growing the buffer without bound: 16384
            // bytes without a blank line are still tolerated, one more aborts the connection.
            if (buffer.size() > maxRequestHead) {
                m_buffers.remove(socket);
                socket->abort();
            }
            return;
        }
        // A copy, made before the removal: `buffer` refers into the hash and dangles once its
        // entry is gone.
        const QByteArray head = buffer.left(end);
        m_buffers.remove(socket);
        handle(socket, head);
    }

    // Sends the only response a connection gets and hands the socket over to itself: out of
    // m_open, `close` no longer aborts it, and its disconnected signal deletes it.
    void answer(QTcpSocket *socket, const QByteArray &bytes)
    {
        m_open.removeAll(socket);
        // An answered connection may finish sending even when the wait closes right after.
        socket->setParent(nullptr);
        // Further data on this connection would otherwise reach `onReadable` and start a new
        // buffer for a socket already answered.
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        socket->write(bytes);
        // Unlike abort, this lets the written bytes go out before the connection closes.
        socket->disconnectFromHost();
        // A socket that is already unconnected may give no further disconnected signal, and
        // without a parent nothing else would delete it.
        if (socket->state() == QAbstractSocket::UnconnectedState)
            socket->deleteLater();
    }

    // Takes the target from the request line and judges the callback. For "GET
    // /callback?code=x&state=y HTTP/1.1" the target is the second part, '?' sits at index 9, the
    // path is the 9 characters before it and the query starts at index 10.
    void handle(QTcpSocket *socket, const QByteArray &head)
    {
        const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
        const QByteArray target = requestLine.size() >= 2 ? requestLine.at(1) : QByteArray();
        const qsizetype q = target.indexOf('?');
        const QByteArray path = q < 0 ? target : target.left(q);
        // Browsers also ask for things such as an icon. Those requests get a 404 and leave the
        // wait untouched.
        if (path != "/callback") {
            answer(socket, httpAnswer(404, "Not Found", {}, {}, false));
            return;
        }
        const QUrlQuery query(QString::fromUtf8(q < 0 ? QByteArray() : target.mid(q + 1)));
        auto value = [&](const QString &key) -> std::optional<QString> {
            if (!query.hasQueryItem(key))
                return std::nullopt;
            return query.queryItemValue(key, QUrl::FullyDecoded);
        };

        QString outcome;
        const auto state = value(QStringLiteral("state"));
        const auto iss = value(QStringLiteral("iss"));
        const auto error = value(QStringLiteral("error"));
        const auto code = value(QStringLiteral("code"));
        // The order matters: until the state matches, nothing else in the request counts, not even
        // an error. The separate `!state` test refuses a missing state by itself, whatever m_state
        // holds. A missing `iss` is accepted, while a present one is compared by origin, so its
        // path plays no part.
        if (state.value_or(QString()) != m_state || !state)
            outcome = QStringLiteral("state");
        else if (iss && http::originOf(QUrl(*iss)) != m_issuerOrigin)
            outcome = QStringLiteral("iss");
        else if (error)
            outcome = *error;
        else if (!code || code->isEmpty())
            outcome = QStringLiteral("code");

        const bool success = outcome.isEmpty();
        // Answered before the wait is settled, because a settled wait lets signIn go on to
        // `close`, which aborts the connections still in m_open.
        answer(socket, httpAnswer(200, "OK", "text/html; charset=utf-8", resultPage(success).toUtf8(), true));
        if (outcome == QLatin1String("state"))
            return; // a stray or forged callback does not end the wait
        stopServing();
        // The deadline or a cancel may have settled the wait before this callback came.
        if (m_code.isCompleted())
            return;
        if (success) {
            m_code.complete(*code);
            return;
        }
        if (debug)
            debug(QStringLiteral("oauth 되돌아오기 거절: ") + outcome);
        // A refusal by the user counts as a cancel, not as a failure. The flag is false here and
        // true only when the deadline ran out.
        if (outcome == QLatin1String("access_denied"))
            m_code.fail(std::make_exception_ptr(SignInCancelled(false)));
        else if (outcome == QLatin1String("iss"))
            m_code.fail(std::make_exception_ptr(ApiFailure(400, QStringLiteral("OAUTH_ISSUER_MISMATCH"))));
        else
            m_code.fail(std::make_exception_ptr(ApiFailure(400, outcome)));
    }

    void stopServing()
    {
        // Connections accepted earlier whose request is still incomplete are aborted by
        // `onReadable` on their next data.
        m_serving = false;
        // Later connections are refused; the port itself closes when the sign-in ends.
        m_server.pauseAccepting();
    }

    QTcpServer m_server;
    QString m_state;
    QString m_issuerOrigin;
    Completer<QString> m_code;
    bool m_serving = false;
    // Stays 0 until `close` saves the port.
    quint16 m_port = 0;
    // Weak pointers, because sockets delete themselves on disconnecting. Such entries read as null
    // and `close` skips them.
    QList<QPointer<QTcpSocket>> m_open;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

namespace {

void debugLine(const QString &line)
{
    qCDebug(lcOAuth).noquote() << line;
}

// Ends the wait as timed out when the browser does not come back in time. The timer holds the
// wait weakly: a finished sign-in leaves nothing for it to do.
std::unique_ptr<ClockTimer> armDeadline(Clock &clock, const std::shared_ptr<OAuthLogin::Waiting> &waiting)
{
    // Failing the wait is all the timer does. signIn then resumes with the exception and does the
    // cleaning up.
    std::weak_ptr<OAuthLogin::Waiting> weak = waiting;
    return clock.schedule(OAuthLogin::browserWait, [weak] {
        if (auto w = weak.lock(); w && !w->isCompleted())
            w->fail(std::make_exception_ptr(SignInCancelled(true)));
    });
}

// Missing headers show as "-". The last `arg` fills its three places in one pass, so a percent
// sign in a header value is not taken for a placeholder.
QString refusalLine(const QUrl &url, int status, const QString &error, const QNetworkReply *reply)
{
    auto headerOr = [reply](const char *name) {
        const QByteArray v = reply->rawHeader(name);
        return v.isEmpty() ? QStringLiteral("-") : QString::fromLatin1(v);
    };
    return QStringLiteral("oauth %1%2 %3 %4 server=%5 cf=%6")
                              .arg(url.host(), url.path())
                              .arg(status)
                              .arg(error, headerOr("server"), headerOr("cf-ray"));
}

} // namespace

OAuthLogin::OAuthLogin(OAuthConfig config, LinkOpener &opener, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_opener(opener)
    , m_clock(clock)
    , m_http(new QNetworkAccessManager(this))
{
    // Redirects are not followed, so a form holding a code or refresh token goes only to the
    // address it was posted to.
    m_http->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

OAuthLogin::~OAuthLogin()
{
    // Comes first, so that an openBrowser still waiting for the opener finds its run over and
    // returns before it touches members.
    m_life.end();
    if (m_current)
        m_current->close();
}

quint16 OAuthLogin::waitingPort() const
{
    return m_current ? m_current->port() : 0;
}

void OAuthLogin::note(const QString &line)
{
    Q_EMIT noted(line);
}

// Fails a pending code wait, which makes signIn throw SignInCancelled to its caller. Once the code
// has arrived only the server is closed, and a token exchange already running goes on.
void OAuthLogin::cancel()
{
    // Taken out of m_current before the failure is delivered, so that code resumed by it already
    // sees no sign-in pending.
    std::shared_ptr<Waiting> waiting = std::move(m_current);
    m_current.reset();
    if (!waiting)
        return;
    if (!waiting->isCompleted())
        waiting->fail(std::make_exception_ptr(SignInCancelled(false)));
    waiting->close();
}

QCoro::Task<TokenPair> OAuthLogin::signIn(std::optional<int> maxAge)
{
    // Only one sign-in can be pending: a new one cancels the one before it.
    cancel();

    // 32 random bytes give a verifier of 43 characters, the shortest length PKCE allows.
    const QString verifier = base64Url(secureRandomBytes(32));
    const QString challenge = pkceChallenge(verifier);
    const QString state = base64Url(secureRandomBytes(16));

    auto waiting = std::make_shared<Waiting>(state, http::originOf(m_config.issuer));
    if (!waiting->listen())
        throw ApiOffline(waiting->listenError());
    const quint16 port = waiting->port();
    const QString redirectUri = QStringLiteral("http://127.0.0.1:%1/callback").arg(port);
    waiting->debug = debugLine;
    // From here on cancel, waitingPort and openBrowser can find this sign-in. The local pointer
    // keeps it alive across the suspensions below, even after cancel has cleared m_current.
    m_current = waiting;

    std::unique_ptr<ClockTimer> deadline;
    // Kept and rethrown at the end, so that the cleanup after the try block runs for success and
    // failure alike.
    std::exception_ptr failure;
    TokenPair tokens;
    try {
        const QUrl authorize = authorizeAddress(m_config, redirectUri, challenge, state, maxAge);

        QString line = QStringLiteral("oauth 브라우저 로그인 시작 (port %1").arg(port);
        if (maxAge)
            line += QStringLiteral(" · max_age %1").arg(*maxAge);
        qCDebug(lcOAuth).noquote() << line + QLatin1Char(')');

        waiting->startServing();
        deadline = armDeadline(m_clock, waiting);
        // Not awaited before the wait: an opener may take its time to tell that it failed, and the
        // browser may come back before the opener has ended.
        detach(openBrowser(waiting, authorize), lcOAuth(), QStringLiteral("oauth 브라우저 열기 실패: "));
        // The task gets a name of its own instead of being a temporary in the co_await;
        // http_support.cpp notes that GCC 12 miscompiles temporaries with destructors in coroutine
        // bodies.
        auto codeWait = waiting->code();
        const QString code = co_await codeWait;
        // The browser deadline covers only the wait for the code. The exchange that follows has
        // its own limits in `post`.
        deadline.reset();

        // Sent before the exchange, so a listener must expect that the sign-in can still fail
        // after this signal.
        Q_EMIT returned();

        auto exchanging = exchange(code, verifier, redirectUri);
        tokens = co_await exchanging;
    } catch (...) {
        failure = std::current_exception();
    }
    deadline.reset();
    // A newer signIn may have put its own wait here in the meantime, and that one must stay.
    if (m_current == waiting)
        m_current.reset();
    waiting->close();
    if (failure)
        std::rethrow_exception(failure);
    co_return tokens;
}

// Runs detached next to the code wait, and holds the wait weakly so that a slow opener does not
// prolong it. A failure to open does not end the sign-in: the address goes out with browserFailed,
// and a browser that reaches it another way can still complete the wait.
QCoro::Task<> OAuthLogin::openBrowser(std::weak_ptr<Waiting> waiting, QUrl address)
{
    const RunToken run = m_life.token();
    std::exception_ptr failure;
    try {
        auto opening = m_opener.open(address);
        co_await opening;
    } catch (...) {
        failure = std::current_exception();
    }
    // The token is checked before m_current or any other member, because this object may be gone
    // by the time the opener ends.
    if (!failure || !run.alive())
        co_return;
    const std::shared_ptr<Waiting> still = waiting.lock();
    if (!still || still != m_current || still->isCompleted())
        co_return; // that sign-in has ended meanwhile
    const QString reason = describeException(failure);
    qCDebug(lcOAuth).noquote() << QStringLiteral("oauth 브라우저 열기 실패 — 주소를 직접 열어야 함: ") + reason;
    note(QStringLiteral("oauth browser not opened: ") + reason);
    Q_EMIT browserFailed(address);
}

// The strings are taken by value, so they live in the coroutine's own frame across its suspension.
QCoro::Task<TokenPair> OAuthLogin::exchange(QString code, QString verifier, QString redirectUri)
{
    Form form = codeForm(m_config, code, verifier, redirectUri);
    auto posting = post(m_config.tokenUrl(), std::move(form));
    const Json answer = co_await posting;
    qCDebug(lcOAuth).noquote() << QStringLiteral("oauth 코드 바꿈 → 토큰");
    co_return readTokens(answer);
}

QCoro::Task<TokenPair> OAuthLogin::refresh(QString refreshToken)
{
    Form form = refreshForm(m_config, refreshToken);
    auto posting = post(m_config.tokenUrl(), std::move(form));
    const Json answer = co_await posting;
    co_return readTokens(answer);
}

// The answer's content is ignored. An empty body is fine, as decodeObjectBody turns it into an
// empty object, but a body that is not JSON still makes this throw.
QCoro::Task<> OAuthLogin::revoke(QString refreshToken)
{
    Form form = revokeForm(m_config, refreshToken);
    auto posting = post(m_config.revokeUrl(), std::move(form));
    co_await posting;
}

// Both tokens are required, after a refresh as well: an answer without a new refresh token is an
// error, and the old one is not carried over.
TokenPair OAuthLogin::readTokens(const Json &answer)
{
    return TokenPair{json::requireString(answer, "access_token"), json::requireString(answer, "refresh_token")};
}

// Posts a form and returns the JSON object of the answer. Transport trouble, time-outs and
// unreadable bodies leave as ApiOffline, while a status of 400 or more leaves as ApiFailure.
QCoro::Task<Json> OAuthLogin::post(QUrl url, Form form)
{
    try {
        const QByteArray body = formEncode(form);
        QNetworkRequest request(url);
        request.setRawHeader("content-type", "application/x-www-form-urlencoded; charset=utf-8");
        request.setRawHeader("accept", "application/json");
        // Qt's own limit aborts a transfer in which no bytes move for this long. The two waits
        // below each get the full httpTimeout again, so together they may last up to twice that.
        request.setTransferTimeout(int(std::chrono::milliseconds(httpTimeout).count()));
        // The manager deletes the reply when it goes first (the app or a test closing mid-request).
        const http::ReplyPtr reply(m_http->post(request, body));
        auto headers = http::waitForHeaders(reply.get(), httpTimeout);
        co_await headers;
        auto reading = http::readBody(reply.get(), httpTimeout);
        const QByteArray bytes = co_await reading;
        const int status = http::statusOf(reply.get());
        // Decoded before the status is looked at, so an error page in HTML, say with a 502, ends
        // as ApiOffline and not as an ApiFailure with that status.
        const Json answer = http::decodeObjectBody(bytes);
        const auto errorValue = answer.find("error");
        const bool errorIsText = errorValue != answer.end() && errorValue->is_string();
        const QString errorText = errorIsText ? toQString(errorValue->get<std::string>()) : QString();
        qCDebug(lcOAuth).noquote() << QStringLiteral("oauth POST %1 → %2 %3").arg(url.path()).arg(status).arg(errorText);
        if (status < 400)
            co_return answer;

        note(refusalLine(url, status,
                         errorIsText && !errorText.isEmpty() ? errorText : QStringLiteral("-"), reply.get()));
        // A 400 with {"error":"invalid_grant"} gives the code invalid_grant, and a 500 with {}
        // gives HTTP_500. The throw lands in the catch below, which passes ApiFailure on
        // unchanged.
        throw ApiFailure(status, errorIsText ? errorText
                                             : QStringLiteral("HTTP_%1").arg(status),
                                                              json::optString(answer, "error_description"));
    } catch (...) {
        http::rethrowGuarded();
    }
}

} // namespace vt
