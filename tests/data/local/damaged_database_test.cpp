// Telling a damaged database file from a new or sound one, and setting a damaged one aside, on
// real SQLite files.
#include "data/local/local_database.h"

#include "support/async.h"
#include "support/qt_printers.h"
#include "support/sqlite_cli.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace vt::damaged_database_test {
namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// What the first statement on `path` gives: none when the file opened, else the failure.
std::optional<DatabaseError> openingFailure(const QString &path)
{
    LocalDatabase db(path);
    std::optional<DatabaseError> failure;
    try {
        test::await(db.openTabs.count());
    } catch (const DatabaseError &e) {
        failure = e;
    }
    test::await(db.close());
    return failure;
}

class DamagedDatabaseTest : public ::testing::Test
{
protected:
    QString file() const { return m_dir.filePath(QStringLiteral("velmar_term.sqlite")); }

    // A file written as the app writes it: a normal opening, rows in several tables over several
    // pages, then a clean close (the write-ahead log folded back into the file).
    QByteArray makeRealFile()
    {
        {
            LocalDatabase db(file());
            std::vector<PendingOutputChunksCompanion> chunks;
            for (int i = 0; i < 400; ++i)
                chunks.push_back(PendingOutputChunksCompanion{.accountId = QStringLiteral("acct"),
                                                              .sessionId = QStringLiteral("s1"),
                                                              .idx = std::int64_t(i),
                                                              .ciphertext = QString(300, QLatin1Char(char('a' + i % 26)))});
            test::await(db.pendingOutputChunks.insertAll(std::move(chunks)));
            test::await(db.openTabs.insert(OpenTabsCompanion{.position = 0, .layout = QStringLiteral("{}")}));
            test::await(db.close());
        }
        EXPECT_FALSE(QFileInfo::exists(file() + QStringLiteral("-wal")));
        return readAll(file());
    }

    QTemporaryDir m_dir;
};

TEST_F(DamagedDatabaseTest, AFileSqliteCannotReadIsDamagedAndLeftAsItWas)
{
    const QByteArray real = makeRealFile();
    ASSERT_GT(real.size(), 16 * 4096) << "the fixture needs pages beyond the first";
    QByteArray garbage(64 * 1024, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(garbage.data()), garbage.size() / 4);
    QByteArray badHeader = real;
    badHeader.replace(0, 16, QByteArray(16, 'x'));
    QByteArray innerPageOverwritten = real;
    // A page in the middle of the chunks' tree: the header and the schema still read.
    innerPageOverwritten.replace(8 * 4096, 4096, QByteArray(4096, '\x5a'));
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"random bytes", garbage},
        {"a garbage header", badHeader},
        {"cut to its first page", real.left(4096)},
        {"cut in half", real.left(real.size() / 2)},
        {"an inner page overwritten", innerPageOverwritten},
        {"shorter than a header", QByteArray("SQLite format 3")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(file(), c.bytes);
        const std::optional<DatabaseError> failure = openingFailure(file());
        ASSERT_TRUE(failure.has_value()) << "opened";
        EXPECT_TRUE(failure->damagedFile()) << failure->message().toStdString();
        EXPECT_EQ(readAll(file()), c.bytes) << "the opening wrote to the damaged file";
    }
}

TEST_F(DamagedDatabaseTest, NewEmptyAndSoundFilesOpenAndOtherFailuresAreNotDamage)
{
    // No file, and a zero-length one (what a start that ended at once leaves): both are new.
    EXPECT_FALSE(openingFailure(file()).has_value());
    QFile::remove(file());
    writeAll(file(), {});
    EXPECT_FALSE(openingFailure(file()).has_value());
    EXPECT_EQ(test::sqliteCli(file(), QStringLiteral("PRAGMA user_version;")), QStringList{QStringLiteral("7")});
    QFile::remove(file());
    makeRealFile();
    EXPECT_FALSE(openingFailure(file()).has_value());
    EXPECT_EQ(test::sqliteCli(file(), QStringLiteral("SELECT count(*) FROM pending_output_chunks;")),
              QStringList{QStringLiteral("400")});

    // A folder that cannot be made fails the opening without calling the file damaged.
    const QString blocker = m_dir.filePath(QStringLiteral("plain-file"));
    writeAll(blocker, "x");
    const std::optional<DatabaseError> failure = openingFailure(blocker + QStringLiteral("/velmar_term.sqlite"));
    ASSERT_TRUE(failure.has_value());
    EXPECT_FALSE(failure->damagedFile());
}

TEST_F(DamagedDatabaseTest, SettingAsideMovesTheFileWithItsCompanionsUnderAFreeStampedName)
{
    const QDateTime at(QDate(2026, 12, 16), QTime(14, 23, 1), Qt::LocalTime);
    const QString kept = LocalDatabase::keptPathFor(file(), at);
    EXPECT_EQ(kept, m_dir.filePath(QStringLiteral("velmar_term.damaged-20261216-142301.sqlite")));

    writeAll(file(), "damaged");
    writeAll(file() + QStringLiteral("-wal"), "log");
    writeAll(file() + QStringLiteral("-shm"), "shared");
    LocalDatabase::setAside(file(), kept);
    EXPECT_EQ(readAll(kept), "damaged");
    EXPECT_EQ(readAll(kept + QStringLiteral("-wal")), "log");
    EXPECT_EQ(readAll(kept + QStringLiteral("-shm")), "shared");
    for (const QString &gone : QStringList{file(), file() + QStringLiteral("-wal"), file() + QStringLiteral("-shm")})
        EXPECT_FALSE(QFileInfo::exists(gone)) << gone.toStdString();

    // The same second again: a name of its own. The place is free, so a new file opens there.
    const QString second = LocalDatabase::keptPathFor(file(), at);
    EXPECT_EQ(second, m_dir.filePath(QStringLiteral("velmar_term.damaged-20261216-142301-2.sqlite")));
    EXPECT_FALSE(openingFailure(file()).has_value());
    EXPECT_EQ(readAll(kept), "damaged");
}

TEST_F(DamagedDatabaseTest, AMoveThatFailsUndoesItselfAndNeverOverwrites)
{
    writeAll(file(), "damaged");
    writeAll(file() + QStringLiteral("-wal"), "log");
    // The file's own name is taken at the place (the log's is free): the log moves, the file
    // cannot, and the log comes back.
    const QString kept = m_dir.filePath(QStringLiteral("kept.sqlite"));
    writeAll(kept, "someone else's");
    EXPECT_THROW(LocalDatabase::setAside(file(), kept), DatabaseError);
    EXPECT_EQ(readAll(kept), "someone else's");
    EXPECT_EQ(readAll(file()), "damaged");
    EXPECT_EQ(readAll(file() + QStringLiteral("-wal")), "log");
    EXPECT_FALSE(QFileInfo::exists(kept + QStringLiteral("-wal")));

    // A place in a folder that does not exist: nothing moves.
    EXPECT_THROW(LocalDatabase::setAside(file(), m_dir.filePath(QStringLiteral("gone/kept.sqlite"))), DatabaseError);
    EXPECT_EQ(readAll(file()), "damaged");
    EXPECT_EQ(readAll(file() + QStringLiteral("-wal")), "log");
}

} // namespace
} // namespace vt::damaged_database_test
