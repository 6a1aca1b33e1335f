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
class LinkOpener;
class OAuthLogin;
class SessionStore;
class VelmarApiClient;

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
    const QString &hostName() const { return m_hostName; }
    VelmarApiClient *apiClient() const { return m_apiClient.get(); }

Q_SIGNALS:
    void started();

private:
    void built(const QString &name) { m_trace.append(name); }
    void provideAll();
    void showRootView();

    Engine &m_engine;
    ServiceOrigins m_origins;
    Services m_services;
    QStringList m_trace;
    bool m_started = false;

    std::unique_ptr<SessionStore> m_sessionStore;
    std::unique_ptr<LinkOpener> m_signInOpener;
    std::unique_ptr<OAuthLogin> m_oauthLogin;
    std::unique_ptr<VelmarApiClient> m_apiClient;

    QString m_hostName;
    QString m_supportDir;
};

// The app library's entry: builds the composition root inside `engine` and runs start-up. The
// root lives as long as the engine.
CompositionRoot *runVelmarApp(Engine &engine);

} // namespace vt
