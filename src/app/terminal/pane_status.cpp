/*
 * Derives the status and the descriptive text of a pane from its session, keeping no state of its
 * own. `paneStatus` reduces session state and failure to one value, which `paneStatusLabel`
 * translates. `paneWhereabouts` gathers up to three lines (title, program, folder), and
 * `withWhereabouts` puts a caller's line before them.
 */
#include "app/terminal/pane_status.h"

#include "app/terminal/pane_tree.h"
#include "app/terminal/terminal_session.h"
#include "l10n/app_localizations.h"
#include "platform/terminal/terminal_emulator.h"

#include <QDir>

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
    // Reached only by an ended session. A cancelled login alone counts as ended, but a dropped
    // connection is broken whatever the failure says.
    const auto failure = session->failure();
    if (session->dropped() || (failure && *failure != SshFailure::cancelled))
        return PaneStatus::broken;
    return PaneStatus::ended;
}

QString paneStatusLabel(PaneStatus status, const AppLocalizations &l10n)
{
    // There is no `default`, so a compiler can warn when a new status is not handled here.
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

QString paneWhereabouts(const PaneLeaf &pane, const AppLocalizations &l10n)
{
    // A program's title is its own text: kept to one line of reasonable length.
    constexpr qsizetype longestTitle = 200;
    const TerminalSession *session = pane.session.get();
    if (!session)
        return {};
    QStringList lines;
    // `simplified` turns line breaks and runs of white space into single spaces, which keeps the
    // title to one line.
    QString title = session->terminal().title().simplified();
    if (title.size() > longestTitle)
        title = title.left(longestTitle) + u'…';
    if (!title.isEmpty())
        lines << title;
    // For a remote pane the process here says nothing of the program or folder on the server, so
    // only the title is used.
    if (pane.isLocal() && session->state() == SessionState::running && session->process()) {
        if (const std::optional<ForegroundProgram> program = session->foregroundProgram(); program && program->name)
            lines << l10n.paneRunning(*program->name);
        if (const std::optional<QString> folder = session->process()->currentDirectory()) {
            QString shown = *folder;
            const QString home = QDir::homePath();
            // The slash keeps a sibling folder out: with home "/home/ann", "/home/ann/src" becomes
            // "~/src" but "/home/anna" stays whole.
            if (shown == home || shown.startsWith(home + u'/'))
                shown = u'~' + shown.mid(home.size());
            // Compared after shortening, as a shell's title usually has "~" too: "ann@box: ~/src"
            // already holds "~/src", so no folder line is added.
            if (!title.contains(shown))
                lines << shown;
        }
    }
    return lines.join(u'\n');
}

QString withWhereabouts(const QString &first, const PaneLeaf *pane, const AppLocalizations &l10n)
{
    QStringList lines;
    if (!first.isEmpty())
        lines << first;
    if (pane) {
        if (const QString where = paneWhereabouts(*pane, l10n); !where.isEmpty())
            lines << where;
    }
    return lines.join(u'\n');
}

} // namespace vt
