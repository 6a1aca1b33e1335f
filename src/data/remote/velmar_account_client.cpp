/*
 * Signs a person in and out and keeps the stored session's account in step with the service.
 * Signing in runs the browser login, fetches "/bootstrap" with the new token and then stores the
 * session; a later re-read goes through the authenticated path and updates the stored account.
 * Both pass the answer through read(), which also remembers the account page address for
 * accountUrl().
 */
#include "data/remote/velmar_account_client.h"

#include "data/remote/oauth_login.h"
#include "data/remote/velmar_api_client.h"
#include "domain/models/api_failure.h"
#include "domain/ports/session_store.h"

#include <QHostAddress>

#include <exception>

namespace vt {

namespace {

struct Origin {
    QString scheme;
    QString host;
    int port = -1;
    friend bool operator==(const Origin &, const Origin &) = default;
};

Origin originOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
    return Origin{scheme, url.host().toLower(), url.port(defaultPort)};
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The page is opened in the person's browser: only a web address on https, or on http for a
// service on this machine, may come from the service.
bool isSafePage(const QUrl &url)
{
    if (url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHost(url.host()));
}

} // namespace

VelmarAccountClient::VelmarAccountClient(VelmarApiClient &api, OAuthLogin &login, SessionStore &store)
    : m_api(api)
    , m_login(login)
    , m_store(store)
{
}

std::optional<QUrl> VelmarAccountClient::accountPageFrom(const Json &answer, const QUrl &issuer, const QUrl &authOrigin)
{
    if (!answer.is_object())
        return std::nullopt;
    const auto value = answer.find("account_url");
    if (value == answer.end() || !value->is_string())
        return std::nullopt;
    const QUrl url(toQString(value->get<std::string>()), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || !isSafePage(url))
        return std::nullopt;
    // With the issuer on host A and authorization on host B, A/settings?tab=1 becomes
    // B/settings?tab=1. Path and query are copied in encoded form so that escapes survive; a
    // fragment is not carried over.
    if (originOf(url) == originOf(issuer) && originOf(authOrigin) != originOf(issuer)) {
        QUrl relative;
        relative.setPath(url.path(QUrl::FullyEncoded), QUrl::TolerantMode);
        if (url.hasQuery())
            relative.setQuery(url.query(QUrl::FullyEncoded), QUrl::TolerantMode);
        return authOrigin.resolved(relative);
    }
    return url;
}

Account VelmarAccountClient::read(const Json &answer)
{
    const OAuthConfig &config = m_login.config();
    // An unusable address leaves the one remembered earlier in place.
    if (auto page = accountPageFrom(answer, config.issuer, config.authOrigin))
        m_accountUrl = std::move(*page);
    return Account::fromBootstrap(json::requireObjectAt(answer, "account"));
}

QCoro::Task<Account> VelmarAccountClient::me()
{
    auto calling = m_api.member(QByteArrayLiteral("GET"), QStringLiteral("/bootstrap"));
    const ApiResult answer = co_await calling;
    Account account = read(answer.body);

    // The store is read after the call because `member` may have renewed the tokens meanwhile.
    // Writing back a session read beforehand would restore the spent ones.
    auto reading = m_store.read();
    const std::optional<Session> stored = co_await reading;
    // Only onto the same account: a sign-in with another account may have replaced the session
    // while this answer was on its way.
    if (stored && stored->account.id == account.id) {
        Session updated{stored->accessToken, stored->refreshToken, account};
        auto writing = m_store.write(std::move(updated));
        co_await writing;
    }
    co_return account;
}

QCoro::Task<Session> VelmarAccountClient::signIn()
{
    auto signingIn = m_login.signIn();
    const TokenPair tokens = co_await signingIn;
    // No session is stored yet: a plain call with the new token, without refresh or pacing.
    auto calling = m_api.send(QByteArrayLiteral("GET"), QStringLiteral("/bootstrap"), tokens.access);
    const ApiResult answer = co_await calling;
    // The answer is decoded before anything is written, so a bootstrap that fails leaves the store
    // as it was.
    Session session{tokens.access, tokens.refresh, read(answer.body)};
    auto writing = m_store.write(session);
    co_await writing;
    co_return session;
}

void VelmarAccountClient::cancelSignIn()
{
    m_login.cancel();
}

QCoro::Task<> VelmarAccountClient::confirmRecentSignIn()
{
    // No session is passed, so the client takes the stored one. An empty result means that none
    // was stored, which is reported like a call made while signed out.
    auto renewing = m_api.reauthenticate();
    const std::optional<Session> renewed = co_await renewing;
    if (!renewed)
        throw ApiFailure(401, QStringLiteral("AUTH_REQUIRED"));
}

QCoro::Task<> VelmarAccountClient::logout()
{
    const RunToken self = m_life.token();
    auto reading = m_store.read();
    const std::optional<Session> stored = co_await reading;
    if (!self.alive())
        co_return;
    if (stored) {
        // An unexpected error is parked here because co_await is not allowed inside a catch block,
        // and the store must still be cleared before the error goes on.
        std::exception_ptr other;
        try {
            auto revoking = m_login.revoke(stored->refreshToken);
            co_await revoking;
        } catch (const ApiFailure &) {
            // refused: the session is forgotten here all the same
        } catch (const ApiOffline &) {
            // unreachable: the same
        } catch (...) {
            other = std::current_exception();
        }
        // Checked again after the revoke, since `m_store` is reached through this object, which
        // may be gone by now.
        if (!self.alive())
            co_return;
        if (other) {
            auto clearing = m_store.clear();
            co_await clearing;
            std::rethrow_exception(other);
        }
    }
    auto clearing = m_store.clear();
    co_await clearing;
}

QUrl VelmarAccountClient::accountUrl() const
{
    if (m_accountUrl)
        return *m_accountUrl;
    // The leading slash makes this replace whatever path the authorization origin carries.
    return m_login.config().authOrigin.resolved(QUrl(QStringLiteral("/settings")));
}

} // namespace vt
