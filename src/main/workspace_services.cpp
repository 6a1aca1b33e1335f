/*
 * Builds the terminal workspace and what it leans on: session texts, a launcher for local shells
 * and a tab layout store go in at construction, while the SSH connector and prompts are attached
 * to it afterwards. The workspace therefore has to be built before the SSH and AI session steps,
 * which both dereference it.
 */
#include "main/workspace_services.h"

#include "app/terminal/host_key_board.h"
#include "app/terminal/logout_hold.h"
#include "app/terminal/terminal_workspace.h"
#include "app/terminal/workspace_ai_sessions.h"
#include "data/local/sql_tab_layout_store.h"
#include "data/ssh/client_ssh_connector.h"
#include "features/terminal/ssh_prompt_dialogs.h"
#include "l10n/app_localizations.h"
#include "main/foundation.h"
#include "platform/session/logout_inhibit.h"
#include "platform/terminal/pty_launcher.h"

namespace vt {

WorkspaceServices::WorkspaceServices(Foundation &foundation)
    : foundation(foundation)
{
}

WorkspaceServices::~WorkspaceServices() = default;

void WorkspaceServices::buildHostKeyBoard()
{
    hostKeys = std::make_unique<HostKeyBoard>();
    foundation.trace.built(QStringLiteral("HostKeyBoard"));
}

void WorkspaceServices::buildWorkspace()
{
    // The session texts are looked up for Korean whatever the system locale is, and must exist
    // before `support` refers to them.
    sessionTexts = lookupAppLocalizations(QLocale(QLocale::Korean));
    launcher = std::make_unique<PtyLauncher>(foundation.clock);
    layouts = std::make_unique<SqlTabLayoutStore>(*foundation.database);
    foundation.trace.built(QStringLiteral("SqlTabLayoutStore"));
    // The lambda copies this plain pointer, since the unique_ptr keeps ownership. The launcher is
    // declared before the workspace, so it is destroyed after it.
    PtyLauncher *shells = launcher.get();
    TerminalSessionSupport support{foundation.clock,
                                   [shells](int columns, int rows, const std::optional<QString> &directory) {
                                       return shells->start(columns, rows, directory);
                                   },
                                   *sessionTexts};
    workspace = std::make_unique<TerminalWorkspace>(*foundation.settings, *layouts, std::move(support));
    foundation.trace.built(QStringLiteral("TerminalWorkspace"));
    logoutHold = std::make_unique<LogoutInhibit>(QDBusConnection::sessionBus(), QStringLiteral("app.velmar.term"));
    holdLogoutWhileSessionsRun(*workspace, *logoutHold, sessionTexts->logoutHoldReason());
}

void WorkspaceServices::buildSsh(RootNavigatorKey &navigator)
{
    connector = std::make_unique<ClientSshConnector>(std::chrono::seconds(10), std::chrono::seconds(15));
    foundation.trace.built(QStringLiteral("ClientSshConnector"));
    prompts = std::make_unique<DialogSshPrompts>(navigator);
    foundation.trace.built(QStringLiteral("DialogSshPrompts"));
    // The workspace gets plain pointers while this struct keeps ownership; replacing either object
    // means setting the pointer again.
    workspace->connector = connector.get();
    workspace->prompts = prompts.get();
}

void WorkspaceServices::buildAiSessions()
{
    aiSessions = std::make_unique<WorkspaceAiSessions>(*workspace);
    foundation.trace.built(QStringLiteral("WorkspaceAiSessions"));
}

} // namespace vt
