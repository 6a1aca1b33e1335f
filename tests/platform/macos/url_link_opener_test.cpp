/*
 * Drives UrlLinkOpener against a shell script instead of the desktop's real opener. The script
 * writes what it receives to a log, and the tests read that log back to learn which addresses got
 * through. The opener runs as a separate process, so the tests poll for its output after the call
 * has completed.
 */
#include "platform/macos/url_link_opener.h"

#include "support/async.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vt {
namespace {

// Puts a fake `xdg-open` first on PATH that appends each argument it gets to a file.
class UrlLinkOpenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        log = dir.filePath(QStringLiteral("opened.log"));
        const QString script = dir.filePath(QStringLiteral("xdg-open"));
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\n").arg(log).toUtf8());
        // The script must be closed before it is run: closing flushes it, and Linux refuses to
        // execute a file that is still open for writing.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        savedPath = qgetenv("PATH");
        qputenv("PATH", dir.path().toUtf8() + ':' + savedPath);
    }
    void TearDown() override { qputenv("PATH", savedPath); }

    QString opened() const
    {
        QFile f(log);
        // A log that does not exist yet reads as empty, which is how the tests see that nothing
        // was opened.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir dir;
    QString log;
    QByteArray savedPath;
};

TEST_F(UrlLinkOpenerTest, HandsExactlyTheGivenAddressToTheDesktopOpener)
{
    UrlLinkOpener opener;
    const QString url = QStringLiteral("https://example.com/docs/guide?step=2&lang=ko#setup");
    test::await(opener.open(QUrl(url)));
    ASSERT_TRUE(test::spinUntil([&] { return !opened().isEmpty(); }));
    // Equality with one trailing newline shows that the query, the ampersand and the fragment
    // arrived as a single argument.
    EXPECT_EQ(opened(), url + QLatin1Char('\n'));

    test::await(opener.open(QUrl(QStringLiteral("mailto:support@example.com"))));
    // The log is never cleared between calls, so two newlines mean one argument from each of the
    // two calls.
    ASSERT_TRUE(test::spinUntil([&] { return opened().count(QLatin1Char('\n')) == 2; }));
    EXPECT_TRUE(opened().endsWith(QStringLiteral("mailto:support@example.com\n")));
}

TEST_F(UrlLinkOpenerTest, RefusesAddressesThatCouldStartLocalPrograms)
{
    UrlLinkOpener opener;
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

TEST_F(UrlLinkOpenerTest, AMissingOpenerIsReported)
{
    UrlLinkOpener opener(QStringLiteral("no-such-opener-here"));
    EXPECT_THROW(test::await(opener.open(QUrl(QStringLiteral("https://example.com")))), LinkOpenError);
}

} // namespace
} // namespace vt
