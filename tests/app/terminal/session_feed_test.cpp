// A session hands a flood to its emulator, output log and tap in slices between other work: every
// byte once and in order, the exit after the last of them, and another session's echo never
// waiting behind more than the slice in progress.
#include "app/terminal/terminal_session.h"

#include "domain/terminal/output_log.h"
#include "domain/terminal/terminal_text.h"
#include "l10n/app_localizations.h"
#include "platform/terminal/pty_launcher.h"
#include "platform/terminal/pty_reader.h"
#include "platform/terminal/terminal_emulator.h"
#include "support/async.h"
#include "support/chunked_process.h"
#include "support/fake_clock.h"
#include "support/shell_environment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace vt::session_feed_test {
namespace {

using namespace std::chrono_literals;

using test::ChunkedProcess;

class SessionFeedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("home")));
        const QString home = QFileInfo(dir.filePath(QStringLiteral("home"))).canonicalFilePath();
        QFile rc(home + QStringLiteral("/.zshrc")); // else zsh's first-run menu takes the typed lines
        ASSERT_TRUE(rc.open(QIODevice::WriteOnly));
        rc.close();
        launcher.emplace(clock, test::shellEnvironment(home, QStringLiteral("/usr/bin/zsh")));
    }

    // A flood of 3 MiB in one chunk, fed whole; `typedElsewhere`: while keys come in another session.
    void floodInOneChunk(bool typedElsewhere);

    std::unique_ptr<TerminalSession> session(const QString &id, bool scripted = false)
    {
        const TerminalSessionSupport support{
            clock,
            [this, scripted](int columns, int rows, const std::optional<QString> &folder) -> std::unique_ptr<PtyProcess> {
                if (!scripted)
                    return launcher->start(columns, rows, folder);
                auto process = std::make_unique<ChunkedProcess>();
                chunked = process.get();
                return process;
            },
            *l10n};
        auto s = std::make_unique<TerminalSession>(id, 1000, support);
        s->start(std::nullopt);
        s->terminal().resize(100, 30);
        return s;
    }

    test::FakeClock clock;
    std::unique_ptr<AppLocalizations> l10n = lookupAppLocalizations(QLocale(QLocale::Korean));
    QTemporaryDir dir;
    std::optional<PtyLauncher> launcher;
    ChunkedProcess *chunked = nullptr;
};

// The buffer's lines (scrollback and screen), right-trimmed.
QStringList bufferLines(const TerminalEmulator &t)
{
    QStringList lines;
    for (int i = 0; i < t.lineCount(); ++i)
        lines.append(withoutTrailingSpace(lineText(t.line(i)).text));
    return lines;
}

// Alone, and while a person types in another session, which the flood gives the thread to between
// its turns.
TEST_F(SessionFeedTest, AFloodInOneChunkReachesScreenLogAndTapWholeInOrderAndTheExitComesAfterIt)
{
    for (const bool typedElsewhere : {false, true}) {
        SCOPED_TRACE(typedElsewhere ? "typed into another session" : "alone");
        floodInOneChunk(typedElsewhere);
        if (HasFatalFailure())
            return;
    }
}

void SessionFeedTest::floodInOneChunk(bool typedElsewhere)
{
    // Lines of Hangul, ASCII and four-byte characters, so that slices fall beside every kind of
    // sequence; then more output and the exit while the first chunk is still being fed.
    QByteArray flood;
    for (int i = 0; flood.size() < 3 * 1024 * 1024; ++i)
        flood += QStringLiteral("%1 한글 출력 \U0001F600 line %2\r\n").arg(i, 6).arg(QString(i % 37, u'가')).toUtf8();
    const QByteArray tail = "\x1b[1mtail\x1b[0m \xea\xb0\x80\r\n";

    std::unique_ptr<TerminalSession> typing = typedElsewhere ? session(QStringLiteral("typing"), true) : nullptr;
    auto s = session(QStringLiteral("flood"), true);
    ASSERT_NE(chunked, nullptr);
    QList<QByteArray> tapped;
    QByteArray tappedAtEnd;
    int turns = 0;
    s->outputTap = [&](const QByteArray &utf8) { tapped.append(utf8); };
    s->onRecordEnd = [&] { tappedAtEnd = tapped.join(); };
    // A key in the other session at every turn of the flood's.
    s->onActivity = [&] {
        ++turns;
        if (typing)
            typing->terminal().textInput(QStringLiteral("x"));
    };
    if (typing)
        typing->terminal().textInput(QStringLiteral("x"));
    QElapsedTimer took;
    took.start();
    chunked->send(flood);
    chunked->send(tail);
    chunked->end(7);
    ASSERT_TRUE(test::spinUntil([&] { return s->state() == SessionState::ended; }));
    // Every turn after the first waited a nap of a millisecond (a busy machine only makes it
    // longer); without them a turn takes half of that.
    if (typing)
        EXPECT_GE(took.elapsed(), (turns - 1) * 3 / 4) << turns << " turns";

    const QByteArray all = flood + tail;
    EXPECT_TRUE(tapped.join() == all) << "the tap lost, repeated or reordered bytes";
    EXPECT_TRUE(tappedAtEnd == all) << "the end came before the last output";
    EXPECT_EQ(s->exitCode(), 7);
    EXPECT_GT(tapped.size(), 2) << "the flood was not sliced";
    for (const QByteArray &piece : tapped)
        ASSERT_EQ(QString::fromUtf8(piece).toUtf8(), piece) << "a slice cut a character";

    // The same as the whole output fed at once (the log keeps its last whole pieces within its
    // capacity, so where it starts follows the pieces).
    OutputLog log;
    log.add(QByteArrayView(all));
    const OutputLog &fed = s->outputLog();
    EXPECT_EQ(fed.end(), log.end());
    const std::int64_t from = std::max(fed.start(), log.start());
    EXPECT_GT(fed.end() - from, OutputLog::defaultCapacity / 2);
    EXPECT_TRUE(fed.read(from, 1 << 30).text == log.read(from, 1 << 30).text) << "the log differs";
    EXPECT_EQ(fed.pending(), log.pending());
    TerminalEmulator whole(1000, 100, 30);
    whole.setScrollbackLines(1000);
    whole.write(QByteArrayView(all));
    EXPECT_EQ(bufferLines(s->terminal()), bufferLines(whole));
}

TEST_F(SessionFeedTest, TheOutputAfterInputIsOnTheScreenBeforeTheRecorderTakesIt)
{
    auto s = session(QStringLiteral("typing"), true);
    int changes = 0;
    QObject::connect(&s->terminal(), &TerminalEmulator::contentChanged, [&] { ++changes; });
    struct Tapped {
        QByteArray piece;
        int changesBefore;
    };
    std::vector<Tapped> tapped;
    s->outputTap = [&](const QByteArray &piece) { tapped.push_back({piece, changes}); };

    // Output nobody typed for, then a key and its echo, each in its own turn.
    chunked->send("$ ");
    ASSERT_TRUE(test::spinUntil([&] { return tapped.size() == 1; }));
    const int changesAtPrompt = changes;
    s->terminal().textInput(QStringLiteral("k"));
    chunked->send("k");
    ASSERT_TRUE(test::spinUntil([&] { return tapped.size() == 2; }));
    EXPECT_EQ(tapped[1].piece, QByteArray("k"));
    EXPECT_GT(tapped[1].changesBefore, changesAtPrompt) << "the recorder took the echo before the screen showed it";
    EXPECT_TRUE(s->screenText().contains(QStringLiteral("$ k")));
}

TEST_F(SessionFeedTest, AnotherSessionsEchoWaitsForNoMoreThanTheFloodsSliceInProgress)
{
    auto flood = session(QStringLiteral("flood"));
    auto typing = session(QStringLiteral("typing"));
    // Slices of the flood fed (each reaches the tap) while an echo waited to be taken, since the
    // typing session's last output.
    int floodSlices = 0;
    int slicesWhileEchoWaits = 0;
    int mostWhileEchoWaits = 0;
    flood->outputTap = [&](const QByteArray &) {
        ++floodSlices;
        if (PtyReader::echoWaiting())
            mostWhileEchoWaits = std::max(mostWhileEchoWaits, ++slicesWhileEchoWaits);
    };
    typing->onActivity = [&] { slicesWhileEchoWaits = 0; };

    flood->terminal().textInput(QStringLiteral("yes 'flood 0123456789 the quick brown fox jumps over the lazy dog'\r"));
    ASSERT_TRUE(test::spinUntil([&] { return floodSlices > 50; }));
    mostWhileEchoWaits = 0;
    for (int key = 0; key < 20; ++key) {
        const int before = floodSlices;
        ASSERT_TRUE(test::spinUntil([&] { return floodSlices > before + 3; })) << "the flood stopped";
        const QString mark = QStringLiteral("k%1").arg(key);
        typing->terminal().textInput(mark);
        ASSERT_TRUE(test::spinUntil([&] { return typing->screenText().contains(mark); })) << key;
        typing->terminal().textInput(QStringLiteral("\x15")); // the line is taken back
    }
    EXPECT_LE(mostWhileEchoWaits, 2);

    test::await(flood->close());
    test::await(typing->close());
}

} // namespace
} // namespace vt::session_feed_test
