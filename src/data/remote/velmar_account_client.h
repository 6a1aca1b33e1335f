#pragma once

#include "domain/async/lifetime.h"
#include "domain/ports/velmar_account.h"

#include <QUrl>

#include <optional>

namespace vt {

class OAuthLogin;
class SessionStore;
class VelmarApiClient;

// The account endpoints over the one API client: the browser sign-in followed by the first
// "/bootstrap", the account re-read, the proof of a recent sign-in and the sign-out with revoke.
// Keeps the account page address that the service last gave. Built at start-up over the API
// client, the sign-in and the session store (all borrowed); UI thread.
class VelmarAccountClient final : public VelmarAccountApi
{
public:
    VelmarAccountClient(VelmarApiClient &api, OAuthLogin &login, SessionStore &store);

    QCoro::Task<Account> me() override;
    QCoro::Task<Session> signIn() override;
    void cancelSignIn() override;
    QCoro::Task<> confirmRecentSignIn() override;
    QCoro::Task<> logout() override;
    // The address the service gave, else the authorization origin's "/settings".
    QUrl accountUrl() const override;

    // The account page address a bootstrap's "account_url" gives, or none when it is unusable:
    // absent, not an absolute address, or neither https nor http on a loopback host. An address on
    // the issuer's origin is moved to the authorization origin when that is another origin.
    static std::optional<QUrl> accountPageFrom(const Json &answer, const QUrl &issuer, const QUrl &authOrigin);

private:
    Account read(const Json &answer);

    VelmarApiClient &m_api;
    OAuthLogin &m_login;
    SessionStore &m_store;
    std::optional<QUrl> m_accountUrl;
    // Ends with the client: a sign-out whose steps finish after it touches nothing more.
    Lifetime m_life;
};

} // namespace vt
