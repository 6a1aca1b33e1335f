// Host panes restored from the saved layout before the host book has loaded, as after a restart:
// their closed state, header and tab take the host's name when the book brings it and follow a
// rename, all in place; a host deleted meanwhile is named so, and its "다시 연결" says that it is
// gone instead of blaming the network. Two machines of one account on the local account service:
// `a` keeps the hosts, `b` is the one that restarts with the tabs.
#include "../shell/shell_fixture.h"
#include "app/hosts/host_book.h"
#include "app/terminal/terminal_workspace.h"
#include "domain/ports/tab_layout_store.h"
#include "features/terminal/pane_views.h"
#include "features/terminal/terminal_page.h"
#include "features/terminal/terminal_tab_bar.h"
#include "l10n/app_localizations.h"
#include "platform/terminal/pty_launcher.h"
#include "support/app_instance.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"

namespace vt::restored_host_panes_test {
namespace {

using namespace std::chrono_literals;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

class SavedLayouts final : public TabLayoutStore
{
public:
    QCoro::Task<std::vector<SavedTab>> load() override { co_return restored; }
    QCoro::Task<> save(std::vector<SavedTab>) override { co_return; }
    std::vector<SavedTab> restored;
};

class RestoredHostPanes : public test::AppInstanceTest
{
protected:
    void SetUp() override
    {
        test::AppInstanceTest::SetUp();
        a = std::make_unique<test::AppInstance>(service, browser, clock);
        a->signIn();
        recovery = a->createVault();
        a->waitRunning();
        save(s("h1"), s("web-1"));
        save(s("h2"), s("db-1"));
        test::await(a->hosts->deleteHost(s("h2")));
        ASSERT_TRUE(test::spinUntil([&] { return a->items->pendingCount() == 0 && !a->items->busy(); }));

        // The restart on `b`: the tabs come back (step 24 of the start), then the workspace
        // follows the host book (step 26), whose account is not open yet.
        b = std::make_unique<test::AppInstance>(service, browser, clock);
        layouts.restored = {SavedTab{PaneLayout::leaf(s("h1")), std::nullopt},
                            SavedTab{PaneLayout::leaf(s("h2")), std::nullopt},
                            SavedTab{PaneLayout::leaf(s("h2")), s("운영 db")}};
        launcher.emplace(clock);
        workspace = std::make_unique<TerminalWorkspace>(
            *host.settings, layouts,
            TerminalSessionSupport{clock,
                                   [this](int columns, int rows, const std::optional<QString> &folder) {
                                       return launcher->start(columns, rows, folder);
                                   },
                                   *l10n});
        test::await(workspace->restore());
        workspace->setHosts(b->hosts.get());
        host.provideExtra = [this](Services &services) {
            services.provide<TerminalWorkspace>(s("TerminalWorkspace"), workspace.get(),
                                                ProvisionForm::changeNotifying);
            services.provide<HostBook>(s("HostBook"), b->hosts.get(), ProvisionForm::changeNotifying);
        };
    }
    void TearDown() override
    {
        host.root.reset();
        if (workspace)
            test::await(workspace->disconnectAll());
        workspace.reset();
        test::AppInstanceTest::TearDown();
    }

    void save(const QString &id, const QString &name)
    {
        Host h;
        h.id = id;
        h.name = name;
        h.address = s("127.0.0.1");
        h.port = 22;
        h.username = s("alice");
        h.grade = ServerGrade::staging;
        test::await(a->hosts->saveHost(h));
    }
    std::shared_ptr<PaneLeaf> pane(std::size_t tab) const { return workspace->tabs().at(tab)->active; }
    // The closed state of the tab's pane, shown or not.
    EmptyState *closed(std::size_t tab) const
    {
        LeafView *view = page->leafView(pane(tab).get());
        return view ? view->closedState() : nullptr;
    }
    QString closedTitle(std::size_t tab) const
    {
        EmptyState *state = closed(tab);
        return state ? state->titleText()->text() : QString();
    }
    QString tabName(std::size_t tab) const
    {
        TerminalTabStrip::Tab *view = page->tabBar()->strip()->tabView(workspace->tabs().at(tab).get());
        return view ? view->shownName() : QString();
    }

    test::ShellHost host;
    std::optional<RecoveryKey> recovery;
    SavedLayouts layouts;
    std::optional<PtyLauncher> launcher;
    std::unique_ptr<AppLocalizations> l10n = lookupAppLocalizations(QLocale(QLocale::Korean));
    std::unique_ptr<TerminalWorkspace> workspace;
    TerminalPage *page = nullptr;
};

TEST_F(RestoredHostPanes, TakeTheirHostsNamesWhenTheBookLoadsAndADeletedHostSaysSo)
{
    host.start({1180, 720});
    host.go(s("/terminal"));
    page = host.root->findChild<TerminalPage *>();
    ASSERT_NE(page, nullptr);

    // Nothing is known yet: no name, and nothing counts as deleted.
    EmptyState *first = closed(0);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(closedTitle(0), s("호스트 — 닫힌 세션"));
    EXPECT_EQ(tabName(0), s("호스트"));
    EXPECT_FALSE(pane(1)->hostGone);

    b->signIn();
    ASSERT_TRUE(test::await(b->vault->openWithRecovery(*recovery)));
    b->waitRunning();
    host.settle();
    // The same views, now named; the deleted host by what it is, the named tab by its name.
    struct Shown {
        const char *title;
        const char *tab;
    } shown[] = {
        {"web-1 — 닫힌 세션", "web-1"},
        {"지워진 호스트 — 닫힌 세션", "지워진 호스트"},
        {"지워진 호스트 — 닫힌 세션", "운영 db"},
    };
    for (std::size_t i = 0; i < std::size(shown); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(closedTitle(i), s(shown[i].title));
        EXPECT_EQ(tabName(i), s(shown[i].tab));
    }
    EXPECT_EQ(closed(0), first);
    EXPECT_EQ(first->accessibleName(), s("web-1 — 닫힌 세션"));
    EXPECT_EQ(pane(0)->grade(), ServerGrade::staging);

    // Renamed on the other machine: the name follows; deleted there too: the last name stays.
    save(s("h1"), s("web-2"));
    ASSERT_TRUE(test::spinUntil([&] { return closedTitle(0) == s("web-2 — 닫힌 세션"); }))
        << closedTitle(0).toStdString();
    EXPECT_EQ(tabName(0), s("web-2"));
    EXPECT_EQ(closed(0), first);
    test::await(a->hosts->deleteHost(s("h1")));
    ASSERT_TRUE(test::spinUntil([&] { return pane(0)->hostGone; }));
    host.settle();
    EXPECT_EQ(closedTitle(0), s("web-2 — 닫힌 세션"));

    // "다시 연결" of the deleted host: the banner says so, and no connect log stands frozen.
    workspace->selectTab(workspace->tabs()[1]);
    host.settle();
    auto *reconnect = qobject_cast<TermButton *>(closed(1)->action());
    ASSERT_NE(reconnect, nullptr);
    QTest::mouseClick(reconnect, Qt::LeftButton);
    host.settle();
    clock.advance(300ms);
    ASSERT_TRUE(test::spinUntil([&] { return pane(1)->session && pane(1)->session->state() == SessionState::ended; }));
    host.settle();
    SessionView *view = page->sessionView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(pane(1)->session->failure(), SshFailure::unreachable);
    EXPECT_TRUE(view->endedBanner()->isVisible());
    EXPECT_EQ(view->endedText(), s("이 호스트는 지워졌어요 · 이력에서 되살리면 다시 연결할 수 있어요"));
    EXPECT_FALSE(view->frozenLayer()->isVisible());
}

} // namespace
} // namespace vt::restored_host_panes_test
