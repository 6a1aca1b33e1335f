#pragma once

#include <QString>

namespace vt {

class AppLocalizations;
class PaneLeaf;
class TerminalSession;

// How a pane's session stands, as tabs and session lists show it; in this order.
enum class PaneStatus { connected, connecting, broken, ended };

// No session counts as ended; an ended session is broken when its connection dropped or failed
// for any reason but the person's cancel.
PaneStatus paneStatus(const TerminalSession *session);
QString paneStatusLabel(PaneStatus status, const AppLocalizations &l10n);

// What tells panes of one name apart, as plain text: the title its program set (a shell's
// "user@host: dir", an editor's file), the program a local shell runs in front, and its working
// directory ("~" for home) when the title does not already hold it. Empty when none is known.
QString paneWhereabouts(const PaneLeaf &pane, const AppLocalizations &l10n);
// `first` (when not empty), then the whereabouts of `pane` (when there is one), a line each.
QString withWhereabouts(const QString &first, const PaneLeaf *pane, const AppLocalizations &l10n);

} // namespace vt
