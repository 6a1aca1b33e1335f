/*
 * Checks that writing a file either replaces it whole or leaves the old content in place. Each
 * test works in its own temporary folder and then inspects the target and its .tmp sibling,
 * through which the new bytes pass. The asynchronous writes go through test::await, where their
 * failures surface as exceptions.
 */
#include "data/local/atomic_file.h"

#include "support/async.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace vt {
namespace {

TEST(AtomicFile, ReplacesThroughTmpWithModeAndLeavesNoTmp)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/sub/settings.json");
    // The folder "sub" does not exist yet, so this first write has to create it.
    writeFileAtomically(path, QByteArrayLiteral("one"));
    test::await(writeFileAtomicallyAsync(path, QByteArrayLiteral("two"), 0600));
    EXPECT_EQ(readFileIfExists(path), QByteArrayLiteral("two"));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tmp")));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file-type bits of st_mode and leaves the permissions: read and write for
    // the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(readFileIfExists(dir.path() + QStringLiteral("/absent")), std::nullopt);
}

TEST(AtomicFile, FailureKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/a.json");
    writeFileAtomically(path, QByteArrayLiteral("old"));
    // A folder where the .tmp file must go makes the write fail.
    QDir().mkpath(path + QStringLiteral(".tmp"));
    EXPECT_THROW(test::await(writeFileAtomicallyAsync(path, QByteArrayLiteral("new"))), FileWriteError);
    EXPECT_EQ(readFileIfExists(path), QByteArrayLiteral("old"));
}

TEST(AtomicFile, ALinkPlantedAsTheTemporaryFileIsNotFollowed)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/key");
    const QString elsewhere = dir.path() + QStringLiteral("/elsewhere");
    writeFileAtomically(elsewhere, QByteArrayLiteral("theirs"));
    ASSERT_TRUE(QFile::link(elsewhere, path + QStringLiteral(".tmp")));
    writeFileAtomically(path, QByteArrayLiteral("secret"));
    EXPECT_EQ(readFileIfExists(path), QByteArrayLiteral("secret"));
    EXPECT_EQ(readFileIfExists(elsewhere), QByteArrayLiteral("theirs"));
    // Had the link itself been renamed onto the target, reading the path would still work, but
    // through the link.
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".tmp")));
}

} // namespace
} // namespace vt
