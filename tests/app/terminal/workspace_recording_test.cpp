// The workspace of a signed-in instance with its vault open: what a person's and an agent's panes
// write to the work log and the output recorder.
#include "app/terminal/terminal_workspace.h"
#include "domain/ports/tab_layout_store.h"
#include "l10n/app_localizations.h"
#include "platform/terminal/pty_launcher.h"
#include "support/app_instance.h"
#include "support/qt_printers.h"
#include "support/shell_environment.h"

#include <QFile>
#include <QProcessEnvironment>

#include <optional>

namespace vt::workspace_recording_test {
namespace {

using namespace std::chrono_literals;

// Opens nothing: only the shape of the layout matters here.
class NoLayouts final : public TabLayoutStore
{
public:
    QCoro::Task<std::vector<SavedTab>> load() override { co_return std::vector<SavedTab>{}; }
    QCoro::Task<> save(std::vector<SavedTab>) override { co_return; }
};

// A workspace over real /bin/sh shells started in `home`, writing to the instance's work log.
struct Shells {
    Shells(test::AppInstance &a, test::FakeClock &clock, const QString &home)
        : launcher(clock, test::shellEnvironment(home))
        , workspace(*a.foundation.settings, layouts,
                    TerminalSessionSupport{clock,
                                           [this](int columns, int rows, const std::optional<QString> &folder) {
                                               return launcher.start(columns, rows, folder);
                                           },
                                           *l10n})
    {
        workspace.logs = a.logs.get();
    }
    PtyLauncher launcher;
    const std::unique_ptr<AppLocalizations> l10n = lookupAppLocalizations(QLocale(QLocale::Korean));
    NoLayouts layouts;
    TerminalWorkspace workspace;
};

class WorkspaceRecordingTest : public test::AppInstanceTest
{
protected:
    std::vector<WorkLogEvent> events()
    {
        test::await(a->logs->syncNow());
        return test::await(a->logs->events(50)).events;
    }
};

TEST_F(WorkspaceRecordingTest, PersonsSessionsAreLoggedAndRecordedAndAgentsAreNamedInTheirRecording)
{
    a = std::make_unique<test::AppInstance>(service, browser, clock);
    a->signIn();
    a->createVault();
    a->waitRunning();

    QTemporaryDir home;
    QFile rc(home.filePath(QStringLiteral(".zshrc")));
    ASSERT_TRUE(rc.open(QIODevice::WriteOnly));
    rc.close();
    Shells shells(*a, clock, home.path());
    TerminalWorkspace &workspace = shells.workspace;
    workspace.recorder = a->recorder.get();
    workspace.deviceName = QStringLiteral("dev box");
    workspace.aiNameOf = [](const QString &id) {
        return id == u"ai-1" ? std::optional<QString>(QStringLiteral("Claude")) : std::nullopt;
    };

    workspace.openLocal();
    const std::shared_ptr<PaneLeaf> mine = workspace.current()->active;
    const QString record = mine->session->recordId();
    const std::shared_ptr<PaneLeaf> named = workspace.openForAi(QStringLiteral("ai-1"), false, std::nullopt, false);
    const std::shared_ptr<PaneLeaf> unnamed = workspace.openForAi(QStringLiteral("ai-2"), false, std::nullopt, false);

    std::vector<WorkLogEvent> logged = events();
    ASSERT_EQ(logged.size(), 1u); // agents' openings are logged by their tools
    EXPECT_EQ(logged[0].type, WorkLogType::sessionOpen);
    EXPECT_EQ(logged[0].actor, WorkLogActor::person());
    EXPECT_EQ(logged[0].hostId, QStringLiteral("local"));
    EXPECT_EQ(logged[0].hostName, QStringLiteral("이 기기"));
    EXPECT_EQ(logged[0].sessionId, record);

    const OutputReplay replay = test::await(a->recorder->read(record));
    ASSERT_TRUE(replay.meta);
    EXPECT_EQ(replay.meta->hostId, QStringLiteral("local"));
    EXPECT_EQ(replay.meta->hostName, QStringLiteral("이 기기"));
    EXPECT_EQ(replay.meta->openedBy, WorkLogActor::person());
    EXPECT_EQ(replay.meta->deviceName, QStringLiteral("dev box"));
    EXPECT_EQ(test::await(a->recorder->read(named->session->recordId())).meta->openedBy,
              WorkLogActor::ai(QStringLiteral("ai-1"), QStringLiteral("Claude")));
    EXPECT_EQ(test::await(a->recorder->read(unnamed->session->recordId())).meta->openedBy,
              WorkLogActor::ai(QStringLiteral("ai-2"), QStringLiteral("AI")));

    test::await(workspace.closePane(mine));
    test::await(workspace.closePane(named, true));
    logged = events();
    ASSERT_EQ(logged.size(), 2u);
    const auto close = std::find_if(logged.begin(), logged.end(),
                                    [](const WorkLogEvent &e) { return e.type == WorkLogType::sessionClose; });
    ASSERT_NE(close, logged.end());
    EXPECT_EQ(close->sessionId, record);
    // The recorder seals the end off the UI thread.
    EXPECT_TRUE(test::spinUntil([&] { return test::await(a->recorder->read(record)).endedAt.has_value(); }));
    test::await(workspace.disconnectAll());
    EXPECT_EQ(events().size(), 2u);
}

TEST_F(WorkspaceRecordingTest, TakingOverAndGivingBackAreLoggedOnlyWhenTheyMoveTheInput)
{
    a = std::make_unique<test::AppInstance>(service, browser, clock);
    a->signIn();
    a->createVault();
    a->waitRunning();
    QTemporaryDir home;
    Shells shells(*a, clock, home.path());
    TerminalWorkspace &workspace = shells.workspace;
    const std::shared_ptr<PaneLeaf> pane = workspace.openForAi(QStringLiteral("ai-1"), true, std::nullopt, false);

    workspace.takeOver(pane);
    workspace.takeOver(pane); // nobody but the person holds it now
    EXPECT_EQ(pane->heldBack, QStringLiteral("ai-1"));
    workspace.giveBack(pane);
    workspace.giveBack(pane); // nothing held back any more
    EXPECT_EQ(pane->inputHolder, QStringLiteral("ai-1"));

    std::vector<WorkLogEvent> logged = events();
    ASSERT_EQ(logged.size(), 2u);
    const auto typed = [&](WorkLogType type) {
        return std::count_if(logged.begin(), logged.end(), [type](const WorkLogEvent &e) { return e.type == type; });
    };
    EXPECT_EQ(typed(WorkLogType::takeover), 1);
    EXPECT_EQ(typed(WorkLogType::giveback), 1);
    for (const WorkLogEvent &entry : logged) {
        EXPECT_EQ(entry.actor, WorkLogActor::person());
        EXPECT_EQ(entry.hostId, QStringLiteral("local"));
        EXPECT_EQ(entry.hostName, QStringLiteral("이 기기"));
        EXPECT_EQ(entry.sessionId, pane->session->recordId());
    }
    test::await(workspace.disconnectAll());
}

// A tab whose shells are still closing when the workspace goes: every pane's close is written at
// once, and the shells left end with the tab without the workspace.
TEST_F(WorkspaceRecordingTest, ATabClosingAsTheWorkspaceGoesLogsEveryPaneAndEndsItsShells)
{
    a = std::make_unique<test::AppInstance>(service, browser, clock);
    a->signIn();
    a->createVault();
    a->waitRunning();
    QTemporaryDir home;
    std::optional<Shells> shells(std::in_place, *a, clock, home.path());
    TerminalWorkspace &workspace = shells->workspace;
    workspace.openLocal();
    workspace.split(SplitAxis::right);
    clock.advance(300ms); // the shells start
    std::weak_ptr<TerminalSession> second;
    {
        const std::vector<std::shared_ptr<PaneLeaf>> panes = workspace.current()->leaves();
        ASSERT_EQ(panes.size(), 2u);
        for (const std::shared_ptr<PaneLeaf> &pane : panes)
            ASSERT_TRUE(test::spinUntil([&] { return pane->session->process() != nullptr; }));
        second = panes[1]->session;
    }

    {
        // The task holds the closing's frame, and with it the tab, until it goes.
        QCoro::Task<> closing = workspace.closeTab(workspace.tabs()[0]);
        shells.reset();
        test::await(std::move(closing));
    }

    const std::vector<WorkLogEvent> logged = events();
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                            [](const WorkLogEvent &e) { return e.type == WorkLogType::sessionClose; }),
              2);
    EXPECT_TRUE(test::spinUntil([&] { return second.expired(); }));
}

} // namespace
} // namespace vt::workspace_recording_test
