/*
 * Turns a tab's pane tree into JSON text and back. Reading runs from SavedTab::decode to
 * PaneLayout::fromJson, which chooses leaf or split by "kind" and calls itself for the two halves;
 * writing runs from encode down through the toJson of whichever node the variant holds. A fault at
 * any depth throws JsonReadError through all levels, so a caller never gets half a tree.
 */
#include "domain/models/saved_tab.h"

namespace vt {

QString splitAxisName(SplitAxis axis)
{
    return axis == SplitAxis::right ? QStringLiteral("right") : QStringLiteral("down");
}

SplitAxis splitAxisFromName(const QString &name)
{
    if (name == u"right")
        return SplitAxis::right;
    if (name == u"down")
        return SplitAxis::down;
    // An unknown axis makes only its own row unreadable, like any other malformed layout.
    throw JsonReadError(QStringLiteral("모르는 나눔 방향: ") + name);
}

Json LeafLayout::toJson() const
{
    Json out = Json::object();
    out["kind"] = "leaf";
    out["host_id"] = hostId ? vt::toJson(*hostId) : Json(nullptr);
    return out;
}

Json SplitLayout::toJson() const
{
    Json out = Json::object();
    out["kind"] = "split";
    out["axis"] = vt::toJson(splitAxisName(axis));
    out["ratio"] = ratio;
    out["first"] = first->toJson();
    out["second"] = second->toJson();
    return out;
}

bool operator==(const SplitLayout &a, const SplitLayout &b)
{
    // Compares the subtrees behind the pointers, not the pointers: two layouts decoded from the
    // same text own different nodes and must still be equal. Both halves are dereferenced
    // unchecked, so they must be set. The ratio is compared exactly, without tolerance.
    return a.axis == b.axis && a.ratio == b.ratio && *a.first == *b.first && *a.second == *b.second;
}

PaneLayout PaneLayout::leaf(std::optional<QString> hostId)
{
    return PaneLayout{LeafLayout{std::move(hostId)}};
}

PaneLayout PaneLayout::split(SplitAxis axis, double ratio, PaneLayout first, PaneLayout second)
{
    return PaneLayout{SplitLayout{axis, ratio, std::make_shared<const PaneLayout>(std::move(first)),
                                  std::make_shared<const PaneLayout>(std::move(second))}};
}

PaneLayout PaneLayout::fromJson(const Json &value)
{
    const Json &obj = json::requireObject(value, "pane");
    const std::optional<QString> kind = json::optString(obj, "kind");
    if (kind == u"leaf")
        return leaf(json::optString(obj, "host_id"));
    if (kind == u"split") {
        const SplitAxis axis = splitAxisFromName(json::requireString(obj, "axis"));
        const double ratio = json::requireNumber(obj, "ratio");
        // Recursion depth equals nesting depth: a split whose second half is a split of two leaves
        // takes five calls and gives three panes.
        PaneLayout first = fromJson(json::requireObjectAt(obj, "first"));
        PaneLayout second = fromJson(json::requireObjectAt(obj, "second"));
        return split(axis, ratio, std::move(first), std::move(second));
    }
    throw JsonReadError(QStringLiteral("모르는 탭 자리 종류: ") + kind.value_or(QString()));
}

Json PaneLayout::toJson() const
{
    // The generic lambda needs every alternative of the variant to offer toJson; a new node type
    // without it does not compile.
    return std::visit([](const auto &n) { return n.toJson(); }, node);
}

SavedTab SavedTab::decode(const QString &text)
{
    const Json doc = parseJson(text);
    const Json &obj = json::requireObject(doc, "tab");
    // The presence of "root" alone selects the form: {"kind":"leaf"} has none and is read as an
    // unnamed tab with one pane.
    if (obj.contains("root"))
        return SavedTab{PaneLayout::fromJson(obj.at("root")), json::optString(obj, "name")};
    return SavedTab{PaneLayout::fromJson(obj), std::nullopt};
}

QString SavedTab::encode() const
{
    Json out = Json::object();
    out["name"] = name ? vt::toJson(*name) : Json(nullptr);
    out["root"] = root.toJson();
    return dumpJsonText(out);
}

} // namespace vt
