#include "app/auth/auth_session.h"
#include "app/logs/output_recorder.h"
#include "app/logs/work_log_book.h"
#include "app/settings/app_settings.h"
#include "app/sync/item_sync.h"
#include "app/sync/sync_follower.h"
#include "app/vault/vault_session.h"
#include "data/crypto/aes_gcm_vault_cipher.h"
#include "data/local/json_settings_store.h"
#include "data/local/local_database.h"
#include "data/local/sql_item_store.h"
#include "data/local/sql_output_store.h"
#include "data/local/sql_work_log_store.h"
#include "data/remote/oauth_login.h"
#include "data/remote/term_event_stream.h"
#include "data/remote/term_items_client.h"
#include "data/remote/term_outputs_client.h"
#include "data/remote/term_vault_client.h"
#include "data/remote/term_work_logs_client.h"
#include "data/remote/velmar_account_client.h"
#include "data/remote/velmar_api_client.h"
#include "data/secure/file_device_vault_store.h"
#include "data/secure/keychain_session_store.h"
#include "domain/models/recovery_key.h"
#include "support/async.h"
#include "support/fake_browser.h"
#include "support/fake_clock.h"
#include "support/local_account_service.h"
#include "support/memory_secure_storage.h"
#include "support/qt_printers.h"
#include "support/sqlite_cli.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vt {
namespace {

const QString kAccount = QStringLiteral("acct-0001");

// One app instance wired as start-up wires it (support folder, secure storage, database, settings,
// sign-in, vault, item sync, log book, recorder, follower) on the shared local account service.
struct App {
    App(test::LocalAccountService &service, test::FakeBrowser &browser, test::FakeClock &clock)
        : service(service)
    {
        const QString origin = QString::fromStdString(service.origin());
        OAuthConfig config{QUrl(origin), QUrl(origin), origin + QStringLiteral("/api")};
        login = std::make_unique<OAuthLogin>(config, browser, clock);
        api = std::make_unique<VelmarApiClient>(QUrl(origin + QStringLiteral("/api")), QStringLiteral("dev box"), *login,
                                                sessions, clock);
        accountClient = std::make_unique<VelmarAccountClient>(*api, *login, sessions);
        auth = std::make_unique<AuthSession>(*accountClient, sessions, QStringLiteral("dev box"));
        api->onSessionEnded = [this](const QString &reason) { auth->sessionEnded(reason); };
        vaultApi = std::make_unique<TermVaultClient>(*api);
        vault = std::make_unique<VaultSession>(*vaultApi, deviceVaults, vaultCipher);
        vault->follow(*auth);
        test::await(db.open());
        settings = std::make_unique<AppSettings>(settingsStore);
        test::await(settings->load());
        itemsClient = std::make_unique<TermItemsClient>(*api);
        events = std::make_unique<TermEventStream>(*api, clock, std::chrono::hours(24));
        items = std::make_unique<ItemSync>(*itemsClient, *events, itemStore, itemCipher, clock);
        logsClient = std::make_unique<TermWorkLogsClient>(*api);
        logs = std::make_unique<WorkLogBook>(*logsClient, logStore, logCipher, clock);
        outputsClient = std::make_unique<TermOutputsClient>(*api, clock);
        recorder = std::make_unique<OutputRecorder>(*outputsClient, outputStore, outputCipher, clock);
        follower = followSync(*auth, *logs, *recorder, *settings, *items, *vault);
    }
    ~App()
    {
        test::await(follower->idle());
        test::await(items->stop());
        test::await(logs->stop(false));
        test::await(recorder->stop(false));
        vault.reset(); // takes the follower with it
        items.reset();
        test::drainEvents();
        test::await(db.close());
    }

    QString dbFile() const { return dir.filePath(QStringLiteral("velmar_term.sqlite")); }

    // Signs in as a stored session would come back at start, and waits for the vault's decision.
    void signIn()
    {
        const auto t = service.signInDirectly();
        test::await(sessions.write(Session{QString::fromStdString(t.access), QString::fromStdString(t.refresh),
                                           Account{kAccount, QStringLiteral("dev@velmar.local"), std::nullopt}}));
        test::await(auth->restore());
        ASSERT_TRUE(test::spinUntil([&] {
            return vault->status() != VaultStatus::Checking && vault->status() != VaultStatus::Locked;
        })) << int(vault->status());
    }
    RecoveryKey createVault()
    {
        const VaultDraft draft = test::await(vault->draft());
        test::await(vault->create(draft));
        return draft.recoveryKey;
    }
    // Waits until the follower has started everything and the first pull is in.
    void waitRunning()
    {
        ASSERT_TRUE(test::spinUntil([&] { return items->isStarted() && items->status() == SyncStatus::connected; }));
        ASSERT_TRUE(test::await(items->firstPull()));
        // The account's settings item is in and nothing waits in the outbox.
        ASSERT_TRUE(test::spinUntil([&] {
            return logs->isStarted() && recorder->isStarted() && !items->busy() && items->item(kAccount)
                   && items->pendingCount() == 0;
        })) << "logs " << logs->isStarted() << " recorder " << recorder->isStarted() << " busy " << items->busy()
            << " settings " << bool(items->item(kAccount)) << " pending " << items->pendingCount() << " status "
            << int(items->status()) << " vault " << int(vault->status()) << " conflicts " << items->conflicts().size()
            << " pushes " << service.requestsTo("POST", "/api/items/changes").size() << " pulls "
            << service.requestsTo("GET", "/api/items").size() << " h1 " << (items->item(QStringLiteral("h1")) ? items->item(QStringLiteral("h1"))->pending : -1);
    }
    void waitStopped()
    {
        ASSERT_TRUE(test::spinUntil([&] { return !items->isStarted() && !logs->isStarted() && !recorder->isStarted(); }));
        test::await(follower->idle());
    }
    // Rows of the account in each table that holds per-account sync data.
    QStringList rowCounts() const
    {
        QStringList out;
        for (const char *table : {"items_cache", "pending_items", "sync_states", "pending_logs", "logs_cache",
                                  "pending_output_chunks", "pending_output_sessions"})
            out += test::sqliteCli(dbFile(), QStringLiteral("SELECT '%1=' || COUNT(*) FROM %1 WHERE account_id = '%2';")
                                                 .arg(QLatin1String(table), kAccount));
        return out;
    }

    test::LocalAccountService &service;
    QTemporaryDir dir;
    test::MemorySecureStorage storage;
    KeychainSessionStore sessions{storage};
    FileDeviceVaultStore deviceVaults{dir.path() + QStringLiteral("/velmar-term"), storage};
    JsonSettingsStore settingsStore{dir.path() + QStringLiteral("/settings.json")};
    AesGcmVaultCipher vaultCipher, itemCipher, logCipher, outputCipher;
    std::unique_ptr<OAuthLogin> login;
    std::unique_ptr<VelmarApiClient> api;
    std::unique_ptr<VelmarAccountClient> accountClient;
    std::unique_ptr<AuthSession> auth;
    std::unique_ptr<TermVaultClient> vaultApi;
    std::unique_ptr<VaultSession> vault;
    LocalDatabase db{dir.filePath(QStringLiteral("velmar_term.sqlite"))};
    SqlItemStore itemStore{db};
    SqlWorkLogStore logStore{db};
    SqlOutputStore outputStore{db};
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<TermItemsClient> itemsClient;
    std::unique_ptr<TermEventStream> events;
    std::unique_ptr<ItemSync> items;
    std::unique_ptr<TermWorkLogsClient> logsClient;
    std::unique_ptr<WorkLogBook> logs;
    std::unique_ptr<TermOutputsClient> outputsClient;
    std::unique_ptr<OutputRecorder> recorder;
    SyncFollower *follower = nullptr;
};

class SyncFollowerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(service.start()); }
    void TearDown() override
    {
        b.reset();
        a.reset();
    }

    std::unique_ptr<App> newApp() { return std::make_unique<App>(service, browser, clock); }

    // Pushed changes of one kind so far, across instances.
    int pushedOf(const std::string &kind) const
    {
        int n = 0;
        for (const auto &r : service.requestsTo("POST", "/api/items/changes")) {
            const nlohmann::json body = nlohmann::json::parse(r.body);
            for (const auto &c : body["changes"])
                n += c["kind"] == kind ? 1 : 0;
        }
        return n;
    }
    int pullsBy(const App &app) const
    {
        int n = 0;
        const std::string id = app.storage.items.at(QStringLiteral("velmar-term.device_id")).toStdString();
        for (const auto &r : service.requestsTo("GET", "/api/items"))
            n += r.header("x-velmar-device") == id ? 1 : 0;
        return n;
    }

    test::LocalAccountService service;
    test::FakeBrowser browser;
    test::FakeClock clock;
    std::unique_ptr<App> a;
    std::unique_ptr<App> b;
};

TEST_F(SyncFollowerTest, ALostSessionKeepsTheRowsAndASignOutOnPurposeEmptiesThem)
{
    a = newApp();
    EXPECT_FALSE(a->items->isStarted());
    a->signIn();
    a->createVault();
    a->waitRunning();

    // An unsent host (the push fails once), a log row and recorded output wait locally.
    service.answerNext("POST", "/api/items/changes", {500, R"({"error":"INTERNAL"})"});
    const std::size_t pushes = service.requestsTo("POST", "/api/items/changes").size();
    test::await(a->items->save(ItemKind::host, QStringLiteral("h1"), Json{{"name", "web"}}));
    ASSERT_TRUE(test::spinUntil([&] {
        return service.requestsTo("POST", "/api/items/changes").size() == pushes + 1 && !a->items->busy();
    }));
    ASSERT_EQ(a->items->pendingCount(), 1);
    test::await(a->logStore.addPending(kAccount, WorkLogUpload{QStringLiteral("e1"), Instant::fromMillis(1), QStringLiteral("AQ=="), std::nullopt}));
    test::await(a->outputStore.putSession(kAccount, PendingOutputSession{QStringLiteral("s1"), QStringLiteral("m"), Instant::fromMillis(1)}));
    service.answerNext("POST", "/api/logs", {500, R"({"error":"INTERNAL"})"}, 50);
    service.answerNext("PUT", "/api/outputs/s1", {500, R"({"error":"INTERNAL"})"}, 50);

    // A call finds the session gone ("AUTH_REQUIRED"): everything stops, nothing is forgotten.
    a->auth->sessionEnded(QStringLiteral("AUTH_REQUIRED"));
    a->waitStopped();
    // The cached row is the account's settings item, uploaded at the first start.
    EXPECT_EQ(a->rowCounts(), (QStringList{"items_cache=1", "pending_items=1", "sync_states=1", "pending_logs=1",
                                           "logs_cache=0", "pending_output_chunks=0", "pending_output_sessions=1"}));

    // The next sign-in opens the vault from this machine's copy and pushes the kept change.
    a->signIn();
    a->waitRunning();
    ASSERT_TRUE(test::spinUntil([&] { return a->items->pendingCount() == 0 && !a->items->busy(); }));
    EXPECT_EQ(a->items->item(QStringLiteral("h1"))->data, (Json{{"name", "web"}}));

    // The person signs out: the account's rows are gone from every table.
    test::await(a->auth->logout());
    a->waitStopped();
    EXPECT_EQ(a->rowCounts(), (QStringList{"items_cache=0", "pending_items=0", "sync_states=0", "pending_logs=0",
                                           "logs_cache=0", "pending_output_chunks=0", "pending_output_sessions=0"}));
}

TEST_F(SyncFollowerTest, SettingsTravelAsTheAccountsSettingsItemWithoutEcho)
{
    // The first machine meets an account without settings: it uploads its own once, after the pull.
    a = newApp();
    a->settings->setThemeMode(ThemeMode::Light);
    a->signIn();
    const RecoveryKey recovery = a->createVault();
    a->waitRunning();
    ASSERT_TRUE(test::spinUntil([&] { return pushedOf("settings") == 1 && a->items->pendingCount() == 0; }))
        << pushedOf("settings") << " pushed, " << a->items->pendingCount() << " pending";
    const auto uploaded = a->items->item(kAccount);
    ASSERT_TRUE(uploaded);
    EXPECT_EQ(uploaded->kind, ItemKind::settings);
    EXPECT_EQ(uploaded->data, a->settings->toJson());

    // A second machine takes them over and uploads nothing.
    b = newApp();
    b->signIn();
    ASSERT_EQ(b->vault->status(), VaultStatus::NeedsRecovery);
    ASSERT_TRUE(test::await(b->vault->openWithRecovery(recovery)));
    b->waitRunning();
    ASSERT_TRUE(test::spinUntil([&] { return b->settings->themeMode() == ThemeMode::Light; }));
    test::await(b->follower->idle());
    test::drainEvents();
    EXPECT_EQ(pushedOf("settings"), 1);

    // A change on the first machine reaches the second at once (the service's signal), and is
    // not sent back from there.
    const int pullsByA = pullsBy(*a);
    a->settings->setThemeMode(ThemeMode::System);
    ASSERT_TRUE(test::spinUntil([&] { return b->settings->themeMode() == ThemeMode::System; }));
    ASSERT_TRUE(test::spinUntil([&] { return !a->items->busy() && !b->items->busy(); }));
    test::drainEvents();
    EXPECT_EQ(pushedOf("settings"), 2);
    EXPECT_EQ(b->items->pendingCount(), 0);
    EXPECT_EQ(pullsBy(*a), pullsByA); // its own change's signal does not make it pull
}

} // namespace
} // namespace vt
