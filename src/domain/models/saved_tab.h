#pragma once
// The persisted shape of one terminal tab: its pane tree and name, without sessions. Stored as one
// JSON text per tab in "open_tabs".

#include "domain/models/json.h"

#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace vt {

// `right`: side by side, first on the left; `down`: stacked, first on top.
enum class SplitAxis { right, down };

QString splitAxisName(SplitAxis axis);
// By name; any other text is a JsonReadError.
SplitAxis splitAxisFromName(const QString &name);

struct PaneLayout;

// A pane; no host means a local shell of this machine.
struct LeafLayout {
    std::optional<QString> hostId;

    Json toJson() const;
    friend bool operator==(const LeafLayout &, const LeafLayout &) = default;
};

struct SplitLayout {
    SplitAxis axis = SplitAxis::right;
    double ratio = 0.5;
    std::shared_ptr<const PaneLayout> first;
    std::shared_ptr<const PaneLayout> second;

    Json toJson() const;
    friend bool operator==(const SplitLayout &a, const SplitLayout &b);
};

struct PaneLayout {
    std::variant<LeafLayout, SplitLayout> node;

    static PaneLayout leaf(std::optional<QString> hostId);
    static PaneLayout split(SplitAxis axis, double ratio, PaneLayout first, PaneLayout second);

    // By "kind"; an unknown or missing kind, a wrong type or a missing value is a JsonReadError.
    static PaneLayout fromJson(const Json &value);
    Json toJson() const;

    friend bool operator==(const PaneLayout &, const PaneLayout &) = default;
};

struct SavedTab {
    PaneLayout root;
    std::optional<QString> name;

    // One layout text. An object with "root" holds the root and the name; any other object is read
    // as the root node itself, unnamed. Unreadable text is a JsonReadError.
    static SavedTab decode(const QString &text);
    QString encode() const;

    friend bool operator==(const SavedTab &, const SavedTab &) = default;
};

} // namespace vt
