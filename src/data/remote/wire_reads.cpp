/*
 * Typed readers for single keys of a JSON object, built on one lookup followed by a type check.
 * Numbers and dates have a strict reader, which throws JsonReadError when the key is absent, and
 * an optional one, which gives none for absent or null but still rejects a wrong type. isTrue and
 * lenientDate fold a wrong type into false or none instead.
 */
#include "data/remote/wire_reads.h"

namespace vt::wire {
namespace {

QString keyText(std::string_view key)
{
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

} // namespace

std::int64_t requireNumber(const Json &obj, std::string_view key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_number())
        throw JsonReadError(QStringLiteral("\"%1\" must be a number").arg(keyText(key)));
    return json::toInt64(*it, key, json::Reals::truncated);
}

std::optional<std::int64_t> optNumber(const Json &obj, std::string_view key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return std::nullopt;
    if (!it->is_number())
        throw JsonReadError(QStringLiteral("\"%1\" must be a number").arg(keyText(key)));
    return json::toInt64(*it, key, json::Reals::truncated);
}

bool isTrue(const Json &obj, std::string_view key)
{
    const auto it = obj.find(key);
    // The type check has to come before get, so that 1 or "true" reads as false rather than
    // failing the conversion.
    return it != obj.end() && it->is_boolean() && it->get<bool>();
}

std::optional<Instant> lenientDate(const Json &obj, std::string_view key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_string())
        return std::nullopt;
    return Instant::parseIso(toQString(it->get<std::string>()));
}

Instant requireDate(const Json &obj, std::string_view key)
{
    const QString text = json::requireString(obj, key);
    const std::optional<Instant> at = Instant::parseIso(text);
    if (!at)
        throw JsonReadError(QStringLiteral("\"%1\" is not a date: %2").arg(keyText(key), text));
    return *at;
}

std::optional<Instant> optDate(const Json &obj, std::string_view key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return std::nullopt;
    // Null is already handled, so a throw from here means a value that is present but not a date.
    return requireDate(obj, key);
}

const Json &listOrEmpty(const Json &obj, std::string_view key)
{
    // Static because a reference is returned: the shared empty array must outlive the call.
    static const Json empty = Json::array();
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return empty;
    return json::requireArray(*it, key);
}

} // namespace vt::wire
