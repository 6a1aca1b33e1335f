#pragma once
// One signed-in app instance with an open vault and running item sync, its host book, secret book
// and key tool provided as start-up provides them, and a themed window to open dialogs over.

#include "../../ui/kit_fixture.h"
#include "app/core/services.h"
#include "data/ssh/open_ssh_key_tool.h"
#include "support/app_instance.h"
#include "support/snapshot.h"
#include "ui/kit/dialog_route.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vt::test {

class HostsDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        app = std::make_unique<AppInstance>(service, browser, clock);
        app->signIn();
        recovery = app->createVault();
        app->waitRunning();
        app->hostArea.buildKeyTool();
        services.provide<AuthSession>(QStringLiteral("AuthSession"), app->auth.get(), ProvisionForm::changeNotifying);
        services.provide<ItemSync>(QStringLiteral("ItemSync"), app->items.get(), ProvisionForm::changeNotifying);
        services.provide<HostBook>(QStringLiteral("HostBook"), app->hosts.get(), ProvisionForm::changeNotifying);
        services.provide<SecretBook>(QStringLiteral("SecretBook"), app->secrets.get(), ProvisionForm::changeNotifying);
        services.provide<SshKeyTool>(QStringLiteral("SshKeyTool"), app->hostArea.keyTool.get(), ProvisionForm::value);
        openWindow(Brightness::light);
    }
    void TearDown() override
    {
        window.reset();
        app.reset();
    }

    void openWindow(Brightness look)
    {
        window = std::make_unique<ThemedHost>(look, QSize(900, 860));
        window->show();
    }
    // Pushes `dialog` over the window as its show function would.
    template<typename D>
    D *push(D *dialog, bool dismissible = false)
    {
        DialogRoute::push(&window->window, dialog, dismissible);
        drainEvents(3);
        return dialog;
    }
    HostBook &book() { return *app->hosts; }
    Json stored(const QString &id) { return app->items->item(id)->data.value_or(Json()); }
    void snapshot(const QString &name) { saveSnapshot(&window->window, name, window->window.size()); }
    // Runs a program to its end (ssh-keygen, openssl) and gives its standard output.
    static QByteArray run(const QString &program, const QStringList &args, int *exitCode = nullptr)
    {
        QProcess p;
        p.start(program, args);
        p.waitForFinished(30000);
        if (exitCode)
            *exitCode = p.exitCode();
        return p.readAllStandardOutput();
    }

    LocalAccountService service;
    FakeBrowser browser;
    FakeClock clock;
    std::unique_ptr<AppInstance> app;
    std::optional<RecoveryKey> recovery;
    Services services;
    std::unique_ptr<ThemedHost> window;
    QTemporaryDir scratch;
};

} // namespace vt::test
