// The workspace of a signed-in instance with its vault open: what a person's and an agent's panes
// write to the work log and the output recorder.
#include "app/logs/output_recorder.h"
#include "app/terminal/terminal_session.h"
#include "app/terminal/terminal_workspace.h"
#include "l10n/app_localizations.h"
#include "platform/terminal/pty_launcher.h"
#include "platform/terminal/pty_reader.h"
#include "platform/terminal/terminal_emulator.h"
#include "support/app_instance.h"
#include "support/no_layouts.h"
#include "support/qt_printers.h"
#include "support/shell_environment.h"

#include <QFile>
#include <QProcessEnvironment>

#include <condition_variable>
#include <mutex>
#include <optional>

namespace vt::workspace_recording_test {
namespace {

using namespace std::chrono_literals;

// Opens nothing: only the shape of the layout matters here.
using test::NoLayouts;

// A workspace over real shells (/bin/sh unless told) started in `home`, writing to the instance's
// work log.
struct Shells {
    Shells(test::AppInstance &a, test::FakeClock &clock, const QString &home,
           const QString &shell = QStringLiteral("/bin/sh"))
        : launcher(clock, test::shellEnvironment(home, shell))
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

// The recorder's masking hook (run in each compression, on its pool) waiting until released: every
// thread of the pool is held up, and the recorder falls behind whatever comes.
class SlowMask
{
public:
    explicit SlowMask(OutputRecorder &recorder)
    {
        recorder.mask = [gate = m_gate](const QString &text) {
            std::unique_lock lock(gate->mutex);
            gate->opened.wait(lock, [&] { return gate->open; });
            return text;
        };
    }
    ~SlowMask() { release(); }
    void release()
    {
        const std::lock_guard lock(m_gate->mutex);
        m_gate->open = true;
        m_gate->opened.notify_all();
    }

private:
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
    };
    std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
};

// What the terminal shows of `seq 1 n`, and the n whose output is at least `bytes` long.
std::pair<QByteArray, int> seqOutput(qsizetype bytes)
{
    QByteArray out;
    int n = 0;
    while (out.size() < bytes)
        out += QByteArray::number(++n) + "\r\n";
    return {out, n};
}

// A command whose output sits between two marks that its echo does not show.
QString flood(int n)
{
    return QStringLiteral("echo B$((1+1))B; seq 1 %1; echo E$((2+1))E\r").arg(n);
}

// The recorded text of `flood` between its marks.
QString floodIn(const QString &text)
{
    const qsizetype from = text.indexOf(QStringLiteral("B2B\r\n"));
    const qsizetype to = text.indexOf(QStringLiteral("E3E"));
    if (from < 0 || to < from)
        return QStringLiteral("(marks missing)");
    return text.mid(from + 5, to - from - 5);
}

// Bounds below the app's, so that floods a few times past them stay quick.
constexpr qsizetype kBehind = 8 * 1024 * 1024;
constexpr qsizetype kCaughtUp = 4 * 1024 * 1024;
// The most flushed output that may wait to be stored: the bound, and one flush that came with the
// piece of output that crossed it.
constexpr qsizetype kMostWaiting = kBehind + OutputRecorder::flushSize + PtyReader::chunkBytes;
// Megabytes through a shell, the terminal and the recorder before a bound is reached: on two busy
// cores, with other floods beside it, that took close to a minute.
constexpr auto kFloodPatience = 120s;

class WorkspaceBacklogTest : public WorkspaceRecordingTest
{
protected:
    void SetUp() override
    {
        WorkspaceRecordingTest::SetUp();
        a = std::make_unique<test::AppInstance>(service, browser, clock);
        a->signIn();
        a->createVault();
        a->waitRunning();
        shells.emplace(*a, clock, home.path(), QStringLiteral("/bin/bash"));
        shells->workspace.recorder = a->recorder.get();
        a->recorder->setBacklogBounds(kBehind, kCaughtUp);
        // Every add is where the waiting output can grow: its most is read from the recorder there.
        QObject::connect(a->recorder.get(), &OutputRecorder::updates, a->recorder.get(),
                         [this] { mostWaiting = std::max(mostWaiting, a->recorder->waitingBytes()); });
    }
    void TearDown() override
    {
        if (shells)
            test::await(shells->workspace.disconnectAll());
        shells.reset();
        WorkspaceRecordingTest::TearDown();
    }

    // A new pane whose shell runs; with `taken`, everything its session hands the recorder is kept
    // there too.
    std::shared_ptr<PaneLeaf> openPane(QByteArray *taken = nullptr)
    {
        if (shells->workspace.current())
            shells->workspace.split(SplitAxis::right);
        else
            shells->workspace.openLocal();
        std::shared_ptr<PaneLeaf> pane = shells->workspace.current()->active;
        if (taken) {
            pane->session->outputTap = [taken, tap = pane->session->outputTap](const QByteArray &utf8) {
                *taken += utf8;
                tap(utf8);
            };
        }
        clock.advance(300ms); // the shell starts
        EXPECT_TRUE(test::spinUntil([&] { return pane->session->process() != nullptr; }));
        return pane;
    }
    static bool shows(const PaneLeaf &pane, const QString &text) { return pane.session->screenText().contains(text); }

    // Many turns of the event loop go by: an unrecorded shell's output, taken a piece a turn as every
    // local session's is, reaches its end.
    void manyTurns()
    {
        const std::unique_ptr<PtyProcess> witness = shells->launcher.start(80, 24, std::nullopt);
        qsizetype got = 0;
        QObject::connect(witness.get(), &PtyProcess::output, witness.get(), [&](const QByteArray &c) { got += c.size(); });
        witness->write(QStringLiteral("head -c 4194304 /dev/zero; exit\r"));
        ASSERT_TRUE(test::spinUntil([&] { return witness->hasExited(); }, kFloodPatience));
        ASSERT_GE(got, 4194304);
    }

    QTemporaryDir home;
    std::optional<Shells> shells;
    qsizetype mostWaiting = 0;
};

TEST_F(WorkspaceBacklogTest, AFloodWhileThePoolIsBusyIsHeldAtTheBoundThenStoredWholeInOrder)
{
    const auto [expected, n] = seqOutput(3 * kBehind);
    const std::shared_ptr<PaneLeaf> pane = openPane();
    const QString record = pane->session->recordId();
    SlowMask slow(*a->recorder);
    pane->session->terminal().textInput(flood(n));

    ASSERT_TRUE(test::spinUntil([&] { return a->recorder->isBehind(); }, kFloodPatience));
    EXPECT_TRUE(pane->session->outputHeld());
    ASSERT_NO_FATAL_FAILURE(manyTurns());
    // Held all along: the flood is far from its end, and what waits stayed within the bound.
    EXPECT_TRUE(a->recorder->isBehind());
    EXPECT_FALSE(shows(*pane, QStringLiteral("E3E")));
    EXPECT_GT(mostWaiting, kBehind);
    EXPECT_LE(mostWaiting, kMostWaiting);

    slow.release(); // the pool catches up; output goes on
    ASSERT_TRUE(test::spinUntil([&] { return shows(*pane, QStringLiteral("E3E")); }, 120s));
    EXPECT_LE(mostWaiting, kMostWaiting);
    ASSERT_TRUE(test::spinUntil([&] { return !a->recorder->isBehind(); }));
    EXPECT_FALSE(pane->session->outputHeld());

    test::await(shells->workspace.closePane(pane));
    test::await(a->recorder->syncNow());
    const OutputReplay replay = test::await(a->recorder->read(record));
    EXPECT_EQ(replay.missingChunks, 0);
    EXPECT_FALSE(replay.truncated);
    const QString recorded = floodIn(replay.text);
    EXPECT_EQ(recorded.size(), expected.size());
    EXPECT_TRUE(recorded == QString::fromLatin1(expected)) << "the flood's record differs from seq's output";
}

TEST_F(WorkspaceBacklogTest, AFloodWhileAnUploadHangsIsHeldAtTheBoundThenStoredWholeInOrder)
{
    // Compressed members wait for the chain while the upload that holds it waits for the service:
    // output that gzip hardly shrinks fills the bound with them.
    QByteArray taken;
    const std::shared_ptr<PaneLeaf> pane = openPane(&taken);
    const QString record = pane->session->recordId();
    service.holdNext("POST", "/api/outputs/chunks");
    constexpr qsizetype random = 3 * kBehind / 2; // about as much once compressed
    pane->session->terminal().textInput(
        QStringLiteral("head -c %1 /dev/urandom | base64 -w 120; echo E_$((2+1))_E\r").arg(random));
    const QString end = QStringLiteral("E_3_E"); // not of base64's alphabet

    ASSERT_TRUE(test::spinUntil([&] { return service.heldRequests() == 1 && a->recorder->isBehind(); }, kFloodPatience));
    EXPECT_TRUE(pane->session->outputHeld());
    ASSERT_NO_FATAL_FAILURE(manyTurns());
    EXPECT_TRUE(a->recorder->isBehind());
    EXPECT_FALSE(shows(*pane, end));
    EXPECT_GT(mostWaiting, kBehind);
    EXPECT_LE(mostWaiting, kMostWaiting);

    service.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return shows(*pane, end); }, 120s));
    EXPECT_LE(mostWaiting, kMostWaiting);
    ASSERT_TRUE(test::spinUntil([&] { return !a->recorder->isBehind(); }));

    test::await(shells->workspace.closePane(pane));
    test::await(a->recorder->syncNow());
    EXPECT_TRUE(test::spinUntil([&] { return a->recorder->waitingBytes() == 0; }));
    const OutputReplay replay = test::await(a->recorder->read(record));
    EXPECT_EQ(replay.missingChunks, 0);
    EXPECT_GT(replay.text.size(), random);
    EXPECT_TRUE(replay.text == QString::fromUtf8(taken)) << replay.text.size() << " recorded of " << taken.size();
}

TEST_F(WorkspaceBacklogTest, AHeldSessionClosedKeepsWhatItTookAndAStopEndsTheHold)
{
    const auto [expected, n] = seqOutput(2 * kBehind);
    QByteArray taken;
    const std::shared_ptr<PaneLeaf> closed = openPane(&taken);
    const std::shared_ptr<PaneLeaf> other = openPane();
    const QString record = closed->session->recordId();
    {
        SlowMask slow(*a->recorder);
        closed->session->terminal().textInput(flood(n));
        ASSERT_TRUE(test::spinUntil([&] { return a->recorder->isBehind(); }, kFloodPatience));
        EXPECT_TRUE(other->session->outputHeld()); // every recorded session holds
        test::await(shells->workspace.closePane(closed));
    }
    ASSERT_TRUE(test::spinUntil([&] { return !a->recorder->isBehind(); }));
    test::await(a->recorder->syncNow());
    const OutputReplay replay = test::await(a->recorder->read(record));
    EXPECT_EQ(replay.missingChunks, 0);
    EXPECT_TRUE(replay.endedAt.has_value());
    EXPECT_GT(taken.size(), kBehind);
    EXPECT_TRUE(replay.text == QString::fromUtf8(taken)) << replay.text.size() << " recorded of " << taken.size();

    // Behind again, then the vault locks: nothing is recorded, so nothing is held.
    SlowMask slow(*a->recorder);
    other->session->terminal().textInput(flood(n));
    ASSERT_TRUE(test::spinUntil([&] { return a->recorder->isBehind(); }, kFloodPatience));
    EXPECT_TRUE(other->session->outputHeld());
    a->vault->lock(false);
    ASSERT_TRUE(test::spinUntil([&] { return !a->recorder->isStarted(); }));
    EXPECT_FALSE(a->recorder->isBehind());
    EXPECT_FALSE(other->session->outputHeld());
    EXPECT_TRUE(test::spinUntil([&] { return shows(*other, QStringLiteral("E3E")); }, 120s));
}

} // namespace
} // namespace vt::workspace_recording_test
