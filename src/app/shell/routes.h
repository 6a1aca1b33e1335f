#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace vt {

// The pages the router shows, one per location of the route table.
enum class RoutePage {
    login,
    vault,
    terminal,
    hosts,
    dashboard,
    cloud,
    ai,
    logs,
    settingsGeneral,
    settingsTerminal,
    settingsShortcuts,
    settingsAccount,
    settingsVault,
    unknown, // a location the table does not know; shown in the app shell
};

// The frame a page stands in: the auth shell (sign-in and vault), the app shell, or the settings
// frame inside the app shell.
enum class RouteFrame { auth, shell, settings };

// Where a location leads. Pages of "/hosts", "/cloud", "/ai" and "/logs" are keyed by the whole
// location (another query builds them anew); the others by their path, so they survive a query
// change.
struct Route {
    RoutePage page = RoutePage::unknown;
    RouteFrame frame = RouteFrame::shell;
    QString key;

    bool operator==(const Route &) const = default;
};

// A location (a path and an optional query) from its text: "/hosts?host=0f8e".
QUrl locationOf(const QString &text);
// The location's text as the router keys and shows it.
QString locationText(const QUrl &location);

Route routeFor(const QUrl &location);

// The redirects of the route table itself: "/settings" → "/settings/general", "/settings/devices" →
// "/settings/account", "/tunnel" → "/cloud?tab=tunnel"; none elsewhere.
std::optional<QUrl> fixedRedirect(const QUrl &location);

// The location of a link of the app's own scheme: "velmar-term://work/<id>" → "/logs?request=<id>",
// "velmar-term://host/<id>" → "/hosts?host=<id>", with exactly one non-empty path segment matching
// ^[A-Za-z0-9_-]{1,64}$; none for anything else. The only gate between a link and navigation.
std::optional<QUrl> deepLinkRoute(const QUrl &uri);

} // namespace vt
