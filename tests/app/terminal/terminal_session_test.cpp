// The terminal session over a real zsh in a real pseudo-terminal where the shell matters, and over
// a scripted process where the test must control every byte and every event.
#include "app/terminal/terminal_session.h"

#include "domain/async/completer.h"
#include "domain/terminal/terminal_text.h"
#include "l10n/app_localizations.h"
#include "platform/terminal/pty_launcher.h"
#include "platform/terminal/terminal_emulator.h"
#include "support/async.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/shell_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vt::terminal_session_test {
namespace {

using namespace std::chrono_literals;

// A process whose output, exit and stopping the test drives.
class ScriptedProcess final : public PtyProcess
{
public:
    // The session owns the process and may destroy it, so the count of stops lives outside, shared
    // with the fixture that reads it.
    explicit ScriptedProcess(std::shared_ptr<int> terminated)
        : m_terminated(std::move(terminated))
    {
    }
    void write(const QString &text) override { writes.append(text); }
    void resize(int columns, int rows) override { resizes.push_back({columns, rows}); }
    // Counts the stop and completes without suspending. It reports no exit, so closing a session
    // over this process does not by itself bring the exit; that takes end().
    QCoro::Task<> terminate() override
    {
        ++*m_terminated;
        co_return;
    }
    // Emitted straight from the test's call: the tests check log, screen and counts right after
    // send(), without turning the event loop.
    void send(const QByteArray &bytes) { Q_EMIT output(bytes); }
    void end(int code) { finish(code); }

    QStringList writes;
    std::vector<std::pair<int, int>> resizes;

private:
    std::shared_ptr<int> m_terminated;
};

// A connect attempt that ends when the test says so.
struct PendingConnect {
    // Completing this releases awaitConnect. Set process or error first, because they are read as
    // soon as the wait is over.
    std::shared_ptr<Completer<void>> done = std::make_shared<Completer<void>>();
    std::unique_ptr<PtyProcess> process;
    std::exception_ptr error;
    std::vector<std::pair<int, int>> calls;
    int cancels = 0;
};

// Taking the shared pointer by value keeps the PendingConnect alive in the suspended coroutine,
// even when the session that asked is gone. A set error wins over a process.
QCoro::Task<std::unique_ptr<PtyProcess>> awaitConnect(std::shared_ptr<PendingConnect> pending)
{
    const std::shared_ptr<Completer<void>> done = pending->done;
    QCoro::Task<> waiting = done->wait();
    co_await waiting;
    if (pending->error)
        std::rethrow_exception(pending->error);
    // The process is a member, so it has to be moved out explicitly; one PendingConnect therefore
    // delivers its shell once.
    co_return std::move(pending->process);
}

// Counts what a session announces.
struct Announcements {
    // onActivity and onRecordEnd are single slots, not signals: a test that assigns one of them
    // after this replaces the counter, and that count then stays at zero.
    explicit Announcements(TerminalSession &session)
    {
        QObject::connect(&session, &TerminalSession::changed, [this] { ++changed; });
        QObject::connect(&session, &TerminalSession::changes, [this] { ++changes; });
        session.onActivity = [this] { ++activity; };
        session.onRecordEnd = [this] { ++recordEnds; };
    }
    int changed = 0;
    int changes = 0;
    int activity = 0;
    int recordEnds = 0;
};

// Lines of the output log that ended with a line feed.
QStringList loggedLines(const OutputLog &log)
{
    QString text = log.read(log.start(), 1 << 30).text;
    // The text read ends with the unfinished line, which pending() holds too, so its length is cut
    // off. With "a\nb" and "b" pending, "a\n" is left and the split gives "a" and an empty last
    // entry.
    text.chop(log.pending().size());
    return text.split(u'\n');
}

// Every line of the emulator's active buffer, right-trimmed.
QStringList bufferLines(const TerminalEmulator &t)
{
    QStringList lines;
    for (int i = 0; i < t.lineCount(); ++i) {
        QString text = lineText(t.line(i)).text;
        // Just spaces go, so a prompt such as "prompt$ " compares as "prompt$"; the cursor column
        // has to be checked separately where that space matters.
        while (text.endsWith(u' '))
            text.chop(1);
        lines.append(text);
    }
    return lines;
}

// Lets a test look at the session after close() has begun and before it has finished. Both
// arguments are raw pointers and must outlive the coroutine.
QCoro::Task<> closing(TerminalSession *session, bool *done)
{
    QCoro::Task<> stopping = session->close();
    co_await stopping;
    *done = true;
}

class TerminalSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("home")));
        // Canonical, because a test compares it with what the shell's pwd prints, and the
        // temporary folder may be reached through a symbolic link.
        home = QFileInfo(dir.filePath(QStringLiteral("home"))).canonicalFilePath();
        // Without a .zshrc zsh's first-run menu would take the typed lines.
        QFile rc(home + QStringLiteral("/.zshrc"));
        ASSERT_TRUE(rc.open(QIODevice::WriteOnly));
        rc.close();
        launcher.emplace(clock, test::shellEnvironment(home, QStringLiteral("/usr/bin/zsh")));
    }

    // Builds the session without starting it. The launcher is looked up through the fixture when
    // the shell starts, so a test may replace it first.
    std::unique_ptr<TerminalSession> shellSession()
    {
        const TerminalSessionSupport support{clock,
                                             [this](int columns, int rows, const std::optional<QString> &folder) {
                                                 return launcher->start(columns, rows, folder);
                                             },
                                             *l10n};
        return std::make_unique<TerminalSession>(QStringLiteral("pane-1"), 1000, support);
    }

    // Its local shell is a scripted process (`scripted`), or a failure when `startError` is set.
    std::unique_ptr<TerminalSession> scriptedSession()
    {
        const TerminalSessionSupport support{
            clock,
            [this](int columns, int rows, const std::optional<QString> &) -> std::unique_ptr<PtyProcess> {
                // Noted before the possible throw, so failed starts count too; the test of a shell
                // that cannot start relies on it to show there was a single try.
                starts.push_back({columns, rows});
                if (startError)
                    throw PtyError(startError);
                auto process = std::make_unique<ScriptedProcess>(terminated);
                scripted = process.get();
                return process;
            },
            *l10n};
        return std::make_unique<TerminalSession>(QStringLiteral("pane-1"), 1000, support);
    }

    // Notes the size of each call, so the length of `calls` also tells how many attempts the
    // session made. The returned task stays suspended until the test completes `done`.
    TerminalSession::Connect connectTo(std::shared_ptr<PendingConnect> pending)
    {
        return [pending](int columns, int rows) {
            pending->calls.push_back({columns, rows});
            return awaitConnect(pending);
        };
    }

    // Makes the shell that a connect attempt will deliver. `scripted` points at it before the
    // session has it, and the caller must hand the ownership on.
    std::unique_ptr<ScriptedProcess> newScripted()
    {
        auto process = std::make_unique<ScriptedProcess>(terminated);
        scripted = process.get();
        return process;
    }

    // Goes through the emulator as typed keys do, ending in the carriage return that Enter sends,
    // so the path from terminal to process is tested as well.
    static void type(TerminalSession &s, const QString &line) { s.terminal().textInput(line + u'\r'); }

    // Compares whole finished lines, so the echo of a typed command after its prompt does not
    // count as its output. `times` is for an answer that was already logged before: waiting for a
    // second "30 100" needs 2.
    static bool waitForLine(TerminalSession &s, const QString &line, int times = 1)
    {
        return test::spinUntil([&] { return loggedLines(s.outputLog()).count(line) >= times; });
    }

    // The 300 ms start delay runs on this clock, so it passes through advance() and not by
    // waiting. What a real shell does still takes real time, hence the spinUntil calls.
    test::FakeClock clock;
    std::unique_ptr<AppLocalizations> l10n = lookupAppLocalizations(QLocale(QLocale::Korean));
    QTemporaryDir dir;
    QString home;
    std::optional<PtyLauncher> launcher;
    // Not owned: points at the process made last, and is valid only while its owner, usually the
    // session, keeps it.
    ScriptedProcess *scripted = nullptr;
    std::vector<std::pair<int, int>> starts;
    // While null, scripted starts succeed; once set, each start throws a PtyError with this text.
    const char *startError = nullptr;
    // One counter for all scripted processes of a test, so a test that loops over cases resets it
    // for each.
    std::shared_ptr<int> terminated = std::make_shared<int>(0);
};

TEST_F(TerminalSessionTest, AnEmptyShellSettingStartsTheLoginShellInHomeWhenTheFolderIsNoFolder)
{
    // The account's own login shell, as its passwd entry names it.
    launcher.emplace(clock, test::shellEnvironment(home, QString()));
    // Resolved to its real path, since the link /proc/PID/exe names the file itself: a login shell
    // given as a symbolic link would otherwise never match.
    const QString loginShell = QFileInfo(PtyLauncher::loginShell(QProcessEnvironment())).canonicalFilePath();
    // Two ways of being no folder: a path that does not exist, and a path that is a regular file.
    for (const QString &folder : QStringList{dir.filePath(QStringLiteral("gone")), home + QStringLiteral("/.zshrc")}) {
        SCOPED_TRACE(folder.toStdString());
        auto s = shellSession();
        s->start(folder);
        clock.advance(300ms);
        ASSERT_NE(s->process(), nullptr);
        type(*s, QStringLiteral("echo \"[$(readlink /proc/$$/exe)]\"; pwd"));
        EXPECT_TRUE(waitForLine(*s, u'[' + loginShell + u']'));
        EXPECT_TRUE(waitForLine(*s, home));
    }
}

TEST_F(TerminalSessionTest, TheShellsFolderIsFollowedAndItsExitCodeEndsTheSession)
{
    auto s = shellSession();
    Announcements seen(*s);
    std::vector<SessionState> statesAtActivity;
    // Takes the place of the counter in `seen` and notes the state at each call. The last one must
    // already read ended, so the state has to change before the activity is announced.
    s->onActivity = [&] { statesAtActivity.push_back(s->state()); };
    s->start(std::nullopt);
    clock.advance(300ms);
    ASSERT_NE(s->process(), nullptr);

    // The shell expands $PWD only in the output, so "</tmp>" cannot come from the echoed command,
    // and once it is logged the cd has been done.
    type(*s, QStringLiteral("cd /tmp; echo \"<$PWD>\""));
    ASSERT_TRUE(waitForLine(*s, QStringLiteral("</tmp>")));
    EXPECT_EQ(s->process()->currentDirectory(), QStringLiteral("/tmp"));
    EXPECT_EQ(s->state(), SessionState::running);
    EXPECT_EQ(seen.changed, 0); // output alone notifies nobody

    type(*s, QStringLiteral("exit 3"));
    ASSERT_TRUE(test::spinUntil([&] { return s->state() == SessionState::ended; }));
    EXPECT_EQ(s->exitCode(), 3);
    EXPECT_EQ(seen.changed, 1);
    ASSERT_FALSE(statesAtActivity.empty());
    EXPECT_EQ(statesAtActivity.back(), SessionState::ended);
    // The session keeps its process object after the exit, but an exited shell has no folder to
    // report.
    EXPECT_EQ(s->process()->currentDirectory(), std::nullopt);
    EXPECT_EQ(seen.recordEnds, 1);

    // Typing and resizing reach nothing now; closing does not end the recording a second time.
    const OutputRead before = s->outputLog().read(0, 1 << 30);
    type(*s, QStringLiteral("echo late"));
    s->terminal().resize(100, 30);
    test::await(s->close());
    test::drainEvents();
    EXPECT_EQ(s->outputLog().read(0, 1 << 30).text, before.text);
    EXPECT_EQ(seen.recordEnds, 1);
}

TEST_F(TerminalSessionTest, WithoutAViewTheShellStartsAt80By24After300msAndFollowsLaterSizes)
{
    auto s = shellSession();
    s->start(std::nullopt);
    clock.advance(299ms);
    EXPECT_EQ(s->process(), nullptr);
    clock.advance(1ms);
    ASSERT_NE(s->process(), nullptr);

    type(*s, QStringLiteral("stty size"));
    EXPECT_TRUE(waitForLine(*s, QStringLiteral("24 80")));
    s->terminal().resize(100, 30);
    type(*s, QStringLiteral("stty size"));
    EXPECT_TRUE(waitForLine(*s, QStringLiteral("30 100")));
    // A zero column count must leave the size as it was. The answer is the same as the one before,
    // so the wait asks for it a second time.
    s->process()->resize(0, 30);
    type(*s, QStringLiteral("stty size"));
    EXPECT_TRUE(waitForLine(*s, QStringLiteral("30 100"), 2));

    // Closing hangs the shell up; its exit still ends the session.
    bool closed = false;
    // The task is kept rather than awaited, so the next two checks see what close() does at once:
    // it lets go of the process and ends the recording, while the ended state may come later with
    // the exit.
    QCoro::Task<> stopping = closing(s.get(), &closed);
    EXPECT_EQ(s->process(), nullptr);
    EXPECT_TRUE(s->recordEnded());
    ASSERT_TRUE(test::spinUntil([&] { return closed && s->state() == SessionState::ended; }));
}

TEST_F(TerminalSessionTest, AViewThatSizesTheTerminalFirstDecidesTheShellsSize)
{
    auto s = shellSession();
    s->start(std::nullopt);
    // The shell starts within this call: the process is there right after it, though the clock has
    // not moved.
    s->terminal().resize(120, 40);
    ASSERT_NE(s->process(), nullptr);
    EXPECT_EQ(clock.pending(), 0u); // the start timer is stopped
    type(*s, QStringLiteral("stty size"));
    EXPECT_TRUE(waitForLine(*s, QStringLiteral("40 120")));
    test::await(s->close());
}

TEST_F(TerminalSessionTest, OutputIsDecodedOnceAcrossChunksAndFollowedWithoutNotifying)
{
    auto s = scriptedSession();
    Announcements seen(*s);
    QStringList tapped;
    // Each piece is whole characters.
    s->outputTap = [&](const QByteArray &utf8) { tapped.append(QString::fromUtf8(utf8)); };
    s->start(std::nullopt);
    s->terminal().resize(100, 30);
    ASSERT_NE(scripted, nullptr);
    EXPECT_EQ(starts, (std::vector<std::pair<int, int>>{{100, 30}}));
    EXPECT_EQ(seen.changes, 1); // the attach

    // Two of the three bytes of 가 give nothing yet, the third completes it, and 0xFF becomes a
    // replacement character. Three sends thus make two pieces: activity is 2, and changes is 3
    // with the attach.
    scripted->send("\xea\xb0");
    scripted->send("\x80");
    scripted->send("\xff");
    EXPECT_EQ(tapped, (QStringList{QStringLiteral("가"), QStringLiteral("\uFFFD")}));
    EXPECT_EQ(s->outputLog().pending(), QStringLiteral("가\uFFFD"));
    EXPECT_EQ(s->screenText(), QStringLiteral("가\uFFFD"));
    EXPECT_EQ(seen.changes, 3);
    EXPECT_EQ(seen.activity, 2);
    EXPECT_EQ(seen.changed, 0);

    // Typed keys go to the process as text.
    s->terminal().textInput(QStringLiteral("ls 한\r"));
    EXPECT_EQ(scripted->writes.join(QString()), QStringLiteral("ls 한\r"));
}

TEST_F(TerminalSessionTest, EverySplitOfTheOutputGivesTheSameScreenLogAndTap)
{
    // Whole characters, one split between chunks, escapes, malformed bytes and a lone lead byte.
    const QByteArray output = "ls \xea\xb0\x80\xeb\x82\x98\x1b[31m\xf0\x9f\x98\x80 red\x1b[0m\xff\xea\xb0 x\xc3"
                              "\r\n\xe2\x82\xac ok\r\n";
    struct Seen {
        QString screen;
        QString log;
        QString tapped;
        bool operator==(const Seen &) const = default;
    };
    // Runs the chunks through a session of its own, so no decoder state or screen carries over
    // from one split to the next.
    const auto feed = [&](const QList<QByteArray> &chunks) {
        auto s = scriptedSession();
        QString tapped;
        // Each piece is decoded by itself, so a piece ending inside a character would show up here
        // as replacement characters.
        s->outputTap = [&](const QByteArray &utf8) { tapped += QString::fromUtf8(utf8); };
        s->start(std::nullopt);
        s->terminal().resize(100, 30);
        for (const QByteArray &chunk : chunks)
            scripted->send(chunk);
        return Seen{s->screenText(), s->outputLog().read(0, 1 << 30).text, tapped};
    };
    const Seen whole = feed({output});
    // The log drops the colour escapes and turns "\r\n" into "\n". 0xFF gives one replacement
    // character, the cut-off pair EA B0 one for both bytes, and the lone C3 one more.
    EXPECT_EQ(whole.log, QStringLiteral("ls 가나\U0001F600 red\uFFFD\uFFFD x\uFFFD\n€ ok\n"));
    // From 1 to size - 1, so both halves hold something and each inner byte position is cut once.
    for (qsizetype at = 1; at < output.size(); ++at) {
        SCOPED_TRACE(at);
        const Seen split = feed({output.left(at), output.mid(at)});
        EXPECT_EQ(split.screen, whole.screen);
        EXPECT_EQ(split.log, whole.log);
        EXPECT_EQ(split.tapped, whole.tapped);
    }
}

TEST_F(TerminalSessionTest, AShellThatCannotStartEndsTheSessionWithItsErrorOnScreen)
{
    startError = "forkpty: out of pseudo-terminals";
    for (const bool byTimer : {false, true}) {
        SCOPED_TRACE(byTimer ? "started by the timer" : "started by a view");
        // The list belongs to the fixture, so without this the second round would also count the
        // first round's start.
        starts.clear();
        auto s = scriptedSession();
        Announcements seen(*s);
        s->start(std::nullopt);
        if (byTimer)
            clock.advance(300ms);
        else
            s->terminal().resize(100, 30);
        EXPECT_EQ(s->state(), SessionState::ended);
        EXPECT_EQ(s->exitCode(), std::nullopt);
        EXPECT_EQ(s->process(), nullptr);
        EXPECT_EQ(s->screenText(), QStringLiteral("셸을 열지 못했어요: forkpty: out of pseudo-terminals"));
        // A failed start announces itself once on each path, whether the view or the timer set it
        // off, and ends the recording although no process ever ran.
        EXPECT_EQ((std::array{seen.changed, seen.changes, seen.activity, seen.recordEnds}), (std::array{1, 1, 1, 1}));

        // An ended session does not try again.
        s->terminal().resize(90, 20);
        clock.advance(300ms);
        EXPECT_EQ(starts.size(), 1u);
    }
}

TEST_F(TerminalSessionTest, AnAgentsRunIsFramedOnTheScreenAndNotInTheOutputLog)
{
    auto s = scriptedSession();
    EXPECT_EQ(s->screenText(), QString());
    QString tapped;
    s->outputTap = [&](const QByteArray &utf8) { tapped += QString::fromUtf8(utf8); };
    s->start(std::nullopt);
    clock.advance(300ms);
    ASSERT_NE(scripted, nullptr);
    scripted->send("prompt$ ");
    EXPECT_EQ(s->screenText(), QStringLiteral("prompt$"));

    QString output;
    // More lines than a frame shows: 200 are drawn and the other 250 - 200 = 50 are summed up in
    // one line.
    for (int i = 1; i <= 250; ++i)
        output += QStringLiteral("line %1\r\n").arg(i);
    s->showAiRun(QStringLiteral("ls"), output, std::nullopt);

    QStringList expected{QStringLiteral("◆ AI 실행 ls")};
    for (int i = 1; i <= 200; ++i)
        expected.append(QStringLiteral("│ line %1").arg(i));
    // No exit code was given, so the foot says it is unknown. The prompt that stood on the line is
    // drawn again below the frame.
    expected << QStringLiteral("│ … 50줄 더") << QStringLiteral("└ 종료 코드 모름") << QStringLiteral("prompt$");
    TerminalEmulator &t = s->terminal();
    EXPECT_EQ(bufferLines(t), expected);
    // The cursor must be back on the prompt, the last line: 1 head, 200 lines, 1 summary, 1 foot
    // and 1 prompt make 204, so its index is 203, counted from the top of the scrollback.
    EXPECT_EQ(t.scrollbackCount() + t.cursorRow(), int(expected.size()) - 1);
    // "prompt$ " is eight columns wide; the trailing space, trimmed in the comparison above, has
    // to be kept for what is typed next.
    EXPECT_EQ(t.cursorColumn(), 8);
    EXPECT_FALSE(s->outputLog().read(0, 1 << 30).text.contains(QStringLiteral("AI 실행")));
    // The tap gets the drawing too: the prompt line is erased with a carriage return and
    // "\x1b[2K", the frame is written, then the prompt returns and the cursor is moved 8 columns
    // right.
    EXPECT_TRUE(tapped.startsWith(QStringLiteral("prompt$ \r\x1b[2K\x1b[1;35m◆ AI 실행\x1b[0m \x1b[1mls\x1b[0m\r\n")));
    EXPECT_TRUE(tapped.endsWith(QStringLiteral("\x1b[2m└ 종료 코드 모름\x1b[0m\r\nprompt$ \r\x1b[8C")));

    s->showAiRun(QStringLiteral("true"), QString(), 0);
    // Starts at the index where the first run left its prompt, because the second frame is drawn
    // over that line. Empty output leaves just head and foot.
    EXPECT_EQ(
        bufferLines(t).mid(expected.size() - 1),
        (QStringList{QStringLiteral("◆ AI 실행 true"), QStringLiteral("└ 종료 코드 0"), QStringLiteral("prompt$")}));

    // A full-screen program keeps its screen.
    scripted->send("\x1b[?1049h\x1b[Hless");
    const QString tappedBefore = tapped;
    // While the alternate screen (set by "\x1b[?1049h") is active the run is dropped altogether:
    // neither the screen nor the tap gets any of it.
    s->showAiRun(QStringLiteral("ls"), output, 0);
    EXPECT_EQ(s->screenText(), QStringLiteral("less"));
    EXPECT_EQ(tapped, tappedBefore);
}

TEST_F(TerminalSessionTest, ARemoteSessionConnectsOnceAtTheFirstSizeFollowsLaterSizesAndDropsWhenItsConnectionBreaks)
{
    auto s = scriptedSession();
    Announcements seen(*s);
    auto pending = std::make_shared<PendingConnect>();
    s->startRemote(connectTo(pending), [pending] { ++pending->cancels; });
    EXPECT_EQ(s->state(), SessionState::connecting);
    EXPECT_EQ(s->connectStartedAt(), clock.now());

    s->terminal().resize(120, 40);
    EXPECT_TRUE(pending->calls.empty()); // on a later turn of the event loop
    test::drainEvents();
    // Neither a new size nor the end of the start delay may connect again while the first attempt
    // is under way; `calls` keeps its single entry of 120 × 40.
    s->terminal().resize(100, 30);
    clock.advance(300ms);
    test::drainEvents();
    EXPECT_EQ(pending->calls, (std::vector<std::pair<int, int>>{{120, 40}}));

    s->logConnect(SshProgress{SshStep::connecting, QStringLiteral("10.0.0.2:22")});
    ASSERT_EQ(s->connectLog().size(), 1u);
    EXPECT_EQ(s->connectLog()[0].at, clock.now());
    EXPECT_EQ(seen.changed, 1);

    pending->process = newScripted();
    // Kept separately to tell that the session holds this very process, and to drive it once the
    // session owns it.
    ScriptedProcess *remote = scripted;
    pending->done->complete();
    ASSERT_TRUE(test::spinUntil([&] { return s->state() == SessionState::running; }));
    EXPECT_EQ(s->process(), remote);
    EXPECT_EQ((std::pair{seen.changed, seen.changes}), (std::pair{2, 2})); // attach, then the success
    // The pty opened at 120 × 40; the terminal was sized to 100 × 30 meanwhile, and the server hears it.
    EXPECT_EQ(remote->resizes, (std::vector<std::pair<int, int>>{{100, 30}}));
    // Progress that arrives after the shell is running is ignored, so the connect log keeps its
    // one entry.
    s->logConnect(SshProgress{SshStep::shell, std::nullopt});
    EXPECT_EQ(s->connectLog().size(), 1u);
    s->terminal().resize(90, 20);
    EXPECT_EQ(remote->resizes, (std::vector<std::pair<int, int>>{{100, 30}, {90, 20}}));

    // An exit code of -1 on a running remote session stands for a broken connection: it counts as
    // dropped, not as a failed connect, so failure() stays empty and the cancel function is not
    // called.
    remote->end(-1);
    EXPECT_EQ(s->state(), SessionState::ended);
    EXPECT_TRUE(s->dropped());
    EXPECT_EQ(s->failure(), std::nullopt);
    EXPECT_EQ(s->exitCode(), -1);
    EXPECT_EQ(seen.recordEnds, 1);
    EXPECT_EQ(pending->cancels, 0);
}

TEST_F(TerminalSessionTest, AFailedConnectEndsTheSessionWithItsKind)
{
    struct Case {
        const char *name;
        std::exception_ptr error;
        SshFailure failure;
        QStringList lines;
    };
    // An SshError passes its own kind on and logs nothing. Any other exception becomes
    // unreachable, and its text goes to the log because the kind alone would lose it.
    const Case cases[] = {
        {"login refused", std::make_exception_ptr(SshError(SshFailure::auth)), SshFailure::auth, {}},
        {"any other error",
         std::make_exception_ptr(std::runtime_error("no route to host")),
         SshFailure::unreachable,
         {QStringLiteral("session pane-1 ssh: no route to host")}},
        };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto s = scriptedSession();
        Announcements seen(*s);
        auto pending = std::make_shared<PendingConnect>();
        s->startRemote(connectTo(pending), [] {});
        clock.advance(300ms);
        test::drainEvents();
        // With no view to give a size, the timer connects at 80 × 24.
        ASSERT_EQ(pending->calls, (std::vector<std::pair<int, int>>{{80, 24}}));
        test::LogCapture log;
        pending->error = c.error;
        pending->done->complete();
        ASSERT_TRUE(test::spinUntil([&] { return s->state() == SessionState::ended; }));
        EXPECT_EQ(s->failure(), c.failure);
        EXPECT_EQ(log.lines(), c.lines);
        EXPECT_EQ((std::array{seen.changed, seen.changes, seen.activity, seen.recordEnds}), (std::array{1, 1, 1, 1}));
    }
}

TEST_F(TerminalSessionTest, CancellingOrClosingWhileConnectingStopsTheAttemptAndWhatStillArrives)
{
    // The two ways differ in the state they leave: cancel() ends the session at once as cancelled,
    // close() leaves it connecting. Both call the cancel function once and end the recording once.
    for (const bool byClose : {false, true}) {
        SCOPED_TRACE(byClose ? "closed" : "cancelled");
        *terminated = 0;
        auto s = scriptedSession();
        Announcements seen(*s);
        auto pending = std::make_shared<PendingConnect>();
        s->startRemote(connectTo(pending), [pending] { ++pending->cancels; });
        s->terminal().resize(100, 30);
        test::drainEvents();
        if (byClose) {
            test::await(s->close());
            EXPECT_EQ(s->state(), SessionState::connecting); // left to the attempt's end
        } else {
            s->cancel();
            EXPECT_EQ(s->state(), SessionState::ended);
            EXPECT_EQ(s->failure(), SshFailure::cancelled);
            EXPECT_EQ((std::pair{seen.changed, seen.changes}), (std::pair{1, 1}));
        }
        EXPECT_EQ(pending->cancels, 1);
        EXPECT_EQ(seen.recordEnds, 1);

        // The attempt still gives a shell: it is stopped at once and kept nowhere.
        pending->process = newScripted();
        pending->done->complete();
        // The session itself must stop a shell that arrives too late, otherwise it would run on at
        // the server with nobody holding it.
        ASSERT_TRUE(test::spinUntil([&] { return *terminated == 1; }));
        EXPECT_EQ(s->process(), nullptr);
        EXPECT_EQ(seen.recordEnds, 1);
        if (!byClose) {
            // The late shell announces nothing more: the counts are still those of the cancel.
            EXPECT_EQ((std::pair{seen.changed, seen.changes}), (std::pair{1, 1}));
        }
    }
}

TEST_F(TerminalSessionTest, TheAwaitedPromptIsAnnouncedOnlyWhenItChangesAndNothingAfterDispose)
{
    auto s = scriptedSession();
    Announcements seen(*s);
    s->setWaitingFor(QStringLiteral("password"));
    // The same prompt again is no change, so the counts stay at 1; clearing it below is one and
    // brings them to 2.
    s->setWaitingFor(QStringLiteral("password"));
    EXPECT_EQ((std::pair{seen.changed, seen.changes}), (std::pair{1, 1}));
    s->setWaitingFor(std::nullopt);
    EXPECT_EQ((std::pair{seen.changed, seen.changes}), (std::pair{2, 2}));

    test::await(s->close());
    s->dispose();
    // A new value, which would be announced on a live session; after dispose() the counts must
    // stay at 2.
    s->setWaitingFor(QStringLiteral("passphrase"));
    EXPECT_EQ((std::pair{seen.changed, seen.changes}), (std::pair{2, 2}));
}

} // namespace
} // namespace vt::terminal_session_test
