/*
 * Turns a route into the widget that shows it. `buildAppPage` walks a chain of cases: one that
 * finds the services it needs returns the real page, and one that doesn't falls through to a
 * `PlaceholderPage` at the end. Login and vault content is wrapped in an `AuthShell` on both
 * paths, while other pages are returned bare for the caller to frame. No parent is passed to the
 * pages here, so the caller takes over the returned widget.
 */
#include "features/shell/shell_pages.h"

#include "app/auth/auth_session.h"
#include "app/cloud/cf_dashboard.h"
#include "app/core/services.h"
#include "app/hosts/host_book.h"
#include "app/shell/app_menu.h"
#include "app/terminal/terminal_workspace.h"
#include "app/vault/vault_session.h"
#include "domain/ports/clock.h"
#include "features/ai/ai_page.h"
#include "features/auth/login_page.h"
#include "features/cloud/cloud_page.h"
#include "features/dashboard/dashboard_page.h"
#include "features/hosts/hosts_tabs_page.h"
#include "features/logs/logs_page.h"
#include "features/settings/account_settings_page.h"
#include "features/settings/general_settings_page.h"
#include "features/settings/shortcuts_settings_page.h"
#include "features/settings/terminal_settings_page.h"
#include "features/settings/vault_settings_page.h"
#include "features/shell/auth_shell.h"
#include "features/shell/placeholder_page.h"
#include "features/terminal/host_picker.h"
#include "features/terminal/terminal_page.h"
#include "features/vault/vault_page.h"
#include "l10n/app_localizations.h"

#include <QUrlQuery>

namespace vt {

namespace {

// Login, vault and unknown have titles of their own; any other route takes the label of the menu
// entry that `AppMenu::fromLocation` finds for its path. The query isn't passed on, so it can't
// change the title.
QString titleOf(RoutePage page, const QUrl &location, const AppLocalizations &l10n)
{
    switch (page) {
    case RoutePage::login:
        return l10n.routeLoginTitle();
    case RoutePage::vault:
        return l10n.routeVaultTitle();
    case RoutePage::unknown:
        return l10n.routeUnknownTitle();
    default:
        break;
    }
    return AppMenu::fromLocation(location.path()).label(l10n);
}

} // namespace

// Serves the login page and the placeholders inside an auth shell; a built `VaultPage` reports its
// own width instead.
int authContentWidth(RoutePage page)
{
    Q_UNUSED(page);
    // The login page and the vault page while its state is read both use 400.
    return 400;
}

QWidget *buildAppPage(RoutePage page, const QUrl &location, const ShellContext &context)
{
    const AppLocalizations &l10n = context.l10n;
    const QString title = titleOf(page, location, l10n);
    // An unknown route gets no pending hint, since no page is on its way there.
    const QString hint = page == RoutePage::unknown ? QString() : l10n.routePendingHint();
    if (page == RoutePage::login) {
        if (auto *auth = context.services.find<AuthSession>())
            return new AuthShell(new LoginPage(*auth, l10n), authContentWidth(page), context);
    }
    if (page == RoutePage::vault) {
        auto *vault = context.services.find<VaultSession>();
        auto *auth = context.services.find<AuthSession>();
        // Both sessions are needed; with one missing, control runs on to the placeholder branch
        // for login and vault below.
        if (vault && auth) {
            auto *content = new VaultPage(*vault, *auth, context);
            auto *shell = new AuthShell(content, content->contentWidth(), context);
            // The width passed to the shell's constructor covers the start; this connection
            // carries later changes, without which the shell would keep its first width.
            QObject::connect(content, &VaultPage::contentWidthChanged, shell, &AuthShell::setContentWidth);
            return shell;
        }
    }
    switch (page) {
    case RoutePage::settingsGeneral:
        return new GeneralSettingsPage(context);
    case RoutePage::settingsTerminal:
        return new TerminalSettingsPage(context);
    case RoutePage::settingsShortcuts:
        return new ShortcutsSettingsPage(context);
    case RoutePage::settingsAccount:
        return new AccountSettingsPage(context);
    case RoutePage::settingsVault:
        if (context.services.find<VaultSession>())
            return new VaultSettingsPage(context);
        break;
    default:
        break;
    }
    // The hosts page reads the host book; a shell without one (some tests) keeps the stand-in.
    if (page == RoutePage::hosts && context.services.find<HostBook>())
        return new HostsTabsPage(context, location);
    if (page == RoutePage::logs) {
        // `?request=abc` opens the page with "abc"; a missing and an empty `request` both become
        // `nullopt`.
        const QString request = QUrlQuery(location).queryItemValue(QStringLiteral("request"));
        return new LogsPage(context, request.isEmpty() ? std::nullopt : std::optional<QString>(request),
                            SystemClock::instance());
    }
    if (page == RoutePage::cloud)
        return CloudPage::fromLocation(context, location);
    if (page == RoutePage::dashboard && context.services.find<CfDashboard>())
        return new DashboardPage(context);
    if (page == RoutePage::ai)
        return new AiPage(context, aiTabOf(location));
    if (page == RoutePage::terminal) {
        if (auto *workspace = context.services.find<TerminalWorkspace>()) {
            auto *terminal = new TerminalPage(*workspace, context);
            // The terminal page answers the shell's host-picker requests (⌘T, "호스트 열기").
            openHostPickerOnRequest(terminal, context);
            return terminal;
        }
    }
    // Reached when a session service was missing above. The placeholder keeps the auth shell, so
    // these two routes return an `AuthShell` in either case.
    if (page == RoutePage::login || page == RoutePage::vault) {
        auto *content = new PlaceholderPage(title, hint, location, true);
        return new AuthShell(content, authContentWidth(page), context);
    }
    auto *placeholder = new PlaceholderPage(title, hint, location, false);
    // The terminal page answers the shell's host-picker requests (⌘T, "호스트 열기").
    if (page == RoutePage::terminal)
        openHostPickerOnRequest(placeholder, context);
    return placeholder;
}

} // namespace vt
