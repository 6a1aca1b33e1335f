#pragma once
// The configuration secrets of one Kestrow project in one environment; the JSON data of one
// synchronised item of kind secretSet.

#include "domain/models/json.h"
#include "domain/models/kestrow_ref.h"

#include <QString>

#include <optional>
#include <vector>

namespace vt {

// True when `key` has at most 255 code units and is a dotted configuration path: a first segment
// of lower-case ASCII letters, digits and "-", then one or more segments of "." and ASCII letters,
// digits, "_" or "-".
bool isSecretKey(const QString &key);

struct SecretValue {
    QString key;
    QString value;
    friend bool operator==(const SecretValue &, const SecretValue &) = default;
};

// Keys in the order they were first added; each key once.
using SecretValues = std::vector<SecretValue>;

struct SecretSet {
    QString id; // the item id; not part of the JSON
    QString name;
    KestrowRef kestrow; // project and environment always present
    SecretValues values;

    // None when "kestrow" is not a link or has no environment. A missing or non-text "name" gives
    // project "/" env; value entries whose key fails `isSecretKey` or whose value is not a text are
    // dropped, and "values" that is not an object gives none.
    static std::optional<SecretSet> fromJson(QString id, const Json &obj);
    // "name", "kestrow", "values" (in key order).
    Json toJson() const;

    // The value of `key`, or none.
    const QString *value(const QString &key) const;
    // True when the set holds a non-empty value for `key`.
    bool filled(const QString &key) const;
    bool matches(const QString &project, const QString &env) const;
    // A copy with a new name and/or new values; id and link unchanged.
    SecretSet copyWith(std::optional<QString> newName, std::optional<SecretValues> newValues) const;
    // `values[key] = value`: an existing key keeps its place, a new key goes last.
    void put(const QString &key, const QString &value);
    // Without `key`; nothing when it is absent.
    void remove(const QString &key);

    friend bool operator==(const SecretSet &, const SecretSet &) = default;
};

} // namespace vt
