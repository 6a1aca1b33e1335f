// The Cloudflare half of the accounts tab over a real connection, the fake Cloudflare API, the
// stand-in connector and a real SQLite file: the cards, the account page (tunnel choice, rename,
// removal), what a check found, the guide's navigation and its links.
#include "features/cloud/cf_account.h"

#include "../../app/tunnel/preview_fixture.h"
#include "../../ui/kit_fixture.h"
#include "app/core/services.h"
#include "data/secure/secret_service_storage.h"
#include "domain/async/detached.h"
#include "domain/ports/link_opener.h"
#include "features/cloud/accounts_tab.h"
#include "features/cloud/rich_line.h"
#include "support/private_keyring.h"
#include "support/snapshot.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/tap_target.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_dialog.h"
#include "ui/kit/term_text_input.h"

#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

namespace vt::cf_account_test {
namespace {

using namespace test::previews;

// The expected texts are Korean, so they are decoded as UTF-8 before they are compared with
// labels.
QString q(const char *text)
{
    return QString::fromUtf8(text);
}

// The text of a named label, or "<none>" when there is no such label.
QString textOf(const QWidget *w, const char *name)
{
    const auto *label = w->findChild<StyledText *>(q(name));
    // The marker keeps a missing label apart from one that is there but empty.
    return label ? label->text() : q("<none>");
}

// Keeps the addresses it is asked to open, so the guide's links can be checked without a browser.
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

// A check of account `id` granting every permission but the one never probed.
CfCheck sixOfSeven(const char *id, const char *name)
{
    const CfAccount acc{q(id), q(name)};
    using P = CfPermission;
    // Cache purge has no value, neither granted nor refused, so it does not count: the card shows
    // 6/7. The one zone gives the domain count of 1.
    return CfCheck{CfTokenStatus::active,
                   {acc},
                   acc,
                   {CfZone{q("Z"), q("example.com"), acc, true}},
                   {{P::tunnel, true},
                    {P::dns, true},
                    {P::zoneRead, true},
                    {P::zoneSettings, true},
                    {P::cachePurge, std::nullopt},
                    {P::firewall, true},
                    {P::analytics, true}}};
}

// Puts the accounts tab, or one of its views alone, in a window of its own over the connection,
// tunnel and preview book of the base fixture. show() builds the whole tab; newWindow() and
// place() build a single view.
class CfAccountTest : public PreviewBookTest
{
protected:
    void SetUp() override
    {
        PreviewBookTest::SetUp();
        if (HasFatalFailure())
            return;
        // These three are provided as objects that announce their changes, which lets a view
        // already on screen follow a link, a check or a preview being switched.
        constexpr ProvisionForm notifying = ProvisionForm::changeNotifying;
        services.provide<CloudflareConnection>(q("CloudflareConnection"), connection.get(), notifying);
        services.provide<ThisMachineTunnel>(q("ThisMachineTunnel"), tunnel.get(), notifying);
        services.provide<PreviewBook>(q("PreviewBook"), book.get(), notifying);
    }
    void TearDown() override
    {
        // The tab goes before its window and before the base's objects that it uses. `tab` is a
        // QPointer, so if the tab is already gone this deletes null, which does nothing.
        delete tab;
        window.reset();
        test::drainEvents();
        PreviewBookTest::TearDown();
    }
    void show(bool guide = false, Brightness look = Brightness::light)
    {
        // The old tab was given the old window's catalogue, so it has to go before the next line
        // replaces that window.
        delete tab;
        window = std::make_unique<test::ThemedHost>(look, QSize(900, 760));
        tab = new AccountsTab(services, window->catalogue, guide);
        auto *column = new QVBoxLayout(&window->window);
        column->setContentsMargins(24, 24, 24, 24);
        column->addWidget(tab);
        window->show();
        test::drainEvents(8);
        // The tab re-checks the linked accounts once it shows; pictures and counts come after.
        ASSERT_TRUE(test::spinUntil([&] {
            // Asks the services and not the `connection` member, because one test provides another
            // connection in its place. With none provided there is nothing to wait for.
            const auto *shown = services.find<CloudflareConnection>();
            return !shown || !shown->checking();
        }));
        test::drainEvents(8);
    }
    // The tab's current view, or the part of that type inside it (the Cloudflare section of the
    // overview).
    template<typename T>
    T *view() const
    {
        QWidget *current = tab ? tab->current() : nullptr;
        // The whole view is tried first, then its children. A test can so ask for CfStatus, which
        // fills the tab, and for CfAccountSection, which is one part of the overview, in the same
        // way.
        if (auto *whole = qobject_cast<T *>(current))
            return whole;
        return current ? current->findChild<T *>() : nullptr;
    }
    // A fresh window for one view alone, which `place` then shows with the tab's callbacks.
    void newWindow(Brightness look = Brightness::light, QSize size = {900, 760})
    {
        // Everything in the previous window is destroyed here, so pointers to its widgets must not
        // be used afterwards.
        delete tab;
        window = std::make_unique<test::ThemedHost>(look, size);
    }
    template<typename V>
    V *place(V *lone)
    {
        auto *column = new QVBoxLayout(&window->window);
        column->setContentsMargins(24, 24, 24, 24);
        // Adding the widget to the layout makes the window its parent; the caller does not delete
        // it.
        column->addWidget(lone);
        window->show();
        test::drainEvents(8);
        return lone;
    }
    CfStatus *status(const QString &id, Brightness look = Brightness::light)
    {
        // Each call replaces the window, and with it the page an earlier call returned. Keep only
        // the result of the latest call.
        newWindow(look);
        // The callbacks note what the page asks of the tab: a guide step to open goes into `went`,
        // and leaving the page runs `backs`. `backs` is read when called, so a test may set it
        // after the page is made.
        return place(new CfStatus(
            services, window->catalogue, id, [this](int step) { went << step; }, [this] { backs(); }));
    }
    QWidget *openDialog() const
    {
        for (DialogRoute *route : window->window.findChildren<DialogRoute *>()) {
            // Passes over routes that have been closed but are still among the window's children.
            if (!route->isClosed() && route->dialog())
                return route->dialog();
        }
        return nullptr;
    }
    QString linkId(const char *accountId) const
    {
        for (const CloudflareLink &l : connection->links()) {
            if (l.accountId == q(accountId))
                return l.id;
        }
        // An empty id when that account is not linked.
        return {};
    }
    void snapshot(const QString &name) { test::saveSnapshot(&window->window, name, window->window.size()); }

    Services services;
    std::unique_ptr<test::ThemedHost> window;
    // A QPointer, so it turns null by itself when the window takes the tab down with it.
    QPointer<AccountsTab> tab;
    QList<int> went;
    // Does nothing by default, so a page can go back in tests that do not care about it.
    std::function<void()> backs = [] {};
};

// Follows one linked account from the overview without a link, to its card, to its page, and back
// to the overview in the dark look.
TEST_F(CfAccountTest, CardsAndTheAccountPage)
{
    show();
    snapshot(q("cf_accounts_not_linked_light"));
    // Linked while the tab is already showing, so the card below has to appear through the
    // connection's change notice and not through a rebuilt tab.
    link();
    test::drainEvents(8);
    auto *list = view<CfAccountSection>();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->cards().size(), 1);
    QWidget *card = list->cards().front();
    // Of the seven permissions this link's check granted one, and it found two domains.
    EXPECT_EQ(card->findChild<StyledText *>(q("cfCardPerms"))->text(), q("권한 1/7"));
    EXPECT_EQ(card->findChild<StyledText *>(q("cfCardZones"))->text(), q("도메인 2"));
    snapshot(q("cf_accounts_linked_light"));
    QTest::mouseClick(card, Qt::LeftButton);
    test::drainEvents(8);
    auto *status = view<CfStatus>();
    ASSERT_TRUE(status);
    const QStringList perms = status->permissionLines();
    ASSERT_EQ(perms.size(), 7);
    EXPECT_EQ(perms.front(), q("✓ Zone · Read 도메인 목록 — 꼭 필요"));
    // Cache purge is not tried by the check, so its line has a dash and says it will be found out
    // on first use.
    EXPECT_EQ(perms.at(4), q("– Cache Purge · Purge 캐시 지우기 · 처음 쓸 때 확인"));
    snapshot(q("cf_account_status_light"));
    show(false, Brightness::dark);
    snapshot(q("cf_accounts_linked_dark"));
}

// Moves through the guide by its link to the last step and by a step chip, and tries the sign-up
// link both without and with something to open it.
TEST_F(CfAccountTest, GuideNavigationAndLinks)
{
    RecordingOpener opener;
    show(true);
    auto *guide = view<CfGuide>();
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->step(), 0);
    EXPECT_FALSE(guide->prevButton());
    ASSERT_TRUE(guide->nextButton() && guide->pasteLink());
    // Without an opener the sign-up link does nothing.
    QTest::mouseClick(guide->findChild<QWidget *>(q("cfSignUp")), Qt::LeftButton);
    snapshot(q("cf_guide_step1_light"));

    // The opener is provided between two builds of the tab: the guide above was made without it,
    // the next one is made with it.
    services.provide<LinkOpener>(q("LinkOpener"), &opener, ProvisionForm::value, true);
    show(true);
    QTest::mouseClick(view<CfGuide>()->findChild<QWidget *>(q("cfSignUp")), Qt::LeftButton);
    test::drainEvents();
    // One address in all, so the click made without an opener left nothing waiting.
    EXPECT_EQ(opener.opened, QStringList{q("https://dash.cloudflare.com/sign-up")});

    QTest::mouseClick(view<CfGuide>()->pasteLink(), Qt::LeftButton);
    test::drainEvents(8);
    guide = view<CfGuide>();
    ASSERT_TRUE(guide);
    // The paste link jumps from step 0 to step 7, the last, so there is no next button and no
    // paste link there, but there is a way back.
    EXPECT_EQ(guide->step(), 7);
    EXPECT_FALSE(guide->nextButton());
    EXPECT_FALSE(guide->pasteLink());
    EXPECT_TRUE(guide->prevButton());
    // The step's wording is spread over its rich lines and its plain labels, so both are gathered
    // before the sentence is looked for.
    QStringList texts = guide->lines();
    for (StyledText *t : guide->findChildren<StyledText *>())
        texts << t->text();
    EXPECT_TRUE(texts.join(q("\n")).contains(q("권한 일곱 줄을 하나씩")));
    snapshot(q("cf_guide_step8_light"));
    // The chip's number counts from 0 like step(), so chip 3 leads to step 3.
    QTest::mouseClick(guide->findChild<QWidget *>(q("cfStepChip_3")), Qt::LeftButton);
    test::drainEvents(8);
    ASSERT_TRUE(view<CfGuide>());
    EXPECT_EQ(view<CfGuide>()->step(), 3);
    show(true, Brightness::dark);
    snapshot(q("cf_guide_step1_dark"));
    QTest::mouseClick(view<CfGuide>()->pasteLink(), Qt::LeftButton);
    test::drainEvents(8);
    snapshot(q("cf_guide_step8_dark"));
}

// Compares a link whose check is known with the same link as seen by a second connection that has
// no result yet.
TEST_F(CfAccountTest, CardsCountWhatTheCheckFoundAndAnUncheckedLinkWaits)
{
    // A token of just three characters is shown whole behind the dots; the card gives "•••• abc".
    ASSERT_TRUE(test::await(connection->connect(q("abc"), sixOfSeven("A", "Acme"))));
    show();
    ASSERT_EQ(view<CfAccountSection>()->cards().size(), 1);
    QWidget *card = view<CfAccountSection>()->cards().front();
    EXPECT_EQ(textOf(card, "cfCardToken"), q("•••• abc"));
    EXPECT_EQ(textOf(card, "cfCardPerms"), q("권한 6/7"));
    EXPECT_EQ(textOf(card, "cfCardZones"), q("도메인 1"));

    // Another run of the app knows the link but has checked nothing yet.
    CloudflareConnection later(*a->items, *client, clock);
    // Replaces the fixture's connection for all views built from here on. It reads the same stored
    // items, so it knows the link.
    services.provide<CloudflareConnection>(q("CloudflareConnection"), &later, ProvisionForm::changeNotifying);
    show();
    card = view<CfAccountSection>()->cards().front();
    // An unknown result must not look like zero: the permissions show "…" and the card leaves out
    // the domain count altogether.
    EXPECT_EQ(textOf(card, "cfCardPerms"), q("…"));
    EXPECT_FALSE(card->findChild<StyledText *>(q("cfCardZones")));
    CfStatus *page = status(later.links().front().id);
    EXPECT_EQ(textOf(page, "cfStatusZones"), q("…"));
    for (const QString &line : page->permissionLines()) {
        EXPECT_TRUE(line.startsWith(q("– "))) << line.toStdString();
        // The first-use note is a finding of a check, so it may not appear before there has been
        // one.
        EXPECT_FALSE(line.contains(q("처음 쓸 때 확인"))) << line.toStdString();
    }
    // `later` is a local and ends with this test. The page using it goes first, and the fixture's
    // connection is then put back, so nothing refers to a dead object during teardown.
    delete window->window.findChild<CfStatus *>();
    services.provide<CloudflareConnection>(q("CloudflareConnection"), connection.get(), ProvisionForm::changeNotifying);
}

// Runs one check per kind of failure and compares the explanation, then whether the note offers a
// guide step and which one. At the end it makes sure that a running check clears the old
// explanation.
TEST_F(CfAccountTest, ProblemsExplainTheLastCheckWithTheStepThatFixesIt)
{
    // Sets up answers for a check that passes. Each case below changes a single answer, so the
    // text it gets comes from that answer.
    routeTokenCheck();
    newWindow();
    auto *problems = place(new CfProblems(services, window->catalogue, [this](int step) { went << step; }));
    // Steps count from 0 while the button's label counts from 1: step 6 reads "7. …". A step of -1
    // means that no button may be there. The "usable" case spends its answer on zones/none, so the
    // routed answers stay in force and nothing is explained.
    const struct {
        const char *name;
        const char *method;
        const char *path;
        test::CannedAnswer answer;
        const char *text;
        const char *button; // "" when the note has no step
        int step;
    } cases[] = {
        {"unauthorized", "GET", "accounts", FakeCloudflare::failure(403, 1000, "Invalid API Token"),
         "토큰이 맞지 않아요. 복사할 때 앞뒤가 잘리지 않았는지 보고, 안 되면 새로 만들어 주세요.", "", -1},
        {"other with a code", "GET", "accounts", FakeCloudflare::failure(500, 1234, "down"),
         "Cloudflare 가 지금 답하지 않아요(500 · 1234). 잠시 뒤 다시 확인해 주세요.", "", -1},
        {"offline", "GET", "accounts", FakeCloudflare::raw(200, "<html>", "text/html"),
         "Cloudflare 에 닿지 않아요. 인터넷 연결을 확인한 뒤 다시 확인해 주세요.", "", -1},
        {"expired", "GET", "user/tokens/verify", FakeCloudflare::ok(OJson{{"id", "t"}, {"status", "expired"}}),
         "이 토큰은 기한(TTL)이 지났어요. 새로 만들 때 TTL 은 비워 두세요.", "7. 나머지는 그대로 다시 보기", 6},
        {"disabled", "GET", "user/tokens/verify", FakeCloudflare::ok(OJson{{"id", "t"}, {"status", "disabled"}}),
         "이 토큰은 Cloudflare 에서 꺼져 있어요. 다시 켜거나 새로 만들어 주세요.", "", -1},
        {"no zone read", "GET", "zones", FakeCloudflare::failure(403, 9109, "no"),
         "이 토큰에는 Zone · Read 권한이 없어요. 셋째 줄을 넣어 주세요.", "4. 권한 일곱 줄 넣기 다시 보기", 3},
        {"no zones", "GET", "zones", FakeCloudflare::ok(OJson::array()),
         "이 토큰으로 쓸 수 있는 도메인이 없어요. Zone Resources 에서 도메인을 골라 주세요.",
         "6. 도메인 고르기 다시 보기", 5},
        {"usable", "GET", "zones/none", FakeCloudflare::ok(OJson::array()), "", "", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Used up by one request, so the next case starts from the passing answers again.
        fake.answerNext(c.method, c.path, c.answer);
        test::await(connection->check(q("tok"), std::nullopt));
        test::drainEvents(4);
        EXPECT_EQ(problems->text(), q(c.text));
        if (c.step < 0) {
            EXPECT_FALSE(problems->stepButton());
            continue;
        }
        ASSERT_TRUE(problems->stepButton());
        EXPECT_EQ(problems->stepButton()->label(), q(c.button));
        // Emptied so that the list holds this case's click alone.
        went.clear();
        QTest::mouseClick(problems->stepButton(), Qt::LeftButton);
        EXPECT_EQ(went, QList<int>{c.step});
    }

    // While a check runs nothing is explained.
    fake.answerNext("GET", "accounts", FakeCloudflare::failure(500, 1234, "down"));
    // A failure comes first, so there is a text that the next check has to take away; without it
    // the empty text below would prove nothing.
    test::await(connection->check(q("tok"), std::nullopt));
    fake.holdNext("GET", "user/tokens/verify");
    auto running = connection->check(q("tok"), std::nullopt);
    // Starts the check without waiting for it, so the test can look at the note in the meantime.
    // Should the check throw, the test fails.
    runFor(
        problems, std::move(running), [](std::optional<CfCheck>) {}, [](std::exception_ptr) { ADD_FAILURE(); });
    ASSERT_TRUE(test::spinUntil([&] { return fake.heldRequests() == 1; }));
    EXPECT_TRUE(connection->checking());
    EXPECT_TRUE(problems->text().isEmpty());
    fake.releaseHeld();
    // Lets the check end before the test does, so it is not left running while the fixture is
    // taken down.
    ASSERT_TRUE(test::spinUntil([&] { return !connection->checking(); }));
}

// A token that reaches two accounts must not be linked by guesswork: the guide asks, and the
// answer alone decides which account's domains are read and which id is stored.
TEST_F(CfAccountTest, ATokenOfTwoAccountsIsLinkedToTheOneChosen)
{
    routeTokenCheck();
    fake.route("GET", "accounts",
               FakeCloudflare::ok(OJson::array({{{"id", "A"}, {"name", "Acme"}}, {{"id", "B"}, {"name", "Beta"}}})));
    // The chosen account gets its own tunnel list, empty here, for the check that follows the
    // choice.
    fake.route("GET", "accounts/B/cfd_tunnel", FakeCloudflare::ok(OJson::array()));
    show(true);
    QTest::mouseClick(view<CfGuide>()->pasteLink(), Qt::LeftButton);
    test::drainEvents(8);
    CfGuide *guide = view<CfGuide>();
    ASSERT_TRUE(guide && guide->tokenInput());
    QLineEdit *field = guide->tokenInput()->field()->lineEdit();
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(guide->tokenInput()->checkButton()->hasCallback()); // nothing typed yet
    // The blanks around the token are cut off: the link at the end holds "two-accounts-token".
    guide->tokenInput()->field()->setText(q("  two-accounts-token "));
    ASSERT_TRUE(guide->tokenInput()->checkButton()->hasCallback());
    QTest::keyClick(field, Qt::Key_Return);
    // Both conditions are needed, since "not checking" is also true before the check has started.
    ASSERT_TRUE(test::spinUntil([&] { return !connection->checking() && view<CfGuide>()->problems()->text().size(); }));
    CfProblems *problems = view<CfGuide>()->problems();
    EXPECT_EQ(problems->text(),
              q("이 토큰은 계정 여러 개에 닿아요. 쓸 계정을 골라 주세요. (다음에는 「계정 고르기」에서 내 계정 "
                "하나만 고르면 이 물음이 없어요.)"));
    auto *beta = problems->findChild<TapTarget *>(q("cfAccountChoice_B"));
    ASSERT_TRUE(beta && problems->findChild<TapTarget *>(q("cfAccountChoice_A")));
    // No account is preselected; the user has to tap one.
    EXPECT_FALSE(beta->isChecked());
    snapshot(q("cf_guide_accounts_light"));

    // Drops the requests of the first check, so the list read below comes from the choice alone.
    fake.clearRequests();
    QTest::mouseClick(beta, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return view<CfStatus>() != nullptr; }));
    const std::vector<std::string> seen = fake.seen();
    // The domains are asked for with account.id=B, so those of the other account cannot get into
    // this link.
    EXPECT_NE(std::find(seen.begin(), seen.end(), "GET zones?account.id=B&per_page=50&page=1"), seen.end());
    ASSERT_EQ(connection->links().size(), 1u);
    EXPECT_EQ(connection->links().front().accountId, q("B"));
    EXPECT_EQ(connection->links().front().apiToken, q("two-accounts-token"));
}

// Two accounts are linked and the first one carries the tunnel. The second can take it over only
// after the running preview is off, and its open page must notice that by itself.
TEST_F(CfAccountTest, TheTunnelChoiceWaitsUntilEveryPreviewIsOff)
{
    link();
    ASSERT_TRUE(test::await(connection->connect(q("tok-b"), sixOfSeven("B", "Beta"))));
    a->foundation.settings->setTunnelPublicOk();
    const Preview dev = create("dev");
    test::await(book->enable(dev));
    ASSERT_EQ(book->onCount(), 1);

    EXPECT_FALSE(status(linkId("A"))->tunnelButton()); // the tunnel account has none
    EXPECT_EQ(status(linkId("A"))->actionLine()->text(), q("보관함에서 토큰을 지워요 — 모든 기기에서 끊겨요."));
    CfStatus *page = status(linkId("B"));
    ASSERT_TRUE(page->tunnelButton());
    // The button is shown but has no callback while a preview is on, and the line beside it gives
    // the reason.
    EXPECT_FALSE(page->tunnelButton()->hasCallback());
    EXPECT_EQ(page->actionLine()->text(), q("켜진 터널링을 모두 끈 뒤에 바꿀 수 있어요."));
    // Clicked all the same, to show that the tunnel stays with the first account.
    QTest::mouseClick(page->tunnelButton(), Qt::LeftButton);
    test::drainEvents(4);
    EXPECT_EQ(connection->link()->accountId, q("A"));

    // Passes the preview as it is stored now; `dev` was taken before it was enabled.
    test::await(book->disable(current(dev.id)));
    test::drainEvents(8);
    // The same page as before, not a new one: it followed the preview book's change.
    ASSERT_TRUE(page->tunnelButton()->hasCallback());
    EXPECT_EQ(page->actionLine()->text(), q("보관함에서 토큰을 지워요 — 모든 기기에서 끊겨요."));
    QTest::mouseClick(page->tunnelButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return connection->link()->accountId == q("B"); }));
    test::drainEvents(8);
    // Once this account carries the tunnel there is nothing left to choose, so the button goes.
    EXPECT_FALSE(page->tunnelButton());
}

// Renames the account three times through the dialog: "  회사 " is stored as "회사", a cancelled
// change leaves that alone, and an empty name brings back the account's own name, Acme.
TEST_F(CfAccountTest, RenamingTrimsAndAnEmptyNameShowsTheAccountAgain)
{
    link();
    const QString id = linkId("A");
    CfStatus *page = status(id);
    // Opens the dialog, types, then saves with Enter or presses Cancel, and returns once the
    // dialog has closed. An ASSERT in here leaves the lambda and not the test.
    const auto rename = [&](const char *text, bool save) {
        page->rename();
        ASSERT_TRUE(test::spinUntil([&] { return openDialog() != nullptr; }));
        auto *d = qobject_cast<TermDialog *>(openDialog());
        ASSERT_TRUE(d);
        EXPECT_EQ(d->titleText()->text(), q("계정 이름"));
        auto *field = d->findChild<TermTextInput *>(q("cfRenameField"));
        ASSERT_TRUE(field);
        // The field has the focus as soon as the dialog opens, so the user can type at once.
        EXPECT_TRUE(field->lineEdit()->hasFocus());
        field->setText(q(text));
        if (save)
            QTest::keyClick(field->lineEdit(), Qt::Key_Return);
        else
            QTest::mouseClick(d->findChild<TermButton *>(q("cfRenameCancel")), Qt::LeftButton);
        ASSERT_TRUE(test::spinUntil([&] { return openDialog() == nullptr; }));
        test::drainEvents(8);
    };
    const auto nameBecomes = [&](const QString &name) {
        // The dialog can close before the name has been written, so the stored name is waited for.
        return test::spinUntil([&] { return connection->links().front().name == name; });
    };
    rename("  회사 ", true);
    ASSERT_TRUE(nameBecomes(q("회사")));
    test::drainEvents(8);
    EXPECT_EQ(textOf(page, "cfStatusName"), q("회사"));
    rename("다른 이름", false);
    EXPECT_EQ(connection->links().front().name, q("회사"));
    rename("", true);
    ASSERT_TRUE(nameBecomes(QString()));
    test::drainEvents(8);
    EXPECT_EQ(textOf(page, "cfStatusName"), q("Acme"));
}

// Deletes the page while its removal waits for the first DNS record to be deleted. The steps that
// switch the previews off and stop this machine's tunnel still finish; those that would delete the
// tunnel and the link do not begin.
TEST_F(CfAccountTest, ARemovalWhosePageWentStopsAfterThePreviewsAndKeepsTheLink)
{
    link();
    const QString id = linkId("A");
    a->foundation.settings->setTunnelPublicOk();
    const Preview dev = create("dev");
    test::await(book->enable(dev));
    // An ASSERT failing inside the helper would just leave the helper; this wrapper stops the test
    // as well.
    ASSERT_NO_FATAL_FAILURE(connectTunnel());
    fake.holdNext("DELETE", "zones/Z/dns_records/rec-1");
    // A QPointer because the page is deleted by hand below, in the middle of its own work.
    QPointer<CfStatus> page = status(id);
    QTest::mouseClick(page->removeButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return openDialog() != nullptr; }));
    QTest::mouseClick(openDialog()->findChild<QWidget *>(q("confirmOk")), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return fake.heldRequests() == 1; }));
    // The request is still unanswered here, so the removal is suspended when its page disappears.
    delete page;
    fake.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return book->onCount() == 0 && tunnel->state() == TunnelState::idle; }));
    // Gives a step that wrongly went on the time to show itself before the absence of its request
    // is checked.
    test::drainEvents(20);
    EXPECT_TRUE(fake.requestsTo("DELETE", "accounts/A/cfd_tunnel/T").empty());
    ASSERT_EQ(connection->links().size(), 1u);
    EXPECT_FALSE(a->items->item(id)->deleted);
}

// The run token in a real Secret Service, with every removal of an item noted as it starts.
class RecordingStorage final : public SecureStorage
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        auto reading = m_inner.read(std::move(key));
        const std::optional<QString> value = co_await reading;
        co_return value;
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        auto writing = m_inner.write(std::move(key), std::move(value));
        co_await writing;
    }
    QCoro::Task<> remove(QString key) override
    {
        // Called before the entry is removed, so an observer sees the state in which the removal
        // starts.
        if (onRemove)
            onRemove(key);
        auto removing = m_inner.remove(std::move(key));
        co_await removing;
    }
    // May stay empty; then removals simply pass through.
    std::function<void(const QString &)> onRemove;

private:
    SecretServiceStorage m_inner;
};

// Runs the removal with the tunnel's run token in a private keyring, so the test can see when the
// real entry disappears without touching the user's own keyring.
class CfAccountRemovalTest : public CfAccountTest
{
protected:
    static void SetUpTestSuite() { test::PrivateKeyring::shared(); }
    CfAccountRemovalTest()
    {
        // The keyring is shared by the tests of this suite, so entries from an earlier test are
        // cleared first.
        test::PrivateKeyring::shared().clear();
        // Set in the constructor, which runs before SetUp, so the storage is in place when the
        // fixture starts building its objects.
        tokenStorage = &storage;
    }
    RecordingStorage storage;
};

// Records each step of a full removal in `order` and compares the whole list: DNS records first,
// then the connector stopped, the tunnel deleted, the run token removed, the link's item deleted,
// and last the way back.
TEST_F(CfAccountRemovalTest, TheTunnelAccountGoesAfterItsPreviewsAndThisMachinesTunnel)
{
    const QString tokenKey = q("velmar-term.tunnel_run_token.") + test::kAppAccount;
    link();
    const QString id = linkId("A");
    a->foundation.settings->setTunnelPublicOk();
    fake.route("DELETE", "zones/Z/dns_records/rec-2", FakeCloudflare::ok(OJson{{"id", "rec-2"}}));
    fake.route("DELETE", "accounts/A/cfd_tunnel/T", FakeCloudflare::ok(OJson{{"id", "T"}}));
    const Preview dev = create("dev");
    const Preview api = create("api", 8080);
    create("off", 5000); // stays off: nothing of it is deleted
    test::await(book->enable(dev));
    // Gives the second preview its own record id, rec-2, so the two deletions can be told apart in
    // the list.
    fake.answerNext(
        "POST", "zones/Z/dns_records",
        FakeCloudflare::ok(dnsRecord("rec-2", "CNAME", "api.example.com", kTarget, "velmar-term · dev box")));
    test::await(book->enable(api));
    ASSERT_NO_FATAL_FAILURE(connectTunnel());
    ASSERT_EQ(book->onCount(), 2);
    ASSERT_EQ(test::PrivateKeyring::shared().lookup(tokenKey), q("run-token-1"));

    // Each step notes itself as it happens, with what the later steps have not done yet.
    QStringList order;
    const auto sigterm = [&] { return connector.sideLines().filter(q(" signal 15")).size(); };
    const auto itemDeleted = [&] { return a->items->item(id) && a->items->item(id)->deleted; };
    storage.onRemove = [&](const QString &key) {
        // Noted only while the item is not yet deleted. Were the order the other way round, the
        // entry would be missing from the list and the final comparison would fail.
        if (key == tokenKey && !itemDeleted())
            order << q("keyring entry removed");
    };
    backs = [&] {
        // The same idea for the last two steps: the deletion is listed just when it had already
        // happened at the time the page asked to go back.
        if (itemDeleted())
            order << q("cloudflare item deleted");
        order << q("back");
    };
    fake.clearRequests();
    for (const char *path : {"zones/Z/dns_records/rec-1", "zones/Z/dns_records/rec-2", "accounts/A/cfd_tunnel/T"})
        fake.holdNext("DELETE", path);

    status(id, Brightness::dark);
    snapshot(q("cf_account_status_tunnel_dark"));
    // A new page in a new window; the dark one above existed for its picture and is gone now.
    CfStatus *page = status(id);
    snapshot(q("cf_account_status_tunnel_light"));
    QTest::mouseClick(page->removeButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return openDialog() != nullptr; }));
    EXPECT_EQ(qobject_cast<TermDialog *>(openDialog())->titleText()->text(), q("「Acme」 계정을 뺄까요?"));
    QTest::mouseClick(openDialog()->findChild<QWidget *>(q("confirmOk")), Qt::LeftButton);
    // Each held DELETE is noted once it arrives, after a SIGTERM the connector already got.
    const auto nextHeld = [&]() -> std::optional<QString> {
        if (fake.heldRequests() != 1)
            return std::nullopt;
        const QString last = QString::fromStdString(fake.seen().back());
        // After a release the newest request can for a moment still be the one already noted, so a
        // request in the list is not taken a second time.
        if (!last.startsWith(q("DELETE ")) || order.contains(last))
            return std::nullopt;
        return last;
    };
    for (int held = 0; held < 3; ++held) {
        ASSERT_TRUE(test::spinUntil([&] { return nextHeld().has_value(); })) << order.join(q(", ")).toStdString();
        const QString request = *nextHeld();
        // The signal is looked for when a deletion arrives, which fixes its place. In the first
        // two rounds there is none; in the third it is noted just before the tunnel's deletion, so
        // the connector was stopped after both records and before the tunnel.
        if (sigterm() > 0 && !order.contains(q("connector got SIGTERM")))
            order << q("connector got SIGTERM");
        order << request;
        if (request.contains(q("cfd_tunnel"))) {
            // While the tunnel still exists, its run token and the link must too; both are needed
            // no longer only after this request has been answered.
            EXPECT_EQ(test::PrivateKeyring::shared().lookup(tokenKey), q("run-token-1"));
            EXPECT_FALSE(itemDeleted());
        }
        fake.releaseHeld();
    }
    ASSERT_TRUE(test::spinUntil([&] { return order.contains(q("back")); })) << order.join(q(", ")).toStdString();
    EXPECT_EQ(order, (QStringList{q("DELETE zones/Z/dns_records/rec-1"), q("DELETE zones/Z/dns_records/rec-2"),
                                  q("connector got SIGTERM"), q("DELETE accounts/A/cfd_tunnel/T"),
                                  q("keyring entry removed"), q("cloudflare item deleted"), q("back")}))
        << order.join(q(", ")).toStdString();
    // Read from the keyring itself, so this shows the entry gone and not merely that its removal
    // was asked for.
    EXPECT_EQ(test::PrivateKeyring::shared().lookup(tokenKey), std::nullopt);
    EXPECT_TRUE(connection->links().empty());
    EXPECT_EQ(book->onCount(), 0);
}

} // namespace
} // namespace vt::cf_account_test
