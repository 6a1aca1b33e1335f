/*
 * Checks how VelmarApiClient sends requests, reads answers, waits out rate limits and renews a
 * session, mostly against a local account service. The fixture signs in first, so a test starts
 * with valid tokens in an in-memory store that client and test share. Calls start running when
 * they are made and finish while the test awaits them, which lets a test start several, move the
 * fake clock or destroy the client in between. A 401 leads to a token refresh or a browser sign-in
 * and then one retry; the tests follow this through recorded requests, the store and the client's
 * signals.
 */
#include "data/remote/velmar_api_client.h"

#include "data/remote/oauth_login.h"
#include "domain/models/api_failure.h"
#include "domain/models/sign_in_cancelled.h"
#include "domain/ports/session_store.h"
#include "support/async.h"
#include "support/fake_browser.h"
#include "support/fake_clock.h"
#include "support/local_account_service.h"

#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace vt {
namespace {

using test::CannedAnswer;
using test::LocalAccountService;

// A fixed id, handed to the store, so that the device header can be compared with an exact value.
const QString kDevice = QStringLiteral("6f1c2a4e-8d3b-4c5a-9e7f-0a1b2c3d4e5f");

// The service, browser, clock and store are declared before the login and client built on them, so
// they are destroyed after them.
class ApiClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        build(QStringLiteral("dev box"));
        signIn();
    }

    void build(const QString &hostName)
    {
        const QString origin = QString::fromStdString(service.origin());
        OAuthConfig config{QUrl(origin), QUrl(origin), origin + QStringLiteral("/api")};
        // The client was built on the current login, so it has to go before that login is
        // replaced.
        client.reset();
        login = std::make_unique<OAuthLogin>(config, browser, clock);
        client =
            std::make_unique<VelmarApiClient>(QUrl(origin + QStringLiteral("/api")), hostName, *login, store, clock);
        // Both signals are collected as text, in order, so a test can check that something was
        // reported once or not at all. The connections end with the client.
        QObject::connect(client.get(), &VelmarApiClient::noted, [this](const QString &line) { notes.append(line); });
        QObject::connect(client.get(), &VelmarApiClient::sessionEnded,
                         [this](const QString &code) { ended.append(code); });
    }

    Session signIn()
    {
        // Tokens come straight from the service, so no browser opens and tests can count opened
        // pages from zero.
        const auto t = service.signInDirectly();
        Session s{QString::fromStdString(t.access), QString::fromStdString(t.refresh),
                  Account{QStringLiteral("acct-0001"), QStringLiteral("dev@velmar.local"), std::nullopt}};
        test::await(store.write(s));
        return s;
    }

    // Gives one entry per request, in the order the service lists them. A request without the
    // header gives an empty text instead of being skipped, so the size still equals the number of
    // requests.
    std::vector<std::string> bearersOf(const std::string &method, const std::string &path)
    {
        std::vector<std::string> out;
        for (const auto &r : service.requestsTo(method, path))
            out.push_back(r.header("authorization").value_or(""));
        return out;
    }

    LocalAccountService service;
    test::FakeBrowser browser;
    test::FakeClock clock;
    // Starts without a session but with a device id; signIn() fills in the session.
    InMemorySessionStore store{std::nullopt, kDevice};
    std::unique_ptr<OAuthLogin> login;
    std::unique_ptr<VelmarApiClient> client;
    QStringList notes;
    QStringList ended;
};

// Captures request heads exactly as they arrive and answers each with an empty JSON object.
class RawCaptureServer : public QObject
{
public:
    RawCaptureServer()
    {
        // Port 0 lets the system pick a free port, which origin() then reads back.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the loop takes them until
            // none is left.
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                s->setParent(this);
                connect(s, &QTcpSocket::readyRead, this, [this, s] {
                    // TCP may deliver a request in pieces. They are gathered per socket until head
                    // and body are complete; until then each call just returns and waits for more.
                    m_buffer[s] += s->readAll();
                    const qsizetype end = m_buffer[s].indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const QByteArray head = m_buffer[s].left(end);
                    // Header names may be in any case. Lowering the case keeps the length, so a
                    // position found here also fits the original head.
                    const qsizetype lengthAt = head.toLower().indexOf("content-length: ");
                    // "content-length: " is 16 characters long, so the number starts 16 after the
                    // match and runs to the line end. Without the header the length is 0, as for a
                    // GET.
                    const int length =
                        lengthAt < 0 ? 0
                                     : head.mid(lengthAt + 16, head.indexOf("\r\n", lengthAt) - lengthAt - 16).toInt();
                    // The 4 is the blank line "\r\n\r\n" that ends the head. With a head of 200
                    // bytes and a body of 25, the answer waits for 229 bytes, so the connection is
                    // not closed while the body is still arriving.
                    if (m_buffer[s].size() < end + 4 + length)
                        return;
                    heads.append(head);
                    m_buffer.remove(s);
                    s->write("HTTP/1.1 200 OK\r\ncontent-type: application/json\r\ncontent-length: 2\r\nconnection: "
                             "close\r\n\r\n{}");
                    // Closes after the pending answer is written, in line with its "connection:
                    // close". The next request then comes on a new socket with a fresh buffer.
                    s->disconnectFromHost();
                });
            }
        });
    }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    // One head per complete request, in order of completion, without the blank line and body.
    QList<QByteArray> heads;

private:
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffer;
};

// Splitting at '\n' leaves a '\r' on the lines, which trimming removes. The request line is the
// first entry.
QByteArrayList headerLines(const QByteArray &head)
{
    QByteArrayList lines = head.split('\n');
    for (auto &l : lines)
        l = l.trimmed();
    return lines;
}

TEST_F(ApiClientTest, SendsTheFixedHeaders)
{
    struct Case {
        QString hostName;
        // The name goes out as percent-encoded UTF-8: the space in "dev box" becomes %20, each
        // Korean letter three encoded bytes, while parentheses stay. An empty name means the
        // header is left out, not sent empty.
        QByteArray sentName;
    } cases[] = {
        {QStringLiteral("dev box"), "dev%20box"},
         {QStringLiteral("맥북(2)"), "%EB%A7%A5%EB%B6%81(2)"}, {QString(), QByteArray()},
        };
    const QByteArray bearer = "Bearer " + store.current()->accessToken.toUtf8();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hostName.toStdString());
        // The raw server shows the bytes as sent, including the case of header names. A new one
        // per row keeps the count of heads at two.
        RawCaptureServer capture;
        VelmarApiClient direct(QUrl(capture.origin() + QStringLiteral("/api")), c.hostName, *login, store, clock);
        // One call without a body and one with, since the content type depends on that.
        test::await(direct.member("GET", QStringLiteral("/bootstrap")));
        test::await(direct.member("PATCH", QStringLiteral("/vault"), Json{{"log_retention_days", 30}}));
        ASSERT_EQ(capture.heads.size(), 2);
        for (const QByteArray &head : capture.heads) {
            const QByteArrayList lines = headerLines(head);
            const QByteArrayList expectedLines{"accept: application/json",
                                               "accept-language: ko",
                                               QByteArray("authorization: " + bearer),
                                               QByteArray("X-Velmar-Device: " + kDevice.toUtf8()),
                                               "X-Velmar-Platform: linux",
                                               "X-Velmar-App-Version: 0.3.3"};
            // Whole lines are compared, so a longer value or another spelling of the name would
            // not pass.
            for (const QByteArray &expected : expectedLines)
                EXPECT_TRUE(lines.contains(expected)) << expected.constData();
            if (c.sentName.isEmpty())
                EXPECT_FALSE(head.contains("X-Velmar-Device-Name"));
            else
                EXPECT_TRUE(lines.contains("X-Velmar-Device-Name: " + c.sentName));
        }
        EXPECT_TRUE(capture.heads[0].startsWith("GET /api/bootstrap HTTP/1.1"));
        // Without a body there is nothing to describe, so no content type may be sent.
        EXPECT_FALSE(capture.heads[0].toLower().contains("content-type"));
        EXPECT_TRUE(capture.heads[1].startsWith("PATCH /api/vault HTTP/1.1"));
        EXPECT_TRUE(headerLines(capture.heads[1]).contains("content-type: application/json; charset=utf-8"));
    }
    // The local service sees the same values (it decodes the device name).
    test::await(client->member("GET", QStringLiteral("/bootstrap")));
    const auto seen = service.requestsTo("GET", "/api/bootstrap").back();
    EXPECT_EQ(seen.header("x-velmar-platform"), "linux");
    EXPECT_EQ(seen.header("x-velmar-device"), kDevice.toStdString());
}

// A path is put behind the base address with its /api part kept. Leading slashes collapse into
// one, and what is already percent-encoded is neither decoded nor encoded again.
TEST_F(ApiClientTest, BuildsRequestAddresses)
{
    struct Case {
        const char *path;
        const char *url;
    } cases[] = {
        {"/items?after=3", "/api/items?after=3"},
        {"/bootstrap", "/api/bootstrap"},
        {"//devices", "/api/devices"},
        {"/logs?words=a%2Cb%20c&limit=5", "/api/logs?words=a%2Cb%20c&limit=5"},
        {"/items/a%2Fb/revisions", "/api/items/a%2Fb/revisions"},
    };
    const QString origin = QString::fromStdString(service.origin());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // FullyEncoded keeps the percent signs in the text; a prettier form could hide a changed
        // encoding.
        EXPECT_EQ(client->requestUrl(QString::fromLatin1(c.path)).toString(QUrl::FullyEncoded),
                  origin + QString::fromLatin1(c.url));
    }
    // An already encoded query reaches the service unchanged.
    test::await(client->member("GET", QStringLiteral("/devices?after=a%2Cb%20c")));
    // Decoding %2C into a plain comma could change the meaning of a query, so the raw text is
    // compared.
    EXPECT_EQ(service.requestsTo("GET", "/api/devices").back().rawQuery, "after=a%2Cb%20c");
}

TEST_F(ApiClientTest, ReadsTheAnswer)
{
    const ApiResult result = test::await(client->member("GET", QStringLiteral("/bootstrap")));
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(Account::fromBootstrap(result.body.at("account")).username, QStringLiteral("dev@velmar.local"));
    // An empty success body is an empty object; JSON that is not an object is a type error.
    service.answerNext("POST", "/api/devices/current/vault-opened", {204, ""});
    // A 204 carries no body, yet callers can use the result like any other object.
    EXPECT_TRUE(test::await(client->member("POST", QStringLiteral("/devices/current/vault-opened"))).body.empty());
    service.answerNext("GET", "/api/bootstrap", {200, "[1,2]"});
    EXPECT_THROW(test::await(client->member("GET", QStringLiteral("/bootstrap"))), JsonReadError);
}

// Separates three outcomes: a refusal the service expressed as JSON becomes ApiFailure, an answer
// that is not usable text or JSON becomes ApiOffline, and JSON of the wrong shape becomes
// JsonReadError.
TEST_F(ApiClientTest, TurnsErrorAnswersIntoFailures)
{
    service.answerNext(
        "GET", "/api/vault",
        {422,
         R"({"error":"BAD_INPUT","message":"틀렸어요","hint":"다시","fields":[{"field":"name","message":"짧아요"},{"field":"x"},7]})",
         "application/json",
         {{"retry-after", "3"}}});
    try {
        test::await(client->member("GET", QStringLiteral("/vault")));
        FAIL();
    } catch (const ApiFailure &e) {
        EXPECT_EQ(e.status, 422);
        EXPECT_EQ(e.error, QStringLiteral("BAD_INPUT"));
        EXPECT_EQ(e.message, QStringLiteral("틀렸어요"));
        EXPECT_EQ(e.hint, QStringLiteral("다시"));
        // Of the three entries sent, the one without a message gets an empty one, and the bare 7
        // is dropped without spoiling the rest.
        EXPECT_EQ(e.fields, (std::vector<ApiFailure::Field>{{"name", QStringLiteral("짧아요")}, {"x", ""}}));
        EXPECT_EQ(e.retryAfter, std::chrono::seconds(3));
        // The short text holds status and code but leaves out the service's message and hint.
        EXPECT_EQ(e.text(), QStringLiteral("ApiFailure(422 BAD_INPUT)"));
    }

    struct Case {
        CannedAnswer answer;
        // When the body gives no text as its code, the code is made from the status: 409 with
        // "error":17 becomes HTTP_409. A code that is a text wins over the status, as in the 500
        // row.
        const char *error;
    } failures[] = {
        {{409, R"({"error":17})"}, "HTTP_409"},
        {{404, ""}, "HTTP_404"},
        {{500,
          R"({"error":"VAULT_NOT_FOUND"})",
          "application/json",
          {{"retry-after", "Wed, 21 Oct 2026 07:28:00 GMT"}}},
         "VAULT_NOT_FOUND"},
    };
    for (const auto &c : failures) {
        SCOPED_TRACE(c.error);
        service.answerNext("GET", "/api/vault", c.answer);
        try {
            test::await(client->member("GET", QStringLiteral("/vault")));
            FAIL();
        } catch (const ApiFailure &e) {
            EXPECT_EQ(e.error, QString::fromLatin1(c.error));
            // Two rows have no retry-after header and one has it as a date; a date is not turned
            // into a waiting time.
            EXPECT_FALSE(e.retryAfter);
            EXPECT_TRUE(e.fields.empty());
        }
    }

    // No usable answer: an HTML error page, a body that is not UTF-8, nobody listening.
    service.answerNext("GET", "/api/vault", {502, "<html><body>Bad gateway</body></html>", "text/html"});
    EXPECT_THROW(test::await(client->member("GET", QStringLiteral("/vault"))), ApiOffline);
    // The bytes FF and FE can never occur in UTF-8, so this body fails as text although the status
    // is 200.
    service.answerNext("GET", "/api/vault", {200, "{\"a\":\"\xff\xfe\"}"});
    EXPECT_THROW(test::await(client->member("GET", QStringLiteral("/vault"))), ApiOffline);
    // An error body of the wrong shape is a type error, not offline.
    service.answerNext("GET", "/api/vault", {400, R"({"error":"X","message":5})"});
    EXPECT_THROW(test::await(client->member("GET", QStringLiteral("/vault"))), JsonReadError);
    // Has to come last, because from here on nothing answers.
    service.stop();
    try {
        test::await(client->member("GET", QStringLiteral("/vault")));
        FAIL();
    } catch (const ApiOffline &e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("ApiOffline(")));
    }
}

TEST_F(ApiClientTest, WithoutSessionNothingIsSent)
{
    test::await(store.clear());
    // Drops what was recorded earlier, so that the empty list at the end speaks for this one call.
    service.clearRequests();
    try {
        test::await(client->member("GET", QStringLiteral("/bootstrap")));
        FAIL();
    } catch (const ApiFailure &e) {
        EXPECT_EQ(e.status, 401);
        EXPECT_EQ(e.error, QStringLiteral("AUTH_REQUIRED"));
    }
    // The 401 was made by the client itself; the status alone would not show that.
    EXPECT_TRUE(service.requests().empty());
}

// Each row: the retry-after header of the 429s, how many 429s in a row, then what the caller sees.
TEST_F(ApiClientTest, PacesRateLimits)
{
    struct Case {
        const char *name;
        std::string retryAfter;
        // How many 429 answers are queued in a row. At most two are waited out, so with three of
        // them the third reaches the caller and no fourth request is made.
        int limited;
        int expectedRequests;
        bool succeeds;
        // The waits the client should ask the clock for, in order. A wait of 30 seconds is
        // accepted and one of 45 is not, so the latter row expects none.
        QStringList waits;
    } cases[] = {
        {"two seconds, once", "2", 1, 2, true, {"sleep 2000ms"}},
        {"no header: one second", "", 2, 3, true, {"sleep 1000ms", "sleep 1000ms"}},
        {"third 429 in a row is thrown", "2", 3, 3, false, {"sleep 2000ms", "sleep 2000ms"}},
        {"45 seconds is thrown at once", "45", 1, 1, false, {}},
        {"30 seconds is still waited", "30", 1, 2, true, {"sleep 30000ms"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service.clearRequests();
        // Clock log and request list carry over between rows, so both are emptied for exact
        // comparison.
        clock.clearLog();
        CannedAnswer limited{429, R"({"error":"RATE_LIMITED"})"};
        // Leaving the header out is a case of its own: the client then waits one second.
        if (!c.retryAfter.empty())
            limited.headers = {{"retry-after", c.retryAfter}};
        service.answerNext("GET", "/api/bootstrap", limited, c.limited);

        auto task = client->member("GET", QStringLiteral("/bootstrap"));
        // Let each announced wait pass on the fake clock as soon as it is asked for.
        for (int i = 0; i < c.waits.size(); ++i) {
            // The clock may move only once a wait has been registered; moved earlier, it would not
            // end a wait that starts later.
            ASSERT_TRUE(test::spinUntil([&] { return clock.pending() > 0; }));
            // 30 seconds covers the longest wait in the table. The log holds the length asked for,
            // so moving further than needed does not hide a wrong wait.
            clock.advance(std::chrono::seconds(30));
        }
        if (c.succeeds) {
            EXPECT_EQ(test::await(std::move(task)).status, 200);
        } else {
            try {
                test::await(std::move(task));
                FAIL();
            } catch (const ApiFailure &e) {
                EXPECT_EQ(e.status, 429);
            }
        }
        EXPECT_EQ(int(service.requestsTo("GET", "/api/bootstrap").size()), c.expectedRequests);
        // Comparing the whole log also catches an extra wait, not just a wrong one.
        EXPECT_EQ(clock.log(), c.waits);
    }
}

TEST_F(ApiClientTest, ConcurrentExpiredCallsShareOneRefresh)
{
    const Session before = *store.current();
    // The session stays in the store, but the service now refuses its access token, so each call
    // has to meet a 401 first.
    service.expireAccessTokens();
    service.clearRequests();
    std::vector<QCoro::Task<ApiResult>> calls;
    // All ten calls are started before the first is awaited, so they are under way together and
    // need the same new token.
    for (int i = 0; i < 10; ++i)
        calls.push_back(client->member("GET", QStringLiteral("/bootstrap")));
    for (auto &call : calls)
        EXPECT_EQ(test::await(std::move(call)).status, 200);

    // One refresh has to serve all callers. It also replaces the refresh token, so a second one
    // sent with the old token would rely on a token already exchanged.
    EXPECT_EQ(service.tokenRequests("refresh_token"), 1);
    const Session after = *store.current();
    EXPECT_NE(after.accessToken, before.accessToken);
    EXPECT_NE(after.refreshToken, before.refreshToken);
    // A refresh changes the tokens and leaves the account alone.
    EXPECT_EQ(after.account, before.account);
    // Ten refused with the old token, ten retried once with the new one.
    const auto bearers = bearersOf("GET", "/api/bootstrap");
    ASSERT_EQ(bearers.size(), 20u);
    EXPECT_EQ(std::count(bearers.begin(), bearers.end(), "Bearer " + before.accessToken.toStdString()), 10);
    EXPECT_EQ(std::count(bearers.begin(), bearers.end(), "Bearer " + after.accessToken.toStdString()), 10);
}

// Hands out an older session on its first read, as when another caller renewed the tokens while
// this call was on its way.
class OutdatedFirstReadStore final : public SessionStore
{
public:
    QCoro::Task<std::optional<Session>> read() override
    {
        if (outdated) {
            // The exchange empties the field while taking its value, so the next read falls
            // through to the inner store.
            std::optional<Session> s = std::exchange(outdated, std::nullopt);
            co_return s;
        }
        std::optional<Session> copy = inner.current();
        co_return copy;
    }
    // Writes and clears go to the inner store and do not touch the outdated session waiting for
    // the first read.
    QCoro::Task<> write(Session session) override { return inner.write(std::move(session)); }
    QCoro::Task<> clear() override { return inner.clear(); }
    QCoro::Task<QString> deviceId() override { return inner.deviceId(); }

    InMemorySessionStore inner{std::nullopt, kDevice};
    std::optional<Session> outdated;
};

TEST_F(ApiClientTest, ACallerWithAnOutdatedSessionTakesTheStoredOne)
{
    OutdatedFirstReadStore swapping;
    swapping.outdated = *store.current();
    service.expireAccessTokens();
    // Signed in after the expiry, so this token is valid while the one in the outdated session is
    // not.
    const auto fresh = service.signInDirectly();
    // Same account with other tokens, as a refresh by another caller would leave it.
    const Session renewed =
        store.current()->withTokens(QString::fromStdString(fresh.access), QString::fromStdString(fresh.refresh));
    test::await(swapping.inner.write(renewed));
    VelmarApiClient other(client->baseUri(), QStringLiteral("box"), *login, swapping, clock);

    EXPECT_EQ(test::await(other.member("GET", QStringLiteral("/bootstrap"))).status, 200);
    // The call is refused with the old token, reads the store again, finds a different token there
    // and retries with it. No refresh is needed, and one would needlessly replace the tokens just
    // renewed.
    EXPECT_EQ(service.tokenRequests(), 0);
    EXPECT_EQ(bearersOf("GET", "/api/bootstrap").back(), "Bearer " + fresh.access);
}

TEST_F(ApiClientTest, RefreshRefusedWithInvalidGrantEndsTheSessionOnce)
{
    service.expireAccessTokens();
    // One refusal is queued for two calls, so both have to share a single refresh to see the same
    // result.
    service.answerNext("POST", "/oauth/token", {400, R"({"error":"invalid_grant"})"});
    auto first = client->member("GET", QStringLiteral("/bootstrap"));
    auto second = client->member("GET", QStringLiteral("/vault"));
    // Tasks can be moved but not copied, so the loop goes through pointers.
    for (auto *task : {&first, &second}) {
        try {
            test::await(std::move(*task));
            // Unlike FAIL(), this does not return, so the second call is still awaited and
            // checked.
            ADD_FAILURE() << "call succeeded";
        } catch (const ApiFailure &e) {
            EXPECT_EQ(e.status, 401);
            EXPECT_EQ(e.error, QStringLiteral("TOKEN_EXPIRED")); // the first refusal
        }
    }
    EXPECT_EQ(service.requestsTo("POST", "/oauth/token").size(), 1u);
    // invalid_grant means the refresh token is no longer accepted, so the session is removed. Both
    // signals come once, although two calls failed.
    EXPECT_FALSE(store.current());
    EXPECT_EQ(ended, QStringList{QStringLiteral("LOGGED_OUT_GRANT_ENDED")});
    EXPECT_EQ(notes, QStringList{QStringLiteral("session ended LOGGED_OUT_GRANT_ENDED")});
    // With no session left there is nothing to renew, and false tells the caller to stop trying.
    EXPECT_FALSE(test::await(client->renewAccess()));
}

// A 503 says nothing about the refresh token itself, so the person must not be signed out for it.
TEST_F(ApiClientTest, RefreshRefusedOtherwiseKeepsTheSession)
{
    const Session before = *store.current();
    service.expireAccessTokens();
    service.answerNext("POST", "/oauth/token", {503, R"({"error":"temporarily_unavailable"})"});
    try {
        test::await(client->member("GET", QStringLiteral("/bootstrap")));
        FAIL();
    } catch (const ApiFailure &e) {
        // The caller sees the refusal of its own request, not the 503 of the refresh behind it.
        EXPECT_EQ(e.status, 401);
    }
    EXPECT_EQ(store.current(), before);
    EXPECT_TRUE(ended.isEmpty());
    EXPECT_TRUE(notes.contains(QStringLiteral("refresh kept 503 temporarily_unavailable")));
}

TEST_F(ApiClientTest, RenewAccessForTheEventStream)
{
    const Session before = *store.current();
    // The access token has not expired here: renewAccess() refreshes whenever it is asked, without
    // waiting for a 401.
    EXPECT_TRUE(test::await(client->renewAccess()));
    EXPECT_NE(store.current()->refreshToken, before.refreshToken);
    // Unreachable authorization server: the stream keeps retrying.
    service.answerNext("POST", "/oauth/token", {502, "<html></html>", "text/html"});
    // True does not promise new tokens; it means that a session still exists and another try makes
    // sense.
    EXPECT_TRUE(test::await(client->renewAccess()));
    test::await(store.clear());
    // Signed out, so false ends the retries.
    EXPECT_FALSE(test::await(client->renewAccess()));
}

TEST_F(ApiClientTest, RecentSignInDemandOpensTheBrowserAndRetriesOnce)
{
    // The service will refuse this route until the sign-in is recent enough, even though the
    // access token is valid.
    service.requireRecentSignIn("PUT /vault/recovery-key");
    const Session before = *store.current();
    auto task = client->member("PUT", QStringLiteral("/vault/recovery-key"),
                                                     Json{{"wrapped_vault_key", "w"}, {"recovery_key_version", 1}});
    try {
        test::await(std::move(task));
        FAIL();
    } catch (const ApiFailure &e) {
        // Signed in again; the retry reached the route, which has no vault yet.
        EXPECT_EQ(e.error, QStringLiteral("VAULT_NOT_FOUND"));
    }
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_TRUE(browser.opened[0].query().endsWith(QStringLiteral("&max_age=300")));
    // The new tokens come from a full sign-in through the browser, as a refresh would not prove
    // that the person is present.
    EXPECT_EQ(service.tokenRequests("authorization_code"), 1);
    // The first request was refused for the old sign-in, the second is the retry. There is no
    // third, so a repeated refusal could not loop.
    EXPECT_EQ(service.requestsTo("PUT", "/api/vault/recovery-key").size(), 2u);
    EXPECT_NE(store.current()->accessToken, before.accessToken);
    // Signing in again swaps the tokens but keeps the stored account.
    EXPECT_EQ(store.current()->account, before.account);
}

TEST_F(ApiClientTest, CancelledReauthenticationReachesTheCaller)
{
    // The browser records the page without following it, so the sign-in stays open until the test
    // cancels it.
    browser.follow = false;
    service.answerNext("GET", "/api/bootstrap", {401, R"({"error":"INSUFFICIENT_USER_AUTHENTICATION"})"});
    auto task = client->member("GET", QStringLiteral("/bootstrap"));
    // Cancelling before the page is opened could miss the sign-in, so the test waits for it.
    ASSERT_TRUE(test::spinUntil([&] { return !browser.opened.isEmpty(); }));
    login->cancel();
    EXPECT_THROW(test::await(std::move(task)), SignInCancelled);
    // Cancelling ends the call, not the session: the old tokens stay stored.
    EXPECT_TRUE(store.current());
    // Signed out: nothing to re-authenticate, the browser stays closed.
    test::await(store.clear());
    EXPECT_FALSE(test::await(client->reauthenticate()));
    // Still the one page from the first half.
    EXPECT_EQ(browser.opened.size(), 1);
}

// The network manager goes with its client and deletes the reply a call waits for: the call ends
// at once as offline instead of waiting out its time-out (or, with no event loop left, for good).
TEST_F(ApiClientTest, ACallWhoseClientGoesAwayEndsAsOffline)
{
    service.holdNext("GET", "/api/me");
    QCoro::Task<ApiResult> call = client->member("GET", QStringLiteral("/me"));
    // The request has to be at the service before the client goes, or the test would not cover a
    // call that waits for its reply.
    ASSERT_TRUE(test::spinUntil([&] { return service.heldRequests() == 1; }));
    client.reset();
    // Lets deletions and other queued events run, since the call may end through them.
    test::settleEvents();
    // Checked before awaiting: await would also wait for a late end, and the point is that the
    // call is over already.
    ASSERT_TRUE(call.isReady());
    EXPECT_THROW(test::await(std::move(call)), ApiOffline);
    // The service still holds the request of the vanished client; it is let go before the fixture
    // is torn down.
    service.releaseHeld();
}

// The refresh runs on its own, held by no caller: its answer may find the client gone.
TEST_F(ApiClientTest, ARefreshAnsweredAfterTheClientIsGoneTouchesNothingOfIt)
{
    const Session before = *store.current();
    service.expireAccessTokens();
    service.holdNext("POST", "/oauth/token");
    QCoro::Task<ApiResult> call = client->member("GET", QStringLiteral("/me"));
    // The one held request is the refresh: the call to /me was already refused and now waits for
    // new tokens.
    ASSERT_TRUE(test::spinUntil([&] { return service.heldRequests() == 1; }));
    client.reset();
    // The order matters: released before the reset, the answer could still find its client alive.
    service.releaseHeld();
    EXPECT_THROW(test::await(std::move(call)), ApiOffline);
    test::settleEvents();
    // The service may have issued new tokens, but with the client gone nobody writes them, so the
    // store keeps the old session.
    EXPECT_EQ(store.current(), before);
    EXPECT_TRUE(notes.isEmpty());
}

TEST_F(ApiClientTest, RawCallsHandTheOpenAnswerToTheCaller)
{
    RawOptions options;
    // Replaces the default for raw calls, application/octet-stream, which the upload below shows.
    options.accept = "text/event-stream";
    // Completes while the stream is still open. The body is not collected, so the caller reads the
    // reply as data comes in.
    auto response = test::await(client->memberRaw("GET", QStringLiteral("/events"), options));
    EXPECT_EQ(response->status(), 200);
    ASSERT_TRUE(test::spinUntil([&] { return response->reply()->bytesAvailable() > 0; }));
    EXPECT_TRUE(response->reply()->readAll().startsWith(": open"));
    service.sendEvent("items", {{"seq", 4}});
    ASSERT_TRUE(test::spinUntil([&] { return response->reply()->bytesAvailable() > 0; }));
    // The opening text was taken by the earlier readAll(), so exactly one event is left to
    // compare.
    EXPECT_EQ(response->reply()->readAll(), "event: items\ndata: {\"seq\":4}\n\n");
    EXPECT_EQ(service.requestsTo("GET", "/api/events").back().header("accept"), "text/event-stream");
    service.endStreams();
    // The reply finishes when the service ends the stream; until then, silence just means no new
    // data.
    ASSERT_TRUE(test::spinUntil([&] { return response->reply()->isFinished(); }));
    response.reset();

    // A refused raw call is an ApiFailure; a raw body goes out as octets.
    service.answerNext("GET", "/api/outputs/s1", {404, R"({"error":"OUTPUT_NOT_FOUND"})"});
    EXPECT_THROW(test::await(client->memberRaw("GET", QStringLiteral("/outputs/s1"))), ApiFailure);
    service.answerNext("POST", "/api/outputs/chunks", {200, ""});
    RawOptions upload;
    // The length is given because the text starts with zero bytes; without it the array would end
    // at the first and be empty.
    upload.bytes = QByteArray("\x00\x00\x00\x02{}", 6);
    upload.contentType = "application/json";
    test::await(client->memberRaw("POST", QStringLiteral("/outputs/chunks"), upload));
    const auto sent = service.requestsTo("POST", "/api/outputs/chunks").back();
    EXPECT_EQ(sent.header("content-type"), "application/json");
    EXPECT_EQ(sent.header("accept"), "application/octet-stream");
    // All six octets arrived, zero bytes included, so the body was not handled as text on the way.
    EXPECT_EQ(sent.body.size(), 6u);
}

} // namespace
} // namespace vt
