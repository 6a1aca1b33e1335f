/*
 * Asks before a pane or tab with a running program is closed, and words what would be lost. Both
 * close functions gather their panes and pass them to mayClose, which filters them through
 * runningIn, shows the question if any remain and returns the choice; only a yes reaches the
 * workspace's close. The same filter and list wording serve runningListOf, which describes every
 * tab's running panes. The workspace may go away during the wait, so it is watched by QPointer.
 */
#include "features/terminal/close_question.h"

#include "app/terminal/terminal_session.h"
#include "app/terminal/terminal_workspace.h"
#include "features/terminal/paste_road.h"
#include "l10n/app_localizations.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_dialog.h"

#include <QPointer>
#include <QStringList>

namespace vt {

namespace {

// Expects at least one entry, which mayClose ensures. A single local pane running "vim" gets a
// sentence naming vim; a single remote one also names its title; two or more get a general line
// followed by the list.
QString closingBody(const std::vector<RunningInPane> &running, const AppLocalizations &l10n)
{
    if (running.size() == 1) {
        const PaneLeaf &pane = *running.front().pane;
        const std::optional<QString> &program = running.front().program.name;
        if (pane.isLocal())
            return program ? l10n.closeRunningProgram(*program) : l10n.closeRunningUnnamed();
        const QString host = paneTitle(pane, l10n);
        return program ? l10n.closeRunningHostProgram(*program, host) : l10n.closeRunningHost(host);
    }
    return l10n.closeRunningSeveral() + u'\n' + runningList(running, l10n);
}

// True when nothing runs in `panes` or the person chose "닫기".
QCoro::Task<bool> mayClose(QPointer<QWidget> context, std::vector<std::shared_ptr<PaneLeaf>> panes)
{
    // Taken once, before the question; the answer applies to what ran at that moment.
    const std::vector<RunningInPane> running = runningIn(panes);
    if (running.empty())
        co_return true;
    // Something is running but there is no widget left to ask over, so the close is refused.
    if (!context)
        co_return false;
    TermDialog *question = buildCloseQuestion(running, AppLocalizations::of(context));
    QCoro::Task<QVariant> asking = showTermDialog(context, question, true);
    const QVariant answer = co_await asking;
    // Cancel pops false; a dialog closed without a result gives an invalid variant. Both mean no.
    co_return answer.isValid() && answer.toBool();
}

} // namespace

QString runningList(const std::vector<RunningInPane> &running, const AppLocalizations &l10n)
{
    QStringList lines;
    for (const RunningInPane &item : running) {
        const PaneLeaf &pane = *item.pane;
        const QString where =
            pane.isLocal() ? paneTitle(pane, l10n) : l10n.closeRunningConnection(paneTitle(pane, l10n));
        // Stays empty for a remote pane whose program has no name; its line then rests on the
        // connection text in `where`. A local one gets a general phrase instead.
        QString what;
        if (item.program.name)
            what = *item.program.name;
        else if (pane.isLocal())
            what = l10n.closeRunningSomeProgram();
        lines << l10n.closeRunningItem(what, where);
    }
    return lines.join(u'\n');
}

// Returns an empty string when nothing runs, which lets the quit question leave the list out.
QString runningListOf(TerminalWorkspace &workspace, const AppLocalizations &l10n)
{
    std::vector<std::shared_ptr<PaneLeaf>> panes;
    for (const std::shared_ptr<TerminalTab> &tab : workspace.tabs()) {
        if (!tab)
            continue;
        for (std::shared_ptr<PaneLeaf> &pane : tab->leaves())
            panes.push_back(std::move(pane));
    }
    return runningList(runningIn(panes), l10n);
}

// Keeps the order of `panes` and skips null ones and those without a session. An empty optional
// means nothing runs, while a program without a name still counts. Each entry shares ownership of
// its pane, so the pane outlives the building of the text.
std::vector<RunningInPane> runningIn(const std::vector<std::shared_ptr<PaneLeaf>> &panes)
{
    std::vector<RunningInPane> running;
    for (const std::shared_ptr<PaneLeaf> &pane : panes) {
        if (!pane || !pane->session)
            continue;
        if (std::optional<ForegroundProgram> program = pane->session->foregroundProgram())
            running.push_back(RunningInPane{pane, std::move(*program)});
    }
    return running;
}

// The buttons pop false and true, the values mayClose reads back as a bool.
TermDialog *buildCloseQuestion(const std::vector<RunningInPane> &running, const AppLocalizations &l10n)
{
    auto *cancel = new TermButton(l10n.cancel());
    cancel->setObjectName(QStringLiteral("closeRunningCancel"));
    cancel->setOnPressed([cancel] { DialogRoute::pop(cancel, false); });
    TermButton::Options danger;
    danger.kind = TermButtonKind::danger;
    auto *ok = new TermButton(l10n.closeRunningConfirm(), danger);
    ok->setObjectName(QStringLiteral("closeRunningOk"));
    ok->setOnPressed([ok] { DialogRoute::pop(ok, true); });

    TermDialog::Options options;
    options.body = closingBody(running, l10n);
    options.actions = {cancel, ok};
    options.maxWidth = 440;
    auto *dialog = new TermDialog(l10n.closeRunningTitle(), options);
    dialog->setObjectName(QStringLiteral("closeRunning"));
    return dialog;
}

QCoro::Task<> closePaneAsking(QWidget *context, TerminalWorkspace &workspace, std::shared_ptr<PaneLeaf> pane)
{
    if (!pane)
        co_return;
    // Made before the wait, because the reference alone couldn't tell whether the workspace still
    // exists afterwards.
    const QPointer<TerminalWorkspace> still(&workspace);
    QPointer<QWidget> over(context);
    std::vector<std::shared_ptr<PaneLeaf>> panes{pane};
    QCoro::Task<bool> asking = mayClose(std::move(over), std::move(panes));
    const bool yes = co_await asking;
    // Whatever happened to the pane meanwhile (an agent closed it), the workspace's close of a
    // pane it no longer has does nothing.
    if (!yes || !still)
        co_return;
    QCoro::Task<> closing = still->closePane(pane);
    co_await closing;
}

QCoro::Task<> closeTabAsking(QWidget *context, TerminalWorkspace &workspace, std::shared_ptr<TerminalTab> tab)
{
    if (!tab)
        co_return;
    const QPointer<TerminalWorkspace> still(&workspace);
    QPointer<QWidget> over(context);
    // Every pane of the tab goes into one question, so a tab with three busy panes asks once and
    // lists all three.
    std::vector<std::shared_ptr<PaneLeaf>> panes = tab->leaves();
    QCoro::Task<bool> asking = mayClose(std::move(over), std::move(panes));
    const bool yes = co_await asking;
    if (!yes || !still)
        co_return;
    QCoro::Task<> closing = still->closeTab(tab);
    co_await closing;
}

} // namespace vt
