#include "platform/system/xdg_link_opener.h"

#include "support/async.h"
#include "support/fake_clock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vt {
namespace {

// Puts a fake `xdg-open` first on PATH that appends each argument it gets to a file, then runs
// `tail` (by default it ends well).
class XdgLinkOpenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        log = dir.filePath(QStringLiteral("opened.log"));
        writeOpener(QString());
        savedPath = qgetenv("PATH");
        qputenv("PATH", dir.path().toUtf8() + ':' + savedPath);
    }
    void TearDown() override { qputenv("PATH", savedPath); }

    void writeOpener(const QString &tail)
    {
        const QString script = dir.filePath(QStringLiteral("xdg-open"));
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\n%2\n")
                    .arg(log, tail)
                    .toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString opened() const
    {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir dir;
    QString log;
    QByteArray savedPath;
    test::FakeClock clock;
};

TEST_F(XdgLinkOpenerTest, HandsExactlyTheGivenAddressToTheDesktopOpener)
{
    XdgLinkOpener opener(clock);
    const QString url = QStringLiteral("https://example.com/docs/guide?step=2&lang=ko#setup");
    test::await(opener.open(QUrl(url)));
    EXPECT_EQ(opened(), url + QLatin1Char('\n'));

    test::await(opener.open(QUrl(QStringLiteral("mailto:support@example.com"))));
    EXPECT_TRUE(opened().endsWith(QStringLiteral("mailto:support@example.com\n")));
}

TEST_F(XdgLinkOpenerTest, OpensALocalFileByItsOwnPath)
{
    XdgLinkOpener opener(clock);
    const QString root = QDir(dir.path()).canonicalPath();
    QFile notes(root + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();
    ASSERT_TRUE(QFile::link(notes.fileName(), root + QStringLiteral("/alias")));
    test::await(opener.open(QUrl::fromLocalFile(root + QStringLiteral("/alias"))));
    EXPECT_EQ(opened(), QUrl::fromLocalFile(notes.fileName()).toString(QUrl::FullyEncoded) + QLatin1Char('\n'));
    // The opener itself is a program: refused.
    EXPECT_THROW(test::await(opener.open(QUrl::fromLocalFile(dir.filePath(QStringLiteral("xdg-open"))))),
                             LinkOpenError);
}

TEST_F(XdgLinkOpenerTest, RefusesAddressesThatCouldStartLocalPrograms)
{
    XdgLinkOpener opener(clock);
    const char *refused[] = {
        "file:///usr/bin/xterm", "velmar-term://work/wr-1", "javascript:alert(1)", "ssh://host", "https://",
        "not a url at all"};
    for (const char *text : refused) {
        SCOPED_TRACE(text);
        EXPECT_THROW(test::await(opener.open(QUrl(QString::fromLatin1(text)))), LinkOpenError);
    }
    test::drainEvents(10);
    EXPECT_TRUE(opened().isEmpty());
}

// The opener's own verdict reaches the caller: missing, failing (no browser set up: xdg-open ends
// with 3) or killed. One that keeps running (a browser in the foreground) has taken the address
// once the hand-over wait is over.
TEST_F(XdgLinkOpenerTest, AnOpenerThatCannotOpenIsReportedAndOneThatStaysHasTakenIt)
{
    const QUrl url(QStringLiteral("https://example.com"));
    EXPECT_THROW(test::await(XdgLinkOpener(clock, QStringLiteral("no-such-opener-here")).open(url)), LinkOpenError);

    XdgLinkOpener opener(clock);
    for (const char *tail : {"exit 3", "kill -9 $$"}) {
        SCOPED_TRACE(tail);
        writeOpener(QString::fromLatin1(tail));
        EXPECT_THROW(test::await(opener.open(url)), LinkOpenError);
    }

    // Runs until the test lets it end.
    const QString release = dir.filePath(QStringLiteral("release"));
    writeOpener(QStringLiteral("while [ ! -e '%1' ]; do sleep 0.1; done; echo ended >> '%2'").arg(release, log));
    auto opening = opener.open(url);
    ASSERT_TRUE(test::spinUntil([&] { return opened().count(u'\n') == 3; }));
    clock.advance(XdgLinkOpener::handOverWait);
    test::await(std::move(opening)); // completes without a failure
    QFile(release).open(QIODevice::WriteOnly);
    EXPECT_TRUE(test::spinUntil([&] { return opened().endsWith(QStringLiteral("ended\n")); }));
}

} // namespace
} // namespace vt
