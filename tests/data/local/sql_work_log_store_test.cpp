/*
 * Tests SqlWorkLogStore on a real SQLite file, covering two tables: uploads waiting to be sent and
 * the cache of logs. The first test looks at the order of pending uploads and at rewriting one
 * under its id. The second fills both tables for two accounts, then removes, drops and clears step
 * by step, checking after the calls what is left, so its steps depend on their order.
 */
#include "data/local/sql_work_log_store.h"

#include "data/local/local_database.h"
#include "support/async.h"
#include "support/sqlite_cli.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vt::sql_work_log_store_test {
namespace {

const QString kA = QStringLiteral("acct-a");
const QString kB = QStringLiteral("acct-b");
// Equals 2024-05-01T09:30:00Z, the base of the times written out in the SQL below.
const std::int64_t kT0 = 1'714'555'800'000'000; // micros

class SqlWorkLogStoreTest : public ::testing::Test
{
protected:
    void SetUp() override { test::await(db.open()); }

    QString file() const { return dir.filePath(QStringLiteral("velmar_term.sqlite")); }
    QStringList cli(const QString &sql) const { return test::sqliteCli(file(), sql); }
    static WorkLogUpload upload(const QString &id, std::int64_t micros)
    {
        return WorkLogUpload{id, Instant::fromMicros(micros), QStringLiteral("sealed-") + id, std::nullopt};
    }
    // Keeps the order pending() returned, so comparing lists also checks the sorting.
    QStringList ids(const QString &account)
    {
        QStringList out;
        for (const WorkLogUpload &u : test::await(store.pending(account)))
            out.append(u.id);
        return out;
    }

    QTemporaryDir dir;
    LocalDatabase db{file()};
    SqlWorkLogStore store{db};
};

TEST_F(SqlWorkLogStoreTest, PendingIsOldestFirstPerAccountWhateverTheStoredPrecision)
{
    // "…00.123Z" sorts after "…00.123456Z" as text although it is the earlier time.
    test::await(store.addPending(kA, upload(QStringLiteral("later"), kT0 + 123'456)));
    // Whole milliseconds are stored with three decimals, other times with six. At the first
    // difference 'Z' meets '4' and has the higher character code, so sorting the text would put
    // this upload last.
    test::await(store.addPending(kA, upload(QStringLiteral("earlier"), kT0 + 123'000)));
    test::await(store.addPending(kA, upload(QStringLiteral("first"), kT0)));
    // One microsecond older than any upload of kA, so it would lead that list if accounts were
    // mixed.
    test::await(store.addPending(kB, upload(QStringLiteral("other"), kT0 - 1)));

    const auto pending = test::await(store.pending(kA));
    ASSERT_EQ(pending.size(), 3u);
    EXPECT_EQ(pending[0], upload(QStringLiteral("first"), kT0));
    EXPECT_EQ(pending[1].id, QStringLiteral("earlier"));
    EXPECT_EQ(pending[2], upload(QStringLiteral("later"), kT0 + 123'456));
    EXPECT_EQ(ids(kB), QStringList{QStringLiteral("other")});

    // The same id again rewrites time and sealed text in place.
    WorkLogUpload again = upload(QStringLiteral("first"), kT0 + 1'000'000);
    // With its time moved on by one second, the upload goes from first place to last, which the
    // final check relies on.
    again.ciphertext = QStringLiteral("resealed");
    test::await(store.addPending(kA, again));
    EXPECT_EQ(
        cli(QStringLiteral("SELECT id, occurred_at, ciphertext FROM pending_logs WHERE account_id = 'acct-a' AND id = 'first';")),
            QStringList{QStringLiteral("first|2024-05-01T09:30:01.000Z|resealed")});
    EXPECT_EQ(ids(kA), (QStringList{QStringLiteral("earlier"), QStringLiteral("later"), QStringLiteral("first")}));
}

TEST_F(SqlWorkLogStoreTest, RemoveClearAndDropCacheTouchOnlyTheirAccountAndTables)
{
    // Both accounts get the same ids and times, so only the account tells the rows apart.
    for (const QString &account : {kA, kB})
        for (const char *id : {"x", "y", "z"})
            test::await(store.addPending(account, upload(QLatin1String(id), kT0)));
    cli(QStringLiteral("INSERT INTO logs_cache VALUES ('acct-a','c1',1,'2024-05-01T09:30:00.000Z','c',NULL),"
                       "('acct-b','c2',2,'2024-05-01T09:30:00.000Z','c','dev');"));

    // An id that is not stored must not stop the others in the list from being removed.
    test::await(store.removePending(kA, {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("unknown")}));
    // An empty list must remove nothing, not everything: "z" is still there afterwards.
    test::await(store.removePending(kA, {}));
    EXPECT_EQ(ids(kA), QStringList{QStringLiteral("z")});
    EXPECT_EQ(ids(kB).size(), 3);

    // Dropping the cache must leave the uploads of kB waiting, since they are a separate table.
    test::await(store.dropCache(kB));
    EXPECT_EQ(cli(QStringLiteral("SELECT account_id FROM logs_cache;")), QStringList{QStringLiteral("acct-a")});
    EXPECT_EQ(ids(kB).size(), 3);

    // Clearing covers both tables. The cache row of kB was dropped above, so the count of the
    // whole cache falls to 0.
    test::await(store.clear(kA));
    EXPECT_EQ(cli(QStringLiteral("SELECT account_id, COUNT(*) FROM pending_logs GROUP BY account_id;")),
                  QStringList{QStringLiteral("acct-b|3")});
    EXPECT_EQ(cli(QStringLiteral("SELECT COUNT(*) FROM logs_cache;")), QStringList{QStringLiteral("0")});
}

} // namespace
} // namespace vt::sql_work_log_store_test
