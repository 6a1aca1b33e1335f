#include "app/main/composition_root.h"

#include "app/sync/item_sync.h"
#include "app/sync/sync_follower.h"
#include "data/local/sql_item_store.h"
#include "data/remote/term_event_stream.h"
#include "data/remote/term_items_client.h"

#include "data/secure/keychain_session_store.h"
#include "data/secure/secret_service_storage.h"
#include "app/main/app_shutdown.h"
#include "app/settings/app_settings.h"
#include "data/local/json_settings_store.h"
#include "data/local/local_database.h"
#include "app/core/build_config.h"
#include "app/auth/auth_session.h"
#include "app/auth/auth_trail.h"
#include "app/vault/vault_session.h"
#include "app/logs/output_recorder.h"
#include "app/logs/work_log_book.h"
#include "data/local/sql_output_store.h"
#include "data/local/sql_work_log_store.h"
#include "data/remote/term_outputs_client.h"
#include "data/remote/term_work_logs_client.h"
#include "data/crypto/aes_gcm_vault_cipher.h"
#include "data/remote/term_devices_client.h"
#include "data/remote/term_vault_client.h"
#include "data/secure/file_device_vault_store.h"
#include "data/remote/oauth_login.h"
#include "domain/rules/service_origin.h"
#include "data/remote/velmar_account_client.h"
#include "data/remote/velmar_api_client.h"
#include "domain/async/detached.h"
#include "domain/ports/secure_storage.h"
#include "domain/ports/link_opener.h"
#include "domain/ports/session_store.h"
#include "engine/engine.h"
#include "platform/macos/macos_deep_links.h"
#include "platform/macos/macos_file_drops.h"
#include "platform/macos/macos_window_controls.h"
#include "platform/macos/url_link_opener.h"
#include "features/shell/velmar_term_app.h"
#include "l10n/app_localizations.h"
#include "app/notify/notify_access_watch.h"
#include "platform/macos/macos_menu_bar.h"
#include "platform/macos/macos_notifier.h"
#include "platform/paths/app_paths.h"
#include "ui/theme/term_theme.h"

#include <QGuiApplication>
#include <QPalette>

#include <QLoggingCategory>

namespace vt {

Q_LOGGING_CATEGORY(lcStartup, "app.startup")

namespace {

QCoro::Task<> quitThroughShutdown(AppShutdown *shutdown, WindowControls *controls)
{
    QCoro::Task<> steps = shutdown->run();
    co_await steps;
    QCoro::Task<> quitting = controls->quit();
    co_await quitting;
}

QUrl apiBase(const QUrl &accountOrigin)
{
    QUrl base = accountOrigin;
    base.setPath(QStringLiteral("/api"));
    return base;
}

} // namespace

ServiceOrigins ServiceOrigins::fromBuild()
{
    return ServiceOrigins{QUrl(QString::fromLatin1(buildconfig::accountOrigin)), QUrl(QString::fromLatin1(buildconfig::authOrigin)),
                          QUrl(QString::fromLatin1(buildconfig::updateOrigin))};
}

CompositionRoot::CompositionRoot(Engine &engine, QObject *parent)
    : CompositionRoot(engine, ServiceOrigins::fromBuild(), parent)
{
}

CompositionRoot::CompositionRoot(Engine &engine, ServiceOrigins origins, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_origins(std::move(origins))
{
    requireSecureOrigins(m_origins.account, m_origins.auth, m_origins.update);
}

CompositionRoot::~CompositionRoot() = default;

QCoro::Task<> CompositionRoot::start()
{
    // 1. The engine's bindings (channels, paths) exist before the first view: the engine is built
    //    by the runner before the entry runs.

    // 2. Session store over secure storage. Nothing is read yet: a missing Secret Service shows
    //    first when the session is restored.
    m_secureStorage = std::make_unique<SecretServiceStorage>();
    built(QStringLiteral("SecureStorage"));
    m_sessionStore = std::make_unique<KeychainSessionStore>(*m_secureStorage);
    built(QStringLiteral("KeychainSessionStore"));

    // 3. OAuth configuration and login.
    const QUrl api = apiBase(m_origins.account);
    OAuthConfig oauth{m_origins.auth, m_origins.auth, api.toString()};
    // The one link opener: sign-in sends the person to the browser through it, screens get it provided.
    m_linkOpener = std::make_unique<UrlLinkOpener>();
    built(QStringLiteral("UrlLinkOpener"));
    m_oauthLogin = std::make_unique<OAuthLogin>(oauth, *m_linkOpener);
    built(QStringLiteral("OAuthLogin"));

    // 4. Host name, read once; the API client, the account client and the auth session.
    m_hostName = machineHostName();
    built(QStringLiteral("hostName"));
    m_apiClient = std::make_unique<VelmarApiClient>(api, m_hostName, *m_oauthLogin, *m_sessionStore);
    built(QStringLiteral("VelmarApiClient"));
    m_accountClient = std::make_unique<VelmarAccountClient>(*m_apiClient, *m_oauthLogin, *m_sessionStore);
    built(QStringLiteral("VelmarAccountClient"));
    m_authSession = std::make_unique<AuthSession>(*m_accountClient, *m_sessionStore, m_hostName);
    built(QStringLiteral("AuthSession"));
    m_apiClient->onSessionEnded = [session = m_authSession.get()](const QString &reason) { session->sessionEnded(reason); };

    // 5. Support folder (asked for here and again at step 8, the same folder both times); the
    //    sign-in trail in it.
    m_supportDir = co_await appSupportDirAsync();
    built(QStringLiteral("supportDir"));
    m_authTrail = std::make_unique<AuthTrail>(m_supportDir + QStringLiteral("/auth.log"));
    built(QStringLiteral("AuthTrail"));
    {
        AuthTrail *trail = m_authTrail.get();
        auto note = [trail](const QString &line) { trail->note(line); };
        m_oauthLogin->onNote = note;
        m_apiClient->onNote = note;
        m_authSession->onNote = note;
    }

    // 6. Await the restored session: it is back before anything that follows the sign-in exists.
    //    Without a Secret Service the session reads as signed out (no plain-file fallback).
    auto restoring = m_authSession->restore();
    co_await restoring;
    // 7. Vault client, device vault store, cipher, vault session following the auth session.
    m_vaultClient = std::make_unique<TermVaultClient>(*m_apiClient);
    built(QStringLiteral("TermVaultClient"));
    m_deviceVaultStore = std::make_unique<FileDeviceVaultStore>(m_supportDir, *m_secureStorage);
    built(QStringLiteral("FileDeviceVaultStore"));
    m_vaultCipher = std::make_unique<AesGcmVaultCipher>();
    built(QStringLiteral("AesGcmVaultCipher"));
    m_vaultSession = std::make_unique<VaultSession>(*m_vaultClient, *m_deviceVaultStore, *m_vaultCipher);
    built(QStringLiteral("VaultSession"));
    m_vaultSession->follow(*m_authSession);
    // 8. Local database "velmar_term.sqlite".
    auto askingSupportDir = appSupportDirAsync();
    const QString supportDir = co_await askingSupportDir;
    m_database = LocalDatabase::file(supportDir + QStringLiteral("/velmar_term.sqlite"));
    built(QStringLiteral("LocalDatabase"));
    // Open (create or upgrade) in the background now, so the file is current from the start; not
    // awaited: a failure stays with the database and reaches every store statement.
    detach(m_database->open(), lcStartup(), QStringLiteral("데이터베이스 열기 실패: "));

    // 9. Settings store and AppSettings; await load.
    m_settingsStore = std::make_unique<JsonSettingsStore>(supportDir + QStringLiteral("/settings.json"));
    m_settings = std::make_unique<AppSettings>(*m_settingsStore);
    built(QStringLiteral("AppSettings"));
    auto loadingSettings = m_settings->load();
    co_await loadingSettings;

    // 10. Await the device id into AppSettings.
    try {
        auto askingDevice = m_authSession->device();
        const DeviceInfo device = co_await askingDevice;
        m_settings->setDeviceId(device.deviceId);
    } catch (const SecureStorageError &e) {
        // No device id without secure storage; the app opens signed out and asks for it again
        // when a sign-in needs it.
        qCWarning(lcStartup).noquote() << QStringLiteral("기기 식별자 읽기 실패: ") + e.message();
    }
    // 11. Items client, event stream, item store, cipher, ItemSync.
    m_itemsClient = std::make_unique<TermItemsClient>(*m_apiClient);
    built(QStringLiteral("TermItemsClient"));
    m_eventStream = std::make_unique<TermEventStream>(*m_apiClient);
    built(QStringLiteral("TermEventStream"));
    m_itemStore = std::make_unique<SqlItemStore>(*m_database);
    built(QStringLiteral("SqlItemStore"));
    m_itemCipher = std::make_unique<AesGcmVaultCipher>();
    built(QStringLiteral("AesGcmVaultCipher"));
    m_itemSync = std::make_unique<ItemSync>(*m_itemsClient, *m_eventStream, *m_itemStore, *m_itemCipher);
    built(QStringLiteral("ItemSync"));
    // 12. Work-logs client, work-log store, cipher, WorkLogBook.
    m_workLogsClient = std::make_unique<TermWorkLogsClient>(*m_apiClient);
    built(QStringLiteral("TermWorkLogsClient"));
    m_workLogStore = std::make_unique<SqlWorkLogStore>(*m_database);
    built(QStringLiteral("SqlWorkLogStore"));
    m_workLogCipher = std::make_unique<AesGcmVaultCipher>();
    built(QStringLiteral("AesGcmVaultCipher"));
    m_workLogBook = std::make_unique<WorkLogBook>(*m_workLogsClient, *m_workLogStore, *m_workLogCipher);
    built(QStringLiteral("WorkLogBook"));
    // 13. Outputs client (page size 64), output store, cipher, OutputRecorder.
    static_assert(TermOutputsClient::pageSize == 64);
    m_outputsClient = std::make_unique<TermOutputsClient>(*m_apiClient);
    built(QStringLiteral("TermOutputsClient"));
    m_outputStore = std::make_unique<SqlOutputStore>(*m_database);
    built(QStringLiteral("SqlOutputStore"));
    m_outputCipher = std::make_unique<AesGcmVaultCipher>();
    built(QStringLiteral("AesGcmVaultCipher"));
    m_outputRecorder = std::make_unique<OutputRecorder>(*m_outputsClient, *m_outputStore, *m_outputCipher);
    built(QStringLiteral("OutputRecorder"));
    // 14. Sync follower: from here sync, log upload and recording follow the sign-in and the vault.
    followSync(*m_authSession, *m_workLogBook, *m_outputRecorder, *m_settings, *m_itemSync, *m_vaultSession);
    built(QStringLiteral("followSync"));
    // 15. HostBook and SecretBook; masks of the log book and the recorder.
    // 16. Cloudflare client, connection, zone book, DNS request board.
    // 17. Git host-key board.
    // 18. Cloudflare dashboard.
    // 19. AWS client, accounts, EC2 book, SSH-opening store and book.
    // 20. Cloudflare note listener.
    // 21. Tunnel store, tunnel token store, cloudflared runner, this machine's tunnel.
    // 22. Window controls; OAuth "returned" brings the window forward.
    m_windowControls = std::make_unique<MacosWindowControls>(m_engine.messenger());
    built(QStringLiteral("MacosWindowControls"));
    // 23. Preview store, PreviewBook, tunnel request board.
    // 24. Tab layout store and TerminalWorkspace; await restore; SSH openings follow sessions.
    // 25. Port request board.
    // 26. Workspace hosts, SSH connector (10 s, 15 s), prompts, key check, bell.
    // 27. ShellState.
    // 28. AI sessions bridge.
    // 29. WorkBoard.
    // 30. AiStop.
    // 31. Workspace logs, recorder, machine name, active request lookup.
    // 32. Emergency stop listener.
    // 33. Message catalogue ("ko").
    m_localizations = lookupAppLocalizations(QLocale(QLocale::Korean));
    built(QStringLiteral("AppLocalizations"));
    // 34. Notifier and its access watch (which asks once now).
    m_notifier = std::make_unique<MacosNotifier>(*m_engine.messenger());
    built(QStringLiteral("MacosNotifier"));
    m_notifyAccessWatch = std::make_unique<NotifyAccessWatch>(*m_notifier);
    built(QStringLiteral("NotifyAccessWatch"));

    // 35. Notification hooks and the work summary.
    // 36. Menu bar and its state sync.
    m_menuBar = std::make_unique<MacosMenuBar>(*m_engine.messenger());
    built(QStringLiteral("MacosMenuBar"));

    // 37. Notification clicks.
    // 38. MCP transport, paired-agent store, McpHub.
    // 39. McpTools, built exactly once, before the hub starts.
    // 40. Agent names for the workspace; connected-agent listener.
    // 41. Updater start (not awaited); update menu item and update requests.
    // 42. Await McpHub.start().
    // 43. Sign-out follow-up listener, installed last so the restored state does not trigger it.

    // 44. Provide the services and run the root view.
    provideAll();
    // Until the terminal workspace's close guard takes the close requests over, closing the window
    // quits through the ordered shutdown.
    connect(m_windowControls.get(), &WindowControls::closeRequests, this, [this] {
        detach(quitThroughShutdown(m_shutdown.get(), m_windowControls.get()), lcStartup(), QStringLiteral("종료 실패: "));
    });
    showRootView();
    m_started = true;
    Q_EMIT started();
}

void CompositionRoot::provideAll()
{
    // The provided services, outermost first; each later step adds its own entry in table order.
    m_services.provide<WindowControls>(QStringLiteral("WindowControls"), m_windowControls.get(), ProvisionForm::Value);
    // The link opener, the file-drop and the deep-link adapters are made only here; the deep-link
    // adapter tells the runner it is ready as it is made, so links held until now come over.
    m_services.provide<LinkOpener>(QStringLiteral("LinkOpener"), m_linkOpener.get(), ProvisionForm::Value, true);
    m_fileDrops = std::make_unique<MacosFileDrops>(m_engine.messenger());
    built(QStringLiteral("MacosFileDrops"));
    m_services.provide<FileDrops>(QStringLiteral("FileDrops"), m_fileDrops.get(), ProvisionForm::Value, true);
    m_deepLinks = std::make_unique<MacosDeepLinks>(m_engine.messenger());
    built(QStringLiteral("MacosDeepLinks"));
    m_services.provide<DeepLinks>(QStringLiteral("DeepLinks"), m_deepLinks.get(), ProvisionForm::Value, true);
    m_shutdown = std::make_unique<AppShutdown>(buildShutdown());
    m_services.provide<AppShutdown>(QStringLiteral("AppShutdown"), m_shutdown.get(), ProvisionForm::Value, true);
    m_services.provide<VelmarAccountApi>(QStringLiteral("VelmarAccountApi"), m_accountClient.get(), ProvisionForm::Value);
    m_services.provide<NotifyAccessWatch>(QStringLiteral("NotifyAccessWatch"), m_notifyAccessWatch.get(),
                                          ProvisionForm::ChangeNotifying, true);
    m_devicesClient = std::make_unique<TermDevicesClient>(*m_apiClient);
    built(QStringLiteral("TermDevicesClient"));
    m_services.provide<TermDevicesApi>(QStringLiteral("TermDevicesApi"), m_devicesClient.get(), ProvisionForm::Value, true);
    m_services.provide<AuthSession>(QStringLiteral("AuthSession"), m_authSession.get(), ProvisionForm::ChangeNotifying);
    m_services.provide<VaultSession>(QStringLiteral("VaultSession"), m_vaultSession.get(), ProvisionForm::ChangeNotifying);
    m_services.provide<AppSettings>(QStringLiteral("AppSettings"), m_settings.get(), ProvisionForm::ChangeNotifying);
    m_services.provide<ItemSync>(QStringLiteral("ItemSync"), m_itemSync.get(), ProvisionForm::ChangeNotifying);
    m_services.provide<WorkLogBook>(QStringLiteral("WorkLogBook"), m_workLogBook.get(), ProvisionForm::ChangeNotifying, true);
    m_services.provide<OutputRecorder>(QStringLiteral("OutputRecorder"), m_outputRecorder.get(),
                                       ProvisionForm::ChangeNotifying, true);
}

AppShutdown CompositionRoot::buildShutdown()
{
    AppShutdown::Steps steps;
    // stopTunnel: `ThisMacTunnel::stop()` once this machine's tunnel exists.
    // awaitLayoutSave: the terminal workspace's pending layout save once the workspace exists.
    AppSettings *settings = m_settings.get();
    steps.awaitSettingsSave = [settings] { return settings->pendingSave(); };
    LocalDatabase *database = m_database.get();
    steps.closeDatabase = [database] { return database->close(); };
    return AppShutdown::inOrder(std::move(steps));
}

void CompositionRoot::showRootView()
{
    // The root view carries the catalogue and the theme for every page below it.
    auto *root = new VelmarTermApp(m_services);
    const ThemeMode mode = m_settings->themeMode();
    const bool systemDark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    const Brightness brightness =
        mode == ThemeMode::Dark || (mode == ThemeMode::System && systemDark) ? Brightness::Dark : Brightness::Light;
    installAppTermTheme(brightness);
    installTermTheme(root, brightness);
    AppLocalizations::install(root, m_localizations.get());
    m_engine.setRootWidget(root);
    built(QStringLiteral("VelmarTermApp"));
}

CompositionRoot *runVelmarApp(Engine &engine)
{
    auto *root = new CompositionRoot(engine, &engine);
    detach(root->start(), lcStartup(), QStringLiteral("시작 실패: "));
    return root;
}

} // namespace vt
