#pragma once

#include "domain/models/json.h"

#include <QString>

#include <optional>

namespace vt {

// A node of the tree of host groups; the JSON data of one synchronised item of kind group. The id
// is the item's id and not part of the JSON.
struct HostGroup {
    QString id;
    QString name;
    std::optional<QString> parentId; // none for a top-level group
    int sort = 0;                    // position among siblings, smaller first

    // Never fails: name "" and sort 0 when missing or mistyped; a real sort drops its fraction.
    static HostGroup fromJson(QString id, const Json &obj);
    // "name", "parent_id" when set, "sort".
    Json toJson() const;

    friend bool operator==(const HostGroup &, const HostGroup &) = default;
};

} // namespace vt
