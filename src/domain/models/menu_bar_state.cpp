/*
 * Turns a menu-bar state into its payload. The JSON is built first, each menu entry writing its
 * own object with a "kind" that tells the sorts apart, and is then converted level by level into
 * Qt variants. Keys are added in wire order, which the JSON type keeps.
 */
#include "domain/models/menu_bar_state.h"

#include <QVariantList>

namespace vt {

QString menuBarModeName(MenuBarMode mode)
{
    switch (mode) {
    case MenuBarMode::on:
        return QStringLiteral("on");
    case MenuBarMode::warn:
        return QStringLiteral("warn");
    case MenuBarMode::off:
        break;
    }
    return QStringLiteral("off");
}

Json MenuBarAction::toJson() const
{
    Json j = Json::object();
    j["kind"] = "action";
    // The vt:: prefix is needed: inside a member named toJson the plain name finds the member, not
    // the free function that takes a text.
    j["id"] = vt::toJson(id);
    j["label"] = vt::toJson(label);
    j["checked"] = checked;
    j["enabled"] = enabled;
    return j;
}

Json MenuBarHeader::toJson() const
{
    Json j = Json::object();
    j["kind"] = "header";
    j["label"] = vt::toJson(label);
    return j;
}

Json MenuBarSeparator::toJson() const
{
    Json j = Json::object();
    j["kind"] = "separator";
    return j;
}

Json MenuBarSubmenu::toJson() const
{
    Json j = Json::object();
    j["kind"] = "submenu";
    j["label"] = vt::toJson(label);
    Json list = Json::array();
    for (const MenuBarAction &child : children)
        list.push_back(child.toJson());
    j["children"] = std::move(list);
    return j;
}

Json menuBarEntryToJson(const MenuBarEntry &entry)
{
    // Each type in the variant needs a toJson() of its own, or this call does not compile.
    return std::visit([](const auto &e) { return e.toJson(); }, entry);
}

Json MenuBarState::toJson() const
{
    Json j = Json::object();
    j["mode"] = vt::toJson(menuBarModeName(mode));
    j["count"] = count;
    j["tooltip"] = vt::toJson(tooltip);
    Json list = Json::array();
    for (const MenuBarEntry &entry : items)
        list.push_back(menuBarEntryToJson(entry));
    j["items"] = std::move(list);
    return j;
}

QVariantMap MenuBarState::toMap() const
{
    // QVariantMap sorts its keys, so the wire order of the JSON ends here.
    return jsonToVariant(toJson()).toMap();
}

QVariant jsonToVariant(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        // A valid variant holding a null pointer, unlike the invalid QVariant returned at the end
        // for binary values.
        return QVariant::fromValue(nullptr);
    case Json::value_t::boolean:
        return QVariant(value.get<bool>());
    case Json::value_t::number_integer:
        return QVariant(qlonglong(value.get<std::int64_t>()));
    case Json::value_t::number_unsigned:
        // The parser stores non-negative integers as unsigned, so those above the signed 64-bit
        // maximum need this case to keep their value.
        return QVariant(qulonglong(value.get<std::uint64_t>()));
    case Json::value_t::number_float:
        return QVariant(value.get<double>());
    case Json::value_t::string:
        return QVariant(toQString(value.get<std::string>()));
    case Json::value_t::array: {
        QVariantList list;
        list.reserve(qsizetype(value.size()));
        for (const Json &item : value)
            list.append(jsonToVariant(item));
        return list;
    }
    case Json::value_t::object: {
        QVariantMap map;
        for (auto it = value.begin(); it != value.end(); ++it)
            map.insert(toQString(it.key()), jsonToVariant(it.value()));
        return map;
    }
    case Json::value_t::binary:
        break;
    }
    return {};
}

} // namespace vt
