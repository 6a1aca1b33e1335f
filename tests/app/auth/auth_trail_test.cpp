/*
 * Checks the trail's log file from both sides: notes written in the background, which must be
 * awaited through idle() before the file is read, and the direct append that also cuts the file
 * once it grows past 262144 bytes. The line format is fixed by fake clocks, and the cut by files
 * built to an exact size.
 */
#include "app/auth/auth_trail.h"

#include "support/async.h"
#include "support/fake_clock.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vt {
namespace {

// A file that cannot be opened reads as empty, so a missing file and an empty one look the same to
// these tests.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

TEST(AuthTrail, LinesCarryUtcTimeVersionAndTextInCallOrderInAFolderMadeOnDemand)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/support/velmar-term/auth.log");
    test::FakeClock clock(Instant::fromMillis(1'700'000'000'123));
    AuthTrail trail(path, clock);
    trail.note(QStringLiteral("signed in"));
    clock.advance(std::chrono::milliseconds(1));
    // These twenty lines share one instant, so only the order of the calls can put them right.
    for (int i = 0; i < 20; ++i)
        trail.note(QStringLiteral("line %1").arg(i));
    test::await(trail.idle());

    const QList<QByteArray> lines = contents(path).split('\n');
    ASSERT_EQ(lines.size(), 22); // 21 lines and the empty rest after the last line feed
    EXPECT_EQ(lines[0], "2023-11-14T22:13:20.123Z v0.3.3 signed in");
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(lines[i + 1], QStringLiteral("2023-11-14T22:13:20.124Z v0.3.3 line %1").arg(i).toUtf8());
    EXPECT_EQ(lines[21], "");

    test::FakeClock microClock(Instant::fromMicros(1'700'000'000'123'456));
    AuthTrail micro(path, microClock);
    micro.note(QStringLiteral("로그인 끊김"));
    test::await(micro.idle());
    EXPECT_TRUE(contents(path).endsWith(QStringLiteral("2023-11-14T22:13:20.123456Z v0.3.3 로그인 끊김\n").toUtf8()));
}

TEST(AuthTrail, FileOverTheLimitKeepsWhatFollowsTheFirstLineFeedPastItsMiddle)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/auth.log");
    // 262144 bytes already there; the next line makes 262145: the cut takes the text after the
    // first line feed at or after character 131072.
    QByteArray before(131000, 'a');
    before += '\n';
    // The first line feed is at 131000, just before the middle of 262145 / 2 = 131072, and so is
    // passed over. The next is at 262134, and after it remain nine letters c and the line feed
    // just added.
    before += QByteArray(262144 - before.size() - 10, 'b');
    before += '\n';
    before += QByteArray(262144 - before.size(), 'c');
    ASSERT_EQ(before.size(), 262144);
    put(path, before);
    AuthTrail::appendLine(path, "\n");
    EXPECT_EQ(contents(path), QByteArray(9, 'c') + '\n');

    // At the limit exactly nothing is cut.
    put(path, QByteArray(262143, 'x'));
    AuthTrail::appendLine(path, "\n");
    EXPECT_EQ(contents(path).size(), 262144);

    // No line feed past the middle: nothing is kept.
    put(path, QByteArray(262144, 'x'));
    // The new text is lost together with the old, because the cut is made after the append.
    AuthTrail::appendLine(path, "y");
    EXPECT_EQ(contents(path), QByteArray());

    // The middle counts characters, not bytes: two-byte letters before, one-byte ones after.
    QByteArray wide;
    // Stops at 28572 lines, 200004 bytes but only 85716 characters. With the rest the text has
    // 147857 characters, so its middle is character 73928, further into these lines than the
    // middle byte.
    while (wide.size() < 200000)
        wide += QStringLiteral("가나\n").toUtf8(); // 7 bytes, 3 characters
    put(path, wide + QByteArray(262145 - wide.size() - 1, 'z'));
    AuthTrail::appendLine(path, "\n");
    const QString text = QString::fromUtf8(wide + QByteArray(262145 - wide.size() - 1, 'z') + '\n');
    const QString kept = text.mid(text.indexOf(QLatin1Char('\n'), text.size() / 2) + 1);
    EXPECT_EQ(QString::fromUtf8(contents(path)), kept);
}

TEST(AuthTrail, UnwritableFileLosesTheLineAndNeverThrows)
{
    QTemporaryDir dir;
    put(dir.path() + QStringLiteral("/blocker"), "a file where a folder should be");
    AuthTrail trail(dir.path() + QStringLiteral("/blocker/auth.log"), SystemClock::instance());
    EXPECT_NO_THROW(trail.note(QStringLiteral("signed in")));
    EXPECT_NO_THROW(test::await(trail.idle()));
    // The direct append does throw; it is note() that keeps the failure from its caller.
    EXPECT_THROW(AuthTrail::appendLine(dir.path() + QStringLiteral("/blocker/auth.log"), "x\n"), std::exception);
}

} // namespace
} // namespace vt
