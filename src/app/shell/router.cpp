/*
 * Keeps the current location and passes each requested one through the redirects before storing
 * it. `go` calls `resolve`, which asks `authGate` first and `fixedRedirect` only when the gate
 * says stay, then repeats with the new target until neither sends it on. A session's `changed`
 * signal enters through `refresh`, which puts the current location through the same steps, so a
 * new status can move the person without a separate rule.
 */
#include "app/shell/router.h"

#include "app/auth/auth_session.h"
#include "app/shell/routes.h"
#include "app/vault/vault_session.h"

#include <QLoggingCategory>

namespace vt {

namespace {

Q_LOGGING_CATEGORY(lcRouter, "vt.app.shell.router")

} // namespace

AuthGate authGate(const QString &path, std::optional<AuthStatus> auth, std::optional<VaultStatus> vault)
{
    if (!auth)
        return AuthGate::stay;
    const bool onLogin = path == QLatin1String("/login");
    const bool onVault = path == QLatin1String("/vault");
    if (*auth == AuthStatus::signedIn) {
        if (!vault || *vault == VaultStatus::open)
            return onLogin || onVault ? AuthGate::toHome : AuthGate::stay;
        return onVault ? AuthGate::stay : AuthGate::toVault;
    }
    return onLogin ? AuthGate::stay : AuthGate::toLogin;
}

Router::Router(AuthSession *auth, VaultSession *vault, std::function<QUrl()> home, QObject *parent)
    : QObject(parent)
    , m_auth(auth)
    , m_vault(vault)
    , m_hasAuth(auth != nullptr)
    , m_hasVault(vault != nullptr)
    , m_home(std::move(home))
{
    if (auth)
        connect(auth, &AuthSession::changed, this, &Router::refresh);
    if (vault)
        connect(vault, &VaultSession::changed, this, &Router::refresh);
    const QUrl start = m_home();
    // If the redirects give up, the unredirected home is used, so the router still starts with a
    // location.
    m_location = resolve(start).value_or(start);
}

Router::~Router() = default;

void Router::go(const QUrl &location)
{
    const std::optional<QUrl> target = resolve(location);
    // Also keeps `refresh` silent when a session notifies but the present location still stands.
    if (!target || *target == m_location)
        return;
    m_location = *target;
    Q_EMIT changed();
}

void Router::refresh()
{
    go(m_location);
}

std::optional<QUrl> Router::resolve(QUrl target)
{
    // A session that is gone (end of the process) no longer routes.
    const AuthSession *auth = m_hasAuth ? m_auth.data() : nullptr;
    const VaultSession *vault = m_hasVault ? m_vault.data() : nullptr;
    // A destroyed session and one that was never given both read as null; the flags tell them
    // apart, since `authGate` would take a missing auth session as leave to stay.
    if ((m_hasAuth && !auth) || (m_hasVault && !vault))
        return std::nullopt;
    for (int redirects = 0;; ++redirects) {
        std::optional<QUrl> next;
        const auto authStatus = auth ? std::optional(auth->status()) : std::nullopt;
        const auto vaultStatus = vault ? std::optional(vault->status()) : std::nullopt;
        switch (authGate(target.path(), authStatus, vaultStatus)) {
        case AuthGate::stay:
            next = fixedRedirect(target);
            break;
        case AuthGate::toLogin:
            next = locationOf(QStringLiteral("/login"));
            break;
        case AuthGate::toVault:
            next = locationOf(QStringLiteral("/vault"));
            break;
        case AuthGate::toHome:
            next = m_home();
            break;
        }
        if (!next)
            return target;
        // Tested once a further redirect is known to be needed: with a limit of 5, five are
        // followed and the sixth gives up.
        if (redirects == maxRedirects) {
            qCWarning(lcRouter).noquote()
                << QStringLiteral("이동 포기 — 돌려보내기가 너무 많아요: ") + locationText(target);
            return std::nullopt;
        }
        target = *next;
    }
}

std::unique_ptr<Router> buildRouter(AuthSession *auth, VaultSession *vault, std::function<QUrl()> home)
{
    return std::make_unique<Router>(auth, vault, std::move(home));
}

} // namespace vt
