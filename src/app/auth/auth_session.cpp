#include "app/auth/auth_session.h"

#include "domain/async/detached.h"
#include "domain/models/api_failure.h"
#include "domain/ports/secure_storage.h"
#include "domain/ports/session_store.h"
#include "domain/ports/velmar_account.h"

#include <QLoggingCategory>

#include <exception>

namespace vt {

Q_LOGGING_CATEGORY(lcAuth, "vt.app.auth")

AuthSession::AuthSession(VelmarAccountApi &account, SessionStore &store, QString hostName, QObject *parent)
    : QObject(parent)
    , m_api(account)
    , m_store(store)
    , m_hostName(std::move(hostName))
{
}

AuthSession::~AuthSession() = default;

void AuthSession::note(const QString &line)
{
    Q_EMIT noted(line);
}

bool AuthSession::endedOnPurpose() const
{
    return !m_endReason || m_endReason->startsWith(QLatin1String("LOGGED_OUT_"));
}

QCoro::Task<> AuthSession::restore()
{
    std::optional<Session> stored;
    try {
        auto reading = m_store.read();
        stored = co_await reading;
    } catch (const SecureStorageError &e) {
        // Without a readable session store the app still opens, signed out: the login page shows,
        // and a sign-in reports the storage failure instead of the window staying empty.
        qCWarning(lcAuth).noquote() << QStringLiteral("세션 복원 실패: ") + e.message();
        note(QStringLiteral("restore failed"));
        stored.reset();
    }
    if (!stored) {
        m_status = AuthStatus::signedOut;
        Q_EMIT changed();
        co_return;
    }
    m_account = stored->account;
    m_status = AuthStatus::signedIn;
    Q_EMIT changed();
    detach(refreshAccount(), lcAuth(), QStringLiteral("계정 다시 읽기 실패: "));
}

QCoro::Task<> AuthSession::refreshAccount()
{
    const RunToken self = m_life.token();
    std::optional<ApiFailure> failure;
    try {
        auto asking = m_api.me();
        const Account account = co_await asking;
        if (!self.alive())
            co_return;
        // Runs unawaited: a sign-out or a sign-in with another account may have come first.
        if (m_status == AuthStatus::signedIn && m_account && m_account->id == account.id) {
            m_account = account;
            Q_EMIT changed();
        }
        co_return;
    } catch (const ApiOffline &) {
        co_return; // the stored account stays
    } catch (const ApiFailure &f) {
        failure = f;
    }
    if (!self.alive())
        co_return;
    note(QStringLiteral("account %1 %2").arg(failure->status).arg(failure->error));
    if (failure->status != 401)
        co_return;
    // The API client has already tried to renew the tokens: only a session that is gone ends here.
    auto reading = m_store.read();
    const std::optional<Session> stored = co_await reading;
    if (!stored && self.alive())
        sessionEnded(failure->error);
}

QCoro::Task<> AuthSession::signIn()
{
    ++m_signingIn;
    m_manualAddress.reset(); // an earlier attempt's address no longer leads anywhere
    Q_EMIT changed();
    std::exception_ptr error;
    try {
        auto signingIn = m_api.signIn();
        const Session session = co_await signingIn;
        note(QStringLiteral("signed in"));
        m_endReason.reset();
        m_account = session.account;
        m_status = AuthStatus::signedIn;
        Q_EMIT changed();
    } catch (...) {
        error = std::current_exception();
    }
    --m_signingIn;
    if (m_signingIn == 0)
        m_manualAddress.reset();
    Q_EMIT changed();
    if (error)
        std::rethrow_exception(error);
}

void AuthSession::browserFailed(const QUrl &address)
{
    if (m_signingIn == 0 || m_manualAddress == address)
        return;
    m_manualAddress = address;
    Q_EMIT changed();
}

void AuthSession::cancelSignIn()
{
    m_api.cancelSignIn();
}

QCoro::Task<> AuthSession::confirmRecentSignIn()
{
    auto confirming = m_api.confirmRecentSignIn();
    co_await confirming;
}

QCoro::Task<> AuthSession::logout()
{
    note(QStringLiteral("logout by person"));
    const RunToken self = m_life.token();
    auto signingOut = m_api.logout();
    co_await signingOut;
    // The app may have closed while the session was being forgotten.
    if (!self.alive())
        co_return;
    m_endReason.reset();
    m_account.reset();
    m_status = AuthStatus::signedOut;
    Q_EMIT changed();
}

void AuthSession::sessionEnded(const QString &reason)
{
    if (m_status == AuthStatus::signedOut)
        return;
    note(QStringLiteral("signed out ") + reason);
    m_endReason = reason;
    m_account.reset();
    m_status = AuthStatus::signedOut;
    Q_EMIT changed();
}

QCoro::Task<DeviceInfo> AuthSession::device()
{
    auto reading = m_store.deviceId();
    const QString id = co_await reading;
    co_return DeviceInfo{id};
}

QUrl AuthSession::accountUrl() const
{
    return m_api.accountUrl();
}

} // namespace vt
