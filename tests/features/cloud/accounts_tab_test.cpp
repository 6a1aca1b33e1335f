// The cloud page's accounts tab over the real AWS accounts, SSH openings and Cloudflare connection,
// in front of the fake AWS and Cloudflare services and a real SQLite file: routes, the automatic
// re-check under the fake clock, the AWS guide, the profile import, an account's page with its
// region picker, and the removal that takes this machine's SSH rules away first.
#include "features/cloud/accounts_tab.h"

#include "app/sync/item_sync.h"
#include "app/tunnel/cloudflare_connection.h"
#include "cloud_screens_fixture.h"
#include "data/remote/cloudflare_client.h"
#include "domain/ports/aws_profile_source.h"
#include "domain/ports/link_opener.h"
#include "features/cloud/aws_account.h"
#include "features/cloud/cf_account.h"
#include "features/cloud/previews_tab.h"
#include "support/fake_cloudflare.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_dialog.h"
#include "ui/kit/term_note.h"
#include "ui/kit/term_text_input.h"
#include "ui/kit/text_link.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

namespace vt::accounts_tab_test {
namespace {

using namespace std::chrono_literals;
using test::FakeAwsAnswer;
using test::FakeCloudflare;

// Decodes as UTF-8 because the expected screen texts are Korean, with signs such as "…" and "•";
// read as Latin-1 they would match no label.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The standing answer to DescribeRegions set in SetUp. It names one region, so a check that
// succeeds has Seoul alone to report on.
const std::string kSeoulOnly = "<R><regionInfo><item><regionName>ap-northeast-2</regionName></item></regionInfo></R>";

// Stands in for this machine's AWS profiles. It answers with whatever `profiles` holds when the
// import asks, so a test can swap the list between two imports.
class ScriptedProfiles final : public AwsProfileSource
{
public:
    QCoro::Task<std::vector<AwsProfile>> readProfiles() override
    {
        // Copied rather than moved, so the list is still there when the picker is opened a second
        // time.
        std::vector<AwsProfile> out = profiles;
        co_return out;
    }
    std::vector<AwsProfile> profiles;
};

// Builds a profile that can be imported: long-lived keys without a session token, the Seoul
// region, and false in the field that the import test sets to true for its SSO profile.
AwsProfile keyed(const char *name, const std::string &keyId, const std::string &secret)
{
    return {s(name), AwsCredentials{QString::fromStdString(keyId), QString::fromStdString(secret), std::nullopt},
            s("ap-northeast-2"), false};
}

// Notes each address it is asked to open instead of starting a browser, so a test can compare the
// exact list.
class RecordingOpener final : public LinkOpener
{
public:
    QCoro::Task<> open(QUrl uri) override
    {
        opened << uri.toString();
        co_return;
    }
    QStringList opened;
};

// Adds a Cloudflare connection, a profile source and the item sync to the services of the cloud
// screens fixture. The tab under test finds them through `services`, and the helpers below drive
// it by mouse, by signal and by the fake clock.
class AccountsTabTest : public test::CloudScreensTest
{
protected:
    void SetUp() override
    {
        // The base goes first because the lines below use its `app`, `clock`, `services` and
        // `fake`.
        CloudScreensTest::SetUp();
        // A failed ASSERT in the base leaves the base's SetUp but not this one, so it is looked
        // for here before anything is built on a half-made fixture.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(cf.start());
        cfClient = std::make_unique<CloudflareClient>(cf.apiRoot(), std::chrono::milliseconds(2000));
        // Shares the app's item store and the fake clock, so linked accounts land in the real
        // SQLite file and time passes for both services when a test advances the clock.
        connection = std::make_unique<CloudflareConnection>(*app->items, *cfClient, clock);
        constexpr ProvisionForm notifying = ProvisionForm::changeNotifying;
        services.provide<CloudflareConnection>(s("CloudflareConnection"), connection.get(), notifying);
        services.provide<ItemSync>(s("ItemSync"), app->items.get(), notifying);
        services.provide<AwsProfileSource>(s("AwsProfileSource"), &profiles, ProvisionForm::value);
        fake.answer("DescribeRegions", {200, kSeoulOnly});
    }
    void TearDown() override
    {
        // The order matters: the widgets go first because they use the connection, the event loop
        // then runs what they left queued, and the connection goes before the base takes down
        // `app`, whose item store it refers to.
        page.clear();
        window.reset();
        test::drainEvents();
        connection.reset();
        CloudScreensTest::TearDown();
    }

    // Opens the cloud page at `location` and returns its accounts tab. The result is null when the
    // route led to another tab; the routing test relies on that and reads `page` instead.
    AccountsTab *accountsTab(const char *location = "/cloud?tab=accounts", Brightness look = Brightness::light)
    {
        openCloud(location, {1000, 860}, look);
        settle();
        return page ? qobject_cast<AccountsTab *>(page->tabView()) : nullptr;
    }
    template<typename V>
    V *view() const
    {
        // Looked up afresh at each call, since moving through the tab can replace the view. Tests
        // call this again after a click rather than trust an older pointer. The cast is to the
        // whole current view, not to something inside it; asking for QWidget gives whichever view
        // is showing.
        auto *tab = page ? qobject_cast<AccountsTab *>(page->tabView()) : nullptr;
        return tab ? qobject_cast<V *>(tab->current()) : nullptr;
    }
    template<typename W = QWidget>
    W *child(const char *name) const
    {
        // Searches the whole window by object name, dialogs inside it included, and gives null
        // when nothing has that name. click() turns such a null into a test failure.
        return window->window.findChild<W *>(s(name));
    }
    static void click(QWidget *w)
    {
        // This ASSERT leaves click() alone; the calling test runs on after the failure is noted.
        ASSERT_TRUE(w);
        // A real press and release at the widget's centre, so the widget's own mouse handling is
        // what gets tested.
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    QWidget *openDialog() const
    {
        for (DialogRoute *route : window->window.findChildren<DialogRoute *>()) {
            // A closed route can still be among the window's children, so finding one is not
            // enough: it must be open and have a dialog.
            if (!route->isClosed() && route->dialog())
                return route->dialog();
        }
        return nullptr;
    }
    void linkCloudflare()
    {
        // The link is made from a ready-written check of one account with one active zone and the
        // zone-read permission, so no check has to be run against the fake service first.
        const CfAccount account{s("A"), s("Acme")};
        const CfCheck check{CfTokenStatus::active,
                            {account},
                            account,
                            {CfZone{s("Z"), s("example.com"), account, true}},
                            {{CfPermission::zoneRead, true}}};
        ASSERT_TRUE(test::await(connection->connect(s("api-token"), check)));
    }
    // Key checks sent to AWS so far.
    std::size_t awsChecks() const { return fake.requestsFor("GetCallerIdentity").size(); }
    void idle()
    {
        // True at once when no check has started, so this alone does not prove that one ran.
        // Callers compare the number of requests afterwards.
        ASSERT_TRUE(test::spinUntil([&] { return !accounts->checking() && !connection->checking(); }));
        settle();
    }
    // Waits until the tab shows a view of this type.
    template<typename V>
    V *shown()
    {
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // After a timeout the result is null, which is why callers assert on it.
        EXPECT_TRUE(test::spinUntil([&] { return view<V>() != nullptr; }));
        settle();
        return view<V>();
    }
    static void resume()
    {
        // Sends the signal by hand, away and then back, since a test cannot count on a desktop to
        // switch windows. The application's own state property does not change by this; listeners
        // see just the signal's argument.
        auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
        Q_EMIT app->applicationStateChanged(Qt::ApplicationInactive);
        Q_EMIT app->applicationStateChanged(Qt::ApplicationActive);
    }

    // Declared in the order of their dependence: the connection uses the client and the client
    // talks to the fake. Members are destroyed in reverse, so this stays right even when TearDown
    // did less than usual.
    test::FakeCloudflare cf;
    std::unique_ptr<CloudflareClient> cfClient;
    std::unique_ptr<CloudflareConnection> connection;
    ScriptedProfiles profiles;
};

// Walks through the routes that pick a tab or a guide, the clamping of step numbers, which guide
// wins when both are wanted, and what is left of the guide once the vault closes.
TEST_F(AccountsTabTest, RoutesGuidesAndTheClosedVault)
{
    accountsTab("/cloud");
    EXPECT_EQ(page->current(), CloudTab::ec2);
    // Tab names are matched with their case: "Accounts" leads to the EC2 tab just as a missing
    // name does.
    accountsTab("/cloud?tab=Accounts");
    EXPECT_EQ(page->current(), CloudTab::ec2);
    // An unknown value of `add` opens no guide; the tab shows its overview.
    AccountsTab *tab = accountsTab("/cloud?tab=accounts&add=x");
    ASSERT_TRUE(tab);
    EXPECT_TRUE(view<QWidget>() && view<QWidget>()->objectName() == s("accountsOverview"));

    tab = accountsTab("/cloud?tab=accounts&add=cloudflare");
    ASSERT_TRUE(view<CfGuide>());
    EXPECT_EQ(view<CfGuide>()->step(), 0);
    // Steps count from 0 and the last is 7, so 9 is brought down to 7.
    tab->go(9);
    EXPECT_EQ(view<CfGuide>()->step(), 7);
    // Below the range the step becomes 0. That shows a few lines later, when the Cloudflare guide
    // is closed and the AWS guide behind it appears.
    tab->goAws(-1);
    // The Cloudflare guide comes first while both are asked for.
    EXPECT_TRUE(view<CfGuide>());
    click(child("cfBack"));
    ASSERT_TRUE(view<AwsGuide>());
    EXPECT_EQ(view<AwsGuide>()->step(), 0);

    // The tunnel tab's link leads to the Cloudflare guide, whatever the accounts tab showed before.
    page->select(CloudTab::tunnel);
    settle();
    auto *previews = page->findChild<PreviewsTab *>();
    ASSERT_TRUE(previews && previews->connectButton());
    click(previews->connectButton());
    EXPECT_EQ(page->current(), CloudTab::accounts);
    ASSERT_TRUE(view<CfGuide>());
    EXPECT_EQ(view<CfGuide>()->step(), 0);

    // The vault closes while the Cloudflare guide is on screen, so the tab has to replace a view
    // in use with a note, not merely refuse to open one.
    app->vault->lock(false);
    app->waitStopped();
    settle();
    auto *note = view<TermNote>();
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), s("보관함이 열려야 Cloudflare 에 연결할 수 있어요."));
    EXPECT_FALSE(view<CfGuide>());
}

// Counts key checks as the fake clock moves: 1 on opening, still 1 after 9 seconds, 2 at 10, 3 by
// the button, and still 3 after 30 more seconds behind a guide.
TEST_F(AccountsTabTest, RechecksWhenOpenedAndOnReturnAtMostEveryTenSeconds)
{
    // Nothing linked: the button is off and nothing starts.
    AccountsTab *tab = accountsTab();
    ASSERT_TRUE(tab && tab->recheckAllButton());
    // A button without a callback is how these screens show it as switched off.
    EXPECT_FALSE(tab->recheckAllButton()->hasCallback());
    // The opening is noted as a re-check even though there was no account to ask about.
    EXPECT_TRUE(tab->lastRecheck());
    resume();
    // Eleven seconds is past the limit, so the second return could start a check; that none is
    // sent is due to there being no linked account.
    clock.advance(11s);
    resume();
    settle();
    EXPECT_EQ(awsChecks(), 0u);
    EXPECT_TRUE(cf.requests().empty());

    link(s("a1"), {s("ap-northeast-2")});
    linkCloudflare();
    // Keeps the first key check unanswered, so the busy state can be looked at for as long as the
    // test needs.
    fake.holdNext("GetCallerIdentity");
    tab = accountsTab();
    // The opening re-check, of both services at once.
    ASSERT_TRUE(test::spinUntil([&] { return awsChecks() == 1; }));
    EXPECT_TRUE(accounts->checking());
    EXPECT_TRUE(tab->recheckAllButton()->isBusy());
    // Busy also means no callback, so a second click cannot start another check over the running
    // one.
    EXPECT_FALSE(tab->recheckAllButton()->hasCallback());
    fake.releaseHeld();
    idle();
    EXPECT_EQ(awsChecks(), 1u);
    // Later compared by growth and not by an exact number, so the test does not depend on how many
    // requests a Cloudflare check takes.
    const std::size_t cfCalls = cf.requests().size();
    EXPECT_GT(cfCalls, 0u);
    EXPECT_TRUE(tab->recheckAllButton()->hasCallback());

    // 9 seconds after the last re-check is too soon. The next second makes exactly 10, which is
    // enough: the limit itself counts as passed.
    clock.advance(9s);
    resume();
    idle();
    EXPECT_EQ(awsChecks(), 1u);
    clock.advance(1s);
    resume();
    idle();
    EXPECT_EQ(awsChecks(), 2u);
    EXPECT_GT(cf.requests().size(), cfCalls);

    // The button ignores the ten seconds.
    click(tab->recheckAllButton());
    idle();
    EXPECT_EQ(awsChecks(), 3u);

    // Not while a guide shows.
    tab->goAws(1);
    // Far beyond the ten seconds, so the guide is the one thing left that can hold the re-check
    // back.
    clock.advance(30s);
    resume();
    idle();
    EXPECT_EQ(awsChecks(), 3u);
}

// Goes through the AWS guide from the overview to a linked account: the policy to copy, the jump
// to the last step, the refusal of blank keys, and the typed draft, which outlives a change of
// step but not a successful link.
TEST_F(AccountsTabTest, GuideCopiesThePolicyAndChecksOnlyFilledKeys)
{
    const QString policy = awsIamPolicy();
    // Pins the exact text. A changed space or line break in the policy already breaks this, so
    // update the number together with the policy.
    EXPECT_EQ(policy.size(), 548);
    EXPECT_TRUE(policy.startsWith(s("{\n  \"Version\": \"2012-10-17\",")));
    EXPECT_TRUE(policy.endsWith(s("  ]\n}")));

    AccountsTab *tab = accountsTab();
    click(child("awsAdd"));
    ASSERT_TRUE(tab);
    auto *guide = view<AwsGuide>();
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->step(), 0);
    EXPECT_FALSE(guide->prevButton());
    EXPECT_EQ(child<StyledText>("awsStepCount")->text(), s("1 / 4"));
    // The console page opens through the provided opener; without one the button does nothing.
    click(child("awsOpenCreateUser"));
    RecordingOpener opener;
    services.provide<LinkOpener>(s("LinkOpener"), &opener, ProvisionForm::value, true);
    click(child("awsOpenCreateUser"));
    // A single entry: the click made before the opener was provided was dropped, not kept for
    // later.
    EXPECT_EQ(opener.opened, QStringList{s("https://console.aws.amazon.com/iam/home#/users/create")});
    click(guide->nextButton());
    guide = view<AwsGuide>();
    ASSERT_TRUE(guide && guide->copyButton());
    // Emptied first, so text left from before cannot pass for the copied policy.
    QGuiApplication::clipboard()->clear();
    click(guide->copyButton());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), policy);
    EXPECT_EQ(guide->copyButton()->label(), s("복사했어요"));
    click(guide->nextButton());
    for (const Brightness look : {Brightness::light, Brightness::dark}) {
        tab = accountsTab("/cloud?tab=accounts", look);
        // Step 1 counted from 0, which the user and the picture's name call step 2.
        tab->goAws(1);
        settle();
        snapshot(s("aws_guide_step2_") + (look == Brightness::light ? s("light") : s("dark")));
    }

    // The paste link skips from step 1 to step 3, the last one, where neither a next button nor
    // the link itself is offered.
    click(view<AwsGuide>()->pasteLink());
    guide = view<AwsGuide>();
    ASSERT_TRUE(guide && guide->keyInput());
    EXPECT_EQ(guide->step(), 3);
    EXPECT_FALSE(guide->nextButton());
    EXPECT_FALSE(guide->pasteLink());
    awsviews::KeyInput *keys = guide->keyInput();
    EXPECT_EQ(keys->keyIdField()->lineEdit()->placeholderText(), s("액세스 키 ID (AKIA…)"));
    EXPECT_EQ(keys->secretField()->lineEdit()->echoMode(), QLineEdit::Password);
    // Blanks count as empty; Enter in the secret field is refused the same way.
    keys->keyIdField()->setText(s("   "));
    keys->secretField()->setText(QString::fromStdString(test::kEc2Secret));
    EXPECT_FALSE(keys->checkButton()->hasCallback());
    QTest::keyClick(keys->secretField()->lineEdit(), Qt::Key_Return);
    settle();
    EXPECT_EQ(awsChecks(), 0u);

    // A typed key survives moving between steps.
    keys->keyIdField()->setText(QString::fromStdString(test::kEc2KeyId));
    tab->goAws(1);
    tab->goAws(3);
    // Fetched again because the change of step may have built a new input; its text comes from the
    // draft the tab keeps.
    keys = view<AwsGuide>()->keyInput();
    EXPECT_EQ(keys->keyIdField()->text(), QString::fromStdString(test::kEc2KeyId));
    EXPECT_TRUE(keys->checkButton()->hasCallback());

    // Holds the answer so the button's busy state can be seen before the link is made.
    fake.holdNext("GetCallerIdentity");
    QTest::keyClick(keys->secretField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return awsChecks() == 1; }));
    settle();
    EXPECT_TRUE(keys->checkButton()->isBusy());
    EXPECT_FALSE(keys->checkButton()->hasCallback());
    fake.releaseHeld();
    // Linked: its page shows and the typed keys are gone.
    auto *status = shown<AwsStatus>();
    ASSERT_TRUE(status);
    // An account without a name is titled with its twelve-digit id in groups of four.
    EXPECT_EQ(status->titleText()->text(), s("1234-5678-9012"));
    // Opening the guide again must start blank: once the account is linked, neither the key id nor
    // the secret may come back from the draft.
    tab->goAws(3);
    EXPECT_TRUE(view<AwsGuide>()->keyInput()->keyIdField()->text().isEmpty());
    EXPECT_TRUE(view<AwsGuide>()->keyInput()->secretField()->text().isEmpty());
}

// Imports two profiles that work and one whose keys are valid but lack the EC2 permission, after
// checking how the picker labels each kind of profile and which ones it lets the user choose.
TEST_F(AccountsTabTest, ImportsProfilesAndKeepsTheGuideWhenTheListIsRefused)
{
    // Both keys are known to the fake with an account of their own, so each passes the key check.
    // The second is turned away later, by the refusal of the EC2 list.
    fake.registerKey("AKIAEC2BOOK000005678", "second-secret", "210987654321");
    fake.registerKey("AKIAREADONLY00000001", "ro-secret", "333344445555");
    AwsProfile sso{s("corp-sso"), std::nullopt, std::nullopt, true};
    AwsProfile empty{s("empty"), std::nullopt, std::nullopt, false};
    AwsProfile temporary = keyed("session", "ASIATEMP00000000001", "t-secret");
    temporary.credentials->sessionToken = s("token");
    profiles.profiles = {keyed("default", test::kEc2KeyId, test::kEc2Secret), sso, empty, temporary,
                         keyed("work", "AKIAEC2BOOK000005678", "second-secret")};
    AwsProfile shortKey = keyed("x", "ABC", "s");
    // No region and a three-letter key: the picker then shows "•••• ABC", with the whole key for
    // want of four characters and no region after it. AKIAEC2BOOK000005678 shows as 5678.
    shortKey.region.reset();
    profiles.profiles.push_back(shortKey);

    ASSERT_TRUE(accountsTab());
    click(child("awsImport"));
    QWidget *dialog = openDialog();
    ASSERT_TRUE(dialog);
    const struct {
        const char *name;
        const char *status;
        bool choosable;
    } rows[] = {
        {"default", "•••• 1234 · 서울", true}, {"corp-sso", "SSO — 이번 판은 건너뛰어요", false},
        {"empty", "키 없음", false},           {"session", "임시 키 — 곧 만료돼 넣지 않아요", false},
        {"work", "•••• 5678 · 서울", true},    {"x", "•••• ABC", true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        auto *target = dialog->findChild<TapTarget *>(s("awsProfile_") + s(row.name));
        ASSERT_TRUE(target);
        EXPECT_EQ(target->findChild<StyledText *>(s("awsProfileStatus"))->text(), s(row.status));
        // A profile that cannot be chosen stays in the list with its reason, but its row is inert.
        EXPECT_EQ(target->isInert(), !row.choosable);
    }
    snapshot(s("aws_profile_picker_light"));
    // A tap on one that cannot be chosen leaves the dialog open.
    click(dialog->findChild<QWidget *>(s("awsProfile_corp-sso")));
    ASSERT_EQ(openDialog(), dialog);
    click(dialog->findChild<QWidget *>(s("awsProfile_default")));
    auto *status = shown<AwsStatus>();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->titleText()->text(), s("1234-5678-9012"));
    ASSERT_EQ(accounts->accounts().size(), 1u);
    // The profile called "default" gives the account no name, so its id serves as the title. The
    // "work" profile below passes its name on.
    EXPECT_TRUE(accounts->accounts().front().name.isEmpty());

    click(child("awsBack"));
    click(child("awsImport"));
    click(openDialog()->findChild<QWidget *>(s("awsProfile_work")));
    // Waits for the second account itself, since the page's type alone would not tell the two
    // accounts apart.
    ASSERT_TRUE(test::spinUntil([&] { return accounts->accounts().size() == 2; }));
    ASSERT_TRUE(shown<AwsStatus>());
    EXPECT_EQ(view<AwsStatus>()->titleText()->text(), s("work"));

    // Keys that may not list EC2: the paste step stays, filled, with the reason.
    fake.answer("DescribeInstances", FakeAwsAnswer::error(403, "UnauthorizedOperation"));
    profiles.profiles = {keyed("readonly", "AKIAREADONLY00000001", "ro-secret")};
    click(child("awsBack"));
    click(child("awsImport"));
    click(openDialog()->findChild<QWidget *>(s("awsProfile_readonly")));
    auto *guide = shown<AwsGuide>();
    ASSERT_TRUE(guide);
    // The guide can be on screen before the check has ended, so the reason is waited for
    // separately.
    ASSERT_TRUE(test::spinUntil([&] { return !guide->problems()->text().isEmpty(); }));
    EXPECT_EQ(guide->step(), 3);
    // The refused keys stay in the fields, so the user can fix the permission and check again
    // without importing anew.
    EXPECT_EQ(guide->keyInput()->keyIdField()->text(), s("AKIAREADONLY00000001"));
    EXPECT_EQ(guide->keyInput()->secretField()->text(), s("ro-secret"));
    EXPECT_EQ(guide->problems()->text(), s("키는 맞는데 EC2 목록을 읽을 권한이 없어요 — 2단계 정책을 붙였는지 봐요."));
    ASSERT_TRUE(guide->problems()->stepLink());
    snapshot(s("aws_guide_step4_refused_light"));
    click(guide->problems()->stepLink());
    // The message speaks of step 2, the policy, which is step 1 counted from 0.
    EXPECT_EQ(view<AwsGuide>()->step(), 1);
    // Still the two from before: refused keys link nothing.
    EXPECT_EQ(accounts->accounts().size(), 2u);

    // Back: the draft goes with the guide, so the overview lists the two accounts.
    click(child("awsBack"));
    EXPECT_FALSE(accounts->draft());
}

// Follows one account from a failed first check through its regions, a check that finds nothing,
// and its name. It shows how the page tells "not checked yet" apart from "checked, none found".
TEST_F(AccountsTabTest, AccountPageRegionsPermissionsAndRename)
{
    // "me-central-1" is none of the known regions; without a check there is nothing to count.
    link(s("a1"), {s("ap-northeast-2"), s("me-central-1")});
    // The opening re-check fails, so the account has no check yet.
    fake.answerNext("GetCallerIdentity", FakeAwsAnswer::error(500, "InternalError"));
    AccountsTab *tab = accountsTab();
    idle();
    ASSERT_FALSE(accounts->checkOf(s("a1")));
    auto *section = window->window.findChild<AwsAccountSection *>();
    ASSERT_TRUE(section);
    ASSERT_EQ(section->rows().size(), 1);
    // The row shows the id, the end of the key, the regions and a count. A region without a known
    // name appears by its code, and "…" stands where a check would have given the number.
    EXPECT_EQ(AwsAccountSection::itemTexts(section->rows().front()),
              (QStringList{s("1234-5678-9012"), s("•••• 1234"), s("서울 · me-central-1"), s("…")}));

    click(section->rows().front());
    auto *status = view<AwsStatus>();
    ASSERT_TRUE(status);
    // Without a check all permissions are open questions. The note about finding out on first use
    // must be absent, as it belongs to a check that ran and found no security group.
    for (const QString &line : status->permissionLines()) {
        EXPECT_TRUE(line.startsWith(s("? "))) << line.toStdString();
        EXPECT_FALSE(line.contains(s("처음 쓸 때"))) << line.toStdString();
    }
    EXPECT_EQ(status->regionLabels(), (QStringList{s("서울"), s("me-central-1")}));

    // Without a check: the known regions and the chosen one outside them, sorted; none chosen may be
    // saved.
    status->pickRegions();
    settle();
    auto *picker = qobject_cast<awsviews::RegionPicker *>(openDialog());
    ASSERT_TRUE(picker);
    QStringList offered;
    // The pill's text is a display name, so the region code is read from its property.
    for (const awsviews::Pill *pill : picker->pills())
        offered << pill->property("region").toString();
    QStringList expected = AwsAccounts::defaultRegions;
    expected << s("me-central-1");
    // Compared as a list, so the picker must offer the regions in this order as well as the right
    // set.
    expected.sort();
    EXPECT_EQ(offered, expected);
    // Both regions were chosen, so a tap on each takes it out again and leaves none.
    click(picker->findChild<QWidget *>(s("awsRegionPill_ap-northeast-2")));
    click(picker->findChild<QWidget *>(s("awsRegionPill_me-central-1")));
    EXPECT_TRUE(picker->chosen().isEmpty());
    click(picker->saveButton());
    ASSERT_TRUE(test::spinUntil([&] { return accounts->account(s("a1"))->regions.isEmpty(); }));
    settle();
    status = view<AwsStatus>();
    EXPECT_TRUE(status->regionLabels().isEmpty());
    EXPECT_TRUE(child<QWidget>("awsStatusRegions")->findChild<StyledText *>());
    EXPECT_EQ(child<QWidget>("awsStatusRegions")->findChild<StyledText *>()->text(), s("고른 리전 없음"));

    // A check with no instance in Seoul and no security group there.
    test::await(accounts->setRegions(s("a1"), {s("ap-northeast-2")}));
    click(status->recheckButton());
    idle();
    status = view<AwsStatus>();
    // After a check the label carries a count, here 0; before it the same region stood without
    // one.
    EXPECT_EQ(status->regionLabels(), QStringList{s("서울 · 0대")});
    const QStringList lines = status->permissionLines();
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines.at(0), s("✓ ec2:DescribeInstances EC2 목록 — 꼭 필요"));
    // Opening and closing a port need a security group to be tried on. With none in the region the
    // two lines keep "?" and say why, while the EC2 list above has its tick.
    EXPECT_EQ(lines.at(4), s("? ec2:AuthorizeSecurityGroupIngress 내 IP 로 열기 · 보안 그룹이 없어 처음 쓸 때 확인"));
    EXPECT_EQ(lines.at(5), s("? ec2:RevokeSecurityGroupIngress 닫기 · 보안 그룹이 없어 처음 쓸 때 확인"));
    EXPECT_TRUE(child<StyledText>("awsCheckedAt"));
    status->pickRegions();
    settle();
    picker = qobject_cast<awsviews::RegionPicker *>(openDialog());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->findChild<awsviews::Pill *>(s("awsRegionPill_ap-northeast-2"))->text(), s("서울"));
    click(picker->findChild<QWidget *>(s("awsRegionCancel")));

    for (const Brightness look : {Brightness::light, Brightness::dark}) {
        tab = accountsTab("/cloud?tab=accounts", look);
        // The page was opened anew, so its opening re-check is waited for; otherwise the picture
        // might catch a busy state.
        idle();
        snapshot(s("accounts_overview_") + (look == Brightness::light ? s("light") : s("dark")));
        click(tab->findChild<AwsAccountSection *>()->rows().front());
        idle();
        snapshot(s("aws_account_status_") + (look == Brightness::light ? s("light") : s("dark")));
    }

    // Rename, and back to the account id with an empty name.
    view<AwsStatus>()->rename();
    settle();
    auto *field = openDialog()->findChild<TermTextInput *>(s("awsRenameField"));
    ASSERT_TRUE(field);
    field->setText(s("회사"));
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    // Saving is asynchronous, so the test waits for the stored name before it looks at the title.
    ASSERT_TRUE(test::spinUntil([&] { return accounts->account(s("a1"))->name == s("회사"); }));
    settle();
    EXPECT_EQ(view<AwsStatus>()->titleText()->text(), s("회사"));
    click(child("awsBack"));
    // With a name, the row leads with it and the id moves to second place.
    EXPECT_EQ(AwsAccountSection::itemTexts(window->window.findChild<AwsAccountSection *>()->rows().front()).mid(0, 2),
              (QStringList{s("회사"), s("1234-5678-9012")}));
    click(window->window.findChild<AwsAccountSection *>()->rows().front());
    view<AwsStatus>()->rename();
    settle();
    openDialog()->findChild<TermTextInput *>(s("awsRenameField"))->setText(QString());
    // Saved by the button this time; Enter was used above. An empty text clears the name, and the
    // id becomes the title again.
    click(openDialog()->findChild<QWidget *>(s("awsRenameSave")));
    ASSERT_TRUE(test::spinUntil([&] { return accounts->account(s("a1"))->name.isEmpty(); }));
    settle();
    EXPECT_EQ(view<AwsStatus>()->titleText()->text(), s("1234-5678-9012"));
}

// First opens SSH to an instance so there is a rule to take away, then shows how failures are
// worded, and finally removes the account with the revoke request held halfway.
TEST_F(AccountsTabTest, RemovalTakesTheSshRulesAwayFirstAndProblemsNameTheCause)
{
    const AwsAccountLink a1 = link(s("a1"), {s("ap-northeast-2")});
    serve({{"i-web", "web", "3.3.3.3", "10.0.1.5", {{"sg-a", "web"}}, {}, ""}});
    refreshed();
    // Leaves a real ingress rule in the fake for this machine. The removal must take it away
    // before the account goes.
    ASSERT_EQ(test::await(openings->open(a1, *ec2->instanceOf(s("i-web")))).outcome, SshOpenOutcome::opened);
    ASSERT_EQ(openings->openings().size(), 1u);

    AccountsTab *tab = accountsTab();
    idle();
    tab->findChild<AwsAccountSection *>()->rows().front()->click();
    settle();
    auto *status = view<AwsStatus>();
    ASSERT_TRUE(status);

    // The service's last failure, in every view that shows problems.
    const struct {
        int status;
        const char *code;
        const char *text;
    } failures[] = {
        {400, "Throttling", "AWS 가 잠깐 막았어요(요청이 많음) — 조금 뒤 다시 해요."},
        {400, "X", "확인하지 못했어요(X) — 다시 해 보세요."},
        {403, "InvalidClientTokenId",
         "키가 맞지 않아요 — 액세스 키 ID 와 비밀 키를 다시 붙여넣어요. 지웠거나 끈(Inactive) 키일 수도 있어요."},
    };
    for (const auto &f : failures) {
        SCOPED_TRACE(f.code);
        // Good for one request, so each round starts from a service that answers normally.
        fake.answerNext("GetCallerIdentity", FakeAwsAnswer::error(f.status, f.code));
        click(status->recheckButton());
        idle();
        status = view<AwsStatus>();
        EXPECT_EQ(status->problems()->text(), s(f.text));
    }
    // Saying no keeps everything.
    status->remove();
    settle();
    auto *question = qobject_cast<TermDialog *>(openDialog());
    ASSERT_TRUE(question);
    EXPECT_EQ(question->titleText()->text(), s("「1234-5678-9012」 AWS 계정을 뺄까요?"));
    click(question->findChild<QWidget *>(s("confirmCancel")));
    EXPECT_TRUE(accounts->account(s("a1")));

    // Stops the removal at its first step, so the order of the steps can be seen from outside.
    fake.holdNext("RevokeSecurityGroupIngress");
    view<AwsStatus>()->remove();
    settle();
    click(openDialog()->findChild<QWidget *>(s("confirmOk")));
    ASSERT_TRUE(test::spinUntil([&] { return !fake.requestsFor("RevokeSecurityGroupIngress").empty(); }));
    settle();
    // The rule is being taken away: the account and its page stay until it is.
    EXPECT_TRUE(accounts->account(s("a1")));
    EXPECT_TRUE(view<AwsStatus>());
    fake.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return !accounts->account(s("a1")); }));
    settle();
    EXPECT_TRUE(openings->openings().empty());
    // Asks the fake service itself: the rule is gone there, not just from the app's own list of
    // openings.
    EXPECT_TRUE(fake.ingressRules().empty());
    const std::optional<LiveItem> item = app->items->item(s("a1"));
    // The item may be gone or still be there marked as deleted; either means that the account was
    // removed.
    EXPECT_TRUE(!item || item->deleted);
    EXPECT_EQ(view<QWidget>()->objectName(), s("accountsOverview"));
    // The tab must also forget which account was open, or it would still point at the removed one.
    EXPECT_FALSE(tab->openAws());
}

} // namespace
} // namespace vt::accounts_tab_test
