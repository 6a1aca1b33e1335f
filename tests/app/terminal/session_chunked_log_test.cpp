// Output in chunks of any size, cut anywhere, and fed by the session in slices across turns of the
// event loop: the log, the screen and the tap must read as they do when small chunks come one by
// one, through a real bash in a real pseudo-terminal and through chunks the test cuts itself.
#include "app/terminal/terminal_session.h"

#include "domain/terminal/output_log.h"
#include "l10n/app_localizations.h"
#include "platform/terminal/pty_launcher.h"
#include "platform/terminal/terminal_emulator.h"
#include "support/async.h"
#include "support/chunked_process.h"
#include "support/fake_clock.h"
#include "support/shell_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <numeric>
#include <vector>

namespace vt::session_chunked_log_test {
namespace {

using namespace std::chrono_literals;

// Past the session's feed slice and the pty reader's single reads.
constexpr qsizetype largeChunk = 16 * 1024;

using test::ChunkedProcess;

QString lastNonEmptyLine(const QString &text)
{
    const QStringList lines = text.split(u'\n');
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        const QString line = it->trimmed();
        if (!line.isEmpty())
            return line;
    }
    return {};
}

// The numbers of the logged lines "줄 N …", in the order logged.
std::vector<int> loggedNumbers(const OutputLog &log)
{
    static const QRegularExpression numbered(QStringLiteral("^줄 (\\d+) 가나다라마바사아자차카타파하$"));
    std::vector<int> numbers;
    for (const QString &line : log.read(log.start(), 1 << 30).text.split(u'\n')) {
        if (const QRegularExpressionMatch m = numbered.match(line); m.hasMatch())
            numbers.push_back(m.captured(1).toInt());
    }
    return numbers;
}

class SessionChunkedLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("home")));
        home = QFileInfo(dir.filePath(QStringLiteral("home"))).canonicalFilePath();
        launcher.emplace(clock, test::shellEnvironment(home, QStringLiteral("/bin/bash")));
    }

    std::unique_ptr<TerminalSession> session(const LocalShellStart &start)
    {
        return std::make_unique<TerminalSession>(QStringLiteral("pane-1"), 1000,
                                                 TerminalSessionSupport{clock, start, *l10n});
    }

    // A bash session at 80 × 24.
    std::unique_ptr<TerminalSession> bashSession()
    {
        auto s = session([this](int columns, int rows, const std::optional<QString> &folder) {
            return launcher->start(columns, rows, folder);
        });
        s->start(std::nullopt);
        clock.advance(300ms);
        return s;
    }

    // A script in the home folder that prints "줄 N 가나다라마바사아자차카타파하" for N from 1 to
    // `lines` (for ever when `forever`), then touches "done".
    void writeFlood(int lines, bool forever)
    {
        QFile script(home + QStringLiteral("/flood.sh"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        const QByteArray seq = "seq -f '\xec\xa4\x84 %.0f \xea\xb0\x80\xeb\x82\x98\xeb\x8b\xa4\xeb\x9d\xbc\xeb\xa7\x88"
                               "\xeb\xb0\x94\xec\x82\xac\xec\x95\x84\xec\x9e\x90\xec\xb0\xa8\xec\xb9\xb4\xed\x83\x80"
                               "\xed\x8c\x8c\xed\x95\x98' 1 "
                               + QByteArray::number(lines);
        const QByteArray body = forever ? QByteArray("while :; do " + seq + "; done\n") : QByteArray(seq + "\ntouch done\n");
        script.write(body);
    }

    static void type(TerminalSession &s, const QString &line) { s.terminal().textInput(line + u'\r'); }

    test::FakeClock clock;
    std::unique_ptr<AppLocalizations> l10n = lookupAppLocalizations(QLocale(QLocale::Korean));
    QTemporaryDir dir;
    QString home;
    std::optional<PtyLauncher> launcher;
};

TEST_F(SessionChunkedLogTest, LargeChunksGiveTheScreenLogAndTapThatSmallOnesGive)
{
    // Hangul lines with what the session's decoder and the log must handle across the cut: escapes,
    // an in-line redraw, malformed bytes and four-byte characters.
    QByteArray output;
    for (int i = 0; i < 1500; ++i) {
        output += "\x1b[3" + QByteArray::number(i % 8) + "m\xea\xb0\x80\xeb\x82\x98 " + QByteArray::number(i)
                  + "\x1b[0m \xf0\x9f\x98\x80 progress\r\xeb\x8b\xa4 done\r\n";
        if (i % 500 == 250)
            output += "bad \xff\xc3 bytes\r\n";
    }
    ASSERT_GT(output.size(), 3 * largeChunk);
    struct Seen {
        QString screen;
        QString log;
        QByteArray tapped;
        bool operator==(const Seen &) const = default;
    };
    // Small chunks are fed as they come; what is left of a large one comes on later turns.
    qsizetype wholeTap = -1;
    const auto feed = [&](qsizetype chunkSize, qsizetype firstCut) {
        ChunkedProcess *process = nullptr;
        auto s = session([&](int, int, const std::optional<QString> &) {
            auto p = std::make_unique<ChunkedProcess>();
            process = p.get();
            return p;
        });
        Seen seen;
        s->outputTap = [&](const QByteArray &bytes) { seen.tapped += bytes; };
        s->start(std::nullopt);
        s->terminal().resize(100, 30);
        process->send(output.left(firstCut));
        for (qsizetype at = firstCut; at < output.size(); at += chunkSize)
            process->send(output.mid(at, chunkSize));
        if (wholeTap >= 0) {
            EXPECT_TRUE(test::spinUntil([&] { return seen.tapped.size() >= wholeTap; }));
        }
        seen.screen = s->screenText();
        seen.log = s->outputLog().read(s->outputLog().start(), 1 << 30).text;
        return seen;
    };
    const Seen inline_ = feed(1000, 7);
    wholeTap = inline_.tapped.size();
    EXPECT_TRUE(inline_.log.endsWith(QStringLiteral("다 done9 \U0001F600 progress\n")));
    EXPECT_TRUE(inline_.log.contains(QStringLiteral("bad \uFFFD\uFFFD bytes\n")));
    // Chunks past a feed slice, cut inside a character, a sequence and a malformed run.
    for (const auto &[chunkSize, firstCut] : {std::pair<qsizetype, qsizetype>{output.size(), 0},
                                             {largeChunk, 1},
                                             {largeChunk * 2 + 1, 2},
                                             {largeChunk + 5, output.indexOf("\xff") + 1}}) {
        SCOPED_TRACE(testing::Message() << chunkSize << " from " << firstCut);
        const Seen seen = feed(chunkSize, firstCut);
        EXPECT_EQ(seen.screen, inline_.screen);
        EXPECT_EQ(seen.log, inline_.log);
        EXPECT_EQ(seen.tapped, inline_.tapped);
    }
}

TEST_F(SessionChunkedLogTest, AShellsFloodIsLoggedOnceInOrderAndTheLogReadsAsTheScreenAtEveryChange)
{
    writeFlood(12000, false);
    auto s = bashSession();
    ASSERT_NE(s->process(), nullptr);
    // Held, the reader queues the whole flood (about 600 KiB) and hands it on in large chunks.
    s->holdOutput(true);
    type(*s, QStringLiteral("bash flood.sh"));
    ASSERT_TRUE(test::spinUntil([&] { return QFile::exists(home + QStringLiteral("/done")); }));

    int changes = 0;
    int differing = 0;
    QObject::connect(s.get(), &TerminalSession::changes, s.get(), [&] {
        ++changes;
        const OutputLog &log = s->outputLog();
        const QString tail = log.read(std::max(log.start(), log.end() - 2000), 1 << 20).text; // with the line being built
        if (lastNonEmptyLine(tail) != lastNonEmptyLine(s->screenText()))
            ++differing;
    });
    s->holdOutput(false);
    ASSERT_TRUE(test::spinUntil([&] {
        const std::vector<int> n = loggedNumbers(s->outputLog());
        return !n.empty() && n.back() == 12000;
    }));
    std::vector<int> expected(12000);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(loggedNumbers(s->outputLog()), expected);
    EXPECT_GT(changes, 0);
    EXPECT_EQ(differing, 0);
    test::await(s->close());
}

TEST_F(SessionChunkedLogTest, ASessionGoesWhileAFloodIsBeingLogged)
{
    writeFlood(100000, true);
    for (const bool closeFirst : {true, false}) {
        SCOPED_TRACE(closeFirst ? "closed, then deleted" : "deleted at once");
        auto s = bashSession();
        ASSERT_NE(s->process(), nullptr);
        type(*s, QStringLiteral("bash flood.sh"));
        ASSERT_TRUE(test::spinUntil([&] {
            return s->outputLog().end() > 2 * 1024 * 1024;
        }));
        if (closeFirst)
            test::await(s->close());
        // What the log still holds is each line once, in order.
        const std::vector<int> numbers = loggedNumbers(s->outputLog());
        ASSERT_GT(numbers.size(), 1000u);
        for (size_t i = 1; i < numbers.size(); ++i)
            ASSERT_EQ(numbers[i], numbers[i - 1] % 100000 + 1) << i;
        s.reset();
        test::drainEvents();
    }
}

} // namespace
} // namespace vt::session_chunked_log_test
