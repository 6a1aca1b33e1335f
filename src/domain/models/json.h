#pragma once
// Order-keeping JSON for everything that is stored or sent, with the strict reads the wire formats
// ask for: a key of the wrong type is a `JsonReadError`, and integers and reals stay apart.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace vt {

using Json = nlohmann::ordered_json;

class JsonReadError : public std::runtime_error
{
public:
    explicit JsonReadError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// Reads, copies, comparisons and writes of a document recurse once per level, so parsing refuses
// anything nested deeper than this.
inline constexpr int maxJsonDepth = 64;

// Parses UTF-8 text; malformed text, or nesting deeper than maxJsonDepth, is a JsonReadError.
Json parseJson(const QByteArray &utf8);
Json parseJson(const QString &text);
// Compact UTF-8 text, non-ASCII written as-is.
QByteArray dumpJson(const Json &value);
QString dumpJsonText(const Json &value);

inline std::string toStd(const QString &s)
{
    return s.toStdString();
}
inline QString toQString(const std::string &s)
{
    return QString::fromStdString(s);
}
inline Json toJson(const QString &s)
{
    return Json(s.toStdString());
}
Json toJson(const QStringList &list);

namespace json {

// The object itself; anything else is a JsonReadError naming `what`.
const Json &requireObject(const Json &value, std::string_view what = "value");
const Json &requireArray(const Json &value, std::string_view what = "value");

// Key present with the type asked for; absent or of another type is a JsonReadError.
QString requireString(const Json &obj, std::string_view key);
std::int64_t requireInt(const Json &obj, std::string_view key); // integers only, 5.0 refused
double requireNumber(const Json &obj, std::string_view key);    // integer or real
bool requireBool(const Json &obj, std::string_view key);
const Json &requireObjectAt(const Json &obj, std::string_view key);
const Json &requireArrayAt(const Json &obj, std::string_view key);

// Absent or null gives nullopt; present with another type is a JsonReadError.
std::optional<QString> optString(const Json &obj, std::string_view key);
std::optional<std::int64_t> optInt(const Json &obj, std::string_view key);
std::optional<double> optNumber(const Json &obj, std::string_view key);
std::optional<bool> optBool(const Json &obj, std::string_view key);

// Lenient reads: the value when present with the right type, else the fallback.
QString stringOr(const Json &obj, std::string_view key, const QString &fallback = {});
std::int64_t intOr(const Json &obj, std::string_view key, std::int64_t fallback);
bool boolOr(const Json &obj, std::string_view key, bool fallback);
QStringList stringListOr(const Json &obj, std::string_view key, const QStringList &fallback = {});
// The value under `key`, or a null value when it is absent or `obj` is no object.
const Json &memberOrNull(const Json &obj, std::string_view key);
// The text when present as a text; absent, null, another type or no object around gives nullopt.
std::optional<QString> textOrNone(const Json &obj, std::string_view key);
// Any number with its fraction dropped, held inside the range of int; anything else the fallback.
int wholeNumberOr(const Json &obj, std::string_view key, int fallback);

// Writes `value` under `key` when it is set; leaves the object as it is when not.
void putOptional(Json &obj, const char *key, const std::optional<QString> &value);

bool isInteger(const Json &value);

// How a checked integer read takes a real: refused, or with its fraction dropped.
enum class Reals { refused, truncated };

// `value`, the number under `key`, as a 64-bit integer. Another type, a real that `reals` refuses,
// and a value that is not finite or lies outside the 64-bit range are a JsonReadError naming the
// key. Every read that turns a JSON number into an integer goes through here.
std::int64_t toInt64(const Json &value, std::string_view key, Reals reals);

} // namespace json
} // namespace vt
