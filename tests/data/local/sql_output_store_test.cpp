/*
 * Exercises SqlOutputStore on a real SQLite file: chunks keyed by account, session and index, the
 * session records beside them, and the reading of the outbox in batches. Chunks go in through
 * add() and come back as short strings from keys(), so one list comparison covers order, key and
 * content. The last test pages through a large outbox with a cursor and compares the result with
 * OutputBatch::split applied to all chunks at once.
 */
#include "data/local/sql_output_store.h"

#include "data/local/local_database.h"
#include "domain/rules/output_batch.h"
#include "support/async.h"
#include "support/sqlite_cli.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vt::sql_output_store_test {
namespace {

const QString kA = QStringLiteral("acct-a");
const QString kB = QStringLiteral("acct-b");

class SqlOutputStoreTest : public ::testing::Test
{
protected:
    void SetUp() override { test::await(db.open()); }

    QString file() const { return dir.filePath(QStringLiteral("velmar_term.sqlite")); }
    QStringList cli(const QString &sql) const { return test::sqliteCli(file(), sql); }
    void add(const QString &account, const char *session, std::int64_t idx, const char *text = "c")
    {
        test::await(store.addChunk(account, QLatin1String(session), OutputChunk{idx, QLatin1String(text)}));
    }
    // Turns a chunk into "session/index=text", for example "s1/2=again", and keeps the order the
    // store returned.
    static QStringList keys(const std::vector<SessionChunk> &chunks)
    {
        QStringList out;
        for (const auto &[session, chunk] : chunks)
            out.append(session + QLatin1Char('/') + QString::number(chunk.idx) + QLatin1Char('=') + chunk.ciphertext);
        return out;
    }

    QTemporaryDir dir;
    LocalDatabase db{file()};
    SqlOutputStore store{db};
};

TEST_F(SqlOutputStoreTest, ChunksBySessionThenIndexOptionallyOfOneSession)
{
    add(kA, "s2", 0);
    // Index 10 is added before 2, and as text "10" would also sort before "2". Getting 2 first
    // proves a numeric order.
    add(kA, "s1", 10);
    add(kA, "s1", 2);
    add(kA, "s1", 2, "again"); // same key: replaced
    add(kB, "s1", 0);
    EXPECT_EQ(keys(test::await(store.chunks(kA, std::nullopt))),
              (QStringList{QStringLiteral("s1/2=again"), QStringLiteral("s1/10=c"), QStringLiteral("s2/0=c")}));
    EXPECT_EQ(keys(test::await(store.chunks(kA, QStringLiteral("s2")))), QStringList{QStringLiteral("s2/0=c")});

    // The same session name exists under kB, so the removal must match the account as well as
    // session and index.
    test::await(store.removeChunk(kA, QStringLiteral("s1"), 10));
    EXPECT_EQ(keys(test::await(store.chunks(kA, QStringLiteral("s1")))), QStringList{QStringLiteral("s1/2=again")});
    EXPECT_EQ(keys(test::await(store.chunks(kB, std::nullopt))), QStringList{QStringLiteral("s1/0=c")});
}

TEST_F(SqlOutputStoreTest, SessionsAreReplacedWholeAndClearedPerAccount)
{
    // The odd microsecond at the end shows that the start time is stored in full: it appears as
    // .000001Z in the row.
    const PendingOutputSession s1{QStringLiteral("s1"), QStringLiteral("meta"),
                                                                       Instant::fromMicros(1'714'555'800'000'001)};
    test::await(store.putSession(kA, s1));
    EXPECT_EQ(cli(QStringLiteral("SELECT id, started_at, started, ended_at IS NULL FROM pending_output_sessions;")),
                  QStringList{QStringLiteral("s1|2024-05-01T09:30:00.000001Z|0|1")});
    const PendingOutputSession ended = s1.withStarted(true).withEndedAt(Instant::fromMillis(1'714'555'860'000));
    test::await(store.putSession(kA, ended));
    test::await(store.putSession(kB, s1));
    EXPECT_EQ(test::await(store.sessions(kA)), std::vector<PendingOutputSession>{ended});
    // Writing it back without an end clears the end.
    test::await(store.putSession(kA, ended.withEndedAt(std::nullopt)));
    EXPECT_FALSE(test::await(store.sessions(kA)).at(0).endedAt);

    add(kA, "s1", 0);
    add(kB, "s1", 0);
    test::await(store.clear(kA));
    EXPECT_TRUE(test::await(store.sessions(kA)).empty());
    EXPECT_TRUE(test::await(store.chunks(kA, std::nullopt)).empty());
    EXPECT_EQ(test::await(store.sessions(kB)).size(), 1u);
    EXPECT_EQ(test::await(store.chunks(kB, std::nullopt)).size(), 1u);

    test::await(store.removeSession(kB, QStringLiteral("s1")));
    EXPECT_TRUE(test::await(store.sessions(kB)).empty());
}

TEST_F(SqlOutputStoreTest, BatchesReadOneAtATimeAreTheBatchesOfTheWholeOutbox)
{
    // Over both limits: 230 small chunks, texts that weigh 1.5 MiB each, one too big for any batch.
    for (int i = 0; i < 230; ++i)
        add(kA, "s1", i);
    // Two MiB of text weigh 1.5 MiB because the weight is three quarters of the length. The second
    // batch has room for two of these beside 30 small chunks, but not for a third.
    const QByteArray big(2 * 1024 * 1024, 'b');
    for (int i = 0; i < 3; ++i)
        add(kA, "s2", i, big.constData());
    add(kA, "s2", 3);
    add(kA, "s3", 0, QByteArray(5 * 1024 * 1024, 'h').constData());
    add(kA, "s3", 1);
    add(kB, "s0", 0);

    // Splitting the complete list gives the reference that paging has to reproduce.
    const std::vector<std::vector<SessionChunk>> whole = OutputBatch::split(test::await(store.chunks(kA, std::nullopt)));
    std::vector<std::vector<SessionChunk>> paged;
    // Without a key, reading starts at the beginning. Nothing is removed between reads, so only
    // this key moves the paging forward.
    std::optional<ChunkKey> after;
    for (;;) {
        std::vector<SessionChunk> batch = test::await(store.nextBatch(kA, after));
        if (batch.empty())
            break;
        // Take the key before the batch is moved away on the next line; afterwards back() could
        // not be relied on.
        after = ChunkKey{batch.back().first, batch.back().second.idx};
        paged.push_back(std::move(batch));
        // Ends the loop if the key ever fails to advance, since the same batch would otherwise
        // return forever.
        ASSERT_LE(paged.size(), whole.size());
    }
    ASSERT_EQ(paged.size(), 5u); // 200; 30 and two big; the third big and a small; the huge alone; a small
    ASSERT_EQ(paged.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i)
        EXPECT_EQ(keys(paged[i]), keys(whole[i])) << "batch " << i;
    // 230 in s1, 4 in s2 and 2 in s3 make 236.
    EXPECT_EQ(test::await(store.chunkCount(kA)), 236);
    EXPECT_EQ(test::await(store.chunkCount(kB)), 1);
    // Asking for what follows the last key gives an empty batch, the signal that ends the loop
    // above.
    EXPECT_TRUE(test::await(store.nextBatch(kA, ChunkKey{QStringLiteral("s3"), 1})).empty());
}

} // namespace
} // namespace vt::sql_output_store_test
