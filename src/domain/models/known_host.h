#pragma once

#include "domain/models/instant.h"
#include "domain/models/json.h"

#include <QString>

#include <optional>

namespace vt {

// A server key that the person trusted at first connect; the JSON data of one synchronised item of
// kind knownHost. The id is the item's id and not part of the JSON.
struct KnownHost {
    QString id;
    QString address; // as connected
    int port = 22;
    QString keyType;     // the key's algorithm as the server named it
    QString fingerprint; // as the SSH connector shows it
    Instant trustedAt;
    std::optional<QString> hostId; // the host through which it was trusted

    // Never fails: texts "" and port 22 when missing or mistyped; a "trusted_at" that is missing or
    // does not parse is the start of 1970-01-01 in local time.
    static KnownHost fromJson(QString id, const Json &obj);
    // "address", "port", "key_type", "fingerprint", "trusted_at" (UTC), "host_id" when set.
    Json toJson() const;

    friend bool operator==(const KnownHost &, const KnownHost &) = default;
};

} // namespace vt
