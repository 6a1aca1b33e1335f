// A write the file has no room for: SQLite ends the whole transaction, so every job that shared it
// fails with that cause, and the jobs after it start afresh.
#include "data/local/local_database.h"

#include "support/async.h"
#include "support/qt_printers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>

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

} // namespace
} // namespace vt::database_refusal_test
