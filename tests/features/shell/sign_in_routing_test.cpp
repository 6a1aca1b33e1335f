#include "features/auth/login_page.h"
#include "features/logs/logs_page.h"
#include "features/shell/placeholder_page.h"
#include "features/vault/vault_page.h"
#include "shell_fixture.h"
#include "support/app_instance.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

// The root view over a real auth and vault session, signing in against the local account service.
class SignInRouting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        app = std::make_unique<test::AppInstance>(service, browser, clock);
        host = std::make_unique<test::ShellHost>();
        host->provideExtra = [this](Services &s) {
            s.provide<AuthSession>(QStringLiteral("AuthSession"), app->auth.get(), ProvisionForm::changeNotifying);
            s.provide<VaultSession>(QStringLiteral("VaultSession"), app->vault.get(), ProvisionForm::changeNotifying);
        };
    }
    void TearDown() override
    {
        host.reset();
        app.reset();
    }

    void openLink(const char *link)
    {
        test::await(host->linkSide.invokeMethod(QStringLiteral("open"), QString::fromLatin1(link)));
        test::drainEvents(3);
    }
    QString shownLocation() const
    {
        // The vault page has a single location.
        if (host->root->currentPage()->findChild<VaultPage *>())
            return QStringLiteral("/vault");
        // The logs page shows the request it was opened for.
        auto *logs = qobject_cast<LogsPage *>(host->root->currentPage());
        if (!logs)
            logs = host->root->currentPage()->findChild<LogsPage *>();
        if (logs)
            return QStringLiteral("/logs") + (logs->request() ? QStringLiteral("?request=") + *logs->request() : QString());
        auto *page = qobject_cast<PlaceholderPage *>(host->root->currentPage());
        if (!page)
            page = host->root->currentPage()->findChild<PlaceholderPage *>();
        return page ? locationText(page->location()) : QString();
    }

    test::LocalAccountService service;
    test::FakeBrowser browser;
    test::FakeClock clock;
    std::unique_ptr<test::AppInstance> app;
    std::unique_ptr<test::ShellHost> host;
};

TEST_F(SignInRouting, SignedOutGoesToLoginThenVaultThenTheWaitingLinkOnce)
{
    host->start();
    EXPECT_EQ(host->location(), QStringLiteral("/login"));
    EXPECT_EQ(host->shell(), nullptr) << "the sign-in page stands in the auth shell";
    host->go(QStringLiteral("/settings/account"));
    EXPECT_EQ(host->location(), QStringLiteral("/login"));

    // A link while signed out waits; a later one replaces it; a bad one changes nothing.
    openLink("velmar-term://host/old");
    openLink("velmar-term://work/wr-1a2b3c4d");
    openLink("velmar-term://hosts/x");
    EXPECT_EQ(host->location(), QStringLiteral("/login"));
    ASSERT_TRUE(host->root->pendingLink());
    EXPECT_EQ(locationText(*host->root->pendingLink()), QStringLiteral("/logs?request=wr-1a2b3c4d"));

    // Signed in, the vault not yet open: everything but the vault page leads there.
    app->signIn();
    ASSERT_TRUE(test::spinUntil([&] { return host->location() == QLatin1String("/vault"); }))
        << host->location().toStdString();
    host->go(QStringLiteral("/terminal"));
    EXPECT_EQ(host->location(), QStringLiteral("/vault"));
    EXPECT_EQ(shownLocation(), QStringLiteral("/vault"));

    // Once the vault opens, the person lands on the waiting link.
    app->createVault();
    ASSERT_TRUE(test::spinUntil([&] { return host->location() != QLatin1String("/vault"); }));
    EXPECT_EQ(host->location(), QStringLiteral("/logs?request=wr-1a2b3c4d"));
    EXPECT_EQ(shownLocation(), QStringLiteral("/logs?request=wr-1a2b3c4d"));
    ASSERT_TRUE(host->shell());
    EXPECT_FALSE(host->root->pendingLink());

    // The link was used once: coming back from the vault page lands on the start screen.
    host->go(QStringLiteral("/vault"));
    EXPECT_EQ(host->location(), QStringLiteral("/terminal"));
    host->go(QStringLiteral("/login"));
    EXPECT_EQ(host->location(), QStringLiteral("/terminal"));

    // While the person can work, links go to their page at once.
    openLink("velmar-term://host/0f8e");
    EXPECT_EQ(host->location(), QStringLiteral("/hosts?host=0f8e"));
    openLink("https://work/x");
    EXPECT_EQ(host->location(), QStringLiteral("/hosts?host=0f8e"));
}

// A sign-in from the login page whose answers come late, one at a time (the browser's
// redirect, the token exchange, the account read, the vault check), still ends on the new
// vault's screen.
TEST_F(SignInRouting, ASignInWhoseAnswersComeLateStillReachesTheNewVault)
{
    const std::pair<const char *, const char *> holds[] = {
        {"GET", "/oauth/authorize"}, {"POST", "/oauth/token"}, {"GET", "/api/bootstrap"}, {"GET", "/api/vault"}};
    for (const auto &[method, path] : holds) {
        SCOPED_TRACE(path);
        host = std::make_unique<test::ShellHost>();
        host->provideExtra = [this](Services &s) {
            s.provide<AuthSession>(QStringLiteral("AuthSession"), app->auth.get(), ProvisionForm::changeNotifying);
            s.provide<VaultSession>(QStringLiteral("VaultSession"), app->vault.get(), ProvisionForm::changeNotifying);
        };
        test::await(app->auth->restore());
        host->start();
        service.holdNext(method, path);
        auto *login = host->root->currentPage()->findChild<LoginPage *>();
        ASSERT_TRUE(login);
        login->signIn();
        ASSERT_TRUE(test::spinUntil([&] { return service.heldRequests() == 1; }));
        test::drainEvents(10);
        service.releaseHeld();
        ASSERT_TRUE(test::spinUntil([&] {
            auto *vault = host->root->currentPage()->findChild<VaultPage *>();
            return vault && vault->screen() == VaultPage::Screen::create;
        })) << host->location().toStdString() << " auth " << int(app->auth->status()) << " vault "
            << int(app->vault->status());
        // Signed out again for the next round.
        test::await(app->auth->logout());
        ASSERT_TRUE(test::spinUntil([&] { return host->location() == QLatin1String("/login"); }));
        host.reset();
    }
}

} // namespace
} // namespace vt
