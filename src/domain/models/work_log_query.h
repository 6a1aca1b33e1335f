#pragma once
// What the work-log book sends to the account service beside its sealed events: the plain search
// fields of an upload and the filters of a query.

#include "domain/models/instant.h"
#include "domain/models/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace vt {

// Query parameters in the order they are sent.
using QueryParams = std::vector<std::pair<QString, QString>>;

// The plain search fields of one sealed event, so the service can filter without opening it.
struct WorkLogMeta {
    QString kind;      // the event type's wire name
    QString actorKind; // "ai" or "person"
    std::optional<QString> aiId;
    std::optional<QString> hostId;
    std::optional<QString> requestId;
    std::optional<QString> sessionId;
    QStringList words; // word prints

    // "kind", "actor_kind", then the set ids, then "words" when not empty.
    Json toJson() const;
    friend bool operator==(const WorkLogMeta &, const WorkLogMeta &) = default;
};

// A query of the service's log. The actor filter is passed through as the caller gives it.
struct WorkLogQuery {
    std::optional<Instant> since;
    std::optional<Instant> until;
    std::optional<QString> hostId;
    std::optional<QString> actor;
    std::optional<QString> requestId;
    std::optional<QString> sessionId;
    QStringList kinds; // wire names
    QStringList words; // word prints

    // The set filters in order: "since", "until" (UTC ISO 8601 with "Z"), "host_id", "actor",
    // "request_id", "session_id", "kinds" and "words" (comma-joined, only when not empty).
    QueryParams toParams() const;
    friend bool operator==(const WorkLogQuery &, const WorkLogQuery &) = default;
};

} // namespace vt
