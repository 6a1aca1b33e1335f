/*
 * Maps the navigation places and the settings sections to their routes and back. Each
 * `fromLocation` walks `all` in order and takes the first member whose `path()` begins the
 * location, so the strings in the switches serve both directions.
 */
#include "app/shell/app_menu.h"

#include "l10n/app_localizations.h"

namespace vt {

AppMenu AppMenu::fromLocation(const QString &location)
{
    // A plain prefix test that also accepts deeper paths and queries: "/settings/vault" gives
    // settings and "/hosts?host=a" gives hosts, while "/login" matches nothing and ends at
    // terminal.
    for (Value v : all) {
        if (location.startsWith(AppMenu(v).path()))
            return v;
    }
    return terminal;
}

QString AppMenu::path() const
{
    switch (m_value) {
    case dashboard:
        return QStringLiteral("/dashboard");
    case terminal:
        return QStringLiteral("/terminal");
    case hosts:
        return QStringLiteral("/hosts");
    case cloud:
        return QStringLiteral("/cloud");
    case ai:
        return QStringLiteral("/ai");
    case logs:
        return QStringLiteral("/logs");
    // Leaves the switch for the return below it, so the function returns a value on every way out.
    case settings:
        break;
    }
    return QStringLiteral("/settings");
}

QString AppMenu::label(const AppLocalizations &l10n) const
{
    switch (m_value) {
    case dashboard:
        return l10n.menuDashboard();
    case terminal:
        return l10n.menuTerminal();
    case hosts:
        return l10n.menuHosts();
    case cloud:
        return l10n.menuCloud();
    case ai:
        return l10n.menuAi();
    case logs:
        return l10n.menuLogs();
    case settings:
        break;
    }
    return l10n.menuSettings();
}

SettingsSection SettingsSection::fromLocation(const QString &location)
{
    // "/settings" alone is shorter than every section path, so it matches none and gives general.
    for (Value v : all) {
        if (location.startsWith(SettingsSection(v).path()))
            return v;
    }
    return general;
}

QString SettingsSection::segment() const
{
    switch (m_value) {
    case general:
        return QStringLiteral("general");
    case terminal:
        return QStringLiteral("terminal");
    case shortcuts:
        return QStringLiteral("shortcuts");
    case account:
        return QStringLiteral("account");
    case vault:
        break;
    }
    return QStringLiteral("vault");
}

QString SettingsSection::path() const
{
    return QStringLiteral("/settings/") + segment();
}

} // namespace vt
