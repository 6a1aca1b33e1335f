// The login page over a real auth session signing in against the local account service, with a
// browser stand-in that either follows the sign-in address or only records it.
#include "features/auth/login_page.h"

#include "../shell/shell_fixture.h"
#include "features/shell/auth_shell.h"
#include "support/app_instance.h"
#include "support/snapshot.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_note.h"

#include "ui/kit/term_text_input.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace vt {
namespace {

// Keeps the service, browser and clock outside the app instance, which is built on them. A test
// can therefore replace the app and host while those three carry on. Each test calls host->start()
// itself, after arranging the state the page should open in.
class LoginPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        app = std::make_unique<test::AppInstance>(service, browser, clock);
        host = std::make_unique<test::ShellHost>();
        // Puts this test's own sessions among the services the shell provides, so the page and the
        // assertions look at the same AuthSession.
        host->provideExtra = [this](Services &s) {
            s.provide<AuthSession>(QStringLiteral("AuthSession"), app->auth.get(), ProvisionForm::changeNotifying);
            s.provide<VaultSession>(QStringLiteral("VaultSession"), app->vault.get(), ProvisionForm::changeNotifying);
        };
        // Restoring is finished before any test starts the host, so the first page is chosen from
        // a settled session state.
        test::await(app->auth->restore());
    }
    void TearDown() override
    {
        // A test may stop with a sign-in still waiting. It is cancelled and its events drained
        // first, then the host goes before the app, because the host was given raw pointers to the
        // app's sessions.
        app->auth->cancelSignIn();
        test::drainEvents(3);
        host.reset();
        app.reset();
    }

    // Looks the page up afresh on each call, as navigation may replace it. The result is null when
    // the current page is not the login page, which is why tests assert it after moving.
    LoginPage *page() const { return host->root->currentPage()->findChild<LoginPage *>(); }
    void tapSignIn() { QTest::mouseClick(page()->signInButton(), Qt::LeftButton); }
    // Asks about visibility relative to the page, so the answer does not depend on the window
    // being on screen.
    bool noteShown(TermNote *note) const { return note->isVisibleTo(page()); }
    // Waits until the sign-in ended one way or the other.
    void waitForEnd()
    {
        ASSERT_TRUE(test::spinUntil([&] { return !app->auth->signingIn(); }));
        // signingIn() turning false is not the end of it for the page; draining lets its notes and
        // buttons catch up before they are checked.
        test::drainEvents(3);
    }

    test::LocalAccountService service;
    test::FakeBrowser browser;
    test::FakeClock clock;
    std::unique_ptr<test::AppInstance> app;
    std::unique_ptr<test::ShellHost> host;
};

TEST_F(LoginPageTest, SecondTapOpensNoSecondBrowserAndCancellingShowsNoNote)
{
    // The browser records the address without loading it, so the sign-in stays pending for the
    // taps that follow.
    browser.follow = false;
    host->start();
    ASSERT_TRUE(page());
    EXPECT_FALSE(noteShown(page()->endedNote()));
    EXPECT_FALSE(noteShown(page()->failureNote()));
    EXPECT_FALSE(page()->cancelButton()->isVisibleTo(page()));

    tapSignIn();
    ASSERT_TRUE(test::spinUntil([&] { return browser.opened.size() == 1; }));
    EXPECT_TRUE(page()->signInButton()->isBusy());
    EXPECT_TRUE(page()->cancelButton()->isVisibleTo(page()));
    tapSignIn();
    // Calls the page directly as well, since a busy button could swallow the tap by itself and
    // hide a missing guard behind it.
    page()->signIn();
    test::drainEvents(5);
    EXPECT_EQ(browser.opened.size(), 1);

    QTest::mouseClick(page()->cancelButton(), Qt::LeftButton);
    waitForEnd();
    // Cancelling is the person's own choice, so it must leave no failure behind, not merely a
    // hidden note.
    EXPECT_FALSE(page()->failure());
    EXPECT_FALSE(noteShown(page()->failureNote()));
    EXPECT_FALSE(page()->signInButton()->isBusy());
    EXPECT_FALSE(page()->cancelButton()->isVisibleTo(page()));
    EXPECT_EQ(app->auth->status(), AuthStatus::signedOut);
}

TEST_F(LoginPageTest, FailuresReadAsOneSentence)
{
    host->start();
    const AppLocalizations &l10n = host->root->l10n();
    struct Case {
        const char *name;
        // Sets up the trouble and starts the sign-in; the loop then waits for its end.
        std::function<void()> arrange;
        std::optional<QString> shown; // none: no failure note
    } cases[] = {
        {"time-out after 600 s",
         [&] {
             browser.follow = false;
             tapSignIn();
             // The clock moves once the browser has been opened, so the 600 seconds pass while the
             // sign-in is waiting for it.
             ASSERT_TRUE(test::spinUntil([&] { return browser.opened.size() == 1; }));
             clock.advance(std::chrono::seconds(600));
         },
         QStringLiteral("브라우저 로그인을 너무 오래 기다렸어요. 다시 해 주세요.")},
         {"refused in the browser",
          [&] {
              // Refusing in the browser counts like cancelling: the attempt ends signed out and no
              // note appears.
              service.setAuthorizeError("access_denied");
              tapSignIn();
          },
          std::nullopt},
         {"issuer mismatch",
          [&] {
              service.setCallbackIssuer("https://evil.example");
              tapSignIn();
          },
          QStringLiteral("잠시 뒤에 다시 해 주세요. (OAUTH_ISSUER_MISMATCH)")},
          {"no keyring to keep the session in",
           [&] {
               // The browser part can succeed here; it is storing the session that fails, and the
               // attempt must still end signed out.
               app->storage->failing.insert(QStringLiteral("write velmar-term.session"));
               tapSignIn();
           },
           host->root->l10n().loginKeyringNeeded()},
        };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what the previous case changed. The time-out case turns following off and waits
        // for exactly one opened address, so both the flag and the list need resetting before each
        // case.
        browser.follow = true;
        browser.opened.clear();
        service.setAuthorizeError("");
        service.setCallbackIssuer(service.origin());
        app->storage->failing.clear();
        c.arrange();
        waitForEnd();
        // Compares optionals, so an expected nullopt also proves that the failure of the case
        // before was cleared.
        EXPECT_EQ(page()->failure(), c.shown);
        EXPECT_EQ(noteShown(page()->failureNote()), c.shown.has_value());
        EXPECT_EQ(app->auth->status(), AuthStatus::signedOut);
    }
    Q_UNUSED(l10n);
    // The last case left the session write failing, which would make the successful attempt below
    // fail as well.
    app->storage->failing.clear();
    // A new attempt clears the last failure while it runs, and success leaves the page.
    service.setCallbackIssuer(service.origin());
    browser.follow = true;
    tapSignIn();
    // The page may already be gone if the sign-in finished quickly, so a null page passes too.
    EXPECT_FALSE(page() && page()->failure());
    ASSERT_TRUE(test::spinUntil([&] { return app->auth->status() == AuthStatus::signedIn; }));
    // Leaving the login page follows the status change through the event loop, so it is waited for
    // separately.
    ASSERT_TRUE(test::spinUntil([&] { return host->location() != QLatin1String("/login"); }));
}

// A desktop without a browser: the page says so and offers the address to copy while the sign-in
// waits; opened by hand it signs in, and cancelling still ends the wait.
TEST_F(LoginPageTest, WithoutABrowserTheAddressShowsToCopyAndTheSignInGoesOn)
{
    browser.refuse = true;
    host->start();
    ASSERT_TRUE(page());
    EXPECT_FALSE(page()->manualBox()->isVisibleTo(page()));
    tapSignIn();
    ASSERT_TRUE(test::spinUntil([&] { return page()->manualBox()->isVisibleTo(page()); }));
    ASSERT_EQ(browser.opened.size(), 1);
    // Fully encoded, because the copied text has to work when pasted into a browser elsewhere.
    const QString address = browser.opened.last().toString(QUrl::FullyEncoded);
    EXPECT_EQ(page()->addressField()->text(), address);
    EXPECT_TRUE(page()->addressField()->lineEdit()->isReadOnly());
    EXPECT_TRUE(page()->cancelButton()->isVisibleTo(page()));
    // A missing browser is not a failure of the attempt, which is still waiting.
    EXPECT_FALSE(noteShown(page()->failureNote()));
    QTest::mouseClick(page()->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), address);
    EXPECT_EQ(page()->copyButton()->label(), host->root->l10n().loginAddressCopied());
    const QString path = test::saveSnapshot(host->root.get(), QStringLiteral("login_no_browser_900"), {900, 700});
    EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();

    QTest::mouseClick(page()->cancelButton(), Qt::LeftButton);
    waitForEnd();
    EXPECT_FALSE(page()->manualBox()->isVisibleTo(page()));
    EXPECT_FALSE(noteShown(page()->failureNote()));

    tapSignIn();
    // The list was not cleared, so the second attempt brings it to two. Its manual box must appear
    // afresh.
    ASSERT_TRUE(test::spinUntil([&] { return browser.opened.size() == 2 && page()->manualBox()->isVisibleTo(page()); }));
    // The label is back to its first wording, since the new attempt has a new address that has not
    // been copied.
    EXPECT_EQ(page()->copyButton()->label(), host->root->l10n().loginAddressCopy());
    // Loads the address as read from the field, playing the person who pastes it by hand. The
    // waiting sign-in completes from that alone.
    const test::FakeBrowser::Page done = test::await(browser.load(QUrl(page()->addressField()->text())));
    EXPECT_EQ(done.status, 200);
    ASSERT_TRUE(test::spinUntil([&] { return app->auth->status() == AuthStatus::signedIn; }));
    // The address belongs to the attempt and must not outlast it.
    EXPECT_FALSE(app->auth->manualAddress());
}

TEST_F(LoginPageTest, SessionEndedNoteStaysUntilTheNextSignIn)
{
    // Signed in before the host starts, so the shell opens somewhere other than the login page and
    // the ended session has to bring it there.
    app->signIn();
    host->start();
    ASSERT_NE(host->location(), QStringLiteral("/login"));
    // Ends the session with a reason, and the note's lifetime is tied to that reason: it goes with
    // the next successful sign-in.
    app->auth->sessionEnded(QStringLiteral("SESSION_REVOKED"));
    ASSERT_TRUE(test::spinUntil([&] { return host->location() == QLatin1String("/login"); }));
    host->settle();
    ASSERT_TRUE(page());
    EXPECT_TRUE(noteShown(page()->endedNote()));

    // Opened again, the page still says why.
    host->go(QStringLiteral("/vault"));
    host->go(QStringLiteral("/login"));
    ASSERT_TRUE(page());
    EXPECT_TRUE(noteShown(page()->endedNote()));

    // A cancelled attempt keeps it; a successful one ends it.
    browser.follow = false;
    tapSignIn();
    ASSERT_TRUE(test::spinUntil([&] { return browser.opened.size() == 1; }));
    // Cancels through the session rather than the button, so the note must survive whichever way
    // the attempt is dropped.
    app->auth->cancelSignIn();
    waitForEnd();
    EXPECT_TRUE(noteShown(page()->endedNote()));
    browser.follow = true;
    tapSignIn();
    ASSERT_TRUE(test::spinUntil([&] { return app->auth->status() == AuthStatus::signedIn; }));
    EXPECT_FALSE(app->auth->endReason());
}

TEST_F(LoginPageTest, SnapshotsInBothLooksAndSizes)
{
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        const QString look = mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        if (mode == ThemeMode::dark) {
            // A fresh machine again: no session has ended here yet.
            host.reset();
            // The host has gone first, as it points into this app. The service, browser and clock
            // are kept, so the browser still holds the addresses of the light round.
            app.reset();
            app = std::make_unique<test::AppInstance>(service, browser, clock);
            test::await(app->auth->restore());
            host = std::make_unique<test::ShellHost>();
            // The hook belongs to one host, so the new host needs it again, now handing out the
            // new app's sessions.
            host->provideExtra = [this](Services &s) {
                s.provide<AuthSession>(QStringLiteral("AuthSession"), app->auth.get(), ProvisionForm::changeNotifying);
                s.provide<VaultSession>(QStringLiteral("VaultSession"), app->vault.get(),
                                                       ProvisionForm::changeNotifying);
            };
        }
        // Set before the start, so the first picture is already drawn in the right look.
        host->settings->setThemeMode(mode);
        host->start();
        auto shoot = [&](const QString &state) {
            // Two looks, three states and two sizes give twelve pictures, named for example
            // login_idle_1280_light.
            for (QSize size : {QSize(1280, 800), QSize(900, 700)}) {
                const QString path = test::saveSnapshot(
                    host->root.get(), QStringLiteral("login_%1_%2_%3").arg(state).arg(size.width()).arg(look), size);
                EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
            }
        };
        ASSERT_TRUE(page());
        shoot(QStringLiteral("idle"));

        browser.follow = false;
        // Without this the dark round would begin with two addresses from the light one, and the
        // wait for exactly one would never succeed.
        browser.opened.clear();
        tapSignIn();
        ASSERT_TRUE(test::spinUntil([&] { return browser.opened.size() == 1; }));
        shoot(QStringLiteral("signing_in"));
        // The pending attempt has to end before the app signs in by its own route below.
        app->auth->cancelSignIn();
        waitForEnd();

        // Signed in elsewhere and ended by the service, then a browser that never came back.
        app->signIn();
        app->auth->sessionEnded(QStringLiteral("SESSION_REVOKED"));
        ASSERT_TRUE(test::spinUntil([&] { return host->location() == QLatin1String("/login"); }));
        host->settle();
        tapSignIn();
        // One address is left from the cancelled attempt and this tap adds the second;
        // app->signIn() adds none.
        ASSERT_TRUE(test::spinUntil([&] { return browser.opened.size() == 2; }));
        clock.advance(std::chrono::seconds(600));
        waitForEnd();
        // Both notes must show together: a timed-out attempt adds its own note without removing
        // the one about the ended session.
        ASSERT_TRUE(noteShown(page()->endedNote()));
        ASSERT_TRUE(noteShown(page()->failureNote()));
        shoot(QStringLiteral("notes"));
    }
}

} // namespace
} // namespace vt
