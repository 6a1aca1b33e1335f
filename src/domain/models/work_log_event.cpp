/*
 * Turns work log events into their JSON bodies and back. One table of wire names serves both
 * directions, indexed by the enumeration's position when writing and searched when reading.
 * Writing leaves out absent optional fields, and reading takes a missing or null text or number as
 * absent, so the two sides agree on what absence means. An unknown event type gives no event,
 * while a known one with a field of the wrong kind throws.
 */
#include "domain/models/work_log_event.h"

#include <array>

namespace vt {
namespace {

// Entry i names the enumerator at position i, so both lists must change together: inserting or
// reordering in one alone would give stored events another type. Too few entries would still
// compile and leave null pointers at the end.
constexpr std::array<const char *, kWorkLogTypeCount> kWire{
    "log_read",      "ai_run",          "command",       "session_open",  "session_close", "request",
    "approve",       "reject",          "extend",        "end",           "stop",          "resume",
    "takeover",      "giveback",        "pair",          "unpair",        "result",        "fingerprint_trusted",
    "preview_on",    "preview_off",     "port_open",     "port_close",    "cf_dns_create", "cf_dns_update",
    "cf_dns_delete", "cf_cache_purge",  "cf_attack_on",  "cf_attack_off", "cf_rule_add",   "cf_rule_delete",
    "kestrow_link",  "secret_generate", "secrets_write", "upload",        "deploy_key",
};

// Text or absent (null counts as absent); any other type fails the read.
std::optional<QString> optText(const Json &obj, const char *key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw JsonReadError(QStringLiteral("\"%1\" must be text").arg(QLatin1String(key)));
    return QString::fromStdString(it->get<std::string>());
}

// Same rule for absence as optText. A real loses its fraction instead of failing, so 2.7 reads as
// 2.
std::optional<std::int64_t> optWhole(const Json &obj, const char *key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return std::nullopt;
    if (!it->is_number())
        throw JsonReadError(QStringLiteral("\"%1\" must be a number").arg(QLatin1String(key)));
    return json::toInt64(*it, key, json::Reals::truncated);
}

void putText(Json &obj, const char *key, const std::optional<QString> &value)
{
    if (value)
        obj[key] = toStd(*value);
}

} // namespace

QString localHostName()
{
    return QStringLiteral("이 기기");
}

QString wireName(WorkLogType type)
{
    // at() throws std::out_of_range for a value cast from outside the enumeration, where plain
    // indexing would read past the table.
    return QLatin1String(kWire.at(std::size_t(type)));
}

std::optional<WorkLogType> workLogTypeFromWire(const QString &wire)
{
    for (std::size_t i = 0; i < kWire.size(); ++i)
        if (wire == QLatin1String(kWire[i]))
            return WorkLogType(i);
    return std::nullopt;
}

Json WorkLogActor::toJson() const
{
    Json obj = Json::object();
    obj["kind"] = isAi ? "ai" : "person";
    putText(obj, "ai_client_id", aiClientId);
    putText(obj, "ai_name", aiName);
    return obj;
}

WorkLogActor WorkLogActor::fromJson(const Json &value)
{
    if (!value.is_object())
        return person();
    const auto kind = value.find("kind");
    // The type is tested before the text is taken, so a numeric kind falls back to the person
    // instead of throwing.
    if (kind == value.end() || !kind->is_string() || kind->get<std::string>() != "ai")
        return person();
    return ai(optText(value, "ai_client_id").value_or(QString()),
              optText(value, "ai_name").value_or(QStringLiteral("AI")));
}

Json WorkLogEvent::toJson() const
{
    Json obj = Json::object();
    obj["type"] = toStd(wireName(type));
    obj["actor"] = actor.toJson();
    putText(obj, "host_id", hostId);
    putText(obj, "host_name", hostName);
    putText(obj, "session_id", sessionId);
    putText(obj, "request_id", requestId);
    putText(obj, "command", command);
    // The test is on presence, not on the number, so an exit code of 0 is written and stays
    // distinct from no exit code.
    if (exitCode)
        obj["exit_code"] = *exitCode;
    putText(obj, "summary", summary);
    if (minutes)
        obj["minutes"] = *minutes;
    if (kestrow)
        obj["kestrow"] = kestrow->toJson();
    return obj;
}

std::optional<WorkLogEvent> WorkLogEvent::fromJson(QString id, Instant occurredAt, const Json &body,
                                                   std::optional<QString> deviceId)
{
    if (!body.is_object())
        return std::nullopt;
    // A missing or null type matches no table entry and ends as none, but a type that is present
    // and not text throws from optText.
    const auto type = workLogTypeFromWire(optText(body, "type").value_or(QString()));
    if (!type)
        return std::nullopt;
    WorkLogEvent e;
    e.id = std::move(id);
    e.type = *type;
    e.occurredAt = occurredAt;
    const auto actor = body.find("actor");
    // The missing key is handled here because the iterator can't be dereferenced at the end; a
    // null actor goes on to WorkLogActor::fromJson, which returns the person.
    e.actor = actor == body.end() ? WorkLogActor::person() : WorkLogActor::fromJson(*actor);
    e.hostId = optText(body, "host_id");
    e.hostName = optText(body, "host_name");
    e.sessionId = optText(body, "session_id");
    e.requestId = optText(body, "request_id");
    e.command = optText(body, "command");
    e.exitCode = optWhole(body, "exit_code");
    e.summary = optText(body, "summary");
    e.minutes = optWhole(body, "minutes");
    if (const auto link = body.find("kestrow"); link != body.end())
        e.kestrow = KestrowRef::fromJson(*link);
    e.deviceId = std::move(deviceId);
    return e;
}

} // namespace vt
