#pragma once
// What is known of one recorded terminal session: its description, sealed beside its output, and
// the answer of a replay.

#include "domain/models/instant.h"
#include "domain/models/json.h"
#include "domain/models/work_log_event.h"

#include <QString>

#include <optional>

namespace vt {

// The description of one recorded session, filled by the workspace when the session starts.
struct OutputMeta {
    QString hostId; // "local" for this machine
    QString hostName;
    WorkLogActor openedBy;
    std::optional<QString> requestId; // the agent's approved work request
    std::optional<QString> deviceName;
    bool aiAccount = false; // runs under an AI account of the host

    // {"host_id", "host_name", "opened_by"}, then "request_id" and "device_name" when set and
    // "ai_account": true only when true.
    Json toJson() const;
    // Missing or null texts read as empty or none; "ai_account" is true only when exactly true. Not
    // an object, or a text field of another type, is a JsonReadError.
    static OutputMeta fromJson(const Json &value);

    friend bool operator==(const OutputMeta &, const OutputMeta &) = default;
};

// A recorded session as a replay shows it.
struct OutputReplay {
    bool found = false;             // false only when nothing at all is known of the session
    std::optional<OutputMeta> meta; // none when it could not be opened
    std::optional<Instant> startedAt;
    std::optional<Instant> endedAt;
    QString text;                            // raw terminal output, escape sequences included
    QString pruned = QStringLiteral("none"); // or the service's reason for deleting the output
    int missingChunks = 0;                   // absent, unopenable or undecompressable chunks
    bool truncated = false;                  // stopped at the size cap
    bool live = false;                       // being recorded on this machine now

    friend bool operator==(const OutputReplay &, const OutputReplay &) = default;
};

} // namespace vt
