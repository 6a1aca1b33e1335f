/*
 * Parses and writes JSON and reads typed members out of it, in two styles. The require and opt
 * readers are strict: they throw JsonReadError naming the key, and opt readers take a missing or
 * null member as none. The "Or" and "OrNone" readers are lenient and answer with a fallback or
 * none, even when the value around the key is no object. The strict readers share find, require
 * and toInt64, so missing members, wrong types and range errors are reported alike.
 */
#include "domain/models/json.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vt {

JsonReadError::JsonReadError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

Json parseJson(const QByteArray &utf8)
{
    // The parser itself keeps its own stack; `depth` counts the containers around the one starting.
    const Json::parser_callback_t limitDepth = [](int depth, Json::parse_event_t event, Json &) {
        // The outermost container starts at depth 0, so exactly maxJsonDepth nested containers
        // pass and one more is refused.
        if (depth >= maxJsonDepth
            && (event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start))
            throw JsonReadError(QStringLiteral("JSON nested deeper than %1 levels").arg(maxJsonDepth));
        return true;
    };
    try {
        // The depth error is no Json::exception, so it passes the catch below with its own
        // message.
        return Json::parse(utf8.constBegin(), utf8.constEnd(), limitDepth);
    } catch (const Json::exception &e) {
        throw JsonReadError(QStringLiteral("malformed JSON: %1").arg(QString::fromUtf8(e.what())));
    }
}

Json parseJson(const QString &text)
{
    return parseJson(text.toUtf8());
}

QByteArray dumpJson(const Json &value)
{
    // Invalid UTF-8 in a string is replaced rather than thrown: writing must not lose the document.
    const std::string s = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

QString dumpJsonText(const Json &value)
{
    return QString::fromUtf8(dumpJson(value));
}

Json toJson(const QStringList &list)
{
    Json arr = Json::array();
    for (const QString &s : list)
        arr.push_back(s.toStdString());
    return arr;
}

namespace json {
namespace {

QString keyName(std::string_view key)
{
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

// The member, or null when the key is absent. The pointer leads into `obj` and holds only as long
// as that does.
const Json *find(const Json &obj, std::string_view key)
{
    if (!obj.is_object())
        throw JsonReadError(QStringLiteral("expected an object around \"%1\"").arg(keyName(key)));
    auto it = obj.find(std::string(key));
    return it == obj.end() ? nullptr : &*it;
}

[[noreturn]] void wrongType(std::string_view key, const char *expected)
{
    throw JsonReadError(QStringLiteral("\"%1\" must be %2").arg(keyName(key), QLatin1String(expected)));
}

// A member that is present but null is returned like any other, so the callers report it as a
// wrong type and not as missing.
const Json &require(const Json &obj, std::string_view key)
{
    const Json *v = find(obj, key);
    if (!v)
        throw JsonReadError(QStringLiteral("\"%1\" is missing").arg(keyName(key)));
    return *v;
}

} // namespace

bool isInteger(const Json &value)
{
    // True for signed and unsigned integers alike, but not for a real such as 3.0.
    return value.is_number_integer();
}

std::int64_t toInt64(const Json &value, std::string_view key, Reals reals)
{
    // The parser stores non-negative integers as unsigned, so values above the signed maximum must
    // be caught here, before the signed read below could wrap them to negative numbers.
    if (value.is_number_unsigned()) {
        const std::uint64_t u = value.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            throw JsonReadError(QStringLiteral("\"%1\" is outside the 64-bit integer range").arg(keyName(key)));
        return std::int64_t(u);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    // Reals pass only when the caller allows them; the message names what would have been
    // accepted.
    if (!value.is_number_float() || reals == Reals::refused)
        wrongType(key, reals == Reals::refused ? "an integer" : "a number");
    // The fraction is dropped toward zero, 2.7 to 2 and -2.7 to -2. NaN and infinity survive trunc
    // and are refused next.
    const double whole = std::trunc(value.get<double>());
    if (!std::isfinite(whole))
        throw JsonReadError(QStringLiteral("\"%1\" is not a finite number").arg(keyName(key)));
    // -2^63 and 2^63 are exact doubles; every whole double in between converts without overflow.
    if (whole < -0x1p63 || whole >= 0x1p63)
        throw JsonReadError(QStringLiteral("\"%1\" is outside the 64-bit integer range").arg(keyName(key)));
    return std::int64_t(whole);
}

// Checks the value itself, with `what` only for the message; requireObjectAt looks up a member
// first.
const Json &requireObject(const Json &value, std::string_view what)
{
    if (!value.is_object())
        throw JsonReadError(QStringLiteral("%1 must be an object").arg(keyName(what)));
    return value;
}

const Json &requireArray(const Json &value, std::string_view what)
{
    if (!value.is_array())
        throw JsonReadError(QStringLiteral("%1 must be an array").arg(keyName(what)));
    return value;
}

QString requireString(const Json &obj, std::string_view key)
{
    const Json &v = require(obj, key);
    if (!v.is_string())
        wrongType(key, "a string");
    return QString::fromStdString(v.get_ref<const std::string &>());
}

std::int64_t requireInt(const Json &obj, std::string_view key)
{
    return toInt64(require(obj, key), key, Reals::refused);
}

double requireNumber(const Json &obj, std::string_view key)
{
    const Json &v = require(obj, key);
    if (!v.is_number())
        wrongType(key, "a number");
    return v.get<double>();
}

bool requireBool(const Json &obj, std::string_view key)
{
    const Json &v = require(obj, key);
    if (!v.is_boolean())
        wrongType(key, "a boolean");
    return v.get<bool>();
}

const Json &requireObjectAt(const Json &obj, std::string_view key)
{
    const Json &v = require(obj, key);
    if (!v.is_object())
        wrongType(key, "an object");
    return v;
}

const Json &requireArrayAt(const Json &obj, std::string_view key)
{
    const Json &v = require(obj, key);
    if (!v.is_array())
        wrongType(key, "an array");
    return v;
}

std::optional<QString> optString(const Json &obj, std::string_view key)
{
    const Json *v = find(obj, key);
    // Null counts as absent in the opt readers; a value of another type still throws.
    if (!v || v->is_null())
        return std::nullopt;
    if (!v->is_string())
        wrongType(key, "a string");
    return QString::fromStdString(v->get_ref<const std::string &>());
}

std::optional<std::int64_t> optInt(const Json &obj, std::string_view key)
{
    const Json *v = find(obj, key);
    if (!v || v->is_null())
        return std::nullopt;
    return toInt64(*v, key, Reals::refused);
}

std::optional<double> optNumber(const Json &obj, std::string_view key)
{
    const Json *v = find(obj, key);
    if (!v || v->is_null())
        return std::nullopt;
    if (!v->is_number())
        wrongType(key, "a number");
    return v->get<double>();
}

std::optional<bool> optBool(const Json &obj, std::string_view key)
{
    const Json *v = find(obj, key);
    if (!v || v->is_null())
        return std::nullopt;
    if (!v->is_boolean())
        wrongType(key, "a boolean");
    return v->get<bool>();
}

QString stringOr(const Json &obj, std::string_view key, const QString &fallback)
{
    if (!obj.is_object())
        return fallback;
    auto it = obj.find(std::string(key));
    if (it == obj.end() || !it->is_string())
        return fallback;
    return QString::fromStdString(it->get_ref<const std::string &>());
}

std::int64_t intOr(const Json &obj, std::string_view key, std::int64_t fallback)
{
    if (!obj.is_object())
        return fallback;
    auto it = obj.find(std::string(key));
    // A real is not converted here, so 3.0 gives the fallback; wholeNumberOr would take it as 3.
    if (it == obj.end() || !it->is_number_integer())
        return fallback;
    try {
        return toInt64(*it, key, Reals::refused);
    } catch (const JsonReadError &) {
        return fallback; // an integer beyond the 64-bit range is no usable value either
    }
}

bool boolOr(const Json &obj, std::string_view key, bool fallback)
{
    if (!obj.is_object())
        return fallback;
    auto it = obj.find(std::string(key));
    if (it == obj.end() || !it->is_boolean())
        return fallback;
    return it->get<bool>();
}

QStringList stringListOr(const Json &obj, std::string_view key, const QStringList &fallback)
{
    if (!obj.is_object())
        return fallback;
    auto it = obj.find(std::string(key));
    if (it == obj.end() || !it->is_array())
        return fallback;
    QStringList out;
    for (const Json &v : *it) {
        // Elements that are not strings are skipped, not replaced by the fallback: ["a", 1, "b"]
        // reads as "a", "b".
        if (v.is_string())
            out.append(QString::fromStdString(v.get_ref<const std::string &>()));
    }
    return out;
}

const Json &memberOrNull(const Json &obj, std::string_view key)
{
    // A shared null that outlives the call, so that a reference can be returned when there is no
    // member. Otherwise the reference leads into `obj` and must not outlive it.
    static const Json null;
    if (!obj.is_object())
        return null;
    auto it = obj.find(std::string(key));
    return it == obj.end() ? null : *it;
}

// Unlike optString this never throws over a wrong type. An empty text is a value, not none.
std::optional<QString> textOrNone(const Json &obj, std::string_view key)
{
    if (!obj.is_object())
        return std::nullopt;
    auto it = obj.find(std::string(key));
    if (it == obj.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get_ref<const std::string &>());
}

int wholeNumberOr(const Json &obj, std::string_view key, int fallback)
{
    if (!obj.is_object())
        return fallback;
    auto it = obj.find(std::string(key));
    if (it == obj.end() || !it->is_number())
        return fallback;
    // Held rather than refused: a stored port of 1e12 stays out of range (and invalid) instead of
    // turning into a default that would pass validation.
    constexpr double low = std::numeric_limits<int>::min();
    // A double holds both int limits exactly, so clamping to them keeps the conversions below in
    // range.
    constexpr double high = std::numeric_limits<int>::max();
    // Compared as unsigned, because a value above the signed 64-bit range would turn negative in
    // the next branch.
    if (it->is_number_unsigned())
        return int(std::min<std::uint64_t>(it->get<std::uint64_t>(), std::uint64_t(high)));
    if (it->is_number_integer())
        return int(std::clamp<std::int64_t>(it->get<std::int64_t>(), std::int64_t(low), std::int64_t(high)));
    const double whole = std::trunc(it->get<double>());
    // NaN is tested apart because clamp would let it through to the int conversion, which is
    // undefined for it. Infinity is held at the limit, and -3.9 becomes -3.
    return std::isnan(whole) ? fallback : int(std::clamp(whole, low, high));
}

void putOptional(Json &obj, const char *key, const std::optional<QString> &value)
{
    // A none value writes no key, not a null; an empty text is written.
    if (value)
        obj[key] = value->toStdString();
}

} // namespace json
} // namespace vt
