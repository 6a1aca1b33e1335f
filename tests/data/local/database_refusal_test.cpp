// A write the file has no room for: SQLite ends the whole transaction, so every job that shared it
// fails with that cause, and the jobs after it start afresh.
#include "data/local/local_database.h"

#include "support/async.h"
#include "support/qt_printers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>
#include <sqlite3.h>
#include <stdexcept>

namespace vt::database_refusal_test {
namespace {

PendingLogsCompanion logRow(const QString &id, const QString &text)
{
    return PendingLogsCompanion{.accountId = QStringLiteral("a"),
                                .id = id,
                                .occurredAt = StoredTime(Instant::fromMillis(1741064767000)),
                                .ciphertext = text};
}

// How a job ended: its refusal when it failed as a store does, "ok" when it did not fail.
QString outcome(QCoro::Task<> task)
{
    try {
        test::await(std::move(task));
        return QStringLiteral("ok");
    } catch (const StoreError &e) {
        return e.refusal() == StoreRefusal::space ? QStringLiteral("space") : QStringLiteral("other: ") + QString::fromUtf8(e.what());
    }
}

TEST(DatabaseRefusal, AFullFileFailsEveryJobOfTheTransactionWithItsCauseAndTheNextOnesGoOn)
{
    QTemporaryDir dir;
    LocalDatabase db(dir.filePath(QStringLiteral("velmar_term.sqlite")));
    test::await(db.open());
    std::function<void(SqlSession &)> limit = [](SqlSession &s) { s.query(QStringLiteral("PRAGMA max_page_count = 1")); };
    test::await(db.transaction(std::move(limit)));

    // The first job holds the database thread until the others are queued: all run in one
    // transaction, which the large row ends.
    std::promise<void> queued;
    std::function<void(SqlSession &)> hold = [ready = queued.get_future().share()](SqlSession &) { ready.wait(); };
    QCoro::Task<> first = db.transaction(std::move(hold));
    QCoro::Task<> small = db.pendingLogs.upsert(logRow(QStringLiteral("l1"), QStringLiteral("small")));
    QCoro::Task<> large = db.pendingLogs.upsert(logRow(QStringLiteral("l2"), QString(200'000, u'x')));
    QCoro::Task<> after = db.pendingLogs.upsert(logRow(QStringLiteral("l3"), QStringLiteral("after")));
    queued.set_value();

    EXPECT_EQ(outcome(std::move(first)), QStringLiteral("space"));
    EXPECT_EQ(outcome(std::move(small)), QStringLiteral("space"));
    EXPECT_EQ(outcome(std::move(large)), QStringLiteral("space"));
    EXPECT_EQ(outcome(std::move(after)), QStringLiteral("ok"));
    QStringList ids;
    for (const PendingLog &row : test::await(db.pendingLogs.select()))
        ids << row.id;
    EXPECT_EQ(ids, QStringList{QStringLiteral("l3")});
    test::await(db.close());
}

// A unit of work that fails with `error` (a refusal as SQLite's own statements report it).
QCoro::Task<> failing(LocalDatabase &db, DatabaseError error)
{
    std::function<void(SqlSession &)> work = [error](SqlSession &) { throw error; };
    return db.transaction(std::move(work));
}

TEST(DatabaseRefusal, TheFilesRefusalIsKeptUntilAWriteCommitsAndAnnouncedOnlyWhenItChanges)
{
    QTemporaryDir dir;
    LocalDatabase db(dir.filePath(QStringLiteral("velmar_term.sqlite")));
    db.setProbeInterval(std::chrono::hours(1));
    int announced = 0;
    QObject::connect(&db, &LocalDatabase::changed, [&] { ++announced; });
    test::await(db.open());
    std::function<void(SqlSession &)> limit = [](SqlSession &s) { s.query(QStringLiteral("PRAGMA max_page_count = 1")); };
    test::await(db.transaction(std::move(limit)));
    EXPECT_EQ(db.refusal(), std::nullopt);

    EXPECT_EQ(outcome(db.pendingLogs.upsert(logRow(QStringLiteral("l1"), QString(200'000, u'x')))), QStringLiteral("space"));
    EXPECT_EQ(db.refusal(), StoreRefusal::space);
    EXPECT_EQ(announced, 1);
    // Again refused, a read that works and a failure of the caller's own: nothing changes.
    EXPECT_EQ(outcome(db.pendingLogs.upsert(logRow(QStringLiteral("l2"), QString(200'000, u'y')))), QStringLiteral("space"));
    EXPECT_TRUE(test::await(db.pendingLogs.select()).empty());
    std::function<void(SqlSession &)> fault = [](SqlSession &) { throw std::logic_error("the caller's fault"); };
    EXPECT_THROW(test::await(db.transaction(std::move(fault))), std::logic_error);
    EXPECT_THROW(test::await(failing(db, DatabaseError(QStringLiteral("database is locked"), SQLITE_BUSY, SQLITE_BUSY))),
                 DatabaseError);
    EXPECT_EQ(db.refusal(), StoreRefusal::space);
    EXPECT_EQ(announced, 1);

    // Another cause replaces it; a write that commits ends it.
    EXPECT_THROW(test::await(failing(db, DatabaseError(QStringLiteral("disk I/O error"), SQLITE_IOERR, SQLITE_IOERR_WRITE))),
                 DatabaseError);
    EXPECT_EQ(db.refusal(), StoreRefusal::other);
    EXPECT_EQ(announced, 2);
    EXPECT_EQ(outcome(db.pendingLogs.upsert(logRow(QStringLiteral("l3"), QStringLiteral("small")))), QStringLiteral("ok"));
    EXPECT_EQ(db.refusal(), std::nullopt);
    EXPECT_EQ(announced, 3);

    // A damaged page stays told until the next start checks the file, whatever commits meanwhile.
    EXPECT_THROW(test::await(failing(db, DatabaseError(QStringLiteral("database disk image is malformed"), SQLITE_CORRUPT,
                                                       SQLITE_CORRUPT))),
                 DatabaseError);
    EXPECT_EQ(outcome(db.pendingLogs.upsert(logRow(QStringLiteral("l4"), QStringLiteral("small")))), QStringLiteral("ok"));
    EXPECT_EQ(outcome(db.pendingLogs.upsert(logRow(QStringLiteral("l5"), QString(200'000, u'z')))), QStringLiteral("space"));
    EXPECT_EQ(db.refusal(), StoreRefusal::damaged);
    EXPECT_EQ(announced, 4);
    test::await(db.close());
}

TEST(DatabaseRefusal, ARefusedFileIsTriedAgainByItselfUntilItTakesWrites)
{
    QTemporaryDir dir;
    LocalDatabase db(dir.filePath(QStringLiteral("velmar_term.sqlite")));
    db.setProbeInterval(std::chrono::milliseconds(20));
    test::await(db.open());
    // Every write refused at first: the header page too.
    std::function<void(SqlSession &)> readOnly = [](SqlSession &s) { s.query(QStringLiteral("PRAGMA query_only = 1")); };
    test::await(db.transaction(std::move(readOnly)));
    EXPECT_THROW(test::await(db.pendingLogs.upsert(logRow(QStringLiteral("l1"), QStringLiteral("a")))), StoreError);
    ASSERT_EQ(db.refusal(), StoreRefusal::access);
    int announced = 0;
    QObject::connect(&db, &LocalDatabase::changed, [&] { ++announced; });

    std::function<void(SqlSession &)> writable = [](SqlSession &s) { s.query(QStringLiteral("PRAGMA query_only = 0")); };
    test::await(db.transaction(std::move(writable)));
    EXPECT_TRUE(test::spinUntil([&] { return !db.refusal(); }));
    EXPECT_EQ(announced, 1);
    test::await(db.close());
}

} // namespace
} // namespace vt::database_refusal_test
