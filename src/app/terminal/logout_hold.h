#pragma once

#include <QString>

namespace vt {

class LogoutInhibit;
class TerminalWorkspace;

// The desktop's logout is held (with `reason`) while any terminal session runs, as quitting asks
// first then; given back once none runs. UI thread.
void holdLogoutWhileSessionsRun(TerminalWorkspace &workspace, LogoutInhibit &hold, const QString &reason);

} // namespace vt
