// The terminal workspace over real shells in real pseudo-terminals, a real layout table, and a fake
// clock for the shells' start and the agent-input mark.
#include "app/terminal/terminal_workspace.h"

#include "app/settings/app_settings.h"
#include "data/local/json_settings_store.h"
#include "data/local/local_database.h"
#include "data/local/sql_tab_layout_store.h"
#include "domain/terminal/terminal_text.h"
#include "l10n/app_localizations.h"
#include "platform/terminal/pty_launcher.h"
#include "platform/terminal/terminal_emulator.h"
#include "support/async.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"
#include "support/shell_environment.h"
#include "support/sqlite_cli.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace vt::terminal_workspace_test {
namespace {

using namespace std::chrono_literals;

// Keeps the saved layouts in memory; the first `failures` saves fail.
class MemoryLayouts final : public TabLayoutStore
{
public:
    QCoro::Task<std::vector<SavedTab>> load() override { co_return saved; }
    QCoro::Task<> save(std::vector<SavedTab> tabs) override
    {
        // Counted before the failure check, so a save that throws is counted too. With one failure
        // set, two attempts give `saves` 2 but store tabs just once.
        ++saves;
        if (failures > 0) {
            --failures;
            throw std::runtime_error("disk full");
        }
        // Reached when no failure is due, so a failed save leaves the tabs of the last good one in
        // place.
        saved = std::move(tabs);
        co_return;
    }
    std::vector<SavedTab> saved;
    int saves = 0;
    int failures = 0;
};

// Builds the real parts around a workspace in a temporary folder. Tests pass a store to
// `workspace()`, call `letShellsStart()` before they type into a shell, and await `pendingSave()`
// before they look at what was saved.
class TerminalWorkspaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("home")));
        // The folder must exist by now: `canonicalFilePath()` returns an empty string for a
        // missing path. It also resolves symbolic links on the way to the temporary folder.
        const QString home = QFileInfo(dir.filePath(QStringLiteral("home"))).canonicalFilePath();
        // An empty startup file is enough for a zsh that uses this home: without one, an
        // interactive zsh may begin its new-user setup and take the typed lines as answers.
        QFile rc(home + QStringLiteral("/.zshrc"));
        ASSERT_TRUE(rc.open(QIODevice::WriteOnly));
        rc.close();
        QProcessEnvironment env = test::shellEnvironment(home);
        launcher.emplace(clock, env);
        settingsStore.emplace(dir.filePath(QStringLiteral("settings.json")));
        settings.emplace(*settingsStore);
        test::await(settings->load());
        // The grade test at the end sets a machine grade under this same id, which is how it comes
        // to apply to local panes.
        settings->setDeviceId(QStringLiteral("dev-1"));
    }

    void TearDown() override
    {
        // Workspaces go first because they were built on the store, which is built on the database
        // closed next. `db` is empty in tests that use MemoryLayouts, so there is nothing to close
        // then.
        workspaces.clear();
        if (db) {
            test::await(db->close());
        }
    }

    // Each call adds another workspace beside the earlier ones. The vector holds pointers, so a
    // reference returned earlier stays valid when the vector grows.
    TerminalWorkspace &workspace(TabLayoutStore &store)
    {
        TerminalSessionSupport support{clock,
                                       [this](int columns, int rows, const std::optional<QString> &folder) {
                                           return launcher->start(columns, rows, folder);
                                       },
                                       *l10n};
        workspaces.push_back(std::make_unique<TerminalWorkspace>(*settings, store, std::move(support)));
        return *workspaces.back();
    }

    // Opens the database at the first call and returns the same store afterwards, so a second
    // workspace reads what the first one wrote.
    SqlTabLayoutStore &sqlStore()
    {
        if (!db) {
            db.emplace(dir.filePath(QStringLiteral("velmar_term.sqlite")));
            test::await(db->open());
            sql.emplace(*db);
        }
        return *sql;
    }

    // Shells start at the first resize or 300 ms after the session starts.
    void letShellsStart() { clock.advance(300ms); }

    // Writes straight to the shell's process, past the workspace. The newline ends the line, so
    // the shell runs it.
    static void type(const std::shared_ptr<PaneLeaf> &pane, const QString &line)
    {
        pane->session->process()->write(line + u'\n');
    }

    // Typed lines are echoed: a text that the command spells apart ("ra''ng") shows only as output.
    static bool screenHas(const std::shared_ptr<PaneLeaf> &pane, const QString &text)
    {
        // The shell is a real process and answers in real time, which the fake clock does not
        // move, so this has to wait for the output.
        return test::spinUntil([&] { return pane->session->screenText().contains(text); });
    }

    // Members are destroyed in reverse order: workspaces first, then the stores and settings they
    // use, and the clock last. A new member belongs after whatever it refers to.
    test::FakeClock clock;
    std::unique_ptr<AppLocalizations> l10n = lookupAppLocalizations(QLocale(QLocale::Korean));
    QTemporaryDir dir;
    std::optional<PtyLauncher> launcher;
    std::optional<JsonSettingsStore> settingsStore;
    std::optional<AppSettings> settings;
    std::optional<LocalDatabase> db;
    std::optional<SqlTabLayoutStore> sql;
    std::vector<std::unique_ptr<TerminalWorkspace>> workspaces;
};

TEST_F(TerminalWorkspaceTest, TheLayoutComesBackAfterARestartWithoutSessions)
{
    TerminalWorkspace &first = workspace(sqlStore());
    first.openLocal();
    first.split(SplitAxis::right);
    first.split(SplitAxis::down);
    TerminalTab *tab = first.current();
    // The root is the first split, to the right; the second split sits inside it. So 0.3 is the
    // outer ratio, read back from the root after the restore.
    first.setRatio(*tab->root->asSplit(), 0.3);
    first.saveLayout(); // what the end of a ratio drag does
    first.renameTab(first.tabs().front(), QStringLiteral("  db "));
    first.openLocal();
    ASSERT_EQ(first.tabs().size(), 2u);
    // Pane and tab ids share one counter: the first pane is 1, its tab 2.
    EXPECT_EQ(first.tabs()[0]->id, QStringLiteral("tab-2"));
    EXPECT_EQ(first.tabs()[0]->leaves()[0]->sessionId, QStringLiteral("pane-1"));
    // Snapshots of the live tabs, to compare value by value with what the second workspace
    // restores.
    std::vector<SavedTab> before;
    for (const auto &t : first.tabs())
        before.push_back(t->saved());
    // Saving is asynchronous. The rows are read from outside through the sqlite command line, so
    // the write must have finished.
    test::await(first.pendingSave());
    EXPECT_EQ(test::sqliteCli(dir.filePath(QStringLiteral("velmar_term.sqlite")),
                                           QStringLiteral("select count(*) from open_tabs;")),
                              QStringList{QStringLiteral("2")});
    // Three panes in the first tab and one in the second. The clock has not moved, so a session
    // counts as running before its shell's start delay is over.
    EXPECT_EQ(first.runningSessionCount(), 4);

    TerminalWorkspace &second = workspace(sqlStore());
    // Attached before the restore, to show that bringing back two tabs sends one notification, not
    // one per tab.
    QSignalSpy changes(&second, &TerminalWorkspace::changed);
    test::await(second.restore());
    EXPECT_EQ(changes.count(), 1);
    ASSERT_EQ(second.tabs().size(), 2u);
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(second.tabs()[i]->saved(), before[i]);
    EXPECT_EQ(second.tabs()[0]->name, QStringLiteral("db"));
    EXPECT_EQ(std::get<SplitLayout>(second.tabs()[0]->saved().root.node).ratio, 0.3);
    // The first workspace had its second tab selected when it saved. The selection is not carried
    // over: a restore selects the first tab and that tab's first pane.
    EXPECT_EQ(second.current(), second.tabs()[0].get());
    EXPECT_EQ(second.current()->active, second.tabs()[0]->leaves()[0]);
    EXPECT_EQ(second.runningSessionCount(), 0);
    for (const auto &pane : second.panes())
        EXPECT_EQ(pane->session, nullptr);
}

TEST_F(TerminalWorkspaceTest, HostsAreRememberedNewestFirstAndUnknownHostsCountAsProduction)
{
    MemoryLayouts store;
    TerminalWorkspace &w = workspace(store);
    int hostConnects = 0;
    // Stands in for the connection to the host, so no network is needed. Opening a host by hand
    // must ask for it with `notify` false.
    w.connectHost = [&](const std::shared_ptr<PaneLeaf> &, bool notify) {
        EXPECT_FALSE(notify);
        ++hostConnects;
    };
    // Nine hosts go in and eight are kept: h1, the oldest, drops out.
    for (int i = 1; i <= 9; ++i)
        w.openHost(QStringLiteral("h%1").arg(i));
    EXPECT_EQ(w.recentHosts(),
              (QStringList{QStringLiteral("h9"),
                  QStringLiteral("h8"), QStringLiteral("h7"), QStringLiteral("h6"), QStringLiteral("h5"),
                                                                                        QStringLiteral("h4"),
                                                                                            QStringLiteral("h3"),
                                                                                                QStringLiteral("h2")}));
    // A host already in the list moves to the front instead of being added twice: h5, h9, h8, h7,
    // h6, h4, h3, h2, still eight.
    w.openHost(QStringLiteral("h5"));
    EXPECT_EQ(w.recentHosts().front(), QStringLiteral("h5"));
    EXPECT_EQ(w.recentHosts().count(QStringLiteral("h5")), 1);
    EXPECT_EQ(w.recentHosts().size(), 8);
    // Nine first openings plus h5 again. A repeated host gets a new tab and a new connection; the
    // existing tab is not reused.
    EXPECT_EQ(hostConnects, 10);
    EXPECT_EQ(w.tabs().size(), 10u);
    EXPECT_EQ(w.current(), w.tabs().back().get());
    EXPECT_EQ(w.current()->active->grade(), ServerGrade::production);
}

TEST_F(TerminalWorkspaceTest, AnAgentsPaneLeavesThePersonsTabSelected)
{
    MemoryLayouts store;
    TerminalWorkspace &w = workspace(store);
    // There is no tab yet, so the agent's pane becomes the current one and has no news to mark.
    const std::shared_ptr<PaneLeaf> alone = w.openForAi(QStringLiteral("ai-1"), false, std::nullopt, true);
    EXPECT_EQ(w.current()->active, alone);
    EXPECT_FALSE(w.current()->hasNews);
    EXPECT_EQ(alone->inputHolder, std::nullopt);
    EXPECT_FALSE(alone->viaAiAccount); // no host, no AI account

    w.openLocal();
    TerminalTab *person = w.current();
    // Now a person's tab is selected, so the agent's tab opens behind it and is marked as news.
    // The second argument, true here, gives the agent the input from the start.
    const std::shared_ptr<PaneLeaf> held = w.openForAi(QStringLiteral("ai-1"), true, QStringLiteral("h1"), true);
    EXPECT_EQ(w.current(), person);
    EXPECT_TRUE(w.tabOf(held.get())->hasNews);
    EXPECT_EQ(held->openedByAi, QStringLiteral("ai-1"));
    EXPECT_EQ(held->inputHolder, QStringLiteral("ai-1"));
    EXPECT_TRUE(held->viaAiAccount);
    // The agent opened h1, yet the list stays empty: it holds the hosts a person opened.
    EXPECT_TRUE(w.recentHosts().isEmpty());
}

TEST_F(TerminalWorkspaceTest, ClosingPanesAndTabsMovesFocusAndSelection)
{
    MemoryLayouts store;
    TerminalWorkspace &w = workspace(store);
    w.openLocal();
    const std::shared_ptr<PaneLeaf> a = w.current()->active;
    w.split(SplitAxis::right);
    const std::shared_ptr<PaneLeaf> b = w.current()->active;
    w.focus(a);
    w.split(SplitAxis::down);
    const std::shared_ptr<PaneLeaf> c = w.current()->active;
    TerminalTab *tab = w.current();
    // The tree is now (a over c) beside b. Holding the left split lets the test check that this
    // very node becomes the root once b is gone.
    std::shared_ptr<PaneNode> left = tab->root->asSplit()->first;
    ASSERT_EQ(left->leaves(), (std::vector<std::shared_ptr<PaneLeaf>>{a, c}));
    w.focus(b);

    test::await(w.closePane(b));
    EXPECT_EQ(tab->root, left);
    // Focus goes to the first pane of the remaining side, not to c, although c was active more
    // recently than a.
    EXPECT_EQ(tab->active, a);
    EXPECT_EQ(b->session, nullptr);

    w.openLocal();
    w.openLocal();
    ASSERT_EQ(w.tabs().size(), 3u);
    // A shared copy, because the tab's index changes when its neighbour closes.
    const auto third = w.tabs()[2];
    w.selectTab(w.tabs()[1]);
    // The selected middle tab closes and the one that slides into index 1 is selected. When that
    // one closes as the last in the row, selection falls back to index 0.
    test::await(w.closeTab(w.tabs()[1]));
    EXPECT_EQ(w.current(), third.get());
    test::await(w.closeTab(w.tabs()[1]));
    EXPECT_EQ(w.current(), w.tabs()[0].get());

    // The last pane of the last tab closes the tab.
    test::await(w.closePane(c));
    test::await(w.closePane(a));
    EXPECT_TRUE(w.tabs().empty());
    EXPECT_EQ(w.current(), nullptr);
    test::await(w.pendingSave());
    EXPECT_TRUE(store.saved.empty());
    EXPECT_EQ(w.runningSessionCount(), 0);
}

TEST_F(TerminalWorkspaceTest, BellsOutputAndEndsMarkBackgroundTabsAndTheBellSettingActsInTheActiveOne)
{
    MemoryLayouts store;
    TerminalWorkspace &w = workspace(store);
    int sounds = 0;
    w.onBellSound = [&] { ++sounds; };
    // Base for the later copies, so each step changes the bell alone.
    TerminalPrefs prefs = settings->terminal();
    // With the bell off, the background tab must still get its mark: the setting governs the
    // active tab.
    settings->setTerminal(prefs.copyWith({.bell = TerminalBell::off}));
    w.openLocal();
    const auto background = w.tabs()[0];
    const std::shared_ptr<PaneLeaf> bg = background->active;
    w.openLocal();
    const std::shared_ptr<PaneLeaf> fg = w.current()->active;
    letShellsStart();

    // The shell receives `\a` as two characters and printf turns them into the bell, so the echoed
    // command line does not ring by itself.
    type(bg, QStringLiteral("printf '\\a'"));
    ASSERT_TRUE(test::spinUntil([&] { return background->hasBell; }));
    EXPECT_TRUE(background->hasNews);
    w.selectTab(background);
    EXPECT_FALSE(background->hasBell || background->hasNews || background->hasEnded);

    // `bg`'s tab is now the active one.
    settings->setTerminal(prefs.copyWith({.bell = TerminalBell::flash}));
    // The bell is printed before the text, so once "rang" is on the screen the bell has been
    // handled and can be counted without a further wait.
    type(bg, QStringLiteral("printf '\\a'; echo ra''ng"));
    ASSERT_TRUE(screenHas(bg, QStringLiteral("rang")));
    // Two bells have rung in this pane, but the one that rang in the background did not count.
    EXPECT_EQ(bg->session->bellCount(), 1);
    settings->setTerminal(prefs.copyWith({.bell = TerminalBell::sound}));
    type(bg, QStringLiteral("printf '\\a'; echo aga''in"));
    ASSERT_TRUE(screenHas(bg, QStringLiteral("again")));
    EXPECT_EQ(sounds, 1);
    // Sound replaces the flash: the callback ran once and the count stayed at 1.
    EXPECT_EQ(bg->session->bellCount(), 1);

    // Selecting the other tab put this one in the background, so the end of its shell leaves a
    // mark there.
    type(fg, QStringLiteral("exit"));
    const TerminalTab *other = w.tabOf(fg.get());
    ASSERT_TRUE(test::spinUntil([&] { return other->hasEnded; }));
    EXPECT_EQ(w.runningSessionCount(), 1);
}

TEST_F(TerminalWorkspaceTest, DisconnectAllKeepsThePanesAndSavesNothing)
{
    MemoryLayouts store;
    TerminalWorkspace &w = workspace(store);
    w.openLocal();
    w.split(SplitAxis::down);
    letShellsStart();
    // Opening and splitting save the layout. Those saves must be over before the count is taken,
    // or they would look like saves made by the disconnect.
    test::await(w.pendingSave());
    const int saves = store.saves;
    test::await(w.disconnectAll());
    EXPECT_EQ(w.runningSessionCount(), 0);
    EXPECT_EQ(w.panes().size(), 2u);
    for (const auto &pane : w.panes())
        EXPECT_EQ(pane->session, nullptr);
    test::await(w.pendingSave());
    EXPECT_EQ(store.saves, saves);
}

TEST_F(TerminalWorkspaceTest, AFailedSaveIsLoggedAndTheNextOneStillRuns)
{
    MemoryLayouts store;
    store.failures = 1;
    TerminalWorkspace &w = workspace(store);
    test::LogCapture log;
    // This triggers the save that throws; the rename triggers the second one, which succeeds.
    // Awaiting `pendingSave()` below does not pass the error on.
    w.openLocal();
    w.renameTab(w.tabs()[0], QStringLiteral("x"));
    test::await(w.pendingSave());
    EXPECT_EQ(store.saves, 2);
    ASSERT_EQ(store.saved.size(), 1u);
    EXPECT_EQ(store.saved[0].name, QStringLiteral("x"));
    EXPECT_FALSE(log.lines().filter(QStringLiteral("탭 자리 저장 실패: ")).isEmpty());
    // Renaming to the same trimmed name saves nothing; an empty name clears it.
    w.renameTab(w.tabs()[0], QStringLiteral(" x "));
    w.renameTab(w.tabs()[0], QStringLiteral("  "));
    test::await(w.pendingSave());
    // Two saves from before plus the one that clears the name; " x " added none.
    EXPECT_EQ(store.saves, 3);
    EXPECT_EQ(store.saved[0].name, std::nullopt);
}

TEST_F(TerminalWorkspaceTest, InputGoesToAgentsOnTheirOwnPanesAndMovesByTakeOverAndGiveBack)
{
    MemoryLayouts store;
    TerminalWorkspace &w = workspace(store);
    int hostConnects = 0;
    w.connectHost = [&](const std::shared_ptr<PaneLeaf> &, bool) { ++hostConnects; };
    const auto own = w.openForAi(QStringLiteral("ai-1"), false, std::nullopt, false);
    const auto ownHost = w.openForAi(QStringLiteral("ai-1"), false, QStringLiteral("h1"), false);
    const auto other = w.openForAi(QStringLiteral("ai-2"), false, std::nullopt, false);
    const auto held = w.openForAi(QStringLiteral("ai-1"), true, std::nullopt, false);
    // Puts a third agent in possession, to show that a grant does not take input away from a
    // current holder.
    held->inputHolder = QStringLiteral("ai-3");
    w.openLocal();
    const auto person = w.current()->active;
    letShellsStart(); // so that no shell's start falls in the counts below

    // Only `own` meets all the conditions: opened by ai-1, on the local machine, and held by
    // nobody. Each other pane misses one: `ownHost` is on h1, `other` belongs to ai-2, `held` has
    // a holder, and a person opened the last.
    w.grantInput(QStringLiteral("ai-1"), {QStringLiteral("local")});
    EXPECT_EQ(own->inputHolder, QStringLiteral("ai-1"));
    EXPECT_EQ(ownHost->inputHolder, std::nullopt);
    EXPECT_EQ(other->inputHolder, std::nullopt);
    EXPECT_EQ(held->inputHolder, QStringLiteral("ai-3"));
    EXPECT_EQ(person->inputHolder, std::nullopt);

    w.humanTried(own);
    EXPECT_TRUE(own->humanTriedAt.has_value());
    // Taking over moves the agent from `inputHolder` to `heldBack` and clears the mark of the
    // person's attempt. Giving back restores the agent from `heldBack`, so the two calls undo each
    // other.
    w.takeOver(own);
    EXPECT_EQ(own->inputHolder, std::nullopt);
    EXPECT_EQ(own->heldBack, QStringLiteral("ai-1"));
    EXPECT_FALSE(own->humanTriedAt.has_value());
    w.giveBack(own);
    EXPECT_EQ(own->inputHolder, QStringLiteral("ai-1"));
    EXPECT_EQ(own->heldBack, std::nullopt);

    // The shells go, so that only the workspace's own notifications are counted below.
    test::await(w.disconnectAll());
    QSignalSpy changes(&w, &TerminalWorkspace::changed);
    w.setVisibleTo(person, QStringLiteral("ai-2"), true);
    // The same value again changes nothing and must not notify.
    w.setVisibleTo(person, QStringLiteral("ai-2"), true);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(person->visibleTo.contains(QStringLiteral("ai-2")));

    changes.clear();
    w.markAiInput(own);
    EXPECT_EQ(own->aiTypedAt, clock.now());
    EXPECT_EQ(changes.count(), 1);
    // The mark lasts 3000 ms. One notification comes when it is set and one when it runs out, so
    // at 2999 ms the count is still 1.
    clock.advance(2999ms);
    EXPECT_EQ(changes.count(), 1);
    clock.advance(1ms);
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(TerminalWorkspaceTest, ScrollbackAndThisMachinesGradeFollowTheSettings)
{
    MemoryLayouts store;
    TerminalWorkspace &w = workspace(store);
    w.openLocal();
    w.split(SplitAxis::right);
    letShellsStart();
    const auto pane = w.current()->active;
    // Set while the shells are running, to show that the limit reaches open sessions and not just
    // new ones.
    settings->setTerminal(settings->terminal().copyWith({.scrollback = 1000}));
    EXPECT_EQ(w.scrollback(), 1000);
    // Prints far more than 1000 lines. "done" comes last, so the whole output has been through the
    // terminal when the scrollback is measured.
    type(pane, QStringLiteral("seq 5000; echo do''ne"));
    ASSERT_TRUE(screenHas(pane, QStringLiteral("done")));
    EXPECT_LE(pane->session->terminal().scrollbackCount(), 1000);

    QSignalSpy changes(&w, &TerminalWorkspace::changed);
    settings->setAi(settings->ai().withMachineGrade(QStringLiteral("dev-1"), ServerGrade::development));
    // One settings change gives one notification, although two panes take the new grade.
    EXPECT_EQ(changes.count(), 1);
    for (const auto &leaf : w.panes()) {
        EXPECT_EQ(leaf->localGrade, ServerGrade::development);
        EXPECT_EQ(leaf->grade(), ServerGrade::development);
    }
}

} // namespace
} // namespace vt::terminal_workspace_test
