// The sync status in the shell over a real machine whose item uploads the service refuses: the top
// bar, the right rail and the account settings never call it synced until a push gets through.
#include "features/shell/right_rail.h"
#include "features/shell/top_bar.h"
#include "features/shell/top_bar_parts.h"
#include "shell_fixture.h"
#include "support/app_instance.h"
#include "support/fake_clock.h"
#include "ui/kit/kestrow_icon_button.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/styled_text.h"

#include <QEvent>

#include <gtest/gtest.h>

namespace vt::sync_status_test {
namespace {

QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}
QString s_(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

// Every tooltip the account button takes, with its dot's colour at that moment.
class TooltipTrail : public QObject
{
public:
    explicit TooltipTrail(AccountButton *button)
        : m_button(button)
    {
        button->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (watched == m_button && e->type() == QEvent::ToolTipChange)
            seen.append({m_button->toolTip(), m_button->dotColor()});
        return false;
    }
    QList<std::pair<QString, QColor>> seen;

private:
    AccountButton *m_button;
};

class SyncStatusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        app = std::make_unique<test::AppInstance>(service, browser, clock);
        app->startWithNewVault();
        if (HasFatalFailure())
            return;
        host.provideExtra = [this](Services &services) {
            services.provide<AuthSession>(QStringLiteral("AuthSession"), app->auth.get(), ProvisionForm::changeNotifying);
            services.provide<ItemSync>(QStringLiteral("ItemSync"), app->items.get(), ProvisionForm::changeNotifying);
            services.provide<WorkLogBook>(QStringLiteral("WorkLogBook"), app->logs.get(),
                                          ProvisionForm::changeNotifying, true);
            services.provide<OutputRecorder>(QStringLiteral("OutputRecorder"), app->recorder.get(),
                                             ProvisionForm::changeNotifying, true);
            services.lend<LocalDatabase>(app->foundation.database.get());
        };
        host.start();
        host.go(QStringLiteral("/terminal"));
    }
    void TearDown() override
    {
        host.root.reset();
        test::drainEvents();
        app.reset();
    }

    AccountButton *account() const { return host.shell()->topBar()->accountButton(); }
    KestrowIconButton *railSync() const { return host.shell()->rightRail()->syncButton(); }
    int pushes() const { return int(service.requestsTo("POST", "/api/items/changes").size()); }
    // Waits until `count` pushes were answered and their flush has ended.
    void waitForPushes(int count)
    {
        ASSERT_TRUE(test::spinUntil([&] { return pushes() >= count && !app->items->busy(); })) << pushes();
        test::drainEvents(3);
    }

    test::LocalAccountService service;
    test::FakeBrowser browser;
    test::FakeClock clock;
    std::unique_ptr<test::AppInstance> app;
    test::ShellHost host;
};

TEST_F(SyncStatusTest, RefusedUploadsAreNeverShownAsSyncedUntilOneGetsThrough)
{
    const Sem &sem = Tokens::c(account());
    ASSERT_TRUE(account()->toolTip().startsWith(s("동기화됨 · "))) << account()->toolTip().toStdString();
    EXPECT_EQ(account()->dotColor(), sem.ok);

    service.failItemUploads(503);
    const int before = pushes();
    test::await(app->items->save(ItemKind::host, QStringLiteral("h1"), Json{{"name", "web"}, {"port", 22}}));
    waitForPushes(before + 1);
    ASSERT_TRUE(app->items->pushFailed());
    const QString failing = s("올리지 못함 · 다시 시도 중");
    EXPECT_EQ(account()->toolTip(), failing);
    EXPECT_EQ(account()->dotColor(), sem.warn);
    EXPECT_EQ(railSync()->toolTip(), failing + s(" · 올릴 것 1"));
    ASSERT_TRUE(railSync()->countDot());
    EXPECT_EQ(railSync()->countDot()->count(), 1);

    // The retry (2 s later) is refused too: its busy spell does not turn the status green.
    TooltipTrail trail(account());
    clock.advance(std::chrono::seconds(2));
    waitForPushes(before + 2);
    EXPECT_EQ(account()->toolTip(), failing);
    host.go(QStringLiteral("/settings/account"));
    auto *label = host.root->findChild<StyledText *>(QStringLiteral("accountSyncLabel"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), failing);
    ASSERT_FALSE(trail.seen.isEmpty());
    for (const auto &[tip, colour] : trail.seen) {
        EXPECT_FALSE(tip.startsWith(s("동기화"))) << tip.toStdString();
        EXPECT_NE(colour, sem.ok) << tip.toStdString();
    }

    // The service takes uploads again: the next retry (4 s) gets through and the status is synced.
    service.failItemUploads(std::nullopt);
    clock.advance(std::chrono::seconds(4));
    waitForPushes(before + 3);
    ASSERT_TRUE(test::spinUntil([&] { return app->items->pendingCount() == 0 && !app->items->pushFailed(); }));
    test::drainEvents(3);
    EXPECT_TRUE(account()->toolTip().startsWith(s("동기화됨 · "))) << account()->toolTip().toStdString();
    EXPECT_EQ(account()->dotColor(), sem.ok);
    EXPECT_EQ(label->text(), account()->toolTip());
    EXPECT_FALSE(railSync()->countDot() && railSync()->countDot()->isVisible());
}

// Any store's write the file refuses (here a host saved while the file may not grow): the status
// names the cause in the danger colour until the file takes writes again, with no other write due.
TEST_F(SyncStatusTest, AWriteTheFileRefusesIsShownUntilTheFileTakesWritesAgain)
{
    const Sem &sem = Tokens::c(account());
    LocalDatabase &db = *app->foundation.database;
    db.setProbeInterval(std::chrono::milliseconds(20));
    std::function<void(SqlSession &)> limit = [](SqlSession &s) { s.query(s_("PRAGMA max_page_count = 1")); };
    test::await(db.transaction(std::move(limit)));

    EXPECT_THROW(test::await(app->items->save(ItemKind::host, QStringLiteral("h1"),
                                              Json{{"name", "web"}, {"memo", std::string(400'000, 'm')}})),
                 StoreError);
    const QString full = s("저장하지 못함 · 디스크 공간 부족");
    ASSERT_TRUE(test::spinUntil([&] { return account()->toolTip() == full; })) << account()->toolTip().toStdString();
    EXPECT_EQ(account()->dotColor(), sem.danger);
    EXPECT_TRUE(railSync()->toolTip().startsWith(full)) << railSync()->toolTip().toStdString();

    std::function<void(SqlSession &)> lift = [](SqlSession &s) { s.query(s_("PRAGMA max_page_count = 1073741823")); };
    test::await(db.transaction(std::move(lift)));
    ASSERT_TRUE(test::spinUntil([&] { return account()->toolTip().startsWith(s("동기화됨 · ")); }))
        << account()->toolTip().toStdString();
    EXPECT_EQ(account()->dotColor(), sem.ok);
}

} // namespace
} // namespace vt::sync_status_test
