#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace vt {

class AuthSession;
class VaultSession;
enum class AuthStatus;
enum class VaultStatus;

// What the sign-in and the vault make of a path before any navigation: stay, or go to the login
// page, the vault page, or the place the person has just become able to work at.
enum class AuthGate { stay, toLogin, toVault, toHome };

// `auth` and `vault` are the statuses of the two sessions, none when a session does not exist.
// No auth session: stay. Signed in with no vault session or an open vault: "/login" and "/vault" go
// home, anything else stays. Signed in otherwise: anything but "/vault" goes to "/vault". Not signed
// in (checking or signed out): anything but "/login" goes to "/login".
AuthGate authGate(const QString &path, std::optional<AuthStatus> auth, std::optional<VaultStatus> vault);

// The app's router: the current location, and the redirects that run before every navigation and
// again whenever the auth or vault session notifies (at most `maxRedirects` in a row). Starts at
// `home()`, called once as it is built; `home()` is called again only when a redirect sends the
// person home. Owned by the root view; UI thread only.
class Router : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxRedirects = 5;

    Router(AuthSession *auth, VaultSession *vault, std::function<QUrl()> home, QObject *parent = nullptr);
    ~Router() override;

    const QUrl &location() const { return m_location; }
    // Goes to `location` after the redirects; a navigation that needs more than `maxRedirects`
    // redirects is dropped (logged) and the location stays.
    void go(const QUrl &location);

Q_SIGNALS:
    // The location changed.
    void changed();

private:
    std::optional<QUrl> resolve(QUrl target);
    void refresh();

    QPointer<AuthSession> m_auth;
    QPointer<VaultSession> m_vault;
    bool m_hasAuth;
    bool m_hasVault;
    std::function<QUrl()> m_home;
    QUrl m_location;
};

std::unique_ptr<Router> buildRouter(AuthSession *auth, VaultSession *vault, std::function<QUrl()> home);

} // namespace vt
