// The workspace of a signed-in instance with its vault open: what a person's and an agent's panes
// write to the work log and the output recorder.
#include "app/terminal/terminal_workspace.h"
#include "domain/ports/tab_layout_store.h"
#include "l10n/app_localizations.h"
#include "platform/terminal/pty_launcher.h"
#include "support/app_instance.h"
#include "support/qt_printers.h"

#include <QFile>
#include <QProcessEnvironment>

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
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    env.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/sh"));
    PtyLauncher launcher(clock, env);
    const std::unique_ptr<AppLocalizations> l10n = lookupAppLocalizations(QLocale(QLocale::Korean));
    NoLayouts layouts;
    TerminalWorkspace workspace(
        *a->foundation.settings, layouts,
        TerminalSessionSupport{clock,
                               [&launcher](int columns, int rows, const std::optional<QString> &folder) {
                                   return launcher.start(columns, rows, folder);
                               },
                               *l10n});
    workspace.logs = a->logs.get();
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
    EXPECT_EQ(logged[0].hostName, QStringLiteral("이 맥"));
    EXPECT_EQ(logged[0].sessionId, record);

    const OutputReplay replay = test::await(a->recorder->read(record));
    ASSERT_TRUE(replay.meta);
    EXPECT_EQ(replay.meta->hostId, QStringLiteral("local"));
    EXPECT_EQ(replay.meta->hostName, QStringLiteral("이 맥"));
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

} // namespace
} // namespace vt::workspace_recording_test
