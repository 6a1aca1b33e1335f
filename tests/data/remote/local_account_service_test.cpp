// The local account service keeps the service-side rules that sync, vault and device screens rely
// on; these cases pin the ones a client cannot tell apart from a real service.
#include "support/local_account_service.h"

#include "data/remote/oauth_login.h"
#include "data/remote/velmar_api_client.h"
#include "domain/models/api_failure.h"
#include "domain/ports/session_store.h"
#include "support/async.h"
#include "support/fake_browser.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

// One signed-in machine talking to the service.
struct Machine {
    // The service's one origin fills both address fields of the config and, with /api appended, is
    // the base of the client's calls. The tokens come straight from signInDirectly, so the browser
    // is never asked for anything. The wait for store.write matters: the session is in the store
    // before the first call is made.
    Machine(test::LocalAccountService &service, const QString &deviceId, const QString &name)
        : store(std::nullopt, deviceId)
    {
        const QString origin = QString::fromStdString(service.origin());
        login = std::make_unique<OAuthLogin>(OAuthConfig{QUrl(origin), QUrl(origin), origin + "/api"}, browser,
                                             SystemClock::instance());
        client = std::make_unique<VelmarApiClient>(QUrl(origin + "/api"), name, *login, store, SystemClock::instance());
        const auto t = service.signInDirectly();
        test::await(store.write(Session{QString::fromStdString(t.access), QString::fromStdString(t.refresh),
                                        Account{"acct-0001", "", {}}}));
    }
    // Blocks until the answer is in and hands back its body alone. A refusal leaves as an
    // ApiFailure exception, which the cases below catch to read the error code.
    Json call(const char *method, const QString &path, std::optional<Json> body = std::nullopt)
    {
        return test::await(client->member(method, path, std::move(body))).body;
    }

    // Order matters here: login is built from browser, and client from login and store. Members
    // are destroyed in reverse, so the client goes first and what it was built from goes after it.
    test::FakeBrowser browser;
    InMemorySessionStore store;
    std::unique_ptr<OAuthLogin> login;
    std::unique_ptr<VelmarApiClient> client;
};

class LocalAccountServiceTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so no Machine is built on a
    // service that did not start.
    void SetUp() override { ASSERT_TRUE(service.start()); }
    test::LocalAccountService service;
};

TEST_F(LocalAccountServiceTest, ItemRevisionsConflictsAndPulls)
{
    Machine a(service, "aaaaaaaa-0000-4000-8000-000000000001", "a");
    // Builds a batch holding one change to the item h1. The extra keys are merged last, so they
    // can add a flag such as lost or replace a default.
    auto change = [](const char *cipher, int base, Json extra = Json::object()) {
        Json c{{"id", "h1"}, {"kind", "host"}, {"base_rev", base}, {"ciphertext", cipher}};
        c.update(extra);
        return Json{{"changes", Json::array({c})}};
    };
    // A new item is sent with base_rev 0, and the first accepted change becomes rev 1 at seq 1.
    EXPECT_EQ(a.call("POST", "/items/changes", change("c1", 0))["results"][0],
              (Json{{"ok", true}, {"id", "h1"}, {"rev", 1}, {"seq", 1}}));
    // The base is still 0 while the stored rev is 1. The refusal sits in the item's own result
    // instead of failing the call, and it carries the stored rev and ciphertext, so the winning
    // copy is known without another request.
    const Json conflict = a.call("POST", "/items/changes", change("c2", 0))["results"][0];
    EXPECT_EQ(conflict["code"], "ITEM_REV_CONFLICT");
    EXPECT_EQ(conflict["rev"], 1);
    EXPECT_EQ(conflict["ciphertext"], "c1");
    // A losing copy is kept only in the history.
    EXPECT_EQ(a.call("POST", "/items/changes", change("lost", 1, {{"lost", true}}))["results"][0]["ok"], true);
    // Base 1 still matches because the lost copy before it did not raise the rev, so this change
    // makes rev 2.
    EXPECT_EQ(a.call("POST", "/items/changes", change("c3", 1, {{"deleted", true}}))["results"][0]["rev"], 2);

    // A pull gives the item once, in its latest state, and a deleted item is still served with its
    // flag. The last seq is 2, not 3: the lost copy took no position either.
    const Json pulled = a.call("GET", "/items?after=0");
    ASSERT_EQ(pulled["items"].size(), 1u);
    EXPECT_EQ(pulled["items"][0]["ciphertext"], "c3");
    EXPECT_EQ(pulled["items"][0]["deleted"], true);
    EXPECT_EQ(pulled["last_seq"], 2);
    EXPECT_EQ(pulled["has_more"], false);
    // The position is exclusive: after=2 leaves out the item at seq 2.
    EXPECT_TRUE(a.call("GET", "/items?after=2")["items"].empty());

    // Newest first. c3, the lost copy and c1 make three; the refused c2 left no entry.
    const Json history = a.call("GET", "/items/h1/revisions")["data"];
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0]["ciphertext"], "c3");
    EXPECT_EQ(history[1]["lost_conflict"], true);

    // Positions below the floor are no longer served; a full pull from 0 always is.
    service.setRetainedSeqFloor(2);
    EXPECT_FALSE(a.call("GET", "/items?after=0")["items"].empty());
    try {
        a.call("GET", "/items?after=1");
        FAIL();
    } catch (const ApiFailure &e) {
        EXPECT_EQ(e.error, QStringLiteral("RESYNC_REQUIRED"));
    }
}

TEST_F(LocalAccountServiceTest, VaultLifecycle)
{
    Machine a(service, "aaaaaaaa-0000-4000-8000-000000000001", "a");
    // Gives the error code of a refused call, or an empty string when the call succeeds, so a call
    // that wrongly goes through fails the comparison as well.
    auto errorOf = [&](const char *method, const QString &path, std::optional<Json> body = std::nullopt) {
        try {
            a.call(method, path, std::move(body));
        } catch (const ApiFailure &e) {
            return e.error;
        }
        return QString();
    };
    EXPECT_EQ(errorOf("GET", "/vault"), QStringLiteral("VAULT_NOT_FOUND"));
    const Json vault = a.call("POST", "/vault", Json{{"wrapped_vault_key", "W"}, {"crypto_version", 1}});
    EXPECT_EQ(vault["recovery_key_version"], 1);
    EXPECT_EQ(errorOf("POST", "/vault", Json{{"wrapped_vault_key", "W"}, {"crypto_version", 1}}),
              QStringLiteral("VAULT_EXISTS"));
    // The version sent is the one being replaced: 1 is current, so the key changes and the answer
    // says 2. Sending 1 again below is then stale and is refused.
    EXPECT_EQ(a.call("PUT", "/vault/recovery-key",
                     Json{{"wrapped_vault_key", "W2"}, {"recovery_key_version", 1}})["recovery_key_version"],
              2);
    EXPECT_EQ(errorOf("PUT", "/vault/recovery-key", Json{{"wrapped_vault_key", "W3"}, {"recovery_key_version", 1}}),
              QStringLiteral("RECOVERY_KEY_CHANGED"));
    // After a reset the vault is gone, as it was before the first POST.
    a.call("POST", "/vault/reset", Json{{"confirm_email", "dev@velmar.local"}});
    EXPECT_EQ(errorOf("GET", "/vault"), QStringLiteral("VAULT_NOT_FOUND"));
}

TEST_F(LocalAccountServiceTest, RevokedDeviceLosesItsStreamAndItsGrant)
{
    Machine a(service, "aaaaaaaa-0000-4000-8000-000000000001", "a");
    Machine b(service, "bbbbbbbb-0000-4000-8000-000000000002", "b b");
    a.call("GET", "/bootstrap");
    b.call("GET", "/bootstrap");

    // Both machines have called the service by now, a first. The list is asked for by a, so its
    // own entry is the one marked current.
    const Json devices = a.call("GET", "/devices")["items"];
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0]["current"], true);
    // The name contains a space, so this also shows that it reaches the service unchanged.
    EXPECT_EQ(devices[1]["name"], "b b");
    EXPECT_EQ(devices[1]["platform"], "linux");
    EXPECT_EQ(devices[1]["app_version"], "0.3.3");

    RawOptions sse;
    sse.accept = "text/event-stream";
    auto stream = test::await(b.client->memberRaw("GET", "/events", sse));
    // The stream has to be open on the service before the device is removed, or there would be
    // nothing for the removal to end.
    ASSERT_TRUE(test::spinUntil([&] { return service.openStreams() == 1; }));
    a.call("DELETE", "/devices/bbbbbbbb-0000-4000-8000-000000000002");
    // Once the reply is finished, its whole text can be read in one go, with the closing event in
    // it.
    ASSERT_TRUE(test::spinUntil([&] { return stream->reply()->isFinished(); }));
    EXPECT_TRUE(stream->reply()->readAll().contains(
        "event: device_revoked\ndata: {\"device\":\"bbbbbbbb-0000-4000-8000-000000000002\"}"));

    EXPECT_FALSE(test::await(b.client->renewAccess())); // refresh refused with invalid_grant
    // The refused renewal also clears b's stored session, so the machine is signed out and not
    // left holding dead tokens.
    EXPECT_FALSE(b.store.current());
}

} // namespace
} // namespace vt
