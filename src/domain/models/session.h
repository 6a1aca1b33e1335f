#pragma once

#include "domain/models/account.h"

#include <QString>

namespace vt {

// The person's sign-in: the bearer token, the refresh token and the account. Immutable value.
struct Session {
    QString accessToken;
    QString refreshToken;
    Account account;

    Session withTokens(QString access, QString refresh) const { return Session{std::move(access), std::move(refresh), account}; }

    friend bool operator==(const Session &, const Session &) = default;
};

} // namespace vt
