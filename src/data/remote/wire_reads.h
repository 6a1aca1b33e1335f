#pragma once
// The reading rules of the account service's answers: numbers truncated to integers, booleans true
// only when JSON true, dates lenient or strict. A required key that is missing or of the wrong type
// is a JsonReadError, which fails the call as a type error.

#include "domain/models/instant.h"
#include "domain/models/json.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace vt::wire {

// A JSON number, any fraction dropped; one that is not finite or lies outside the 64-bit range is a
// JsonReadError naming the key.
std::int64_t requireNumber(const Json &obj, std::string_view key);
// Absent or null gives none; another type is a JsonReadError.
std::optional<std::int64_t> optNumber(const Json &obj, std::string_view key);
// True only for the JSON value true.
bool isTrue(const Json &obj, std::string_view key);
// An ISO 8601 text; anything else (absent, another type, malformed) gives none.
std::optional<Instant> lenientDate(const Json &obj, std::string_view key);
// An ISO 8601 text, else a JsonReadError.
Instant requireDate(const Json &obj, std::string_view key);
// Absent or null gives none; a malformed or non-text value is a JsonReadError.
std::optional<Instant> optDate(const Json &obj, std::string_view key);
// A list under the key; absent (or null) reads as empty, another type is a JsonReadError. The list
// itself, not a copy: it lives as long as `obj`.
const Json &listOrEmpty(const Json &obj, std::string_view key);

} // namespace vt::wire
