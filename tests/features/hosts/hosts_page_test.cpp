// The hosts sub-tab over a real host book: filters, checks, keys, connecting into the real
// workspace, batch changes, the group sidebar with drops and the group dialog.
#include "app/terminal/pane_tree.h"
#include "app/terminal/terminal_session.h"
#include "app/terminal/terminal_workspace.h"
#include "data/local/sql_tab_layout_store.h"
#include "features/hosts/group_dialog.h"
#include "features/hosts/group_sidebar.h"
#include "features/hosts/host_batch_dialog.h"
#include "features/hosts/host_list_tab.h"
#include "features/hosts/hosts_tabs_page.h"
#include "features/shell/shell_pages.h"
#include "features/sync/conflict_dialog.h"
#include "features/terminal/host_picker.h"
#include "host_rows.h"
#include "hosts_dialog_fixture.h"
#include "platform/terminal/pty_launcher.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/tag_chip.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_check.h"
#include "ui/kit/term_field_picker.h"
#include "ui/kit/term_segmented.h"
#include "ui/kit/term_selection_bar.h"
#include "ui/kit/term_text_input.h"

#include <QDrag>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace vt::hosts_page_test {
namespace {

QString s(const char *text)
{
    // The texts compared in these tests are Korean, so the bytes of the literal have to be read as
    // UTF-8.
    return QString::fromUtf8(text);
}

HostGroup group(const char *id, const char *name, std::optional<QString> parent = std::nullopt, int sort = 0)
{
    // Filled by position: id, name, parent, sort. A parent id is not checked here, so tests can
    // build orphans and loops with it.
    return {s(id), s(name), std::move(parent), sort};
}

TEST(HostListRules, TagWordsToggleInAnyCaseAndTidyTheSpaces)
{
    // A tag is compared as a whole word and without regard to case. In the first case both "#WEB"
    // and "#web" go and the words left are joined by single spaces, giving "db x". In the last,
    // "#webby" is another tag, so "#web" is added after it. An added tag keeps the case it was
    // given.
    const struct {
        const char *search;
        const char *tag;
        const char *expected;
    } cases[] = {
        {"  db   #WEB x #web ", "web", "db x"},
        {"db", "web", "db #web"},
        {"", "Web", "#Web"},
        {"#webby", "web", "#webby #web"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(searchWithTagToggled(s(c.search), s(c.tag)), s(c.expected)) << c.search;
}

TEST(HostListRules, SidebarTreeSkipsLoopsAndLiftsOrphans)
{
    // a and b are a plain parent and child. The parent of o is not in the list, so o is lifted to
    // depth 0 and its child oc follows at depth 1. x and y name each other as parent, so no top
    // group leads to them and neither is shown.
    const QList<HostGroup> groups{group("a", "A"),           group("b", "B", s("a")), group("o", "O", s("gone")),
                                  group("oc", "OC", s("o")), group("x", "X", s("y")), group("y", "Y", s("x"))};
    QStringList shown;
    for (const SidebarGroup &g : sidebarGroups(groups))
        shown << g.group.id + QString::number(g.depth);
    EXPECT_EQ(shown, (QStringList{s("a0"), s("b1"), s("o0"), s("oc1")}));
    EXPECT_EQ(groupSubtree(groups, s("a")), (QSet<QString>{s("a"), s("b")}));
    // Starting inside the loop, the walk must still end, and it gives both of its members once.
    EXPECT_EQ(groupSubtree(groups, s("x")), (QSet<QString>{s("x"), s("y")}));
}

TEST(HostBatchRules, OnlyChangedFieldsGoIntoTheBatch)
{
    // batch() gives nothing both for an untouched draft and for one that can't be applied yet, so
    // a caller can use the one result to decide whether there is anything to apply.
    HostBatchDraft d;
    EXPECT_FALSE(d.batch()); // nothing changed
    // 0 and 65536 lie just outside the valid ports 1 to 65535. One bad port holds back the whole
    // batch.
    for (const char *bad : {"0", "65536", "-1", "22a"}) {
        d.portText = s(bad);
        EXPECT_TRUE(d.portInvalid()) << bad;
        EXPECT_FALSE(d.batch()) << bad;
    }
    // Spaces around a port are dropped, but those in a password further down are kept, since they
    // may belong to it.
    d.portText = s(" 2222 ");
    EXPECT_EQ(d.batch(), (HostBatch{.port = 2222}));
    // The draft is emptied between the groups of checks; otherwise the port set above would turn
    // up in the next expected batch.
    d = {};
    // Password sign-in with nothing typed is a full change by itself: the batch then carries the
    // method without a password.
    d.auth = BatchAuthPick::password;
    EXPECT_EQ(d.batch(), (HostBatch{.auth = HostUsePassword{}}));
    d.password = s(" pw ");
    EXPECT_EQ(d.batch(), (HostBatch{.auth = HostUsePassword{s(" pw ")}}));
    d = {};
    // Unlike the password, the key choice needs its detail: until a key id is picked there is no
    // batch.
    d.auth = BatchAuthPick::key;
    EXPECT_FALSE(d.batch());
    d.keyId = s("k1");
    EXPECT_EQ(d.batch(), (HostBatch{.auth = HostUseKey{s("k1")}}));
    d = {};
    // Leaving the group and not touching it are two different things. An engaged HostGroupChange
    // without an id clears the group, while a batch whose group is absent leaves it alone.
    d.group = HostBatchDraft::noGroup;
    EXPECT_EQ(d.batch(), (HostBatch{.group = HostGroupChange{}}));
    d.group = s("g1");
    EXPECT_EQ(d.batch(), (HostBatch{.group = HostGroupChange{s("g1")}}));
    d = {};
    d.grade = ServerGrade::staging;
    EXPECT_EQ(d.batch(), (HostBatch{.grade = ServerGrade::staging}));
}

// Adds a terminal workspace to the signed-in app and opens the real hosts page over both. A test
// fills the book with addGroup and addHost, calls open, and then works the returned tab by keys,
// clicks or its own methods. The book, the workspace and the visited list live through repeated
// calls of open; the window and the page do not.
class HostsPageTest : public test::HostsDialogTest
{
protected:
    void SetUp() override
    {
        test::HostsDialogTest::SetUp();
        // An ASSERT in the base SetUp only leaves that function, so the failure has to be looked
        // for here. Going on without it could reach through an app that was not built.
        if (HasFatalFailure())
            return;
        layouts = std::make_unique<SqlTabLayoutStore>(*app->foundation.database);
        // The shell is fixed so that a local pane would not depend on the settings of whoever runs
        // the tests.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/sh"));
        launcher = std::make_unique<PtyLauncher>(clock, env);
        workspace = std::make_unique<TerminalWorkspace>(
            *app->settings, *layouts,
            TerminalSessionSupport{clock,
                                   [this](int columns, int rows, const std::optional<QString> &folder) {
                                       return launcher->start(columns, rows, folder);
                                   },
                                   window->catalogue});
        // A host pane gets a session that stays connecting: no server is reached.
        workspace->connectHost = [this](const std::shared_ptr<PaneLeaf> &pane, bool) {
            // The session's last owner hands it to deleteLater instead of deleting it on the spot,
            // so a session let go from within one of its own signals is still there until the
            // event loop runs.
            pane->session = std::shared_ptr<TerminalSession>(
                new TerminalSession(pane->sessionId, 1000, TerminalSessionSupport{clock, {}, window->catalogue}),
                [](TerminalSession *session) { session->deleteLater(); });
        };
        // Only the raw pointer is provided; the fixture keeps the ownership and so has to keep the
        // workspace alive as long as the page uses it.
        services.provide<TerminalWorkspace>(QStringLiteral("TerminalWorkspace"), workspace.get(),
                                                           ProvisionForm::changeNotifying);
    }
    void TearDown() override
    {
        // The order matters. Clearing the pointer deletes nothing: the page is a child of the
        // window and goes with it. The events drained next let deferred deletions run while the
        // workspace still exists, and only then do the workspace and, in the base, the app go.
        page.clear();
        window.reset();
        test::drainEvents();
        workspace.reset();
        test::HostsDialogTest::TearDown();
    }

    Host addHost(const char *id, const char *name, std::optional<QString> groupId = std::nullopt, QStringList tags = {},
                 int port = 22)
    {
        Host h;
        h.id = s(id);
        h.name = s(name);
        h.address = s("10.0.0.") + QString::number(book().hosts().size() + 1);
        h.port = port;
        h.username = s("root");
        h.groupId = std::move(groupId);
        h.tags = std::move(tags);
        // Waits for the save, so the host is in the book when this returns. The caller gets a
        // copy, which it can change and save again under the same id.
        test::await(book().saveHost(h));
        return h;
    }
    void addGroup(const HostGroup &g) { test::await(book().saveGroup(g)); }

    // Builds a fresh window and page at the location, size and brightness given. Pointers to an
    // earlier tab or its widgets are dead after this call, so callers must take the returned tab.
    // Gives null when the page could not be built.
    HostListTab *open(const char *location = "/hosts", QSize size = {1280, 860}, Brightness look = Brightness::light)
    {
        // The base SetUp has already opened a window. The old one goes before the next is made, so
        // two pages never follow the book at the same time.
        if (window) {
            page.clear();
            window.reset();
        }
        window = std::make_unique<test::ThemedHost>(look, size);
        window->show();
        // Navigation is only written down in visited, not carried out, so the hosts page stays
        // open after a host is connected.
        context = std::make_unique<ShellContext>(
            ShellContext{services, window->catalogue, [this](const QUrl &to) { visited << to.toString(); }});
        page = qobject_cast<HostsTabsPage *>(buildAppPage(RoutePage::hosts, QUrl(s(location)), *context));
        EXPECT_TRUE(page);
        auto *column = new QVBoxLayout(&window->window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(page);
        // The layout has to settle before tests read places or click on them.
        test::drainEvents(8);
        return page ? page->findChild<HostListTab *>() : nullptr;
    }
    static QStringList names(const HostListTab *tab)
    {
        // Taken from the tab's filtered hosts in their shown order, including those scrolled out
        // of view.
        QStringList out;
        for (const Host &h : tab->visible())
            out << h.name;
        return out;
    }
    static void search(HostListTab *tab, const char *text)
    {
        // Sets the search directly and so goes round the pause that typed keys wait for.
        tab->setSearch(s(text));
        test::drainEvents(2);
    }
    static void key(HostListTab *tab, Qt::Key k)
    {
        QTest::keyClick(tab->listFocus(), k);
        test::drainEvents(2);
    }
    // The shown chip of `tag`, once the sidebar has been built again after the last change.
    TagChip *chip(HostListTab *tab, const char *tag)
    {
        // Looks for the exact spelling, since "Web" and "web" can be two chips. The search is
        // repeated until one is visible, because chips are replaced when the sidebar is rebuilt.
        // If none comes, the failure is recorded and null returned.
        TagChip *found = nullptr;
        const auto shown = [&] {
            for (TagChip *c : tab->sidebar()->findChildren<TagChip *>())
                if (c->property("tag").toString() == s(tag) && c->isVisible())
                    found = c;
            return found != nullptr;
        };
        if (!test::spinUntil(shown))
            ADD_FAILURE() << tag;
        return found;
    }
    GroupRow *sidebarRow(HostListTab *tab, const QString &label)
    {
        // Fetch a row again after the book changes instead of keeping the pointer. A missing label
        // is recorded with ADD_FAILURE because the ASSERT macros can't be used in a function that
        // returns a value.
        for (GroupRow *r : tab->sidebar()->rows())
            if (r->options().label == label)
                return r;
        ADD_FAILURE() << label.toStdString();
        return nullptr;
    }
    void snapshotAt(const char *name) { test::saveSnapshot(&window->window, s(name), window->window.size()); }

    std::unique_ptr<SqlTabLayoutStore> layouts;
    std::unique_ptr<PtyLauncher> launcher;
    std::unique_ptr<TerminalWorkspace> workspace;
    std::unique_ptr<ShellContext> context;
    // Turns null by itself when the window deletes the page.
    QPointer<HostsTabsPage> page;
    // Grows over the whole test and is not emptied by open, so a later check can prove that
    // nothing more was visited.
    QStringList visited;
};

TEST_F(HostsPageTest, RouteHostIsCurrentAndKeysMoveAndConnect)
{
    addHost("h1", "alpha");
    addHost("h2", "beta");
    addHost("h3", "gamma");
    HostListTab *tab = open("/hosts?host=h2");
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->currentHostId(), s("h2"));
    EXPECT_TRUE(tab->listFocus()->hasFocus());
    // From beta the first press reaches gamma and the second has nowhere to go. The three presses
    // back likewise pass beta, reach alpha and stay there.
    key(tab, Qt::Key_Down);
    key(tab, Qt::Key_Down);
    EXPECT_EQ(tab->currentHostId(), s("h3")); // stops at the end
    key(tab, Qt::Key_Up);
    key(tab, Qt::Key_Up);
    key(tab, Qt::Key_Up);
    EXPECT_EQ(tab->currentHostId(), s("h1"));

    // Return opens a new tab each time, also for a host already open.
    key(tab, Qt::Key_Return);
    key(tab, Qt::Key_Return);
    EXPECT_EQ(visited, (QStringList{s("/terminal"), s("/terminal")}));
    ASSERT_EQ(workspace->tabs().size(), 2u);
    EXPECT_EQ(workspace->tabs()[1]->root->leaves()[0]->hostId, s("h1"));
    // The ids form a set, so the two tabs of one host count once.
    EXPECT_EQ(liveHostIds(workspace.get()), QSet<QString>{s("h1")});

    // An unknown host id makes no row current: the arrows start at the first, Return does nothing.
    tab = open("/hosts?host=nope");
    key(tab, Qt::Key_Return);
    EXPECT_EQ(visited.size(), 2);
    key(tab, Qt::Key_Up);
    EXPECT_EQ(tab->currentHostId(), s("h1"));
}

TEST_F(HostsPageTest, TagSearchChipsAndChecksFollowTheFilters)
{
    // The same tag is stored in two spellings, "web" and "Web". The sidebar shows a chip for each,
    // while the search treats them as one tag.
    addHost("h1", "api", std::nullopt, {s("web"), s("prod")});
    addHost("h2", "cache", std::nullopt, {s("Web")});
    addHost("h3", "db", std::nullopt, {s("db")});
    addHost("h4", "edge", std::nullopt, {s("web")});
    HostListTab *tab = open();
    ASSERT_TRUE(tab);

    search(tab, "  #web  ");
    EXPECT_EQ(names(tab), (QStringList{s("api"), s("cache"), s("edge")}));
    ASSERT_TRUE(chip(tab, "Web"));
    EXPECT_TRUE(chip(tab, "Web")->isActive());
    EXPECT_TRUE(chip(tab, "web")->isActive());
    // Clicking "Web" takes out the "#web" that was typed, so both chips share one word in the
    // search. The next click, on the other chip, puts it back for the steps below.
    QTest::mouseClick(chip(tab, "Web"), Qt::LeftButton);
    test::drainEvents(3);
    EXPECT_EQ(tab->search(), QString());
    QTest::mouseClick(chip(tab, "web"), Qt::LeftButton);
    test::drainEvents(3);
    EXPECT_EQ(tab->search(), s("#web"));

    // Check all three, then a filter that hides one drops its check.
    QTest::mouseClick(tab->headCheck(), Qt::LeftButton);
    test::drainEvents(3);
    EXPECT_EQ(tab->checkedIds().size(), 3);
    EXPECT_EQ(tab->selectionBar()->text(), s("3개 골랐어요"));
    EXPECT_TRUE(tab->selectionBar()->isVisible());
    // Both words must match, and only api has both tags. The checks of cache and edge are dropped,
    // not just hidden, so a batch can't reach a host the user no longer sees.
    search(tab, "#web #prod");
    EXPECT_EQ(tab->checkedIds(), QSet<QString>{s("h1")});
    EXPECT_EQ(tab->selectionBar()->text(), s("1개 골랐어요"));
    search(tab, "nothing-matches");
    EXPECT_TRUE(tab->checkedIds().isEmpty());
    EXPECT_FALSE(tab->selectionBar()->isVisible());
    ASSERT_TRUE(tab->noMatchText());
    EXPECT_EQ(tab->noMatchText()->text(), s("맞는 호스트가 없어요."));
}

TEST_F(HostsPageTest, TicksNeverMoveTheRows)
{
    addHost("h1", "api");
    addHost("h2", "cache");
    HostListTab *tab = open();
    ASSERT_TRUE(tab);
    ASSERT_EQ(tab->visible().size(), 2);
    QWidget *rows = tab->rowsView()->viewport();
    // Places are turned from the viewport's coordinates into the tab's. Inside the viewport a row
    // would keep its place even if the whole table were pushed down by the bar.
    const auto inTab = [tab, rows](const QRect &r) { return QRect(rows->mapTo(tab, r.topLeft()), r.size()); };
    const auto placesOf = [&] {
        return QList<QRect>{inTab(test::rowRect(tab, s("h1"))), inTab(test::rowRect(tab, s("h2")))};
    };
    const QList<QRect> before = placesOf();
    const QRect secondBox = inTab(test::rowPart(tab, s("h2"), &HostRowLayout::check));

    // The first tick brings the bar; the second click, aimed where the second box was, ticks it.
    test::clickRowPart(tab, s("h1"), &HostRowLayout::check);
    test::drainEvents(3);
    EXPECT_TRUE(tab->selectionBar()->isVisible());
    EXPECT_EQ(tab->selectionBar()->batchEditButton()->label(), s("일괄 수정"));
    EXPECT_EQ(tab->selectionBar()->clearButton()->label(), s("고르기 풀기"));
    EXPECT_EQ(placesOf(), before);
    // Takes whatever widget really lies at the old place of the second box. If the bar covered it
    // or the rows had moved, the click would land elsewhere and the check below would fail.
    QWidget *target = tab->childAt(secondBox.center());
    ASSERT_TRUE(target);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(tab, secondBox.center()));
    test::drainEvents(3);
    EXPECT_EQ(tab->checkedIds(), (QSet<QString>{s("h1"), s("h2")}));

    // Clearing hides the bar, and the rows still stay.
    QTest::mouseClick(tab->selectionBar()->clearButton(), Qt::LeftButton);
    test::drainEvents(3);
    EXPECT_FALSE(tab->selectionBar()->isVisible());
    EXPECT_EQ(placesOf(), before);
}

TEST_F(HostsPageTest, BatchChangesCheckedHostsAndCancelKeepsChecks)
{
    addGroup(group("g1", "Prod"));
    addHost("h1", "a", s("g1"));
    addHost("h2", "b", s("g1"));
    addHost("h3", "c", s("g1"));
    addHost("h4", "d");
    HostListTab *tab = open();
    ASSERT_TRUE(tab);
    // The filter leaves out d, which has no group, so the head box ticks just the three hosts of
    // Prod.
    tab->setGroupFilter(GroupFilter::inGroup(s("g1")));
    QTest::mouseClick(tab->headCheck(), Qt::LeftButton);
    test::drainEvents(3);
    ASSERT_EQ(tab->checkedIds().size(), 3);

    QTest::mouseClick(tab->selectionBar()->batchEditButton(), Qt::LeftButton);
    test::drainEvents(4);
    auto *dialog = window->window.findChild<HostBatchDialog *>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->titleText()->text(), s("호스트 3개 한 번에 고치기"));
    EXPECT_EQ(dialog->namesText()->text(), s("a · b · c"));
    EXPECT_FALSE(dialog->applyButton()->hasCallback()); // all "그대로"
    snapshotAt("hosts_batch_dialog");
    QTest::mouseClick(window->window.findChild<TermButton *>(s("batchCancel")), Qt::LeftButton);
    // The dialog leaves through the event loop, so its end is waited for. The checks must still be
    // there for the second try.
    ASSERT_TRUE(test::spinUntil([&] { return !window->window.findChild<HostBatchDialog *>(); }));
    EXPECT_EQ(tab->checkedIds().size(), 3);

    QTest::mouseClick(tab->selectionBar()->batchEditButton(), Qt::LeftButton);
    test::drainEvents(4);
    dialog = window->window.findChild<HostBatchDialog *>();
    ASSERT_TRUE(dialog);
    QTest::mouseClick(dialog->authControl()->segment(2), Qt::LeftButton); // 비밀번호, left empty
    dialog->groupPicker()->openMenu();
    dialog->groupPicker()->menu()->choose(1); // 그룹 없음
    test::drainEvents(2);
    ASSERT_TRUE(dialog->applyButton()->hasCallback());
    QTest::mouseClick(dialog->applyButton(), Qt::LeftButton);
    // The save runs on after the click. The wait covers both ends of it: the change is stored, and
    // the tab has dropped its checks, which it does after an applied batch but not after a cancel.
    ASSERT_TRUE(test::spinUntil([&] { return stored(s("h1"))["auth"] == "password" && tab->checkedIds().isEmpty(); }))
        << stored(s("h1")).dump() << " dialog " << bool(window->window.findChild<HostBatchDialog *>());
    for (const char *id : {"h1", "h2", "h3"}) {
        const Json data = stored(s(id));
        EXPECT_EQ(data["auth"], "password") << id;
        // The password was left empty, so none may be stored, not even an empty one. Leaving the
        // group likewise removes the field instead of storing an empty value.
        EXPECT_FALSE(data.contains("password")) << id;
        EXPECT_FALSE(data.contains("group_id")) << id;
    }
    EXPECT_EQ(stored(s("h4"))["auth"], "password");
}

TEST_F(HostsPageTest, BatchDialogNamesFiveHostsAndFollowsKeys)
{
    HostBatchDialog *dialog = push(new HostBatchDialog(services, window->catalogue, s("t"), s("5개에 적용"), s("note"),
                                                       {s("a"), s("b"), s("c"), s("d"), s("e")}, std::nullopt, false));
    // Four names are written out and the rest counted: five hosts give a to d and "1 more".
    EXPECT_EQ(dialog->namesText()->text(), s("a · b · c · d · 외 1대"));
    EXPECT_FALSE(dialog->groupPicker());
    // With no key in the book there is nothing to pick, so the dialog says so and can't be
    // applied.
    QTest::mouseClick(dialog->authControl()->segment(1), Qt::LeftButton);
    test::drainEvents(2);
    EXPECT_TRUE(dialog->noKeysText()->isVisible());
    EXPECT_FALSE(dialog->applyButton()->hasCallback());
    SshKey k;
    k.id = s("k1");
    k.name = s("deploy");
    k.type = s("ed25519");
    // The key is saved while the dialog is open. The picker must appear without opening the dialog
    // again, with its prompt as the first option and the new key after it.
    test::await(book().saveKey(k));
    test::drainEvents(2);
    EXPECT_TRUE(dialog->keyPicker()->isVisible());
    EXPECT_EQ(dialog->keyPicker()->optionLabels(), (QStringList{s("키 고르기"), s("deploy")}));
    // 99999 is above 65535, so the field marks itself as wrong while the user is still typing.
    dialog->portInput()->setText(s("99999"));
    EXPECT_TRUE(dialog->portInput()->hasError());
}

TEST_F(HostsPageTest, GroupDialogBlocksItsSubtreeSortsNewGroupsAndDeletesInTwoSteps)
{
    addGroup(group("a", "A", std::nullopt, 0));
    addGroup(group("b", "B", s("a"), 1));
    addGroup(group("c", "C", std::nullopt, 2));
    addGroup(group("d", "D", std::nullopt, 3));
    addGroup(group("e", "E", std::nullopt, 4));
    addHost("h1", "one", s("a"));
    addHost("h2", "two", s("a"));
    addHost("h3", "three", s("b"));

    auto *dialog = push(new GroupDialog(book(), window->catalogue, book().group(s("a"))), true);
    // A itself and its child B are missing from the parents on offer, since moving A under either
    // would make a loop.
    EXPECT_EQ(dialog->parentPicker()->optionLabels(), (QStringList{s("맨 위"), s("C"), s("D"), s("E")}));
    snapshotAt("hosts_group_dialog");
    // The first click only asks: the group is still in the book and the button now carries the
    // second question. The click after it deletes.
    QTest::mouseClick(dialog->deleteButton(), Qt::LeftButton);
    test::drainEvents(3);
    EXPECT_TRUE(book().group(s("a")));
    EXPECT_EQ(dialog->deleteButton()->label(), s("그래도 지우기"));
    // The count is of the hosts directly in A, so h1 and h2. h3 sits in B, which moves up as a
    // whole and keeps it.
    EXPECT_EQ(dialog->findChild<StyledText *>(s("groupDeleteBody"))->text(),
              s("이 그룹의 호스트 2개는 「그룹 없음」으로, 아래 그룹은 위 그룹으로 옮겨요."));
    snapshotAt("hosts_group_dialog_delete");
    // The guarded pointer turns null when the dialog is deleted, so the wait below covers both the
    // deletion in the book and the closing of the dialog.
    QPointer<GroupDialog> alive = dialog;
    QTest::mouseClick(dialog->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return !book().group(s("a")) && !alive; }));
    // B takes over the parent of the deleted group. A was at the top, so B is now there too.
    EXPECT_EQ(book().group(s("b"))->parentId, std::nullopt);

    // A new group in a book of 5 (now 4 after the deletion: add one back) sorts after them.
    addGroup(group("f", "F", std::nullopt, 5));
    dialog = push(new GroupDialog(book(), window->catalogue, std::nullopt), true);
    // A name of spaces alone is empty once trimmed, so nothing is saved and the book stays at b,
    // c, d, e and f. The next name is stored without its outer spaces.
    dialog->nameInput()->setText(s("   "));
    dialog->save();
    test::drainEvents(2);
    EXPECT_EQ(book().groups().size(), 5);
    dialog->nameInput()->setText(s("  New  "));
    dialog->save();
    ASSERT_TRUE(test::spinUntil([&] { return book().groups().size() == 6; }));
    for (const HostGroup &g : book().groups()) {
        if (g.name == s("New")) {
            EXPECT_EQ(g.sort, 5);
        }
    }
}

TEST_F(HostsPageTest, GroupDialogKeepsAMissingParentUntilPicked)
{
    addGroup(group("o", "Orphan", s("gone"), 0));
    auto *dialog = push(new GroupDialog(book(), window->catalogue, book().group(s("o"))), true);
    // The picker can't show a parent that isn't in the book, so it stands at the top entry. That
    // is only display: a save without touching the picker must keep the stored parent id, or a
    // mere rename would move the group.
    EXPECT_EQ(dialog->parentPicker()->currentLabel(), s("맨 위"));
    dialog->nameInput()->setText(s("Orphan2"));
    dialog->save();
    ASSERT_TRUE(test::spinUntil([&] { return book().group(s("o"))->name == s("Orphan2"); }));
    EXPECT_EQ(book().group(s("o"))->parentId, s("gone"));
}

TEST_F(HostsPageTest, GroupDialogShowsAFailedStoreAndKeepsItsState)
{
    addGroup(group("a", "A"));
    auto *dialog = push(new GroupDialog(book(), window->catalogue, book().group(s("a"))), true);
    // Stopped only after the dialog is open, so it is the save that meets the closed store. The
    // dialog must then be usable again: not busy, the reason shown, the typed name kept.
    test::await(app->items->stop());
    dialog->nameInput()->setText(s("Renamed"));
    dialog->save();
    test::drainEvents(4);
    EXPECT_FALSE(dialog->saveButton()->isBusy());
    // Asks whether the note is shown within the dialog, whatever the state of the windows around
    // it.
    EXPECT_TRUE(dialog->failureNote()->isVisibleTo(dialog));
    EXPECT_EQ(dialog->failureNote()->text(), s("보관함이 열리지 않았다"));
    EXPECT_EQ(dialog->nameInput()->text(), s("Renamed"));
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(HostsPageTest, SidebarCountsTreeAndMouseDrops)
{
    // X and Y form a loop, so neither gets a row in the sidebar. The host in X is still in the
    // book and is counted under all hosts.
    addGroup(group("x", "X", s("y")));
    addGroup(group("y", "Y", s("x")));
    addGroup(group("o", "Orphan", s("gone")));
    addGroup(group("p", "Prod"));
    addHost("h1", "looped", s("x"));
    addHost("h2", "orphaned", s("o"));
    addHost("h3", "free");
    HostListTab *tab = open();
    ASSERT_TRUE(tab);
    QStringList labels;
    QList<int> counts;
    for (GroupRow *r : tab->sidebar()->rows()) {
        labels << r->options().label;
        counts << r->options().count;
    }
    EXPECT_EQ(labels, (QStringList{s("전체"), s("Orphan"), s("Prod"), s("그룹 없음")}));
    // All three hosts count in the first row, "looped" in no other. "orphaned" counts in Orphan,
    // which is lifted to the top, and "free" under no group.
    EXPECT_EQ(counts, (QList<int>{3, 1, 0, 1}));

    // Drag the row "free" sideways onto "Prod" with the mouse.
    QWidget *row = tab->rowsView()->viewport();
    GroupRow *target = sidebarRow(tab, s("Prod"));
    const QPoint from = test::rowPart(tab, s("h3"), &HostRowLayout::address).center();
    // A sideways mouse drag starts a drag of the host id; a vertical one does not. The offscreen
    // platform ends every drag at once, so the group row gets the drag's data by hand.
    QTest::mousePress(row, Qt::LeftButton, {}, from);
    // The first move goes 30 down and 3 across, which settles the gesture as vertical. The
    // sideways move that follows in the same press must not start a drag any more.
    QTest::mouseMove(row, from + QPoint(3, 30));
    QTest::mouseMove(row, from + QPoint(40, 30));
    QTest::mouseRelease(row, Qt::LeftButton, {}, from + QPoint(40, 30));
    EXPECT_FALSE(tab->rowsView()->findChild<QDrag *>());
    QTest::mousePress(row, Qt::LeftButton, {}, from);
    QTest::mouseMove(row, from + QPoint(40, 2));
    // The drag is a child of the view and owns its data. Both events below are sent directly, with
    // no event loop turn in between, so the data is still there when the drop reads it.
    auto *drag = tab->rowsView()->findChild<QDrag *>();
    ASSERT_TRUE(drag);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(target->isDropTarget());
    QDropEvent dropped(QPointF(at), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropped);
    // The drop starts a save, so the new group is waited for. The sidebar is then given time to
    // rebuild and its row looked up afresh for the count.
    ASSERT_TRUE(test::spinUntil([&] { return book().host(s("h3"))->groupId == s("p"); }));
    test::drainEvents(4);
    EXPECT_EQ(sidebarRow(tab, s("Prod"))->options().count, 1);

    // Dropping on "그룹 없음" clears the group; "전체" takes no drop.
    EXPECT_FALSE(sidebarRow(tab, s("전체"))->acceptDrops());
    GroupRow *none = sidebarRow(tab, s("그룹 없음"));
    QMimeData data;
    // The data of a drag is the host's id as bytes, so this is all the drop needs to find h3.
    data.setData(QString::fromLatin1(kHostDragMime), QByteArray("h3"));
    QDragEnterEvent enterNone(QPoint(5, 5), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(none, &enterNone);
    QDropEvent dropNone(QPointF(5, 5), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(none, &dropNone);
    ASSERT_TRUE(test::spinUntil([&] { return !book().host(s("h3"))->groupId; }));

    // A filter on a group deleted meanwhile stays and matches nothing.
    tab->setGroupFilter(GroupFilter::inGroup(s("p")));
    test::await(book().deleteGroup(s("p")));
    test::drainEvents(4);
    ASSERT_TRUE(tab->noMatchText());
    for (GroupRow *r : tab->sidebar()->rows())
        EXPECT_FALSE(r->options().selected) << r->options().label.toStdString();
}

TEST_F(HostsPageTest, NarrowAndWideRowsWithBadgesAndSnapshots)
{
    addGroup(group("g", "Web"));
    addGroup(group("g2", "Edge", s("g")));
    Host ec2 = addHost("h1", "api-server", s("g2"), {s("web"), s("prod")}, 2222);
    // Saved a second time under the same id, so h1 now has the source that gives it the EC2 badge
    // and the account that fills the ai part of a wide row.
    ec2.source = HostSource{s("123456789012"), s("ap-northeast-2"), s("i-0abc"), std::nullopt};
    ec2.aiAccount = AiAccount{s("agent")};
    test::await(book().saveHost(ec2));
    addHost("h2", "bastion", std::nullopt, {s("ops")});
    addHost("h3", "db-primary", s("g"), {s("db")});
    // Opened before the page is built, so the page has to pick up hosts that are already
    // connected, not just those connected from it.
    workspace->openHost(s("h2"));

    HostListTab *tab = open("/hosts", {760, 860});
    ASSERT_TRUE(tab);
    EXPECT_FALSE(tab->isWide());
    // Holds the tab of this window by value. Once open is called again that tab is gone, so the
    // later checks ask the new tab directly.
    const auto part = [tab](const char *id, QRect HostRowLayout::*p) { return test::rowPart(tab, s(id), p); };
    EXPECT_EQ(test::rowEntry(tab, s("h1")).groupPath, s("Web › Edge"));
    // A narrow row shows the group path under the name and has no group or ai part. In the wide
    // window below it is the other way round.
    EXPECT_FALSE(part("h1", &HostRowLayout::path).isEmpty()); // under the name
    EXPECT_TRUE(part("h1", &HostRowLayout::group).isEmpty());
    EXPECT_TRUE(part("h1", &HostRowLayout::ai).isEmpty());
    EXPECT_TRUE(part("h2", &HostRowLayout::path).isEmpty()); // no group
    // The port is written only when it is not 22: h1 listens on 2222, h2 on the default.
    EXPECT_EQ(pickDetail(test::rowEntry(tab, s("h1")).host), s("10.0.0.1:2222"));
    EXPECT_EQ(pickDetail(test::rowEntry(tab, s("h2")).host), s("10.0.0.2"));
    EXPECT_EQ(tab->rowsView()->rowLayout(s("h1"))->badges.size(), 1); // EC2
    EXPECT_TRUE(tab->rowsView()->rowLayout(s("h2"))->badges.isEmpty());
    EXPECT_FALSE(part("h2", &HostRowLayout::open).isEmpty());
    EXPECT_TRUE(part("h1", &HostRowLayout::open).isEmpty());
    tab->selectHost(s("h3"));
    tab->setChecked(s("h1"), true);
    snapshotAt("hosts_page_760_light");
    open("/hosts", {760, 860}, Brightness::dark);
    snapshotAt("hosts_page_760_dark");

    tab = open("/hosts", {1280, 860});
    EXPECT_TRUE(tab->isWide());
    EXPECT_FALSE(test::rowPart(tab, s("h1"), &HostRowLayout::group).isEmpty());
    EXPECT_FALSE(test::rowPart(tab, s("h1"), &HostRowLayout::ai).isEmpty());
    EXPECT_TRUE(test::rowPart(tab, s("h1"), &HostRowLayout::path).isEmpty());
    // This is a new tab, so the current host and the check are set on it again for the snapshot.
    tab->selectHost(s("h3"));
    tab->setChecked(s("h1"), true);
    snapshotAt("hosts_page_1280_light");
    tab = open("/hosts", {1280, 860}, Brightness::dark);
    search(tab, "#web");
    snapshotAt("hosts_page_1280_dark");
}

TEST_F(HostsPageTest, RowMenuDeletesAfterConfirmation)
{
    addHost("h1", "alpha");
    HostListTab *tab = open();
    ASSERT_TRUE(tab);
    test::clickRowPart(tab, s("h1"), &HostRowLayout::menu);
    test::drainEvents(2);
    auto *menu = window->window.findChild<TermPickerMenu *>(s("hostRowMenu"));
    ASSERT_TRUE(menu);
    // Entries are chosen by position, so this number must follow the menu's order. The entry at 3
    // asks for confirmation before it deletes.
    menu->choose(3);
    test::drainEvents(3);
    auto *confirm = window->window.findChild<TermDialog *>();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->titleText()->text(), s("alpha 을(를) 지울까요?"));
    snapshotAt("hosts_delete_confirm");
    TermButton *yes = nullptr;
    // The button is found by its label, so the test does not depend on the order of the dialog's
    // buttons.
    for (TermButton *b : confirm->findChildren<TermButton *>())
        if (b->label() == s("지우기"))
            yes = b;
    ASSERT_TRUE(yes);
    QTest::mouseClick(yes, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return book().hosts().isEmpty(); }));
    test::drainEvents(3);
    // With the last host gone the page shows its block for an empty book.
    EXPECT_TRUE(tab->emptyBlock()->isVisible());
}

// A book larger than the window: the table makes no widget per host, and the checks, the current
// host and the row first in view stay with their hosts while the book changes and while a typed
// search (applied once the keys pause) narrows the list.
TEST_F(HostsPageTest, ABigBookKeepsChecksCurrentAndScrollByHost)
{
    // Numbers are padded to two digits because the table sorts by name: "web-02" comes before
    // "web-10", but "web-2" would come after it. So host i starts in row i.
    const auto add = [this](int i) {
        addHost(qPrintable(QStringLiteral("h%1").arg(i, 2, 10, QLatin1Char('0'))),
                qPrintable(QStringLiteral("web-%1").arg(i, 2, 10, QLatin1Char('0'))), std::nullopt,
                {i % 2 ? s("odd") : s("even")});
    };
    for (int i = 0; i < 3; ++i)
        add(i);
    HostListTab *tab = open();
    ASSERT_TRUE(tab);
    // Widgets a rebuild of the sidebar handed to deleteLater still count until they go.
    test::settleEvents();
    // The three hosts already bring both tags, "odd" and "even", so the other 57 add no chip to
    // the sidebar and the number of widgets can be compared exactly.
    const qsizetype widgetsAtThree = tab->findChildren<QWidget *>().size();
    for (int i = 3; i < 60; ++i)
        add(i);
    ASSERT_TRUE(test::spinUntil([&] { return tab->visible().size() == 60; }));
    test::settleEvents();
    EXPECT_EQ(tab->findChildren<QWidget *>().size(), widgetsAtThree);
    ASSERT_LT(tab->rowsView()->viewport()->height(), 60 * HostRowDelegate::rowHeight); // it scrolls

    tab->setChecked(s("h20"), true);
    tab->setChecked(s("h31"), true);
    tab->selectHost(s("h30"));
    const auto firstInView = [tab] {
        // The host under the top left corner of the viewport is the first one in view.
        return tab->rowsView()->indexAt(QPoint(1, 1)).data(HostListModel::hostIdRole).toString();
    };
    tab->rowsView()->scrollTo(tab->rowsView()->indexOf(s("h25")), QAbstractItemView::PositionAtTop);
    ASSERT_EQ(firstInView(), s("h25"));

    // Another host at the end, then a rename that moves a checked host to the front.
    addHost("h60", "web-60");
    Host renamed = *book().host(s("h31"));
    // The new name sorts before every "web-", so h31 goes from row 31 to row 0 and the rows before
    // it move down one: h25 from 25 to 26, h30 from 30 to 31. Marks or a scroll place kept by row
    // number would now point at the wrong hosts.
    renamed.name = s("aaa-moved");
    test::await(book().saveHost(renamed));
    ASSERT_TRUE(test::spinUntil([&] { return names(tab).value(0) == s("aaa-moved"); }));
    EXPECT_EQ(tab->checkedIds(), (QSet<QString>{s("h20"), s("h31")}));
    EXPECT_TRUE(tab->rowsView()->filtered()->hosts()->isChecked(tab->rowsView()->filtered()->hosts()->rowOf(s("h31"))));
    EXPECT_EQ(tab->currentHostId(), s("h30"));
    EXPECT_EQ(firstInView(), s("h25"));
    EXPECT_EQ(tab->selectionBar()->text(), s("2개 골랐어요"));

    // Typed keys wait for the pause; then the search hides the odd hosts and drops their check.
    QTest::keyClicks(tab->searchInput()->findChild<QLineEdit *>(), s("#even"));
    // Right after the keys all 61 hosts are still shown. After the pause the 30 tagged "even", h00
    // to h58, remain; h60 has no tag and drops out.
    EXPECT_EQ(tab->visible().size(), 61);
    ASSERT_TRUE(test::spinUntil([&] { return tab->visible().size() == 30; }));
    EXPECT_EQ(tab->checkedIds(), QSet<QString>{s("h20")});
    // An empty value is the mixed state of the head box, neither all nor none: h20 is checked
    // among the 30 shown.
    EXPECT_EQ(tab->headCheck()->value(), std::nullopt); // some shown hosts are checked
    EXPECT_EQ(tab->selectionBar()->text(), s("1개 골랐어요"));
}

// Two machines of one account save the same host at once: the second shows "충돌" on its row, and
// the badge opens the conflict dialog at that host.
TEST(HostsPageConflict, TheConflictBadgeOpensTheDialogAtItsHost)
{
    test::LocalAccountService service;
    test::FakeBrowser browser;
    test::FakeClock clock;
    std::unique_ptr<test::AppInstance> a, b;
    ASSERT_TRUE(service.start());
    test::startTwoMachines(service, browser, clock, a, b);
    // The helper reports its failures to the running test but can't end it, so the test has to
    // stop here itself, and again after the next helper.
    if (::testing::Test::HasFatalFailure())
        return;
    // The three copies of the host differ only in their address, so the conflict comes down to
    // that one field.
    const auto copy = [](const char *address) {
        return Json{{"name", "web"}, {"address", address}, {"port", 22}, {"username", "deploy"}};
    };
    test::conflictOnSecond(service, *a, *b, {{s("h1"), copy("10.0.0.1"), copy("10.0.0.2"), copy("10.0.0.3")}});
    if (::testing::Test::HasFatalFailure())
        return;
    Services services;
    // The page runs on the second machine's sync and book, the side on which the conflict shows.
    services.provide<ItemSync>(QStringLiteral("ItemSync"), b->items.get(), ProvisionForm::changeNotifying);
    services.provide<HostBook>(QStringLiteral("HostBook"), b->hosts.get(), ProvisionForm::changeNotifying);
    {
        test::ThemedHost window(Brightness::light, {1280, 800});
        window.show();
        ShellContext context{services, window.catalogue, [](const QUrl &) {}};
        auto *column = new QVBoxLayout(&window.window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(buildAppPage(RoutePage::hosts, QUrl(s("/hosts")), context));
        test::drainEvents(8);
        auto *tab = window.window.findChild<HostListTab *>();
        ASSERT_TRUE(tab);
        ASSERT_EQ(tab->visible().size(), 1);
        // Without the conflict the row has no badge and its part would be empty, so this is
        // settled before the click.
        ASSERT_TRUE(test::rowEntry(tab, s("h1")).conflict);
        test::clickRowPart(tab, s("h1"), &HostRowLayout::conflict);
        test::drainEvents(6);
        auto *dialog = window.window.findChild<ConflictDialog *>();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->shownId(), s("h1"));
        // The dialog is closed, and its going given time, while the window it lies over still
        // exists.
        DialogRoute::pop(dialog);
        test::drainEvents(4);
    }
    b.reset();
    a.reset();
}

} // namespace
} // namespace vt::hosts_page_test
