#pragma once
// An item's JSON object as labelled, displayable fields, and the fields in which two copies of an
// item differ. Used by the conflict dialog for its table and by the history for its summaries.

#include "domain/models/item_kind.h"
#include "domain/models/json.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vt {

class AppLocalizations;
class Services;

struct ItemField {
    QString path;  // the key, or the keys of the enclosing objects and the key joined with "."
    QString label; // shown for it
    QString value; // shown for its value (secret values too: callers decide what to show)
    bool secret = false;
    friend bool operator==(const ItemField &, const ItemField &) = default;
};

// The fields of one path in two copies; none where that copy lacks it.
struct FieldPair {
    std::optional<ItemField> first;
    std::optional<ItemField> second;
    friend bool operator==(const FieldPair &, const FieldPair &) = default;
};

// The name of the host-book entry (SSH key, group or host) with an id, or none. An empty function
// is "no lookup": every id field then shows the catalogue's "no such entry" text.
using NameLookup = std::function<std::optional<QString>(const QString &id)>;

// "설정", "Cloudflare 계정", "AWS 계정", "비밀 묶음"; any other kind by its wire name.
QString itemKindName(const AppLocalizations &l10n, ItemKind kind);

// The fields of `data` in its key order, nested objects flattened into dotted paths; "sort" and
// "address_changed_at" are left out at any depth. None (or anything but an object) gives none.
std::vector<ItemField> itemFields(const AppLocalizations &l10n, ItemKind kind, const std::optional<Json> &data,
                                  const NameLookup &lookup = {});

// One pair per path whose shown values differ: the first copy's paths in order, then the
// second's that the first lacks. Shown values are compared, so two ids with one name are equal.
std::vector<FieldPair> differingFields(const AppLocalizations &l10n, ItemKind kind, const std::optional<Json> &first,
                                       const std::optional<Json> &second, const NameLookup &lookup = {});

// A lookup over the host book's three lists: the SSH key with the id, else the group, else the
// host. Any of the three may be empty.
NameLookup hostBookNameLookup(NameLookup keys, NameLookup groups, NameLookup hosts);

// The name lookup of the screen that has `services`: the provided host book's keys, groups and
// hosts through `hostBookNameLookup`, read without listening; none while no host book is provided.
NameLookup itemNameLookup(const Services &services);

} // namespace vt
