#pragma once

#include "domain/models/instant.h"

namespace vt {

// An agent's work mode on one host: granted until `until`, or over (`ended`, then `until` is when
// it ended). Built by the work board; read by the permission decision.
struct WorkMode {
    Instant until;
    bool ended = false;

    bool activeAt(Instant now) const { return !ended && now < until; }
    friend bool operator==(const WorkMode &, const WorkMode &) = default;
};

} // namespace vt
