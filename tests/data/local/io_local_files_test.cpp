/*
 * Runs IoLocalFiles against a real temporary folder holding a file, a subfolder, a link to each
 * and a link to nothing, then against the HOME variable. Lookups must return the resolved path
 * only when the target is of the kind asked for, and nullopt otherwise.
 */
#include "data/local/io_local_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vt::io_local_files_test {
namespace {

TEST(IoLocalFiles, ResolvesFilesAndFoldersThroughTheirLinks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The temporary folder may itself sit behind a link: compare with its resolved path.
    const QString real = QDir(dir.path()).canonicalPath();
    QFile file(dir.filePath(QStringLiteral("five.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12345");
    // Closing flushes the five bytes, which the lookups below expect as the file's size.
    file.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("five.txt")), dir.filePath(QStringLiteral("to-file"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("sub")), dir.filePath(QStringLiteral("to-dir"))));
    // The target is never created, so this link exists while what it points to does not.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("dangling"))));

    const IoLocalFiles files;
    EXPECT_EQ(files.realFile(dir.filePath(QStringLiteral("to-file"))),
                             (RealFile{real + QStringLiteral("/five.txt"), 5}));
    // Parent steps are resolved as well as links: sub/../five.txt comes back without the detour.
    EXPECT_EQ(files.realFile(dir.filePath(QStringLiteral("sub/../five.txt"))),
                             (RealFile{real + QStringLiteral("/five.txt"), 5}));
    EXPECT_EQ(files.realDir(dir.filePath(QStringLiteral("to-dir"))), real + QStringLiteral("/sub"));
    EXPECT_EQ(files.realDir(QStringLiteral("/")), QStringLiteral("/"));
    // The wrong kind, or nothing there: nothing.
    for (const char *path : {"sub", "to-dir", "dangling", "gone"})
        EXPECT_EQ(files.realFile(dir.filePath(QLatin1String(path))), std::nullopt) << path;
    // The mirror of the loop above: a file, or a link to one, is no folder.
    for (const char *path : {"five.txt", "to-file", "dangling", "gone"})
        EXPECT_EQ(files.realDir(dir.filePath(QLatin1String(path))), std::nullopt) << path;
    EXPECT_EQ(files.realFile(QString()), std::nullopt);
}

TEST(IoLocalFiles, HomeIsTheEnvironmentsOrEmpty)
{
    // The environment belongs to the whole process, so the value is put back at the end for the
    // tests that run after this one.
    const QByteArray saved = qgetenv("HOME");
    const IoLocalFiles files;
    EXPECT_EQ(files.home(), QString::fromLocal8Bit(saved));
    qunsetenv("HOME");
    // The same object answers differently once the variable is gone, so home() must read it at
    // each call and not keep a copy from construction.
    EXPECT_EQ(files.home(), QString());
    qputenv("HOME", saved);
}

} // namespace
} // namespace vt::io_local_files_test
