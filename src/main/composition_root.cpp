#include "main/composition_root.h"

#include "app/agents/ai_stop.h"
#include "app/agents/work_board.h"
#include "app/auth/auth_session.h"
#include "app/cloud/aws_accounts.h"
#include "app/cloud/cf_dashboard.h"
#include "app/cloud/cf_zone_book.h"
#include "app/cloud/dns_request_board.h"
#include "app/cloud/ec2_book.h"
#include "app/cloud/port_request_board.h"
#include "app/cloud/ssh_opening_book.h"
#include "app/core/app_shutdown.h"
#include "app/core/local_data_recovery.h"
#include "app/hosts/host_book.h"
#include "app/hosts/secret_book.h"
#include "app/logs/output_recorder.h"
#include "app/logs/work_log_book.h"
#include "app/mcp/mcp_tools.h"
#include "app/notify/notify_access_watch.h"
#include "app/settings/app_settings.h"
#include "app/shell/root_navigator.h"
#include "app/shell/shell_state.h"
#include "app/sync/item_sync.h"
#include "app/terminal/host_key_board.h"
#include "app/terminal/terminal_workspace.h"
#include "app/terminal/workspace_ai_sessions.h"
#include "app/tunnel/cloudflare_connection.h"
#include "app/tunnel/preview_book.h"
#include "app/tunnel/this_machine_tunnel.h"
#include "app/tunnel/tunnel_request_board.h"
#include "app/update/appcast_updater.h"
#include "app/vault/vault_session.h"
#include "data/local/aws_profile_files.h"
#include "data/local/local_database.h"
#include "data/local/ssh_config_files.h"
#include "data/remote/term_devices_client.h"
#include "data/remote/velmar_account_client.h"
#include "data/remote/velmar_api_client.h"
#include "data/secure/secret_service_storage.h"
#include "data/ssh/client_ssh_connector.h"
#include "data/ssh/open_ssh_key_tool.h"
#include "domain/async/await_at_most.h"
#include "domain/async/detached.h"
#include "domain/ports/clock.h"
#include "engine/engine.h"
#include "features/update/update_dialog.h"
#include "l10n/app_localizations.h"
#include "main/account_services.h"
#include "main/agent_services.h"
#include "main/cloud_services.h"
#include "main/desktop_services.h"
#include "main/host_services.h"
#include "main/secret_services.h"
#include "main/startup_hooks.h"
#include "main/sync_services.h"
#include "main/workspace_services.h"
#include "platform/paths/app_paths.h"
#include "platform/runner/runner_deep_links.h"
#include "platform/runner/runner_file_drops.h"
#include "platform/runner/runner_menu_bar.h"
#include "platform/runner/runner_window_controls.h"
#include "platform/system/proc_local_ports.h"
#include "platform/system/xdg_link_opener.h"

#include <QDateTime>
#include <QFileInfo>
#include <QWidget>
#include <qcoro/qcorosignal.h>

namespace vt {

namespace {

QCoro::Task<ExitAnswer> exitAfterShutdown(const AppShutdown *shutdown)
{
    QCoro::Task<> steps = shutdown->run();
    co_await steps;
    co_return ExitAnswer::exit;
}

QCoro::Task<> flushRecordingsForQuit(Clock &clock, OutputRecorder &recorder)
{
    QCoro::Task<> flushing = recorder.flushForQuit();
    QCoro::Task<bool> bounded = awaitAtMost(clock, std::chrono::seconds(3), std::move(flushing));
    const bool inTime = co_await bounded;
    if (!inTime)
        qCWarning(lcStartup).noquote() << QStringLiteral("종료 전 출력 기록을 다 저장하지 못했어요");
}

AppExitHook::Handler shutdownHandler(const AppShutdown *shutdown)
{
    return [shutdown] { return exitAfterShutdown(shutdown); };
}

} // namespace

CompositionRoot::CompositionRoot(Engine &engine, RootViewFactory rootView, QObject *parent)
    : CompositionRoot(engine, std::move(rootView), ServiceOrigins::fromBuild(), parent)
{
}

CompositionRoot::CompositionRoot(Engine &engine, RootViewFactory rootView, ServiceOrigins origins, QObject *parent)
    : CompositionRoot(engine, std::move(rootView), std::move(origins), SystemClock::instance(), parent)
{
}

CompositionRoot::CompositionRoot(Engine &engine, RootViewFactory rootView, ServiceOrigins origins, Clock &clock,
                                 QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_rootView(std::move(rootView))
    , m_foundation(std::make_unique<Foundation>(clock, std::move(origins), engine.messenger()))
    , m_desktop(std::make_unique<DesktopServices>(*m_foundation))
    , m_account(std::make_unique<AccountServices>(*m_foundation))
    , m_sync(std::make_unique<SyncServices>(*m_foundation, *m_account))
    , m_secrets(std::make_unique<SecretServices>(*m_foundation, *m_sync))
    , m_hosts(std::make_unique<HostServices>(*m_foundation, *m_sync))
    , m_cloud(std::make_unique<CloudServices>(*m_foundation, *m_account, *m_sync, *m_hosts))
    , m_workspace(std::make_unique<WorkspaceServices>(*m_foundation))
    , m_agents(std::make_unique<AgentServices>(*m_foundation))
{
}

CompositionRoot::~CompositionRoot()
{
    // The handler reaches the shutdown, which goes with the root.
    if (m_exitHandler) {
        m_engine.removeExitHandler(m_exitHandler);
        m_engine.setUnaskedExit({});
    }
}

QCoro::Task<> CompositionRoot::start()
{
    Foundation &foundation = *m_foundation;
    DesktopServices &desktop = *m_desktop;
    AccountServices &account = *m_account;
    SyncServices &sync = *m_sync;
    HostServices &hosts = *m_hosts;
    CloudServices &cloud = *m_cloud;
    WorkspaceServices &workspace = *m_workspace;
    AgentServices &agents = *m_agents;
    m_hooks = std::make_unique<StartupHooks>(
        StartupHooks::Areas{foundation, desktop, account, sync, *m_secrets, hosts, cloud, workspace, agents}, rootNavigatorKey());
    StartupHooks &hooks = *m_hooks;

    // 1. The engine's bindings (channels, paths) exist before the first view: the engine is built
    //    by the runner before the entry runs.
    // 2. Session store over secure storage.
    foundation.useSecureStorage(std::make_unique<SecretServiceStorage>());
    account.buildSessionStore();
    // 3. OAuth configuration and login.
    desktop.buildLinkOpener();
    account.buildLogin(*desktop.linkOpener);
    // 4. Host name, read once; the API client, the account client and the auth session.
    foundation.readHostName();
    account.buildClients();
    // 5. Support folder (asked for here and again at step 8, the same folder both times); the
    //    sign-in trail in it.
    auto findingSupportDir = foundation.findSupportDir();
    co_await findingSupportDir;
    account.buildTrail();
    // 6. Await the restored session: it is back before anything that follows the sign-in exists.
    //    Without a Secret Service the session reads as signed out (no plain-file fallback).
    auto restoring = account.auth->restore();
    co_await restoring;
    // 7. Vault client, device vault store, cipher, vault session following the auth session.
    account.buildVault();
    // 8. Local database "velmar_term.sqlite", opened (checked, created or upgraded) in the
    //    background while the settings load; awaited before the first store is built.
    auto askingSupportDir = appSupportDirAsync();
    const QString supportDir = co_await askingSupportDir;
    foundation.buildDatabase(supportDir);
    QCoro::Task<> openingDatabase = foundation.database->open();
    // 9. Settings store and AppSettings; await load.
    foundation.buildSettings();
    auto loadingSettings = foundation.settings->load();
    co_await loadingSettings;
    // 10. Await the device id into AppSettings.
    auto adoptingDevice = account.adoptDeviceId(*foundation.settings);
    co_await adoptingDevice;
    // The opening's outcome: a damaged file waits here on its page until the person starts fresh;
    // any other failure stays with the database, and start-up goes on with empty state.
    auto settling = settleDatabase(std::move(openingDatabase));
    co_await settling;
    // 11. Items client, event stream, item store, cipher, ItemSync.
    sync.buildItemSync();
    // 12. Work-logs client, work-log store, cipher, WorkLogBook.
    sync.buildWorkLogBook();
    // 13. Outputs client (page size 64), output store, cipher, OutputRecorder.
    sync.buildOutputRecorder();
    // 14. Sync follower: from here sync, log upload and recording follow the sign-in and the vault.
    sync.follow();
    // 15. HostBook and SecretBook; masks of the log book and the recorder.
    hosts.buildBooks();
    m_secrets->buildSecretBook();
    // 16. Cloudflare client, connection, zone book, DNS request board.
    cloud.buildCloudflare();
    // 17. Git host-key board.
    workspace.buildHostKeyBoard();
    // 18. Cloudflare dashboard.
    cloud.buildDashboard();
    // 19. AWS client, accounts, EC2 book, SSH-opening store and book.
    cloud.buildAws();
    // 20. Cloudflare note listener.
    hooks.followCloudflare();
    // 21. Tunnel store, tunnel token store, cloudflared runner, this machine's tunnel.
    cloud.buildTunnel();
    // 22. Window controls; OAuth "returned" brings the window forward.
    desktop.buildWindowControls();
    hooks.bringWindowOnReturn();
    // 23. Preview store, PreviewBook, tunnel request board.
    cloud.buildPreviews();
    // 24. Tab layout store and TerminalWorkspace; await restore; SSH openings follow sessions.
    workspace.buildWorkspace();
    auto restoringTabs = workspace.workspace->restore();
    co_await restoringTabs;
    hooks.openingsFollowSessions();
    // 25. Port request board, its retry and group pick; it follows the panes.
    cloud.buildPortRequests();
    hooks.portRequestsFollowPanes();
    // 26. Workspace hosts, SSH connector (10 s, 15 s), prompts, key check, ssh-agent, bell.
    workspace.buildSsh(rootNavigatorKey());
    hosts.buildKeyTool();
    hosts.buildSshAgent();
    hooks.equipWorkspace();
    // 27. ShellState.
    desktop.buildShellState();
    // 28. AI sessions bridge.
    workspace.buildAiSessions();
    // 29. WorkBoard with the default minutes; its log book and host names.
    agents.buildWorkBoard([&hooks] { return hooks.workDefaultMinutes(); });
    hooks.nameWorkHosts();
    // 30. AiStop.
    agents.buildStop();
    agents.stop->logs = sync.logs.get();
    // 31. Workspace logs, recorder, machine name, active request lookup.
    hooks.connectWorkspaceToWork();
    // 32. Emergency stop listener.
    hooks.stopRunningOnStop();
    // 33. Message catalogue ("ko").
    desktop.buildLocalizations();
    // 34. Notifier and its access watch (which asks once now).
    desktop.buildNotifier();
    // 35. Notification hooks and the work summary.
    hooks.installNotifications();
    // 36. Menu bar and its state sync.
    desktop.buildMenuBar();
    cloud.buildMenuBarSync(
        *desktop.localizations, *desktop.menuBar, *desktop.windowControls,
        [&hooks](bool cloudflare) { hooks.openTunnel(cloudflare); },
        [&hooks](const QString &previewId) { hooks.turnOnPreview(previewId); });
    // 37. Notification clicks.
    hooks.openPanelOnClick();
    // 38. MCP transport, paired-agent store, McpHub.
    agents.buildHub([&hooks] { return hooks.hubState(); }, rootNavigatorKey());
    agents.hub->logs = sync.logs.get();
    // 39. McpTools, built exactly once, before the hub starts.
    agents.buildTools(
        *hosts.hosts, *workspace.aiSessions, [&hooks] { return hooks.localGrade(); },
        [&hooks] { return hooks.rules(); }, [&hooks] { return hooks.workDefaultMinutes(); });
    hooks.equipTools();
    // 40. Agent names for the workspace; connected-agent listener.
    hooks.followAgents();
    // 41. Updater start (not awaited); update menu item and update requests.
    desktop.buildUpdater(rootNavigatorKey());
    hooks.startUpdater();
    // 42. Await McpHub.start(): the runner opens the MCP socket before the first view.
    auto startingHub = agents.hub->start();
    co_await startingHub;
    // 43. Sign-out follow-up listener, installed last so the restored state does not trigger it.
    hooks.followSignOut();

    // 44. Provide the services and run the root view.
    provideAll();
    // Every exit request runs the ordered shutdown unasked; the shell's quit guard asks first.
    m_services.lend<AppExitHook>(&m_engine);
    // Screens that keep time (the EC2 tab's refresh) read the one clock.
    m_services.lend<Clock>(&m_foundation->clock);
    // For the sync status: why the local file refuses writes, whichever store met it.
    m_services.lend<LocalDatabase>(m_foundation->database.get());
    m_exitHandler = m_engine.addExitHandler(shutdownHandler(m_shutdown.get()));
    // A signal from the system (the session ends, a service manager stops the app) runs the same
    // shutdown without the quit guard's question: nobody is there to answer it.
    m_engine.setUnaskedExit(shutdownHandler(m_shutdown.get()));
    showRootView();
    // An update answer that came before the first view shows over it now.
    desktop.updateNotices->showPending();
    m_started = true;
    Q_EMIT started();
}

QCoro::Task<> CompositionRoot::settleDatabase(QCoro::Task<> opening)
{
    std::exception_ptr failure;
    try {
        co_await opening;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    const QString reason = describeException(failure);
    bool damaged = false;
    try {
        std::rethrow_exception(failure);
    } catch (const DatabaseError &e) {
        damaged = e.damagedFile();
    } catch (...) {
    }
    qCWarning(lcStartup).noquote() << QStringLiteral("데이터베이스 열기 실패: ") + reason;
    if (!damaged || !m_localDataView)
        co_return;
    Foundation &foundation = *m_foundation;
    const QString file = foundation.database->path();
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(foundation.clock.now().millis());
    m_recovery = std::make_unique<LocalDataRecovery>(file, LocalDatabase::keptPathFor(file, now), reason);
    auto choosing = qCoro(m_recovery.get(), &LocalDataRecovery::freshStarted);
    m_engine.setRootWidget(m_localDataView(*m_recovery, *foundation.settings));
    co_await choosing;
    // No store holds the failed database yet: a new one takes its place at the same path.
    foundation.buildDatabase(QFileInfo(file).absolutePath());
    auto reopening = foundation.database->open();
    try {
        co_await reopening;
    } catch (...) {
        qCWarning(lcStartup).noquote() << QStringLiteral("새 데이터베이스 열기 실패: ")
                                                        + describeException(std::current_exception());
    }
}

void CompositionRoot::provideAll()
{
    DesktopServices &desktop = *m_desktop;
    AccountServices &account = *m_account;
    SyncServices &sync = *m_sync;
    HostServices &hosts = *m_hosts;
    CloudServices &cloud = *m_cloud;
    WorkspaceServices &workspace = *m_workspace;
    AgentServices &agents = *m_agents;
    constexpr ProvisionForm value = ProvisionForm::value;
    constexpr ProvisionForm notifying = ProvisionForm::changeNotifying;
    constexpr bool optional = true;
    // The provided services in the table's order, outermost first.
    m_services.provide<WindowControls>(QStringLiteral("WindowControls"), desktop.windowControls.get(), value);
    m_services.provide<LinkOpener>(QStringLiteral("LinkOpener"), desktop.linkOpener.get(), value, optional);
    desktop.buildFileDrops();
    m_services.provide<FileDrops>(QStringLiteral("FileDrops"), desktop.fileDrops.get(), value, optional);
    desktop.buildDeepLinks();
    m_services.provide<DeepLinks>(QStringLiteral("DeepLinks"), desktop.deepLinks.get(), value, optional);
    m_shutdown = std::make_unique<AppShutdown>(buildShutdown());
    m_services.provide<AppShutdown>(QStringLiteral("AppShutdown"), m_shutdown.get(), value, optional);
    m_services.provide<VelmarAccountApi>(QStringLiteral("VelmarAccountApi"), account.accountClient.get(), value);
    m_services.provide<AppUpdater>(QStringLiteral("AppUpdater"), desktop.updater.get(), value, optional);
    m_services.provide<NotifyAccessWatch>(QStringLiteral("NotifyAccessWatch"), desktop.notifyAccessWatch.get(),
                                                         notifying, optional);
    // Screens ask it whether a system tray is there to bring a hidden window back.
    m_services.lend<MenuBar>(desktop.menuBar.get());
    account.buildDevicesClient();
    m_services.provide<TermDevicesApi>(QStringLiteral("TermDevicesApi"), account.devicesClient.get(), value, optional);
    m_services.provide<AuthSession>(QStringLiteral("AuthSession"), account.auth.get(), notifying);
    m_services.provide<VaultSession>(QStringLiteral("VaultSession"), account.vault.get(), notifying);
    m_services.provide<AppSettings>(QStringLiteral("AppSettings"), m_foundation->settings.get(), notifying);
    m_services.provide<ItemSync>(QStringLiteral("ItemSync"), sync.items.get(), notifying);
    m_services.provide<HostBook>(QStringLiteral("HostBook"), hosts.hosts.get(), notifying);
    m_services.provide<SecretBook>(QStringLiteral("SecretBook"), m_secrets->secrets.get(), notifying);
    m_services.provide<CloudflareConnection>(QStringLiteral("CloudflareConnection"), cloud.cloudflare.get(), notifying);
    m_services.provide<AwsAccounts>(QStringLiteral("AwsAccounts"), cloud.awsAccounts.get(), notifying);
    m_services.provide<Ec2Book>(QStringLiteral("Ec2Book"), cloud.ec2.get(), notifying);
    m_services.provide<CfZoneBook>(QStringLiteral("CfZoneBook"), cloud.zones.get(), notifying);
    m_services.provide<CfDashboard>(QStringLiteral("CfDashboard"), cloud.dashboard.get(), notifying);
    m_services.provide<SshOpeningBook>(QStringLiteral("SshOpeningBook"), cloud.openings.get(), notifying);
    cloud.openingsPort = std::make_unique<BookSshOpenings>(*cloud.openings, localizations());
    m_services.lend<SshOpenings>(cloud.openingsPort.get());
    m_services.provide<PortRequestBoard>(QStringLiteral("PortRequestBoard"), cloud.portRequests.get(), notifying,
                                                        optional);
    m_services.provide<DnsRequestBoard>(QStringLiteral("DnsRequestBoard"), cloud.dnsRequests.get(), notifying,
                                                       optional);
    m_services.provide<HostKeyBoard>(QStringLiteral("HostKeyBoard"), workspace.hostKeys.get(), notifying, optional);
    m_services.provide<TunnelRequestBoard>(QStringLiteral("TunnelRequestBoard"), cloud.tunnelRequests.get(), notifying,
                                                          optional);
    cloud.buildProfileFiles();
    m_services.provide<AwsProfileSource>(QStringLiteral("AwsProfileSource"), cloud.profileFiles.get(), value);
    m_services.provide<ThisMachineTunnel>(QStringLiteral("ThisMachineTunnel"), cloud.tunnel.get(), notifying);
    m_services.provide<PreviewBook>(QStringLiteral("PreviewBook"), cloud.previews.get(), notifying);
    cloud.buildLocalPorts();
    m_services.provide<LocalPorts>(QStringLiteral("LocalPorts"), cloud.localPorts.get(), value, optional);
    m_services.provide<SshKeyTool>(QStringLiteral("SshKeyTool"), hosts.keyTool.get(), value);
    hosts.buildSshConfig();
    m_services.provide<SshConfigSource>(QStringLiteral("SshConfigSource"), hosts.sshConfig.get(), value, optional);
    m_services.provide<ShellState>(QStringLiteral("ShellState"), desktop.shellState.get(), notifying);
    m_services.provide<McpHub>(QStringLiteral("McpHub"), agents.hub.get(), notifying);
    m_services.provide<WorkBoard>(QStringLiteral("WorkBoard"), agents.work.get(), notifying, optional);
    m_services.provide<AiStop>(QStringLiteral("AiStop"), agents.stop.get(), notifying, optional);
    m_services.provide<WorkLogBook>(QStringLiteral("WorkLogBook"), sync.logs.get(), notifying, optional);
    m_services.provide<OutputRecorder>(QStringLiteral("OutputRecorder"), sync.recorder.get(), notifying, optional);
    m_services.provide<TerminalWorkspace>(QStringLiteral("TerminalWorkspace"), workspace.workspace.get(), notifying);
}

AppShutdown CompositionRoot::buildShutdown()
{
    AppShutdown::Steps steps;
    ThisMachineTunnel *tunnel = m_cloud->tunnel.get();
    steps.stopTunnel = [tunnel] { return tunnel->stop(); };
    // Output of the last seconds waits for a quiet delay before it is recorded; at a quit it would
    // be lost with the process. An upload pass ahead of it on the recorder's chain is given at most
    // a few seconds: quitting never hangs on the network.
    OutputRecorder *recorder = m_sync->recorder.get();
    Clock *clock = &m_foundation->clock;
    steps.flushRecordings = [recorder, clock]() -> QCoro::Task<> {
        return flushRecordingsForQuit(*clock, *recorder);
    };
    TerminalWorkspace *workspace = m_workspace->workspace.get();
    steps.awaitLayoutSave = [workspace] { return workspace->pendingSave(); };
    AppSettings *settings = m_foundation->settings.get();
    steps.awaitSettingsSave = [settings] { return settings->pendingSave(); };
    LocalDatabase *database = m_foundation->database.get();
    steps.closeDatabase = [database] { return database->close(); };
    return AppShutdown::inOrder(std::move(steps));
}

void CompositionRoot::showRootView()
{
    // The root view installs its own catalogue and theme and follows the theme-mode setting.
    m_engine.setRootWidget(m_rootView(m_services));
    m_foundation->trace.built(QStringLiteral("VelmarTermApp"));
}

AppSettings *CompositionRoot::settings() const
{
    return m_foundation->settings.get();
}
LocalDatabase *CompositionRoot::database() const
{
    return m_foundation->database.get();
}
const AppLocalizations &CompositionRoot::localizations() const
{
    return *m_desktop->localizations;
}
VelmarApiClient *CompositionRoot::apiClient() const
{
    return m_account->api.get();
}
AuthSession *CompositionRoot::authSession() const
{
    return m_account->auth.get();
}
AuthTrail *CompositionRoot::authTrail() const
{
    return m_account->trail.get();
}
VaultSession *CompositionRoot::vaultSession() const
{
    return m_account->vault.get();
}
ItemSync *CompositionRoot::itemSync() const
{
    return m_sync->items.get();
}
WorkLogBook *CompositionRoot::workLogBook() const
{
    return m_sync->logs.get();
}
OutputRecorder *CompositionRoot::outputRecorder() const
{
    return m_sync->recorder.get();
}
SecretBook *CompositionRoot::secretBook() const
{
    return m_secrets->secrets.get();
}
McpTools *CompositionRoot::mcpTools() const
{
    return m_agents->tools.get();
}
DialogUpdateNotices *CompositionRoot::updateNotices() const
{
    return m_desktop->updateNotices.get();
}

CompositionRoot *runVelmarApp(Engine &engine, RootViewFactory rootView, LocalDataViewFactory localDataView)
{
    auto *root = new CompositionRoot(engine, std::move(rootView), &engine);
    root->setLocalDataView(std::move(localDataView));
    detach(root->start(), lcStartup(), QStringLiteral("시작 실패: "));
    return root;
}

} // namespace vt
