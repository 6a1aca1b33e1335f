#pragma once

#include "domain/models/instant.h"
#include "domain/models/item_kind.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace vt {

// A copy of an item as the account service holds it; the value stays sealed.
struct RemoteItem {
    QString id;
    ItemKind kind = ItemKind::host;
    std::int64_t rev = 0;
    std::int64_t seq = 0; // the account-wide change number of this revision; 0 when unknown
    QString ciphertext;
    bool deleted = false;
    std::optional<QString> deviceId;
    std::optional<Instant> updatedAt;

    friend bool operator==(const RemoteItem &, const RemoteItem &) = default;
};

} // namespace vt
