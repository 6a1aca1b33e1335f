#include "app/terminal/pane_status.h"

#include "app/terminal/terminal_session.h"
#include "l10n/app_localizations.h"

namespace vt {

PaneStatus paneStatus(const TerminalSession *session)
{
    if (!session)
        return PaneStatus::ended;
    switch (session->state()) {
    case SessionState::connecting:
        return PaneStatus::connecting;
    case SessionState::running:
        return PaneStatus::connected;
    case SessionState::ended:
        break;
    }
    const auto failure = session->failure();
    if (session->dropped() || (failure && *failure != SshFailure::cancelled))
        return PaneStatus::broken;
    return PaneStatus::ended;
}

QString paneStatusLabel(PaneStatus status, const AppLocalizations &l10n)
{
    switch (status) {
    case PaneStatus::connected:
        return l10n.paneStatusConnected();
    case PaneStatus::connecting:
        return l10n.paneStatusConnecting();
    case PaneStatus::broken:
        return l10n.paneStatusBroken();
    case PaneStatus::ended:
        break;
    }
    return l10n.paneStatusEnded();
}

} // namespace vt
