/*
 * Checks how a sign-in session is restored, started, re-read and ended, with the real clients
 * talking HTTP to an account service on the same machine. Most tests put a session in the store or
 * sign in through the fake browser, script the service's next answer, and then compare three
 * records: the states that listeners saw, the stored session and the lines of the trail. Restoring
 * comes first, since it moves the session out of "checking", and it starts an account re-read in
 * the background that several tests must wait for before they change the service. The last two
 * tests build their own objects, one over a real keyring and one over a hand-held account port.
 */
#include "app/auth/auth_session.h"

#include "app/auth/auth_trail.h"
#include "data/remote/oauth_login.h"
#include "data/remote/velmar_account_client.h"
#include "data/remote/velmar_api_client.h"
#include "data/secure/secret_service_session_store.h"
#include "data/secure/secret_service_storage.h"
#include "domain/async/completer.h"
#include "domain/models/api_failure.h"
#include "domain/models/sign_in_cancelled.h"
#include "domain/ports/session_store.h"
#include "domain/ports/velmar_account.h"
#include "support/async.h"
#include "support/fake_browser.h"
#include "support/fake_clock.h"
#include "support/local_account_service.h"
#include "support/memory_secure_storage.h"
#include "support/private_keyring.h"
#include "support/session_printers.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vt {
namespace {

using test::CannedAnswer;

// The whole sign-in machinery as start-up wires it, over the local account service and in-memory
// secure storage, with the trail in a temporary folder.
class AuthSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The service has to run before anything else is built, because its origin goes into the
        // sign-in config and the client's address.
        ASSERT_TRUE(service.start());
        const QString origin = QString::fromStdString(service.origin());
        OAuthConfig config{QUrl(origin), QUrl(origin), origin + QStringLiteral("/api")};
        login = std::make_unique<OAuthLogin>(config, browser, clock);
        api = std::make_unique<VelmarApiClient>(QUrl(origin + QStringLiteral("/api")),
                                                     QStringLiteral("dev box"), *login, store, clock);
        account = std::make_unique<VelmarAccountClient>(*api, *login, store);
        trail = std::make_unique<AuthTrail>(dir.path() + QStringLiteral("/auth.log"), clock);
        auth = std::make_unique<AuthSession>(*account, store, QStringLiteral("dev box"));
        // The client finds out that a grant has ended, and this connection is how the session
        // object hears of it. Without it a refused refresh would not sign the person out with that
        // reason.
        QObject::connect(api.get(), &VelmarApiClient::sessionEnded, auth.get(), &AuthSession::sessionEnded);
        // All three sources write through one trail, so the order of its lines is the order of
        // events across them. The tests compare that order.
        auto note = [this](const QString &line) { trail->note(line); };
        QObject::connect(login.get(), &OAuthLogin::noted, note);
        QObject::connect(api.get(), &VelmarApiClient::noted, note);
        QObject::connect(auth.get(), &AuthSession::noted, note);
        // Takes the state while the signal is being emitted, so short steps between two awaits are
        // recorded too.
        QObject::connect(auth.get(), &AuthSession::changed, [this] { seen.append(state()); });
    }

    // The trail writes in the background. Its last line must be out before the temporary folder
    // and the trail are destroyed.
    void TearDown() override { test::await(trail->idle()); }

    // "signedIn acct-0001 signing" and the like, as each listener sees it.
    QString state() const
    {
        // Indexed by the number of the status, so the names must stay in the order of AuthStatus,
        // and a new status needs its name here.
        static const char *names[] = {"checking", "signedOut", "signedIn"};
        QString s = QLatin1String(names[int(auth->status())]);
        if (auth->account())
            s += QLatin1Char(' ') + auth->account()->id;
        if (auth->endReason())
            s += QStringLiteral(" ended:") + *auth->endReason();
        if (auth->signingIn())
            s += QStringLiteral(" signing");
        return s;
    }

    // Trail lines without their time and version.
    QStringList trailLines()
    {
        // Lines may still be on their way to the file, so reading before the trail is idle could
        // miss the last ones.
        test::await(trail->idle());
        QFile f(trail->filePath());
        // A file that cannot be opened counts as no lines. That is also the case when nothing was
        // noted and the file was not made.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // The time has three decimals, or six when it carries microseconds. The text is compared
        // without this head, but each line is still checked to have it.
        static const QRegularExpression head(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(\\d{3})?Z v0\\.3\\.3 "));
        QStringList out;
        for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            EXPECT_TRUE(head.match(line).hasMatch()) << line.toStdString();
            out.append(QString(line).remove(head));
        }
        return out;
    }

    // Gets real tokens from the service without a browser and writes them to the store without
    // telling the session object. The shown name "Stored" differs on purpose from the service's
    // "Velmar Dev", so a test can tell the stored account from one read again.
    Session storeSignedIn()
    {
        const auto t = service.signInDirectly();
        Session s{QString::fromStdString(t.access), QString::fromStdString(t.refresh),
                  Account{QStringLiteral("acct-0001"), QStringLiteral("dev@velmar.local"), QStringLiteral("Stored")}};
        test::await(store.write(s));
        return s;
    }

    // Members are destroyed in reverse order. The session goes before the account client, the API
    // client and the login it depends on, and the folder outlasts the trail that writes into it.
    QTemporaryDir dir;
    test::LocalAccountService service;
    test::FakeBrowser browser;
    test::FakeClock clock;
    test::MemorySecureStorage storage;
    SecretServiceSessionStore store{storage};
    std::unique_ptr<OAuthLogin> login;
    std::unique_ptr<VelmarApiClient> api;
    std::unique_ptr<VelmarAccountClient> account;
    std::unique_ptr<AuthTrail> trail;
    std::unique_ptr<AuthSession> auth;
    QStringList seen;
};

TEST_F(AuthSessionTest, RestoreWithoutAStoredSessionIsSignedOut)
{
    EXPECT_EQ(auth->status(), AuthStatus::checking);
    test::await(auth->restore());
    EXPECT_EQ(seen, QStringList{QStringLiteral("signedOut")});
    // No session and no reason counts as ended on purpose, so a first start does not look like a
    // lost sign-in.
    EXPECT_TRUE(auth->endedOnPurpose());
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(AuthSessionTest, RestoreWithAFailingSessionStoreIsSignedOut)
{
    // A store that fails to read is treated like an empty one: restore does not throw, and the
    // service is not asked.
    storage.failing.insert(QStringLiteral("read velmar-term.session"));
    test::await(auth->restore());
    EXPECT_EQ(seen, QStringList{QStringLiteral("signedOut")});
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(AuthSessionTest, RestoreWithTheServiceDownIsSignedInAtOnceAndKeepsTheStoredAccount)
{
    storeSignedIn();
    // Stopped after the tokens were issued, so only the stored session can make the restore
    // succeed. It does not wait for the network.
    service.stop();
    test::await(auth->restore());
    EXPECT_EQ(seen, QStringList{QStringLiteral("signedIn acct-0001")});
    EXPECT_EQ(auth->account()->shownName(), QStringLiteral("Stored"));
    test::await(auth->refreshAccount()); // offline: nothing changes
    EXPECT_EQ(seen, QStringList{QStringLiteral("signedIn acct-0001")});
    EXPECT_EQ(auth->account()->shownName(), QStringLiteral("Stored"));
    // Being offline is no refusal, so it leaves no line in the trail.
    EXPECT_TRUE(trailLines().isEmpty());
}

TEST_F(AuthSessionTest, RestoreThenReadsTheAccountFromTheService)
{
    storeSignedIn();
    test::await(auth->restore());
    EXPECT_EQ(auth->account()->shownName(), QStringLiteral("Stored"));
    // Restore returns before the re-read has answered, which is why the stored name is still seen
    // just above. The second change is that answer, and it is saved to the store as well.
    ASSERT_TRUE(test::spinUntil([this] { return seen.size() == 2; }));
    EXPECT_EQ(auth->account()->shownName(), QStringLiteral("Velmar Dev"));
    EXPECT_EQ(test::await(store.read())->account.shownName(), QStringLiteral("Velmar Dev"));
}

TEST_F(AuthSessionTest, SignInSignOutAndSignInWithAnotherAccountKeepTheDeviceId)
{
    test::await(auth->restore());
    const DeviceInfo device = test::await(auth->device());
    // The device id is a random UUID: the third group starts with the version digit 4 and the
    // fourth with 8, 9, a or b.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                               .match(device.deviceId)
                               .hasMatch());

    test::await(auth->signIn());
    // Copied before the sign-out, which empties the store. The refresh token in it is needed to
    // check what was revoked.
    const Session first = *test::await(store.read());
    test::await(auth->logout());
    const auto revokes = service.requestsTo("POST", "/oauth/revoke");
    ASSERT_EQ(revokes.size(), 1u);
    EXPECT_EQ(revokes[0].body,
              "token=" + first.refreshToken.toStdString() + "&token_type_hint=refresh_token&client_id=velmar-term");
    EXPECT_EQ(test::await(store.read()), std::nullopt);

    service.setAccount("acct-0002", "other@velmar.local", "Other");
    test::await(auth->signIn());
    EXPECT_EQ(auth->account()->id, QStringLiteral("acct-0002"));
    // The device id lives under its own key and belongs to the machine and not to the account, so
    // it survives both the sign-out and the change of account.
    EXPECT_EQ(test::await(auth->device()), device);
    EXPECT_EQ(storage.items.at(QStringLiteral("velmar-term.device_id")), device.deviceId);

    // A sign-in makes three changes: the flag goes on, the account arrives while the flag is still
    // on, and the flag goes off. Listeners therefore see "signedIn ... signing" for a moment. A
    // sign-out is a single change.
    EXPECT_EQ(seen,
              (QStringList{
                  QStringLiteral("signedOut"),
                      QStringLiteral("signedOut signing"),
                          QStringLiteral("signedIn acct-0001 signing"),
                              QStringLiteral("signedIn acct-0001"),
                                  QStringLiteral("signedOut"),
                                                 QStringLiteral("signedOut signing"),
                                                                QStringLiteral("signedIn acct-0002 signing"),
                                                                               QStringLiteral("signedIn acct-0002"),
                                                                }));
    EXPECT_EQ(trailLines(), (QStringList{QStringLiteral("signed in"), QStringLiteral("logout by person"),
                                                                                     QStringLiteral("signed in")}));
}

TEST_F(AuthSessionTest, SignOutWithTheServiceDownStillClearsTheSession)
{
    storeSignedIn();
    test::await(auth->restore());
    service.stop();
    // Revoking cannot reach the service, yet the call does not throw and the local session is
    // removed. It stays a sign-out by the person, so no end reason is set.
    test::await(auth->logout());
    EXPECT_EQ(auth->status(), AuthStatus::signedOut);
    EXPECT_EQ(auth->endReason(), std::nullopt);
    EXPECT_TRUE(auth->endedOnPurpose());
    EXPECT_EQ(test::await(store.read()), std::nullopt);
    EXPECT_EQ(storage.items.count(QStringLiteral("velmar-term.session")), 0u);
}

TEST_F(AuthSessionTest, FailedOrCancelledSignInLeavesTheStatusAndReachesTheCaller)
{
    test::await(auth->restore());
    // A refusal on the authorize page counts as the person's own cancelling, not as a failure of
    // the service.
    service.setAuthorizeError("access_denied");
    EXPECT_THROW(test::await(auth->signIn()), SignInCancelled);
    service.setAuthorizeError("");
    // This attempt gets past the authorize step and fails when the code is exchanged for tokens,
    // which reaches the caller as ApiFailure. Either way the signing flag is taken back, so each
    // attempt adds one "signing" and one plain state.
    service.answerNext("POST", "/oauth/token", {503, R"({"error":"temporarily_unavailable"})"});
    EXPECT_THROW(test::await(auth->signIn()), ApiFailure);
    EXPECT_EQ(auth->status(), AuthStatus::signedOut);
    EXPECT_FALSE(auth->signingIn());
    EXPECT_EQ(seen, (QStringList{QStringLiteral("signedOut"),
                        QStringLiteral("signedOut signing"),
                                       QStringLiteral("signedOut"), QStringLiteral("signedOut signing"),
                                                                                   QStringLiteral("signedOut")}));
}

TEST_F(AuthSessionTest, CancellingEndsTheRunningSignInAsCancelled)
{
    test::await(auth->restore());
    browser.follow = false; // the person never finishes in the browser
    std::exception_ptr outcome;
    bool done = false;
    // The lambda captures nothing and takes pointers instead, because parameters are kept in the
    // coroutine's own frame while captures would stay in the closure object. The exception is
    // stored for the test to look at after the wait.
    auto run = [](AuthSession *a, std::exception_ptr *out, bool *finished) -> QCoro::Task<> {
        try {
            auto signingIn = a->signIn();
            co_await signingIn;
        } catch (...) {
            *out = std::current_exception();
        }
        *finished = true;
    };
    QCoro::Task<> running = run(auth.get(), &outcome, &done);
    // A port other than zero means that the login is now listening for the browser's answer, so
    // the cancel hits a sign-in that is really waiting.
    ASSERT_TRUE(test::spinUntil([this] { return login->waitingPort() != 0; }));
    EXPECT_TRUE(auth->signingIn());
    auth->cancelSignIn();
    ASSERT_TRUE(test::spinUntil([&] { return done; }));
    ASSERT_TRUE(outcome);
    try {
        std::rethrow_exception(outcome);
    } catch (const SignInCancelled &c) {
        // The same exception type also stands for running out of time; this flag tells the two
        // apart.
        EXPECT_FALSE(c.timedOut);
    }
    EXPECT_FALSE(auth->signingIn());
    EXPECT_EQ(auth->status(), AuthStatus::signedOut);
}

TEST_F(AuthSessionTest, GrantEndedByTheServiceSignsOutOnPurposeWithOneLine)
{
    storeSignedIn();
    test::await(auth->restore());
    // Without this wait the re-read started by restore could use up the expiry or the prepared
    // answer meant for the read below.
    ASSERT_TRUE(test::spinUntil([this] { return seen.size() == 2; })); // the first account re-read
    service.expireAccessTokens();
    service.answerNext("POST", "/oauth/token", {400, R"({"error":"invalid_grant"})"});
    // The expired access token gets a 401, the client tries a refresh, and invalid_grant ends the
    // session while this read is still running. That is why "signed out" stands before "account
    // 401" in the trail.
    test::await(auth->refreshAccount());
    auth->sessionEnded(QStringLiteral("LOGGED_OUT_GRANT_ENDED")); // a second report changes nothing

    EXPECT_EQ(auth->status(), AuthStatus::signedOut);
    EXPECT_EQ(auth->endReason(), QStringLiteral("LOGGED_OUT_GRANT_ENDED"));
    EXPECT_TRUE(auth->endedOnPurpose());
    EXPECT_EQ(auth->account(), std::nullopt);
    EXPECT_EQ(seen.last(), QStringLiteral("signedOut ended:LOGGED_OUT_GRANT_ENDED"));
    const QStringList lines = trailLines();
    ASSERT_EQ(lines.size(), 4) << lines.join(QLatin1Char('|')).toStdString();
    // Only the start is compared, since what follows "server=" is not fixed.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("oauth 127.0.0.1/oauth/token 400 invalid_grant server=")));
    EXPECT_EQ(lines.mid(1), (QStringList{QStringLiteral("session ended LOGGED_OUT_GRANT_ENDED"),
                                                        QStringLiteral("signed out LOGGED_OUT_GRANT_ENDED"),
                                                                       QStringLiteral("account 401 TOKEN_EXPIRED")}));

    // The next sign-in clears the reason.
    test::await(auth->signIn());
    EXPECT_EQ(auth->endReason(), std::nullopt);
}

TEST_F(AuthSessionTest, AccountReadRefusedEndsTheSessionOnlyWhenNoSessionIsLeft)
{
    storeSignedIn();
    test::await(auth->restore());
    ASSERT_TRUE(test::spinUntil([this] { return seen.size() == 2; }));

    // A refresh refused for a passing reason keeps the session: the person stays signed in.
    service.expireAccessTokens();
    // The refresh fails with a 503, which says nothing about the grant. The tokens are kept and
    // the account read merely reports its 401.
    service.answerNext("POST", "/oauth/token", {503, R"({"error":"temporarily_unavailable"})"});
    test::await(auth->refreshAccount());
    EXPECT_EQ(auth->status(), AuthStatus::signedIn);

    // Other refusals change nothing either.
    service.answerNext("GET", "/api/bootstrap", {500, R"({"error":"BOOM"})"});
    test::await(auth->refreshAccount());
    EXPECT_EQ(auth->status(), AuthStatus::signedIn);

    // The stored session is gone: the local 401 "AUTH_REQUIRED" ends it as lost.
    test::await(store.clear());
    test::await(auth->refreshAccount());
    EXPECT_EQ(auth->status(), AuthStatus::signedOut);
    EXPECT_EQ(auth->endReason(), QStringLiteral("AUTH_REQUIRED"));
    EXPECT_FALSE(auth->endedOnPurpose());

    const QStringList lines = trailLines();
    // One line for the refused token call, one for the kept refresh, one for each of the three
    // account reads, and one for the sign-out.
    ASSERT_EQ(lines.size(), 6) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("oauth 127.0.0.1/oauth/token 503 temporarily_unavailable")));
    EXPECT_EQ(lines.mid(1),
              (QStringList{QStringLiteral("refresh kept 503 temporarily_unavailable"),
                  QStringLiteral("account 401 TOKEN_EXPIRED"),
                                 QStringLiteral("account 500 BOOM"),
                                                QStringLiteral("account 401 AUTH_REQUIRED"),
                                                               QStringLiteral("signed out AUTH_REQUIRED")}));
}

TEST_F(AuthSessionTest, EndReasonsOfOtherFormsCountAsLost)
{
    storeSignedIn();
    test::await(auth->restore());
    // An unfamiliar reason that begins with LOGGED_OUT_ still counts as on purpose, while
    // DEVICE_REVOKED does not. The sign-in between the two is needed because an end reported to a
    // session already signed out changes nothing.
    auth->sessionEnded(QStringLiteral("LOGGED_OUT_ELSEWHERE"));
    EXPECT_TRUE(auth->endedOnPurpose());
    storeSignedIn();
    test::await(auth->signIn());
    auth->sessionEnded(QStringLiteral("DEVICE_REVOKED"));
    EXPECT_FALSE(auth->endedOnPurpose());
}

// The same over the real Secret Service: what a person's tools find in the keyring.
TEST(AuthSessionOnTheKeyring, SignInLeavesCompactJsonInTheSessionItemAndSignOutRemovesIt)
{
    test::PrivateKeyring &keyring = test::PrivateKeyring::shared();
    // The keyring is shared between tests, so items left by an earlier one must go first.
    keyring.clear();
    test::LocalAccountService service;
    ASSERT_TRUE(service.start());
    const QString origin = QString::fromStdString(service.origin());
    test::FakeBrowser browser;
    test::FakeClock clock;
    SecretServiceStorage storage;
    SecretServiceSessionStore store(storage);
    OAuthLogin login(OAuthConfig{QUrl(origin), QUrl(origin), origin + QStringLiteral("/api")}, browser, clock);
    VelmarApiClient api(QUrl(origin + QStringLiteral("/api")), QStringLiteral("dev box"), login, store, clock);
    VelmarAccountClient account(api, login, store);
    AuthSession auth(account, store, QStringLiteral("dev box"));
    test::await(auth.restore());
    test::await(auth.signIn());

    const std::optional<Session> session = test::await(store.read());
    ASSERT_TRUE(session);
    // Compared as whole text, so spaces, the order of the keys and added fields all matter. Both
    // tokens are filled in by one arg call, which does not look for place markers inside the
    // inserted text.
    EXPECT_EQ(keyring.lookup(
        QStringLiteral("velmar-term.session")),
        QStringLiteral(R"({"access_token":"%1","refresh_token":"%2","account":{"id":"acct-0001","username":)"
                             R"("dev@velmar.local","display_name":"Velmar Dev","status":"active"},"auth":"oauth"})")
                           .arg(session->accessToken, session->refreshToken));
    test::await(auth.logout());
    EXPECT_EQ(keyring.lookup(QStringLiteral("velmar-term.session")), std::nullopt);
    // Only the session item goes with the sign-out; the device id stays.
    EXPECT_TRUE(keyring.lookup(QStringLiteral("velmar-term.device_id")));
}

// An account port whose re-read answers when the test opens its gate.
class GatedAccountApi final : public VelmarAccountApi
{
public:
    QCoro::Task<Account> me() override
    {
        // Counted before the wait, so a test can see that the read has begun while its answer is
        // still held back.
        ++asked;
        auto waiting = gate.wait();
        Account account = co_await waiting;
        co_return account;
    }
    // Throws so that a test which reaches it by mistake fails and does not carry on with an empty
    // session.
    QCoro::Task<Session> signIn() override { throw std::logic_error("not used here"); }
    void cancelSignIn() override {}
    QCoro::Task<> confirmRecentSignIn() override { co_return; }
    QCoro::Task<> logout() override { co_return; }
    QUrl accountUrl() const override { return {}; }

    Completer<Account> gate;
    int asked = 0;
};

// The account re-read runs unawaited, so its answer may come after the session object is gone; it
// must then touch nothing of it (the sanitizer build reports a read of the freed session).
TEST(AuthSessionAlone, AnAccountAnswerThatComesAfterTheSessionIsGoneIsDropped)
{
    GatedAccountApi api;
    const Account stored{QStringLiteral("acct-0001"), QStringLiteral("dev@velmar.local"), QStringLiteral("Stored")};
    InMemorySessionStore store(Session{QStringLiteral("access"), QStringLiteral("refresh"), stored});
    auto auth = std::make_unique<AuthSession>(api, store, QStringLiteral("dev box"));
    test::await(auth->restore());
    // Makes sure that the read is really waiting at the gate before the session is destroyed.
    // Otherwise the test would pass without trying anything.
    ASSERT_EQ(api.asked, 1);
    auth.reset();
    api.gate.complete(stored);
    test::settleEvents();
}

} // namespace
} // namespace vt
