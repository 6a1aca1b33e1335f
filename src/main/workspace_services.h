#pragma once

#include <memory>

namespace vt {

struct Foundation;
class HostKeyBoard;
class SqlTabLayoutStore;
class TerminalWorkspace;
class ClientSshConnector;
class DialogSshPrompts;
class WorkspaceAiSessions;
class RootNavigatorKey;
class AppLocalizations;
class PtyLauncher;
class LogoutInhibit;

// The workspace area: the git host-key board, the tab layout store and the terminal workspace
// with its SSH connector and prompts, and the bridge agents open sessions through. Built in the
// order of the start-up steps; owns its services; UI thread only.
struct WorkspaceServices {
    explicit WorkspaceServices(Foundation &foundation);
    ~WorkspaceServices();
    WorkspaceServices(const WorkspaceServices &) = delete;
    WorkspaceServices &operator=(const WorkspaceServices &) = delete;

    void buildHostKeyBoard();
    // The local shells' launcher, the layout store and the workspace (its tabs are restored by the
    // caller).
    void buildWorkspace();
    // The SSH connector (10 s to connect, a keep-alive every 15 s) and the prompts over `navigator`.
    void buildSsh(RootNavigatorKey &navigator);
    void buildAiSessions();

    Foundation &foundation;
    std::unique_ptr<HostKeyBoard> hostKeys;
    // The sessions' own catalogue: the app's is built later in the start.
    std::unique_ptr<AppLocalizations> sessionTexts;
    std::unique_ptr<PtyLauncher> launcher;
    std::unique_ptr<SqlTabLayoutStore> layouts;
    std::unique_ptr<TerminalWorkspace> workspace;
    // Holds the desktop's logout while sessions run, where the desktop offers that.
    std::unique_ptr<LogoutInhibit> logoutHold;
    std::unique_ptr<ClientSshConnector> connector;
    std::unique_ptr<DialogSshPrompts> prompts;
    std::unique_ptr<WorkspaceAiSessions> aiSessions;
};

} // namespace vt
