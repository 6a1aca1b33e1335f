// A new person's first start, as they meet it: the whole start-up against the local account
// service and a private keyring, with a stand-in browser (scripts/dev-browser/xdg-open) that loads
// the sign-in address and follows its redirects.
#include "app/shell/routes.h"
#include "engine/engine.h"
#include "features/auth/login_page.h"
#include "features/settings/account_settings_page.h"
#include "features/settings/devices_panel.h"
#include "features/settings/general_settings_page.h"
#include "features/shell/app_shell.h"
#include "features/shell/side_nav.h"
#include "features/shell/velmar_term_app.h"
#include "features/vault/vault_page.h"
#include "features/vault/vault_screens.h"
#include "main/composition_root.h"
#include "support/async.h"
#include "support/local_account_service.h"
#include "support/private_keyring.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_dialog.h"
#include "ui/kit/term_text_input.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vt {
namespace {

// Twenty seconds, passed explicitly because the sign-in runs through another process and its
// redirects.
constexpr int kBrowserWaitMs = 20000;

// A test may call startApp() and stop() several times. The account service, the folders and the
// keyring outlive each app, so a later start finds what an earlier one left behind.
class FirstStart : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { test::PrivateKeyring::shared(); }
    void SetUp() override
    {
        // The keyring is shared by the whole suite, so a session stored by the previous test would
        // otherwise still be there.
        test::PrivateKeyring::shared().clear();
        ASSERT_TRUE(service.start());
        // The environment belongs to the process, not the fixture, so the old values are kept for
        // TearDown() to put back.
        m_path = qgetenv("PATH");
        m_dataHome = qgetenv("XDG_DATA_HOME");
        const QByteArray browser = qgetenv("VT_TEST_SOURCE_DIR") + "/scripts/dev-browser";
        qputenv("PATH", browser + ":" + m_path);
        useSupportHome(machineA.path());
    }
    void TearDown() override
    {
        // The app goes first, so that it never runs or shuts down with the restored environment.
        stop();
        qputenv("PATH", m_path);
        qputenv("XDG_DATA_HOME", m_dataHome);
    }

    static void useSupportHome(const QString &dir) { qputenv("XDG_DATA_HOME", QFile::encodeName(dir)); }

    void startApp()
    {
        const QUrl origin(QString::fromStdString(service.origin()));
        engine = std::make_unique<Engine>();
        // The root is built on a reference to the engine, which therefore has to exist first. The
        // third origin is the update feed; port 1 on the loopback keeps that check on this
        // machine.
        root = std::make_unique<CompositionRoot>(
            *engine, makeVelmarTermApp, ServiceOrigins{origin, origin, QUrl(QStringLiteral("http://127.0.0.1:1"))});
        test::await(root->start());
        // QTest clicks the centre of a widget by default, so the pages need a real size before a
        // test clicks them.
        app()->resize(1280, 800);
        app()->show();
        test::drainEvents(5);
    }
    void stop()
    {
        // Reverse order of startApp(): the root refers to the engine and has to go before it. With
        // nothing running both resets do nothing, so TearDown() can call this after a test has
        // already stopped the app.
        root.reset();
        engine.reset();
        test::drainEvents(5);
    }
    VelmarTermApp *app() const { return qobject_cast<VelmarTermApp *>(engine->view()->root()); }
    QString location() const { return locationText(app()->location()); }
    template<typename T>
    T *shown(const QString &name = {}) const
    {
        // The search covers what lies beneath the current page, not the page itself; a page that
        // is its own widget is reached by casting currentPage(). Without a name the first
        // descendant of type T matches.
        QWidget *page = app()->currentPage();
        return page ? page->findChild<T *>(name) : nullptr;
    }
    VaultPage *vaultPage() const { return shown<VaultPage>(); }
    // The null check lets this be polled while no vault page is showing yet.
    bool onVaultScreen(VaultPage::Screen screen) const { return vaultPage() && vaultPage()->screen() == screen; }
    TermButton *button(const QString &name) const { return shown<TermButton>(name); }
    static QFileDialog *openPanel(QWidget *owner)
    {
        QFileDialog *panel = nullptr;
        // The panel may appear some time after the click, so both its existence and its visibility
        // are polled. The result is null if none was found.
        test::spinUntil([&] {
            panel = owner->findChild<QFileDialog *>();
            return panel && panel->isVisible();
        });
        return panel;
    }
    static void choose(QFileDialog *panel, const QString &path)
    {
        panel->selectFile(path);
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog *>(panel)->accept();
    }
    void signInThroughTheBrowser()
    {
        ASSERT_EQ(location(), QStringLiteral("/login"));
        LoginPage *login = shown<LoginPage>();
        ASSERT_TRUE(login);
        QTest::mouseClick(login->signInButton(), Qt::LeftButton);
        // A new account and one that already has a vault both arrive at /vault; which screen shows
        // there is for the caller to check.
        ASSERT_TRUE(test::spinUntil([&] { return location() == QLatin1String("/vault"); },
                                    std::chrono::milliseconds(kBrowserWaitMs)))
            << "the stand-in browser did not complete the sign-in: " << location().toStdString();
    }

    test::LocalAccountService service;
    QTemporaryDir machineA;
    QTemporaryDir machineB;
    // Separate from both machines' folders, so a file saved on the first can be opened on the
    // second.
    QTemporaryDir documents;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<CompositionRoot> root;

private:
    QByteArray m_path;
    QByteArray m_dataHome;
};

TEST_F(FirstStart, SignInCreateTheVaultComeBackAndOpenItOnAnotherMachineFromTheSavedFile)
{
    const QString keyFile = documents.filePath(QStringLiteral("Velmar 터미널 복구 키.txt"));

    // First start: the login page, the browser, then the create screen.
    startApp();
    signInThroughTheBrowser();
    // The screen can be up before its draft is ready, and the recovery key is dereferenced right
    // below, so both are awaited.
    ASSERT_TRUE(test::spinUntil([&] {
        auto *create = qobject_cast<CreateVaultScreen *>(vaultPage() ? vaultPage()->currentScreen() : nullptr);
        return create && create->hasDraft();
    }));
    auto *create = qobject_cast<CreateVaultScreen *>(vaultPage()->currentScreen());
    const RecoveryKey key = *create->recoveryKey();
    button(QStringLiteral("keySave"))->click();
    QFileDialog *panel = openPanel(vaultPage());
    ASSERT_TRUE(panel);
    choose(panel, keyFile);
    // The button takes its callback only some time after the file is chosen, so the click waits
    // for it.
    ASSERT_TRUE(test::spinUntil([&] { return button(QStringLiteral("vaultKept"))->hasCallback(); }));
    button(QStringLiteral("vaultKept"))->click();
    auto *lastGroup = shown<TermTextInput>(QStringLiteral("vaultLastGroup"));
    ASSERT_TRUE(lastGroup);
    QTest::keyClicks(lastGroup->lineEdit(), key.lastGroup());
    ASSERT_TRUE(test::spinUntil([&] { return button(QStringLiteral("vaultCreateButton"))->hasCallback(); }));
    button(QStringLiteral("vaultCreateButton"))->click();
    ASSERT_TRUE(test::spinUntil([&] { return app()->shell() != nullptr; })) << location().toStdString();
    EXPECT_EQ(location(), QStringLiteral("/terminal")) << "the start screen";
    // Stopped without signing out: the next start depends on the session and data left in the
    // keyring and the first machine's folder.
    stop();

    // The same machine again: straight into the shell.
    startApp();
    ASSERT_TRUE(test::spinUntil([&] { return app()->shell() != nullptr; })) << location().toStdString();
    EXPECT_EQ(location(), QStringLiteral("/terminal"));
    stop();

    // Another machine: a new support folder and an empty keyring; signing in leads to the open
    // screen, and the saved file opens the vault.
    useSupportHome(machineB.path());
    // Cleared between the two runs; otherwise the first machine's session would come along and no
    // login page would show.
    test::PrivateKeyring::shared().clear();
    startApp();
    signInThroughTheBrowser();
    ASSERT_TRUE(test::spinUntil([&] { return onVaultScreen(VaultPage::Screen::recovery); }));
    ASSERT_TRUE(test::spinUntil([&] { return button(QStringLiteral("vaultLoadFile")) != nullptr; }));
    button(QStringLiteral("vaultLoadFile"))->click();
    panel = openPanel(vaultPage());
    ASSERT_TRUE(panel);
    choose(panel, keyFile);
    ASSERT_TRUE(test::spinUntil([&] { return app()->shell() != nullptr; })) << location().toStdString();
    EXPECT_EQ(location(), QStringLiteral("/terminal"));
}

TEST_F(FirstStart, AfterCreatingTheVaultTheSettingsShowTheAccountAndSignOut)
{
    startApp();
    signInThroughTheBrowser();
    ASSERT_TRUE(test::spinUntil([&] {
        auto *create = qobject_cast<CreateVaultScreen *>(vaultPage() ? vaultPage()->currentScreen() : nullptr);
        return create && create->hasDraft();
    }));
    const RecoveryKey key = *qobject_cast<CreateVaultScreen *>(vaultPage()->currentScreen())->recoveryKey();
    // Copying the key is the other way to get past this step, with no file panel involved.
    button(QStringLiteral("keyCopy"))->click();
    ASSERT_TRUE(test::spinUntil([&] { return button(QStringLiteral("vaultKept"))->hasCallback(); }));
    button(QStringLiteral("vaultKept"))->click();
    QTest::keyClicks(shown<TermTextInput>(QStringLiteral("vaultLastGroup"))->lineEdit(), key.lastGroup());
    button(QStringLiteral("vaultCreateButton"))->click();
    ASSERT_TRUE(test::spinUntil([&] { return app()->shell() != nullptr; })) << location().toStdString();

    QTest::mouseClick(app()->shell()->sideNav()->item(AppMenu::settings), Qt::LeftButton);
    test::drainEvents();
    EXPECT_EQ(location(), QStringLiteral("/settings/general"));
    EXPECT_TRUE(qobject_cast<GeneralSettingsPage *>(app()->currentPage()));

    app()->go(QUrl(QStringLiteral("/settings/account")));
    test::drainEvents();
    auto *account = qobject_cast<AccountSettingsPage *>(app()->currentPage());
    ASSERT_TRUE(account);
    EXPECT_EQ(account->emailValue()->text(), QStringLiteral("dev@velmar.local"));
    // The list is an optional that stays empty until loaded, so it is awaited before being
    // dereferenced.
    ASSERT_TRUE(test::spinUntil([&] { return account->devices()->devices().has_value(); }));
    // The service is new for each test, so this run's sign-in is the only device.
    ASSERT_EQ(account->devices()->devices()->size(), 1u);
    EXPECT_TRUE(account->devices()->devices()->front().current);
    test::drainEvents();
    EXPECT_TRUE(account->devices()->findChild<QWidget *>(QStringLiteral("thisDevice")));

    account->logoutButton()->click();
    test::drainEvents();
    // The dialog lies over the page, so it is looked up from the window.
    DialogRoute *route = app()->window()->findChild<DialogRoute *>();
    ASSERT_TRUE(route);
    const auto actions = route->dialog()->findChildren<TermButton *>();
    // Found by its label among the dialog's buttons; the end check below guards the dereference.
    const auto out = std::find_if(actions.begin(), actions.end(),
                                  [](TermButton *b) { return b->label() == QString::fromUtf8("로그아웃"); });
    ASSERT_NE(out, actions.end());
    (*out)->click();
    ASSERT_TRUE(test::spinUntil([&] { return location() == QLatin1String("/login"); })) << location().toStdString();
}

} // namespace
} // namespace vt
