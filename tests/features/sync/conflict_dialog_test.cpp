// The conflict dialog over real conflicts: two app instances on one local account service, the
// second writing items the first has changed meanwhile.
#include "features/sync/conflict_dialog.h"

#include "app/core/services.h"
#include "support/app_instance.h"
#include "support/qt_printers.h"
#include "support/snapshot.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_note.h"
#include "ui/kit_fixture.h"

#include <QFileInfo>
#include <QPointer>

namespace vt {

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of ConflictRow. With it a failed comparison prints the three cells of each row as text.
void PrintTo(const ConflictRow &r, std::ostream *os)
{
    *os << '{' << r.label.toStdString() << " | " << r.local.toStdString() << " | " << r.remote.toStdString() << '}';
}

namespace conflict_dialog_test {
namespace {

QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

const AppLocalizationsKo ko;

// The returned lookup owns the map it was given, so it stays usable after the temporary argument
// is gone. An id that is not in the map gives nullopt, which the rows show as "(지금 없음)".
NameLookup namesFrom(QHash<QString, QString> names)
{
    return [names = std::move(names)](const QString &id) -> std::optional<QString> {
        const auto found = names.constFind(id);
        return found == names.constEnd() ? std::nullopt : std::optional(*found);
    };
}

// The item is taken by value, so the caller's copy keeps its own sort.
Json withSort(Json item, int sort)
{
    item["sort"] = sort;
    return item;
}

using Rows = std::vector<ConflictRow>;

// Feeds conflicts straight to conflictRows(), with no dialog or service. Each ItemConflict lists
// the id, the kind, this machine's copy and whether it is deleted here, then the server's copy and
// whether it is deleted there. An absent copy without its deletion flag is a different case from a
// deleted one: it reads "열 수 없는 판", not "지움".
TEST(ConflictRows, CellsOfEachSide)
{
    // g1 and g2 share the name "prod", so a conflict between these two ids has nothing to show:
    // rows compare the shown names, not the ids. "g-gone" is left out on purpose, to reach the
    // text for a missing group.
    const NameLookup groups = hostBookNameLookup({}, namesFrom({{"g1", "prod"}, {"g2", "prod"}, {"g3", "staging"}}),
                                                 namesFrom({{"h1", "web"}}));
    // Carries a sort although the deletion case expects only name, address and port: sort gets no
    // row even when every other field of the copy is listed.
    const Json host{{"name", "web"}, {"address", "10.0.0.1"}, {"port", 22}, {"sort", 1}};
    struct Case {
        const char *name;
        ItemConflict conflict;
        NameLookup lookup;
        Rows rows;
    } cases[] = {
        {"differing passwords show as changed on both sides",
         {"h1", ItemKind::host, Json{{"name", "web"}, {"password", "a"}}, false,
          Json{{"name", "web"}, {"password", "b"}}},
         {},
         {{s("비밀번호"), s("바뀜"), s("바뀜")}}},
        {"two group ids with one name are equal",
         {"h1", ItemKind::host, Json{{"group_id", "g1"}}, false, Json{{"group_id", "g2"}}},
         groups,
         {}},
        {"a group that no longer exists",
         {"h1", ItemKind::host, Json{{"group_id", "g3"}}, false, Json{{"group_id", "g-gone"}}},
         groups,
         {{s("그룹"), s("staging"), s("(지금 없음)")}}},
        {"settings font size, 14.0 as a whole number",
         {"acct-0001", ItemKind::settings, Json{{"terminal", {{"font_size", 13}}}}, false,
          Json{{"terminal", {{"font_size", 14.0}}}}},
         {},
         {{s("터미널 · 크기"), "13", "14"}}},
        {"an AWS secret key is secret",
         {"a1", ItemKind::awsAccount, Json{{"secret_access_key", "x"}}, false, Json{{"secret_access_key", "y"}}},
         {},
         {{"secret_access_key", s("바뀜"), s("바뀜")}}},
        {"a field on one side only",
         {"h1", ItemKind::host, Json{{"name", "web"}}, false, Json::object()},
         {},
         {{s("이름"), "web", s("—")}}},
        {"deleted here: every field of the server's copy",
         {"h1", ItemKind::host, std::nullopt, true, host},
         {},
         {{s("이름"), s("지움"), "web"}, {s("주소"), s("지움"), "10.0.0.1"}, {s("포트"), s("지움"), "22"}}},
        {"deleted on the server",
         {"h1", ItemKind::host, Json{{"name", "web"}}, false, std::nullopt, true},
         {},
         {{s("이름"), "web", s("지움")}}},
        {"this copy does not open",
         {"h1", ItemKind::host, std::nullopt, false, Json{{"port", 22}}},
         {},
         {{s("포트"), s("열 수 없는 판"), "22"}}},
        {"equal but for sort: no rows", {"h1", ItemKind::host, host, false, withSort(host, 9)}, {}, {}},
    };
    for (const Case &c : cases) {
        // Adds the case's name to a failure. The check below is an EXPECT, so the remaining cases
        // still run after one fails.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(conflictRows(ko, c.conflict, c.lookup), c.rows);
    }
}

using Edit = test::ConflictEdit;

// Machine `a` writes first and `b` second, so the conflicts arise on `b`. The dialog is opened on
// the item sync of `b`: "local" in these tests means the copy of `b`, "server" the copy that came
// from `a`.
class ConflictDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        test::startTwoMachines(service, browser, clock, a, b);
        // A fatal assertion inside a helper returns only from that helper. Without this check the
        // next line would go on to dereference `b` even if it was never created.
        if (HasFatalFailure())
            return;
        // Hands over a plain pointer; `b` keeps ownership of its item sync.
        services.provide<ItemSync>(QStringLiteral("ItemSync"), b->items.get(), ProvisionForm::changeNotifying);
    }
    void TearDown() override
    {
        // The machines go while the service, browser and clock they were started with still exist.
        b.reset();
        a.reset();
    }

    // Each edit holds the id, the common base, the newer copy saved by the first machine and then
    // the copy of the second. The last of these is the field named `theirs`, yet it is what the
    // dialog shows as the local side.
    void conflictOnSecond(const std::vector<Edit> &edits) { test::conflictOnSecond(service, *a, *b, edits); }
    static void saveAll(test::AppInstance &app, const std::vector<std::pair<QString, Json>> &copies)
    {
        test::saveAll(app, copies);
    }

    // Opens the dialog over `host` (the task is kept until the end of the test).
    ConflictDialog *open(test::ThemedHost &host, std::optional<QString> item = std::nullopt)
    {
        // Without an item the dialog picks the conflict to start with; with one it starts there.
        // The result is null if no dialog is found once the pending events have run, so tests that
        // need the dialog assert it first.
        host.show();
        showing.emplace_back(showConflictDialog(&host.window, services, std::move(item)));
        test::drainEvents();
        return host.window.findChild<ConflictDialog *>();
    }

    // The text of a label or note of the dialog while it is shown; empty while it is hidden.
    static QString text(const QWidget *dialog, const char *name)
    {
        // Notes and labels are different widget classes, so both are tried under the same object
        // name. Visibility is asked relative to the dialog. A name that matches no widget also
        // reads as empty, so an expected empty text does not prove that the widget exists.
        if (const auto *note = dialog->findChild<TermNote *>(QString::fromLatin1(name)))
            return note->isVisibleTo(dialog) ? note->text() : QString();
        const auto *label = dialog->findChild<StyledText *>(QString::fromLatin1(name));
        return label && label->isVisibleTo(dialog) ? label->text() : QString();
    }
    static void press(const QWidget *dialog, const char *name)
    {
        auto *button = dialog->findChild<TermButton *>(QString::fromLatin1(name));
        ASSERT_TRUE(button);
        // A busy dialog takes the callbacks off its buttons, so pressing one too early fails here
        // instead of silently doing nothing. The assertion leaves only this function; the calling
        // test goes on.
        ASSERT_TRUE(button->hasCallback()) << name;
        button->click();
    }

    test::LocalAccountService service;
    test::FakeBrowser browser;
    test::FakeClock clock;
    std::unique_ptr<test::AppInstance> a;
    std::unique_ptr<test::AppInstance> b;
    Services services;
    // The newest dialog's task is at the back; isReady() on it tells that showConflictDialog() has
    // finished.
    std::vector<QCoro::Task<>> showing;
};

// Name and username are fixed, so two of these copies can differ in address and port only.
Json hostCopy(const char *address, int port)
{
    return Json{{"name", "web"}, {"address", address}, {"port", port}, {"username", "deploy"}};
}

TEST_F(ConflictDialogTest, TheSecondWriterChoosesOfflineRefusedAndThenForGood)
{
    const QString id = QStringLiteral("h1");
    conflictOnSecond({{id, hostCopy("10.0.0.1", 22), hostCopy("10.0.0.2", 22), hostCopy("10.0.0.3", 2222)}});
    test::ThemedHost host;
    // The pointer turns null when the dialog is deleted, which is how the test below sees it close
    // by itself.
    QPointer<ConflictDialog> dialog = open(host);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->shownRows(),
              (std::vector<ConflictRow>{{s("주소"), "10.0.0.3", "10.0.0.2"}, {s("포트"), "2222", "22"}}));
    EXPECT_EQ(
        text(dialog, "conflictBody"),
        s("host — 두 판을 보고 쓸 것을 골라 주세요. 고르기 전까지 이 기기는 이 기기 것을 써요. 고르지 않은 쪽은 이력에 "
          "남아요."));
    EXPECT_EQ(text(dialog, "conflictPosition"), QString()); // one conflict: no position, no "›"
    EXPECT_FALSE(dialog->findChild<TermButton *>(QStringLiteral("conflictNext"))->isVisibleTo(dialog));
    // Reads the cells from the widgets as well, since shownRows() alone would not show that the
    // rows reached the screen.
    QStringList cells;
    for (const auto *cell : dialog->findChildren<StyledText *>(QStringLiteral("conflictLocal")))
        cells << cell->text();
    EXPECT_EQ(cells, (QStringList{"10.0.0.3", "2222"}));

    // The service refuses the change: its failure in the note, the conflict stays.
    service.answerNext("POST", "/api/items/changes", {422, R"({"error":"BAD_CHANGE"})"});
    // The 422 was queued before this press and answers a single request, so the same press further
    // down reaches the real service.
    press(dialog, "conflictKeepLocal");
    // Checked before any event runs: the click itself has to mark the dialog busy and disarm the
    // other button, or a second choice could start while the first is under way.
    EXPECT_TRUE(dialog->isBusy());
    EXPECT_FALSE(dialog->findChild<TermButton *>(QStringLiteral("conflictKeepServer"))->hasCallback());
    ASSERT_TRUE(test::spinUntil([&] { return !dialog->isBusy(); }));
    EXPECT_EQ(text(dialog, "conflictError"), "ApiFailure(422 BAD_CHANGE)");
    EXPECT_EQ(b->items->conflicts().size(), 1u);

    // Kept for good: the dialog closes by itself and the first machine receives this copy.
    press(dialog, "conflictKeepLocal");
    // The old failure is cleared by the press, before any answer arrives.
    EXPECT_EQ(text(dialog, "conflictError"), QString());
    ASSERT_TRUE(test::spinUntil([&] { return dialog.isNull(); }));
    // The widget's deletion and the end of its task are separate events, so each is waited for.
    ASSERT_TRUE(test::spinUntil([&] { return showing.back().isReady(); }));
    ASSERT_TRUE(test::spinUntil([&] {
        const auto seen = a->items->item(id);
        return seen && seen->data == hostCopy("10.0.0.3", 2222);
    }));

    // Without the service: the note says so and the conflict waits for another try.
    const QString id2 = QStringLiteral("h2");
    // The conflict needs a running service to arise, so the service is stopped only after the
    // dialog is open.
    conflictOnSecond({{id2, hostCopy("10.0.1.1", 22), hostCopy("10.0.1.2", 22), hostCopy("10.0.1.3", 22)}});
    dialog = open(host, id2);
    ASSERT_TRUE(dialog);
    service.stop();
    press(dialog, "conflictKeepLocal");
    ASSERT_TRUE(test::spinUntil([&] { return !dialog->isBusy(); }));
    EXPECT_EQ(text(dialog, "conflictError"), s("Velmar 서버에 닿아야 고를 수 있어요."));
    EXPECT_EQ(dialog->shownId(), id2);
    ASSERT_EQ(b->items->conflicts().size(), 1u);
    // Nothing was settled, so the dialog stays open and has to be closed before its host goes out
    // of scope.
    DialogRoute::pop(dialog);
}

TEST_F(ConflictDialogTest, ThreeConflictsGoRoundAndLeaveOneByOne)
{
    // The second conflict differs in one field, the others in four.
    std::vector<Edit> edits;
    // The second machine's copy holds just a name, "h1" against "web" for the first item, and
    // lacks address, port and username: four differing fields.
    for (const char *id : {"h1", "h2", "h3"})
        edits.push_back({id, hostCopy("10.0.0.1", 22), hostCopy("10.0.0.2", 22), Json{{"name", id}}});
    edits[1].theirs = hostCopy("10.0.0.9", 22);
    conflictOnSecond(edits);
    test::ThemedHost host;
    QPointer<ConflictDialog> dialog = open(host, QStringLiteral("h2"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->shownId(), "h2");
    EXPECT_EQ(text(dialog, "conflictPosition"), "2 / 3");
    const int oneRow = dialog->height();
    press(dialog, "conflictNext");
    EXPECT_EQ(text(dialog, "conflictPosition"), "3 / 3");
    EXPECT_EQ(dialog->shownRows().size(), 4u);
    // The dialog is placed anew at the height of its four rows.
    test::drainEvents();
    // Three more rows of over 30 pixels each on average: the dialog must grow by more than 90.
    EXPECT_GT(dialog->height(), oneRow + 3 * 30);
    EXPECT_EQ(dialog->height(), dialog->heightForWidth(dialog->width()));
    // From the last conflict the next one is the first again.
    press(dialog, "conflictNext");
    EXPECT_EQ(text(dialog, "conflictPosition"), "1 / 3");
    EXPECT_EQ(dialog->shownId(), "h1");

    // Settling the third while it is shown shows the second.
    dialog->showNext();
    dialog->showNext();
    ASSERT_EQ(dialog->shownId(), "h3");
    press(dialog, "conflictKeepServer");
    ASSERT_TRUE(test::spinUntil([&] { return !dialog->isBusy(); }));
    // The third place no longer exists after h3 leaves, so the dialog falls back to the last
    // conflict that remains.
    EXPECT_EQ(text(dialog, "conflictPosition"), "2 / 2");
    EXPECT_EQ(dialog->shownId(), "h2");

    // Settled elsewhere, a conflict leaves the dialog too; the last one settled closes it.
    test::await(b->items->resolve(QStringLiteral("h1"), true));
    EXPECT_EQ(dialog->shownId(), "h2");
    EXPECT_EQ(dialog->index(), 0);
    EXPECT_EQ(text(dialog, "conflictPosition"), QString());
    press(dialog, "conflictKeepLocal");
    ASSERT_TRUE(test::spinUntil([&] { return dialog.isNull(); }));
    EXPECT_TRUE(b->items->conflicts().empty());
    // Opened with nothing to settle, it goes at once.
    open(host);
    ASSERT_TRUE(test::spinUntil([&] { return showing.back().isReady(); }));
    EXPECT_FALSE(host.window.findChild<ConflictDialog *>());
}

TEST_F(ConflictDialogTest, Snapshots)
{
    const Json web{{"name", "api-prod-1"}, {"address", "10.0.4.12"},   {"port", 22},
                   {"username", "deploy"}, {"auth", "password"},       {"password", "one"},
                   {"grade", "prod"},      {"tags", {"api", "seoul"}}, {"memo", "결제 API 서버"}};
    Json newer = web;
    newer["address"] = "10.0.4.20";
    newer["password"] = "two";
    newer["tags"] = {"api"};
    Json theirs = web;
    theirs["port"] = 2222;
    theirs["password"] = "three";
    theirs["grade"] = "staging";
    theirs["memo"] = "결제 API 서버 — 2월에 옮김";
    conflictOnSecond({{"h1", web, newer, theirs}, {"h2", web, newer, Json{{"name", "api-prod-2"}}}});
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        const QString look = brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
        test::ThemedHost host(brightness, {760, 720});
        ConflictDialog *dialog = open(host);
        ASSERT_TRUE(dialog);
        // The refusal puts the error note into the picture and also leaves both conflicts
        // unsettled, which the second pass of the loop needs.
        service.answerNext("POST", "/api/items/changes", {422, R"({"error":"BAD_CHANGE"})"});
        press(dialog, "conflictKeepLocal");
        ASSERT_TRUE(test::spinUntil([&] { return !dialog->isBusy(); }));
        test::drainEvents();
        EXPECT_EQ(dialog->width(), ConflictDialog::dialogWidth);
        const QString path = test::saveSnapshot(&host.window, QStringLiteral("conflict_dialog_") + look, {760, 720});
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        DialogRoute::pop(dialog);
        test::drainEvents();
    }
}

} // namespace
} // namespace conflict_dialog_test
} // namespace vt
