#include "data/remote/wire_reads.h"

#include <cmath>

namespace vt::wire {
namespace {

QString keyText(std::string_view key) { return QString::fromUtf8(key.data(), qsizetype(key.size())); }

std::int64_t truncated(const Json &value)
{
    if (value.is_number_unsigned())
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    return static_cast<std::int64_t>(std::trunc(value.get<double>()));
}

} // namespace

std::int64_t requireNumber(const Json &obj, std::string_view key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_number())
        throw JsonReadError(QStringLiteral("\"%1\" must be a number").arg(keyText(key)));
    return truncated(*it);
}

std::optional<std::int64_t> optNumber(const Json &obj, std::string_view key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return std::nullopt;
    if (!it->is_number())
        throw JsonReadError(QStringLiteral("\"%1\" must be a number").arg(keyText(key)));
    return truncated(*it);
}

bool isTrue(const Json &obj, std::string_view key)
{
    const auto it = obj.find(key);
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
    return requireDate(obj, key);
}

Json listOrEmpty(const Json &obj, std::string_view key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return Json::array();
    return json::requireArray(*it, key);
}

} // namespace vt::wire
