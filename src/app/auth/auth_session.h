#pragma once

#include "domain/async/lifetime.h"
#include "domain/models/account.h"
#include "domain/models/device_info.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <optional>

namespace vt {

class SessionStore;
class VelmarAccountApi;

enum class AuthStatus {
    checking, // from construction until the stored session has been read
    signedOut,
    signedIn,
};

// Who is signed in on this machine. Restores the stored session at start, runs the browser
// sign-in, signs out, learns of a session that ended elsewhere (a refused refresh, an account
// re-read answered 401 with no session left) and tells every listener through `changed()`.
// Routing, the vault, sync and start-up's sign-out follow-up follow `status`.
//
// Built by start-up over the account port and the session store (borrowed); lives for the whole
// process. UI thread only.
class AuthSession : public QObject
{
    Q_OBJECT
public:
    AuthSession(VelmarAccountApi &account, SessionStore &store, QString hostName, QObject *parent = nullptr);
    ~AuthSession() override;

    // Reads the stored session; awaited once by start-up before the first screen. When signed in,
    // starts an account re-read without waiting for it.
    QCoro::Task<> restore();
    // The browser sign-in; throws what the account port's sign-in throws, leaving the status as it was.
    QCoro::Task<> signIn();
    void cancelSignIn();
    // Makes the person sign in again within the last 300 seconds (before a private key leaves).
    QCoro::Task<> confirmRecentSignIn();
    // The person's sign-out: revokes and forgets the session (network failures do not stop it).
    QCoro::Task<> logout();
    // The session ended outside the person's control. Nothing happens when already signed out.
    void sessionEnded(const QString &reason);
    // The browser could not be opened for the running sign-in: the person opens `address` by hand
    // while the sign-in keeps waiting. Ignored when no sign-in of this session runs.
    void browserFailed(const QUrl &address);
    // Re-reads the account. Offline changes nothing; a 401 ends the session only when no session
    // is stored any more. Runs unawaited: once this session is gone, the answer is dropped.
    QCoro::Task<> refreshAccount();
    // This machine's device id.
    QCoro::Task<DeviceInfo> device();
    QUrl accountUrl() const;

    AuthStatus status() const { return m_status; }
    const std::optional<Account> &account() const { return m_account; }
    // The code with which the session last ended by itself; none after a sign-in and after the
    // person's sign-out.
    const std::optional<QString> &endReason() const { return m_endReason; }
    bool signingIn() const { return m_signingIn > 0; }
    // The sign-in address to open by hand: set while a sign-in runs whose browser did not open.
    const std::optional<QUrl> &manualAddress() const { return m_manualAddress; }
    // The person signed out here, or the service reported a sign-out ("LOGGED_OUT_..."); anything
    // else means the session was lost.
    bool endedOnPurpose() const;
    const QString &hostName() const { return m_hostName; }

Q_SIGNALS:
    void changed();
    // A line for the sign-in trail.
    void noted(const QString &line);

private:
    void note(const QString &line);

    VelmarAccountApi &m_api;
    SessionStore &m_store;
    QString m_hostName;
    AuthStatus m_status = AuthStatus::checking;
    std::optional<Account> m_account;
    std::optional<QString> m_endReason;
    // Sign-ins running; overlapping ones (the newer cancels the older) keep the flag up until the last ends.
    int m_signingIn = 0;
    std::optional<QUrl> m_manualAddress;
    Lifetime m_life;
};

} // namespace vt
