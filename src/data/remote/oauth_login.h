#pragma once

#include "domain/async/lifetime.h"
#include "domain/models/json.h"
#include "domain/ports/clock.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QNetworkAccessManager;

namespace vt {

class LinkOpener;

// Fixed parameters of the sign-in. Immutable; built at start-up.
struct OAuthConfig {
    QUrl issuer;      // only its origin is compared with a callback's "iss"
    QUrl authOrigin;  // serves the OAuth endpoints
    QString resource; // the API base URI
    QString clientId = QStringLiteral("velmar-term");
    QString scope = QStringLiteral("term:sync");

    QUrl authorizeUrl() const { return authOrigin.resolved(QUrl(QStringLiteral("/oauth/authorize"))); }
    QUrl tokenUrl() const { return authOrigin.resolved(QUrl(QStringLiteral("/oauth/token"))); }
    QUrl revokeUrl() const { return authOrigin.resolved(QUrl(QStringLiteral("/oauth/revoke"))); }
};

struct TokenPair {
    QString access;
    QString refresh;
    friend bool operator==(const TokenPair &, const TokenPair &) = default;
};

// PKCE S256: unpadded base64url of the SHA-256 of the verifier's ASCII bytes.
QString pkceChallenge(const QString &verifier);

// The browser sign-in: OAuth 2.0 authorization code with PKCE (S256), the code received on a
// short-lived HTTP server on 127.0.0.1, then exchanged for the account service's tokens. Also
// refreshes and revokes tokens. Knows nothing of stored sessions. At most one sign-in waits at a
// time; a new one cancels the running one. Owned by the composition root; UI thread.
class OAuthLogin : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds httpTimeout{20};
    static constexpr std::chrono::seconds browserWait{600};

    OAuthLogin(OAuthConfig config, LinkOpener &opener, Clock &clock, QObject *parent = nullptr);
    ~OAuthLogin() override;

    // Throws SignInCancelled, ApiFailure or ApiOffline. With `maxAge` (seconds) the authorization
    // server must have seen the person sign in within that time.
    QCoro::Task<TokenPair> signIn(std::optional<int> maxAge = std::nullopt);
    QCoro::Task<TokenPair> refresh(QString refreshToken);
    QCoro::Task<> revoke(QString refreshToken);
    // Ends the waiting sign-in, if any, with SignInCancelled (not timed out).
    void cancel();

    const OAuthConfig &config() const { return m_config; }
    // Port of the loopback server of the waiting sign-in; 0 when none waits.
    quint16 waitingPort() const;

    class Waiting;

Q_SIGNALS:
    // A line for the sign-in trail.
    void noted(const QString &line);
    // The browser came back with an answer: bring the window forward.
    void returned();
    // The browser could not be opened for the waiting sign-in: `address` (the authorization
    // address; it carries the PKCE challenge and state, nothing secret) must be opened by hand.
    // The sign-in keeps waiting for the redirect.
    void browserFailed(const QUrl &address);

private:
    using Form = std::vector<std::pair<QString, QString>>;
    QCoro::Task<Json> post(QUrl url, Form form);
    QCoro::Task<TokenPair> exchange(QString code, QString verifier, QString redirectUri);
    // Opens the address alongside the wait; a failure is announced, never ends the wait.
    QCoro::Task<> openBrowser(std::weak_ptr<Waiting> waiting, QUrl address);
    static TokenPair readTokens(const Json &answer);
    void note(const QString &line);

    OAuthConfig m_config;
    LinkOpener &m_opener;
    Clock &m_clock;
    QNetworkAccessManager *m_http;
    std::shared_ptr<Waiting> m_current;
    Lifetime m_life;
};

} // namespace vt
