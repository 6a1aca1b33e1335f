#pragma once
// The secrets file a deploy reads: a set's values as nested YAML mappings under "options".

#include "domain/models/secret_set.h"

#include <QString>

#include <optional>

namespace vt {

// Exactly one of the two is present.
struct SecretsYaml {
    std::optional<QString> conflict; // a key path that cannot be rendered
    std::optional<QString> text;     // the file
};

// "schemaVersion: 1", "options:", then the keys split at "." as mappings indented two spaces a
// level, names in code-unit order; a mapping whose names are exactly 0..n-1, each a value, is a
// list. Values are double-quoted with every control character, line or paragraph separator,
// byte-order mark and lone surrogate escaped, so no value can reach outside its own line. A key
// name that a YAML reader would take for something other than that text (a YAML 1.1 or 1.2
// boolean, null, number or date) is double-quoted too. The conflict is a key that meets a value
// where it needs a mapping or repeats one, or "{path}.{number}" for a mapping that mixes numbered
// and named keys, misses a number, or holds a mapping at a number.
[[nodiscard]] SecretsYaml secretsYaml(const SecretValues &values);

} // namespace vt
