#pragma once

#include <QString>

#include <array>

namespace vt {

class AppLocalizations;

// The places of the side navigation, in the order it shows them (settings apart, at the bottom),
// each with its route. A small value type: `AppMenu::hosts`, `menu.path()`, `switch (menu)`.
class AppMenu
{
public:
    enum Value { dashboard, terminal, hosts, cloud, ai, logs, settings };

    constexpr AppMenu(Value value)
        : m_value(value)
    {
    }
    constexpr operator Value() const { return m_value; }

    // Every member in order.
    static constexpr std::array<Value, 7> all{dashboard, terminal, hosts, cloud, ai, logs, settings};

    // The first member, in order, whose path begins `location`; terminal when none does.
    static AppMenu fromLocation(const QString &location);

    // "/dashboard", "/terminal", ...
    QString path() const;
    // The member's text in the catalogue.
    QString label(const AppLocalizations &l10n) const;

private:
    Value m_value;
};

// The sections of the settings area, in the order the settings frame lists them.
class SettingsSection
{
public:
    enum Value { general, terminal, shortcuts, account, vault };

    constexpr SettingsSection(Value value)
        : m_value(value)
    {
    }
    constexpr operator Value() const { return m_value; }

    static constexpr std::array<Value, 5> all{general, terminal, shortcuts, account, vault};

    // The first section whose path begins `location`; general when none does.
    static SettingsSection fromLocation(const QString &location);

    // The section's name: "general", "terminal", ...
    QString segment() const;
    // "/settings/" + segment.
    QString path() const;

private:
    Value m_value;
};

} // namespace vt
