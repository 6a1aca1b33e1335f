#pragma once

#include "app/core/services.h"
#include "main/foundation.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QWidget;

namespace vt {

class Engine;
class AppLocalizations;
class AppSettings;
class AppShutdown;
class LocalDatabase;
class LocalDataRecovery;
class VelmarApiClient;
class AuthSession;
class AuthTrail;
class VaultSession;
class ItemSync;
class WorkLogBook;
class OutputRecorder;
class SecretBook;
class Clock;
class McpTools;
class DialogUpdateNotices;
class StartupHooks;
struct AccountServices;
struct SyncServices;
struct SecretServices;
struct DesktopServices;
struct HostServices;
struct CloudServices;
struct WorkspaceServices;
struct AgentServices;

// Makes the root view over the provided services; the runner hands in the app's own.
using RootViewFactory = std::function<QWidget *(const Services &)>;
// Makes the page shown in place of everything while this machine's database file cannot be read
// (the settings are loaded by then, for the look).
using LocalDataViewFactory = std::function<QWidget *(LocalDataRecovery &, const AppSettings &)>;

// The app library's composition root: sequences the start-up steps. Each area (foundation,
// desktop, account, sync, hosts, cloud, workspace, agents) builds and owns its services; the root
// runs their steps in a fixed order, waits where stored state must come back before later services
// read it, installs the hooks between the areas at their steps, provides the services to the
// screens and shows the root view. Everything lives for the life of the process;
// nothing is built later on demand and nothing is torn down before the shutdown action runs.
// UI thread only.
class CompositionRoot : public QObject
{
    Q_OBJECT
public:
    CompositionRoot(Engine &engine, RootViewFactory rootView, QObject *parent = nullptr);
    CompositionRoot(Engine &engine, RootViewFactory rootView, ServiceOrigins origins, QObject *parent = nullptr);
    // With `clock` in place of the wall clock (tests); it must outlive the root.
    CompositionRoot(Engine &engine, RootViewFactory rootView, ServiceOrigins origins, Clock &clock,
                    QObject *parent = nullptr);
    ~CompositionRoot() override;

    // Runs start-up to the end: the root view is shown when it returns.
    QCoro::Task<> start();
    // The page for a damaged database file; without one such a file is left in place and every
    // statement fails (start-up goes on with empty state). Set before `start`.
    void setLocalDataView(LocalDataViewFactory view) { m_localDataView = std::move(view); }
    // The damaged file's way out while its page shows (and after); null when the file was sound.
    LocalDataRecovery *localDataRecovery() const { return m_recovery.get(); }

    const Services &services() const { return m_services; }
    // Names of the services in the order they were built (and of the awaited steps).
    const QStringList &trace() const { return m_foundation->trace.names(); }
    bool isStarted() const { return m_started; }

    const QString &supportDir() const { return m_foundation->supportDir; }
    AppSettings *settings() const;
    LocalDatabase *database() const;
    const QString &hostName() const { return m_foundation->hostName; }
    // The Korean catalogue shared by the services outside the view tree (notifications, menu bar).
    const AppLocalizations &localizations() const;
    VelmarApiClient *apiClient() const;
    AuthSession *authSession() const;
    AuthTrail *authTrail() const;
    VaultSession *vaultSession() const;
    ItemSync *itemSync() const;
    WorkLogBook *workLogBook() const;
    OutputRecorder *outputRecorder() const;
    SecretBook *secretBook() const;
    // Not provided to the screens: reached here by tests.
    McpTools *mcpTools() const;
    DialogUpdateNotices *updateNotices() const;
    StartupHooks *hooks() const { return m_hooks.get(); }

Q_SIGNALS:
    void started();

private:
    // Waits for the database's opening; a damaged file waits on its page for a fresh start.
    QCoro::Task<> settleDatabase(QCoro::Task<> opening);
    void provideAll();
    void showRootView();
    AppShutdown buildShutdown();

    Engine &m_engine;
    RootViewFactory m_rootView;
    LocalDataViewFactory m_localDataView;
    Services m_services;
    bool m_started = false;
    int m_exitHandler = 0;
    // Declared in build order, so they are torn down users first.
    std::unique_ptr<Foundation> m_foundation;
    // Made as start-up begins; the areas hold hooks of it, so it goes after them.
    std::unique_ptr<StartupHooks> m_hooks;
    std::unique_ptr<DesktopServices> m_desktop;
    std::unique_ptr<AccountServices> m_account;
    std::unique_ptr<SyncServices> m_sync;
    std::unique_ptr<SecretServices> m_secrets;
    std::unique_ptr<HostServices> m_hosts;
    std::unique_ptr<CloudServices> m_cloud;
    std::unique_ptr<WorkspaceServices> m_workspace;
    std::unique_ptr<AgentServices> m_agents;
    std::unique_ptr<AppShutdown> m_shutdown;
    std::unique_ptr<LocalDataRecovery> m_recovery;
};

// The app library's entry: builds the composition root inside `engine` and runs start-up. The
// root lives as long as the engine.
CompositionRoot *runVelmarApp(Engine &engine, RootViewFactory rootView, LocalDataViewFactory localDataView = {});

} // namespace vt
