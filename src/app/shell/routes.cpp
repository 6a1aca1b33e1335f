/*
 * Translates between URLs and what the app shows, without any changing state. `routeFor` looks a
 * path up in `kTable`, `fixedRedirect` replaces paths that stand for another place, and
 * `deepLinkRoute` turns an outside link into an inner location. Redirects have to run before
 * `routeFor`, because "/settings" and "/tunnel" have no table entry and would come out as unknown.
 */
#include "app/shell/routes.h"

#include <QRegularExpression>

namespace vt {

namespace {

struct Entry {
    const char16_t *path;
    RoutePage page;
    RouteFrame frame;
    // When true, "/hosts?host=a" and "/hosts?host=b" get different keys; when false, the query is
    // left out of the key.
    bool keyedByLocation;
};

constexpr Entry kTable[] = {
    {u"/login", RoutePage::login, RouteFrame::auth, false},
    {u"/vault", RoutePage::vault, RouteFrame::auth, false},
    {u"/terminal", RoutePage::terminal, RouteFrame::shell, false},
    {u"/hosts", RoutePage::hosts, RouteFrame::shell, true},
    {u"/dashboard", RoutePage::dashboard, RouteFrame::shell, false},
    {u"/cloud", RoutePage::cloud, RouteFrame::shell, true},
    {u"/ai", RoutePage::ai, RouteFrame::shell, true},
    {u"/logs", RoutePage::logs, RouteFrame::shell, true},
    {u"/settings/general", RoutePage::settingsGeneral, RouteFrame::settings, false},
    {u"/settings/terminal", RoutePage::settingsTerminal, RouteFrame::settings, false},
    {u"/settings/shortcuts", RoutePage::settingsShortcuts, RouteFrame::settings, false},
    {u"/settings/account", RoutePage::settingsAccount, RouteFrame::settings, false},
    {u"/settings/vault", RoutePage::settingsVault, RouteFrame::settings, false},
};

} // namespace

QUrl locationOf(const QString &text)
{
    // Strict mode makes malformed text an invalid URL instead of having Qt correct it.
    return QUrl(text, QUrl::StrictMode);
}

QString locationText(const QUrl &location)
{
    return location.toString(QUrl::FullyEncoded);
}

Route routeFor(const QUrl &location)
{
    const QString path = location.path();
    // Compares the whole path, so "/hosts/x" is unknown here although `AppMenu::fromLocation`
    // still counts it as hosts.
    for (const Entry &e : kTable) {
        if (path == QStringView(e.path))
            return Route{e.page, e.frame, e.keyedByLocation ? locationText(location) : path};
    }
    // Any other place under the settings still shows the settings frame (general selected).
    const bool inSettings = path.startsWith(QLatin1String("/settings/"));
    return Route{RoutePage::unknown, inSettings ? RouteFrame::settings : RouteFrame::shell, locationText(location)};
}

std::optional<QUrl> fixedRedirect(const QUrl &location)
{
    const QString path = location.path();
    if (path == QLatin1String("/settings"))
        return locationOf(QStringLiteral("/settings/general"));
    if (path == QLatin1String("/settings/devices"))
        return locationOf(QStringLiteral("/settings/account"));
    if (path == QLatin1String("/tunnel"))
        return locationOf(QStringLiteral("/cloud?tab=tunnel"));
    return std::nullopt;
}

std::optional<QUrl> deepLinkRoute(const QUrl &uri)
{
    // The parser gives scheme and host in lower case.
    if (!uri.isValid() || uri.scheme() != QLatin1String("velmar-term"))
        return std::nullopt;
    static const QRegularExpression idPattern(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    // Split before decoding, so an encoded "/" stays inside its segment (and fails the pattern).
    QStringList segments;
    // Empty parts are dropped, so extra slashes do no harm: "//abc/" still yields the single
    // segment "abc".
    const QStringList raw = uri.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &s : raw)
        segments << QUrl::fromPercentEncoding(s.toUtf8());
    if (segments.size() != 1 || !idPattern.match(segments.front()).hasMatch())
        return std::nullopt;
    const QString id = segments.front();
    QUrl location;
    if (uri.host() == QLatin1String("work")) {
        location.setPath(QStringLiteral("/logs"));
        location.setQuery(QStringLiteral("request=") + id);
    } else if (uri.host() == QLatin1String("host")) {
        location.setPath(QStringLiteral("/hosts"));
        location.setQuery(QStringLiteral("host=") + id);
    } else {
        return std::nullopt;
    }
    return location;
}

} // namespace vt
