#pragma once
// What the app shows in its menu-bar item: the look, a count, a tooltip and the menu. A new state
// is made for every change; the runner replaces everything with each one it receives.

#include "domain/models/json.h"

#include <QString>
#include <QVariantMap>

#include <variant>
#include <vector>

namespace vt {

enum class MenuBarMode { off, on, warn };

QString menuBarModeName(MenuBarMode mode);

// An item that reports its id when chosen.
struct MenuBarAction {
    QString id;
    QString label;
    bool checked = false;
    bool enabled = true;

    Json toJson() const;
    bool operator==(const MenuBarAction &) const = default;
};

// A disabled line of text.
struct MenuBarHeader {
    QString label;

    Json toJson() const;
    bool operator==(const MenuBarHeader &) const = default;
};

struct MenuBarSeparator {
    Json toJson() const;
    bool operator==(const MenuBarSeparator &) const = default;
};

inline constexpr MenuBarSeparator menuBarSeparator{};

// An item that opens a submenu of actions.
struct MenuBarSubmenu {
    QString label;
    std::vector<MenuBarAction> children;

    Json toJson() const;
    bool operator==(const MenuBarSubmenu &) const = default;
};

using MenuBarEntry = std::variant<MenuBarAction, MenuBarHeader, MenuBarSeparator, MenuBarSubmenu>;

Json menuBarEntryToJson(const MenuBarEntry &entry);

struct MenuBarState {
    MenuBarMode mode = MenuBarMode::off;
    qint64 count = 0;
    QString tooltip;
    std::vector<MenuBarEntry> items;

    // The payload of "update" with its keys in wire order.
    Json toJson() const;
    // The same payload as the channel carries it.
    QVariantMap toMap() const;

    bool operator==(const MenuBarState &) const = default;
};

// A JSON value as a channel value: objects become maps, arrays lists, integers stay integers.
QVariant jsonToVariant(const Json &value);

} // namespace vt
