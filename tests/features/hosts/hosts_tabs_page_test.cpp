// The hosts route's page: its tabs open the host editor and the dialogs of the keys.
#include "features/hosts/hosts_tabs_page.h"

#include "features/hosts/host_editor.h"
#include "features/hosts/host_list_tab.h"
#include "features/hosts/keys_tab.h"
#include "features/hosts/known_hosts_tab.h"
#include "features/shell/shell_pages.h"
#include "host_rows.h"
#include "hosts_dialog_fixture.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_field_picker.h"
#include "ui/kit/term_sub_tab.h"

#include <QTest>
#include <QVBoxLayout>

namespace vt::hosts_tabs_page_test {
namespace {

// Drives the page that the hosts route builds the way a user would: a test opens it in the
// fixture's window, switches tabs or clicks, and checks the dialogs and counts that follow.
// Records that must be there from the start are saved before openPage, which also makes the
// context the page is built with. Widgets catch up through the event loop, so tests drain events
// or spin before reading them.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

class HostsTabsPageTest : public test::HostsDialogTest
{
protected:
    // The query in the location picks the first tab, as in "/hosts?tab=known". A page of another
    // type fails the EXPECT and comes back as null; ASSERT is no option here, since it needs a
    // function returning void.
    HostsTabsPage *openPage(const char *location = "/hosts")
    {
        // Kept in the fixture rather than on this stack frame, so the context is still there after
        // the page is returned.
        context = std::make_unique<ShellContext>(ShellContext{services, window->catalogue, [](const QUrl &) {}});
        QWidget *page = buildAppPage(RoutePage::hosts, QUrl(s(location)), *context);
        auto *hosts = qobject_cast<HostsTabsPage *>(page);
        EXPECT_TRUE(hosts);
        auto *column = new QVBoxLayout(&window->window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(page);
        test::drainEvents(5);
        return hosts;
    }
    TermButton *button(QWidget *in, const char *name)
    {
        auto *b = in->findChild<TermButton *>(s(name));
        EXPECT_TRUE(b) << name;
        return b;
    }

    std::unique_ptr<ShellContext> context;
};

TEST_F(HostsTabsPageTest, TheHostsTabOpensTheEditorForNewAndListedHosts)
{
    HostsTabsPage *page = openPage();
    test::saveSnapshot(&window->window, s("hosts_page_empty"), window->window.size());
    page->select(HostsTabsPage::Tab::keys);
    test::drainEvents(5);
    test::saveSnapshot(&window->window, s("hosts_keys_tab_empty"), window->window.size());
    page->select(HostsTabsPage::Tab::secrets);
    test::drainEvents(5);
    test::saveSnapshot(&window->window, s("hosts_secrets_tab_empty"), window->window.size());
    page->select(HostsTabsPage::Tab::hosts);
    test::drainEvents(5);
    QTest::mouseClick(button(page, "hostsNew"), Qt::LeftButton);
    test::drainEvents(3);
    auto *editor = window->window.findChild<HostEditor *>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->titleText()->text(), s("새 호스트"));
    editor->nameInput()->setText(s("web"));
    editor->addressInput()->setText(s("10.0.0.1"));
    editor->userInput()->setText(s("root"));
    editor->save();
    // The saved host is awaited in the book, not read at once after save().
    ASSERT_TRUE(test::spinUntil([&] { return book().hosts().size() == 1; }));
    test::drainEvents(5);
    EXPECT_EQ(page->subTabs().first()->count(), 1);

    // "고치기" in the row's menu.
    auto *list = page->findChild<HostListTab *>();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->visible().size(), 1);
    test::clickRowPart(list, list->visible()[0].id, &HostRowLayout::menu);
    test::drainEvents(2);
    auto *menu = window->window.findChild<TermPickerMenu *>(s("hostRowMenu"));
    ASSERT_TRUE(menu);
    // Entries count from zero, so this picks the second one.
    menu->choose(1);
    test::drainEvents(3);
    // Looked up again because the menu opens its own editor; the title now carries the name of the
    // listed host, which tells it from the one for a new host.
    editor = window->window.findChild<HostEditor *>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->titleText()->text(), s("web 고치기"));
    test::saveSnapshot(&window->window, s("hosts_page_editor"), window->window.size());
}

TEST_F(HostsTabsPageTest, TheKnownTabOpensFromTheRouteAndTabsCountTheirEntries)
{
    KnownHost kh;
    kh.id = s("kh1");
    kh.address = s("10.0.0.1");
    test::await(book().saveKnownHost(kh));
    test::await(app->secrets->ensure(s("p-today"), s("ENV-2")));
    HostsTabsPage *page = openPage("/hosts?tab=known");
    EXPECT_EQ(page->current(), HostsTabsPage::Tab::known);
    EXPECT_TRUE(page->tabView()->findChild<KnownHostsTab *>());
    QList<std::optional<int>> counts;
    for (TermSubTab *tab : page->subTabs())
        counts << tab->count();
    // In tab order: hosts, keys, known hosts, secrets. The known host and the secret set saved
    // above give the two ones, and an empty tab counts as 0 rather than as no value.
    EXPECT_EQ(counts, (QList<std::optional<int>>{0, 0, 1, 1}));
    QTest::mouseClick(page->subTabs()[1], Qt::LeftButton);
    EXPECT_EQ(page->current(), HostsTabsPage::Tab::keys);
    EXPECT_TRUE(page->tabView()->findChild<KeysTab *>());
}

} // namespace
} // namespace vt::hosts_tabs_page_test
