#pragma once
// A signed-in app with the AWS accounts, the EC2 book, the SSH openings and a real terminal
// workspace provided as start-up provides them, in front of the fake AWS service, and a themed
// window that shows the cloud page.

#include "../../app/cloud/ec2_fixture.h"
#include "../../ui/kit_fixture.h"
#include "app/core/services.h"
#include "app/terminal/pane_tree.h"
#include "app/terminal/terminal_session.h"
#include "app/terminal/terminal_workspace.h"
#include "data/local/sql_tab_layout_store.h"
#include "features/cloud/cloud_page.h"
#include "features/cloud/ec2_tab.h"
#include "features/shell/shell_pages.h"
#include "platform/terminal/pty_launcher.h"
#include "support/pinned_zone.h"
#include "support/snapshot.h"

#include <QPointer>
#include <QVBoxLayout>

#include <optional>

namespace vt::test {

class CloudScreensTest : public Ec2Fixture
{
protected:
    void SetUp() override
    {
        seoul.emplace("Asia/Seoul");
        Ec2Fixture::SetUp();
        if (HasFatalFailure())
            return;
        layouts = std::make_unique<SqlTabLayoutStore>(*app->foundation.database);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/sh"));
        launcher = std::make_unique<PtyLauncher>(clock, env);
        workspace = std::make_unique<TerminalWorkspace>(
            *app->settings, *layouts,
            TerminalSessionSupport{clock,
                                   [this](int columns, int rows, const std::optional<QString> &folder) {
                                       return launcher->start(columns, rows, folder);
                                   },
                                   catalogue});
        // A host pane gets a session that stays connecting: no server is reached.
        workspace->connectHost = [this](const std::shared_ptr<PaneLeaf> &pane, bool) {
            pane->session = std::shared_ptr<TerminalSession>(
                new TerminalSession(pane->sessionId, 1000, TerminalSessionSupport{clock, {}, catalogue}),
                [](TerminalSession *session) { session->deleteLater(); });
        };
        constexpr ProvisionForm notifying = ProvisionForm::changeNotifying;
        services.provide<HostBook>(QStringLiteral("HostBook"), app->hosts.get(), notifying);
        services.provide<AwsAccounts>(QStringLiteral("AwsAccounts"), accounts.get(), notifying);
        services.provide<Ec2Book>(QStringLiteral("Ec2Book"), ec2.get(), notifying);
        services.provide<SshOpeningBook>(QStringLiteral("SshOpeningBook"), openings.get(), notifying);
        services.provide<TerminalWorkspace>(QStringLiteral("TerminalWorkspace"), workspace.get(), notifying);
        services.lend<Clock>(&clock);
    }
    void TearDown() override
    {
        page.clear();
        window.reset();
        drainEvents();
        workspace.reset();
        Ec2Fixture::TearDown();
        seoul.reset();
    }

    // Shows "/cloud" (or another cloud address) in a new window; the EC2 tab when it is shown.
    Ec2Tab *openCloud(const char *location = "/cloud", QSize size = {1200, 800}, Brightness look = Brightness::light)
    {
        page.clear();
        window.reset();
        window = std::make_unique<ThemedHost>(look, size);
        context = std::make_unique<ShellContext>(
            ShellContext{services, window->catalogue, [this](const QUrl &to) { visited << to.toString(); }});
        page = qobject_cast<CloudPage *>(buildAppPage(RoutePage::cloud, QUrl(QString::fromUtf8(location)), *context));
        EXPECT_TRUE(page);
        auto *column = new QVBoxLayout(&window->window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(page);
        window->show();
        drainEvents(8);
        return tab();
    }
    Ec2Tab *tab() const { return page ? page->findChild<Ec2Tab *>() : nullptr; }
    // Lets queued rebuilds and replies land.
    static void settle() { drainEvents(8); }
    // Waits for the tab's own refresh to end, so that pictures show no busy button.
    void quiet()
    {
        EXPECT_TRUE(spinUntil([&] { return !ec2->loading(); }));
        settle();
    }
    void snapshot(const QString &name) { saveSnapshot(&window->window, name, window->window.size()); }

    // Links a second AWS account ("2109-8765-4321") under the item id.
    AwsAccountLink linkSecond(const QString &id, QStringList regions, const QString &name = {})
    {
        fake.registerKey("AKIAEC2BOOK000005678", "second-secret", "210987654321");
        AwsAccountLink account{id,
                               QStringLiteral("AKIAEC2BOOK000005678"),
                                              QStringLiteral("second-secret"), QStringLiteral("210987654321"), {}, name,
                                                                                              std::move(regions), {},
                                                                                              {}, std::nullopt};
        await(app->items->save(ItemKind::awsAccount, id, account.toJson()));
        EXPECT_TRUE(accounts->account(id));
        return *accounts->account(id);
    }

    // The instances the fake answers in every region.
    void serve(const std::vector<FakeAwsInstance> &instances)
    {
        fake.answer("DescribeInstances", FakeAwsAnswer::instanceList(instances));
    }
    // A refresh that starts now (one the tab started earlier would not read new accounts).
    void refreshed()
    {
        EXPECT_TRUE(spinUntil([&] { return !ec2->loading(); }));
        await(ec2->refresh());
        settle();
    }

    std::optional<PinnedZone> seoul; // the screens show local times
    AppLocalizationsKo catalogue;
    std::unique_ptr<SqlTabLayoutStore> layouts;
    std::unique_ptr<PtyLauncher> launcher;
    std::unique_ptr<TerminalWorkspace> workspace;
    Services services;
    std::unique_ptr<ThemedHost> window;
    std::unique_ptr<ShellContext> context;
    QPointer<CloudPage> page;
    QStringList visited;
};

} // namespace vt::test
