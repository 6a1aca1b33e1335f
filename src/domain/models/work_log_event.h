#pragma once
// The vocabulary of the work log: the kinds of event, who acted, and one event with its sealed
// JSON body. Plain data; the work-log book seals, stores and uploads it.

#include "domain/models/instant.h"
#include "domain/models/json.h"
#include "domain/models/kestrow_ref.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace vt {

// In wire order; the wire names are the snake-case forms of the value names.
enum class WorkLogType {
    logRead,
    aiRun,
    command,
    sessionOpen,
    sessionClose,
    request,
    approve,
    reject,
    extend,
    end,
    stop,
    resume,
    takeover,
    giveback,
    pair,
    unpair,
    result,
    fingerprintTrusted,
    previewOn,
    previewOff,
    portOpen,
    portClose,
    cfDnsCreate,
    cfDnsUpdate,
    cfDnsDelete,
    cfCachePurge,
    cfAttackOn,
    cfAttackOff,
    cfRuleAdd,
    cfRuleDelete,
    kestrowLink,
    secretGenerate,
    secretsWrite,
    upload,
    deployKey,
};

constexpr int kWorkLogTypeCount = 35;

QString wireName(WorkLogType type);
std::optional<WorkLogType> workLogTypeFromWire(const QString &wire);

// Who acted: the person (one shared value) or a paired agent.
struct WorkLogActor {
    bool isAi = false;
    std::optional<QString> aiClientId;
    std::optional<QString> aiName;

    static WorkLogActor person() { return {}; }
    static WorkLogActor ai(QString clientId, QString name) { return {true, std::move(clientId), std::move(name)}; }

    // {"kind":"ai"|"person"} plus "ai_client_id" and "ai_name" when present.
    Json toJson() const;
    // Anything but an object whose "kind" is exactly "ai" is the person. An agent without a client
    // id gets "", without a name "AI"; a present id or name that is not text is a JsonReadError.
    static WorkLogActor fromJson(const Json &value);

    friend bool operator==(const WorkLogActor &, const WorkLogActor &) = default;
};

// The host name records carry for a shell on this machine (host id "local"). Like a host's name
// it is a copy made at the time: older records hold "이 맥" and are shown as they were written.
QString localHostName();

// One event of the work log. Immutable once made.
struct WorkLogEvent {
    QString id;
    WorkLogType type = WorkLogType::command;
    Instant occurredAt;
    WorkLogActor actor;
    std::optional<QString> hostId;
    std::optional<QString> hostName;
    std::optional<QString> sessionId;
    std::optional<QString> requestId;
    std::optional<QString> command;
    std::optional<std::int64_t> exitCode;
    std::optional<QString> summary;
    std::optional<std::int64_t> minutes;
    std::optional<KestrowRef> kestrow;
    // Not sealed: this device's id for events made here, the service's for rows read back.
    std::optional<QString> deviceId;

    // The sealed body: "type", "actor", then each present field. Id, time and device travel beside it.
    Json toJson() const;
    // None for a body that is not an object or whose type this build does not know. A text field
    // of another type, or a non-number "exit_code"/"minutes", is a JsonReadError; numbers keep
    // their integer part. A malformed "kestrow" drops only the link.
    static std::optional<WorkLogEvent> fromJson(QString id, Instant occurredAt, const Json &body,
                                                std::optional<QString> deviceId);

    friend bool operator==(const WorkLogEvent &, const WorkLogEvent &) = default;
};

// The optional fields of one recorded event, named at the call in this order (designated
// initialisers): `book.record(type, actor, {.hostId = host, .sessionId = id})`.
struct WorkLogFields {
    std::optional<QString> command;
    std::optional<std::int64_t> exitCode;
    std::optional<QString> hostId;
    std::optional<QString> hostName;
    std::optional<std::int64_t> minutes;
    std::optional<QString> requestId;
    std::optional<QString> sessionId;
    std::optional<KestrowRef> kestrow;
    std::optional<QString> summary;
};

} // namespace vt
