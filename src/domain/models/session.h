#pragma once

#include "domain/models/account.h"

#include <QString>

namespace vt {

// The person's sign-in: the bearer token, the refresh token and the account. Immutable value.
struct Session {
    QString accessToken;
    QString refreshToken;
    Account account;

    Session withTokens(QString access, QString refresh) const
    {
        return Session{std::move(access), std::move(refresh), account};
    }

    // The stored form, keys in this order: "access_token", "refresh_token", "account", "auth".
    // "auth" is always "oauth": it marks a session made by the browser sign-in.
    Json toJson() const;
    // Reads the stored form. A session without the "oauth" mark, or with a required key missing or
    // of the wrong type, is a JsonReadError.
    static Session fromJson(const Json &stored);

    friend bool operator==(const Session &, const Session &) = default;
};

} // namespace vt
