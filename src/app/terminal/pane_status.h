#pragma once

#include <QString>

namespace vt {

class AppLocalizations;
class TerminalSession;

// How a pane's session stands, as tabs and session lists show it; in this order.
enum class PaneStatus { connected, connecting, broken, ended };

// No session counts as ended; an ended session is broken when its connection dropped or failed
// for any reason but the person's cancel.
PaneStatus paneStatus(const TerminalSession *session);
QString paneStatusLabel(PaneStatus status, const AppLocalizations &l10n);

} // namespace vt
