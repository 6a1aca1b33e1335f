/*
 * Ties the logout hold to the workspace's count of running sessions, taken afresh at each
 * `changed`.
 */
#include "app/terminal/logout_hold.h"

#include "app/terminal/terminal_workspace.h"
#include "platform/session/logout_inhibit.h"

namespace vt {

void holdLogoutWhileSessionsRun(TerminalWorkspace &workspace, LogoutInhibit &hold, const QString &reason)
{
    // `reason` is copied because the lambda outlives this call; the two references must stay valid
    // while connected.
    const auto follow = [&workspace, &hold, reason] { hold.setHeld(workspace.runningSessionCount() > 0, reason); };
    QObject::connect(&workspace, &TerminalWorkspace::changed, &hold, follow);
    // Sessions may already be running, and no signal would tell of them.
    follow();
}

} // namespace vt
