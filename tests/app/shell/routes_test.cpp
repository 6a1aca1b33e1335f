#include "app/shell/routes.h"

#include "app/auth/auth_session.h"
#include "app/shell/app_menu.h"
#include "app/shell/router.h"
#include "app/vault/vault_session.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

std::string text(const std::optional<QUrl> &location)
{
    return location ? locationText(*location).toStdString() : std::string("none");
}

TEST(DeepLinkRoute, WorkAndHostLinksWithOneIdentifierOnly)
{
    const struct {
        const char *link;
        const char *location;
    } cases[] = {
        {"velmar-term://work/wr-1a2b3c4d", "/logs?request=wr-1a2b3c4d"},
        {"velmar-term://host/0f8e", "/hosts?host=0f8e"},
        {"velmar-term://WORK/wr-1", "/logs?request=wr-1"},     // the host is read in lower case
        {"VELMAR-TERM://host/a_B-9", "/hosts?host=a_B-9"},     // and so is the scheme
        {"velmar-term://work//abc/", "/logs?request=abc"},     // empty segments are dropped
        {"velmar-term://work/abc?x=1#y", "/logs?request=abc"}, // query and fragment do not count
        {"velmar-term://work/"
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "/logs?request=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}, // 64 characters
        {"velmar-term://work/"
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "none"}, // 65
        {"velmar-term://work/a/b", "none"},
        {"velmar-term://work", "none"},
        {"velmar-term://work/", "none"},
        {"velmar-term://work/a.b", "none"},
        {"velmar-term://work/a%20b", "none"},
        {"velmar-term://work/a%2Fb", "none"},
        {"velmar-term://hosts/x", "none"},
        {"velmar-term:work/x", "none"},
        {"https://work/x", "none"},
        {"", "none"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(text(deepLinkRoute(QUrl(QString::fromLatin1(c.link)))), c.location);
    }
}

TEST(Routes, FixedRedirectsAndPageKeys)
{
    EXPECT_EQ(text(fixedRedirect(locationOf(QStringLiteral("/settings")))), "/settings/general");
    EXPECT_EQ(text(fixedRedirect(locationOf(QStringLiteral("/settings/devices")))), "/settings/account");
    EXPECT_EQ(text(fixedRedirect(locationOf(QStringLiteral("/tunnel")))), "/cloud?tab=tunnel");
    EXPECT_EQ(text(fixedRedirect(locationOf(QStringLiteral("/terminal")))), "none");

    const struct {
        const char *location;
        RoutePage page;
        RouteFrame frame;
        const char *key;
    } cases[] = {
        {"/login", RoutePage::login, RouteFrame::auth, "/login"},
        {"/vault", RoutePage::vault, RouteFrame::auth, "/vault"},
        {"/terminal?x=1", RoutePage::terminal, RouteFrame::shell, "/terminal"},
        {"/dashboard", RoutePage::dashboard, RouteFrame::shell, "/dashboard"},
        {"/hosts?host=a", RoutePage::hosts, RouteFrame::shell, "/hosts?host=a"},
        {"/cloud?tab=tunnel", RoutePage::cloud, RouteFrame::shell, "/cloud?tab=tunnel"},
        {"/ai?tab=guide", RoutePage::ai, RouteFrame::shell, "/ai?tab=guide"},
        {"/logs?request=wr-1", RoutePage::logs, RouteFrame::shell, "/logs?request=wr-1"},
        {"/settings/general", RoutePage::settingsGeneral, RouteFrame::settings, "/settings/general"},
        {"/settings/terminal", RoutePage::settingsTerminal, RouteFrame::settings, "/settings/terminal"},
        {"/settings/shortcuts", RoutePage::settingsShortcuts, RouteFrame::settings, "/settings/shortcuts"},
        {"/settings/account?x=1", RoutePage::settingsAccount, RouteFrame::settings, "/settings/account"},
        {"/settings/vault", RoutePage::settingsVault, RouteFrame::settings, "/settings/vault"},
        {"/nowhere", RoutePage::unknown, RouteFrame::shell, "/nowhere"},
        {"/settings/x", RoutePage::unknown, RouteFrame::settings, "/settings/x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.location);
        EXPECT_EQ(routeFor(locationOf(QString::fromLatin1(c.location))),
                  (Route{c.page, c.frame, QString::fromLatin1(c.key)}));
    }
}

TEST(AppMenu, FromLocationTakesTheFirstPathThatBeginsIt)
{
    const struct {
        const char *location;
        AppMenu::Value menu;
        SettingsSection::Value section;
    } cases[] = {
        {"/settings/vault", AppMenu::settings, SettingsSection::vault},
        {"/settings/account", AppMenu::settings, SettingsSection::account},
        {"/settings", AppMenu::settings, SettingsSection::general},
        {"/login", AppMenu::terminal, SettingsSection::general},
        {"/hosts?host=a", AppMenu::hosts, SettingsSection::general},
        {"/ai", AppMenu::ai, SettingsSection::general},
        {"/dashboard", AppMenu::dashboard, SettingsSection::general},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.location);
        EXPECT_EQ(AppMenu::fromLocation(QString::fromLatin1(c.location)), c.menu);
        EXPECT_EQ(SettingsSection::fromLocation(QString::fromLatin1(c.location)), c.section);
    }
    EXPECT_EQ(SettingsSection(SettingsSection::shortcuts).path(), QStringLiteral("/settings/shortcuts"));
}

TEST(AuthGate, SignInAndVaultDecideWhereAPathLeads)
{
    using A = AuthStatus;
    using V = VaultStatus;
    const struct {
        const char *path;
        std::optional<A> auth;
        std::optional<V> vault;
        AuthGate gate;
    } cases[] = {
        {"/settings/account", std::nullopt, std::nullopt, AuthGate::stay},
        {"/settings/account", A::signedOut, V::locked, AuthGate::toLogin},
        {"/vault", A::checking, V::locked, AuthGate::toLogin},
        {"/login", A::signedOut, V::locked, AuthGate::stay},
        {"/terminal", A::signedIn, V::checking, AuthGate::toVault},
        {"/login", A::signedIn, V::needsCreate, AuthGate::toVault},
        {"/vault", A::signedIn, V::needsRecovery, AuthGate::stay},
        {"/terminal", A::signedIn, V::open, AuthGate::stay},
        {"/login", A::signedIn, V::open, AuthGate::toHome},
        {"/vault", A::signedIn, V::open, AuthGate::toHome},
        {"/vault", A::signedIn, std::nullopt, AuthGate::toHome},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(authGate(QString::fromLatin1(c.path), c.auth, c.vault), c.gate);
    }
}

TEST(Router, StartsAtHomeOnceAndFollowsTheFixedRedirects)
{
    int homeCalls = 0;
    Router router(nullptr, nullptr, [&homeCalls] {
        ++homeCalls;
        return locationOf(QStringLiteral("/settings"));
    });
    EXPECT_EQ(homeCalls, 1);
    EXPECT_EQ(locationText(router.location()), QStringLiteral("/settings/general"));
    router.go(locationOf(QStringLiteral("/tunnel")));
    EXPECT_EQ(locationText(router.location()), QStringLiteral("/cloud?tab=tunnel"));
    EXPECT_EQ(homeCalls, 1);
}

} // namespace
} // namespace vt
