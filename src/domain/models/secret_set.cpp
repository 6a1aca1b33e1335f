/*
 * Reads, writes and edits the secrets of one project and environment, kept as a vector that is
 * searched linearly. fromJson filters entries through isSecretKey before they enter the vector;
 * put does not check the key, so its callers must. Uniqueness of keys rests on edits going through
 * put, which looks for the key before it appends.
 */
#include "domain/models/secret_set.h"

#include <algorithm>

namespace vt {

namespace {

bool isAsciiDigitOrLower(char16_t u)
{
    return (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
}

bool isAsciiAlnum(char16_t u)
{
    return isAsciiDigitOrLower(u) || (u >= u'A' && u <= u'Z');
}

} // namespace

bool isSecretKey(const QString &key)
{
    // ^[a-z0-9-]+(\.[A-Za-z0-9_-]+)+$, written out: no "$" that also takes a final line feed.
    if (key.isEmpty() || key.size() > 255)
        return false;
    qsizetype i = 0;
    while (i < key.size() && (isAsciiDigitOrLower(key.at(i).unicode()) || key.at(i) == u'-'))
        ++i;
    // Rejects an empty first segment and a key without a dot. For "db-1.password" the scan stops
    // at 4, on the dot, and goes on below.
    if (i == 0 || i == key.size())
        return false;
    while (i < key.size()) {
        if (key.at(i) != u'.')
            return false;
        // Steps over the dot and remembers where the segment begins. In "db." start is 3 and the
        // scan cannot advance, so the empty segment is refused; "db-1.password" goes from 5 to 13,
        // its full length, and passes.
        const qsizetype start = ++i;
        while (i < key.size() && (isAsciiAlnum(key.at(i).unicode()) || key.at(i) == u'_' || key.at(i) == u'-'))
            ++i;
        if (i == start)
            return false;
    }
    return true;
}

std::optional<SecretSet> SecretSet::fromJson(QString id, const Json &obj)
{
    std::optional<KestrowRef> link = KestrowRef::fromJson(json::memberOrNull(obj, "kestrow"));
    // This check must come before the fallback name below, whose argument is built, and env
    // dereferenced, even when a name is present.
    if (!link || !link->env)
        return std::nullopt;
    SecretSet set;
    set.id = std::move(id);
    // The name has to be settled before the next step moves the link away.
    set.name = json::textOrNone(obj, "name").value_or(link->project + u'/' + *link->env);
    set.kestrow = std::move(*link);
    const Json &values = json::memberOrNull(obj, "values");
    if (values.is_object()) {
        for (const auto &[key, value] : values.items()) {
            if (!value.is_string())
                continue;
            QString k = QString::fromStdString(key);
            if (isSecretKey(k))
                set.values.push_back(SecretValue{std::move(k), QString::fromStdString(value.get<std::string>())});
        }
    }
    return set;
}

Json SecretSet::toJson() const
{
    Json obj = Json::object();
    obj["name"] = name.toStdString();
    obj["kestrow"] = kestrow.toJson();
    Json map = Json::object();
    // Should a key stand twice in the vector, the last value is written, whereas `value` finds the
    // first.
    for (const SecretValue &v : values)
        map[v.key.toStdString()] = v.value.toStdString();
    obj["values"] = std::move(map);
    return obj;
}

const QString *SecretSet::value(const QString &key) const
{
    const auto it = std::find_if(values.begin(), values.end(), [&](const SecretValue &v) { return v.key == key; });
    // The pointer leads into the vector: adding or removing an entry can invalidate it, so use it
    // before the next edit.
    return it == values.end() ? nullptr : &it->value;
}

bool SecretSet::filled(const QString &key) const
{
    const QString *v = value(key);
    return v && !v->isEmpty();
}

bool SecretSet::matches(const QString &project, const QString &env) const
{
    // An absent environment equals no text, not even an empty one.
    return kestrow.project == project && kestrow.env == env;
}

SecretSet SecretSet::copyWith(std::optional<QString> newName, std::optional<SecretValues> newValues) const
{
    SecretSet copy = *this;
    if (newName)
        copy.name = std::move(*newName);
    if (newValues)
        copy.values = std::move(*newValues);
    return copy;
}

void SecretSet::put(const QString &key, const QString &value)
{
    const auto it = std::find_if(values.begin(), values.end(), [&](const SecretValue &v) { return v.key == key; });
    if (it != values.end())
        it->value = value;
    else
        values.push_back(SecretValue{key, value});
}

void SecretSet::remove(const QString &key)
{
    std::erase_if(values, [&](const SecretValue &v) { return v.key == key; });
}

} // namespace vt
