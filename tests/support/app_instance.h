#pragma once
// One app instance wired as start-up wires it, for tests of services that work only while someone
// is signed in with an open vault.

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
#include "support/sqlite_cli.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vt::test {

// The account every instance signs in as (the local account service's default).
inline const QString kAppAccount = QStringLiteral("acct-0001");

// One app instance wired as start-up wires it (support folder, secure storage, database, settings,
// sign-in, vault, item sync, log book, recorder, follower) on the shared local account service.
struct AppInstance {
    AppInstance(LocalAccountService &service, FakeBrowser &browser, FakeClock &clock)
        : service(service)
    {
        const QString origin = QString::fromStdString(service.origin());
        OAuthConfig config{QUrl(origin), QUrl(origin), origin + QStringLiteral("/api")};
        login = std::make_unique<OAuthLogin>(config, browser, clock);
        api = std::make_unique<VelmarApiClient>(QUrl(origin + QStringLiteral("/api")), QStringLiteral("dev box"), *login,
                                                sessions, clock);
        accountClient = std::make_unique<VelmarAccountClient>(*api, *login, sessions);
        auth = std::make_unique<AuthSession>(*accountClient, sessions, QStringLiteral("dev box"));
        QObject::connect(api.get(), &VelmarApiClient::sessionEnded, auth.get(), &AuthSession::sessionEnded);
        vaultApi = std::make_unique<TermVaultClient>(*api);
        vault = std::make_unique<VaultSession>(*vaultApi, deviceVaults, vaultCipher);
        vault->follow(*auth);
        await(db.open());
        settings = std::make_unique<AppSettings>(settingsStore);
        await(settings->load());
        itemsClient = std::make_unique<TermItemsClient>(*api);
        events = std::make_unique<TermEventStream>(*api, clock, std::chrono::hours(24));
        items = std::make_unique<ItemSync>(*itemsClient, *events, itemStore, itemCipher, clock);
        logsClient = std::make_unique<TermWorkLogsClient>(*api);
        logs = std::make_unique<WorkLogBook>(*logsClient, logStore, logCipher, clock);
        outputsClient = std::make_unique<TermOutputsClient>(*api, clock);
        recorder = std::make_unique<OutputRecorder>(*outputsClient, outputStore, outputCipher, clock);
        follower = followSync(*auth, *logs, *recorder, *settings, *items, *vault);
    }
    ~AppInstance()
    {
        await(follower->idle());
        await(items->stop());
        await(logs->stop(false));
        await(recorder->stop(false));
        vault.reset(); // takes the follower with it
        items.reset();
        drainEvents();
        await(db.close());
    }

    QString dbFile() const { return dir.filePath(QStringLiteral("velmar_term.sqlite")); }

    // Signs in as a stored session would come back at start, and waits for the vault's decision.
    void signIn()
    {
        const auto t = service.signInDirectly();
        await(sessions.write(Session{QString::fromStdString(t.access), QString::fromStdString(t.refresh),
                                           Account{kAppAccount, QStringLiteral("dev@velmar.local"), std::nullopt}}));
        await(auth->restore());
        ASSERT_TRUE(spinUntil([&] {
            return vault->status() != VaultStatus::Checking && vault->status() != VaultStatus::Locked;
        })) << int(vault->status());
    }
    RecoveryKey createVault()
    {
        const VaultDraft draft = await(vault->draft());
        await(vault->create(draft));
        return draft.recoveryKey;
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
        })) << "logs " << logs->isStarted() << " recorder " << recorder->isStarted() << " busy " << items->busy()
            << " settings " << bool(items->item(kAppAccount)) << " pending " << items->pendingCount() << " status "
            << int(items->status()) << " vault " << int(vault->status()) << " conflicts " << items->conflicts().size()
            << " pushes " << service.requestsTo("POST", "/api/items/changes").size() << " pulls "
            << service.requestsTo("GET", "/api/items").size() << " h1 " << (items->item(QStringLiteral("h1")) ? items->item(QStringLiteral("h1"))->pending : -1);
    }
    void waitStopped()
    {
        ASSERT_TRUE(spinUntil([&] { return !items->isStarted() && !logs->isStarted() && !recorder->isStarted(); }));
        await(follower->idle());
    }
    // Rows of the account in each table that holds per-account sync data.
    QStringList rowCounts() const
    {
        QStringList out;
        for (const char *table : {"items_cache", "pending_items", "sync_states", "pending_logs", "logs_cache",
                                  "pending_output_chunks", "pending_output_sessions"})
            out += sqliteCli(dbFile(), QStringLiteral("SELECT '%1=' || COUNT(*) FROM %1 WHERE account_id = '%2';")
                                                 .arg(QLatin1String(table), kAppAccount));
        return out;
    }

    LocalAccountService &service;
    QTemporaryDir dir;
    MemorySecureStorage storage;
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

} // namespace vt::test
