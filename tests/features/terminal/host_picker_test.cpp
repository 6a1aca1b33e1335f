// The host picker: its sections as a table over a small book, then the dialog over a real host book
// (signed-in app instance on the local account service) and a real workspace with real shells.
#include "features/terminal/host_picker.h"

#include "../../ui/kit_fixture.h"
#include "../shell/shell_fixture.h"
#include "app/core/services.h"
#include "app/hosts/host_book.h"
#include "app/shell/shell_state.h"
#include "app/terminal/terminal_workspace.h"
#include "domain/ports/tab_layout_store.h"
#include "platform/terminal/pty_launcher.h"
#include "support/app_instance.h"
#include "support/async.h"
#include "support/shell_environment.h"
#include "support/snapshot.h"
#include "ui/kit/dialog_route.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace vt::host_picker_test {
namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

Host host(const char *id, const char *name, std::optional<QString> group = {}, QStringList tags = {}, int port = 22)
{
    Host h;
    h.id = s(id);
    h.name = s(name);
    h.address = s("10.0.0.") + s(id).right(1);
    h.port = port;
    h.groupId = std::move(group);
    h.tags = std::move(tags);
    return h;
}

// What the sections show: "title: name name …", "-" for this machine, "" for an untitled section.
QStringList shown(const QList<HostPickSection> &sections)
{
    QStringList out;
    for (const HostPickSection &section : sections) {
        QStringList names;
        for (const HostPick &pick : section.picks)
            names << (pick.host ? pick.host->name : s("-"));
        out << section.title + s(": ") + names.join(u' ');
    }
    return out;
}

TEST(HostPickerSections, GroupsRecentHostsAndSearches)
{
    AppLocalizationsKo l10n;
    // Hosts in the book's order; group x sits inside top group a, b is a top group.
    const QList<Host> book = {host("h1", "api", s("gb"), {s("web")}), host("h2", "cache"), host("h3", "db", s("gx")),
                              host("h4", "기기실", {}, {s("web"), s("mac")})};
    const std::map<QString, QString> paths = {{s("gb"), s("b")}, {s("gx"), s("a › x")}};
    const auto groupPath = [&](const std::optional<QString> &id) {
        return id && paths.count(*id) ? paths.at(*id) : QString();
    };
    struct Case {
        const char *search;
        QStringList recent;
        QStringList sections;
    };
    const Case cases[] = {
        // Paths in plain text order: no group first, then "a › x", then "b".
        {"", {}, {s(": -"), s("그룹 없음: cache 기기실"), s("a › x: db"), s("b: api")}},
        // Recent hosts newest first; one removed from the book is skipped.
        {"",
         {s("h3"), s("gone"), s("h1")},
         {s(": -"), s("최근: db api"), s("그룹 없음: cache 기기실"), s("a › x: db"), s("b: api")}},
        {"", {s("gone")}, {s(": -"), s("그룹 없음: cache 기기실"), s("a › x: db"), s("b: api")}},
        // "기기" keeps this machine beside the hosts whose text holds it; a tag hides it.
        {"기기", {}, {s(": - 기기실")}},
        {"이 기기", {}, {s(": -")}},
        {"#web", {s("h1")}, {s(": api 기기실")}},
        {"#WEB mac", {}, {s(": 기기실")}},
        // The group path is searchable text.
        {"x", {}, {s(": db")}},
        {"nothing-like-it", {}, {s(": ")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.search);
        EXPECT_EQ(shown(hostPickerSections(s(c.search), book, c.recent, groupPath, l10n)), c.sections);
    }
    EXPECT_EQ(shown(hostPickerSections({}, {}, {s("h1")}, groupPath, l10n)), QStringList{s(": -")});
}

// Keeps the layouts in memory.
class MemoryLayouts final : public TabLayoutStore
{
public:
    QCoro::Task<std::vector<SavedTab>> load() override { co_return std::vector<SavedTab>(); }
    QCoro::Task<> save(std::vector<SavedTab>) override { co_return; }
};

// A signed-in app instance with its host book, and a workspace over it that starts real shells.
class HostPickerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        app = std::make_unique<test::AppInstance>(service, browser, clock);
        app->startWithNewVault();
        ASSERT_TRUE(home.isValid());
        QProcessEnvironment env = test::shellEnvironment(home.path());
        launcher.emplace(clock, env);
        TerminalSessionSupport support{clock,
                                       [this](int columns, int rows, const std::optional<QString> &folder) {
                                           return launcher->start(columns, rows, folder);
                                       },
                                       l10n};
        workspace = std::make_unique<TerminalWorkspace>(*app->settings, layouts, std::move(support));
        workspace->setHosts(app->hosts.get());
        // Host panes stay unconnected here; the picker only opens their tabs.
        workspace->connectHost = [this](const std::shared_ptr<PaneLeaf> &pane, bool) { connected << *pane->hostId; };
    }

    void TearDown() override
    {
        workspace.reset();
        app.reset();
    }

    void save(const Host &h) { test::await(app->hosts->saveHost(h)); }
    void save(const HostGroup &g) { test::await(app->hosts->saveGroup(g)); }

    HostPicker *open(test::ThemedHost &window)
    {
        DialogRoute *route = pushHostPicker(&window.window, *workspace, app->hosts.get(), [this] { ++openedCalls; });
        test::drainEvents(3);
        return qobject_cast<HostPicker *>(route->dialog());
    }

    static void key(HostPicker *picker, Qt::Key k) { QTest::keyClick(picker->searchField(), k); }

    QTemporaryDir home;
    test::LocalAccountService service;
    test::FakeBrowser browser;
    test::FakeClock clock;
    AppLocalizationsKo l10n;
    std::unique_ptr<test::AppInstance> app;
    std::optional<PtyLauncher> launcher;
    MemoryLayouts layouts;
    std::unique_ptr<TerminalWorkspace> workspace;
    QStringList connected;
    int openedCalls = 0;
};

TEST_F(HostPickerTest, KeysMoveRoundTheRowsAndReturnOpensTheSelectedHost)
{
    save(host("h1", "web-1", {}, {s("web"), s("prod"), s("eu"), s("extra")}, 2222));
    save(host("h2", "web-2", {}, {s("web")}));
    test::ThemedHost window(Brightness::light, {1000, 700});
    window.show();
    HostPicker *picker = open(window);
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->searchField()->hasFocus());
    EXPECT_EQ(picker->searchField()->placeholderText(), s("호스트 찾기 · #태그…"));
    EXPECT_EQ(picker->keyHelp(), s("↑↓ 고르기 · Enter 접속 · Esc 닫기"));
    ASSERT_EQ(picker->rows().size(), 3);
    EXPECT_EQ(picker->sectionTitles(), QStringList{s("그룹 없음")});

    // Rows: this machine with its grade, then the hosts with their detail and first three tags.
    const PickRow *local = picker->rows()[0];
    EXPECT_EQ(local->name(), s("이 기기"));
    EXPECT_EQ(local->detail(), s("로컬 터미널"));
    EXPECT_EQ(local->gradeText(), s("스테이징")); // no policy for this machine yet
    EXPECT_TRUE(local->tags().isEmpty());
    EXPECT_EQ(picker->rows()[1]->detail(), s("10.0.0.1:2222"));
    EXPECT_EQ(picker->rows()[1]->tags(), (QStringList{s("web"), s("prod"), s("eu")}));
    EXPECT_EQ(picker->rows()[2]->detail(), s("10.0.0.2"));
    EXPECT_EQ(picker->rows()[2]->gradeText(), s("운영"));
    EXPECT_TRUE(picker->rows()[0]->isSelected());

    key(picker, Qt::Key_Up); // from the first: the last
    EXPECT_EQ(picker->selectedIndex(), 2);
    EXPECT_TRUE(picker->rows()[2]->isSelected());
    EXPECT_FALSE(picker->rows()[0]->isSelected());
    key(picker, Qt::Key_Down); // from the last: the first
    EXPECT_EQ(picker->selectedIndex(), 0);
    key(picker, Qt::Key_Down);
    key(picker, Qt::Key_Down);
    QTest::keyClicks(picker->searchField(), s("web")); // typing goes back to the first
    EXPECT_EQ(picker->selectedIndex(), 0);
    ASSERT_EQ(picker->rows().size(), 2);
    key(picker, Qt::Key_Down);
    EXPECT_TRUE(QFileInfo::exists(test::saveSnapshot(&window.window, s("host_picker_search_light"), {1000, 700})));

    QPointer<DialogRoute> route = DialogRoute::of(picker);
    key(picker, Qt::Key_Return);
    EXPECT_TRUE(!route || route->isClosed());
    ASSERT_EQ(workspace->tabs().size(), 1u);
    EXPECT_EQ(workspace->current()->active->hostId, s("h2"));
    EXPECT_EQ(workspace->recentHosts(), QStringList{s("h2")});
    EXPECT_EQ(connected, QStringList{s("h2")});
    EXPECT_EQ(openedCalls, 1);
}

TEST_F(HostPickerTest, SectionsFollowTheBookAndNothingOpensWithoutAPick)
{
    save(HostGroup{s("A"), s("a")});
    save(HostGroup{s("X"), s("x"), s("A")});
    save(HostGroup{s("B"), s("b")});
    save(host("h1", "api", s("B"), {s("web")}));
    save(host("h2", "cache"));
    save(host("h3", "db", s("X")));
    workspace->openHost(s("h3"));
    workspace->openHost(s("gone"));
    for (Brightness look : {Brightness::light, Brightness::dark}) {
        test::ThemedHost window(look, {1000, 700});
        window.show();
        HostPicker *picker = open(window);
        EXPECT_EQ(picker->sectionTitles(), (QStringList{s("최근"), s("그룹 없음"), s("a › x"), s("b")}));
        EXPECT_EQ(picker->rows().size(), 5);
        const QString name = look == Brightness::light ? s("host_picker_light") : s("host_picker_dark");
        EXPECT_TRUE(QFileInfo::exists(test::saveSnapshot(&window.window, name, {1000, 700})));
        DialogRoute::pop(picker);
        test::drainEvents(3);
    }

    test::ThemedHost window(Brightness::light, {1000, 700});
    window.show();
    HostPicker *picker = open(window);
    QPointer<DialogRoute> route = DialogRoute::of(picker);
    // A host deleted meanwhile leaves "최근" while the picker is open.
    test::await(app->hosts->deleteHost(s("h3")));
    EXPECT_EQ(picker->sectionTitles(), (QStringList{s("그룹 없음"), s("b")}));

    QTest::keyClicks(picker->searchField(), s("#nope"));
    EXPECT_TRUE(picker->showsNoMatch());
    EXPECT_TRUE(picker->rows().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(test::saveSnapshot(&window.window, s("host_picker_no_match_light"), {1000, 700})));
    const std::size_t tabs = workspace->tabs().size();
    key(picker, Qt::Key_Return);
    key(picker, Qt::Key_Down);
    EXPECT_FALSE(route->isClosed());
    key(picker, Qt::Key_Escape);
    test::drainEvents(3);
    EXPECT_TRUE(!route || route->isClosed());
    EXPECT_EQ(workspace->tabs().size(), tabs);
    EXPECT_EQ(openedCalls, 0);

    // Without a host book only this machine is offered; Return opens a local shell.
    auto *alone = qobject_cast<HostPicker *>(pushHostPicker(&window.window, *workspace, nullptr)->dialog());
    test::drainEvents(3);
    ASSERT_EQ(alone->rows().size(), 1);
    key(alone, Qt::Key_Return);
    EXPECT_EQ(workspace->tabs().size(), tabs + 1);
    EXPECT_FALSE(workspace->current()->active->hostId.has_value());
    EXPECT_NE(workspace->current()->active->session, nullptr);
}

// A book bigger than a batch of rows: the picker makes the first rows only, the rest as the
// selection reaches them, and the last host still opens.
TEST_F(HostPickerTest, ABigBookMakesRowsAsTheSelectionReachesThem)
{
    for (int i = 0; i < 120; ++i)
        save(host(qPrintable(QStringLiteral("h%1").arg(i, 3, 10, QLatin1Char('0'))),
                  qPrintable(QStringLiteral("web-%1").arg(i, 3, 10, QLatin1Char('0')))));
    test::ThemedHost window(Brightness::light, {1000, 700});
    window.show();
    HostPicker *picker = open(window);
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->pickCount(), 121);
    EXPECT_LT(picker->rows().size(), 121);
    key(picker, Qt::Key_Up); // from the first: the last, made on the way
    EXPECT_EQ(picker->selectedIndex(), 120);
    ASSERT_EQ(picker->rows().size(), 121);
    EXPECT_TRUE(picker->rows()[120]->isSelected());
    EXPECT_EQ(picker->rows()[120]->name(), s("web-119"));
    key(picker, Qt::Key_Return);
    EXPECT_EQ(connected, QStringList{s("h119")});
}

TEST_F(HostPickerTest, APageThatShowsTakesTheShellsRequestAndAPickMovesToTheTerminal)
{
    ShellState state;
    Services services;
    services.provide<ShellState>(s("ShellState"), &state, ProvisionForm::changeNotifying);
    services.provide<HostBook>(s("HostBook"), app->hosts.get(), ProvisionForm::changeNotifying);
    services.provide<TerminalWorkspace>(s("TerminalWorkspace"), workspace.get(), ProvisionForm::changeNotifying);
    QList<QUrl> went;
    const ShellContext context{services, l10n, [&went](const QUrl &to) { went << to; }};
    test::ThemedHost window(Brightness::light, {1000, 700});
    auto *page = new QWidget(&window.window);
    page->hide();
    openHostPickerOnRequest(page, context);
    window.show();
    const auto pickers = [&] { return window.window.findChildren<HostPicker *>().size(); };

    // Asked while another page shows: the request waits for this page.
    state.requestHostPicker();
    test::drainEvents(3);
    EXPECT_EQ(pickers(), 0);
    EXPECT_TRUE(state.hostPickerRequested());
    page->show();
    test::drainEvents(3);
    ASSERT_EQ(pickers(), 1);
    EXPECT_FALSE(state.hostPickerRequested());
    // Asked again while it is open: still one picker.
    state.requestHostPicker();
    test::drainEvents(3);
    EXPECT_EQ(pickers(), 1);

    HostPicker *picker = window.window.findChild<HostPicker *>();
    key(picker, Qt::Key_Return);
    EXPECT_EQ(went, QList<QUrl>{QUrl(s("/terminal"))});
    ASSERT_EQ(workspace->tabs().size(), 1u);
    EXPECT_TRUE(workspace->current()->active->isLocal());
}

TEST(HostPickerInTheShell, SuperTOpensThePickerOverTheTerminalPageFromAnywhere)
{
    QTemporaryDir home;
    QProcessEnvironment env = test::shellEnvironment(home.path());
    test::FakeClock clock;
    PtyLauncher launcher(clock, env);
    AppLocalizationsKo l10n;
    MemoryLayouts layouts;
    test::ShellHost host;
    TerminalSessionSupport support{clock,
                                   [&launcher](int columns, int rows, const std::optional<QString> &folder) {
                                       return launcher.start(columns, rows, folder);
                                   },
                                   l10n};
    TerminalWorkspace workspace(*host.settings, layouts, std::move(support));
    host.provideExtra = [&workspace](Services &services) {
        services.provide<TerminalWorkspace>(s("TerminalWorkspace"), &workspace, ProvisionForm::changeNotifying);
    };
    host.start();
    host.go(s("/hosts"));
    QTest::keyClick(host.shell(), Qt::Key_T, Qt::MetaModifier);
    host.settle();
    EXPECT_EQ(host.location(), s("/terminal"));
    auto *picker = host.root->findChild<HostPicker *>();
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->searchField()->hasFocus());
    EXPECT_EQ(picker->rows().size(), 1); // no host book: this machine only
    EXPECT_TRUE(QFileInfo::exists(test::saveSnapshot(host.root.get(), s("host_picker_shell"), {1280, 800})));
    QTest::keyClick(picker->searchField(), Qt::Key_Return);
    host.settle();
    EXPECT_EQ(workspace.tabs().size(), 1u);
    EXPECT_EQ(host.root->findChildren<HostPicker *>().size(), 0);
}

} // namespace
} // namespace vt::host_picker_test
