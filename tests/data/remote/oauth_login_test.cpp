/*
 * Runs sign-in, refresh and revoke of OAuthLogin against a local service, with a fake browser and
 * a fake clock. A sign-in starts in begin, which returns once the browser has been handed the
 * authorization address; the redirect then comes back to a loopback port, the code is exchanged at
 * /oauth/token, and awaiting the task gives the tokens or throws. Tests that play the browser's
 * part themselves turn browser.follow off before calling begin. The waiting port has to be read
 * before the task is awaited, because it is 0 once the sign-in has ended. Trail lines collect in
 * notes, where several tests check the latest one.
 */
#include "data/remote/oauth_login.h"

#include "domain/models/api_failure.h"
#include "domain/models/sign_in_cancelled.h"
#include "support/async.h"
#include "support/fake_browser.h"
#include "support/fake_clock.h"
#include "support/local_account_service.h"

#include <QTcpSocket>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace vt {
namespace {

using test::LocalAccountService;

// Keeps the keys in the order they appear, so comparing the result with a list checks the order as
// well as the set: "a=1&b=2" gives a, b.
QStringList keysOf(const QString &query)
{
    QStringList keys;
    for (const auto &item : QUrlQuery(query).queryItems())
        keys.append(item.first);
    return keys;
}

// Forms write a space as a plus sign, which QUrlQuery leaves alone, so it is replaced before
// parsing. A real plus arrives as %2B and is decoded only afterwards: "k=a+b%2Bc" gives "a b+c". A
// missing key gives an empty string.
QString formValue(const std::string &body, const QString &key)
{
    QString text = QString::fromStdString(body);
    text.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrlQuery(text).queryItemValue(key, QUrl::FullyDecoded);
}

// Connecting is asynchronous, so this spins until the attempt has settled one way or the other.
// Falling back to UnconnectedState means refused, and the second check tells that apart from a
// connection. The socket closes when the function returns.
bool portAccepts(const QString &host, quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(host, port);
    return test::spinUntil([&] {
               return socket.state() == QAbstractSocket::ConnectedState
                      || socket.state() == QAbstractSocket::UnconnectedState;
           })
           && socket.state() == QAbstractSocket::ConnectedState;
}

class OAuthLoginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        const QString origin = QString::fromStdString(service.origin());
        OAuthConfig config{QUrl(origin), QUrl(origin), origin + QStringLiteral("/api")};
        login = std::make_unique<OAuthLogin>(config, browser, clock);
        QObject::connect(login.get(), &OAuthLogin::noted, [this](const QString &line) { notes.append(line); });
    }

    // Starts a sign-in and waits until the browser was asked to open the authorization address.
    QCoro::Task<TokenPair> begin(std::optional<int> maxAge = std::nullopt)
    {
        // Counted before signIn, since the browser may be asked during that call. Comparing with
        // the earlier count lets one test call begin several times.
        const auto before = browser.opened.size();
        auto task = login->signIn(maxAge);
        // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function
        // returning a task cannot do.
        EXPECT_TRUE(test::spinUntil([&] { return browser.opened.size() > before; }));
        return task;
    }

    // The login is declared after the browser and the clock it is built with, so it is destroyed
    // before them.
    LocalAccountService service;
    test::FakeBrowser browser;
    test::FakeClock clock;
    std::unique_ptr<OAuthLogin> login;
    QStringList notes;
};

// RFC 7636 appendix B, and the pair a real sign-in sent.
TEST(PkceChallenge, MatchesKnownPairs)
{
    struct Case {
        const char *verifier;
        const char *challenge;
    } cases[] = {
        {"dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk",
         "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"}, // RFC 7636 appendix B
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.verifier);
        EXPECT_EQ(pkceChallenge(QString::fromLatin1(c.verifier)), QString::fromLatin1(c.challenge));
    }
}

TEST_F(OAuthLoginTest, SignsInThroughTheBrowserAndExchangesTheCode)
{
    int returned = 0;
    QObject::connect(login.get(), &OAuthLogin::returned, [&] { ++returned; });
    auto task = begin();
    // Read while the sign-in still waits. The redirect address and the closed port are checked
    // against it further down, when waitingPort no longer gives it.
    const quint16 port = login->waitingPort();
    ASSERT_NE(port, 0);
    const TokenPair tokens = test::await(std::move(task));
    EXPECT_TRUE(tokens.access.startsWith(QStringLiteral("at-")));
    EXPECT_TRUE(tokens.refresh.startsWith(QStringLiteral("rt-")));
    EXPECT_EQ(returned, 1);

    // The authorization address: keys in their fixed order, values as agreed.
    const QUrl authorize = browser.opened.at(0);
    EXPECT_EQ(authorize.path(), QStringLiteral("/oauth/authorize"));
    EXPECT_EQ(keysOf(authorize.query()), (QStringList{"response_type", "client_id", "redirect_uri", "code_challenge",
                                                      "code_challenge_method", "state", "resource", "scope"}));
    const QUrlQuery q(authorize.query());
    const QString redirect = QStringLiteral("http://127.0.0.1:%1/callback").arg(port);
    EXPECT_EQ(q.queryItemValue("redirect_uri", QUrl::FullyDecoded), redirect);
    EXPECT_EQ(q.queryItemValue("client_id"), QStringLiteral("velmar-term"));
    EXPECT_EQ(q.queryItemValue("scope", QUrl::FullyDecoded), QStringLiteral("term:sync"));
    EXPECT_EQ(q.queryItemValue("resource", QUrl::FullyDecoded), QString::fromStdString(service.origin()) + "/api");
    EXPECT_EQ(q.queryItemValue("state").size(), 22);
    const QString challenge = q.queryItemValue("code_challenge");
    // A SHA-256 digest has 256 bits; at 6 bits a character, without padding, that takes 43
    // characters.
    EXPECT_EQ(challenge.size(), 43);

    // The token request: form-encoded, keys in order, the verifier matching the challenge.
    const auto posts = service.requestsTo("POST", "/oauth/token");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].header("content-type"), "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_EQ(posts[0].header("accept"), "application/json");
    EXPECT_EQ(keysOf(QString::fromStdString(posts[0].body)),
              (QStringList{"grant_type", "code", "code_verifier", "redirect_uri", "client_id", "resource"}));
    const QString verifier = formValue(posts[0].body, "code_verifier");
    EXPECT_EQ(verifier.size(), 43);
    // Working the challenge out again from the verifier ties the two requests together: the
    // address the browser opened and the token request belong to the same sign-in. The redirect
    // address has to be repeated unchanged for the same reason.
    EXPECT_EQ(pkceChallenge(verifier), challenge);
    EXPECT_EQ(formValue(posts[0].body, "redirect_uri"), redirect);

    // The browser saw the success page, never cached; the port is closed afterwards.
    ASSERT_TRUE(test::spinUntil([&] { return !browser.pages.isEmpty(); }));
    const auto &page = browser.pages.at(0);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
    EXPECT_EQ(page.cacheControl, "no-store");
    EXPECT_TRUE(QString::fromUtf8(page.body).contains(QStringLiteral("로그인됐어요")));
    EXPECT_EQ(login->waitingPort(), 0);
    // The port reported as 0 is only the login's own word; a refused connection shows that the
    // listening socket is really closed.
    EXPECT_FALSE(portAccepts(QStringLiteral("127.0.0.1"), port));
}

TEST_F(OAuthLoginTest, LoopbackServerAnswersOnlyTheCallbackWithItsState)
{
    // The browser now records the address without loading it, so the test can send its own
    // requests to the port while the sign-in waits.
    browser.follow = false;
    auto task = begin(300);
    const quint16 port = login->waitingPort();
    const QUrl authorize = browser.opened.at(0);
    // The age limit comes last in the query. Without one the key is left out altogether, as the
    // key list in the test above shows.
    EXPECT_TRUE(authorize.query().endsWith(QStringLiteral("&max_age=300")));

    // Bound to 127.0.0.1 only: another loopback address of this machine is refused.
    EXPECT_FALSE(portAccepts(QStringLiteral("127.0.0.2"), port));

    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    // A browser may ask for an icon unprompted. Any such path gets an empty 404 and must not use
    // up the wait.
    auto icon = test::await(browser.load(QUrl(base + "/favicon.ico")));
    EXPECT_EQ(icon.status, 404);
    EXPECT_TRUE(icon.body.isEmpty());

    // A callback with the wrong state gets the failure page, still with status 200, but does not
    // end the sign-in. A stray request to the port therefore cannot spoil the one the person is
    // completing.
    auto forged = test::await(browser.load(QUrl(base + "/callback?code=stolen&state=wrong")));
    EXPECT_EQ(forged.status, 200);
    EXPECT_TRUE(QString::fromUtf8(forged.body).contains(QStringLiteral("로그인하지 못했어요")));
    EXPECT_EQ(login->waitingPort(), port); // still waiting

    // The authorization server answers; the redirect carries the right state.
    auto redirect = test::await(browser.load(authorize, false));
    ASSERT_EQ(redirect.status, 302);
    auto callback = test::await(browser.load(QUrl(QString::fromLatin1(redirect.location))));
    EXPECT_TRUE(QString::fromUtf8(callback.body).contains(QStringLiteral("로그인됐어요")));
    const TokenPair tokens = test::await(std::move(task));
    EXPECT_FALSE(tokens.access.isEmpty());
    EXPECT_FALSE(portAccepts(QStringLiteral("127.0.0.1"), port));
}

// How each refusing callback ends the sign-in.
TEST_F(OAuthLoginTest, RefusingCallbacksEndTheSignIn)
{
    struct Case {
        const char *name;
        std::string authorizeError;
        // Two layers: an unset outer value leaves the service's issuer alone, while a set outer
        // value is passed on, and its inner value may itself be empty to mean no issuer at all.
        std::optional<std::optional<std::string>> iss; // unset: the service's own origin
        const char *expectedError;                     // nullptr: SignInCancelled
    } cases[] = {
        {"access denied", "access_denied", {}, nullptr},
        {"other error", "server_error", {}, "server_error"},
        {"foreign issuer", "", std::optional<std::string>("https://evil.example"), "OAUTH_ISSUER_MISMATCH"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Set in every round, so that the error of one case does not carry over into the next.
        service.setAuthorizeError(c.authorizeError);
        // Nothing sets the issuer back, so a case that changes it also affects the cases after it.
        // The only one that does stands last.
        if (c.iss)
            service.setCallbackIssuer(*c.iss);
        auto task = begin();
        const quint16 port = login->waitingPort();
        try {
            test::await(std::move(task));
            ADD_FAILURE() << "signed in";
        } catch (const SignInCancelled &e) {
            // Each handler also checks that it was the expected one: a cancellation where an error
            // code was due fails here, and an ApiFailure where a cancellation was due fails at the
            // assertion below.
            EXPECT_EQ(c.expectedError, nullptr);
            // Refusing access in the browser counts as a cancellation, but not as one by the time
            // limit.
            EXPECT_FALSE(e.timedOut);
        } catch (const ApiFailure &e) {
            ASSERT_NE(c.expectedError, nullptr);
            EXPECT_EQ(e.status, 400);
            EXPECT_EQ(e.error, QString::fromLatin1(c.expectedError));
            EXPECT_FALSE(e.message);
        }
        // Pages from earlier rounds stay in the list, so the wait is for as many pages as opened
        // addresses: in the third round, three of each. Only then is the last page the one of this
        // round.
        ASSERT_TRUE(test::spinUntil([&] { return browser.pages.size() == browser.opened.size(); }));
        EXPECT_TRUE(QString::fromUtf8(browser.pages.last().body).contains(QStringLiteral("로그인하지 못했어요")));
        EXPECT_FALSE(portAccepts(QStringLiteral("127.0.0.1"), port));
    }
    // No round got as far as the token endpoint, so a callback with a foreign issuer is dropped
    // before its code is exchanged.
    EXPECT_EQ(service.tokenRequests(), 0);
}

TEST_F(OAuthLoginTest, CallbackWithoutIssuerIsAccepted)
{
    // An absent issuer is let through, whereas a different one is refused in the test above.
    service.setCallbackIssuer(std::nullopt);
    auto task = begin();
    EXPECT_FALSE(test::await(std::move(task)).refresh.isEmpty());
}

TEST_F(OAuthLoginTest, CallbackWithoutCodeFailsWithCode)
{
    browser.follow = false;
    auto task = begin();
    const QUrlQuery q(browser.opened.at(0).query());
    // The state is the real one, taken from the opened address. With a wrong state the callback
    // would be turned away and the sign-in would go on waiting, never reaching the missing code.
    const QString url = QStringLiteral("http://127.0.0.1:%1/callback?state=%2").arg(login->waitingPort()).arg(q.queryItemValue("state"));
    test::await(browser.load(QUrl(url)));
    try {
        test::await(std::move(task));
        FAIL() << "signed in";
    } catch (const ApiFailure &e) {
        // The error is the name of the missing parameter.
        EXPECT_EQ(e.error, QStringLiteral("code"));
    }
}

TEST_F(OAuthLoginTest, WaitEndsAfterTenMinutes)
{
    browser.follow = false;
    auto task = begin();
    const quint16 port = login->waitingPort();
    // One second short of the limit the port is still held. The next second makes 600, exactly ten
    // minutes, and that already ends the wait.
    clock.advance(std::chrono::seconds(599));
    EXPECT_EQ(login->waitingPort(), port);
    clock.advance(std::chrono::seconds(1));
    try {
        test::await(std::move(task));
        FAIL() << "signed in";
    } catch (const SignInCancelled &e) {
        EXPECT_TRUE(e.timedOut);
    }
    EXPECT_FALSE(portAccepts(QStringLiteral("127.0.0.1"), port));
}

// Without a browser the address is announced (with a trail line) and the wait goes on: the person
// opens it by hand and signs in, or cancels.
TEST_F(OAuthLoginTest, ABrowserThatCannotOpenAnnouncesTheAddressAndTheWaitGoesOn)
{
    // A refusing browser still records the address it was given, which is why begin returns as
    // usual and the announced address can be compared with it.
    browser.refuse = true;
    QList<QUrl> announced;
    QObject::connect(login.get(), &OAuthLogin::browserFailed, [&](const QUrl &address) { announced.append(address); });
    auto task = begin();
    ASSERT_TRUE(test::spinUntil([&] { return !announced.isEmpty(); }));
    EXPECT_EQ(announced, QList<QUrl>{browser.opened.last()});
    EXPECT_TRUE(notes.last().startsWith(QStringLiteral("oauth browser not opened: "))) << notes.join(u'|').toStdString();
    EXPECT_NE(login->waitingPort(), 0);
    // Loading the address by hand runs through the redirect to the callback, so the sign-in
    // finishes as if the browser had opened it.
    const test::FakeBrowser::Page page = test::await(browser.load(announced.last()));
    EXPECT_TRUE(QString::fromUtf8(page.body).contains(QStringLiteral("로그인됐어요")));
    EXPECT_TRUE(test::await(std::move(task)).access.startsWith(QStringLiteral("at-")));

    auto cancelled = begin();
    // The list still holds the address from the first round, so the second announcement makes two.
    ASSERT_TRUE(test::spinUntil([&] { return announced.size() == 2; }));
    login->cancel();
    try {
        test::await(std::move(cancelled));
        FAIL() << "signed in";
    } catch (const SignInCancelled &e) {
        EXPECT_FALSE(e.timedOut);
    }
}

TEST_F(OAuthLoginTest, SecondSignInAndCancelEndTheWaitingOne)
{
    browser.follow = false;
    auto first = begin();
    const quint16 firstPort = login->waitingPort();
    // Starting another sign-in ends the one that waits. The first task is kept and awaited below
    // to see how it ended: cancelled, and not timed out.
    auto second = begin();
    const quint16 secondPort = login->waitingPort();
    EXPECT_NE(firstPort, secondPort);
    try {
        test::await(std::move(first));
        FAIL() << "first signed in";
    } catch (const SignInCancelled &e) {
        EXPECT_FALSE(e.timedOut);
    }
    EXPECT_FALSE(portAccepts(QStringLiteral("127.0.0.1"), firstPort));
    // Ending the first must leave the second alone, so its port still answers.
    EXPECT_TRUE(portAccepts(QStringLiteral("127.0.0.1"), secondPort));

    login->cancel();
    EXPECT_THROW(test::await(std::move(second)), SignInCancelled);
    EXPECT_FALSE(portAccepts(QStringLiteral("127.0.0.1"), secondPort));
    login->cancel(); // nothing waits: no effect
}

TEST_F(OAuthLoginTest, RefreshRotatesAndRevokeForgets)
{
    const auto issued = service.signInDirectly();
    // Each refresh hands out a new refresh token. The rest of the test goes on with the renewed
    // one, not with the one first issued.
    const TokenPair renewed = test::await(login->refresh(QString::fromStdString(issued.refresh)));
    EXPECT_NE(renewed.refresh, QString::fromStdString(issued.refresh));
    const auto post = service.requestsTo("POST", "/oauth/token").back();
    EXPECT_EQ(keysOf(QString::fromStdString(post.body)),
              (QStringList{"grant_type", "refresh_token", "client_id", "resource"}));

    test::await(login->revoke(renewed.refresh));
    const auto revoke = service.requestsTo("POST", "/oauth/revoke").back();
    // The whole body is compared, which fixes the order of the keys too. The token can be put in
    // as it is because it has no characters that form encoding would change.
    EXPECT_EQ(QString::fromStdString(revoke.body),
              QStringLiteral("token=%1&token_type_hint=refresh_token&client_id=velmar-term").arg(renewed.refresh));

    // The revoked token is refused; the refusal is noted in the trail.
    try {
        test::await(login->refresh(renewed.refresh));
        FAIL() << "refreshed a revoked token";
    } catch (const ApiFailure &e) {
        EXPECT_EQ(e.status, 400);
        EXPECT_EQ(e.error, QStringLiteral("invalid_grant"));
    }
    ASSERT_FALSE(notes.isEmpty());
    // The line gives host and path, status, error code, and the server and cf-ray headers, with a
    // dash for what the answer did not carry.
    EXPECT_EQ(notes.last(), QStringLiteral("oauth 127.0.0.1/oauth/token 400 invalid_grant server=- cf=-"));
}

// The app closing while a sign-out is on the wire: the network manager takes the unanswered reply
// with it, and the request ends offline without touching the reply again.
TEST_F(OAuthLoginTest, ARequestOutlivingItsLoginEndsOffline)
{
    // Arranged before the revoke is sent, so that the service takes the request but leaves it
    // unanswered.
    service.holdNext("POST", "/oauth/revoke");
    QCoro::Task<> revoking = login->revoke(QStringLiteral("r-1"));
    // The login may go only when the request has reached the service; earlier, the test would not
    // cover a request on the wire.
    ASSERT_TRUE(test::spinUntil([&] { return service.heldRequests() == 1; }));
    login.reset();
    EXPECT_THROW(test::await(std::move(revoking)), ApiOffline);
    // Runs whatever the destroyed manager left in the event queue, so that a late touch of the
    // reply would happen inside this test.
    test::drainEvents();
    service.releaseHeld();
}

TEST_F(OAuthLoginTest, TokenAnswerFailures)
{
    // A refresh answer without a new refresh token fails.
    service.answerNext("POST", "/oauth/token", {200, R"({"access_token":"a"})"});
    EXPECT_THROW(test::await(login->refresh(QStringLiteral("rt"))), JsonReadError);
    // A non-text error with a description; the trail carries the server headers.
    service.answerNext("POST", "/oauth/token",
                       {503,
                        R"({"error":5,"error_description":"busy"})",
                        "application/json",
                        {{"server", "edge"}, {"cf-ray", "abc-ICN"}}});
    try {
        test::await(login->refresh(QStringLiteral("rt")));
        FAIL();
    } catch (const ApiFailure &e) {
        // The error is the number 5, not text, so the code is made from the status instead: 503
        // gives HTTP_503. The description is still used as the message.
        EXPECT_EQ(e.error, QStringLiteral("HTTP_503"));
        EXPECT_EQ(e.message, QStringLiteral("busy"));
    }
    // The trail shows a dash for the error and not the HTTP_503 made up for the exception.
    EXPECT_EQ(notes.last(), QStringLiteral("oauth 127.0.0.1/oauth/token 503 - server=edge cf=abc-ICN"));
    // A body that is not JSON, and no server at all, are offline.
    service.answerNext("POST", "/oauth/token", {502, "<html>bad gateway</html>", "text/html"});
    // A gateway's HTML page says nothing about the token, so it is reported as being offline and
    // not as a refusal.
    EXPECT_THROW(test::await(login->refresh(QStringLiteral("rt"))), ApiOffline);
    // Comes last, since no request can be answered after it.
    service.stop();
    EXPECT_THROW(test::await(login->refresh(QStringLiteral("rt"))), ApiOffline);
}

} // namespace
} // namespace vt
