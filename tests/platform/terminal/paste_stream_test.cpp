// A paste on its way to a real shell in a real pseudo-terminal, through the emulator and the local
// process wired as a session wires them: whole, once, in order, in pieces between other events.
#include "domain/ports/pty_process.h"
#include "platform/terminal/pty_launcher.h"
#include "platform/terminal/terminal_emulator.h"
#include "support/async.h"
#include "support/fake_clock.h"
#include "support/qt_printers.h"
#include "support/shell_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace vt::paste_stream_test {

// Junk that removing markers again and again reduces to nothing: an end marker inside a start one.
const QString nestedMarkers = QStringLiteral("\x1b[20\x1b[201~0~");

class PasteStreamTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("home")));
        home = QFileInfo(dir.filePath(QStringLiteral("home"))).canonicalFilePath();
    }

    // Starts a shell that asks for bracketed paste when `bracketed`, then takes `size` bytes raw.
    void start(bool bracketed, qsizetype size)
    {
        const QString path = dir.filePath(QStringLiteral("take.sh"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        if (bracketed)
            file.write("printf '\\033[?2004h'\n");
        file.write("stty raw -echo\necho ready\nhead -c " + QByteArray::number(size) + " > \"$HOME/got\"\necho done\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        process = PtyLauncher(clock, test::shellEnvironment(home, path)).start(80, 24, std::nullopt);
        QObject::connect(process.get(), &PtyProcess::output, [this](const QByteArray &chunk) {
            out += chunk;
            emulator.write(QByteArrayView(chunk));
        });
        emulator.onOutput = [this](const QByteArray &bytes) { process->writeBytes(bytes); };
    }

    bool waitFor(const QByteArray &text)
    {
        return test::spinUntil([&] { return out.contains(text); });
    }

    QByteArray got() const
    {
        QFile file(home + QStringLiteral("/got"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    test::FakeClock clock;
    QTemporaryDir dir;
    QString home;
    TerminalEmulator emulator{1000, 80, 24};
    std::unique_ptr<PtyProcess> process;
    QByteArray out;
};

// Megabytes of Korean and ASCII lines with CR LF (one CR outside a bracketed paste), a TAB and a ^C,
// and marker junk laid across the first 64 KiB boundary of the encoded text and at its very end; a
// key typed right after the paste.
TEST_P(PasteStreamTest, ALargePasteArrivesWholeOnceAndBeforeTheNextKey)
{
    const bool bracketed = GetParam();
    QString text = QString(65536 - 6, u'a') + nestedMarkers;
    QString kept = QString(65536 - 6, u'a');
    for (int i = 0; kept.size() < 1'500'000; ++i) {
        const QString line = QStringLiteral("줄 %1 — line\t%2\r\n").arg(i).arg(i % 7 == 0 ? QStringLiteral("\x03") : QString());
        text += line;
        kept += bracketed ? QString(line).remove(u'\x03') : QString(line).replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    }
    text += nestedMarkers;
    QByteArray expected = kept.toUtf8();
    if (bracketed)
        expected = "\x1b[200~" + expected + "\x1b[201~";
    expected += "Z";

    start(bracketed, expected.size());
    ASSERT_TRUE(waitFor("ready"));
    ASSERT_EQ(emulator.bracketedPasteMode(), bracketed);

    int turns = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    ticker.start(0);
    emulator.paste(text);
    emulator.textInput(QStringLiteral("Z"));
    ASSERT_TRUE(waitFor("done"));
    const QByteArray arrived = got();
    EXPECT_EQ(arrived.size(), expected.size());
    EXPECT_TRUE(arrived == expected) << "first difference at byte "
                                     << std::mismatch(arrived.begin(), arrived.end(), expected.begin(), expected.end())
                                                .first
                                            - arrived.begin();
    // Handed on in pieces from the event loop, not in one blocking loop: other events ran between.
    EXPECT_GT(turns, 10);
}

INSTANTIATE_TEST_SUITE_P(Modes, PasteStreamTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("Bracketed") : std::string("Plain");
                         });

class PasteStreamEndTest : public PasteStreamTest
{
};

// A shell that ends in the middle of a paste: the rest is dropped, nothing is written after its end.
TEST_F(PasteStreamEndTest, AShellEndingDuringAPasteDropsTheRest)
{
    start(false, 1000);
    ASSERT_TRUE(waitFor("ready"));
    emulator.paste(QString(4'000'000, u'x'));
    ASSERT_TRUE(test::spinUntil([&] { return process->hasExited(); }));
    EXPECT_EQ(got(), QByteArray(1000, 'x'));
    emulator.textInput(QStringLiteral("late"));
    test::drainEvents();
}

} // namespace vt::paste_stream_test
