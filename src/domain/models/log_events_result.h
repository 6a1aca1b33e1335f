#pragma once
// What the work-log book's queries take and give: events opened on this machine, one page at a time.

#include "domain/models/instant.h"
#include "domain/models/work_log_event.h"

#include <QString>

#include <optional>
#include <vector>

namespace vt {

// The filters of one events query, named at the call in this order (designated initialisers).
// `actor` is an agent's client id, "person" or "ai"; `text` is matched through keyed word prints.
struct LogEventsOptions {
    std::optional<Instant> since;
    std::optional<Instant> until;
    std::optional<QString> hostId;
    std::optional<QString> actor;
    std::vector<WorkLogType> kinds;
    std::optional<QString> requestKey;
    std::optional<QString> sessionId;
    QString text;
    std::optional<QString> cursor;
};

// One page of events, newest first; the cursor is none on the last page.
struct LogEventsResult {
    std::vector<WorkLogEvent> events;
    std::optional<QString> nextCursor;
};

// The logs page's filter; an empty `text` searches nothing.
struct LogFilter {
    std::optional<Instant> since;
    std::optional<Instant> until;
    std::optional<QString> hostId;
    std::optional<QString> actor;
    QString text;
    friend bool operator==(const LogFilter &, const LogFilter &) = default;
};

// One line of the grouped view: the events of one work request, or a single other event.
struct LogLineEvents {
    std::optional<QString> requestId;
    std::vector<WorkLogEvent> events;
};

struct LogLinesResult {
    std::vector<LogLineEvents> lines;
    std::optional<QString> nextCursor;
};

// The events of one work request (`mine`, newest first) and the emergency stops and input
// hand-overs while it ran (`around`).
struct WorkEvents {
    std::vector<WorkLogEvent> around;
    std::vector<WorkLogEvent> mine;
};

} // namespace vt
