#include "support/app_instance.h"
#include "support/qt_printers.h"

namespace vt::sync_follower_test {
namespace {

const QString kAccount = test::kAppAccount;

class SyncFollowerTest : public test::AppInstanceTest
{
protected:
    std::unique_ptr<test::AppInstance> newApp() { return std::make_unique<test::AppInstance>(service, browser, clock); }

    // Pushed changes of one kind so far, across instances.
    int pushedOf(const std::string &kind) const
    {
        int n = 0;
        for (const auto &r : service.requestsTo("POST", "/api/items/changes")) {
            const nlohmann::json body = nlohmann::json::parse(r.body);
            for (const auto &c : body["changes"])
                n += c["kind"] == kind ? 1 : 0;
        }
        return n;
    }
};

TEST_F(SyncFollowerTest, ALostSessionKeepsTheRowsAndASignOutOnPurposeEmptiesThem)
{
    a = newApp();
    EXPECT_FALSE(a->items->isStarted());
    a->signIn();
    a->createVault();
    a->waitRunning();

    // An unsent host (the push fails once), a log row and recorded output wait locally.
    service.answerNext("POST", "/api/items/changes", {500, R"({"error":"INTERNAL"})"});
    const std::size_t pushes = service.requestsTo("POST", "/api/items/changes").size();
    test::await(a->items->save(ItemKind::host, QStringLiteral("h1"), Json{{"name", "web"}}));
    ASSERT_TRUE(test::spinUntil(
        [&] { return service.requestsTo("POST", "/api/items/changes").size() == pushes + 1 && !a->items->busy(); }));
    ASSERT_EQ(a->items->pendingCount(), 1);
    test::await(a->logStore->addPending(
        kAccount, WorkLogUpload{QStringLiteral("e1"), Instant::fromMillis(1), QStringLiteral("AQ=="), std::nullopt}));
    test::await(a->outputStore->putSession(
        kAccount, PendingOutputSession{QStringLiteral("s1"), QStringLiteral("m"), Instant::fromMillis(1)}));
    service.answerNext("POST", "/api/logs", {500, R"({"error":"INTERNAL"})"}, 50);
    service.answerNext("PUT", "/api/outputs/s1", {500, R"({"error":"INTERNAL"})"}, 50);

    // A call finds the session gone ("AUTH_REQUIRED"): everything stops, nothing is forgotten.
    a->auth->sessionEnded(QStringLiteral("AUTH_REQUIRED"));
    a->waitStopped();
    // The cached row is the account's settings item, uploaded at the first start.
    EXPECT_EQ(a->rowCounts(), (QStringList{"items_cache=1", "pending_items=1", "sync_states=1", "pending_logs=1",
                                           "logs_cache=0", "pending_output_chunks=0", "pending_output_sessions=1"}));

    // The next sign-in opens the vault from this machine's copy and pushes the kept change.
    a->signIn();
    a->waitRunning();
    ASSERT_TRUE(test::spinUntil([&] { return a->items->pendingCount() == 0 && !a->items->busy(); }));
    EXPECT_EQ(a->items->item(QStringLiteral("h1"))->data, (Json{{"name", "web"}}));

    // The person signs out: the account's rows are gone from every table.
    test::await(a->auth->logout());
    a->waitStopped();
    EXPECT_EQ(a->rowCounts(), (QStringList{"items_cache=0", "pending_items=0", "sync_states=0", "pending_logs=0",
                                           "logs_cache=0", "pending_output_chunks=0", "pending_output_sessions=0"}));
}

TEST_F(SyncFollowerTest, SettingsTravelAsTheAccountsSettingsItemWithoutEcho)
{
    // The first machine meets an account without settings: it uploads its own once, after the pull.
    a = newApp();
    a->settings->setThemeMode(ThemeMode::light);
    a->signIn();
    const RecoveryKey recovery = a->createVault();
    a->waitRunning();
    ASSERT_TRUE(test::spinUntil([&] { return pushedOf("settings") == 1 && a->items->pendingCount() == 0; }))
        << pushedOf("settings") << " pushed, " << a->items->pendingCount() << " pending";
    const auto uploaded = a->items->item(kAccount);
    ASSERT_TRUE(uploaded);
    EXPECT_EQ(uploaded->kind, ItemKind::settings);
    EXPECT_EQ(uploaded->data, a->settings->toJson());

    // A second machine takes them over and uploads nothing.
    b = newApp();
    b->signIn();
    ASSERT_EQ(b->vault->status(), VaultStatus::needsRecovery);
    ASSERT_TRUE(test::await(b->vault->openWithRecovery(recovery)));
    b->waitRunning();
    ASSERT_TRUE(test::spinUntil([&] { return b->settings->themeMode() == ThemeMode::light; }));
    test::await(b->follower()->idle());
    test::drainEvents();
    EXPECT_EQ(pushedOf("settings"), 1);

    // A change on the first machine reaches the second at once (the service's signal), and is
    // not sent back from there.
    const int pullsByA = a->pullCount();
    a->settings->setThemeMode(ThemeMode::system);
    ASSERT_TRUE(test::spinUntil([&] { return b->settings->themeMode() == ThemeMode::system; }));
    ASSERT_TRUE(test::spinUntil([&] { return !a->items->busy() && !b->items->busy(); }));
    test::drainEvents();
    EXPECT_EQ(pushedOf("settings"), 2);
    EXPECT_EQ(b->items->pendingCount(), 0);
    EXPECT_EQ(a->pullCount(), pullsByA); // its own change's signal does not make it pull
}

// A change made while the previous one is still going up stays: the earlier upload's answer is not
// applied back over it.
TEST_F(SyncFollowerTest, AChangeMadeWhileTheLastOneUploadsIsNotUndoneByItsAnswer)
{
    a = newApp();
    a->signIn();
    a->createVault();
    a->waitRunning();
    ASSERT_TRUE(test::spinUntil([&] { return pushedOf("settings") == 1 && a->items->pendingCount() == 0; }));

    std::vector<ThemeMode> seen;
    QObject::connect(a->settings.get(), &AppSettings::changed, [&] { seen.push_back(a->settings->themeMode()); });
    service.holdNext("POST", "/api/items/changes");
    a->settings->setThemeMode(ThemeMode::light);
    ASSERT_TRUE(test::spinUntil([&] { return service.heldRequests() == 1; }));
    a->settings->setThemeMode(ThemeMode::system);
    service.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return pushedOf("settings") == 3 && a->items->pendingCount() == 0; }));
    test::drainEvents();

    EXPECT_EQ(seen, (std::vector<ThemeMode>{ThemeMode::light, ThemeMode::system}));
    EXPECT_EQ(a->settings->themeMode(), ThemeMode::system);
    EXPECT_EQ(a->items->item(kAccount)->data, a->settings->toJson());
}

} // namespace
} // namespace vt::sync_follower_test
