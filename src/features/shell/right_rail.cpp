/*
 * Builds a fixed-width column of four icon buttons and keeps their tips, badges and active marks
 * in step with the app. Shell state, sync sources, menu changes and palette changes all lead to
 * refresh(), which re-reads everything and sets all the buttons again. The taps use what refresh()
 * left behind, such as the conflict count, to choose between a dialog, a panel and navigation.
 */
#include "features/shell/right_rail.h"

#include "app/core/services.h"
#include "app/shell/shell_state.h"
#include "domain/async/detached.h"
#include "features/shell/shell_icons.h"
#include "features/shell/sync_view.h"
#include "features/sync/conflict_dialog.h"
#include "l10n/app_localizations.h"
#include "ui/kit/kestrow_icon_button.h"
#include "ui/theme/term_theme.h"

#include <QVBoxLayout>

namespace vt {

RightRail::RightRail(const ShellContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_state(context.services.find<ShellState>())
{
    setObjectName(QStringLiteral("rightRail"));
    setFixedWidth(railWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(4);
    const auto add = [&](ShellIcon icon, const char *name, std::function<void()> onTap) {
        auto *button = new KestrowIconButton(shellIcon(icon), QString(), std::move(onTap), false, 36, 17, this);
        button->setObjectName(QString::fromLatin1(name));
        column->addWidget(button, 0, Qt::AlignHCenter);
        return button;
    };
    m_ai = add(ShellIcon::agent, "railAi", [this] { tapAi(); });
    m_sync = add(ShellIcon::sync, "railSync", [this] { tapSync(); });
    m_tunnel = add(ShellIcon::globe, "railTunnel", [this] {
        if (m_context.go)
            m_context.go(QUrl(QStringLiteral("/cloud?tab=tunnel")));
    });
    m_logs = add(ShellIcon::logs, "railLogs", [this] {
        if (m_context.go)
            m_context.go(QUrl(QStringLiteral("/logs")));
    });
    column->addStretch(1);

    // The watches and the first refresh() come after all four buttons exist, since refresh() uses
    // every one of them without a null check.
    context.services.watch<ShellState>(this, [this] { refresh(); });
    SyncView::watch(context.services, this, [this] { refresh(); });
    refresh();
}

void RightRail::setMenu(AppMenu menu)
{
    if (menu == m_menu)
        return;
    m_menu = menu;
    refresh();
}

void RightRail::changeEvent(QEvent *event)
{
    // The badges' colours come from the look in use.
    if (event->type() == QEvent::PaletteChange)
        refresh();
    QWidget::changeEvent(event);
}

void RightRail::tapAi()
{
    if (!m_state)
        return;
    // The panel is toggled just on the terminal page. From any other page a tap opens it and then
    // navigates there, so it cannot close a panel the person does not see.
    if (m_menu == AppMenu::terminal) {
        m_state->toggleAiPanel();
        return;
    }
    m_state->openAiPanel();
    if (m_context.go)
        m_context.go(QUrl(QStringLiteral("/terminal")));
}

void RightRail::tapSync()
{
    // Uses the count from the last refresh(), so the tap matches the badge on the button.
    if (m_conflicts >= 1) {
        runFor(this, showConflictDialog(window(), m_context.services), lcShell(), QStringLiteral("충돌 창 실패: "));
        return;
    }
    if (m_context.go)
        m_context.go(QUrl(QStringLiteral("/settings/account")));
}

void RightRail::refresh()
{
    const AppLocalizations &l10n = m_context.l10n;
    const Sem &sem = Tokens::c(this);
    // Without a shell state nothing counts as waiting, and the AI button gets its plain tip.
    const int waiting = m_state ? m_state->waiting() : 0;
    m_ai->setTip(waiting == 0 ? l10n.railAiPanel() : l10n.statusWaiting(waiting));
    m_ai->setActive(m_menu == AppMenu::terminal && m_state && m_state->aiPanelOpen());
    m_ai->setBadge(waiting, sem.warn);

    const SyncView view = SyncView::read(m_context.services, l10n);
    m_conflicts = view.conflicts;
    // The glyph is replaced just when the offline state flips. This relies on the constructor's
    // sync glyph matching the initial false of m_offline.
    if (view.offline != m_offline) {
        m_offline = view.offline;
        m_sync->setGlyph(shellIcon(view.offline ? ShellIcon::syncOff : ShellIcon::sync));
    }
    m_sync->setTip(view.tooltip(l10n));
    // Conflicts hide the upload count: with 2 conflicts and 5 pending uploads the badge reads 2 in
    // the danger colour, and 5 appears once the conflicts are settled.
    if (view.conflicts >= 1)
        m_sync->setBadge(view.conflicts, sem.danger);
    else
        m_sync->setBadge(view.pending, sem.info);

    m_tunnel->setTip(l10n.statusTunnelTip(view.previewsOn));
    // The number is the count of previews that are on; trouble changes its colour and not the
    // number.
    m_tunnel->setBadge(view.previewsOn, view.tunnelTrouble ? sem.warn : sem.ok);

    m_logs->setTip(AppMenu(AppMenu::logs).label(l10n));
    m_logs->setActive(m_menu == AppMenu::logs);
}

} // namespace vt
