// The EC2 tab over the real books and the fake AWS service: empty states, the refresh chain, rows,
// connecting through the connection-info dialog, batch edits, SSH openings and the group picker.
#include "app/hosts/host_book.h"
#include "app/vault/vault_session.h"
#include "cloud_screens_fixture.h"
#include "domain/async/detached.h"
#include "features/cloud/ec2_dialogs.h"
#include "features/cloud/ec2_tab_parts.h"
#include "features/hosts/host_batch_dialog.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_check.h"
#include "ui/kit/term_field_picker.h"
#include "ui/kit/term_note.h"
#include "ui/kit/term_selection_bar.h"
#include "ui/kit/term_text_input.h"

#include <QLineEdit>
#include <QTest>

namespace vt::ec2_tab_test {
namespace {

using test::FakeAwsAnswer;
using test::FakeAwsInstance;

// Drives the EC2 tab as a user would, by clicks and typed text, and checks both what the tab shows
// and what the books behind it hold. A test links an account, sets the fake's answers, refreshes
// the book and then opens the page, so the first rows come from known data. Saves, reads and rule
// changes finish asynchronously, so tests spin until the result appears and then settle queued
// rebuilds before looking at widgets. Time moves through the fixture's clock, which drives both
// the refresh chain and the time left on an opening. Opening the page again replaces the window,
// so tab pointers from before must not be used.
const QString kSeoul = QStringLiteral("ap-northeast-2");
const QString kTokyo = QStringLiteral("ap-northeast-1");

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Builds an instance with one security group, so opening SSH on it needs no group picker. An empty
// ip means no public address, which leaves the row without a connect button; an empty keyName
// means no key pair.
FakeAwsInstance web(const std::string &id, const std::string &name, const std::string &ip, std::string keyName = "")
{
    return {id, name, ip, "10.0.0.9", {{"sg-a", "web"}}, {}, std::move(keyName)};
}

class Ec2TabTest : public test::CloudScreensTest
{
protected:
    // The dialog now open over the window, or null.
    template<typename D = QWidget>
    D *dialog(const char *name) const
    {
        // Closed routes can still be children of the window, so they are skipped; otherwise a
        // dialog just dismissed would still be found. A dialog with the right name but another
        // type than D gives null.
        for (DialogRoute *route : window->window.findChildren<DialogRoute *>()) {
            if (!route->isClosed() && route->dialog() && route->dialog()->objectName() == QLatin1String(name))
                return qobject_cast<D *>(route->dialog());
        }
        return nullptr;
    }
    // The fatal check returns from this helper only: a null widget fails the test, but the caller
    // goes on with its next line. The settle afterwards lets rebuilds queued by the click finish,
    // so widgets looked up before it may be gone.
    static void click(QWidget *w)
    {
        ASSERT_TRUE(w);
        QTest::mouseClick(w, Qt::LeftButton);
        settle();
    }
    // Empty both when the list shows no message and when the message has no text. The tab must be
    // shown, since it is dereferenced unchecked.
    QString message() const { return tab()->listMessage() ? tab()->listMessage()->text() : QString(); }
    // Flattens each entry to "label=count", for example "서울=0", so that one comparison covers
    // order, labels and counts.
    QStringList sidebar() const
    {
        QStringList out;
        for (const ec2tab::SidebarItem *item : tab()->sidebar()->items())
            out << item->label() + QLatin1Char('=') + QString::number(item->count());
        return out;
    }
};

TEST_F(Ec2TabTest, EmptyStatesFromNoAccountToNoInstances)
{
    // No account is linked yet, so the tab shows its full empty state instead of a list message.
    Ec2Tab *t = openCloud();
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->emptyState()->isVisible());
    EXPECT_EQ(t->emptyState()->titleText()->text(), s("AWS 계정을 연결하면 EC2 가 여기에"));
    // The button leads to the accounts tab.
    click(t->findChild<TermButton *>(QStringLiteral("ec2LinkAccount")));
    EXPECT_EQ(page->current(), CloudTab::accounts);

    link(QStringLiteral("a1"), {kSeoul}, QStringLiteral("운영"));
    // Set before the page opens, because the tab starts its own refresh once shown; holding that
    // read keeps the loading message on screen long enough to check.
    fake.holdNext("DescribeInstances");
    t = openCloud();
    ASSERT_TRUE(test::spinUntil([&] { return ec2->loading(); }));
    settle();
    EXPECT_EQ(message(), s("EC2 를 읽는 중…"));
    // Released only once the read has reached the fake, so that it is the one held.
    ASSERT_TRUE(test::spinUntil([&] { return !fake.requestsFor("DescribeInstances").empty(); }));
    fake.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return !ec2->loading(); }));
    settle();
    EXPECT_EQ(message(), s("고른 리전에 EC2 가 없어요."));
    // With a search text the list blames the search, even though there were no instances before it
    // either.
    t->setSearch(s("nothing"));
    EXPECT_EQ(message(), s("찾는 EC2 가 없어요."));

    // An account without a chosen region.
    linkSecond(QStringLiteral("a2"), {});
    settle();
    // The filter narrows to the account without regions, so the message points to choosing one
    // instead of saying that nothing was found.
    t->setFilter(s("a2"), std::nullopt);
    EXPECT_EQ(message(), s("고른 리전이 없어요 — 클라우드 › 계정 › 그 계정 › 리전 고르기"));
    // The unnamed account is listed by its number, and it adds no region entry because it has
    // none; "서울" comes from the first account.
    EXPECT_EQ(sidebar(), (QStringList{s("전체=0"), s("2109-8765-4321=0"), s("운영=0"), s("서울=0")}));
}

TEST_F(Ec2TabTest, RefreshesAfterTheFirstFrameAndEveryMinuteWhileShown)
{
    link(QStringLiteral("a1"), {kSeoul, kTokyo});
    // Each region is read with its own request, so one pass over Seoul and Tokyo makes 2. Failing
    // both also shows that a failed pass isn't retried at once and doesn't stop the next one.
    fake.answer("DescribeInstances", FakeAwsAnswer::error(503, "Unavailable"));
    auto reads = [&] { return fake.requestsFor("DescribeInstances").size(); };
    ASSERT_TRUE(openCloud());
    ASSERT_TRUE(test::spinUntil([&] { return reads() == 2 && !ec2->loading(); }));
    settle();
    EXPECT_TRUE(tab()->errorNote()->isVisible());
    // Failures are gathered into one note: the number of regions, then the reason of the first
    // error.
    EXPECT_EQ(tab()->errorNote()->text(),
              s("2곳을 읽지 못했어요 — ") + awsWhy(catalogue, ec2->errors().begin()->second));

    // One second short of the minute nothing may be read; the next second completes it and brings
    // the count from 2 to 4.
    clock.advance(std::chrono::seconds(59));
    settle();
    EXPECT_EQ(reads(), 2u);
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(test::spinUntil([&] { return reads() == 4 && !ec2->loading(); }));

    // Another tab: the chain ends with the EC2 tab.
    page->select(CloudTab::tunnel);
    settle();
    // Two full intervals pass, so a chain still alive would have raised the count above 4.
    clock.advance(std::chrono::seconds(120));
    settle();
    EXPECT_EQ(reads(), 4u);
}

TEST_F(Ec2TabTest, RowsByStateAndAccountHeadings)
{
    link(QStringLiteral("a1"), {kSeoul});
    FakeAwsInstance stopped = web("i-stop", "stopped", "");
    stopped.state = "stopped";
    FakeAwsInstance windows = web("i-win", "win", "3.3.3.4");
    windows.platform = "windows";
    // Four kinds of row: connectable, stopped, Windows, and one without a public address. The
    // Windows one has an address, so its platform alone keeps it from being connectable.
    serve({web("i-run", "run", "3.3.3.3", "deploy"), stopped, windows, web("i-ssm", "private", "")});
    refreshed();
    Ec2Tab *t = openCloud();
    settle();
    ASSERT_EQ(t->rowViews().size(), 4);
    // Check box, port and connect button go together: a row that can't be connected has a dash for
    // the port and a reason in place of its buttons.
    const struct {
        const char *id;
        bool check;
        const char *port;
        const char *action; // "" for the action buttons
    } cases[] = {
        {"i-run", true, "22", ""},
        {"i-stop", false, "—", "중지됨"},
        {"i-win", false, "—", "Windows — 다음 판"},
        {"i-ssm", false, "—", "다음 판(SSM)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        ec2tab::Row *row = t->rowView(s(c.id));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->check() != nullptr, c.check);
        EXPECT_EQ(row->portText(), s(c.port));
        EXPECT_EQ(row->actionText() ? row->actionText()->text() : QString(), s(c.action));
        // An empty action text starts with the terminating zero, so the negation is true exactly
        // for the row expected to have buttons.
        EXPECT_EQ(row->connectButton() != nullptr, !*c.action);
    }
    // Only the connectable row with a key pair and no paired key gets the chip.
    EXPECT_EQ(t->rowView(s("i-run"))->chipTexts(), QStringList{s("키 짝 없음")});
    // With a single account, headings would tell the rows apart from nothing, so there are none.
    EXPECT_EQ(t->accountHeadings(), QStringList());

    // An answer given for one region wins over the general one, so the second account sees its own
    // single instance while Seoul still gives four.
    fake.answer("DescribeInstances", FakeAwsAnswer::instanceList({web("i-tokyo", "tokyo", "4.4.4.4")}),
                "ap-northeast-1");
    linkSecond(QStringLiteral("a2"), {kTokyo}, QStringLiteral("스테이징"));
    refreshed();
    // An unnamed account is headed by its number alone, a named one by name and number.
    EXPECT_EQ(t->accountHeadings(), (QStringList{s("1234-5678-9012 4대"), s("스테이징 2109-8765-4321 1대")}));
    // Filtering to one account leaves a single group, and the headings go again.
    t->setFilter(s("a2"), std::nullopt);
    EXPECT_EQ(t->accountHeadings(), QStringList());
    // The filtered account goes: back to all accounts.
    test::await(accounts->disconnect(s("a2")));
    settle();
    // A filter left on the removed account would keep the list empty, so the tab drops it by
    // itself.
    EXPECT_EQ(t->accountFilter(), std::nullopt);
}

TEST(Ec2TimeLeft, HoursAndMinutesLeft)
{
    // A fixed moment, so the results don't depend on when the test runs.
    const Instant now = Instant::fromMicros(1'700'000'000'000'000);
    using namespace std::chrono;
    // Seconds are cut, not rounded: 59 min 30 s shows 0:59. Minutes are padded to two digits, so
    // 65 minutes gives 1:05, and a time already past stays at 0:00.
    EXPECT_EQ(ec2TimeLeft(now + minutes(59) + seconds(30), now), s("0:59"));
    EXPECT_EQ(ec2TimeLeft(now + minutes(65), now), s("1:05"));
    EXPECT_EQ(ec2TimeLeft(now + hours(2), now), s("2:00"));
    EXPECT_EQ(ec2TimeLeft(now - seconds(1), now), s("0:00"));
}

TEST_F(Ec2TabTest, ConnectAsksForTheConnectionInfoOnceAndOpensTheTerminal)
{
    link(QStringLiteral("a1"), {kSeoul});
    serve({web("i-run", "run", "3.3.3.3", "deploy")});
    refreshed();
    Ec2Tab *t = openCloud();
    settle();
    // No host is stored for this instance yet, so connecting must first ask for user and port.
    click(t->rowView(s("i-run"))->connectButton());
    auto *info = dialog<Ec2Info>("ec2InfoDialog");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->titleText()->text(), s("run 접속 정보"));
    EXPECT_EQ(info->saveButton()->label(), s("저장하고 접속"));
    // No key in the book: the line about importing one, and a password host.
    ASSERT_TRUE(info->noKeysLine());
    EXPECT_EQ(info->noKeysLine()->text(), s("보관함에 SSH 키가 없어요 — 호스트 › 키 에서 .pem 을 가져오면 골라요."));
    EXPECT_FALSE(info->keyPicker());

    // An empty port isn't marked as an error, yet it still blocks saving. Surrounding spaces are
    // accepted, and the valid range ends below 65536.
    const struct {
        const char *port;
        bool wrong;
        bool saves;
    } ports[] = {
        {"0", true, false}, {"65536", true, false}, {"22a", true, false}, {"", false, false}, {" 2222 ", false, true}};
    // The user field isn't touched here, so the port alone decides whether the save button has a
    // callback.
    for (const auto &p : ports) {
        SCOPED_TRACE(p.port);
        info->portField()->setText(s(p.port));
        EXPECT_EQ(info->portField()->hasError(), p.wrong);
        EXPECT_EQ(info->saveButton()->hasCallback(), p.saves);
    }
    EXPECT_EQ(ec2PortValue(s(" 2222 ")), 2222);

    // Reads the selection from the chips themselves, in their order, so that a second chip left
    // selected would show up too.
    const auto selectedChips = [&] {
        QStringList out;
        for (const Ec2Preset *chip : info->presets())
            if (chip->isSelected())
                out << chip->text();
        return out;
    };
    // Chips follow the typed text with case respected: "Ubuntu" selects none, while clicking the
    // chip writes "ubuntu" into the field and selects it.
    info->userField()->setText(s("Ubuntu"));
    EXPECT_EQ(selectedChips(), QStringList());
    click(info->presets()[1]);
    EXPECT_EQ(info->userField()->text(), s("ubuntu"));
    EXPECT_EQ(selectedChips(), QStringList{s("ubuntu")});
    // A user of spaces only counts as empty. The padded name set next can be saved, and the stored
    // host below has it trimmed.
    info->userField()->setText(s("   "));
    EXPECT_FALSE(info->saveButton()->hasCallback());
    info->userField()->setText(s(" ubuntu "));
    snapshot(s("ec2_info_dialog_light"));

    click(info->saveButton());
    // The dialog closes and the app navigates only after the asynchronous save, so both are
    // awaited before the host is read.
    ASSERT_TRUE(test::spinUntil([&] { return !dialog<Ec2Info>("ec2InfoDialog") && !visited.isEmpty(); }));
    settle();
    const std::optional<Host> host = ec2->hostOf(s("i-run"));
    ASSERT_TRUE(host);
    EXPECT_EQ(host->port, 2222);
    EXPECT_EQ(host->username, s("ubuntu"));
    // No key was available to choose, so the host is stored for password login without a key id.
    EXPECT_EQ(host->auth, HostAuth::password);
    EXPECT_EQ(host->keyId, std::nullopt);
    EXPECT_EQ(visited, QStringList{s("/terminal")});
    ASSERT_EQ(workspace->tabs().size(), 1u);
    // The pane carries the id of the host just saved, which ties the terminal to the dialog's
    // result.
    EXPECT_EQ(workspace->tabs()[0]->root->leaves()[0]->hostId, host->id);

    // The host exists now: connecting goes straight to the terminal.
    visited.clear();
    // A second click opens a second tab instead of reusing the first, while the book keeps its
    // single host.
    click(t->rowView(s("i-run"))->connectButton());
    EXPECT_FALSE(dialog<Ec2Info>("ec2InfoDialog"));
    EXPECT_EQ(visited, QStringList{s("/terminal")});
    EXPECT_EQ(workspace->tabs().size(), 2u);
    EXPECT_EQ(app->hosts->hosts().size(), 1);
}

TEST_F(Ec2TabTest, InfoDialogWithKeysAndAFailedSave)
{
    link(QStringLiteral("a1"), {kSeoul});
    serve({web("i-run", "run", "3.3.3.3", "deploy"), web("i-nokey", "nokey", "3.3.3.5")});
    refreshed();
    // Only the fields the picker needs are filled in. The key is saved before the page opens, so
    // the dialog has something to offer.
    SshKey key;
    key.id = s("k1");
    key.name = s("deploy.pem");
    key.type = s("ed25519");
    test::await(app->hosts->saveKey(key));
    Ec2Tab *t = openCloud("/cloud", {1200, 800}, Brightness::dark);
    settle();

    click(t->rowView(s("i-nokey"))->infoButton());
    auto *info = dialog<Ec2Info>("ec2InfoDialog");
    ASSERT_TRUE(info);
    // Opened from the info button, the dialog only saves; the connect button's version also offers
    // to connect.
    EXPECT_EQ(info->saveButton()->label(), s("저장"));
    // Without a key pair: the plain label and no help under the picker.
    auto *keyRow = info->findChild<QWidget *>(QStringLiteral("ec2KeyRow"));
    // The hint says the choice is remembered for the key pair, which would make no sense for an
    // instance without one.
    EXPECT_TRUE(keyRow->findChildren<StyledText *>(QStringLiteral("formRowHint")).isEmpty());
    click(info->cancelButton());
    EXPECT_FALSE(dialog<Ec2Info>("ec2InfoDialog"));

    click(t->rowView(s("i-run"))->infoButton());
    info = dialog<Ec2Info>("ec2InfoDialog");
    ASSERT_TRUE(info && info->keyPicker());
    // Password login comes first as a choice of its own, so having keys in the book doesn't force
    // one.
    EXPECT_EQ(info->keyPicker()->optionLabels(), (QStringList{s("키 없이(비밀번호)"), s("deploy.pem")}));
    keyRow = info->findChild<QWidget *>(QStringLiteral("ec2KeyRow"));
    EXPECT_EQ(keyRow->findChild<StyledText *>(QStringLiteral("formRowHint"))->text(),
                                              s("같은 키 페어는 다음부터 묻지 않아요."));
    snapshot(s("ec2_info_dialog_dark"));

    // A closed vault refuses the save: the dialog says so, stays, and "취소" still closes it.
    app->vault->lock(false);
    settle();
    click(info->saveButton());
    ASSERT_TRUE(test::spinUntil([&] { return info->failureNote()->isVisible(); }));
    EXPECT_FALSE(info->failureNote()->text().isEmpty());
    // The busy state must end on failure too, and the book must hold no half-saved host.
    EXPECT_FALSE(info->saving());
    EXPECT_TRUE(app->hosts->hosts().isEmpty());
    click(info->cancelButton());
    EXPECT_FALSE(dialog<Ec2Info>("ec2InfoDialog"));
}

TEST_F(Ec2TabTest, SecurityGroupPickerReturnsTheChosenId)
{
    openCloud();
    // The second group has no name, so its row shows the id in both places: "sg-b|sg-b".
    const QMap<QString, QString> groups{{s("sg-a"), s("web")}, {s("sg-b"), QString()}};
    // The outer optional says whether the picker has answered, the inner one what it answered.
    // Cancelling gives an outer value holding an empty one, which a single optional couldn't tell
    // from still waiting.
    std::optional<std::optional<QString>> picked;
    auto pick = [&] {
        // Cleared on each run, so the second wait can't be satisfied by the first answer.
        picked.reset();
        runFor(
            &window->window, pickSecurityGroup(&window->window, s("run"), groups),
            [&](const std::optional<QString> &id) { picked = id; }, [](std::exception_ptr) {});
        settle();
    };
    pick();
    QWidget *d = dialog("pickGroupDialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(static_cast<TermDialog *>(d)->titleText()->text(), s("어느 보안 그룹에 열까요?"));
    QStringList rows;
    // Rows are found by their name prefix, followed by the group id, so they are collected without
    // knowing the ids.
    for (QWidget *row : d->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^groupRow_"))))
        rows << row->findChild<StyledText *>(QStringLiteral("groupName"))->text() + QLatin1Char('|')
                                             + row->findChild<StyledText *>(QStringLiteral("groupId"))->text();
    EXPECT_EQ(rows, (QStringList{s("web|sg-a"), s("sg-b|sg-b")}));
    snapshot(s("ec2_pick_group_light"));
    click(d->findChild<QWidget *>(QStringLiteral("groupRow_sg-b")));
    ASSERT_TRUE(test::spinUntil([&] { return picked.has_value(); }));
    EXPECT_EQ(*picked, s("sg-b"));

    pick();
    click(dialog("pickGroupDialog")->findChild<QWidget *>(QStringLiteral("pickGroupCancel")));
    ASSERT_TRUE(test::spinUntil([&] { return picked.has_value(); }));
    // Cancelling completes the task with no id instead of raising an error.
    EXPECT_EQ(*picked, std::nullopt);
}

TEST_F(Ec2TabTest, SelectionFollowsTheSearchAndBatchEditSavesEveryHost)
{
    link(QStringLiteral("a1"), {kSeoul});
    serve({web("i-1", "api-1", "3.3.3.1"), web("i-2", "api-2", "3.3.3.2"), web("i-3", "db", "3.3.3.3")});
    refreshed();
    Ec2Tab *t = openCloud();
    settle();
    EXPECT_FALSE(t->selectionBar()->isVisible());
    // With nothing selected, the header's check box selects every listed row that can be selected,
    // here all three.
    click(t->header()->check());
    EXPECT_EQ(t->selection().size(), 3);
    EXPECT_EQ(t->header()->check()->value(), true);
    // A click on a row toggles it.
    QTest::mouseClick(t->rowView(s("i-2")), Qt::LeftButton, {}, QPoint(300, 20));
    // Some but not all rows are selected, so the header's check box has neither true nor false as
    // its value.
    EXPECT_EQ(t->header()->check()->value(), std::nullopt);
    QTest::mouseClick(t->rowView(s("i-2")), Qt::LeftButton, {}, QPoint(300, 20));
    EXPECT_EQ(t->selection().size(), 3);

    t->setSearch(s("api"));
    settle();
    // Rows hidden by the search leave the selection, so a batch edit can't touch an instance the
    // user no longer sees: "db" drops out and the bar counts 2.
    EXPECT_EQ(t->selection(), (QSet<QString>{s("i-1"), s("i-2")}));
    EXPECT_EQ(static_cast<TermSelectionBar *>(t->selectionBar())->text(), s("2대 골랐어요"));

    click(static_cast<TermSelectionBar *>(t->selectionBar())->batchEditButton());
    auto *batch = dialog<HostBatchDialog>("hostBatchDialog");
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->titleText()->text(), s("2대 한 번에 고치기"));
    // The batch dialog offers no group field when opened from this tab.
    EXPECT_FALSE(batch->findChild<QWidget *>(QStringLiteral("batchGroup")));
    // Only the port is filled in, which is enough to apply.
    batch->findChild<TermTextInput *>(QStringLiteral("batchPort"))->setText(s("2200"));
    click(batch->findChild<TermButton *>(QStringLiteral("batchApply")));
    // The selection is emptied once the batch is done, so it serves as the signal that the hosts
    // can be checked.
    ASSERT_TRUE(test::spinUntil([&] { return t->selection().isEmpty(); }));
    settle();
    // None of the instances had a host before; the edit creates one for each selected instance and
    // none for "db".
    EXPECT_EQ(app->hosts->hosts().size(), 2);
    for (const char *id : {"i-1", "i-2"}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(ec2->hostOf(s(id)));
        EXPECT_EQ(ec2->hostOf(s(id))->port, 2200);
    }
    EXPECT_TRUE(t->selection().isEmpty());
}

TEST_F(Ec2TabTest, OpeningThisMachinesAddressShowsNotesAndTheChip)
{
    link(QStringLiteral("a1"), {kSeoul});
    FakeAwsInstance twoGroups = web("i-two", "two", "3.3.3.4");
    twoGroups.groups = {{"sg-a", "web"}, {"sg-b", "ssh"}};
    serve({web("i-run", "run", "3.3.3.3"), twoGroups});
    refreshed();
    Ec2Tab *t = openCloud();
    settle();

    // Applies to the next request only, so the openings further down get the fake's usual answer.
    fake.answerNext("AuthorizeSecurityGroupIngress", FakeAwsAnswer::error(400, "InvalidPermission.Duplicate"));
    click(t->rowView(s("i-run"))->ipButton());
    ASSERT_TRUE(test::spinUntil([&] { return t->note().has_value(); }));
    // A rule that already exists isn't counted as this device's own opening, so the user is told
    // that it won't be closed from here.
    EXPECT_EQ(*t->note(),
              s("이미 열려 있어요 — 같은 규칙이 보안 그룹에 있어요(이 기기가 만든 것이 아니면 닫지 않아요)."));
    EXPECT_TRUE(t->infoNote()->isVisible());
    click(t->findChild<QWidget *>(QStringLiteral("ec2NoteClose")));
    EXPECT_FALSE(t->note());

    // Several groups: the picker asks, and the chosen one gets the rule.
    click(t->rowView(s("i-two"))->ipButton());
    ASSERT_TRUE(test::spinUntil([&] { return dialog("pickGroupDialog") != nullptr; }));
    click(dialog("pickGroupDialog")->findChild<QWidget *>(QStringLiteral("groupRow_sg-b")));
    ASSERT_TRUE(test::spinUntil([&] { return openings->of(s("i-two")).has_value(); }));
    EXPECT_EQ(openings->of(s("i-two"))->groupId, s("sg-b"));

    click(t->rowView(s("i-run"))->ipButton());
    // This instance has a single group, so the rule goes there without a question.
    ASSERT_TRUE(test::spinUntil([&] { return openings->of(s("i-run")).has_value(); }));
    // An opening lasts two hours, so 55 minutes later 1:05 is left. The jump also sets off the
    // tab's refresh, hence the row is looked up again afterwards.
    clock.advance(std::chrono::minutes(55));
    settle();
    ASSERT_TRUE(t->rowView(s("i-run")));
    EXPECT_EQ(t->rowView(s("i-run"))->chipTexts(), QStringList{s("내 IP 열림 1:05")});
    EXPECT_EQ(t->rowView(s("i-run"))->ipButton()->toolTip(), s("닫기 — 이 기기가 연 규칙을 지금 닫아요"));
    snapshot(s("ec2_tab_wide_light"));

    // The same button closes it again, without a note.
    click(t->rowView(s("i-run"))->ipButton());
    ASSERT_TRUE(test::spinUntil([&] { return !openings->of(s("i-run")); }));
    EXPECT_FALSE(t->note());

    // With the service stopped the request gets no answer at all, so the note gives the connection
    // as the reason instead of an AWS error.
    fake.stop();
    click(t->rowView(s("i-run"))->ipButton());
    ASSERT_TRUE(test::spinUntil([&] { return t->note().has_value(); }));
    EXPECT_EQ(*t->note(), s("열지 못했어요 — AWS 에 닿지 않아요 — 인터넷 연결을 확인하고 다시 해요."));
}

TEST_F(Ec2TabTest, LooksInBothWidthsAndThemes)
{
    link(QStringLiteral("a1"), {kSeoul}, QStringLiteral("운영"));
    // Bound to one region; the general answer set further down serves Seoul.
    fake.answer("DescribeInstances", FakeAwsAnswer::instanceList({web("i-tokyo", "tokyo-edge", "4.4.4.4")}),
                "ap-northeast-1");
    linkSecond(QStringLiteral("a2"), {kTokyo});
    FakeAwsInstance stopped = web("i-stop", "batch-worker", "");
    stopped.state = "stopped";
    FakeAwsInstance pending = web("i-pend", "api-canary", "");
    pending.state = "pending";
    serve(
        {web("i-web", "web-prod-1", "3.35.10.2", "deploy"), web("i-api", "api-prod-1", "3.35.10.3"), stopped, pending});
    // The book must have read the instances before the opening below, which dereferences the
    // looked-up instance.
    refreshed();
    const AwsAccountLink a1 = *accounts->account(s("a1"));
    test::await(openings->open(a1, *ec2->instanceOf(s("i-api"))));
    for (const Brightness look : {Brightness::light, Brightness::dark}) {
        const QString suffix = look == Brightness::light ? s("light") : s("dark");
        // Each call builds a fresh window and page, so the pointer is assigned again for every
        // width.
        Ec2Tab *t = openCloud("/cloud", {1440, 860}, look);
        // The tab starts a refresh of its own when shown; without waiting, a picture could catch
        // the button while busy.
        quiet();
        // The layout follows the window's width: 1440 gives wide, 1200 medium and 700 narrow. Only
        // the wide picture includes a selected row.
        EXPECT_EQ(t->width(), Ec2Tab::Width::wide);
        t->setSelected(s("i-web"), true);
        settle();
        snapshot(s("ec2_tab_1440_") + suffix);
        t = openCloud("/cloud", {1200, 800}, look);
        quiet();
        EXPECT_EQ(t->width(), Ec2Tab::Width::medium);
        snapshot(s("ec2_tab_1200_") + suffix);
        t = openCloud("/cloud", {700, 800}, look);
        quiet();
        EXPECT_EQ(t->width(), Ec2Tab::Width::narrow);
        snapshot(s("ec2_tab_700_") + suffix);
    }
}

} // namespace
} // namespace vt::ec2_tab_test
