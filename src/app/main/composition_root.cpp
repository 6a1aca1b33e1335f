#include "app/main/composition_root.h"

#include "app/core/build_config.h"
#include "data/remote/oauth_login.h"
#include "data/remote/velmar_api_client.h"
#include "domain/async/detached.h"
#include "domain/ports/link_opener.h"
#include "domain/ports/session_store.h"
#include "engine/engine.h"
#include "features/shell/velmar_term_app.h"
#include "platform/paths/app_paths.h"

#include <QDesktopServices>
#include <QLoggingCategory>

namespace vt {

Q_LOGGING_CATEGORY(lcStartup, "app.startup")

namespace {

// Opens the sign-in address in the desktop's browser until the app-wide link opener is wired in here.
class DesktopLinkOpener final : public LinkOpener
{
public:
    QCoro::Task<> open(QUrl uri) override
    {
        QDesktopServices::openUrl(uri);
        co_return;
    }
};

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
}

CompositionRoot::~CompositionRoot() = default;

QCoro::Task<> CompositionRoot::start()
{
    // 1. The engine's bindings (channels, paths) exist before the first view: the engine is built
    //    by the runner before the entry runs.

    // 2. Session store over secure storage.
    m_sessionStore = std::make_unique<InMemorySessionStore>();
    built(QStringLiteral("SessionStore"));

    // 3. OAuth configuration and login.
    const QUrl api = apiBase(m_origins.account);
    OAuthConfig oauth{m_origins.auth, m_origins.auth, api.toString()};
    m_signInOpener = std::make_unique<DesktopLinkOpener>();
    m_oauthLogin = std::make_unique<OAuthLogin>(oauth, *m_signInOpener);
    built(QStringLiteral("OAuthLogin"));

    // 4. Host name, read once; the API client, the account client and the auth session.
    m_hostName = machineHostName();
    built(QStringLiteral("hostName"));
    m_apiClient = std::make_unique<VelmarApiClient>(api, m_hostName, *m_oauthLogin, *m_sessionStore);
    built(QStringLiteral("VelmarApiClient"));

    // 5. Support folder (asked for here and again at step 8, the same folder both times); the
    //    sign-in trail in it.
    m_supportDir = co_await appSupportDirAsync();
    built(QStringLiteral("supportDir"));

    // 6. Await the restored session.
    // 7. Vault client, device vault store, cipher, vault session following the auth session.
    // 8. Local database "velmar_term.sqlite".
    // 9. Settings store and AppSettings; await load.
    // 10. Await the device id into AppSettings.
    // 11. Items client, event stream, item store, cipher, ItemSync.
    // 12. Work-logs client, work-log store, cipher, WorkLogBook.
    // 13. Outputs client (page size 64), output store, cipher, OutputRecorder.
    // 14. Sync follower.
    // 15. HostBook and SecretBook; masks of the log book and the recorder.
    // 16. Cloudflare client, connection, zone book, DNS request board.
    // 17. Git host-key board.
    // 18. Cloudflare dashboard.
    // 19. AWS client, accounts, EC2 book, SSH-opening store and book.
    // 20. Cloudflare note listener.
    // 21. Tunnel store, tunnel token store, cloudflared runner, this machine's tunnel.
    // 22. Window controls; OAuth "returned" brings the window forward.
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
    // 34. Notifier and its access watch.
    // 35. Notification hooks and the work summary.
    // 36. Menu bar and its state sync.
    // 37. Notification clicks.
    // 38. MCP transport, paired-agent store, McpHub.
    // 39. McpTools, built exactly once, before the hub starts.
    // 40. Agent names for the workspace; connected-agent listener.
    // 41. Updater start (not awaited); update menu item and update requests.
    // 42. Await McpHub.start().
    // 43. Sign-out follow-up listener, installed last so the restored state does not trigger it.

    // 44. Provide the services and run the root view.
    provideAll();
    showRootView();
    m_started = true;
    Q_EMIT started();
}

void CompositionRoot::provideAll()
{
    // The provided services, outermost first; each later step adds its own entry in table order.
}

void CompositionRoot::showRootView()
{
    m_engine.setRootWidget(new VelmarTermApp(m_services));
    built(QStringLiteral("VelmarTermApp"));
}

CompositionRoot *runVelmarApp(Engine &engine)
{
    auto *root = new CompositionRoot(engine, &engine);
    detach(root->start(), lcStartup(), QStringLiteral("시작 실패: "));
    return root;
}

} // namespace vt
