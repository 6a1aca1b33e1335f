/*
 * Mirrors the tunnel previews into the menu bar and carries out what is clicked there. A change in
 * the connection, the previews or the tunnel builds a complete new menu state and sends it, so no
 * difference to the previous menu is tracked. Clicks come back as the id strings that state() put
 * into the items, and act() splits them into a verb and a preview id; the two methods must agree
 * on these strings. The results of an action reach the menu through the same change signals.
 */
#include "app/tunnel/menu_bar_sync.h"

#include "app/tunnel/cloudflare_connection.h"
#include "app/tunnel/preview_book.h"
#include "app/tunnel/this_machine_tunnel.h"
#include "domain/async/detached.h"
#include "domain/ports/menu_bar.h"
#include "domain/ports/window_controls.h"
#include "l10n/app_localizations.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>

namespace vt {

Q_LOGGING_CATEGORY(lcMenuBarSync, "vt.app.tunnel.menubar")

MenuBarSync::MenuBarSync(CloudflareConnection &connection, const AppLocalizations &l10n, MenuBar &menuBar,
                         std::function<void(bool)> openTunnel, std::function<void(const QString &)> turnOnPreview,
                         PreviewBook &previews, ThisMachineTunnel &tunnel, WindowControls &windowControls, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_l10n(l10n)
    , m_menuBar(menuBar)
    , m_openTunnel(std::move(openTunnel))
    , m_turnOnPreview(std::move(turnOnPreview))
    , m_previews(previews)
    , m_tunnel(tunnel)
    , m_window(windowControls)
{
    for (NotifyingService *source : std::initializer_list<NotifyingService *>{&connection, &previews, &tunnel})
        connect(source, &NotifyingService::changed, this, guarded(lcMenuBarSync(), QString(), [this] { push(); }));
    connect(&menuBar, &MenuBar::actions, this, [this](const QString &id) {
        QCoro::Task<> acting = act(id);
        detach(std::move(acting), lcMenuBarSync(), QStringLiteral("트레이 동작 실패: "));
    });
    // Sends the first state at once, since the sources signal only later changes.
    push();
}

MenuBarState MenuBarSync::state() const
{
    MenuBarState state;
    // Without a linked account the menu offers just connecting and opening the window. Mode and
    // count keep their defaults.
    if (!m_connection.connected()) {
        state.tooltip = m_l10n.menuBarTooltip(0);
        state.items = {MenuBarHeader{m_l10n.menuBarHeaderUnlinked()},
                       MenuBarAction{QStringLiteral("connect"), m_l10n.menuBarConnect()}, menuBarSeparator,
                                     MenuBarAction{QStringLiteral("open_window"), m_l10n.menuBarOpenWindow()}};
        return state;
    }
    const int on = m_previews.onCount();
    const TunnelState tunnel = m_tunnel.state();
    // Trouble counts only while something is published.
    const bool trouble = on >= 1 && (tunnel == TunnelState::failed || tunnel == TunnelState::reconnecting);
    // With two previews on and the tunnel reconnecting, the mode is warn and the count 2. With
    // none on, a failed tunnel still gives off.
    state.mode = on == 0 ? MenuBarMode::off : trouble ? MenuBarMode::warn : MenuBarMode::on;
    state.count = on;
    state.tooltip = m_l10n.menuBarTooltip(on);
    state.items.emplace_back(MenuBarHeader{trouble  ? m_l10n.menuBarHeaderTrouble()
                                           : on > 0 ? m_l10n.menuBarHeaderOn(on)
                                                    : m_l10n.menuBarHeaderNone()});
    // Filled in the same pass that adds the toggles and appended after it, so the submenu follows
    // the whole list and offers addresses of enabled previews only.
    MenuBarSubmenu copies{m_l10n.menuBarCopy(), {}};
    for (const Preview &preview : m_previews.previews()) {
        // The text before the colon is the verb that act() tests for; changing it here means
        // changing it there.
        state.items.emplace_back(MenuBarAction{QStringLiteral("toggle:") + preview.id,
            preview.hostname() + QStringLiteral("  → :") + QString::number(preview.port), preview.enabled, true});
        if (preview.enabled)
            copies.children.push_back(MenuBarAction{QStringLiteral("copy:") + preview.id, preview.url()});
    }
    state.items.emplace_back(menuBarSeparator);
    state.items.emplace_back(std::move(copies));
    state.items.emplace_back(MenuBarAction{QStringLiteral("all_off"), m_l10n.menuBarAllOff(), false, on >= 1});
    state.items.emplace_back(menuBarSeparator);
    state.items.emplace_back(MenuBarAction{QStringLiteral("open_tunnel"), m_l10n.menuBarOpenTunnel()});
    state.items.emplace_back(MenuBarAction{QStringLiteral("open_window"), m_l10n.menuBarOpenWindow()});
    return state;
}

// Starts the update without waiting for it; a failure is logged and does not reach the caller.
void MenuBarSync::push()
{
    MenuBarState current = state();
    QCoro::Task<> pushing = m_menuBar.update(std::move(current));
    detach(std::move(pushing), lcMenuBarSync(), QStringLiteral("트레이 갱신 실패: "));
}

QCoro::Task<> MenuBarSync::act(QString id)
{
    // Splits at the first colon only: "toggle:a:b" gives the verb "toggle" and the argument "a:b".
    // An id without a colon, such as "all_off", is all verb with an empty argument.
    const qsizetype colon = id.indexOf(QLatin1Char(':'));
    const QString verb = colon < 0 ? id : id.left(colon);
    const QString argument = colon < 0 ? QString() : id.mid(colon + 1);
    // Looked up anew because the preview may have gone since the menu was built. A toggle or copy
    // for a missing one ends in the last branch and is merely logged. The copy also stays valid
    // while the coroutine waits.
    std::optional<Preview> preview;
    for (const Preview &p : m_previews.previews()) {
        if (p.id == argument)
            preview = p;
    }
    // This object may be destroyed while the window is being shown, so members are touched after
    // that wait only if the pointer is still set.
    QPointer<MenuBarSync> self(this);
    if (verb == QLatin1String("toggle") && preview) {
        // Turning off is done here directly, whereas turning on is left to the callback and does
        // nothing if none was given.
        if (preview->enabled) {
            const Preview on = *preview;
            const WorkLogActor person = WorkLogActor::person();
            QCoro::Task<> switching = m_previews.disable(on, person);
            co_await switching;
        } else if (m_turnOnPreview) {
            m_turnOnPreview(preview->id);
        }
    } else if (verb == QLatin1String("copy") && preview) {
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(preview->url());
    } else if (verb == QLatin1String("all_off")) {
        QCoro::Task<> switching = m_previews.disableAll();
        co_await switching;
    } else if (verb == QLatin1String("open_tunnel") || verb == QLatin1String("connect")
               || verb == QLatin1String("open_window")) {
        QCoro::Task<> showing = m_window.show();
        co_await showing;
        // The window is shown first, then the tunnel page is requested; the argument is true for
        // "connect" and false for "open_tunnel". For "open_window" showing the window is all.
        if (self && verb != QLatin1String("open_window") && m_openTunnel)
            m_openTunnel(verb == QLatin1String("connect"));
    } else {
        qCInfo(lcMenuBarSync).noquote() << QStringLiteral("트레이: 모르는 동작 ") + verb;
    }
}

} // namespace vt
