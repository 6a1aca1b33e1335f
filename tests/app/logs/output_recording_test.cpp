// Recording as the app wires it: the recorder of a signed-in instance with its vault open, fed by
// hand and by a real shell in a terminal session, read back on this machine and on another one.
#include "app/logs/output_recorder.h"
#include "app/terminal/terminal_session.h"
#include "l10n/app_localizations.h"
#include "platform/terminal/pty_launcher.h"
#include "platform/terminal/terminal_emulator.h"
#include "support/app_instance.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

namespace vt::output_recording_test {
namespace {

using namespace std::chrono_literals;

const QString kRecord = QStringLiteral("5d1b6c2e-7a4f-4e3b-8c9d-0e1f2a3b4c5d");

// Passed to open and, in the two-machine test, compared field for field with what comes back, so
// each call has to build an equal value.
OutputMeta agentMeta()
{
    return OutputMeta{QStringLiteral("h-web"),
        QStringLiteral("web-1"), WorkLogActor::ai(QStringLiteral("client-7"), QStringLiteral("Claude")),
                                                  QStringLiteral("wr-1a2b3c4d"), QStringLiteral("dev box"), true};
}

class OutputRecordingTest : public test::AppInstanceTest
{
protected:
    OutputReplay read(test::AppInstance &app, const QString &id) { return test::await(app.recorder->read(id)); }
    // The recorder's queued work has run and its outbox is empty.
    void uploaded(test::AppInstance &app)
    {
        // Awaited before the counts, since a write or upload still queued would make both of them
        // too early.
        test::await(app.recorder->syncNow());
        EXPECT_EQ(app.recorder->pendingCount(), 0);
        // Asks the database file itself, so the recorder's own count is not the only witness that
        // nothing waits.
        EXPECT_EQ(test::sqliteCli(app.dbFile(), QStringLiteral("SELECT COUNT(*) FROM pending_output_sessions;")),
                                  QStringList{QStringLiteral("0")});
    }
};

TEST_F(OutputRecordingTest, ARecordedSessionReadsBackHereAndOnAnotherMachine)
{
    test::startTwoMachines(service, browser, clock, a, b);
    OutputRecorder &recorder = *a->recorder;
    recorder.open(kRecord, agentMeta());
    QString output;
    // The bound is in UTF-8 bytes, not characters: Hangul takes three bytes each, so the pieces
    // are 36 bytes up to i = 9 and 37 after, and the loop stops after 28 of them with 1026 bytes.
    // Colour codes run from 30 to 37 and start over, so i = 9 gives 31.
    for (int i = 0; output.toUtf8().size() < 1024; ++i) {
        const QString piece = QStringLiteral("\x1b[3%1m줄 %2: 안녕하세요 ok\x1b[0m\r\n").arg(i % 8).arg(i);
        recorder.add(kRecord, piece);
        output += piece;
    }
    // Has to come between open and close: it is the whole length of the recording, checked as
    // exactly 2s below.
    clock.advance(2s);
    recorder.close(kRecord);
    uploaded(*a);

    // The second machine never had the output added to it, so its replay has to come by way of the
    // upload awaited above.
    for (test::AppInstance *app : {a.get(), b.get()}) {
        const OutputReplay replay = read(*app, kRecord);
        EXPECT_TRUE(replay.found);
        EXPECT_EQ(replay.meta, agentMeta());
        EXPECT_EQ(replay.text, output);
        EXPECT_EQ(replay.missingChunks, 0);
        EXPECT_FALSE(replay.live);
        EXPECT_FALSE(replay.truncated);
        EXPECT_EQ(replay.pruned, QStringLiteral("none"));
        // Stops the test here if either time is absent, because the next line dereferences both.
        ASSERT_TRUE(replay.startedAt && replay.endedAt);
        EXPECT_EQ(*replay.endedAt - *replay.startedAt, 2s);
    }
}

TEST_F(OutputRecordingTest, AShellInATerminalSessionIsRecordedUntilItEnds)
{
    a = std::make_unique<test::AppInstance>(service, browser, clock);
    a->signIn();
    a->createVault();
    a->waitRunning();
    OutputRecorder &recorder = *a->recorder;

    // zsh with an empty .zshrc, so its first-run menu stays away.
    QTemporaryDir home;
    QFile rc(home.filePath(QStringLiteral(".zshrc")));
    ASSERT_TRUE(rc.open(QIODevice::WriteOnly));
    rc.close();
    // Starts empty rather than as a copy of the system's, so the shell sees just the three
    // variables set here.
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    env.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/zsh"));
    PtyLauncher launcher(clock, env);
    const std::unique_ptr<AppLocalizations> l10n = lookupAppLocalizations(QLocale(QLocale::Korean));
    // The support refers to the launcher, so that is declared before the session and outlives it.
    const TerminalSessionSupport support{clock,
                                         [&launcher](int columns, int rows, const std::optional<QString> &folder) {
                                             return launcher.start(columns, rows, folder);
                                         },
                                         *l10n};
    TerminalSession session(QStringLiteral("pane-1"), 1000, support);
    const QString id = session.recordId();
    // The recording is opened and both hooks are set before the shell starts, so its first output
    // already has somewhere to go.
    recorder.open(id, agentMeta());
    session.outputTap = [&recorder, id](const QByteArray &utf8) { recorder.add(id, utf8); };
    session.onRecordEnd = [&recorder, id] { recorder.close(id); };
    session.start(std::nullopt);
    session.terminal().resize(100, 30);
    // The shell works out 6*7, so "한글-42" can only be printed output: the echo of the typed line
    // still shows the sum. The final \r is the Enter key, and exit ends the shell, which the wait
    // below depends on.
    session.terminal().textInput(QStringLiteral("printf '%s-%s\\n' 한글 $((6*7)); exit\r"));
    ASSERT_TRUE(test::spinUntil([&] { return session.state() == SessionState::ended; }));
    // The test never closes the recording itself, so this holds only if onRecordEnd has run by the
    // time the state is ended.
    EXPECT_FALSE(recorder.isLive(id));
    uploaded(*a);

    const OutputReplay replay = read(*a, id);
    EXPECT_TRUE(replay.found);
    EXPECT_FALSE(replay.live);
    EXPECT_TRUE(replay.endedAt);
    // printf writes a bare \n; the terminal line turns it into \r\n, and the recording keeps it
    // that way.
    EXPECT_TRUE(replay.text.contains(QStringLiteral("한글-42\r\n"))) << replay.text.toStdString();
    test::await(session.close());
    session.dispose();
}

} // namespace
} // namespace vt::output_recording_test
