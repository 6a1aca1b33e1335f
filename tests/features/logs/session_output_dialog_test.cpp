// The session output dialog over a signed-in app instance's recorder and work log on the local
// account service.
#include "features/logs/session_output_dialog.h"

#include "../../ui/kit_fixture.h"
#include "app/logs/output_recorder.h"
#include "app/logs/work_log_book.h"
#include "app/terminal/terminal_session.h"
#include "platform/terminal/pty_launcher.h"
#include "platform/terminal/terminal_emulator.h"
#include "support/app_instance.h"
#include "support/pinned_zone.h"
#include "support/snapshot.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/grade_badge.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_text_input.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vt {
namespace {

using namespace std::chrono_literals;

// Session id shared by the recorder, the work log and the dialog. recordCommand() stamps it on
// each event and open() uses it by default, so output and commands meet in one dialog.
const QString kSession = QStringLiteral("7c0e4a1b-2d3f-4a5b-9c8d-1e2f3a4b5c6d");

// The live test reads these values back: the second and third fields make the dialog title, and
// "dev box" starts infoLine(), whose first ten characters are "dev box · ".
OutputMeta meta()
{
    return OutputMeta{QStringLiteral("local"),
                                     QStringLiteral("이 기기"),
                                                    WorkLogActor::ai(QStringLiteral("c1"), QStringLiteral("Claude")),
                                                                     QStringLiteral("wr-1"),
                                                                                    QStringLiteral("dev box"),
                                                                                                   false};
}

// Every line of the buffer as text.
QStringList screenOf(const TerminalEmulator &terminal)
{
    QStringList out;
    for (int i = 0; i < terminal.lineCount(); ++i)
        out << lineText(terminal.line(i)).text;
    return out;
}

// Fixture that signs in one app instance, or two when twoMachines() says so, and shows the dialog
// in a themed window. Each open() replaces that window, so a dialog pointer from an earlier open()
// must not be used afterwards.
class SessionOutputDialogTest : public test::AppInstanceTest
{
protected:
    void SetUp() override
    {
        AppInstanceTest::SetUp();
        // Asked from SetUp and not from a constructor, so the override in a derived fixture is
        // already in effect.
        if (twoMachines()) {
            test::startTwoMachines(service, browser, clock, a, b);
            return;
        }
        a = std::make_unique<test::AppInstance>(service, browser, clock);
        a->signIn();
        a->createVault();
        a->waitRunning();
    }
    virtual bool twoMachines() const { return false; }
    void TearDown() override
    {
        // The dialog was given plain pointers into the app instance and to the clock, so its
        // window goes before the base class tears down.
        host.reset();
        AppInstanceTest::TearDown();
    }

    // Returns a dialog whose first read has answered, so callers may dereference replay(). A
    // timeout only records a failure and still returns the dialog, with replay() empty. Commands
    // load separately, and tests that need them wait again.
    SessionOutputDialog *open(Brightness look = Brightness::light, test::AppInstance *on = nullptr,
                              const QString &session = kSession)
    {
        test::AppInstance &app = on ? *on : *a;
        host = std::make_unique<test::ThemedHost>(look, QSize(1100, 760));
        host->show();
        SessionOutputSources sources{app.recorder.get(), app.logs.get(), app.settings.get(), app.hosts.get(), &clock};
        auto *dialog = new SessionOutputDialog(sources, host->catalogue, session);
        DialogRoute::push(&host->window, dialog);
        EXPECT_TRUE(test::spinUntil([&] { return dialog->replay().has_value(); }));
        test::drainEvents(3);
        return dialog;
    }
    // The clock moves one second per command, so equal commands still have a clear order in time.
    // The session id is what ties the event to the dialog's output.
    void recordCommand(const QString &command, std::int64_t exitCode = 0)
    {
        clock.advance(1s);
        a->logs->record(
            WorkLogType::aiRun, meta().openedBy,
            {.command = command, .exitCode = exitCode, .hostId = QStringLiteral("local"), .sessionId = kSession});
    }
    // Sends both the recorded output and the work log to the account service, and returns only
    // when both are there.
    void uploaded()
    {
        test::await(a->recorder->syncNow());
        test::await(a->logs->syncNow());
    }

    // As a member it holds from before SetUp until after TearDown, so the whole test runs in one
    // time zone whatever the machine is set to.
    test::PinnedZone zone{"Asia/Seoul"};
    // Never replaced, unlike `host`. The terminal session in the two-machine test takes its
    // catalogue from here, so later calls of open() cannot pull it away.
    test::ThemedHost host0;
    std::unique_ptr<test::ThemedHost> host;
};

// The session is never closed here. That is why the dialog shows the still-open footnote and keeps
// following the recorder.
TEST_F(SessionOutputDialogTest, ALiveSessionReplaysAndAppendsOnlyItsNewTailOncePer800Ms)
{
    OutputRecorder &recorder = *a->recorder;
    recorder.open(kSession, meta());
    QString output;
    for (int i = 0; i < 40; ++i)
        output += QStringLiteral("\x1b[3%1m줄 %2: 안녕하세요 ok\x1b[0m\r\n").arg(i % 8).arg(i);
    recorder.add(kSession, output);

    SessionOutputDialog *dialog = open();
    EXPECT_EQ(dialog->reads(), 1);
    EXPECT_EQ(dialog->footnotes(),
              QStringList{QStringLiteral("아직 열려 있는 세션이에요 — 새 출력이 오면 이어 붙여요.")});
    EXPECT_EQ(dialog->infoLine().left(10), QStringLiteral("dev box · "));
    EXPECT_EQ(dialog->titleText()->text(), QStringLiteral("세션 출력 · 이 기기 · ◆ Claude"));
    ASSERT_TRUE(dialog->gradeBadge()->isVisibleTo(dialog));
    EXPECT_EQ(dialog->gradeBadge()->grade(), ServerGrade::staging);

    // The same cells as a fresh emulator of the same size fed the same bytes.
    TerminalEmulator fresh(SessionOutputDialog::keptLines, dialog->terminal().columns(), dialog->terminal().rows());
    // Column count, row count and kept lines must equal the dialog's, or wrapping and dropped old
    // lines would differ even for the same bytes.
    fresh.write(output);
    EXPECT_EQ(screenOf(dialog->terminal()), screenOf(fresh));
    EXPECT_FALSE(dialog->terminal().cursorVisible());

    // Five updates within 800 ms: one read, writing only what is new.
    for (int i = 0; i < 5; ++i) {
        const QString more = QStringLiteral("새 출력 %1\r\n").arg(i);
        recorder.add(kSession, more);
        // The fresh emulator gets each piece at once, while the dialog gets all five in one later
        // read. Equal screens at the end show that the dialog wrote the tail once and skipped what
        // it already had.
        fresh.write(more);
        clock.advance(150ms);
    }
    // Five steps of 150 ms make 750 ms, still short of the 800 ms wait, so only the first read has
    // happened.
    EXPECT_EQ(dialog->reads(), 1);
    // Now 850 ms have passed and the reload is due. Its answer comes through the event loop, so
    // the test spins until the last line is in the replay.
    clock.advance(100ms);
    EXPECT_TRUE(test::spinUntil([&] { return dialog->replay()->text.endsWith(QStringLiteral("새 출력 4\r\n")); }));
    test::drainEvents(3);
    EXPECT_EQ(dialog->reads(), 2);
    EXPECT_EQ(screenOf(dialog->terminal()), screenOf(fresh)); // nothing written twice
    // Checked again because appending output must not bring the cursor back.
    EXPECT_FALSE(dialog->terminal().cursorVisible());
}

// The reload that falls due while the first read still runs is not lost: a second read follows.
TEST_F(SessionOutputDialogTest, OutputAnnouncedDuringAReadIsReadAfterIt)
{
    OutputRecorder &recorder = *a->recorder;
    recorder.open(kSession, meta());
    recorder.add(kSession, QStringLiteral("before\r\n"));
    // Built by hand, since open() would wait for the first replay and the moment under test would
    // be over.
    host = std::make_unique<test::ThemedHost>(Brightness::light, QSize(1100, 760));
    host->show();
    SessionOutputSources sources{a->recorder.get(), a->logs.get(), a->settings.get(), a->hosts.get(), &clock};
    auto *dialog = new SessionOutputDialog(sources, host->catalogue, kSession);
    DialogRoute::push(&host->window, dialog);
    recorder.add(kSession, QStringLiteral("during\r\n")); // the first read has not answered yet
    // Makes the reload due before the test has waited for the first read. The wait below checks
    // replay() for a value first, because it is empty until a read answers.
    clock.advance(800ms);
    EXPECT_TRUE(
        test::spinUntil([&] { return dialog->replay() && dialog->replay()->text.contains(QStringLiteral("during")); }));
    EXPECT_EQ(dialog->reads(), 2);
}

TEST_F(SessionOutputDialogTest, SearchMarksHitsAndCommandsJumpToTheirOwnRun)
{
    OutputRecorder &recorder = *a->recorder;
    recorder.open(kSession, meta());
    QString output;
    for (int run = 0; run < 3; ++run) {
        // Each run prints its command line and 12 "ok" lines, so three runs hold 3 × 12 = 36 hits
        // for "ok" and three for "make build". The colour codes around "ok" must not hide it from
        // the search.
        output += QStringLiteral("$ make build\r\n");
        for (int i = 0; i < 12; ++i)
            output += QStringLiteral("cc -c part%1.c  \x1b[32mok\x1b[0m\r\n").arg(i);
    }
    output += QStringLiteral("$ echo 한글 끝\r\n한글 끝\r\n");
    recorder.add(kSession, output);
    recorder.close(kSession);
    for (int run = 0; run < 3; ++run)
        recordCommand(QStringLiteral("make build"));
    recordCommand(QStringLiteral("echo 한글 끝"), 1);
    uploaded();

    SessionOutputDialog *dialog = open();
    // open() waits for the output only, so the three builds and the echo are waited for here.
    ASSERT_TRUE(test::spinUntil([&] { return dialog->commands().size() == 4; }));
    EXPECT_TRUE(dialog->footnotes().isEmpty());

    dialog->searchField()->setText(QStringLiteral("zzz"));
    EXPECT_EQ(dialog->status(), QStringLiteral("찾는 글이 없어요"));
    // Blanks around the search text and its letter case do not count: "  OK " finds all 36
    // lowercase hits, and the first becomes the current one.
    dialog->searchField()->setText(QStringLiteral("  OK "));
    EXPECT_EQ(dialog->hits().size(), 36u);
    EXPECT_EQ(dialog->markCount(), 36);
    EXPECT_EQ(dialog->status(), QStringLiteral("1 / 36"));
    dialog->nextHit();
    EXPECT_EQ(dialog->status(), QStringLiteral("2 / 36"));
    dialog->searchField()->setText(QString());
    EXPECT_EQ(dialog->markCount(), 0);
    EXPECT_EQ(dialog->status(), QString());

    // The third run of "make build" leads to its third place in the output.
    dialog->jumpTo(2);
    EXPECT_EQ(dialog->searchField()->text(), QStringLiteral("make build"));
    // jumpTo() takes an index into commands() and fills the search field. Command 2 is the third
    // of three equal commands, so it picks the third hit: index 2, shown as "3 / 3".
    EXPECT_EQ(dialog->currentHit(), 2);
    EXPECT_EQ(dialog->status(), QStringLiteral("3 / 3"));
    const SearchHit third = dialog->hits()[2];
    const auto &marks = dialog->controller().highlights();
    ASSERT_EQ(marks.size(), 3u);
    // A mark holds a position in the terminal, not a row, so rowOf() turns it back into one before
    // it is compared with the hit.
    EXPECT_EQ(TerminalController::rowOf(dialog->terminal(), marks[2].start), third.row);
    // The current hit is painted more strongly than the others, with an opacity of 0.75 against
    // 0.3.
    EXPECT_EQ(qAlpha(marks[2].color), qRound(0.75 * 255));
    EXPECT_EQ(qAlpha(marks[0].color), qRound(0.3 * 255));
    dialog->jumpTo(0);
    EXPECT_EQ(dialog->status(), QStringLiteral("1 / 3"));

    for (Brightness look : {Brightness::light, Brightness::dark}) {
        // open() destroys the earlier window, so `dialog` is dead from here on and only `shown`
        // may be used.
        SessionOutputDialog *shown = open(look);
        ASSERT_TRUE(test::spinUntil([&] { return shown->commands().size() == 4; }));
        // The text stands in the echo command and again in its output, so the picture has a
        // current hit and a plain one.
        shown->searchField()->setText(QStringLiteral("한글 끝"));
        test::drainEvents(3);
        test::saveSnapshot(&host->window,
                           QStringLiteral("session_output_") + (look == Brightness::dark ? "dark" : "light"),
                                          host->window.size());
    }
}

TEST_F(SessionOutputDialogTest, ManyHitsAreCountedButOnly2000Marked)
{
    OutputRecorder &recorder = *a->recorder;
    recorder.open(kSession, meta());
    QString output;
    // Two hits per line over 1100 lines give 2200. The status counts them all, while the number of
    // marks stops at markLimit.
    for (int i = 0; i < 1100; ++i)
        output += QStringLiteral("hit hit\r\n");
    recorder.add(kSession, output);
    SessionOutputDialog *dialog = open();
    dialog->searchField()->setText(QStringLiteral("hit"));
    EXPECT_EQ(dialog->hits().size(), 2200u);
    EXPECT_EQ(dialog->markCount(), SessionOutputDialog::markLimit);
    EXPECT_EQ(dialog->status(), QStringLiteral("1 / 2200"));
}

// Changes only the hook, so the inherited SetUp fills both `a` and `b`.
class SessionOutputTwoMachinesTest : public SessionOutputDialogTest
{
protected:
    bool twoMachines() const override { return true; }
};

// A real shell's output, recorded here, replays on both machines with the cells it made.
TEST_F(SessionOutputTwoMachinesTest, ARealShellsOutputReplaysHereAndOnTheOtherMachine)
{
    QTemporaryDir home;
    // Opening the file for writing creates an empty start-up file. The shell then reads no
    // settings of the user running the test, and zsh has no reason to start its new-user setup.
    QFile rc(home.filePath(QStringLiteral(".zshrc")));
    ASSERT_TRUE(rc.open(QIODevice::WriteOnly));
    rc.close();
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    env.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/zsh"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("ko_KR.UTF-8"));
    PtyLauncher launcher(clock, env);
    const TerminalSessionSupport support{clock,
                                         [&launcher](int columns, int rows, const std::optional<QString> &folder) {
                                             return launcher.start(columns, rows, folder);
                                         },
                                         host0.catalogue};
    TerminalSession session(QStringLiteral("pane-1"), 1000, support);
    OutputRecorder &recorder = *a->recorder;
    const QString id = session.recordId();
    recorder.open(id, meta());
    // The recording is opened and both callbacks are set before start(), so neither the first
    // bytes nor the end of the shell can be missed.
    session.outputTap = [&recorder, id](const QByteArray &utf8) { recorder.add(id, utf8); };
    session.onRecordEnd = [&recorder, id] { recorder.close(id); };
    session.start(std::nullopt);
    session.terminal().resize(100, 30);
    // The doubled backslashes reach the shell as plain \e and \n, and printf turns them into
    // control characters. The closing \r presses Enter, and `exit` ends the shell, which the next
    // wait relies on.
    session.terminal().textInput(
        QStringLiteral("for i in 1 2 3; do printf '\\e[3%sm색 %s 한글 줄\\e[0m\\n' $i $i; done; exit\r"));
    ASSERT_TRUE(test::spinUntil([&] { return session.state() == SessionState::ended; }))
        << screenOf(session.terminal()).join(u'\n').toStdString();
    // The other machine gets this output only through the account service, so it must be uploaded
    // before the loop opens the dialog there.
    test::await(recorder.syncNow());

    for (test::AppInstance *app : {a.get(), b.get()}) {
        SessionOutputDialog *dialog = open(Brightness::light, app, id);
        ASSERT_TRUE(dialog->replay()->found);
        // Only printf's real output can match. The echoed command line holds a written \e and %s,
        // not an escape character and the number 3.
        EXPECT_TRUE(dialog->replay()->text.contains(QStringLiteral("\x1b[33m색 3 한글 줄")));
        TerminalEmulator fresh(SessionOutputDialog::keptLines, dialog->terminal().columns(), dialog->terminal().rows());
        fresh.write(dialog->replay()->text);
        EXPECT_EQ(screenOf(dialog->terminal()), screenOf(fresh));
        EXPECT_TRUE(screenOf(dialog->terminal()).join(u'\n').contains(QStringLiteral("색 2 한글 줄")));
    }
    test::await(session.close());
    session.dispose();
}

// Needs no fixture, because jumpText() is called on the class without a dialog.
TEST(SessionOutputJump, JumpTextIsTheTrimmedFirstLineCutTo60)
{
    const QString longer = QString(70, u'a');
    struct Case {
        QString command;
        QString text;
    } cases[] = {
        {QStringLiteral("  ls -la  "), QStringLiteral("ls -la")}, {longer, longer.left(60)},
         {QStringLiteral("cat <<EOF\nbody\nEOF"), QStringLiteral("cat <<EOF")},
        };
    for (const Case &c : cases)
        EXPECT_EQ(SessionOutputDialog::jumpText(c.command), c.text);
}

// Takes one session through three states in a fixed order: partly unreadable, pruned, then gone.
// Each step builds on what the one before left on the service.
TEST_F(SessionOutputDialogTest, NoticesForPrunedMissingAndAbsentOutput)
{
    OutputRecorder &recorder = *a->recorder;
    recorder.open(kSession, meta());
    recorder.add(kSession, QStringLiteral("first\r\n"));
    recorder.close(kSession);
    uploaded();
    // Exactly one real chunk must be stored, so that the 2 in the footnote comes from the
    // unreadable ones alone.
    ASSERT_EQ(service.storedChunks(kSession.toStdString()).size(), 1u);
    // Two chunks that do not open here.
    service.putStoredChunk(kSession.toStdString(), 1, "not sealed");
    service.putStoredChunk(kSession.toStdString(), 2, "not sealed either");
    {
        SessionOutputDialog *dialog = open();
        // One readable chunk is enough to show output, so the skipped ones appear as a footnote
        // and not as a notice.
        EXPECT_EQ(dialog->notice(), QString());
        EXPECT_EQ(dialog->footnotes(), QStringList{QStringLiteral("풀 수 없거나 빠진 조각 2개는 건너뛰었어요.")});
        EXPECT_TRUE(test::spinUntil([&] {
            // Looked up afresh on each try, since the label may not exist until the command list
            // has answered.
            const auto *none = dialog->findChild<StyledText *>(QStringLiteral("outputNoCommands"));
            return none
                   && none->text()
                          == QStringLiteral("기록된 명령이 없어요 — 사람이 친 명령은 셸 통합이 생기면 남아요.");
        }));
    }
    service.pruneOutput(kSession.toStdString(), "limit");
    EXPECT_EQ(open()->notice(),
              QStringLiteral("이 세션의 출력은 지워졌어요 (계정 한도 10GB · 오래된 것부터). 명령과 결과 기록은 남아 있어요."));
    // With the recorder stopped, the same session reports absent output instead of pruned output,
    // so this step has to come last.
    test::await(a->recorder->stop(false));
    EXPECT_EQ(open()->notice(),
              QStringLiteral("이 세션의 출력이 없어요\n보관 기간이 지났거나 아직 올라오지 않았어요."));
}

} // namespace
} // namespace vt
