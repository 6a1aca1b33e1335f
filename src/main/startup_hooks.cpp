/*
 * Wires the areas of the app to each other once their services exist, so that no area has to know
 * another directly. Most methods run once at a start-up step and either connect a signal or fill a
 * hook; the work then happens later, when a board, session or setting changes. Two paths are
 * shared: request boards lead through one summary into the shell state, and notices go through
 * post to the runner's notifier, whose clicks come back in openPanelOnClick. Pointers are mostly
 * read when a method runs, so the services it names must be built by then.
 */
#include "main/startup_hooks.h"

#include "app/agents/ai_stop.h"
#include "app/agents/work_board.h"
#include "app/auth/auth_session.h"
#include "app/cloud/dns_request_board.h"
#include "app/cloud/ec2_book.h"
#include "app/cloud/port_request_board.h"
#include "app/cloud/ssh_opening_book.h"
#include "app/hosts/host_book.h"
#include "app/logs/output_recorder.h"
#include "app/logs/work_log_book.h"
#include "app/mcp/mcp_tools.h"
#include "app/notify/notify_access_watch.h"
#include "app/settings/app_settings.h"
#include "app/shell/root_navigator.h"
#include "app/shell/shell_state.h"
#include "app/terminal/host_key_board.h"
#include "app/terminal/terminal_workspace.h"
#include "app/terminal/workspace_ai_sessions.h"
#include "app/tunnel/cloudflare_connection.h"
#include "app/tunnel/preview_book.h"
#include "app/tunnel/tunnel_request_board.h"
#include "app/update/appcast_updater.h"
#include "app/vault/vault_session.h"
#include "data/local/io_local_files.h"
#include "data/remote/oauth_login.h"
#include "data/ssh/client_ssh_connector.h"
#include "data/ssh/open_ssh_key_tool.h"
#include "data/ssh/socket_ssh_agent.h"
#include "domain/async/detached.h"
#include "domain/models/work_log_event.h"
#include "features/cloud/ec2_dialogs.h"
#include "features/cloud/previews_tab.h"
#include "l10n/app_localizations.h"
#include "main/account_services.h"
#include "main/agent_services.h"
#include "main/cloud_services.h"
#include "main/desktop_services.h"
#include "main/foundation.h"
#include "main/host_services.h"
#include "main/secret_services.h"
#include "main/sync_services.h"
#include "main/workspace_services.h"
#include "platform/runner/runner_notifier.h"
#include "platform/runner/runner_window_controls.h"
#include "ui/kit/term_button.h"

#include <QApplication>
#include <QPointer>
#include <QUrl>

#include <algorithm>

namespace vt {

namespace {

const QString kUpdateFailed = QStringLiteral("업데이트 확인 못 함: ");
const QString kListenerFailed = QStringLiteral("후속 동작 실패: ");
// The id of a program's notice: its pane's session id and this.
const QString kNoticeSuffix = QStringLiteral("-notice");

// Posts, then hands the reply to the access watch (which writes the debug line and refreshes
// after a denial). Both outlive every post in the app; a test root may go first.
QCoro::Task<> postAndNote(QPointer<Notifier> notifier, QPointer<NotifyAccessWatch> watch, QString id, QString title,
                          QString body)
{
    // The pointer is guarded, so a notifier that is already destroyed means no post and no reply
    // to note.
    if (!notifier)
        co_return;
    // The title and body are moved away, but the id is kept because the watch needs it after the
    // wait.
    auto posting = notifier->post(id, std::move(title), std::move(body));
    const QString reply = co_await posting;
    if (watch)
        watch->noteReply(id, reply);
}

// The security-group dialog over the mounted root view; none without a view to show it in.
QCoro::Task<std::optional<QString>> pickGroupOverRoot(RootNavigatorKey *navigator, QString name,
                                                      QMap<QString, QString> groups)
{
    // Both the navigator and its view can be absent; either case gives an empty answer without
    // asking.
    RootNavigator *root = navigator->current();
    QWidget *view = root ? root->view() : nullptr;
    if (!view)
        co_return std::nullopt;
    auto picking = pickSecurityGroup(view, std::move(name), std::move(groups));
    const std::optional<QString> picked = co_await picking;
    co_return picked;
}

// The arguments are taken by value because the coroutine outlives the call that started it. A
// missing window skips only the showing; the navigation still happens.
QCoro::Task<> showThenGo(QPointer<WindowControls> window, RootNavigatorKey *navigator, QString location)
{
    if (window) {
        auto showing = window->show();
        co_await showing;
    }
    // Looked up after the wait rather than before it, so a root that was mounted or removed
    // meanwhile is seen.
    if (RootNavigator *root = navigator->current())
        root->go(QUrl(location));
}

// The menu bar's turn-on while the public warning is still due: the window comes up on the
// previews tab and the warning asks over it, as the tab's own switch would.
QCoro::Task<> turnOnOverTunnelTab(QPointer<WindowControls> window, RootNavigatorKey *navigator, AppSettings *settings,
                                  PreviewBook *previews, Preview preview)
{
    // The navigation has to finish first, since the warning needs a mounted view to sit on.
    // Without a view afterwards the preview stays as it was.
    auto going = showThenGo(window, navigator, QStringLiteral("/cloud?tab=tunnel"));
    co_await going;
    RootNavigator *root = navigator->current();
    QWidget *view = root ? root->view() : nullptr;
    if (!view)
        co_return;
    auto turningOn = turnOnPreview(view, settings, *previews, std::move(preview));
    co_await turningOn;
}

} // namespace

StartupHooks::StartupHooks(Areas areas, RootNavigatorKey &navigator)
    : m_areas(areas)
    , m_navigator(navigator)
{
}

// A location asked for while no root is mounted is dropped, not kept for later.
void StartupHooks::goTo(const QString &location)
{
    if (RootNavigator *root = m_navigator.current())
        root->go(QUrl(location));
}

// Acts on changes only: the connection's state at the time of this call is not copied into the
// settings. The settings object is the context, so its destruction also ends the listening.
void StartupHooks::followCloudflare()
{
    CloudflareConnection *connection = m_areas.cloud.cloudflare.get();
    AppSettings *settings = m_areas.foundation.settings.get();
    QObject::connect(connection, &CloudflareConnection::changed, settings,
                     guarded(lcStartup(), kListenerFailed,
                             [connection, settings] { settings->noteCloudflare(connection->connected()); }));
}

void StartupHooks::bringWindowOnReturn()
{
    // Nothing waits for the window to come up, so the task is detached with a text for its
    // failure.
    WindowControls *window = m_areas.desktop.windowControls.get();
    QObject::connect(m_areas.account.login.get(), &OAuthLogin::returned, window,
                     [window] { detach(window->show(), lcStartup(), QStringLiteral("창 앞으로 가져오기 실패: ")); });
}

// Tells the opening book which hosts still have a live session, worked out afresh at each
// workspace change. The book is captured as a bare pointer and must outlive the workspace; the
// composition root's member order, with the cloud area declared before the workspace, provides for
// that.
void StartupHooks::openingsFollowSessions()
{
    TerminalWorkspace *workspace = m_areas.workspace.workspace.get();
    SshOpeningBook *openings = m_areas.cloud.openings.get();
    QObject::connect(workspace, &TerminalWorkspace::changed, workspace,
                     guarded(lcStartup(), kListenerFailed, [workspace, openings] {
                         // A host counts while at least one of its panes has a session that has
                         // not ended. With two panes on host A, one ended and one running, A stays
                         // in the set; when the second ends too, A is left out. Panes without a
                         // host id or a session add nothing.
                         QSet<QString> hosts;
                         for (const std::shared_ptr<PaneLeaf> &pane : workspace->panes()) {
                             if (pane->hostId && pane->session && pane->session->state() != SessionState::ended)
                                 hosts.insert(*pane->hostId);
                         }
                         openings->followSessions(hosts);
                     }));
}

// Links port requests and panes both ways: an opened port reconnects its pane, and pane changes
// tell the board which sessions are still waiting for a port.
void StartupHooks::portRequestsFollowPanes()
{
    TerminalWorkspace *workspace = m_areas.workspace.workspace.get();
    PortRequestBoard *ports = m_areas.cloud.portRequests.get();
    // The pane may have been closed while the request was open; the lookup by id then gives null
    // and nothing is reconnected.
    ports->onOpened = [workspace](const QString &sessionId) {
        if (const std::shared_ptr<PaneLeaf> pane = workspace->paneById(sessionId))
            workspace->connect(pane);
    };
    RootNavigatorKey *navigator = &m_navigator;
    // The hook captures the navigator key, not its current root, so the dialog goes over whichever
    // root is mounted when the question comes.
    ports->pickGroup = [navigator](QString name, QMap<QString, QString> groups) {
        return pickGroupOverRoot(navigator, std::move(name), std::move(groups));
    };
    QObject::connect(workspace, &TerminalWorkspace::changed, ports,
                     guarded(lcStartup(), kListenerFailed, [workspace, ports] {
                         // Ended alone is not enough: a session that ended for another reason than
                         // an unreachable host is left out of the set, and so is one that is
                         // connecting again.
                         QSet<QString> unreachable;
                         for (const std::shared_ptr<PaneLeaf> &pane : workspace->panes()) {
                             if (pane->session && pane->session->state() == SessionState::ended
                                 && pane->session->failure() == SshFailure::unreachable)
                                 unreachable.insert(pane->sessionId);
                         }
                         ports->retain(unreachable);
                     }));
}

// Hands the hosts area to the workspace as bare pointers taken now. The host book, key tool and
// agent steps must have run before, or the workspace is given null for them.
void StartupHooks::equipWorkspace()
{
    TerminalWorkspace &workspace = *m_areas.workspace.workspace;
    workspace.setHosts(m_areas.hosts.hosts.get());
    OpenSshKeyTool *keys = m_areas.hosts.keyTool.get();
    workspace.isEncryptedHook = [keys](const QString &key) { return keys->isEncrypted(key); };
    workspace.agentKeys = m_areas.hosts.sshAgent.get();
    workspace.onBellSound = [] { QApplication::beep(); };
}

// The board asks for a host's name through the hook at the time it needs it, so a renamed host
// shows its present name.
void StartupHooks::nameWorkHosts()
{
    WorkBoard &work = *m_areas.agents.work;
    work.logs = m_areas.sync.logs.get();
    work.hostName = [this](const QString &hostId) { return workHostName(hostId); };
}

QString StartupHooks::workHostName(const QString &hostId) const
{
    // "local" is a reserved id for this machine and is answered before the host book is asked.
    if (hostId == QLatin1String("local"))
        return localHostName();
    if (const std::optional<Host> host = m_areas.hosts.hosts->host(hostId))
        return host->name;
    // A host that the book does not hold is shown by its id, so the caller still gets a text that
    // identifies it.
    return hostId;
}

// Gives the workspace what it needs to attribute its records. The host name is taken at this step,
// so readHostName has to come earlier, and the request lookup runs anew at each call.
void StartupHooks::connectWorkspaceToWork()
{
    TerminalWorkspace &workspace = *m_areas.workspace.workspace;
    workspace.logs = m_areas.sync.logs.get();
    workspace.recorder = m_areas.sync.recorder.get();
    workspace.deviceName = m_areas.foundation.hostName;
    workspace.requestIdFor = [this](const QString &agentId, const QString &hostId) {
        return activeRequestFor(agentId, hostId);
    };
}

// Returns the first active request that belongs to this agent and covers this host. If two of them
// cover the same host, the one that comes first in active() is used; with none the result is
// empty.
std::optional<QString> StartupHooks::activeRequestFor(const QString &agentId, const QString &hostId) const
{
    for (const WorkRequest *request : m_areas.agents.work->active()) {
        if (request->aiClientId == agentId && request->covers(hostId))
            return request->id;
    }
    return std::nullopt;
}

void StartupHooks::stopRunningOnStop()
{
    AiStop *stop = m_areas.agents.stop.get();
    // The area is captured instead of its tools pointer, which is still null when this hook is
    // installed; the listener reads the pointer at each change. Each further change while the stop
    // is on calls killRunning again.
    AgentServices *agents = &m_areas.agents;
    QObject::connect(stop, &AiStop::changed, stop, guarded(lcStartup(), kListenerFailed, [stop, agents] {
                         // The tools come later in start-up; before them nothing runs.
                         if (stop->stopped() && agents->tools)
                             agents->tools->killRunning();
                     }));
}

// Starts the post and returns at once. The bare pointers become guarded ones in the coroutine's
// parameters, which is what lets it notice a destroyed notifier or watch.
void StartupHooks::post(const QString &id, const QString &title, const QString &body)
{
    detach(postAndNote(m_areas.desktop.notifier.get(), m_areas.desktop.notifyAccessWatch.get(), id, title, body),
           lcStartup(), QStringLiteral("알림 실패: "));
}

// Connects the request boards and the workspace to the shell's counters and to desktop notices. It
// dereferences the catalogue and the boards, so the desktop, cloud, workspace and work-board steps
// must all be done before it.
void StartupHooks::installNotifications()
{
    // The hooks below capture this by reference and run long after this method returns. That holds
    // because the reference names the catalogue itself, so the catalogue must not be rebuilt once
    // the hooks are in place.
    const AppLocalizations &l10n = *m_areas.desktop.localizations;
    ShellState *shell = m_areas.desktop.shellState.get();
    AppSettings *settings = m_areas.foundation.settings.get();
    // A template, because each board class has its own changed signal. Whichever board changes,
    // syncWork counts all of them again, so no running totals have to be kept in step.
    const auto summary = [this, shell]<typename Board>(Board *board) {
        QObject::connect(board, &Board::changed, shell,
                         guarded(lcStartup(), kListenerFailed, [this] { syncWork(); }));
    };
    // Each request asks for the person: the AI panel opens whatever the switch says.
    const auto onRequest = [this, shell, settings](const QString &id, const QString &title, const QString &body) {
        shell->openAiPanel();
        // The switch is read at each request, so changing it in the settings takes effect without
        // installing the hooks again.
        if (settings->notify().workRequest())
            post(id, title, body);
    };
    const QString hookFailed = QStringLiteral("알림 준비 실패: ");

    TunnelRequestBoard &tunnels = *m_areas.cloud.tunnelRequests;
    summary(&tunnels);
    tunnels.onRequest = guarded(lcStartup(), hookFailed, [&l10n, onRequest](const TunnelRequest &r) {
        // The off flag only swaps the title; the address and port in the body are the same for
        // both kinds of request.
        onRequest(r.id, r.off ? l10n.tunnelCardOffTitle(r.aiName) : l10n.tunnelCardOnTitle(r.aiName),
                  QStringLiteral("https://") + r.hostname + QStringLiteral(" → ") + l10n.tunnelCardPort(r.port));
    });
    HostKeyBoard &hostKeys = *m_areas.workspace.hostKeys;
    summary(&hostKeys);
    hostKeys.onRequest = guarded(lcStartup(), hookFailed, [&l10n, onRequest](const HostKeyRequest &r) {
        onRequest(r.id, l10n.hostKeyCardTitle(r.aiName), l10n.hostKeyCardBody(r.hostName, r.gitServer()));
    });
    DnsRequestBoard &dns = *m_areas.cloud.dnsRequests;
    summary(&dns);
    dns.onRequest = guarded(lcStartup(), hookFailed, [&l10n, onRequest](const DnsRequest &r) {
        onRequest(r.requestId, l10n.dnsCardTitle(r.aiName), r.target.zone.name + QStringLiteral(" · ") + r.reason);
    });
    PortRequestBoard &ports = *m_areas.cloud.portRequests;
    summary(&ports);
    HostBook *hosts = m_areas.hosts.hosts.get();
    ports.onAdded = guarded(lcStartup(), hookFailed, [&l10n, onRequest, hosts](const PortRequest &r) {
        // The host may have left the book since the request was made. The body then shows the
        // host's id with port 22, the standard SSH port.
        const std::optional<Host> host = hosts->host(r.hostId);
        // The notice id is built from the session, so further port requests of one session share
        // an id.
        onRequest(QStringLiteral("port-") + r.sessionId, l10n.portCardTitle(r.aiName),
                                 l10n.portCardBody(host ? host->name : r.hostId, host ? host->port : 22));
    });

    WorkBoard &work = *m_areas.agents.work;
    WorkspaceAiSessions *sessions = m_areas.workspace.aiSessions.get();
    // An approval posts nothing: it passes the agent and the approved hosts on, so that the
    // agent's sessions there may take input.
    work.onApproved = guarded(lcStartup(), hookFailed,
                              [sessions](const WorkRequest &r) { sessions->grantInput(r.aiClientId, r.hostIds); });
    work.onRequest = guarded(lcStartup(), hookFailed, [&l10n, onRequest](const WorkRequest &r, bool moreTime) {
        // Both parts are needed: the flag says that this is about more time, and the optional has
        // to hold a value before it is read. For 30 minutes and the reason "tests" the body is
        // "30분 · tests". A flagged request without the value is announced like a new one.
        if (moreTime && r.moreTime)
            onRequest(r.id, l10n.workNotifyMoreTitle(r.aiName),
                      QString::number(r.moreTime->minutes) + QStringLiteral("분 · ") + r.moreTime->reason);
        else
            onRequest(r.id, l10n.workNotifyTitle(r.aiName), r.purpose);
    });
    summary(&work);
    WorkBoard *board = &work;
    // Does not go through onRequest, because an ending needs no decision: the AI panel stays as it
    // is. The "-ending" suffix keeps this notice apart from the request's own, which uses the bare
    // id.
    work.onEnding = guarded(lcStartup(), hookFailed, [this, &l10n, settings, board](const WorkRequest &r) {
        if (settings->notify().workEnding())
            post(r.id
                 + QStringLiteral("-ending"), l10n.notifyEndingTitle(r.aiName, board->remainingMinutes(r)), r.purpose);
    });

    TerminalWorkspace &workspace = *m_areas.workspace.workspace;
    TerminalWorkspace *ws = &workspace;
    workspace.onAiWaiting = guarded(
        lcStartup(), hookFailed, [this, &l10n, settings, ws, hosts](const PaneLeaf &pane, const QString &kind) {
            // Has its own switch, apart from the one for work requests, and does not open the AI
            // panel.
            if (!settings->notify().personNeeded())
                return;
            // The name hook is set by followAgents, which may not have run yet, so it is tested
            // before the call. A pane opened by the person, or an agent without a known name, ends
            // up as plain "AI" in the title.
            const std::optional<QString> agent =
                pane.openedByAi && ws->aiNameOf ? ws->aiNameOf(*pane.openedByAi) : std::nullopt;
            // The name carried by the pane comes first and the host book is the fallback. If
            // neither has one, the label stays empty and the notice is still posted.
            QString label = pane.hostName.value_or(QString());
            if (label.isEmpty() && pane.hostId) {
                if (const std::optional<Host> host = hosts->host(*pane.hostId))
                    label = host->name;
            }
            // Two kinds are told apart, a host key to confirm and a changed one; any other kind is
            // worded as a request for a secret.
            const QString body = kind == QLatin1String("host_key")           ? l10n.notifyPersonHostKey(label)
                                 : kind == QLatin1String("host_key_changed") ? l10n.changedTitle(label)
                                                                             : l10n.notifyPersonSecret(label);
            // Session "s1" with kind "host_key" gives the id "s1-host_key", so different questions
            // on one pane have different ids, while a repeated one reuses its own.
            post(pane.sessionId + QLatin1Char('-') + kind, l10n.notifyPersonTitle(agent.value_or(QStringLiteral("AI"))), body);
        });
    // A program's own notice (a build that is done, an agent's CLI waiting for an answer): the
    // person set the program up to send it, so it shows unless they are looking at the pane.
    workspace.onNotice = guarded(
        lcStartup(), hookFailed, [this, &l10n](const PaneLeaf &pane, const ProgramNotice &notice, bool selected) {
            // Both conditions must hold to stay silent: the selected pane still posts while the
            // app is in the background, and so does an unselected pane while the app is in front.
            if (selected && QGuiApplication::applicationState() == Qt::ApplicationActive)
                return;
            // The argument of value_or is evaluated even when the pane has a host name, so a pane
            // that is not local must carry a host id here.
            const QString where = pane.isLocal() ? l10n.paneTitleThisMachine() : pane.hostName.value_or(*pane.hostId);
            // The suffix is what the click handler recognises to find the pane again. A title
            // "Done" on host "web" shows as "Done · web"; without a title the place alone is
            // shown.
            post(pane.sessionId + kNoticeSuffix,
                 notice.title.isEmpty() ? where : notice.title + QStringLiteral(" · ") + where, notice.body);
        });
}

// Computes the shell's work summary from scratch, reading the boards each time, so it can be
// called after any change and in any order.
void StartupHooks::syncWork()
{
    const WorkBoard &work = *m_areas.agents.work;
    const std::vector<const WorkRequest *> active = work.active();
    // Stays empty while no request is active, which keeps "nothing running" distinct from zero
    // minutes left. With 12 and 5 minutes remaining it ends as 5.
    std::optional<int> soonest;
    for (const WorkRequest *request : active) {
        const int minutes = int(work.remainingMinutes(*request));
        soonest = soonest ? std::min(*soonest, minutes) : minutes;
    }
    // Adds up the requests waiting for the person on five boards: one work request and two port
    // requests with the others empty make 3. A new board has to be added here as well as to the
    // summary connections, or its requests go uncounted.
    const int waiting = work.waitingCount() + m_areas.cloud.portRequests->count() + m_areas.cloud.dnsRequests->count()
                        + m_areas.workspace.hostKeys->count() + m_areas.cloud.tunnelRequests->count();
    m_areas.desktop.shellState->setWork(int(active.size()), soonest, waiting);
}

// The flag selects the accounts tab with the Cloudflare form asked for in the query; otherwise the
// tunnel tab opens.
void StartupHooks::openTunnel(bool cloudflare)
{
    goTo(cloudflare ? QStringLiteral("/cloud?tab=accounts&add=cloudflare") : QStringLiteral("/cloud?tab=tunnel"));
}

void StartupHooks::turnOnPreview(const QString &previewId)
{
    PreviewBook &previews = *m_areas.cloud.previews;
    const auto &list = previews.previews();
    const auto it =
        std::find_if(list.begin(), list.end(), [&previewId](const Preview &p) { return p.id == previewId; });
    // The id can name a preview that is no longer in the list; the call then does nothing.
    if (it == list.end())
        return;
    AppSettings *settings = m_areas.foundation.settings.get();
    // With the public warning already accepted, the preview is enabled straight away and the
    // window is left where it is.
    if (settings->tunnelPublicOk()) {
        detach(previews.enable(*it), lcStartup(), QStringLiteral("미리보기 켜기 실패: "));
        return;
    }
    // The preview is copied into the coroutine's own parameter here, so the list may change during
    // the waits without affecting it.
    detach(turnOnOverTunnelTab(m_areas.desktop.windowControls.get(), &m_navigator, settings, &previews, *it),
           lcStartup(), QStringLiteral("미리보기 켜기 실패: "));
}

// Handles clicks on notices by their id alone, so the ids made in installNotifications and the
// test here have to stay in agreement.
void StartupHooks::openPanelOnClick()
{
    ShellState *shell = m_areas.desktop.shellState.get();
    QObject::connect(m_areas.desktop.notifier.get(), &Notifier::opened, shell,
                     guarded(lcStartup(), kListenerFailed, [this, shell](const QString &id) {
                         // A program's notice opens its pane; the others are the agents' requests.
                         TerminalWorkspace &workspace = *m_areas.workspace.workspace;
                         if (id.endsWith(kNoticeSuffix)) {
                             // Cutting the 7 characters of "-notice" from "s1-notice" leaves the
                             // session id "s1". If that pane is closed by now, nothing gets the
                             // focus, but the terminal page still opens.
                             if (const auto pane = workspace.paneById(id.chopped(kNoticeSuffix.size())))
                                 workspace.focus(pane);
                         } else {
                             // Ids without that suffix arrive here, including those of a pane
                             // waiting for the person, such as "s1-host_key".
                             shell->openAiPanel();
                         }
                         goTo(QStringLiteral("/terminal"));
                     }));
}

// Read from the settings at each call, like the grade and the rules below, so a changed setting
// counts from the next call on.
int StartupHooks::workDefaultMinutes() const
{
    return m_areas.foundation.settings->ai().workDefaultMinutes();
}

ServerGrade StartupHooks::localGrade() const
{
    return m_areas.foundation.settings->localGrade();
}

QString StartupHooks::rules() const
{
    return m_areas.foundation.settings->ai().effectiveRules();
}

McpHubState StartupHooks::hubState() const
{
    const AiStop *stop = m_areas.agents.stop.get();
    // A missing stop counts as not stopped, while the vault is dereferenced and must exist.
    // Development is reported as "dev" and any other grade as "staging".
    return McpHubState{stop && stop->stopped(), localGrade() == ServerGrade::development
                       ? QStringLiteral("dev")
                       : QStringLiteral("staging"), m_areas.account.vault->status() == VaultStatus::open};
}

// Compares without regard to case, against both the shown name and the own name of each paired AI:
// "helper" finds one shown as "Helper". The first match in the hub's order wins, and an unknown
// name gives an empty result.
std::optional<QString> StartupHooks::pairedIdOf(const QString &name) const
{
    const QString wanted = name.toLower();
    for (const PairedAi &ai : m_areas.agents.hub->paired()) {
        if (ai.shownName().toLower() == wanted || ai.name.toLower() == wanted)
            return ai.id;
    }
    return std::nullopt;
}

// Fills the tools' parts with pointers read once, so this step comes after the services it lists
// are built; a service built later would leave its part null.
void StartupHooks::equipTools()
{
    McpTools &tools = *m_areas.agents.tools;
    McpToolsParts &parts = tools.parts;
    parts.logs = m_areas.sync.logs.get();
    parts.recorder = m_areas.sync.recorder.get();
    parts.secrets = m_areas.secrets.secrets.get();
    parts.localFiles = m_areas.agents.localFiles.get();
    parts.zones = m_areas.cloud.zones.get();
    parts.dns = m_areas.cloud.dnsRequests.get();
    parts.previews = m_areas.cloud.previews.get();
    parts.tunnels = m_areas.cloud.tunnelRequests.get();
    // Without a tunnel board both callbacks stay unset, since they would have nothing to ask.
    if (TunnelRequestBoard *tunnels = parts.tunnels) {
        tools.tunnelOpenedByAi = [tunnels](const QString &previewId) { return tunnels->openedByAi(previewId); };
        tools.forgetAiTunnel = [tunnels](const QString &previewId) { tunnels->forget(previewId); };
    }
    parts.keyTool = m_areas.hosts.keyTool.get();
    parts.hostKeys = m_areas.workspace.hostKeys.get();
    // Searches the hub at each call, so an AI paired after this step is found too.
    parts.pairedIdOf = [this](const QString &name) { return pairedIdOf(name); };
    parts.ec2 = m_areas.cloud.ec2.get();
    parts.openings = m_areas.cloud.openings.get();
    parts.dashboard = m_areas.cloud.dashboard.get();
    parts.ports = m_areas.cloud.portRequests.get();
}

// Lets the workspace ask the hub for agent names and keeps the shell's list of connected AIs
// current. The list is first sent at the hub's next change, not by this call.
void StartupHooks::followAgents()
{
    McpHub *hub = m_areas.agents.hub.get();
    m_areas.workspace.workspace->aiNameOf = [hub](const QString &agentId) { return hub->nameOf(agentId); };
    ShellState *shell = m_areas.desktop.shellState.get();
    QObject::connect(hub, &McpHub::changed, shell, guarded(lcStartup(), kListenerFailed, [hub, shell] {
                         // Built anew at each change, so a closed connection drops out by itself.
                         // Connections that are not paired are skipped: three connections with two
                         // paired give two names.
                         QStringList names;
                         for (const auto &connection : hub->connections()) {
                             if (connection->paired)
                                 names << connection->shownName();
                         }
                         shell->setConnectedAi(names);
                     }));
}

void StartupHooks::startUpdater()
{
    AppcastUpdater *updater = m_areas.desktop.updater.get();
    // Start-up does not wait for the updater, so a slow or failing update check cannot hold up the
    // steps that follow.
    detach(updater->start(), lcUpdater(), kUpdateFailed);
    WindowControls *window = m_areas.desktop.windowControls.get();
    detach(window->showUpdateMenu(), lcStartup(), QStringLiteral("업데이트 메뉴 추가 실패: "));
    // The updater is the context of its own listener, so menu requests stop reaching it once it is
    // destroyed.
    QObject::connect(window, &WindowControls::updateRequests, updater,
                     [updater] { detach(updater->checkNow(), lcUpdater(), kUpdateFailed); });
}

// Watches the session for a sign-out and clears what belonged to it. The workspace, work board and
// hub are captured as they are now, so their steps must have run.
void StartupHooks::followSignOut()
{
    AuthSession *auth = m_areas.account.auth.get();
    // Taken from the present status because the session may already be signed in before this
    // listener exists, and no change would report that.
    m_seenSignedIn = auth->status() == AuthStatus::signedIn;
    TerminalWorkspace *workspace = m_areas.workspace.workspace.get();
    WorkBoard *work = m_areas.agents.work.get();
    McpHub *hub = m_areas.agents.hub.get();
    QObject::connect(auth, &AuthSession::changed, hub,
                     guarded(lcStartup(), kListenerFailed, [this, auth, workspace, work, hub] {
                         if (auth->status() != AuthStatus::signedOut) {
                             // Once true it stays true: a session that goes from signed in through
                             // another status to signed out still counts as one this run had.
                             m_seenSignedIn = m_seenSignedIn || auth->status() == AuthStatus::signedIn;
                             return;
                         }
                         // Runs at any change that finds the session signed out, on purpose or
                         // not. Closing the panes is started without being waited for, and the
                         // active work is ended right after.
                         detach(workspace->disconnectAll(), lcStartup(), QStringLiteral("세션 닫기 실패: "));
                         work->endAll();
                         // Pairings go only with a sign-out by the person (or the service's
                         // "LOGGED_OUT_…") of a session this run had: a session lost otherwise, or a
                         // start that was already signed out, keeps them.
                         if (auth->endedOnPurpose() && m_seenSignedIn)
                             detach(hub->forgetAll(), lcStartup(), QStringLiteral("연결된 AI 잊기 실패: "));
                     }));
}

} // namespace vt
