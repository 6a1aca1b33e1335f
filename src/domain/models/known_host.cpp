/*
 * Converts a trusted server key to and from JSON; the id travels beside the object, so the reader
 * takes it as an argument and the writer leaves it out.
 */
#include "domain/models/known_host.h"

#include <QDateTime>

namespace vt {

KnownHost KnownHost::fromJson(QString id, const Json &obj)
{
    // The fields are filled by position, so the empty braces hold the place of trustedAt until it
    // is set below.
    KnownHost known{std::move(id),
                    json::stringOr(obj, "address"),
                    json::wholeNumberOr(obj, "port", 22),
                    json::stringOr(obj, "key_type"),
                    json::stringOr(obj, "fingerprint"),
                    {},
                    json::textOrNone(obj, "host_id")};
    const std::optional<QString> trusted = json::textOrNone(obj, "trusted_at");
    const std::optional<Instant> parsed = trusted ? Instant::parseIso(*trusted) : std::nullopt;
    // Midnight is taken in local time, so where that day ran one hour ahead of UTC the fallback is
    // -3600000 ms, not 0.
    known.trustedAt = parsed.value_or(
        Instant::fromMillis(QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch()));
    return known;
}

Json KnownHost::toJson() const
{
    Json obj = Json::object();
    obj["address"] = address.toStdString();
    obj["port"] = port;
    obj["key_type"] = keyType.toStdString();
    obj["fingerprint"] = fingerprint.toStdString();
    obj["trusted_at"] = trustedAt.toIso().toStdString();
    json::putOptional(obj, "host_id", hostId);
    return obj;
}

} // namespace vt
