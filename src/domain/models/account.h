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
    static Account fromBootstrap(const Json &account);

    friend bool operator==(const Account &, const Account &) = default;
};

} // namespace vt
