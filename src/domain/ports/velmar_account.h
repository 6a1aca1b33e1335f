#pragma once

#include "domain/models/account.h"
#include "domain/models/session.h"

#include <QUrl>
#include <qcoro/qcorotask.h>

namespace vt {

// What the auth session asks of the account service: the browser sign-in, the account, a proof of
// a recent sign-in, the sign-out, and the address of the account page. Screens get it provided as
// a value. UI thread.
class VelmarAccountApi
{
public:
    virtual ~VelmarAccountApi() = default;

    // Reads the account from the service and refreshes the stored session's copy of it.
    virtual QCoro::Task<Account> me() = 0;
    // The browser sign-in; the new session is stored when this returns. Throws SignInCancelled when
    // the person cancels or the wait runs out, ApiFailure or ApiOffline otherwise.
    virtual QCoro::Task<Session> signIn() = 0;
    // Ends a running browser sign-in at once.
    virtual void cancelSignIn() = 0;
    // Makes the person sign in again in the browser within the last 300 seconds. Throws ApiFailure
    // 401 "AUTH_REQUIRED" when nobody is signed in.
    virtual QCoro::Task<> confirmRecentSignIn() = 0;
    // Revokes the refresh token and forgets the stored session; never fails for network reasons.
    virtual QCoro::Task<> logout() = 0;
    // The account page in the browser.
    virtual QUrl accountUrl() const = 0;
};

} // namespace vt
