#pragma once
// One app instance wired as start-up wires it, for tests of services that work only while someone
// is signed in with an open vault.

#include "app/auth/auth_session.h"
#include "app/hosts/host_book.h"
#include "app/hosts/secret_book.h"
#include "app/logs/output_recorder.h"
#include "app/logs/work_log_book.h"
#include "app/settings/app_settings.h"
#include "app/sync/item_sync.h"
#include "app/sync/sync_follower.h"
#include "app/vault/vault_session.h"
#include "data/local/local_database.h"
#include "data/local/sql_output_store.h"
#include "data/local/sql_work_log_store.h"
#include "domain/models/recovery_key.h"
#include "domain/ports/session_store.h"
#include "main/account_services.h"
#include "main/foundation.h"
#include "main/host_services.h"
#include "main/secret_services.h"
#include "main/sync_services.h"
#include "support/async.h"
#include "support/fake_browser.h"
#include "support/fake_clock.h"
#include "support/local_account_service.h"
#include "support/memory_secure_storage.h"
#include "support/sqlite_cli.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vt::test {

// The account every instance signs in as (the local account service's default).
inline const QString kAppAccount = QStringLiteral("acct-0001");

// One app instance wired as start-up wires it (support folder, secure storage, database, settings,
// sign-in, vault, item sync, log book, recorder, follower, secret book, host book) on the shared
// local account service.
struct AppInstance {
    AppInstance(LocalAccountService &service, FakeBrowser &browser, FakeClock &clock)
        : service(service)
        , foundation(clock, originsOf(service))
        , account(foundation)
        // Streams never go idle here: the tests advance the clock by minutes at a time.
        , sync(foundation, account, SyncServices::Options{std::chrono::hours(24)})
        , secretServices(foundation, sync)
        , hostArea(foundation, sync)
    {
        auto memory = std::make_unique<MemorySecureStorage>();
        storage = memory.get();
        foundation.useSecureStorage(std::move(memory));
        foundation.hostName = QStringLiteral("dev box");
        foundation.supportDir = dir.path();
        account.buildSessionStore();
        account.buildLogin(browser);
        account.buildClients();
        account.buildVault();
        foundation.buildDatabase(dir.path());
        await(foundation.database->open());
        foundation.buildSettings();
        await(foundation.settings->load());
        sync.buildItemSync();
        sync.buildWorkLogBook();
        sync.buildOutputRecorder();
        sync.follow();
        secretServices.buildSecretBook();
        hostArea.buildBooks();
    }
    ~AppInstance()
    {
        await(follower()->idle());
        await(items->stop());
        await(logs->stop(false));
        await(recorder->stop(false));
        hosts.reset();
        vault.reset(); // takes the follower with it
        items.reset();
        drainEvents();
        await(foundation.database->close());
    }

    static ServiceOrigins originsOf(LocalAccountService &service)
    {
        const QUrl origin(QString::fromStdString(service.origin()));
        return ServiceOrigins{origin, origin, origin};
    }

    QString dbFile() const { return dir.filePath(QStringLiteral("velmar_term.sqlite")); }

    // Signs in as a stored session would come back at start, and waits for the vault's decision.
    void signIn()
    {
        const auto t = service.signInDirectly();
        await(sessions().write(Session{QString::fromStdString(t.access), QString::fromStdString(t.refresh),
                                       Account{kAppAccount, QStringLiteral("dev@velmar.local"), std::nullopt}}));
        await(auth->restore());
        ASSERT_TRUE(spinUntil([&] {
            return vault->status() != VaultStatus::checking && vault->status() != VaultStatus::locked;
        })) << int(vault->status());
    }
    RecoveryKey createVault()
    {
        VaultDraft draft = await(vault->draft());
        const RecoveryKey recovery = draft.recoveryKey;
        await(vault->create(std::move(draft)));
        return recovery;
    }
    // A new person's first start: signed in, a new vault created, everything running.
    void startWithNewVault()
    {
        signIn();
        createVault();
        waitRunning();
    }
    // Waits until the follower has started everything and the first pull is in.
    void waitRunning()
    {
        ASSERT_TRUE(spinUntil([&] { return items->isStarted() && items->status() == SyncStatus::connected; }));
        ASSERT_TRUE(await(items->firstPull()));
        // The account's settings item is in and nothing waits in the outbox.
        ASSERT_TRUE(spinUntil([&] {
            return logs->isStarted() && recorder->isStarted() && !items->busy() && items->item(kAppAccount)
                   && items->pendingCount() == 0;
        })) << "logs "
            << logs->isStarted() << " recorder " << recorder->isStarted() << " busy " << items->busy() << " settings "
            << bool(items->item(kAppAccount)) << " pending " << items->pendingCount() << " status "
            << int(items->status()) << " vault " << int(vault->status()) << " conflicts " << items->conflicts().size()
            << " pushes " << service.requestsTo("POST", "/api/items/changes").size() << " pulls "
            << service.requestsTo("GET", "/api/items").size() << " h1 "
            << (items->item(QStringLiteral("h1")) ? items->item(QStringLiteral("h1"))->pending : -1);
    }
    void waitStopped()
    {
        ASSERT_TRUE(spinUntil([&] { return !items->isStarted() && !logs->isStarted() && !recorder->isStarted(); }));
        await(follower()->idle());
    }
    // Rows of the account in each table that holds per-account sync data.
    QStringList rowCounts() const
    {
        QStringList out;
        for (const char *table : {"items_cache", "pending_items", "sync_states", "pending_logs", "logs_cache",
                                  "pending_output_chunks", "pending_output_sessions"})
            out += sqliteCli(dbFile(), QStringLiteral("SELECT '%1=' || COUNT(*) FROM %1 WHERE account_id = '%2';") .arg(
                                           QLatin1String(table), kAppAccount));
        return out;
    }

    SyncFollower *follower() const { return sync.follower; }

    // Item pulls this instance has sent so far (its device id is on each request).
    int pullCount() const
    {
        int n = 0;
        const std::string id = storage->items.at(QStringLiteral("velmar-term.device_id")).toStdString();
        for (const auto &r : service.requestsTo("GET", "/api/items"))
            n += r.header("x-velmar-device") == id ? 1 : 0;
        return n;
    }

    LocalAccountService &service;
    QTemporaryDir dir;
    Foundation foundation;
    AccountServices account;
    SyncServices sync;
    SecretServices secretServices;
    HostServices hostArea;
    MemorySecureStorage *storage = nullptr;
    // Short names for what the tests reach into.
    SessionStore &sessions() const { return *account.sessionStore; }
    std::unique_ptr<AuthSession> &auth = account.auth;
    std::unique_ptr<VaultSession> &vault = account.vault;
    std::unique_ptr<AppSettings> &settings = foundation.settings;
    std::unique_ptr<ItemSync> &items = sync.items;
    std::unique_ptr<WorkLogBook> &logs = sync.logs;
    std::unique_ptr<OutputRecorder> &recorder = sync.recorder;
    std::unique_ptr<SecretBook> &secrets = secretServices.secrets;
    std::unique_ptr<SqlWorkLogStore> &logStore = sync.logStore;
    std::unique_ptr<SqlOutputStore> &outputStore = sync.outputStore;
    std::unique_ptr<HostBook> &hosts = hostArea.hosts;
};

// Two machines of one account: `a` creates the vault, `b` opens it with its recovery key; both run.
inline void startTwoMachines(LocalAccountService &service, FakeBrowser &browser, FakeClock &clock,
                             std::unique_ptr<AppInstance> &a, std::unique_ptr<AppInstance> &b)
{
    a = std::make_unique<AppInstance>(service, browser, clock);
    a->signIn();
    const RecoveryKey recovery = a->createVault();
    a->waitRunning();
    b = std::make_unique<AppInstance>(service, browser, clock);
    b->signIn();
    ASSERT_TRUE(await(b->vault->openWithRecovery(recovery)));
    b->waitRunning();
}

// Tests of one or two app instances (`a`, `b`) on one local account service, browser and clock.
class AppInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(service.start()); }
    void TearDown() override
    {
        b.reset();
        a.reset();
    }

    LocalAccountService service;
    FakeBrowser browser;
    FakeClock clock;
    std::unique_ptr<AppInstance> a;
    std::unique_ptr<AppInstance> b;
};

// Saves the copies on one instance at once (one push) and waits until they are in.
inline void saveAll(AppInstance &app, const std::vector<std::pair<QString, Json>> &copies)
{
    std::vector<QCoro::Task<>> saves;
    for (const auto &[id, data] : copies)
        saves.push_back(app.items->save(ItemKind::host, id, data));
    for (QCoro::Task<> &save : saves)
        await(std::move(save));
}

// Item ids with the copy each side writes.
struct ConflictEdit {
    QString id;
    Json first;  // the first machine's first copy, then seen by both
    Json newer;  // the first machine's change the second machine does not hear of
    Json theirs; // the second machine's change, made on the first copy
};

// Both machines see the first copies; the first machine changes them while the second's pull
// fails; then the second saves its own change on the first copy, and the service refuses it.
inline void conflictOnSecond(LocalAccountService &service, AppInstance &a, AppInstance &b,
                             const std::vector<ConflictEdit> &edits)
{
    std::vector<std::pair<QString, Json>> first, newer, theirs;
    for (const ConflictEdit &e : edits) {
        first.emplace_back(e.id, e.first);
        newer.emplace_back(e.id, e.newer);
        theirs.emplace_back(e.id, e.theirs);
    }
    saveAll(a, first);
    ASSERT_TRUE(spinUntil([&] {
        for (const ConflictEdit &e : edits) {
            const auto seen = b.items->item(e.id);
            if (!seen || seen->data != e.first)
                return false;
        }
        return !b.items->busy();
    }));
    const int pulls = b.pullCount();
    service.answerNext("GET", "/api/items", {500, R"({"error":"INTERNAL"})"});
    saveAll(a, newer);
    ASSERT_TRUE(spinUntil([&] { return a.items->pendingCount() == 0 && b.pullCount() > pulls; }));
    ASSERT_TRUE(spinUntil([&] { return !b.items->busy(); }));
    const std::size_t open = b.items->conflicts().size();
    saveAll(b, theirs);
    ASSERT_TRUE(spinUntil([&] { return b.items->conflicts().size() == open + edits.size() && !b.items->busy(); }))
        << b.items->conflicts().size();
}

} // namespace vt::test
