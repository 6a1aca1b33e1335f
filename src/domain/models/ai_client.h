#pragma once

#include "domain/models/instant.h"

#include <QString>

#include <optional>

namespace vt {

// An AI client the person allowed: recognised by its executable (path, digest and team), never by
// the name it gives itself.
struct PairedAi {
    QString id;
    QString name;
    std::optional<QString> displayName;
    QString exePath;
    QString sha256;
    std::optional<QString> team;
    std::optional<QString> identifier;
    Instant pairedAt;

    // The display name when it is not blank, else the name.
    QString shownName() const;
    friend bool operator==(const PairedAi &, const PairedAi &) = default;
};

} // namespace vt
