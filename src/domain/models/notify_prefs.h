#pragma once

#include "domain/models/json.h"

#include <optional>

namespace vt {

// Which desktop notifications the person wants; all on by default. Immutable.
class NotifyPrefs
{
public:
    struct Changes {
        std::optional<bool> workRequest;
        std::optional<bool> personNeeded;
        std::optional<bool> workEnding;
    };

    NotifyPrefs() = default;
    NotifyPrefs(bool workRequest, bool personNeeded, bool workEnding)
        : m_workRequest(workRequest)
        , m_personNeeded(personNeeded)
        , m_workEnding(workEnding)
    {
    }

    // Work, DNS, port, host-key and tunnel requests.
    bool workRequest() const { return m_workRequest; }
    // A session an agent opened waits for a person.
    bool personNeeded() const { return m_personNeeded; }
    // A work mode is about to end.
    bool workEnding() const { return m_workEnding; }

    NotifyPrefs copyWith(const Changes &changes) const;

    // Not an object: all on; each switch taken only when it is a boolean, else on.
    static NotifyPrefs fromJson(const Json &value);
    Json toJson() const;

    friend bool operator==(const NotifyPrefs &, const NotifyPrefs &) = default;

private:
    bool m_workRequest = true;
    bool m_personNeeded = true;
    bool m_workEnding = true;
};

} // namespace vt
