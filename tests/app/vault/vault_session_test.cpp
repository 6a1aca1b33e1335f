/*
 * Drives vault sessions through creating, opening, locking, recovering and resetting a vault, and
 * checks the service's record against the copy kept on the device. SetUp signs in by storing a
 * session and restoring it; startSession then builds a new VaultSession over the same file store
 * and secure storage, which is how a restart is played. Several tests create a vault, drop the
 * session, change the service's side through vaultApi as another machine would, and start again.
 * Awaited calls finish inside test::await, while work begun by a signal has to be spun for before
 * it is checked.
 */
#include "app/vault/vault_session.h"

#include "app/auth/auth_session.h"
#include "data/crypto/aes_gcm_vault_cipher.h"
#include "data/remote/oauth_login.h"
#include "data/remote/term_vault_client.h"
#include "data/remote/velmar_account_client.h"
#include "data/remote/velmar_api_client.h"
#include "data/secure/file_device_vault_store.h"
#include "data/secure/secret_service_session_store.h"
#include "domain/models/api_failure.h"
#include "domain/rules/vault_aad.h"
#include "support/async.h"
#include "support/fake_browser.h"
#include "support/fake_clock.h"
#include "support/local_account_service.h"
#include "support/memory_secure_storage.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vt::vault_session_test {
namespace {

using test::CannedAnswer;

// Goes into the wrapping key, the associated data and the device file's path, so the stored
// session and the expectations must use the same id.
const QString kAccount = QStringLiteral("acct-0001");
// Name of the secure storage entry with the device key; it ends in the account id and must change
// along with kAccount.
const QString kKeyItem = QStringLiteral("velmar-term.device_key.acct-0001");

// Turns a status into text so that a failed expectation prints a readable state. The enum value is
// the index, so the array must keep the order of VaultStatus and grow with it. Callers compare
// with std::string, which compares contents and not pointers.
const char *name(VaultStatus s)
{
    static const char *names[] = {"locked", "checking", "needsCreate", "needsRecovery", "open", "unavailable"};
    return names[int(s)];
}

// The vault machinery as start-up wires it, over the local account service, in-memory secure
// storage and a support folder in a temporary directory.
class VaultSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The service must be running before its origin is read, because each client below is
        // built from that address.
        ASSERT_TRUE(service.start());
        const QString origin = QString::fromStdString(service.origin());
        OAuthConfig config{QUrl(origin), QUrl(origin), origin + QStringLiteral("/api")};
        login = std::make_unique<OAuthLogin>(config, browser, clock);
        api = std::make_unique<VelmarApiClient>(QUrl(origin + QStringLiteral("/api")),
                                                     QStringLiteral("dev box"), *login, sessions, clock);
        accountClient = std::make_unique<VelmarAccountClient>(*api, *login, sessions);
        auth = std::make_unique<AuthSession>(*accountClient, sessions, QStringLiteral("dev box"));
        // Lets an ended API session reach the auth session, which the vault sessions follow.
        QObject::connect(api.get(), &VelmarApiClient::sessionEnded, auth.get(), &AuthSession::sessionEnded);
        vaultApi = std::make_unique<TermVaultClient>(*api);
        const auto t = service.signInDirectly();
        // Written before restore, which signs in from what the storage holds; no browser login
        // takes part.
        test::await(sessions.write(Session{QString::fromStdString(t.access), QString::fromStdString(t.refresh),
                                           Account{kAccount, QStringLiteral("dev@velmar.local"), std::nullopt}}));
        test::await(auth->restore());
    }

    // A fresh vault session (as after a restart) following the signed-in auth session to a decision.
    std::unique_ptr<VaultSession> startSession()
    {
        auto session = std::make_unique<VaultSession>(*vaultApi, store, cipher);
        session->follow(*auth);
        // The check begins within follow itself, so the status has already changed when it
        // returns. Without this, settle could return at once on a session that never started
        // checking.
        EXPECT_EQ(session->status(), VaultStatus::checking);
        settle(*session);
        return session;
    }

    // The result of the spin is dropped on purpose: a check that does not end shows up in the
    // caller's own status expectation.
    static void settle(VaultSession &session)
    {
        test::spinUntil([&] { return session.status() != VaultStatus::checking; });
    }

    // Creates the vault through a session; gives the recovery key.
    RecoveryKey createVault(VaultSession &session)
    {
        EXPECT_EQ(name(session.status()), std::string("needsCreate"));
        VaultDraft draft = test::await(session.draft());
        // Copied out before the draft is moved into create, after which the draft may not be read.
        const RecoveryKey recovery = draft.recoveryKey;
        test::await(session.create(std::move(draft)));
        EXPECT_EQ(name(session.status()), std::string("open"));
        return recovery;
    }

    // Gives empty bytes when the file is absent or cannot be opened, so a missing copy fails in
    // the comparison that follows.
    QByteArray fileBytes()
    {
        QFile f(store.filePath(kAccount));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // What another machine does: wraps `vaultKey` under `key` for `version` of the account.
    QString wrapFor(const RecoveryKey &key, const SecretBytes &vaultKey, std::int64_t version)
    {
        // The wrapping key depends on the recovery key and the account alone. The version enters
        // through the associated data, so a key wrapped for version 2 does not open as version 1.
        const SecretBytes wrapping = test::await(cipher.wrappingKey(key, kAccount));
        return test::await(cipher.sealKey(wrapping, vaultKey, vaultKeyAad(kAccount, version)));
    }

    // Counts over all requests the service has seen, not per session, so an unchanged count after
    // a restart means that no further call was made.
    int vaultOpenedCalls() { return int(service.requestsTo("POST", "/api/devices/current/vault-opened").size()); }

    // Declared before store, whose initialiser reads its path. Members are built in this order and
    // destroyed in reverse, so the folder and the storage outlive the objects that use them.
    QTemporaryDir dir;
    test::LocalAccountService service;
    test::FakeBrowser browser;
    test::FakeClock clock;
    test::MemorySecureStorage storage;
    SecretServiceSessionStore sessions{storage};
    std::unique_ptr<OAuthLogin> login;
    std::unique_ptr<VelmarApiClient> api;
    std::unique_ptr<VelmarAccountClient> accountClient;
    std::unique_ptr<AuthSession> auth;
    std::unique_ptr<TermVaultClient> vaultApi;
    FileDeviceVaultStore store{dir.path() + QStringLiteral("/velmar-term"), storage};
    AesGcmVaultCipher cipher;
};

TEST_F(VaultSessionTest, CreateKeepsADeviceCopyThatOpensAfterARestart)
{
    auto session = startSession();
    const RecoveryKey recovery = createVault(*session);
    // Copied explicitly, because the session's own key goes away with the session at the reset
    // below.
    const SecretBytes vaultKey = session->vaultKey()->copy();
    ASSERT_TRUE(session->record());
    const VaultRecord record = *session->record();
    EXPECT_EQ(session->vaultId(), record.id);
    EXPECT_EQ(vaultOpenedCalls(), 1);

    // The service's copy opens with the recovery key's wrapping key for version 1.
    const SecretBytes wrapping = test::await(cipher.wrappingKey(recovery, kAccount));
    EXPECT_EQ(test::await(cipher.openKey(wrapping, record.wrappedVaultKey, vaultKeyAad(kAccount, 1))), vaultKey);

    // The device copy: keys in order, sealed under the stored device key.
    const Json file = parseJson(fileBytes());
    std::vector<std::string> keys;
    for (const auto &item : file.items())
        keys.push_back(item.key());
    // The order is compared too, so this pins the file's layout as well as its fields.
    EXPECT_EQ(keys, (std::vector<std::string>{"vault_id", "recovery_key_version", "wrapped"}));
    EXPECT_EQ(file["vault_id"], toStd(record.id));
    EXPECT_EQ(file["recovery_key_version"], 1);
    // Secure storage keeps text, so the device key is held there as base64 and decoded before use.
    const SecretBytes deviceKey(QByteArray::fromBase64(storage.items.at(kKeyItem).toLatin1()));
    // The associated data names the vault, so this copy would not open as the key of another
    // vault.
    EXPECT_EQ(test::await(cipher.openKey(deviceKey, toQString(file["wrapped"].get<std::string>()),
                                         deviceWrapAad(kAccount, record.id))),
              vaultKey);

    // A restart opens from the device copy without telling the service again.
    session.reset();
    auto again = startSession();
    EXPECT_EQ(name(again->status()), std::string("open"));
    EXPECT_EQ(again->vaultKey(), vaultKey);
    EXPECT_EQ(again->vaultId(), record.id);
    EXPECT_EQ(vaultOpenedCalls(), 1);
}

TEST_F(VaultSessionTest, TheHeldVaultKeyIsNotSharedWithACallersCopy)
{
    auto session = startSession();
    VaultDraft draft = test::await(session->draft());
    // Remembers only the address, to be compared after the move; the draft's buffer is not read
    // through it.
    const char *handedOver = draft.vaultKey.data();
    test::await(session->create(std::move(draft)));
    ASSERT_TRUE(session->vaultKey());
    const SecretBytes &held = *session->vaultKey();
    // The new key moved in whole: no second buffer was left behind on the way.
    EXPECT_EQ(held.data(), handedOver);

    SecretBytes mine = held.copy();
    const SecretBytes before = held.copy();
    // Different buffers are the precondition for the next step: wiping one would otherwise wipe
    // the other.
    EXPECT_NE(mine.data(), held.data());
    wipeSecret(mine.data(), std::size_t(mine.size()));
    EXPECT_EQ(held, before);

    // Locking wipes the session's key and leaves a copy that a caller took intact.
    const QString vaultId = *session->vaultId();
    // With false the device copy stays, as the checks below show by opening it. The held reference
    // points into the session, so nothing after this line may read it.
    session->lock(false);
    EXPECT_FALSE(session->vaultKey());
    const SecretBytes deviceKey(QByteArray::fromBase64(storage.items.at(kKeyItem).toLatin1()));
    const Json file = parseJson(fileBytes());
    // Compared with the copy taken earlier, which shows that the lock harmed neither that copy nor
    // the key sealed on the device.
    EXPECT_EQ(test::await(cipher.openKey(deviceKey, toQString(file["wrapped"].get<std::string>()),
                                         deviceWrapAad(kAccount, vaultId))),
              before);
}

TEST_F(VaultSessionTest, VaultGoneFromTheServiceDeletesTheDeviceCopy)
{
    auto session = startSession();
    createVault(*session);
    // Goes straight to the service, so the session still holds an open vault and learns of the
    // reset only through the check.
    test::await(vaultApi->reset(QStringLiteral("dev@velmar.local"))); // another machine reset it
    test::await(session->check(*auth->account()));
    EXPECT_EQ(name(session->status()), std::string("needsCreate"));
    EXPECT_FALSE(session->vaultKey());
    EXPECT_FALSE(QFile::exists(store.filePath(kAccount)));
    // The device key goes together with the file; either one alone could open nothing.
    EXPECT_EQ(storage.items.count(kKeyItem), 0u);
}

TEST_F(VaultSessionTest, UnreachableServiceOpensFromTheDeviceCopyElseUnavailable)
{
    // An answer that is not JSON is no usable answer; a server error is handled the same way.
    const CannedAnswer failures[] = {{200, "<html>", "text/html"}, {500, R"({"error":"INTERNAL"})"}};
    for (const CannedAnswer &failure : failures) {
        SCOPED_TRACE(failure.status);
        // Makes sure there is no device copy to fall back on, which leaves unavailable as the only
        // outcome.
        test::await(store.clear(kAccount));
        // Queued before the session starts, because starting it sends this GET. The answer serves
        // one request, so later reads get the service's real one.
        service.answerNext("GET", "/api/vault", failure);
        auto session = startSession();
        EXPECT_EQ(name(session->status()), std::string("unavailable"));
    }

    auto session = startSession();
    createVault(*session);
    const SecretBytes vaultKey = session->vaultKey()->copy();
    session.reset();
    for (const CannedAnswer &failure : failures) {
        SCOPED_TRACE(failure.status);
        service.answerNext("GET", "/api/vault", failure);
        auto offline = startSession();
        EXPECT_EQ(name(offline->status()), std::string("open"));
        EXPECT_EQ(offline->vaultKey(), vaultKey);
        // The device copy holds the key and the vault id but no full record, so an open vault can
        // be without one until the service answers.
        EXPECT_FALSE(offline->record());
        // Once the service answers again, refresh reads the record of the open vault.
        test::await(offline->refresh());
        ASSERT_TRUE(offline->record());
        EXPECT_EQ(offline->record()->id, *offline->vaultId());
    }
}

TEST_F(VaultSessionTest, ADeviceCopyOfAnotherVaultNeedsRecoveryAndIsReplaced)
{
    auto session = startSession();
    createVault(*session);
    const QString oldVault = *session->vaultId();
    session.reset();

    // Another machine resets and creates a new vault.
    test::await(vaultApi->reset(QStringLiteral("dev@velmar.local")));
    const RecoveryKey recovery = RecoveryKey::generate();
    const SecretBytes newKey = test::await(cipher.newKey());
    // Wrapped for version 1, the version a new vault starts with, so the recovery key can open it
    // below.
    const VaultRecord created = test::await(vaultApi->create(wrapFor(recovery, newKey, 1), 1));

    auto here = startSession();
    // The file still names the old vault, so its key is not used even though it would open under
    // the device key.
    EXPECT_EQ(name(here->status()), std::string("needsRecovery"));
    // A wrong recovery key is an ordinary false and not an exception, and the state stays ready
    // for another try.
    EXPECT_FALSE(test::await(here->openWithRecovery(RecoveryKey::generate())));
    EXPECT_EQ(name(here->status()), std::string("needsRecovery"));
    EXPECT_TRUE(test::await(here->openWithRecovery(recovery)));
    EXPECT_EQ(name(here->status()), std::string("open"));
    EXPECT_EQ(here->vaultKey(), newKey);
    const Json file = parseJson(fileBytes());
    EXPECT_EQ(file["vault_id"], toStd(created.id));
    // Guards the premise of the test: had the service reused the id, the old copy would have
    // matched.
    EXPECT_NE(created.id, oldVault);
}

TEST_F(VaultSessionTest, ARecoveryKeyChangedElsewhereStillOpensAndTheCopyFollowsTheVersion)
{
    auto session = startSession();
    createVault(*session);
    const SecretBytes vaultKey = session->vaultKey()->copy();
    session.reset();
    // Seals the same vault key for version 2 and names 1 as the version being replaced. Only the
    // wrapping changes, which is why the device copy still opens.
    test::await(vaultApi->changeRecoveryKey(wrapFor(RecoveryKey::generate(), vaultKey, 2), 1));

    auto again = startSession();
    EXPECT_EQ(name(again->status()), std::string("open"));
    // The copy's version is noted after the vault has opened.
    test::spinUntil([&] { return parseJson(fileBytes())["recovery_key_version"] == 2; });
    EXPECT_EQ(parseJson(fileBytes())["recovery_key_version"], 2);
}

TEST_F(VaultSessionTest, ChangingTheRecoveryKeySealsForTheNextVersion)
{
    auto session = startSession();
    createVault(*session);
    const SecretBytes vaultKey = session->vaultKey()->copy();
    const RecoveryKey next = RecoveryKey::generate();
    test::await(session->changeRecoveryKey(next));
    const Json sent =
        parseJson(QByteArray::fromStdString(service.requestsTo("PUT", "/api/vault/recovery-key").at(0).body));
    // The request carries the version it replaces, 1, while the wrapped key inside is sealed for
    // the next one, 2. The service can thus refuse a change based on an old version.
    EXPECT_EQ(sent["recovery_key_version"], 1);
    const SecretBytes wrapping = test::await(cipher.wrappingKey(next, kAccount));
    EXPECT_EQ(test::await(cipher.openKey(wrapping, toQString(sent["wrapped_vault_key"].get<std::string>()),
                                         vaultKeyAad(kAccount, 2))),
              vaultKey);
    EXPECT_EQ(session->record()->recoveryKeyVersion, 2);
    EXPECT_EQ(parseJson(fileBytes())["recovery_key_version"], 2);

    // Another machine moves the version on: the refusal renews the held record for a retry.
    test::await(vaultApi->changeRecoveryKey(wrapFor(next, vaultKey, 3), 2));
    try {
        test::await(session->changeRecoveryKey(RecoveryKey::generate()));
        FAIL() << "a stale version was accepted";
    } catch (const ApiFailure &f) {
        EXPECT_EQ(f.error, QStringLiteral("RECOVERY_KEY_CHANGED"));
    }
    // The refusal itself brought the record up to 3, so the retry seals for 4 without a refresh in
    // between.
    EXPECT_EQ(session->record()->recoveryKeyVersion, 3);
    test::await(session->changeRecoveryKey(RecoveryKey::generate()));
    EXPECT_EQ(session->record()->recoveryKeyVersion, 4);
}

TEST_F(VaultSessionTest, RetentionAndResetGoThroughTheService)
{
    auto session = startSession();
    createVault(*session);
    int notified = 0;
    QObject::connect(session.get(), &VaultSession::changed, [&notified] { ++notified; });
    test::await(session->setRetention(90));
    EXPECT_EQ(session->record()->logRetentionDays, 90);
    // One change gives one signal; the count is read here, before the resets below can add to it.
    EXPECT_EQ(notified, 1);

    // A refused reset must leave everything local in place: deleting the copy before the service
    // agrees would cost the device its key while the vault still exists.
    EXPECT_THROW(test::await(session->reset(QStringLiteral("wrong@velmar.local"))), ApiFailure);
    EXPECT_EQ(name(session->status()), std::string("open"));
    EXPECT_TRUE(QFile::exists(store.filePath(kAccount)));

    test::await(session->reset(QStringLiteral("dev@velmar.local")));
    EXPECT_EQ(name(session->status()), std::string("needsCreate"));
    EXPECT_FALSE(session->vaultKey());
    EXPECT_FALSE(session->record());
    EXPECT_FALSE(QFile::exists(store.filePath(kAccount)));
}

TEST_F(VaultSessionTest, AReadingUnderWayDoesNotUndoAChangeAnsweredMeanwhile)
{
    auto session = startSession();
    createVault(*session);
    // The reading's answer was made before the change: the record as it was.
    const VaultRecord before = *session->record();
    const nlohmann::ordered_json old{{"id", before.id.toStdString()},
                                     {"wrapped_vault_key", before.wrappedVaultKey.toStdString()},
                                     {"recovery_key_version", before.recoveryKeyVersion},
                                     {"crypto_version", before.cryptoVersion},
                                     {"log_retention_days", before.logRetentionDays},
                                     {"output_total_size", before.outputTotalSize},
                                     {"output_limit", before.outputLimit}};
    // The canned answer and the hold apply to the same next GET: the old record is fixed now but
    // delivered only on release.
    service.answerNext("GET", "/api/vault", {200, old.dump()});
    service.holdNext("GET", "/api/vault");
    // Started and left suspended; the wait below makes sure the request has reached the service
    // before the change is made.
    QCoro::Task<> reading = session->refresh();
    ASSERT_TRUE(test::spinUntil([&] { return service.heldRequests() == 1; }));
    // Finishes completely while the reading is in the air, so the older answer is the last to
    // arrive.
    test::await(session->setRetention(90));
    service.releaseHeld();
    test::await(std::move(reading));
    // Taking the late answer as it came would bring back the retention from before the change.
    EXPECT_EQ(session->record()->logRetentionDays, 90);

    // Without a change meanwhile, a reading brings the service's record.
    test::await(session->refresh());
    // The service also says 90, so the value comes from its record and not just from an answer
    // that was dropped.
    EXPECT_EQ(session->record()->logRetentionDays, 90);
}

TEST_F(VaultSessionTest, SignOutForgetsTheDeviceCopyOnlyWhenEndedOnPurpose)
{
    struct Case {
        const char *reason;
        bool kept;
    } cases[] = {{"AUTH_REQUIRED", true}, {"LOGGED_OUT_GRANT_ENDED", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        // The first case ends the sign-in, so the second has to sign in again before a vault can
        // be created.
        if (auth->status() != AuthStatus::signedIn) {
            const auto t = service.signInDirectly();
            test::await(sessions.write(Session{QString::fromStdString(t.access), QString::fromStdString(t.refresh),
                                               Account{kAccount, QStringLiteral("dev@velmar.local"), std::nullopt}}));
            // Replaced only after the previous round's vault session is gone, since that one was
            // following the old object. The new one is not connected to the API client; the test
            // calls sessionEnded itself.
            auth = std::make_unique<AuthSession>(*accountClient, sessions, QStringLiteral("dev box"));
            test::await(auth->restore());
        }
        try {
            // The first round has no vault and the service refuses; the second removes the vault
            // left by the first, so that createVault finds needsCreate both times.
            test::await(vaultApi->reset(QStringLiteral("dev@velmar.local")));
        } catch (const ApiFailure &) {
            // no vault yet
        }
        test::await(store.clear(kAccount));
        auto session = startSession();
        createVault(*session);
        auth->sessionEnded(QString::fromLatin1(c.reason));
        EXPECT_EQ(name(session->status()), std::string("locked"));
        EXPECT_FALSE(session->vaultKey());
        EXPECT_FALSE(session->account());
        // When the copy is to be kept, this is true at once and proves nothing yet. Draining the
        // events afterwards gives a wrong deletion the chance to happen before the checks.
        test::spinUntil([&] { return QFile::exists(store.filePath(kAccount)) == c.kept; });
        test::drainEvents();
        EXPECT_EQ(QFile::exists(store.filePath(kAccount)), c.kept);
        EXPECT_EQ(storage.items.count(kKeyItem), c.kept ? 1u : 0u);
    }
}

TEST_F(VaultSessionTest, SignedOutAtStartStaysLocked)
{
    // Signed out before the session exists, so follow meets a finished state and gets no signal to
    // react to.
    test::await(auth->logout());
    VaultSession session(*vaultApi, store, cipher);
    session.follow(*auth);
    test::drainEvents();
    EXPECT_EQ(name(session.status()), std::string("locked"));
    // Staying locked is not enough: without an account the service must not be asked at all.
    EXPECT_TRUE(service.requestsTo("GET", "/api/vault").empty());
}

TEST_F(VaultSessionTest, ACheckThatEndsAfterALockLeavesTheVaultLocked)
{
    auto first = startSession();
    createVault(*first);
    first.reset();

    // Not made to follow the auth session; the check is called by hand so that the lock can be
    // placed in the middle of it.
    VaultSession session(*vaultApi, store, cipher);
    // Holds back secure storage, so the check stops at the device key and cannot finish before the
    // lock.
    storage.closeGate();
    auto checking = session.check(*auth->account());
    test::spinUntil([&] { return storage.log.contains(QStringLiteral("read ") + kKeyItem); });
    session.lock(false);
    storage.openGate();
    // The check now gets its key after the lock. It must notice that and drop the result, or a
    // locked vault would open again by itself.
    test::await(std::move(checking));
    EXPECT_EQ(name(session.status()), std::string("locked"));
    EXPECT_FALSE(session.vaultKey());
    EXPECT_FALSE(session.account());
}

} // namespace
} // namespace vt::vault_session_test
