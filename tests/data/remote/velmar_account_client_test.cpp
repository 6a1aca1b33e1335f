/*
 * Runs VelmarAccountClient against a local account service, with a browser, clock and secure
 * storage that the tests control. The fixture builds one chain: the session store sits on the
 * storage, the login on browser and clock, the API client on login and store, and the account
 * client on login, store and API client. A test queues an answer where it needs a special one,
 * awaits a client call, then compares what the call gave back, what the store holds and which
 * requests arrived. An answer has to be queued before the call it is meant for.
 */
#include "data/remote/velmar_account_client.h"

#include "data/remote/oauth_login.h"
#include "data/remote/velmar_api_client.h"
#include "data/secure/secret_service_session_store.h"
#include "domain/models/api_failure.h"
#include "domain/models/sign_in_cancelled.h"
#include "support/async.h"
#include "support/fake_browser.h"
#include "support/fake_clock.h"
#include "support/local_account_service.h"
#include "support/memory_secure_storage.h"
#include "support/session_printers.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

using test::CannedAnswer;

// The storage item that holds the session. Tests read it directly to compare the stored text
// itself, so it has to match the key the store writes under; at() throws when the item is missing.
const QString kSessionKey = QStringLiteral("velmar-term.session");

// Members are destroyed in reverse order, so the clients go before the login, store, storage and
// service they were built on. Keep that order when adding a member.
class AccountClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here leaves SetUp and makes gtest skip the test body, so no test runs
        // against a service that did not start.
        ASSERT_TRUE(service.start());
        origin = QString::fromStdString(service.origin());
        OAuthConfig config{QUrl(origin), QUrl(origin), origin + QStringLiteral("/api")};
        login = std::make_unique<OAuthLogin>(config, browser, clock);
        api = std::make_unique<VelmarApiClient>(QUrl(origin + QStringLiteral("/api")),
                                                     QStringLiteral("dev box"), *login, store, clock);
        client = std::make_unique<VelmarAccountClient>(*api, *login, store);
    }

    // A session stored as if the person had signed in before.
    Session storeSignedIn(const QString &name = QStringLiteral("Old Name"))
    {
        // The service issues these tokens itself, without the browser, so it accepts them in later
        // calls. The default name differs from the "Velmar Dev" the service reports, which makes
        // an unwanted update of the stored account visible.
        const auto t = service.signInDirectly();
        Session s{QString::fromStdString(t.access), QString::fromStdString(t.refresh),
                  Account{QStringLiteral("acct-0001"), QStringLiteral("dev@velmar.local"), name}};
        test::await(store.write(s));
        return s;
    }

    test::LocalAccountService service;
    QString origin;
    test::FakeBrowser browser;
    test::FakeClock clock;
    test::MemorySecureStorage storage;
    SecretServiceSessionStore store{storage};
    std::unique_ptr<OAuthLogin> login;
    std::unique_ptr<VelmarApiClient> api;
    std::unique_ptr<VelmarAccountClient> client;
};

TEST_F(AccountClientTest, SignInReadsTheAccountWithTheNewTokenAndStoresTheSession)
{
    // Before any sign-in the address falls back to /settings on the service's origin.
    EXPECT_EQ(client->accountUrl(), QUrl(origin + QStringLiteral("/settings")));
    const Session session = test::await(client->signIn());
    EXPECT_EQ(
        session.account,
        (Account{QStringLiteral("acct-0001"), QStringLiteral("dev@velmar.local"),
                                                             QStringLiteral("Velmar Dev"), QStringLiteral("active")}));
    // The store must give back exactly what signIn() returned, tokens and account alike.
    EXPECT_EQ(test::await(store.read()), session);
    EXPECT_TRUE(storage.items.at(kSessionKey).startsWith(QStringLiteral(R"({"access_token":")")));

    const auto bootstraps = service.requestsTo("GET", "/api/bootstrap");
    ASSERT_EQ(bootstraps.size(), 1u);
    // The store was empty before, so this token can only come from the sign-in that is still under
    // way: the account is read with it.
    EXPECT_EQ(bootstraps[0].header("authorization"), "Bearer " + session.accessToken.toStdString());
    EXPECT_EQ(client->accountUrl(), QUrl(origin + QStringLiteral("/settings")));
}

// A sign-in may replace the stored session only once it has both tokens and a usable account. Each
// row breaks the account step; the last part breaks the authorization step before it.
TEST_F(AccountClientTest, FailedSignInLeavesTheStoreAsItWas)
{
    const Session before = storeSignedIn();
    // The raw text is kept beside the parsed session, so that even a rewrite with equal content
    // would be noticed if its text differed.
    const QString itemBefore = storage.items.at(kSessionKey);
    struct Case {
        const char *name;
        CannedAnswer bootstrap;
    } cases[] = {
        {"no account object", {200, R"({"account_url":"https://acct.velmar.dev/"})"}},
        {"id not a text", {200, R"({"account":{"id":7}})"}},
        {"id that could reach a file name", {200, R"({"account":{"id":"../../etc"}})"}},
        {"service refuses", {500, R"({"error":"BOOM","message":"broken"})"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service.answerNext("GET", "/api/bootstrap", c.bootstrap);
        // The rows fail in different ways, from a malformed account to a 500, so the kind of
        // exception is left open here.
        EXPECT_ANY_THROW(test::await(client->signIn()));
        EXPECT_EQ(storage.items.at(kSessionKey), itemBefore);
        EXPECT_EQ(test::await(store.read()), before);
    }

    // A refusal on the authorization page counts as the person cancelling, which callers can tell
    // apart from a failure by its type.
    service.setAuthorizeError("access_denied");
    EXPECT_THROW(test::await(client->signIn()), SignInCancelled);
    EXPECT_EQ(storage.items.at(kSessionKey), itemBefore);
}

TEST_F(AccountClientTest, AccountPageComesFromTheServiceOnlyAsASafeWebAddress)
{
    const QUrl issuer(QStringLiteral("https://id.velmar.dev"));
    const QUrl sameAuth(QStringLiteral("https://id.velmar.dev"));
    const QUrl otherAuth(QStringLiteral("https://auth.velmar.dev:8443"));
    struct Case {
        const char *answer;
        QUrl authOrigin;
        std::optional<QString> page;
    } cases[] = {
        {R"({"account_url":"https://id.velmar.dev/account?tab=devices"})", sameAuth,
         QStringLiteral("https://id.velmar.dev/account?tab=devices")},
         {R"({"account_url":"https://id.velmar.dev:443/account/me?tab=devices#top"})", otherAuth,
          QStringLiteral("https://auth.velmar.dev:8443/account/me?tab=devices")},
          {R"({"account_url":"https://id.velmar.dev/account"})", otherAuth,
           QStringLiteral("https://auth.velmar.dev:8443/account")},
           {R"({"account_url":"https://www.velmar.dev/me"})", otherAuth, QStringLiteral("https://www.velmar.dev/me")},
            {R"({"account_url":"http://127.0.0.1:8080/settings"})", sameAuth,
             QStringLiteral("http://127.0.0.1:8080/settings")},
             {R"({"account_url":"http://localhost/settings"})", sameAuth, QStringLiteral("http://localhost/settings")},
              {R"({"account_url":"/settings"})", sameAuth, std::nullopt},
              {R"({"account_url":"http://www.velmar.dev/settings"})", sameAuth, std::nullopt},
              {R"j({"account_url":"javascript:alert(1)"})j", sameAuth, std::nullopt},
              {R"({"account_url":"file:///etc/passwd"})", sameAuth, std::nullopt},
              {R"({"account_url":"velmar-term://host/x"})", sameAuth, std::nullopt},
              {R"({"account_url":"https://exa mple.com/"})", sameAuth, std::nullopt},
              {R"({"account_url":17})", sameAuth, std::nullopt}, {R"({})", sameAuth, std::nullopt},
            };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        const std::optional<QUrl> page =
            VelmarAccountClient::accountPageFrom(parseJson(QByteArray(c.answer)), issuer, c.authOrigin);
        EXPECT_EQ(page ? std::optional<QString>(page->toString()) : std::nullopt, c.page);
    }
}

TEST_F(AccountClientTest, MeRefreshesTheStoredAccountAndKeepsTheLastUsableAccountPage)
{
    const Session before = storeSignedIn();
    service.answerNext(
        "GET", "/api/bootstrap",
        {200, R"({"account":{"id":"acct-0001","name":"New Name"},"account_url":"https://acct.velmar.dev/me"})"});
    const Account account = test::await(client->me());
    EXPECT_EQ(account,
              (Account{QStringLiteral("acct-0001"), QString(), QStringLiteral("New Name"), QStringLiteral("active")}));
    // Only the account part changes; both tokens stay those of the earlier session.
    EXPECT_EQ(test::await(store.read()), (Session{before.accessToken, before.refreshToken, account}));
    EXPECT_EQ(client->accountUrl(), QUrl(QStringLiteral("https://acct.velmar.dev/me")));

    // A bare path is no address: the earlier page stays. An answer for another account than the
    // stored one (a sign-in overtook it) is not written onto the stored session.
    service.answerNext("GET", "/api/bootstrap", {200, R"({"account":{"id":"acct-0002"},"account_url":"/settings"})"});
    // The caller still gets the account the service named, although it is not stored.
    EXPECT_EQ(test::await(client->me()).id, QStringLiteral("acct-0002"));
    EXPECT_EQ(client->accountUrl(), QUrl(QStringLiteral("https://acct.velmar.dev/me")));
    EXPECT_EQ(test::await(store.read())->account, account);
}

TEST_F(AccountClientTest, ConfirmingARecentSignInWhileSignedOutIsRefusedWithoutTheBrowser)
{
    try {
        test::await(client->confirmRecentSignIn());
        FAIL() << "no failure";
    } catch (const ApiFailure &f) {
        // The client makes up this failure itself in the form of a service refusal, so callers
        // handle both alike. It has no message or fields.
        EXPECT_EQ(f.status, 401);
        EXPECT_EQ(f.error, QStringLiteral("AUTH_REQUIRED"));
        EXPECT_EQ(f.message, std::nullopt);
        EXPECT_TRUE(f.fields.empty());
    }
    EXPECT_TRUE(browser.opened.isEmpty());

    storeSignedIn();
    test::await(client->confirmRecentSignIn());
    ASSERT_EQ(browser.opened.size(), 1);
    // In OpenID Connect max_age is in seconds, so this asks for a sign-in no older than five
    // minutes.
    EXPECT_TRUE(browser.opened[0].query().endsWith(QStringLiteral("&max_age=300")));
}

// Signing out has to work locally even when the service refuses the revocation or cannot be
// reached; neither may surface as an exception from logout().
TEST_F(AccountClientTest, LogoutRevokesTheRefreshTokenAndForgetsTheSessionWhateverTheServiceSays)
{
    struct Case {
        const char *name;
        std::optional<CannedAnswer> revoke; // none: the service answers normally
        // The row that sets this comes last, because the loop stops the service and does not start
        // it again.
        bool down = false;
    } cases[] = {
        {"service up", std::nullopt},
        {"revocation refused", CannedAnswer{400, R"({"error":"invalid_request"})"}},
        {"service unreachable", std::nullopt, true},
    };
    // The device id lives in the same store but must outlast every sign-out, so it is read once
    // before the loop and compared after each round.
    const QString deviceId = test::await(store.deviceId());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Session s = storeSignedIn();
        service.clearRequests();
        if (c.revoke)
            service.answerNext("POST", "/oauth/revoke", *c.revoke);
        if (c.down)
            service.stop();
        test::await(client->logout());
        EXPECT_EQ(test::await(store.read()), std::nullopt);
        EXPECT_EQ(storage.items.count(kSessionKey), 0u);
        EXPECT_EQ(test::await(store.deviceId()), deviceId);
        if (!c.down) {
            const auto revokes = service.requestsTo("POST", "/oauth/revoke");
            ASSERT_EQ(revokes.size(), 1u);
            // Exact text, so the order of the form fields is fixed too. It is the refresh token
            // that is sent, with a hint naming its kind.
            EXPECT_EQ(revokes[0].body,
                      "token=" + s.refreshToken.toStdString() + "&token_type_hint=refresh_token&client_id=velmar-term");
            EXPECT_EQ(revokes[0].header("content-type"), "application/x-www-form-urlencoded; charset=utf-8");
        }
    }
    // Signed out already: nothing to revoke.
    test::await(client->logout());
}

} // namespace
} // namespace vt
