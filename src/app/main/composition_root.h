#pragma once

#include "app/core/services.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <memory>

namespace vt {

class Engine;
class Clock;
class AppLocalizations;
class SecureStorage;
class KeychainSessionStore;
class MacosMenuBar;
class MacosNotifier;
class NotifyAccessWatch;
class MacosWindowControls;
class UrlLinkOpener;
class MacosFileDrops;
class MacosDeepLinks;
class AppSettings;
class AppShutdown;
class JsonSettingsStore;
class LocalDatabase;
class LinkOpener;
class OAuthLogin;
class SessionStore;
class VelmarApiClient;
class VelmarAccountClient;
class AuthSession;
class AuthTrail;
class TermVaultClient;
class TermDevicesClient;
class FileDeviceVaultStore;
class AesGcmVaultCipher;
class VaultSession;
class TermItemsClient;
class TermEventStream;
class SqlItemStore;
class ItemSync;
class TermWorkLogsClient;
class SqlWorkLogStore;
class WorkLogBook;
class TermOutputsClient;
class SqlOutputStore;
class OutputRecorder;

// Where the account service, its authorization server and the update server are. The build fixes
// them; tests point a root at local stand-ins.
struct ServiceOrigins {
    QUrl account;
    QUrl auth;
    QUrl update;
    static ServiceOrigins fromBuild();
};

// The app library's composition root. Builds every long-lived service exactly once, in a fixed
// order, waits where stored state must come back before later services read it, wires the hooks
// between services, provides the services to the screens and shows the root view. Owns every
// service for the life of the process; nothing is built later on demand and nothing is torn down
// before the shutdown action runs. UI thread only.
class CompositionRoot : public QObject
{
    Q_OBJECT
public:
    explicit CompositionRoot(Engine &engine, QObject *parent = nullptr);
    CompositionRoot(Engine &engine, ServiceOrigins origins, QObject *parent = nullptr);
    ~CompositionRoot() override;

    // Runs start-up to the end: the root view is shown when it returns.
    QCoro::Task<> start();

    const Services &services() const { return m_services; }
    // Names of the services in the order they were built (and of the awaited steps).
    const QStringList &trace() const { return m_trace; }
    bool isStarted() const { return m_started; }

    const QString &supportDir() const { return m_supportDir; }
    AppSettings *settings() const { return m_settings.get(); }
    LocalDatabase *database() const { return m_database.get(); }
    const QString &hostName() const { return m_hostName; }
    // The Korean catalogue shared by the services outside the view tree (notifications, menu bar).
    const AppLocalizations &localizations() const { return *m_localizations; }
    VelmarApiClient *apiClient() const { return m_apiClient.get(); }
    AuthSession *authSession() const { return m_authSession.get(); }
    AuthTrail *authTrail() const { return m_authTrail.get(); }
    VaultSession *vaultSession() const { return m_vaultSession.get(); }
    ItemSync *itemSync() const { return m_itemSync.get(); }
    WorkLogBook *workLogBook() const { return m_workLogBook.get(); }
    OutputRecorder *outputRecorder() const { return m_outputRecorder.get(); }

Q_SIGNALS:
    void started();

private:
    void built(const QString &name) { m_trace.append(name); }
    void provideAll();
    void showRootView();
    AppShutdown buildShutdown();

    Engine &m_engine;
    ServiceOrigins m_origins;
    Services m_services;
    QStringList m_trace;
    bool m_started = false;
    std::unique_ptr<UrlLinkOpener> m_linkOpener;
    std::unique_ptr<OAuthLogin> m_oauthLogin;
    std::unique_ptr<VelmarApiClient> m_apiClient;
    std::unique_ptr<VelmarAccountClient> m_accountClient;
    std::unique_ptr<AuthSession> m_authSession;
    std::unique_ptr<AuthTrail> m_authTrail;
    std::unique_ptr<TermVaultClient> m_vaultClient;
    std::unique_ptr<FileDeviceVaultStore> m_deviceVaultStore;
    std::unique_ptr<AesGcmVaultCipher> m_vaultCipher;
    std::unique_ptr<VaultSession> m_vaultSession;
    std::unique_ptr<TermDevicesClient> m_devicesClient;
    std::unique_ptr<TermItemsClient> m_itemsClient;
    std::unique_ptr<TermEventStream> m_eventStream;
    std::unique_ptr<SqlItemStore> m_itemStore;
    std::unique_ptr<AesGcmVaultCipher> m_itemCipher;
    std::unique_ptr<ItemSync> m_itemSync;

    QString m_hostName;
    QString m_supportDir;
    std::unique_ptr<AppLocalizations> m_localizations;

    std::unique_ptr<SecureStorage> m_secureStorage; // the one instance every store of secrets shares
    std::unique_ptr<KeychainSessionStore> m_sessionStore;

    std::unique_ptr<MacosNotifier> m_notifier;
    std::unique_ptr<NotifyAccessWatch> m_notifyAccessWatch;
    std::unique_ptr<MacosMenuBar> m_menuBar;

    std::unique_ptr<MacosWindowControls> m_windowControls;
    std::unique_ptr<MacosFileDrops> m_fileDrops;
    std::unique_ptr<MacosDeepLinks> m_deepLinks;

    std::unique_ptr<LocalDatabase> m_database;
    std::unique_ptr<JsonSettingsStore> m_settingsStore;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<AppShutdown> m_shutdown;

    std::unique_ptr<TermWorkLogsClient> m_workLogsClient;
    std::unique_ptr<SqlWorkLogStore> m_workLogStore;
    std::unique_ptr<AesGcmVaultCipher> m_workLogCipher;
    std::unique_ptr<WorkLogBook> m_workLogBook;
    std::unique_ptr<TermOutputsClient> m_outputsClient;
    std::unique_ptr<SqlOutputStore> m_outputStore;
    std::unique_ptr<AesGcmVaultCipher> m_outputCipher;
    std::unique_ptr<OutputRecorder> m_outputRecorder;
};

// The app library's entry: builds the composition root inside `engine` and runs start-up. The
// root lives as long as the engine.
CompositionRoot *runVelmarApp(Engine &engine);

} // namespace vt
