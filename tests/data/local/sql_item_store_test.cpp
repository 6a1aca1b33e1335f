/*
 * Runs SqlItemStore against a real SQLite file in a temporary directory. Tests write through the
 * store, or plant rows with raw SQL through sqliteCli, then read back by either route, so they can
 * check both the values the store returns and what the columns hold. The fixture opens the
 * database before a test body starts. Two accounts share the tables, which shows whether a call
 * for one of them touches the rows of the other.
 */
#include "data/local/sql_item_store.h"

#include "data/local/local_database.h"
#include "support/async.h"
#include "support/sqlite_cli.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vt {
namespace {

const QString kA = QStringLiteral("acct-a");
const QString kB = QStringLiteral("acct-b");

class SqlItemStoreTest : public ::testing::Test
{
protected:
    void SetUp() override { test::await(db.open()); }

    QString file() const { return dir.filePath(QStringLiteral("velmar_term.sqlite")); }
    QStringList cli(const QString &sql) const { return test::sqliteCli(file(), sql); }

    // The other fields are derived from rev so that two revisions of one id differ throughout: rev
    // 2 gives seq 20 and an update time of 1'700'000'000'002 ms.
    static RemoteItem item(const QString &id, std::int64_t rev, std::optional<QString> device = std::nullopt)
    {
        return RemoteItem{id,
                          ItemKind::host,
                          rev,
                          rev * 10,
                          QStringLiteral("sealed-") + id, false, std::move(device),
                                         Instant::fromMillis(1'700'000'000'000 + rev)};
    }
    static PendingChange change(const QString &id, std::int64_t createdMs)
    {
        return PendingChange{
            id, ItemKind::sshKey, 1, QStringLiteral("new-") + id, false, Instant::fromMillis(createdMs), std::nullopt};
    }

    // Declaration order matters: file() reads dir while db is being built, and store needs db.
    // Destruction runs in reverse, so the directory goes last.
    QTemporaryDir dir;
    LocalDatabase db{file()};
    SqlItemStore store{db};
};

TEST_F(SqlItemStoreTest, StateDefaultsAndTheLastPutWins)
{
    // No row exists for kA yet; the read must give defaults instead of failing.
    EXPECT_EQ(test::await(store.state(kA)), (StoredSyncState{0, std::nullopt, QString()}));
    test::await(store.putState(kA, 5, Instant::fromMillis(1000), QStringLiteral("vault-1")));
    // The second put has no sync time, so it must overwrite the earlier 1000 ms with NULL.
    test::await(store.putState(kA, 9, std::nullopt, QStringLiteral("vault-2")));
    EXPECT_EQ(test::await(store.state(kA)), (StoredSyncState{9, std::nullopt, QStringLiteral("vault-2")}));
    // The helper gives one string per row with the columns joined by '|'. A single row shows that
    // the second put replaced the first, and the final 1 is the IS NULL result.
    EXPECT_EQ(cli(QStringLiteral("SELECT account_id, vault_id, items_seq, synced_at IS NULL FROM sync_states;")),
                  QStringList{QStringLiteral("acct-a|vault-2|9|1")});
}

TEST_F(SqlItemStoreTest, CachedCopiesReplaceWholeRowsAndUnknownKindsStayStored)
{
    // This copy has a device and a time, and the next one has neither, so a value left over from
    // the first write would show up in the NULL checks.
    test::await(store.putCached(kA, item(QStringLiteral("h1"), 1, QStringLiteral("dev-1"))));
    RemoteItem later = item(QStringLiteral("h1"), 2);
    later.updatedAt.reset();
    test::await(store.putCached(kA, later));
    EXPECT_EQ(cli(QStringLiteral("SELECT rev, device_id IS NULL, updated_at IS NULL FROM items_cache;")),
                  QStringList{QStringLiteral("2|1|1")});

    // RemoteItem takes its kind from an enum, so a kind the program does not know has to be
    // planted with SQL. Reading must pass over this row without deleting it, which the count at
    // the end confirms.
    cli(QStringLiteral("INSERT INTO items_cache VALUES ('acct-a','x1','future_kind',1,1,'c',0,NULL,NULL);"));
    const auto cached = test::await(store.cached(kA));
    ASSERT_EQ(cached.size(), 1u);
    EXPECT_EQ(cached[0], later);
    EXPECT_TRUE(test::await(store.cached(kB)).empty());
    EXPECT_EQ(cli(QStringLiteral("SELECT COUNT(*) FROM items_cache WHERE kind = 'future_kind';")),
                  QStringList{QStringLiteral("1")});
}

TEST_F(SqlItemStoreTest, PendingInCreationOrderPerAccountWithItsConflict)
{
    // Saved out of order, 3000 ms before 2000 ms, so the expected order cannot come from
    // insertion. The 1000 ms change of kB would come first if accounts were mixed.
    test::await(store.putPending(kA, change(QStringLiteral("late"), 3000)));
    test::await(store.putPending(kB, change(QStringLiteral("other"), 1000)));
    RemoteItem conflict{
        QStringLiteral("early"), ItemKind::sshKey, 4, 17, QStringLiteral("theirs"), true,
                                                                         QStringLiteral("dev-9"), std::nullopt};
    const PendingChange early = change(QStringLiteral("early"), 2000).withConflict(conflict);
    test::await(store.putPending(kA, early));

    // The stored text has neither id nor kind. Reading takes both from the row itself, which is
    // why the conflict above uses the same id and kind as its change.
    EXPECT_EQ(cli(
        QStringLiteral("SELECT conflict FROM pending_items WHERE id = 'early';")),
        QStringList{QStringLiteral(R"({"rev":4,"seq":17,"ciphertext":"theirs","deleted":true,"device_id":"dev-9"})")});
    const auto pending = test::await(store.pending(kA));
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0], early);
    EXPECT_EQ(pending[1].id, QStringLiteral("late"));
    EXPECT_FALSE(pending[1].conflict);

    // Saving the change again without a conflict clears the stored one.
    test::await(store.putPending(kA, early.withConflict(std::nullopt)));
    EXPECT_EQ(cli(QStringLiteral("SELECT conflict IS NULL FROM pending_items WHERE id = 'early';")),
                  QStringList{QStringLiteral("1")});

    // Removing an id that was not stored must pass quietly and leave the other rows alone.
    test::await(store.removePending(kA, QStringLiteral("early")));
    test::await(store.removePending(kA, QStringLiteral("never-there")));
    EXPECT_EQ(test::await(store.pending(kA)).size(), 1u);
    EXPECT_EQ(test::await(store.pending(kB)).size(), 1u);
}

TEST_F(SqlItemStoreTest, StoredConflictTextsAreReadLeniently)
{
    // The expected id "p" and kind group come from the planted row, not from the JSON. A rev of
    // 3.9 is cut to 3, a missing or null seq becomes 0, and a "deleted" that is not a boolean
    // counts as false. Without a numeric rev, or without a JSON object at all, there is no
    // conflict.
    struct Case {
        const char *text;
        std::optional<RemoteItem> expected;
    } cases[] = {
        {R"({"rev":3.9,"ciphertext":"c"})",
         RemoteItem{QStringLiteral("p"), ItemKind::group, 3, 0,
                                   QStringLiteral("c"), false, std::nullopt, std::nullopt}},
         {R"({"rev":2,"seq":null,"ciphertext":"c","deleted":"yes","device_id":null})",
          RemoteItem{QStringLiteral("p"), ItemKind::group, 2, 0,
                                    QStringLiteral("c"), false, std::nullopt, std::nullopt}},
          {R"(not json)", std::nullopt}, {R"({"ciphertext":"c"})", std::nullopt},
          {R"({"rev":"2","ciphertext":"c"})", std::nullopt}, {R"([1,2])", std::nullopt},
         };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QString sqlText = QString::fromUtf8(c.text);
        // SQL writes a quote inside a literal as two quotes. The present texts contain none, but a
        // new case may.
        sqlText.replace(QLatin1Char('\''), QStringLiteral("''"));
        // The delete drops the rows of the previous case, so two remain each time. The healthy row
        // is dated a day earlier and therefore comes first, leaving the row under test at index 1.
        cli(QStringLiteral("DELETE FROM pending_items; INSERT INTO pending_items VALUES "
                           "('acct-a','ok','host',0,'c0',0,'2024-01-01T00:00:00.000Z',NULL),"
                           "('acct-a','p','group',1,'c1',0,'2024-01-02T00:00:00.000Z','%1');")
                               .arg(sqlText));
        // A damaged conflict costs only its own row the conflict; the outbox still reads whole.
        const auto pending = test::await(store.pending(kA));
        ASSERT_EQ(pending.size(), 2u);
        EXPECT_EQ(pending[1].id, QStringLiteral("p"));
        EXPECT_EQ(pending[1].conflict, c.expected);
    }
}

TEST_F(SqlItemStoreTest, ClearRemovesOneAccountFromAllThreeTables)
{
    for (const QString &account : {kA, kB}) {
        test::await(store.putCached(account, item(QStringLiteral("h1"), 1)));
        test::await(store.putPending(account, change(QStringLiteral("k1"), 1000)));
        test::await(store.putState(account, 3, std::nullopt, QStringLiteral("v")));
    }
    // A row that cached() would skip must still be deleted, so clearing has to go by account and
    // not by what can be read.
    cli(QStringLiteral("INSERT INTO items_cache VALUES ('acct-a','x1','future_kind',1,1,'c',0,NULL,NULL);"));
    test::await(store.clear(kA));
    test::await(store.clear(QStringLiteral("nobody")));
    // Grouping yields a line for each account that still has rows, so a single "acct-b|1" proves
    // both that kA is gone and that kB is whole.
    for (const char *table : {"items_cache", "pending_items", "sync_states"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(
            cli(QStringLiteral("SELECT account_id, COUNT(*) FROM %1 GROUP BY account_id;").arg(QLatin1String(table))),
                QStringList{QStringLiteral("acct-b|1")});
    }
    EXPECT_EQ(test::await(store.state(kB)).lastSeq, 3);
}

} // namespace
} // namespace vt
