/*
 * Builds the two plain parts of a work log exchange: the JSON search fields of an event and the
 * ordered parameters of a query. Unset optionals and empty lists are left out of both.
 */
#include "domain/models/work_log_query.h"

namespace vt {

Json WorkLogMeta::toJson() const
{
    Json obj = Json::object();
    obj["kind"] = toStd(kind);
    obj["actor_kind"] = toStd(actorKind);
    if (aiId)
        obj["ai_id"] = toStd(*aiId);
    if (hostId)
        obj["host_id"] = toStd(*hostId);
    if (requestId)
        obj["request_id"] = toStd(*requestId);
    if (sessionId)
        obj["session_id"] = toStd(*sessionId);
    if (!words.isEmpty())
        obj["words"] = vt::toJson(words);
    return obj;
}

QueryParams WorkLogQuery::toParams() const
{
    QueryParams params;
    if (since)
        params.emplace_back(QStringLiteral("since"), since->toIso());
    if (until)
        params.emplace_back(QStringLiteral("until"), until->toIso());
    if (hostId)
        params.emplace_back(QStringLiteral("host_id"), *hostId);
    if (actor)
        params.emplace_back(QStringLiteral("actor"), *actor);
    if (requestId)
        params.emplace_back(QStringLiteral("request_id"), *requestId);
    if (sessionId)
        params.emplace_back(QStringLiteral("session_id"), *sessionId);
    // Kinds "command" and "upload" become one parameter, "command,upload". Elements are not
    // escaped, so one holding a comma would read as two.
    if (!kinds.isEmpty())
        params.emplace_back(QStringLiteral("kinds"), kinds.join(QLatin1Char(',')));
    if (!words.isEmpty())
        params.emplace_back(QStringLiteral("words"), words.join(QLatin1Char(',')));
    return params;
}

} // namespace vt
