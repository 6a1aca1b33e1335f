// The settings frame and its general, vault and account pages with the devices panel, over the
// real local account service where a page talks to it.
#include "../shell/shell_fixture.h"
#include "app/terminal/terminal_workspace.h"
#include "data/local/sql_tab_layout_store.h"
#include "data/remote/term_devices_client.h"
#include "domain/async/completer.h"
#include "domain/ports/app_updater.h"
#include "features/settings/account_settings_page.h"
#include "features/settings/change_recovery_key_dialog.h"
#include "features/settings/devices_panel.h"
#include "features/settings/general_settings_page.h"
#include "features/settings/settings_layout.h"
#include "features/settings/vault_settings_page.h"
#include "features/shell/notify_off_note.h"
#include "features/vault/recovery_key_keeper.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_ko.h"
#include "platform/terminal/pty_launcher.h"
#include "support/app_instance.h"
#include "support/snapshot.h"
#include "support/tray_menu_bar.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_dialog.h"
#include "ui/kit/term_note.h"
#include "ui/kit/term_segmented.h"
#include "ui/kit/term_switch.h"
#include "ui/kit/term_text_input.h"

#include <QFileInfo>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace vt::settings_test {
namespace {

// Decodes as UTF-8 because the expected Korean texts lie outside Latin-1, which
// QString::fromLatin1 would turn into wrong characters. Plain ASCII expectations use
// QStringLiteral or fromLatin1 instead.
QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The dialog shown above `root`, or null.
TermDialog *openDialog(QWidget *root)
{
    // The search also finds routes that are closed but still in the widget tree, so the loop below
    // skips those. The first open route decides the result: if its dialog is not a TermDialog the
    // cast gives null, and no further route is tried.
    const auto routes = root->findChildren<DialogRoute *>();
    for (DialogRoute *route : routes) {
        if (!route->isClosed())
            return qobject_cast<TermDialog *>(route->dialog());
    }
    return nullptr;
}

// Presses the action of `dialog` that reads `label`.
void press(TermDialog *dialog, const QString &label)
{
    // A fatal assertion in a helper returns from the helper only, so the calling test runs on
    // after a failure here. It also lets callers pass the result of openDialog() directly: a
    // missing dialog is reported instead of dereferenced.
    ASSERT_TRUE(dialog);
    const auto buttons = dialog->actionRow()->findChildren<TermButton *>();
    for (TermButton *b : buttons) {
        if (b->label() == label && b->isVisible()) {
            // Checked before the click, so an action that cannot be used fails here under its own
            // label and not later as an effect that never came.
            ASSERT_TRUE(b->hasCallback()) << label.toStdString();
            b->click();
            // Lets the work queued by the click run, so that a caller may ask openDialog() right
            // afterwards whether the dialog is gone.
            test::drainEvents();
            return;
        }
    }
    FAIL() << "no action " << label.toStdString();
}

TEST(FormatBytes, ShortTexts)
{
    // Units step by 1024 and a fraction appears only when needed: 1536 / 1024 gives "1.5KB", while
    // 1048576 gives "1MB" and not "1.0MB". 1023 is the last value shown in plain bytes. 2^50 reads
    // "1024TB" because TB is the largest unit, and its shift needs the LL suffix as it does not
    // fit a 32-bit int.
    const std::pair<std::int64_t, const char *> cases[] = {
        {0, "0B"},
        {1023, "1023B"},
        {1536, "1.5KB"},
        {1048576, "1MB"},
        {10737418240, "10GB"},
        {150 * 1024, "150KB"},
        {1LL << 50, "1024TB"},
        {1610612736, "1.5GB"},
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(formatBytes(bytes), QString::fromLatin1(text)) << bytes;
}

TEST(DevicesPanel, TimesAndPlatforms)
{
    // A fixed local "now" keeps the cases independent of the day and time zone the test runs in.
    // The calendar day decides, not the time elapsed: 23:59 on the 6th is less than 19 hours
    // before 18:30 on the 7th, yet it shows as a date. The 2025 case has the same day and month,
    // so the year must count too.
    const QDateTime now(QDate(2026, 3, 7), QTime(18, 30), Qt::LocalTime);
    const auto at = [](QDate day, QTime time) {
        return Instant::fromMillis(QDateTime(day, time, Qt::LocalTime).toMSecsSinceEpoch());
    };
    EXPECT_EQ(deviceTimeText(at(QDate(2026, 3, 7), QTime(9, 5)), now), QStringLiteral("09:05"));
    EXPECT_EQ(deviceTimeText(at(QDate(2026, 3, 6), QTime(23, 59)), now), QStringLiteral("2026-03-06"));
    EXPECT_EQ(deviceTimeText(at(QDate(2025, 3, 7), QTime(9, 5)), now), QStringLiteral("2025-03-07"));
    // Only the first pair spells out its type; the element type of the list is deduced from it and
    // the bare braces after it rely on that. A code without a known name, and an empty one, come
    // back unchanged.
    for (auto [code, shown] : {std::pair{"macos", "macOS"}, {"windows", "Windows"}, {"linux", "Linux"}, {"freebsd", "freebsd"}, {"", ""}})
        EXPECT_EQ(devicePlatformText(QString::fromLatin1(code)), QString::fromLatin1(shown));
}

// An updater that counts the checks the person asked for.
class CountingUpdater final : public AppUpdater
{
public:
    QCoro::Task<> start() override { co_return; }
    QCoro::Task<> checkNow() override
    {
        // A QCoro::Task runs its body as soon as it is called, so the count rises even when the
        // caller does not await the task.
        ++checks;
        co_return;
    }
    int checks = 0;
};

// Looks the frame up anew on each call, so a test need not keep a pointer across a navigation that
// could replace it. Null when the tree holds no settings frame.
SettingsLayout *frameOf(test::ShellHost &host)
{
    return host.root->findChild<SettingsLayout *>();
}

TEST(SettingsFrame, SectionsInOrderAndAnUnknownPlaceSelectsGeneral)
{
    test::ShellHost host;
    host.start();
    host.go(QStringLiteral("/settings"));
    // The bare place has no page of its own: the location itself changes to the general section.
    EXPECT_EQ(host.location(), QStringLiteral("/settings/general"));
    SettingsLayout *frame = frameOf(host);
    ASSERT_TRUE(frame);
    QStringList labels;
    for (SettingsSection::Value section : SettingsSection::all)
        labels << frame->entry(section)->label();
    EXPECT_EQ(labels, QStringList({s("일반"), s("터미널"), s("단축키"), s("계정과 동기화"), s("보관함")}));
    EXPECT_TRUE(frame->entry(SettingsSection::general)->isSelected());

    // Moving to another section first gives the unknown place below something to undo; otherwise
    // general would still be selected from the start and the check would prove nothing.
    frame->entry(SettingsSection::shortcuts)->click();
    host.settle();
    EXPECT_EQ(host.location(), QStringLiteral("/settings/shortcuts"));
    EXPECT_TRUE(frameOf(host)->entry(SettingsSection::shortcuts)->isSelected());

    // An unknown section still shows the frame. The mark must move back to general and also leave
    // shortcuts, hence the two checks on the entries.
    host.go(QStringLiteral("/settings/x"));
    ASSERT_TRUE(frameOf(host));
    EXPECT_TRUE(frameOf(host)->isVisible());
    EXPECT_TRUE(frameOf(host)->entry(SettingsSection::general)->isSelected());
    EXPECT_FALSE(frameOf(host)->entry(SettingsSection::shortcuts)->isSelected());
}

TEST(GeneralSettings, ChoicesGoToTheSettingsAndTheWindowFollows)
{
    test::ShellHost host;
    // With a tray present the close control has all three options, which the segment numbers used
    // further down depend on.
    test::TrayMenuBar menuBar(true);
    host.provideExtra = [&](Services &services) { services.lend<MenuBar>(&menuBar); };
    // Starting from dark makes the later choice of light a real change. The save is awaited so
    // that this write is finished before the page's own write is looked at.
    host.settings->setThemeMode(ThemeMode::dark);
    test::await(host.settings->pendingSave());
    host.start();
    host.go(QStringLiteral("/settings/general"));
    auto *page = qobject_cast<GeneralSettingsPage *>(host.root->currentPage());
    ASSERT_TRUE(page);
    int localChanges = 0;
    // Connected after the setup above, so the counter sees only what the clicks on the page cause.
    QObject::connect(host.settings.get(), &AppSettings::localChanged, [&] { ++localChanges; });

    EXPECT_EQ(page->themeControl()->segment(1)->label(), s("밝게"));
    page->themeControl()->segment(1)->click();
    // The file is written asynchronously. Reading it before the pending save ends could still find
    // the dark theme.
    test::await(host.settings->pendingSave());
    QFile file(host.dir.filePath(QStringLiteral("settings.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains(R"("theme_mode":"light")"));
    EXPECT_EQ(host.root->brightness(), Brightness::light);
    EXPECT_EQ(page->themeControl()->value(), ThemeMode::light);
    EXPECT_EQ(localChanges, 1);

    // The three flags travel together as one NotifyPrefs value. Flipping one through the page must
    // carry the other two over unchanged, so all three are compared with the copy taken before the
    // click.
    const NotifyPrefs before = host.settings->notify();
    EXPECT_EQ(page->notifySwitch(2)->label(), s("작업 모드가 5분 남으면"));
    page->notifySwitch(2)->click();
    EXPECT_EQ(host.settings->notify().workEnding(), !before.workEnding());
    EXPECT_EQ(host.settings->notify().workRequest(), before.workRequest());
    EXPECT_EQ(host.settings->notify().personNeeded(), before.personNeeded());
    EXPECT_EQ(page->notifySwitch(2)->value(), !before.workEnding());
    EXPECT_EQ(localChanges, 2);

    // The marked option stores and announces nothing.
    const int marked = int(host.settings->closeAction());
    page->closeControl()->segment(marked)->click();
    page->startControl()->segment(int(host.settings->startScreen()))->click();
    EXPECT_EQ(localChanges, 2);
    page->closeControl()->segment(1)->click();
    EXPECT_EQ(host.settings->closeAction(), WindowCloseAction::keep);

    EXPECT_FALSE(page->updateButton()) << "no updater, no version group";
    EXPECT_FALSE(page->findChild<StyledText *>(QStringLiteral("settingsVersion")));
    EXPECT_FALSE(page->notifyNote()->isVisible());
}

TEST(GeneralSettings, StayingInTheTrayIsOfferedOnlyWhileThereIsOne)
{
    test::ShellHost host;
    test::TrayMenuBar menuBar(false);
    host.provideExtra = [&](Services &services) { services.lend<MenuBar>(&menuBar); };
    // Stored before the start, so the page has to open on a choice that it cannot offer.
    host.settings->setCloseAction(WindowCloseAction::keep);
    host.start();
    host.go(QStringLiteral("/settings/general"));
    auto *page = qobject_cast<GeneralSettingsPage *>(host.root->currentPage());
    ASSERT_TRUE(page);
    // Reads the labels from the live control on each call, since the set of options changes while
    // the page stays open.
    const auto labels = [&] {
        QStringList out;
        for (int i = 0; i < page->closeControl()->count(); ++i)
            out << page->closeControl()->segment(i)->label();
        return out;
    };
    // No tray: a stored "keep" shows as the asking it does, and the hint says why.
    EXPECT_EQ(labels(), QStringList({s("묻기"), s("끄기")}));
    EXPECT_EQ(page->closeControl()->value(), WindowCloseAction::ask);
    EXPECT_EQ(page->closeHint()->text(),
              s("이 데스크톱에는 시스템 트레이가 없어 창을 닫으면 묻거나 꺼요 — 숨긴 창을 다시 열 곳이 없어서예요. "
                "트레이가 생기면 「트레이에 남기기」를 고를 수 있어요."));
    // Segment 1 is quit here because the tray option is absent. After the tray appears the same
    // number means keep, as the last click of this test shows.
    page->closeControl()->segment(1)->click();
    EXPECT_EQ(host.settings->closeAction(), WindowCloseAction::quit);

    // A tray appears: the page offers hiding in place.
    menuBar.setTray(true);
    // The page was not opened again, so it must have followed the menu bar by itself. The choice
    // made meanwhile, quit, has to stay marked although it moved from segment 1 to segment 2.
    EXPECT_EQ(labels(), QStringList({s("묻기"), s("트레이에 남기기"), s("끄기")}));
    EXPECT_EQ(page->closeControl()->value(), WindowCloseAction::quit);
    EXPECT_EQ(page->closeHint()->text(),
              s("Super+Q 는 늘 앱을 꺼요. 트레이에 남기면 터널링 · 세션 · AI 연결이 계속 돌아요."));
    page->closeControl()->segment(1)->click();
    EXPECT_EQ(host.settings->closeAction(), WindowCloseAction::keep);
    EXPECT_EQ(page->closeControl()->value(), WindowCloseAction::keep);
}

TEST(GeneralSettings, VersionAndUpdateCheckWithAnUpdater)
{
    // Declared before the host, so it is destroyed after it; the services hold a plain pointer to
    // it.
    CountingUpdater updater;
    test::ShellHost host;
    host.provideExtra = [&](Services &services) {
        services.provide<AppUpdater>(QStringLiteral("AppUpdater"), &updater, ProvisionForm::value, true);
    };
    host.start();
    host.go(QStringLiteral("/settings/general"));
    auto *page = qobject_cast<GeneralSettingsPage *>(host.root->currentPage());
    ASSERT_TRUE(page && page->updateButton());
    EXPECT_EQ(page->findChild<StyledText *>(QStringLiteral("settingsVersion"))->text(), QStringLiteral("0.3.3"));
    EXPECT_EQ(page->updateButton()->label(), s("업데이트 확인"));
    page->updateButton()->click();
    test::drainEvents();
    // One click must ask for exactly one check. Events are drained first, so a click that hands
    // the call on through the event loop is counted too.
    EXPECT_EQ(updater.checks, 1);
}

// One signed-in app instance with its vault open, its pages in a root view; `b` is a second
// machine of the account when asked for.
class SettingsWithAccount : public ::testing::Test
{
protected:
    // Builds the real app side first and only registers a callback for the pages. The host is not
    // started here, which leaves a test room to set answers or flags before its first open().
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        test::startTwoMachines(service, browser, clock, other, app);
        // startTwoMachines reports its own fatal failures, but those return only from that helper.
        // Without this check the lines below would use an `app` that may never have been set.
        if (HasFatalFailure())
            return;
        app->account.buildDevicesClient();
        layouts = std::make_unique<SqlTabLayoutStore>(*app->foundation.database);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Sessions opened by the tests run a plain shell that POSIX systems have, and not whatever
        // login shell the person or machine running the tests has configured.
        env.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/sh"));
        launcher = std::make_unique<PtyLauncher>(clock, env);
        workspace = std::make_unique<TerminalWorkspace>(
            *app->settings, *layouts,
            TerminalSessionSupport{clock,
                                   [this](int columns, int rows, const std::optional<QString> &folder) {
                                       // The launcher is reached through `this` when a session
                                       // starts, so it has to exist for as long as the workspace
                                       // can open sessions.
                                       return launcher->start(columns, rows, folder);
                                   },
                                   *sessionTexts});
        // Nothing is provided yet: the pointers are read when the host runs this callback. `app`,
        // its devices client and the workspace must therefore be in place before the host starts,
        // which the order in SetUp ensures.
        host.provideExtra = [this](Services &services) {
            services.provide<AuthSession>(QStringLiteral("AuthSession"), app->auth.get(),
                                                         ProvisionForm::changeNotifying);
            services.provide<VaultSession>(QStringLiteral("VaultSession"), app->vault.get(),
                                                          ProvisionForm::changeNotifying);
            services.provide<ItemSync>(QStringLiteral("ItemSync"), app->items.get(), ProvisionForm::changeNotifying);
            services.provide<OutputRecorder>(QStringLiteral("OutputRecorder"), app->recorder.get(),
                                                            ProvisionForm::changeNotifying, true);
            services.provide<TermDevicesApi>(QStringLiteral("TermDevicesApi"), app->account.devicesClient.get(),
                                                            ProvisionForm::value, true);
            services.provide<TerminalWorkspace>(QStringLiteral("TerminalWorkspace"), workspace.get(),
                                                               ProvisionForm::changeNotifying);
            // Read when the callback runs, not when it is set. A test that wants the link opener
            // sets the flag before its first open(); a change after that comes too late for the
            // services already built.
            if (withOpener)
                services.provide<LinkOpener>(QStringLiteral("LinkOpener"), &opened, ProvisionForm::value, true);
        };
    }
    void TearDown() override
    {
        // The order matters. The widgets go first because the pages use the services, and draining
        // events lets deferred deletions finish while those still exist. The workspace goes before
        // `app`, whose settings it was built with.
        host.root.reset();
        test::drainEvents();
        workspace.reset();
        app.reset();
        other.reset();
    }
    // Starts the host on the first call only, then navigates. The result is null when the place
    // shows another kind of page, for instance after a redirect, so callers assert on it.
    template<typename Page>
    Page *open(const QString &location)
    {
        if (!host.root)
            host.start();
        host.go(location);
        return qobject_cast<Page *>(host.root->currentPage());
    }
    // The page asks for the record as it opens. Its answer is awaited here: arriving later, it
    // would take an answer a test set up for its own request, or overwrite what that brought.
    VaultSettingsPage *vaultPage()
    {
        // Held before the page opens, so the request cannot be answered before the watch below is
        // connected.
        service.holdNext("GET", "/api/vault");
        auto *page = open<VaultSettingsPage>(QStringLiteral("/settings/vault"));
        EXPECT_TRUE(page);
        EXPECT_TRUE(test::spinUntil([&] { return service.heldRequests() == 1; }));
        bool answered = false;
        // Connected while the answer is still held back; connected later, the signal could already
        // have passed and the wait would run out.
        const QMetaObject::Connection watch =
            QObject::connect(app->vault.get(), &VaultSession::changed, [&answered] { answered = true; });
        service.releaseHeld();
        // The signal alone is not enough: the record must have arrived and the page must be idle,
        // because a busy page ignores choices that the test makes next.
        EXPECT_TRUE(test::spinUntil([&] { return answered && app->vault->record() && !page->isBusy(); }));
        // The lambda refers to the local `answered`. Left connected, it would write to a dead
        // stack variable at the next change of the vault.
        QObject::disconnect(watch);
        test::drainEvents();
        return page;
    }
    // The vault record as the service sends it, changed by `edit`.
    nlohmann::ordered_json vaultJson(const std::function<void(nlohmann::ordered_json &)> &edit)
    {
        // Needs a record that has already been read, since the optional is dereferenced unchecked.
        // Tests call vaultPage() first, which waits for one.
        const VaultRecord &r = *app->vault->record();
        nlohmann::ordered_json json{{"id", r.id.toStdString()},
                                    {"wrapped_vault_key", r.wrappedVaultKey.toStdString()},
                                    {"recovery_key_version", r.recoveryKeyVersion},
                                    {"crypto_version", r.cryptoVersion},
                                    {"log_retention_days", r.logRetentionDays},
                                    {"output_total_size", r.outputTotalSize},
                                    {"output_limit", r.outputLimit}};
        // Runs last, so a test can overwrite a field or erase it altogether, as a service that
        // does not send it would.
        edit(json);
        return json;
    }

    // Members are destroyed in reverse order: the host goes first, and the service and the clock
    // outlive the launcher, the workspace and the app instances that were started with them.
    test::LocalAccountService service;
    test::FakeBrowser browser;
    test::FakeClock clock;
    std::unique_ptr<test::AppInstance> other;
    std::unique_ptr<test::AppInstance> app;
    std::unique_ptr<SqlTabLayoutStore> layouts;
    std::unique_ptr<AppLocalizations> sessionTexts = lookupAppLocalizations(QLocale(QLocale::Korean));
    std::unique_ptr<PtyLauncher> launcher;
    std::unique_ptr<TerminalWorkspace> workspace;
    // Off by default, so the account page is built without its management button unless a test
    // turns this on before open().
    bool withOpener = false;
    // Kept apart from `browser`, which serves the sign-in, so that it records only what the pages
    // open.
    test::FakeBrowser opened;
    test::ShellHost host;
};

TEST_F(SettingsWithAccount, RetentionAsksBeforeShorteningAndIgnoresChoicesWhileOneRuns)
{
    VaultSettingsPage *page = vaultPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->retentionControl()->value(), 365);
    // Asks the service anew on each call, so the same helper serves before and after a request.
    const auto patches = [&] { return service.requestsTo("PATCH", "/api/vault"); };

    page->retentionControl()->segment(1)->click(); // 90
    TermDialog *question = openDialog(host.root.get());
    ASSERT_TRUE(question);
    EXPECT_EQ(question->titleText()->text(), s("보관 기간을 줄일까요?"));
    EXPECT_EQ(question->bodyText()->text(),
              s("90일보다 오래된 작업 기록 · 출력은 다음 정리 때 지워져요. 되돌릴 수 없어요."));
    press(question, s("취소"));
    EXPECT_FALSE(openDialog(host.root.get()));
    EXPECT_TRUE(patches().empty());

    page->retentionControl()->segment(1)->click();
    press(openDialog(host.root.get()), s("줄이기"));
    // The wait covers both the new value and the end of the page's work; a page that is still busy
    // would ignore the next choice.
    ASSERT_TRUE(test::spinUntil([&] { return app->vault->record()->logRetentionDays == 90 && !page->isBusy(); }));
    ASSERT_EQ(patches().size(), 1u);
    // Compared as parsed JSON, so spacing does not matter, but an extra field would fail: the
    // change may send the retention alone.
    EXPECT_EQ(nlohmann::json::parse(patches().front().body), nlohmann::json::parse(R"({"log_retention_days":90})"));
    test::drainEvents();
    EXPECT_EQ(page->retentionControl()->value(), 90);

    // Raising asks nothing; while it runs, other choices are ignored.
    service.holdNext("PATCH", "/api/vault");
    page->retentionControl()->segment(2)->click(); // 180
    EXPECT_FALSE(openDialog(host.root.get()));
    ASSERT_TRUE(test::spinUntil([&] { return service.heldRequests() == 1; }));
    EXPECT_TRUE(page->isBusy());
    // Neither click may open a question or send anything. The total of two requests checked below,
    // one for 90 and one for 180, shows that they were dropped and not queued for later.
    page->retentionControl()->segment(0)->click();
    page->retentionControl()->segment(3)->click();
    EXPECT_FALSE(openDialog(host.root.get()));
    service.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return !page->isBusy(); }));
    EXPECT_EQ(patches().size(), 2u);
    EXPECT_EQ(app->vault->record()->logRetentionDays, 180);
}

TEST_F(SettingsWithAccount, OutputUsageShowsOnlyWhenTheServiceCountsIt)
{
    VaultSettingsPage *page = vaultPage();
    ASSERT_TRUE(page);
    // This answer is meant for the refresh two lines down. It can only reach it because
    // vaultPage() has already waited for the page's own request.
    service.answerNext("GET", "/api/vault",
                       {200, vaultJson([](auto &j) { j["output_total_size"] = 1610612736; }).dump()});
    page->refreshRecord();
    ASSERT_TRUE(test::spinUntil([&] { return app->vault->record()->outputTotalSize == 1610612736; }));
    test::drainEvents();
    EXPECT_TRUE(page->usageGroup()->isVisible());
    EXPECT_EQ(page->usageText()->text(), s("1.5GB / 10GB · 넘으면 오래된 세션부터 지워져요"));
    // 1610612736 of 10737418240 bytes is 1.5GB of 10GB, a fraction of 0.15.
    EXPECT_DOUBLE_EQ(page->usageBar()->fraction(), 0.15);

    // Both fields are erased, not set to zero: a missing count makes the usage unknown and hides
    // the group, while zero would be a known usage.
    service.answerNext("GET", "/api/vault", {200, vaultJson([](auto &j) {
                                                      j.erase("output_total_size");
                                                      j.erase("output_limit");
                                                  }).dump()});
    page->refreshRecord();
    // Waits for the flag and not for a size, as a record without the fields brings no new size to
    // wait for.
    ASSERT_TRUE(test::spinUntil([&] { return !app->vault->record()->outputUsageKnown; }));
    test::drainEvents();
    EXPECT_FALSE(page->usageGroup()->isVisible());
}

TEST_F(SettingsWithAccount, WithoutARecordTheKeyCannotChangeAndRetryAsksAgain)
{
    // The service keeps refusing the vault record: the vault opens from this machine's copy,
    // without one.
    service.answerNext("GET", "/api/vault", {500, R"({"error":"INTERNAL"})"}, 1000);
    app->vault->lock(false);
    test::await(app->vault->check(*app->auth->account()));
    ASSERT_EQ(app->vault->status(), VaultStatus::open);
    // Opened directly because vaultPage() waits until a record has arrived, which cannot happen
    // while the service refuses it.
    auto *page = open<VaultSettingsPage>(QStringLiteral("/settings/vault"));
    ASSERT_TRUE(page);
    auto *failure = page->findChild<QWidget *>(QStringLiteral("vaultSettingsFailure"));
    ASSERT_TRUE(test::spinUntil([&] { return failure->isVisible(); })) << "the page's own reading failed";
    ASSERT_FALSE(app->vault->record());
    // The change request must name the current version of the recovery key, and that is known only
    // from the record. Without one the button has no callback.
    EXPECT_FALSE(page->changeKeyButton()->hasCallback());
    EXPECT_FALSE(page->retentionControl()->isVisible());
    ASSERT_TRUE(page->retryButton()->isVisible());
    EXPECT_EQ(page->retryButton()->label(), s("다시 시도"));
    // Counted right before the click, because the vault check and the page's opening have already
    // sent requests of the same kind.
    const std::size_t asked = service.requestsTo("GET", "/api/vault").size();
    page->retryButton()->click();
    EXPECT_TRUE(test::spinUntil([&] { return service.requestsTo("GET", "/api/vault").size() > asked; }));
}

TEST_F(SettingsWithAccount, ChangingTheRecoveryKey)
{
    VaultSettingsPage *page = vaultPage();
    ASSERT_TRUE(page);
    // Taken before the change: the request has to carry the version being replaced, and the record
    // may hold a newer one afterwards.
    const std::int64_t version = app->vault->record()->recoveryKeyVersion;
    ASSERT_TRUE(page->changeKeyButton()->hasCallback());
    page->changeKeyButton()->click();
    test::drainEvents();
    auto *dialog = qobject_cast<ChangeRecoveryKeyDialog *>(openDialog(host.root.get()));
    ASSERT_TRUE(dialog);
    auto *kept = dialog->findChild<TermButton *>(QStringLiteral("changeKeyKept"));
    EXPECT_FALSE(kept->hasCallback()) << "not kept yet";
    // Copying the key counts as keeping it, and that is what gives the button its callback. Until
    // then the first step cannot be left.
    dialog->findChild<RecoveryKeyKeeper *>()->copy();
    ASSERT_TRUE(kept->hasCallback());
    kept->click();
    EXPECT_EQ(dialog->step(), 1);

    const QString last = dialog->newKey().lastGroup();
    // The wrong entry must differ from a key that is new on each run. AAAA serves unless the last
    // group happens to be AAAA, in which case BBBB is typed.
    dialog->lastGroupInput()->setText(last == QStringLiteral("AAAA") ? QStringLiteral("BBBB") : QStringLiteral("AAAA"));
    dialog->findChild<TermButton *>(QStringLiteral("changeKeyChange"))->click();
    EXPECT_TRUE(dialog->isWrong());
    // The comparison happens on this machine, so a mistyped group must not cost a request.
    EXPECT_TRUE(service.requestsTo("PUT", "/api/vault/recovery-key").empty());

    // The right group is typed in lower case with a space in front, so the check has to ignore
    // both. Return submits just as the button does.
    dialog->lastGroupInput()->setText(QStringLiteral(" ") + last.toLower());
    QTest::keyClick(dialog->lastGroupInput()->lineEdit(), Qt::Key_Return);
    // The dialog closes by itself only once the change has gone through, so its absence marks the
    // end of the request.
    ASSERT_TRUE(test::spinUntil([&] { return !openDialog(host.root.get()); }));
    const auto puts = service.requestsTo("PUT", "/api/vault/recovery-key");
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_TRUE(puts.front().body.find("\"recovery_key_version\":" + std::to_string(version)) != std::string::npos)
        << puts.front().body;
    test::drainEvents();
    EXPECT_TRUE(page->doneNote()->isVisible());
    EXPECT_EQ(page->doneNote()->text(), s("복구 키를 바꿨어요. 옛 복구 키는 이제 쓸 수 없어요."));
}

TEST_F(SettingsWithAccount, CancellingTheKeyChangeKeepsTheOldKey)
{
    VaultSettingsPage *page = vaultPage();
    ASSERT_TRUE(page);
    page->changeKeyButton()->click();
    test::drainEvents();
    press(openDialog(host.root.get()), s("취소"));
    EXPECT_FALSE(openDialog(host.root.get()));
    // Cancelling at the first step, with a new key already on show, must leave the service
    // untouched. The page must not claim success either.
    EXPECT_TRUE(service.requestsTo("PUT", "/api/vault/recovery-key").empty());
    EXPECT_FALSE(page->doneNote()->isVisible());
}

TEST_F(SettingsWithAccount, AccountSignOutAsksAndNamesTheOpenSessions)
{
    auto *page = open<AccountSettingsPage>(QStringLiteral("/settings/account"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->emailValue()->text(), QStringLiteral("dev@velmar.local"));
    EXPECT_EQ(page->displayNameValue()->text(), QStringLiteral("Velmar Dev"));
    EXPECT_FALSE(page->manageButton()) << "no link opener, no account management";
    // Only the start is compared, because what follows the separator may vary from run to run.
    EXPECT_TRUE(page->syncLabel()->text().startsWith(s("동기화됨 · "))) << page->syncLabel()->text().toStdString();
    EXPECT_FALSE(page->pendingText()->isVisible());
    EXPECT_FALSE(page->conflictBox()->isVisible());

    page->logoutButton()->click();
    test::drainEvents();
    TermDialog *question = openDialog(host.root.get());
    ASSERT_TRUE(question);
    EXPECT_EQ(question->titleText()->text(), s("로그아웃할까요?"));
    // No session is open yet, so the text begins with the vault key. The line about sessions
    // appears further down, after two have been opened.
    EXPECT_EQ(question->bodyText()->text(),
              s("· 이 기기에 둔 보관함 열쇠를 지워요\n· 다시 로그인하면 복구 키를 넣어야 해요"));
    // Sent to the route around the dialog. Escape has to act like cancelling: the dialog closes
    // and the account stays signed in.
    QTest::keyClick(DialogRoute::of(question), Qt::Key_Escape);
    test::drainEvents();
    EXPECT_FALSE(openDialog(host.root.get()));
    EXPECT_EQ(app->auth->status(), AuthStatus::signedIn);

    workspace->openLocal();
    workspace->openLocal();
    ASSERT_EQ(workspace->runningSessionCount(), 2);
    page->logoutButton()->click();
    test::drainEvents();
    question = openDialog(host.root.get());
    ASSERT_TRUE(question);
    // The line with the count comes in front of the other two, and the number has to match the
    // sessions that are running.
    EXPECT_TRUE(question->bodyText()->text().startsWith(s("· 열린 세션 2개가 닫혀요\n")));
    press(question, s("취소"));
    EXPECT_EQ(app->auth->status(), AuthStatus::signedIn);
    EXPECT_EQ(workspace->runningSessionCount(), 2);

    page->logoutButton()->click();
    test::drainEvents();
    press(openDialog(host.root.get()), s("로그아웃"));
    // Signing out reaches the service and so ends later than the click. The location is read only
    // after the host has settled, since the move to the login page follows from the changed
    // status.
    ASSERT_TRUE(test::spinUntil([&] { return app->auth->status() == AuthStatus::signedOut; }));
    host.settle();
    // Waited for separately, as the shells may still be ending when the status has already
    // changed.
    EXPECT_TRUE(test::spinUntil([&] { return workspace->runningSessionCount() == 0; }));
    EXPECT_FALSE(service.requestsTo("POST", "/oauth/revoke").empty());
    EXPECT_EQ(host.location(), QStringLiteral("/login"));
}

TEST_F(SettingsWithAccount, AccountManagementOpensTheAccountPage)
{
    // Has to come before open(), which starts the host and so decides which services the page
    // finds.
    withOpener = true;
    opened.follow = false;
    auto *page = open<AccountSettingsPage>(QStringLiteral("/settings/account"));
    ASSERT_TRUE(page && page->manageButton());
    page->manageButton()->click();
    test::drainEvents();
    ASSERT_EQ(opened.opened.size(), 1);
    EXPECT_EQ(opened.opened.front(), app->auth->accountUrl());
}

TEST_F(SettingsWithAccount, DevicesListMarksThisDeviceAndRevokesAnother)
{
    auto *page = open<AccountSettingsPage>(QStringLiteral("/settings/account"));
    ASSERT_TRUE(page);
    DevicesPanel *panel = page->devices();
    // The list is an optional that stays empty until an answer arrives, which tells "not loaded"
    // apart from "no devices".
    ASSERT_TRUE(test::spinUntil([&] { return panel->devices().has_value(); }));
    test::drainEvents();
    ASSERT_EQ(panel->devices()->size(), 2u);
    const auto lines = panel->findChildren<QWidget *>(QStringLiteral("deviceLine"));
    ASSERT_EQ(lines.size(), 2);
    QString otherId;
    for (QWidget *line : lines) {
        const bool mine = line->findChild<QWidget *>(QStringLiteral("thisDevice")) != nullptr;
        // Exactly one of the two must hold for a line: it is marked as this device, or it has a
        // button to revoke it. This device cannot be revoked from its own list.
        EXPECT_EQ(line->findChild<TermButton *>(QStringLiteral("deviceRevoke")) == nullptr, mine);
        if (!mine)
            otherId = line->property("deviceId").toString();
    }
    ASSERT_FALSE(otherId.isEmpty());

    // "취소" sends nothing.
    auto revokeButton = [&] { return panel->findChild<TermButton *>(QStringLiteral("deviceRevoke")); };
    revokeButton()->click();
    test::drainEvents();
    press(openDialog(host.root.get()), s("취소"));
    const std::string path = "/api/devices/" + otherId.toStdString();
    EXPECT_TRUE(service.requestsTo("DELETE", path).empty());

    const std::size_t lists = service.requestsTo("GET", "/api/devices").size();
    // Holding the answer keeps the revocation running long enough to look at the state in between.
    service.holdNext("DELETE", path);
    revokeButton()->click();
    test::drainEvents();
    TermDialog *question = openDialog(host.root.get());
    ASSERT_TRUE(question);
    EXPECT_TRUE(question->titleText()->text().endsWith(s(" 해제")));
    press(question, s("해제"));
    ASSERT_TRUE(test::spinUntil([&] { return service.heldRequests() == 1; }));
    EXPECT_EQ(panel->revoking(), otherId);
    EXPECT_FALSE(revokeButton()->hasCallback()) << "every 해제 waits while one runs";
    EXPECT_TRUE(revokeButton()->isBusy());
    service.releaseHeld();
    // Waits for the end of the revocation and for the shorter list together; either alone could
    // hold while the other is still outstanding.
    ASSERT_TRUE(test::spinUntil([&] { return !panel->revoking() && panel->devices()->size() == 1; }));
    EXPECT_EQ(service.requestsTo("DELETE", path).size(), 1u);
    EXPECT_GT(service.requestsTo("GET", "/api/devices").size(), lists) << "the list is asked for again";
    EXPECT_TRUE(panel->devices()->front().current);
}

TEST_F(SettingsWithAccount, AFailingDevicesListOffersToAskAgain)
{
    // Set before the page opens, since the panel asks for the list by itself. Only this one
    // request fails, so the retry below gets the real list.
    service.answerNext("GET", "/api/devices", {500, R"({"error":"INTERNAL"})"});
    auto *page = open<AccountSettingsPage>(QStringLiteral("/settings/account"));
    ASSERT_TRUE(page);
    DevicesPanel *panel = page->devices();
    ASSERT_TRUE(test::spinUntil([&] { return panel->hasFailed(); }));
    test::drainEvents();
    EXPECT_EQ(panel->findChild<StyledText *>(QStringLiteral("devicesFailed"))->text(), s("기기 목록을 받지 못했어요."));
    auto *again = panel->findChild<TermButton *>(QStringLiteral("devicesReload"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->label(), s("다시 받기"));
    again->click();
    ASSERT_TRUE(test::spinUntil([&] { return !panel->hasFailed() && panel->devices().has_value(); }));
}

// A devices port that answers fixed rows.
class FixedDevices final : public TermDevicesApi
{
public:
    QCoro::Task<std::vector<TermDeviceRow>> list() override
    {
        // The rows stay in the object, so asking again gives the same list.
        auto copy = rows;
        co_return copy;
    }
    QCoro::Task<> revoke(QString) override { co_return; }
    std::vector<TermDeviceRow> rows;
};

TEST(DevicesPanel, RowsShowTimesPlatformsAndUnopenedVaults)
{
    // The dates hang on today because the panel shows a clock time for today and a date for other
    // days. Fixed dates would show as dates on nearly any day the test runs.
    const Instant nineOhFive =
        Instant::fromMillis(QDateTime(QDate::currentDate(), QTime(9, 5), Qt::LocalTime).toMSecsSinceEpoch());
    const Instant yesterday = Instant::fromMillis(
        QDateTime(QDate::currentDate().addDays(-1), QTime(9, 5), Qt::LocalTime).toMSecsSinceEpoch());
    FixedDevices devices;
    // The first row is this device, with a time of today and one of yesterday. The second has no
    // name and no second time, which must show as "이름 없음" and "아직 안 엶".
    devices.rows = {
        {QStringLiteral("d1"), QStringLiteral("작업용 노트북"), QStringLiteral("linux"), nineOhFive, yesterday, true},
                        {QStringLiteral("d2"), std::nullopt, QStringLiteral("macos"), yesterday, std::nullopt, false}};
    test::ShellHost host;
    host.provideExtra = [&](Services &services) {
        services.provide<TermDevicesApi>(QStringLiteral("TermDevicesApi"), &devices, ProvisionForm::value, true);
    };
    host.start();
    host.go(QStringLiteral("/settings/account"));
    auto *page = qobject_cast<AccountSettingsPage *>(host.root->currentPage());
    ASSERT_TRUE(page);
    ASSERT_TRUE(test::spinUntil([&] { return page->devices()->devices().has_value(); }));
    test::drainEvents();
    const auto lines = page->devices()->findChildren<QWidget *>(QStringLiteral("deviceLine"));
    ASSERT_EQ(lines.size(), 2);
    // Collects the texts in the order findChildren gives them, so the expectations below also pin
    // down which widgets a line has and how they are ordered.
    const auto texts = [](QWidget *line) {
        QStringList out;
        for (StyledText *t : line->findChildren<StyledText *>())
            out << t->text();
        return out;
    };
    EXPECT_EQ(texts(lines[0]),
              QStringList({s("작업용 노트북"),
                           QStringLiteral("Linux"), QStringLiteral("09:05"), yesterday.toLocalText(
                                                                                 QStringLiteral("yyyy-MM-dd"))}));
    EXPECT_EQ(texts(lines[1]),
              QStringList({s("이름 없음"), QStringLiteral("macOS"), yesterday.toLocalText(QStringLiteral("yyyy-MM-dd")),
                                                                                          s("아직 안 엶")}));
    EXPECT_TRUE(lines[0]->findChild<QWidget *>(QStringLiteral("thisDevice")));
    EXPECT_EQ(page->emailValue()->text(), QString()) << "nobody signed in: an empty e-mail";
    // The page opens without an account too. The e-mail row stays with an empty value, while the
    // display name is hidden.
    EXPECT_FALSE(page->displayNameValue()->isVisible());
}

TEST_F(SettingsWithAccount, SnapshotsOfThePagesAndDialogs)
{
    // Both themes run through the same host, so the second round also repaints pages after a
    // change of theme. Each dialog is cancelled before the next navigation, so that it does not
    // appear in later pictures.
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        const QString look = mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        host.settings->setThemeMode(mode);
        const auto snap = [&](const QString &name) {
            const QString path =
                test::saveSnapshot(host.root.get(), QStringLiteral("settings_%1_%2").arg(name, look), QSize(1280, 800));
            // Checks only that the picture was written, for example as "settings_vault_dark"; its
            // content is not compared with anything.
            EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        };
        ASSERT_TRUE(open<GeneralSettingsPage>(QStringLiteral("/settings/general")));
        snap(QStringLiteral("general"));
        auto *account = open<AccountSettingsPage>(QStringLiteral("/settings/account"));
        ASSERT_TRUE(account);
        // Without this wait the picture could catch the devices panel while it is still loading.
        ASSERT_TRUE(test::spinUntil([&] { return account->devices()->devices().has_value(); }));
        test::drainEvents();
        snap(QStringLiteral("account"));
        account->logoutButton()->click();
        test::drainEvents();
        snap(QStringLiteral("logout_dialog"));
        press(openDialog(host.root.get()), s("취소"));
        VaultSettingsPage *vault = vaultPage();
        ASSERT_TRUE(vault);
        snap(QStringLiteral("vault"));
        vault->changeKeyButton()->click();
        test::drainEvents();
        snap(QStringLiteral("change_key_dialog"));
        press(openDialog(host.root.get()), s("취소"));
    }
}

} // namespace
} // namespace vt::settings_test
