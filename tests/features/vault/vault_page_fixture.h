#pragma once
// The root view over a real auth and vault session on the local account service, signed in and
// standing on the vault page.

#include "../shell/shell_fixture.h"
#include "data/remote/term_vault_client.h"
#include "features/vault/recovery_key_keeper.h"
#include "features/vault/vault_page.h"
#include "features/vault/vault_screens.h"
#include "support/app_instance.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_note.h"
#include "ui/kit/term_text_input.h"

#include <QFileDialog>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace vt::test {

class VaultPageFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        app = std::make_unique<AppInstance>(service, browser, clock);
        host = std::make_unique<ShellHost>();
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

    // Shows the root view and signs in; the page then shows the screen for the vault's status.
    void signIn(QSize size = {1280, 800})
    {
        host->start(size);
        app->signIn();
        ASSERT_TRUE(spinUntil([&] { return host->location() == QLatin1String("/vault") && page(); }));
        ShellHost::settle();
    }
    // A vault made on this account earlier, whose copy here went with a sign-out: signing in leads
    // to the recovery flow. Gives the vault's recovery key.
    RecoveryKey signInToVaultMadeEarlier()
    {
        app->signIn();
        const RecoveryKey key = app->createVault();
        await(app->auth->logout());
        app->waitStopped();
        signIn();
        EXPECT_EQ(screen(), VaultPage::Screen::recovery);
        return key;
    }
    // A vault made by another machine of the account while this one shows the create screen.
    void vaultMadeElsewhere() { await(app->account.vaultClient->create(QStringLiteral("c2VhbGVk"), 1)); }

    VaultPage *page() const
    {
        QWidget *current = host->root->currentPage();
        return current ? current->findChild<VaultPage *>() : nullptr;
    }
    std::optional<VaultPage::Screen> screenNow() const
    {
        return page() ? std::optional(page()->screen()) : std::nullopt;
    }
    VaultPage::Screen screen() const { return page()->screen(); }
    // Waits for the page to show `screen`, and for the old screen to go.
    bool waitFor(VaultPage::Screen screen)
    {
        const bool shown = spinUntil([&] { return screenNow() == screen; });
        ShellHost::settle();
        return shown;
    }
    template<typename T>
    T *child(const QString &name) const
    {
        return page()->currentScreen()->findChild<T *>(name);
    }
    TermButton *button(const QString &name) const { return child<TermButton>(name); }
    CreateVaultScreen *createScreen() const { return qobject_cast<CreateVaultScreen *>(page()->currentScreen()); }
    // The texts of the error notes now shown (not the standing warnings).
    QStringList errorNotes() const
    {
        QStringList out;
        for (TermNote *note : page()->currentScreen()->findChildren<TermNote *>(QStringLiteral("vaultError")))
            if (note->isVisible())
                out << note->text();
        return out;
    }
    // Replaces a field's text as typing would (validators apply).
    static void typeInto(TermTextInput *input, const QString &text)
    {
        input->lineEdit()->clear();
        QTest::keyClicks(input->lineEdit(), text);
    }
    static void pressReturn(TermTextInput *input) { QTest::keyClick(input->lineEdit(), Qt::Key_Return); }
    // The file panel now open over `owner`.
    static QFileDialog *openPanel(QWidget *owner)
    {
        QFileDialog *panel = nullptr;
        spinUntil([&] {
            panel = owner->findChild<QFileDialog *>();
            return panel && panel->isVisible();
        });
        return panel;
    }

    // Picks `path` in a file panel, as a person would.
    static void choose(QFileDialog *panel, const QString &path)
    {
        panel->selectFile(path);
        static_cast<QDialog *>(panel)->accept();
    }

    void waitForDraft()
    {
        ASSERT_TRUE(spinUntil([&] { return createScreen() && createScreen()->hasDraft(); }));
    }
    // A draft on the create screen, kept by a copy, on its second step.
    RecoveryKey toConfirmStep()
    {
        waitForDraft();
        button(QStringLiteral("keyCopy"))->click();
        button(QStringLiteral("vaultKept"))->click();
        EXPECT_TRUE(createScreen()->isConfirming());
        return *createScreen()->recoveryKey();
    }

    LocalAccountService service;
    FakeBrowser browser;
    FakeClock clock;
    std::unique_ptr<AppInstance> app;
    std::unique_ptr<ShellHost> host;
};

} // namespace vt::test
