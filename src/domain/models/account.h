#pragma once

#include "domain/models/json.h"

#include <QString>

#include <optional>

namespace vt {

// The signed-in account. Immutable value.
struct Account {
    QString id;
    QString username; // the sign-in name, in practice the e-mail address; may be empty
    std::optional<QString> displayName;
    QString status = QStringLiteral("active");

    QString shownName() const { return displayName && !displayName->isEmpty() ? *displayName : username; }

    // From the "account" object of a bootstrap answer: "id" required, "email" and "name" optional.
    // An id that is not a plain identifier (isValidId) is a JsonReadError: the id names files and
    // secure-storage items.
    static Account fromBootstrap(const Json &account);
    // Letters, digits, "-" and "_", starting with a letter or digit, at most 128 characters.
    static bool isValidId(const QString &id);

    // The stored form (inside the session item): all four keys, "display_name" null when absent.
    Json toJson() const;
    // Reads the stored form: "id" and "username" are required texts; "display_name" and "status"
    // may be absent or null ("status" then reads "active"). Anything else is a JsonReadError.
    static Account fromJson(const Json &stored);

    friend bool operator==(const Account &, const Account &) = default;
};

} // namespace vt
