/*
 * Keeps the menu bar in step with the previews and this machine's tunnel, and drops port requests
 * whose pane is gone. A change of the connection, the previews or the tunnel makes the menu state
 * be built anew from their current values and sent as a detached task. Chosen menu entries come
 * back the other way as action names, which show the window or run the callbacks given at
 * construction.
 */
#include "app/standins/cloud.h"

#include "app/tunnel/cloudflare_connection.h"
#include "app/tunnel/preview_book.h"
#include "app/tunnel/this_mac_tunnel.h"
#include "app/sync/item_sync.h"
#include "domain/async/detached.h"
#include "domain/ports/menu_bar.h"
#include "domain/ports/window_controls.h"
#include "l10n/app_localizations.h"

#include <QLoggingCategory>

namespace vt {

Q_LOGGING_CATEGORY(lcMenuBarSync, "vt.app.cloud.menubar")

void PortRequestBoard::retain(const QSet<QString> &paneIds)
{
    // Comparing the sizes keeps a call that removes nothing from waking the watchers.
    const qsizetype before = m_requests.size();
    m_requests.removeIf([&paneIds](const PortRequest &request) { return !paneIds.contains(request.paneId); });
    if (m_requests.size() != before)
        Q_EMIT changed();
}

MenuBarSync::MenuBarSync(CloudflareConnection &connection, const AppLocalizations &l10n, MenuBar &menuBar,
                         std::function<void(bool)> openTunnel, std::function<void(const QString &)> turnOnPreview,
                         PreviewBook &previews, ThisMacTunnel &tunnel, WindowControls &windowControls, QObject *parent)
    : QObject(parent)
    , m_l10n(l10n)
    , m_menuBar(menuBar)
    , m_openTunnel(std::move(openTunnel))
    , m_turnOnPreview(std::move(turnOnPreview))
    , m_previews(previews)
    , m_tunnel(tunnel)
    , m_window(windowControls)
{
    for (NotifyingService *source : std::initializer_list<NotifyingService *>{&connection, &previews, &tunnel})
        connect(source, &NotifyingService::changed, this, &MenuBarSync::push);
    connect(&menuBar, &MenuBar::actions, this,
            guarded(lcMenuBarSync(), QString(), [this](const QString &action) { act(action); }));
    // The signals tell only of later changes, so the state at construction is pushed by hand.
    push();
}

void MenuBarSync::push()
{
    const int on = m_previews.onCount();
    const bool trouble = m_tunnel.state() == TunnelState::failed || m_tunnel.state() == TunnelState::reconnecting;
    MenuBarState state;
    // Nothing on wins over trouble: 0 on with a failed tunnel is off, while 2 on with a
    // reconnecting tunnel is warn with a count of 2.
    state.mode = on == 0 ? MenuBarMode::off : trouble ? MenuBarMode::warn : MenuBarMode::on;
    state.count = on;
    state.tooltip = m_l10n.menuBarTooltip(on);
    const QString header = on > 0 && trouble ? QStringLiteral("터널 — 이 맥 연결이 끊겨 다시 붙는 중")
: on > 0                                     ? m_l10n.menuBarHeaderOn(on)
                                             : QStringLiteral("터널 — 켜진 터널링 없음");
    state.items = {MenuBarHeader{header}, menuBarSeparator,
                   MenuBarAction{QStringLiteral("open_window"), m_l10n.menuBarOpenWindow()}};
    detach(m_menuBar.update(std::move(state)), lcMenuBarSync(), QStringLiteral("메뉴 막대 갱신 실패: "));
}

void MenuBarSync::act(const QString &action)
{
    const auto showWindow = [this] { detach(m_window.show(), lcMenuBarSync(), QStringLiteral("창 보이기 실패: ")); };
    if (action == QLatin1String("open_window")) {
        showWindow();
    } else if (action == QLatin1String("open_tunnel") || action == QLatin1String("connect")) {
        showWindow();
        // Both actions share this path; only "connect" passes true.
        if (m_openTunnel)
            m_openTunnel(action == QLatin1String("connect"));
    } else if (action.startsWith(QLatin1String("toggle:"))) {
        // 7 is the length of "toggle:", so "toggle:abc" gives "abc".
        const QString id = action.mid(7);
        for (const Preview &preview : m_previews.previews()) {
            // Works in one direction: a preview that is already enabled is left alone, and an id
            // the book does not hold matches nothing.
            if (preview.id == id && !preview.enabled && m_turnOnPreview)
                m_turnOnPreview(id);
        }
    } else if (action.startsWith(QLatin1String("copy:")) || action == QLatin1String("all_off")) {
        // No preview is on while the preview book keeps none.
    } else {
        qCDebug(lcMenuBarSync).noquote() << QStringLiteral("메뉴 막대: 모르는 동작 ") + action;
    }
}

} // namespace vt
