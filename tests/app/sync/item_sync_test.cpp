#include "app/sync/item_sync.h"

#include "data/crypto/aes_gcm_vault_cipher.h"
#include "data/local/local_database.h"
#include "data/local/sql_item_store.h"
#include "data/remote/oauth_login.h"
#include "data/remote/term_event_stream.h"
#include "data/remote/term_items_client.h"
#include "data/remote/velmar_api_client.h"
#include "data/secure/secret_service_session_store.h"
#include "domain/models/api_failure.h"
#include "domain/ports/session_store.h"
#include "domain/rules/vault_aad.h"
#include "main/account_services.h"
#include "main/foundation.h"
#include "main/sync_services.h"
#include "support/async.h"
#include "support/fake_browser.h"
#include "support/fake_clock.h"
#include "support/local_account_service.h"
#include "support/memory_secure_storage.h"
#include "support/qt_printers.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vt::item_sync_test {
namespace {

const QString kAccount = QStringLiteral("acct-0001");
const QString kVault = QStringLiteral("vault-1");
const QString kDeviceA = QStringLiteral("6f1c2a4e-8d3b-4c5a-9e7f-0a1b2c3d4e5f");
const QString kDeviceB = QStringLiteral("0b6e3c1d-2f4a-4e8b-9c7d-5a6b7c8d9e0f");

Json host(const std::string &name)
{
    return Json{{"name", name}, {"port", 22}};
}

// One app instance: its own support folder (database), device id and API client, on the one
// local account service shared by the test, wired by the same area steps as start-up.
struct Instance {
    Instance(test::LocalAccountService &service, test::FakeBrowser &browser, test::FakeClock &clock, QString device)
        : deviceId(std::move(device))
        , foundation(clock, originsOf(service))
        , account_(foundation)
        // Streams never go idle here: the tests advance the clock by minutes at a time.
        , areas(foundation, account_, SyncServices::Options{std::chrono::hours(24)})
    {
        auto storage = std::make_unique<test::MemorySecureStorage>();
        storage->items[SecretServiceSessionStore::deviceIdKey] = deviceId;
        foundation.useSecureStorage(std::move(storage));
        foundation.hostName = QStringLiteral("dev box");
        foundation.supportDir = dir.path();
        account_.buildSessionStore();
        account_.buildLogin(browser);
        account_.buildClients();
        const auto t = service.signInDirectly();
        test::await(
            account_.sessionStore->write(Session{QString::fromStdString(t.access), QString::fromStdString(t.refresh),
                                                 Account{kAccount, QStringLiteral("dev@velmar.local"), std::nullopt}}));
        foundation.buildDatabase(dir.path());
        test::await(db->open());
        areas.buildItemSync();
    }
    ~Instance()
    {
        test::await(sync->stop());
        sync.reset();
        test::drainEvents();
        test::await(db->close());
    }

    static ServiceOrigins originsOf(test::LocalAccountService &service)
    {
        const QUrl origin(QString::fromStdString(service.origin()));
        return ServiceOrigins{origin, origin, origin};
    }
    void start(const QString &vaultId = kVault) { test::await(sync->start(account(), key.copy(), deviceId, vaultId)); }
    static Account account() { return Account{kAccount, QStringLiteral("dev@velmar.local"), std::nullopt}; }
    bool settled() const { return !sync->busy() && sync->pendingCount() == 0; }
    bool connected() const { return sync->status() == SyncStatus::connected; }
    QString seal(const Json &data, ItemKind kind, const QString &id, std::int64_t rev)
    {
        return test::await(cipher().seal(key, dumpJson(data), itemAad(kAccount, wireName(kind), id, rev)));
    }
    AesGcmVaultCipher &cipher() { return *areas.itemCipher; }

    QString deviceId;
    QTemporaryDir dir;
    Foundation foundation;
    AccountServices account_;
    SyncServices areas;
    SecretBytes key = SecretBytes(QByteArray(32, '\x5a'));
    std::unique_ptr<LocalDatabase> &db = foundation.database;
    std::unique_ptr<SqlItemStore> &store = areas.itemStore;
    std::unique_ptr<ItemSync> &sync = areas.items;
    std::unique_ptr<TermItemsClient> &items = areas.itemsClient;
};

class ItemSyncTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        a = std::make_unique<Instance>(service, browser, clock, kDeviceA);
    }
    void TearDown() override
    {
        b.reset();
        a.reset();
    }

    // Starts `a` and waits for its stream and the first pull.
    void startA()
    {
        a->start();
        ASSERT_TRUE(test::spinUntil([&] { return a->connected() && !a->sync->busy(); }));
        ASSERT_TRUE(test::await(a->sync->firstPull()));
    }

    std::vector<Json> pushBodies() const
    {
        std::vector<Json> out;
        for (const auto &r : service.requestsTo("POST", "/api/items/changes"))
            out.push_back(Json::parse(r.body));
        return out;
    }

    // The back-off waits asked for so far, the event stream's idle timers left out.
    QStringList waits() const
    {
        QStringList out;
        for (const QString &entry : clock.log())
            if (entry != QStringLiteral("timer 86400000ms"))
                out.append(entry);
        return out;
    }

    test::LocalAccountService service;
    test::FakeBrowser browser;
    test::FakeClock clock;
    std::unique_ptr<Instance> a;
    std::unique_ptr<Instance> b;
};

// Waiting for the first pull (the settings link does) must end when that pull can no longer come:
// a newer start replaced it, or the sync itself went away.
TEST_F(ItemSyncTest, AWaitForAFirstPullThatCanNoLongerComeEndsFalse)
{
    QCoro::Task<bool> beforeStart = a->sync->firstPull();
    startA();
    test::settleEvents();
    ASSERT_TRUE(beforeStart.isReady());
    EXPECT_FALSE(test::await(std::move(beforeStart)));

    a->start(QStringLiteral("vault-2"));
    QCoro::Task<bool> beforeEnd = a->sync->firstPull();
    a.reset();
    test::settleEvents();
    ASSERT_TRUE(beforeEnd.isReady());
    EXPECT_FALSE(test::await(std::move(beforeEnd)));
}

TEST_F(ItemSyncTest, SavesBeforeAPushBecomeOneChangeSealedForTheNextRevision)
{
    startA();
    // A pull held at the service keeps the work chain busy, so all three saves queue before any push.
    service.holdNext("GET", "/api/items");
    QCoro::Task<> pulling = a->sync->syncNow();
    ASSERT_TRUE(test::spinUntil([&] { return service.heldRequests() == 1; }));
    QCoro::Task<> first = a->sync->save(ItemKind::sshKey, QStringLiteral("k1"), host("one"));
    clock.advance(std::chrono::milliseconds(5));
    QCoro::Task<> second = a->sync->save(ItemKind::sshKey, QStringLiteral("k1"), host("two"));
    QCoro::Task<> third = a->sync->save(ItemKind::sshKey, QStringLiteral("k1"), host("three"));
    service.releaseHeld();
    test::await(std::move(pulling));
    test::await(std::move(first));
    test::await(std::move(second));
    test::await(std::move(third));
    ASSERT_TRUE(test::spinUntil([&] { return a->settled(); }));

    const std::vector<Json> bodies = pushBodies();
    ASSERT_EQ(bodies.size(), 1u);
    ASSERT_EQ(bodies[0]["changes"].size(), 1u);
    const Json &change = bodies[0]["changes"][0];
    EXPECT_EQ(change["kind"], "ssh_key");
    EXPECT_EQ(change["base_rev"], 0);

    // The sealed value opens elsewhere with the associated data of revision 1.
    // scripts/setup installs python3 with its cryptography package, so the cross-check always runs.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    ASSERT_FALSE(python.isEmpty());
    {
        const char *script = R"(import sys, json, base64
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
r = json.load(sys.stdin)
b = base64.b64decode(r["sealed"])
assert b[0] == 1
sys.stdout.write(AESGCM(bytes.fromhex(r["key"])).decrypt(b[1:13], b[13:], r["aad"].encode()).decode()))";
        const Json request = {
            {"key", a->key.view().toByteArray().toHex().toStdString()},
            {"sealed", change["ciphertext"]},
            {"aad", itemAad(kAccount, QStringLiteral("ssh_key"), QStringLiteral("k1"), 1).toStdString()}};
        QProcess proc;
        proc.start(python, {QStringLiteral("-c"), QString::fromUtf8(script)});
        ASSERT_TRUE(proc.waitForStarted());
        proc.write(QByteArray::fromStdString(request.dump()));
        proc.closeWriteChannel();
        ASSERT_TRUE(proc.waitForFinished(60000));
        ASSERT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();
        EXPECT_EQ(Json::parse(proc.readAllStandardOutput().toStdString()), host("three"));
    }

    // Accepted: the cache holds revision 1 from this device and the outbox row is gone.
    const std::vector<RemoteItem> cached = test::await(a->store->cached(kAccount));
    ASSERT_EQ(cached.size(), 1u);
    EXPECT_EQ(cached[0].rev, 1);
    EXPECT_EQ(cached[0].deviceId, kDeviceA);
    EXPECT_TRUE(test::await(a->store->pending(kAccount)).empty());
    EXPECT_EQ(test::await(a->store->state(kAccount)).lastSeq, 1);
    const auto live = a->sync->item(QStringLiteral("k1"));
    ASSERT_TRUE(live);
    EXPECT_EQ(live->data, host("three"));
    EXPECT_FALSE(live->pending);
}

TEST_F(ItemSyncTest, FailedPushesBackOffToSixtySecondsAndASuccessStartsAgain)
{
    startA();
    service.answerNext("POST", "/api/items/changes", {500, R"({"error":"INTERNAL"})"}, 7);
    clock.clearLog();
    test::await(a->sync->save(ItemKind::host, QStringLiteral("h1"), host("web")));
    const QStringList expected{"timer 2000ms",  "timer 4000ms",  "timer 8000ms", "timer 16000ms",
                               "timer 32000ms", "timer 60000ms", "timer 60000ms"};
    const int delays[] = {2, 4, 8, 16, 32, 60, 60};
    for (qsizetype n = 1; n <= expected.size(); ++n) {
        ASSERT_TRUE(test::spinUntil([&] { return waits().size() == n; })) << waits().join(',').toStdString();
        EXPECT_TRUE(a->sync->pushFailed()) << n;
        // Exactly the wait: a longer step could let the next retry's timer fire inside it.
        clock.advance(std::chrono::seconds(delays[n - 1]));
    }
    ASSERT_TRUE(test::spinUntil([&] { return a->settled(); }));
    EXPECT_EQ(waits(), expected);
    EXPECT_EQ(a->sync->pendingCount(), 0);
    EXPECT_FALSE(a->sync->pushFailed());

    // The series starts again at 2 s after a success.
    service.answerNext("POST", "/api/items/changes", {503, R"({"error":"UNAVAILABLE"})"});
    clock.clearLog();
    test::await(a->sync->save(ItemKind::host, QStringLiteral("h1"), host("web-2")));
    ASSERT_TRUE(test::spinUntil([&] { return waits().size() == 1; }));
    EXPECT_EQ(waits(), QStringList{"timer 2000ms"});
}

TEST_F(ItemSyncTest, ManyChangesGoOutInBatchesOfAHundredOldestFirst)
{
    // 250 changes left in the outbox by an earlier run, stored newest first.
    for (int i = 249; i >= 0; --i) {
        const QString id = QStringLiteral("h%1").arg(i, 3, 10, QLatin1Char('0'));
        test::await(
            a->store->putPending(kAccount, PendingChange{id, ItemKind::host, 0,
                                                         a->seal(host("n" + std::to_string(i)), ItemKind::host, id, 1),
                                                         false, Instant::fromMillis(1'700'000'000'000 + i)}));
    }
    a->start();
    EXPECT_EQ(a->sync->pendingCount(), 250);
    ASSERT_TRUE(test::spinUntil([&] { return a->settled(); }));

    const std::vector<Json> bodies = pushBodies();
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_EQ(bodies[0]["changes"].size(), 100u);
    EXPECT_EQ(bodies[1]["changes"].size(), 100u);
    EXPECT_EQ(bodies[2]["changes"].size(), 50u);
    EXPECT_EQ(bodies[0]["changes"][0]["id"], "h000");
    EXPECT_EQ(bodies[1]["changes"][0]["id"], "h100");
    EXPECT_EQ(bodies[2]["changes"][49]["id"], "h249");
    EXPECT_EQ(a->sync->ofKind(ItemKind::host).size(), 250u);
    EXPECT_EQ(a->sync->lastSeq(), 250);
}

TEST_F(ItemSyncTest, AnAcceptedChangeAfterAGapLeavesThePositionForTheNextPull)
{
    startA();
    // A change this instance has not pulled (made through its own device, so its signal is ignored).
    test::await(a->items->push({PushChange{QStringLiteral("g1"), ItemKind::group, 0, a->seal(Json{{"name", "prod"}}, ItemKind::group, QStringLiteral("g1"), 1)}}));
    test::await(a->sync->save(ItemKind::host, QStringLiteral("h1"), host("web")));
    ASSERT_TRUE(test::spinUntil([&] { return a->settled(); }));
    EXPECT_EQ(a->sync->lastSeq(), 0);
    EXPECT_EQ(test::await(a->store->state(kAccount)).lastSeq, 0);

    test::await(a->sync->syncNow());
    EXPECT_EQ(a->sync->lastSeq(), 2);
    ASSERT_TRUE(a->sync->item(QStringLiteral("g1")));
    EXPECT_EQ(a->sync->item(QStringLiteral("g1"))->data, (Json{{"name", "prod"}}));
}

TEST_F(ItemSyncTest, ConflictsWaitForTheChoiceAndBothChoicesSettleThem)
{
    startA();
    b = std::make_unique<Instance>(service, browser, clock, kDeviceB);
    const QString id = QStringLiteral("h1");
    test::await(a->sync->save(ItemKind::host, id, host("a-1")));
    ASSERT_TRUE(test::spinUntil([&] { return a->settled(); }));

    // The other device writes revision 2; this one edits revision 1 meanwhile.
    // The pull that the other device's signal starts fails, so this instance edits the older copy.
    auto otherWrites = [&](std::int64_t base, const std::string &name) {
        service.answerNext("GET", "/api/items", {500, R"({"error":"INTERNAL"})"});
        test::await(
            b->items->push({PushChange{id, ItemKind::host, base, b->seal(host(name), ItemKind::host, id, base + 1)}}));
    };
    auto conflictAfterSaving = [&](const std::string &name) {
        test::await(a->sync->save(ItemKind::host, id, host(name)));
        EXPECT_TRUE(test::spinUntil([&] { return !a->sync->conflicts().empty() && !a->sync->busy(); }));
    };
    otherWrites(1, "b-2");
    conflictAfterSaving("a-2");
    std::vector<ItemConflict> conflicts = a->sync->conflicts();
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_EQ(conflicts[0].local, host("a-2"));
    EXPECT_EQ(conflicts[0].remote, host("b-2"));
    EXPECT_EQ(a->sync->item(id)->data, host("a-2"));
    // Not pushed again until resolved; a further save keeps the conflict.
    const std::size_t pushes = pushBodies().size();
    test::await(a->sync->flush());
    test::await(a->sync->save(ItemKind::host, id, host("a-2b")));
    test::drainEvents();
    EXPECT_EQ(pushBodies().size(), pushes);
    EXPECT_EQ(a->sync->conflicts().size(), 1u);

    // Keep this machine's copy: "resolved", sealed for the server's revision + 1.
    test::await(a->sync->resolve(id, true));
    Json sent = pushBodies().back()["changes"][0];
    EXPECT_EQ(sent["base_rev"], 2);
    EXPECT_EQ(sent["resolved"], true);
    EXPECT_FALSE(sent.contains("lost"));
    EXPECT_TRUE(a->sync->conflicts().empty());
    EXPECT_EQ(test::await(a->store->cached(kAccount))[0].rev, 3);
    EXPECT_EQ(a->sync->item(id)->data, host("a-2b"));
    EXPECT_FALSE(a->sync->item(id)->pending);

    // Keep the server's copy: this machine's copy goes up as "lost", sealed for the server's revision.
    otherWrites(3, "b-4");
    conflictAfterSaving("a-4");
    test::await(a->sync->resolve(id, false));
    sent = pushBodies().back()["changes"][0];
    EXPECT_EQ(sent["base_rev"], 4);
    EXPECT_EQ(sent["lost"], true);
    const auto opened = test::await(a->cipher().open(a->key, QString::fromStdString(sent["ciphertext"]),
                                                     itemAad(kAccount, QStringLiteral("host"), id, 4)));
    ASSERT_TRUE(opened);
    EXPECT_EQ(parseJson(*opened), host("a-4"));
    EXPECT_TRUE(a->sync->conflicts().empty());
    EXPECT_EQ(a->sync->pendingCount(), 0);
    EXPECT_EQ(a->sync->item(id)->data, host("b-4"));

    // The history shows every revision, the lost copy marked, this machine's marked as its own.
    const std::vector<RevisionView> history = test::await(a->sync->history(id));
    ASSERT_EQ(history.size(), 5u);
    EXPECT_TRUE(history[0].lostConflict);
    EXPECT_EQ(history[0].data, host("a-4"));
    EXPECT_TRUE(history[0].fromThisMachine);
    EXPECT_EQ(history[1].data, host("b-4"));
    EXPECT_FALSE(history[1].fromThisMachine);
    // Restoring adds a new revision on top.
    test::await(a->sync->restore(id, history.back()));
    ASSERT_TRUE(test::spinUntil([&] { return a->settled(); }));
    EXPECT_EQ(a->sync->item(id)->data, host("a-1"));
    EXPECT_EQ(test::await(a->store->cached(kAccount))[0].rev, 5);
}

TEST_F(ItemSyncTest, KeepingTheServersCopyOfflineChangesNothing)
{
    startA();
    b = std::make_unique<Instance>(service, browser, clock, kDeviceB);
    const QString id = QStringLiteral("h1");
    service.answerNext("GET", "/api/items", {500, R"({"error":"INTERNAL"})"}); // the save does not see it
    test::await(b->items->push({PushChange{id, ItemKind::host, 0, b->seal(host("b-1"), ItemKind::host, id, 1)}}));
    test::await(a->sync->save(ItemKind::host, id, host("a-1")));
    ASSERT_TRUE(test::spinUntil([&] { return a->sync->conflicts().size() == 1 && !a->sync->busy(); }));

    service.answerNext("POST", "/api/items/changes", {503, R"({"error":"UNAVAILABLE"})"});
    EXPECT_THROW(test::await(a->sync->resolve(id, false)), ApiFailure);
    EXPECT_EQ(a->sync->conflicts().size(), 1u);
    EXPECT_TRUE(test::await(a->store->pending(kAccount))[0].conflict);
}

TEST_F(ItemSyncTest, SaveNeedsAStartedSyncAndAVanishedVaultStopsRetries)
{
    try {
        (void)a->sync->save(ItemKind::host, QStringLiteral("h1"), host("x"));
        FAIL() << "save while stopped";
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("보관함이 열리지 않았다"));
    }
    EXPECT_THROW(test::await(a->sync->history(QStringLiteral("h1"))), StateError);

    int resets = 0;
    a->sync->onVaultReset = [&] { ++resets; };
    startA();
    service.answerNext("POST", "/api/items/changes", {404, R"({"error":"VAULT_NOT_FOUND"})"});
    clock.clearLog();
    test::await(a->sync->save(ItemKind::host, QStringLiteral("h1"), host("x")));
    ASSERT_TRUE(test::spinUntil([&] { return resets == 1 && !a->sync->busy(); }));
    EXPECT_TRUE(waits().isEmpty());
    EXPECT_EQ(a->sync->pendingCount(), 1);
}

TEST_F(ItemSyncTest, AResyncPullsFromZeroAndTombstonesWhatVanished)
{
    startA();
    for (const char *id : {"h1", "h2"})
        test::await(a->sync->save(ItemKind::host, QString::fromLatin1(id), host(id)));
    ASSERT_TRUE(test::spinUntil([&] { return a->settled(); }));
    // A change this instance has not pulled (its own-origin signal is ignored); h2 vanishes from the
    // service's lists; positions before 3 are no longer served.
    test::await(a->items->push({PushChange{
        QStringLiteral("h3"), ItemKind::host, 0, a->seal(host("h3"), ItemKind::host, QStringLiteral("h3"), 1)}}));
    service.forgetItem("h2");
    service.setRetainedSeqFloor(3);

    test::await(a->sync->syncNow());
    EXPECT_EQ(service.requestsTo("GET", "/api/items").back().rawQuery.find("after=0") != std::string::npos, true);
    EXPECT_TRUE(a->sync->item(QStringLiteral("h2"))->deleted);
    EXPECT_EQ(a->sync->ofKind(ItemKind::host).size(), 2u);
    EXPECT_EQ(a->sync->ofKind(ItemKind::host)[1].id, QStringLiteral("h3"));
    EXPECT_TRUE(a->sync->syncedAt());

    // A second RESYNC_REQUIRED within one pull ends it.
    service.answerNext("GET", "/api/items", {410, R"({"error":"RESYNC_REQUIRED"})"}, 2);
    const std::size_t before = service.requestsTo("GET", "/api/items").size();
    test::await(a->sync->syncNow());
    EXPECT_EQ(service.requestsTo("GET", "/api/items").size(), before + 2);
    EXPECT_FALSE(a->sync->item(QStringLiteral("h1"))->deleted);
}

TEST_F(ItemSyncTest, StartsLoadTheStoredStateOfTheSameVaultOnly)
{
    a->start();
    service.answerNext("POST", "/api/items/changes", {500, R"({"error":"INTERNAL"})"}, 100);
    test::await(a->sync->save(ItemKind::host, QStringLiteral("h1"), host("kept")));
    test::await(a->sync->save(ItemKind::host, QStringLiteral("h2"), Json::object(), true));
    EXPECT_TRUE(a->sync->item(QStringLiteral("h2"))->deleted);
    EXPECT_EQ(a->sync->ofKind(ItemKind::host).size(), 1u);

    // Stopped without forgetting: the outbox comes back at the next start, in the same order.
    test::await(a->sync->stop());
    EXPECT_EQ(a->sync->status(), SyncStatus::stopped);
    EXPECT_FALSE(a->sync->item(QStringLiteral("h1")));
    a->start();
    EXPECT_EQ(a->sync->pendingCount(), 2);
    EXPECT_EQ(a->sync->item(QStringLiteral("h1"))->data, host("kept"));
    // A second start of the same account and vault changes nothing.
    const std::uint64_t pushesBefore = service.requestsTo("POST", "/api/items/changes").size();
    a->start();
    EXPECT_EQ(a->sync->pendingCount(), 2);
    EXPECT_EQ(service.requestsTo("POST", "/api/items/changes").size(), pushesBefore);

    // Another vault: the stored rows belonged to the old one and are cleared before loading.
    test::await(a->sync->stop());
    a->start(QStringLiteral("vault-2"));
    EXPECT_EQ(a->sync->pendingCount(), 0);
    EXPECT_TRUE(test::await(a->store->pending(kAccount)).empty());

    // Forgetting deletes what was never pushed.
    test::await(a->sync->save(ItemKind::host, QStringLiteral("h9"), host("lost")));
    test::await(a->sync->stop(true));
    EXPECT_TRUE(test::await(a->store->pending(kAccount)).empty());
    EXPECT_EQ(test::await(a->store->state(kAccount)), StoredSyncState{});
}

TEST_F(ItemSyncTest, TwoInstancesConvergeAndAConcurrentEditConflictsOnTheSecondPusher)
{
    startA();
    b = std::make_unique<Instance>(service, browser, clock, kDeviceB);
    b->start();
    ASSERT_TRUE(test::spinUntil([&] { return b->connected(); }));

    test::await(a->sync->save(ItemKind::host, QStringLiteral("web"), host("web-a")));
    ASSERT_TRUE(test::spinUntil([&] {
        auto seen = b->sync->item(QStringLiteral("web"));
        return seen && seen->data == host("web-a");
    }));
    test::await(b->sync->save(ItemKind::host, QStringLiteral("db"), host("db-b")));
    ASSERT_TRUE(test::spinUntil([&] {
        auto seen = a->sync->item(QStringLiteral("db"));
        return seen && seen->data == host("db-b");
    }));

    // Both edit "web" before either hears of the other's change: one of them conflicts.
    QCoro::Task<> editA = a->sync->save(ItemKind::host, QStringLiteral("web"), host("web-a2"));
    QCoro::Task<> editB = b->sync->save(ItemKind::host, QStringLiteral("web"), host("web-b2"));
    test::await(std::move(editA));
    test::await(std::move(editB));
    ASSERT_TRUE(test::spinUntil([&] {
        return a->sync->conflicts().size() + b->sync->conflicts().size() == 1 && !a->sync->busy() && !b->sync->busy()
               && a->sync->pendingCount() + b->sync->pendingCount() == 1;
    }));
    Instance &loser = a->sync->conflicts().empty() ? *b : *a;
    Instance &winner = &loser == a.get() ? *b : *a;
    EXPECT_EQ(loser.sync->conflicts()[0].remote, winner.sync->item(QStringLiteral("web"))->data);

    // The loser keeps its copy; both end with it.
    test::await(loser.sync->resolve(QStringLiteral("web"), true));
    const Json kept = *loser.sync->item(QStringLiteral("web"))->data;
    ASSERT_TRUE(test::spinUntil([&] { return winner.sync->item(QStringLiteral("web"))->data == kept; }));
}

} // namespace
} // namespace vt::item_sync_test
