// The AI sessions bridge over a workspace of real shells in real pseudo-terminals, with a fake
// clock for the shells' start. Host panes are covered with the real sshd in host_connection_test.
#include "app/terminal/workspace_ai_sessions.h"

#include "app/settings/app_settings.h"
#include "app/terminal/terminal_workspace.h"
#include "data/local/json_settings_store.h"
#include "domain/ports/command_channel.h"
#include "domain/ports/tab_layout_store.h"
#include "domain/terminal/output_log.h"
#include "l10n/app_localizations.h"
#include "platform/terminal/pty_launcher.h"
#include "support/async.h"
#include "support/fake_clock.h"
#include "support/shell_environment.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vt::workspace_ai_sessions_test {
namespace {

using namespace std::chrono_literals;

// Layout store that returns whatever a test put in `saved` and drops each save, so the workspace's
// own saves cannot change what a later load returns.
class FixedLayouts final : public TabLayoutStore
{
public:
    QCoro::Task<std::vector<SavedTab>> load() override { co_return saved; }
    QCoro::Task<> save(std::vector<SavedTab>) override { co_return; }
    std::vector<SavedTab> saved;
};

// Fixture wiring the bridge to a workspace of local shells. Member order matters: the workspace is
// built on references to the clock, settings, layouts, localizations and launcher, and the bridge
// on the workspace, so each is declared after what it uses and destroyed before it.
class WorkspaceAiSessionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The folder must exist before the next step, because canonicalFilePath() returns an empty
        // string for a missing path.
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("home")));
        QProcessEnvironment env =
            test::shellEnvironment(QFileInfo(dir.filePath(QStringLiteral("home"))).canonicalFilePath());
        launcher.emplace(clock, env);
        settingsStore.emplace(dir.filePath(QStringLiteral("settings.json")));
        settings.emplace(*settingsStore);
        test::await(settings->load());
        // The start callback looks up `launcher` through the fixture at each call, so the launcher
        // has to stay in place as long as the workspace can start shells.
        workspace = std::make_unique<TerminalWorkspace>(
            *settings, layouts,
            TerminalSessionSupport{clock,
                                   [this](int columns, int rows, const std::optional<QString> &folder) {
                                       return launcher->start(columns, rows, folder);
                                   },
                                   *l10n});
        sessions.emplace(*workspace);
    }

    void TearDown() override
    {
        // googletest runs TearDown even when an ASSERT in SetUp returned early, so the workspace
        // may still be null. Disconnecting is awaited here, while the launcher and clock that the
        // sessions use still exist.
        if (workspace)
            test::await(workspace->disconnectAll());
    }

    // Goes from a handle back to its pane by the pane's id; the result is null once the pane has
    // been closed.
    std::shared_ptr<PaneLeaf> paneOf(const AiSessionHandle &handle) const
    {
        return workspace->paneById(handle.sessionId());
    }
    // Shell output arrives asynchronously from a real process, so the screen is polled instead of
    // read once.
    bool screenShows(const AiSessionHandle &handle, const QString &text)
    {
        return test::spinUntil([&] { return handle.screenText().contains(text); });
    }

    test::FakeClock clock;
    QTemporaryDir dir;
    std::unique_ptr<AppLocalizations> l10n = lookupAppLocalizations(QLocale(QLocale::Korean));
    std::optional<PtyLauncher> launcher;
    std::optional<JsonSettingsStore> settingsStore;
    std::optional<AppSettings> settings;
    FixedLayouts layouts;
    std::unique_ptr<TerminalWorkspace> workspace;
    std::optional<WorkspaceAiSessions> sessions;
};

TEST_F(WorkspaceAiSessionsTest, AllListsPanesWithASessionInTabThenTreeOrderWithStableHandles)
{
    // A restored tab has panes but no sessions yet.
    layouts.saved = {SavedTab{PaneLayout::leaf(std::nullopt), std::nullopt}};
    test::await(workspace->restore());
    ASSERT_EQ(workspace->panes().size(), 1u);
    EXPECT_TRUE(sessions->all().empty());

    // Makes three sessions in two tabs: one by openLocal, one by the split, and one by connecting
    // the restored pane. The restored pane is connected last although its tab is first, so a list
    // ordered by connection time would not match.
    workspace->openLocal();
    workspace->split(SplitAxis::right);
    workspace->connect(workspace->tabs().front()->active);
    std::vector<QString> expected;
    for (const std::shared_ptr<PaneLeaf> &pane : workspace->panes())
        expected.push_back(pane->sessionId);
    const std::vector<std::shared_ptr<AiSessionHandle>> first = sessions->all();
    ASSERT_EQ(first.size(), 3u);
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(first[i]->sessionId(), expected[i]);

    // Running, but its shell is not there before the first size: still connecting.
    EXPECT_EQ(first[0]->state(), AiSessionState::connecting);
    EXPECT_EQ(aiSessionStateWireName(first[0]->state()), QStringLiteral("connecting"));
    // The shell's start waits on the fake clock, so the state stays at connecting until the test
    // moves time on.
    clock.advance(300ms);
    EXPECT_EQ(first[0]->state(), AiSessionState::connected);
    EXPECT_EQ(first[0]->name(), QStringLiteral("이 기기"));
    EXPECT_EQ(first[0]->grade(), workspace->localGrade());
    EXPECT_EQ(first[0]->recordId(), paneOf(*first[0])->session->recordId());
    // The session id names the pane and the record id names the session running in it, so the two
    // must not be mixed up.
    EXPECT_NE(first[0]->recordId(), first[0]->sessionId());
    EXPECT_FALSE(first[0]->hostId());
    EXPECT_FALSE(first[0]->openedBy());
    EXPECT_EQ(first[0]->inputOwnerFor(QStringLiteral("ai-1")), InputOwner::person);

    // `first` keeps the earlier handles alive, so equal addresses below mean the same objects and
    // not reused memory.
    const std::vector<std::shared_ptr<AiSessionHandle>> again = sessions->all();
    ASSERT_EQ(again.size(), 3u);
    for (size_t i = 0; i < again.size(); ++i)
        EXPECT_EQ(again[i].get(), first[i].get());
}

TEST_F(WorkspaceAiSessionsTest, WritingReachesTheRunningShellAndMarksAiInputOnlyThen)
{
    workspace->openLocal();
    const std::shared_ptr<AiSessionHandle> handle = sessions->all().front();
    // Holding the pane here lets `aiTypedAt` still be checked after closing has taken the pane out
    // of the workspace.
    const std::shared_ptr<PaneLeaf> pane = paneOf(*handle);
    EXPECT_FALSE(handle->write(QStringLiteral("echo early\n"))); // no shell yet
    EXPECT_FALSE(pane->aiTypedAt);
    clock.advance(300ms);

    int changes = 0;
    QObject context;
    const QMetaObject::Connection watching = handle->watchChanges(&context, [&] { ++changes; });
    EXPECT_TRUE(watching);
    // The shell drops the empty quotes when it runs this: the echoed command line shows
    // wr''ote-it, and only the command's output shows wrote-it.
    EXPECT_TRUE(handle->write(QStringLiteral("echo wr''ote-it\n")));
    // Exact equality holds because the fake clock stands still between the write and this check.
    EXPECT_EQ(pane->aiTypedAt, clock.now());
    ASSERT_TRUE(screenShows(*handle, QStringLiteral("wrote-it")));
    EXPECT_GT(changes, 0);
    EXPECT_TRUE(handle->log().read(0, 10000).text.contains(u"wrote-it"));

    handle->showAiRun(QStringLiteral("whoami"), QStringLiteral("ai-ran-this"), 0);
    EXPECT_TRUE(handle->screenText().contains(u"ai-ran-this"));

    // Closed by the agent: the handle keeps answering as a pane without a session.
    test::await(handle->close());
    EXPECT_EQ(workspace->paneById(handle->sessionId()), nullptr);
    // Clears the stamp left by the successful write, so the check after the late write can tell
    // that it set none.
    pane->aiTypedAt.reset();
    EXPECT_EQ(handle->state(), AiSessionState::closed);
    EXPECT_FALSE(handle->write(QStringLiteral("echo late\n")));
    EXPECT_FALSE(pane->aiTypedAt);
    EXPECT_EQ(handle->screenText(), QString());
    EXPECT_EQ(handle->log().end(), 0);
    // Without a session there is no record id to give, so the handle falls back to the pane's id.
    EXPECT_EQ(handle->recordId(), handle->sessionId());
    EXPECT_FALSE(handle->watchChanges(&context, [] {}));
    EXPECT_FALSE(handle->failureCode());
    EXPECT_TRUE(sessions->all().empty());
}

TEST_F(WorkspaceAiSessionsTest, CommandsOnlyWhileTheLocalShellRunsAndNeverFiles)
{
    workspace->openLocal();
    clock.advance(300ms);
    const std::shared_ptr<AiSessionHandle> handle = sessions->all().front();
    ASSERT_NE(handle->commands(), nullptr);
    EXPECT_EQ(handle->files(), nullptr);
    // The output is exactly the command's own, with no prompt or echoed input, so it did not come
    // through the pane's terminal.
    const CommandOutput out = test::await(collectRun(handle->commands()->run(QStringLiteral("echo beside"))));
    EXPECT_EQ(out.standardOutput, "beside\n");

    handle->write(QStringLiteral("exit\n"));
    ASSERT_TRUE(test::spinUntil([&] { return handle->state() == AiSessionState::closed; }));
    // The command channel goes away with the shell, so callers should ask the handle again and
    // check for null instead of keeping the pointer.
    EXPECT_EQ(handle->commands(), nullptr);
    EXPECT_EQ(handle->files(), nullptr);
    // A normal end is no failure.
    EXPECT_FALSE(handle->failureCode());
    EXPECT_FALSE(handle->failureDetail());
    EXPECT_FALSE(handle->unreachable());
}

TEST_F(WorkspaceAiSessionsTest, AnAgentsPaneOpensBesideThePersonsTabAndGetsInputWhenGranted)
{
    workspace->openLocal();
    TerminalTab *persons = workspace->current();
    const std::shared_ptr<AiSessionHandle> handle = sessions->open(QStringLiteral("ai-1"), false, std::nullopt, true);
    EXPECT_EQ(handle->state(), AiSessionState::connecting);
    EXPECT_EQ(handle->openedBy(), QStringLiteral("ai-1"));
    EXPECT_FALSE(handle->viaAiAccount()); // only a host pane logs in with the AI account
    // The agent's tab is added at the back and marked as having news, while the person's selected
    // tab stays selected.
    EXPECT_EQ(workspace->current(), persons);
    EXPECT_TRUE(workspace->tabs().back()->hasNews);
    EXPECT_EQ(sessions->all().back().get(), handle.get());

    // Opening a pane does not by itself give the agent its input; the person owns it until the
    // grant below, which names "local" and not this pane's id.
    EXPECT_EQ(handle->inputOwnerFor(QStringLiteral("ai-1")), InputOwner::person);
    sessions->grantInput(QStringLiteral("ai-1"), {QStringLiteral("local")});
    EXPECT_EQ(handle->inputOwnerFor(QStringLiteral("ai-1")), InputOwner::thisAi);
    // The answer depends on who asks: the same pane is thisAi for ai-1, which holds the input, and
    // otherAi for ai-2.
    EXPECT_EQ(handle->inputOwnerFor(QStringLiteral("ai-2")), InputOwner::otherAi);

    EXPECT_FALSE(handle->visibleTo(QStringLiteral("ai-2")));
    // Visibility is set per pane and agent: ai-2 cannot see the pane ai-1 opened until this call.
    workspace->setVisibleTo(paneOf(*handle), QStringLiteral("ai-2"), true);
    EXPECT_TRUE(handle->visibleTo(QStringLiteral("ai-2")));
}

} // namespace
} // namespace vt::workspace_ai_sessions_test
