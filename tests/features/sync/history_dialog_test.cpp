// The history dialog over two machines' real item sync on the local account service.
#include "features/sync/history_dialog.h"

#include "../../ui/kit_fixture.h"
#include "support/app_instance.h"
#include "support/snapshot.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_note.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace vt {
namespace {

const QString kId = QStringLiteral("h1");

// Every copy has the same password, a string that appears nowhere else, so a secret that leaks
// into a row can be found by searching for it.
Json hostNamed(const std::string &name)
{
    return Json{{"name", name}, {"address", "10.0.0.1"}, {"auth", "password"}, {"password", "s3cret"}};
}

// The dialog is opened on the item sync of `a`, so "this machine" in the history means `a`, and
// `b` is the other one.
class HistoryDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        test::startTwoMachines(service, browser, clock, a, b);
    }
    void TearDown() override
    {
        // The host goes first because the dialog in its window was built with a reference to the
        // item sync of `a`.
        host.reset();
        b.reset();
        a.reset();
    }

    // Idle alone is not enough: offline, a change can wait in the outbox with nothing running.
    static bool settled(test::AppInstance &app) { return !app.items->busy() && app.items->pendingCount() == 0; }
    // An item that has not arrived, has no readable data or was deleted with the empty object
    // gives an empty string, so this can be polled at any moment.
    static std::string nameOn(test::AppInstance &app)
    {
        const auto item = app.items->item(kId);
        return item && item->data && item->data->contains("name") ? (*item->data)["name"].get<std::string>() : "";
    }
    // Returns once the change has left the outbox, so it needs a running service and a change that
    // ends without a conflict.
    void save(test::AppInstance &app, const Json &data, bool deleted = false)
    {
        test::await(app.items->save(ItemKind::host, kId, data, deleted));
        ASSERT_TRUE(test::spinUntil([&] { return settled(app); }));
    }
    // Revisions 1 and 2 by each machine, 3 by the other one while this one edited (its copy lost
    // the conflict as 4), then deleted here as 5.
    void makeHistory()
    {
        save(*a, hostNamed("web"));
        // Each machine waits for the other's copy before editing it; an edit of an older copy
        // would end in a conflict too early.
        ASSERT_TRUE(test::spinUntil([&] { return nameOn(*b) == "web"; }));
        save(*b, hostNamed("web-b"));
        ASSERT_TRUE(test::spinUntil([&] { return nameOn(*a) == "web-b"; }));
        // The other machine's signal makes this one pull; that pull fails, so it edits the older copy.
        service.answerNext("GET", "/api/items", {500, R"({"error":"INTERNAL"})"});
        save(*b, hostNamed("b-3"));
        // Saved directly and not through save(), since this change is meant to end in a conflict.
        // The wait below looks for that conflict instead of an empty outbox.
        test::await(a->items->save(ItemKind::host, kId, hostNamed("a-3")));
        ASSERT_TRUE(test::spinUntil([&] { return !a->items->conflicts().empty() && !a->items->busy(); }));
        // Passing false takes the server's copy, so the name on this machine becomes "b-3" and
        // "a-3" survives only as a lost revision.
        test::await(a->items->resolve(kId, false));
        ASSERT_TRUE(test::spinUntil([&] { return settled(*a) && nameOn(*a) == "b-3"; }));
        save(*a, Json::object(), true);
    }
    HistoryDialog *open(const QString &id, Brightness look = Brightness::light)
    {
        // Replaces the window of an earlier open(), so a dialog pointer from before must not be
        // used after this call.
        host = std::make_unique<test::ThemedHost>(look, QSize(900, 700));
        host->show();
        auto *dialog = new HistoryDialog(*a->items, host->catalogue, {}, id);
        DialogRoute::push(&host->window, dialog);
        // Loading ends with either a list or an error. Both are accepted here, and each test
        // asserts the one it expects.
        EXPECT_TRUE(test::spinUntil([&] { return dialog->revisions() || dialog->errorText(); }));
        test::drainEvents(3);
        return dialog;
    }
    // A running total since the service started; tests compare it before and after an action.
    int changesPushed() const { return int(service.requestsTo("POST", "/api/items/changes").size()); }

    test::LocalAccountService service;
    test::FakeBrowser browser;
    test::FakeClock clock;
    std::unique_ptr<test::AppInstance> a;
    std::unique_ptr<test::AppInstance> b;
    std::unique_ptr<test::ThemedHost> host;
};

TEST_F(HistoryDialogTest, RevisionsOfBothMachinesWithTheirMarksAndHiddenSecrets)
{
    makeHistory();
    HistoryDialog *dialog = open(kId);
    ASSERT_TRUE(dialog->revisions());
    // A reference into the dialog's own list, valid only until the dark pass at the end opens a
    // new host.
    const std::vector<RevisionView> &revs = *dialog->revisions();
    ASSERT_EQ(revs.size(), 5u);
    // Returns a copy, or an empty revision when nothing matches, so a failed search is reported
    // without reading past the end.
    auto findRev = [&](auto pred) {
        const auto it = std::find_if(revs.begin(), revs.end(), pred);
        EXPECT_NE(it, revs.end());
        return it == revs.end() ? RevisionView{} : *it;
    };
    const RevisionView first = findRev([](auto &r) { return r.rev == 1; });
    const RevisionView second = findRev([](auto &r) { return r.rev == 2; });
    const RevisionView lostOne = findRev([](auto &r) { return r.lostConflict; });
    const RevisionView deletion = findRev([](auto &r) { return r.deleted; });
    EXPECT_TRUE(first.fromThisMachine);
    EXPECT_FALSE(second.fromThisMachine);
    EXPECT_TRUE(lostOne.fromThisMachine);
    EXPECT_EQ(lostOne.data, hostNamed("a-3"));
    EXPECT_EQ(deletion.rev, revs.front().rev) << "newest first";

    // Each row: "판 N", where it came from, its marks and its fields with secrets hidden.
    const QList<QWidget *> rows = dialog->findChildren<QWidget *>(QStringLiteral("historyRow"));
    ASSERT_EQ(rows.size(), 5);
    // A mark carries its words as its accessible name and not as styled text, so both are
    // collected. The separator keeps neighbouring texts apart.
    auto rowTexts = [](QWidget *row) {
        QStringList texts;
        for (auto *t : row->findChildren<StyledText *>())
            texts << t->text();
        for (auto *mark : row->findChildren<QWidget *>(QStringLiteral("historyMark")))
            texts << mark->accessibleName();
        return texts.join(QLatin1Char('|'));
    };
    for (int i = 0; i < 5; ++i) {
        const QString texts = rowTexts(rows[i]);
        const RevisionView &r = revs[std::size_t(i)];
        SCOPED_TRACE(texts.toStdString());
        // The separator after the number makes the match exact: "판 1|" does not accept "판 10|".
        EXPECT_TRUE(texts.startsWith(QStringLiteral("판 %1|").arg(r.rev)));
        EXPECT_TRUE(texts.contains(r.fromThisMachine ? QStringLiteral("이 기기") : QStringLiteral("다른 기기")));
        EXPECT_FALSE(texts.contains(QStringLiteral("s3cret")));
    }
    EXPECT_TRUE(dialog->summaryOf(first).contains(QStringLiteral("비밀번호: ••••")));
    EXPECT_EQ(dialog->summaryOf(deletion), QString()) << "a deletion stores the empty object";
    const auto lostAt = std::find_if(revs.begin(), revs.end(), [](auto &r) { return r.lostConflict; });
    // Rows stand in the order of the revisions, so a position in the list is also the index of its
    // row.
    const QString lost = rowTexts(rows[int(lostAt - revs.begin())]);
    EXPECT_TRUE(lost.contains(QStringLiteral("충돌에서 진 판")));
    EXPECT_TRUE(lost.contains(QStringLiteral("a-3")));

    // The dialog's look, light and dark.
    for (Brightness look : {Brightness::light, Brightness::dark}) {
        // The light pass uses the window that is already open; only the dark one needs a new host.
        if (look == Brightness::dark)
            open(kId, look);
        const QString name =
            look == Brightness::light ? QStringLiteral("history_light") : QStringLiteral("history_dark");
        const QString path = test::saveSnapshot(&host->window, name, QSize(900, 700));
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    }
}

TEST_F(HistoryDialogTest, RestoreMakesANewRevisionAlsoWhileOffline)
{
    makeHistory();
    HistoryDialog *dialog = open(kId);
    ASSERT_TRUE(dialog->revisions());
    // A copy, since its entries are still used after the restores below.
    const std::vector<RevisionView> revs = *dialog->revisions();
    const auto first = std::find_if(revs.begin(), revs.end(), [](auto &r) { return r.rev == 1; });
    ASSERT_NE(first, revs.end());
    // Buttons run parallel to the revisions. With five of them, newest first, revision 1 is at
    // index 4.
    TermButton *button = dialog->restoreButtons()[std::size_t(first - revs.begin())];

    const int pushes = changesPushed();
    QTest::mouseClick(button, Qt::LeftButton);
    // Holds the number of the revision being restored, set by the click itself before any event
    // runs.
    EXPECT_EQ(dialog->restoring(), 1);
    for (TermButton *other : dialog->restoreButtons())
        EXPECT_EQ(other->isEnabled(), other == button) << "one restore at a time";
    ASSERT_TRUE(test::spinUntil([&] { return dialog->notice().has_value(); }));
    EXPECT_EQ(*dialog->notice(), QStringLiteral("되돌렸어요 — 새 판으로 올렸어요."));
    EXPECT_FALSE(dialog->restoring());
    EXPECT_FALSE(dialog->errorText());
    ASSERT_TRUE(test::spinUntil([&] { return settled(*a); }));
    // Counted only after the outbox is empty, so a second push would be noticed.
    EXPECT_EQ(changesPushed(), pushes + 1);
    ASSERT_TRUE(test::spinUntil([&] { return nameOn(*b) == "web"; })) << "the other machine gets the restored copy";
    EXPECT_EQ(dialog->revisions()->size(), revs.size()) << "the list is not reloaded";

    // Offline, the restore is kept locally and waits in the outbox.
    service.stop();
    const auto second = std::find_if(revs.begin(), revs.end(), [](auto &r) { return r.rev == 2; });
    // Called directly instead of through its button. Being offline is not a failure here: the call
    // ends without an error, the older copy is already in place on this machine and the item stays
    // pending.
    dialog->restore(*second);
    ASSERT_TRUE(test::spinUntil([&] { return !dialog->restoring(); }));
    EXPECT_FALSE(dialog->errorText());
    EXPECT_EQ(nameOn(*a), "web-b");
    EXPECT_TRUE(a->items->item(kId)->pending);
}

TEST_F(HistoryDialogTest, NoRevisionsAndFailures)
{
    // An id without history loads as an empty list with its own text, which is a different state
    // from an error.
    HistoryDialog *dialog = open(QStringLiteral("never-saved"));
    ASSERT_TRUE(dialog->revisions());
    EXPECT_TRUE(dialog->revisions()->empty());
    EXPECT_TRUE(dialog->findChild<StyledText *>(QStringLiteral("historyEmpty"))->isVisibleTo(dialog));

    // The service refuses: the error note, and no list.
    save(*a, hostNamed("web"));
    // Queued before the dialog opens, because opening it sends the request for the revisions.
    service.answerNext("GET", "/api/items/h1/revisions", {503, R"({"error":"UNAVAILABLE"})"});
    dialog = open(kId);
    ASSERT_TRUE(dialog->errorText());
    EXPECT_EQ(*dialog->errorText(), QStringLiteral("잠시 뒤에 다시 해 주세요. (UNAVAILABLE)"));
    EXPECT_FALSE(dialog->revisions());
    EXPECT_TRUE(dialog->restoreButtons().empty());
}

} // namespace
} // namespace vt
