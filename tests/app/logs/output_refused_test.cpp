// Recorded output while the real database file refuses writes: it waits in memory, in order, and
// reaches the outbox once when writes go through again; past a session's bound it is dropped,
// counted and logged.
#include "app/logs/output_recorder.h"

#include "app/logs/log_uploaders_fixture.h"
#include "data/local/sql_output_store.h"
#include "data/local/sql_value.h"
#include "data/remote/term_outputs_client.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"

#include <QRandomGenerator>

#include <sqlite3.h>

namespace vt::output_refused_test {
namespace {

using namespace std::chrono_literals;
using test::kAccount;

const QString kSession = QStringLiteral("7c0e4b1a-2d3f-4a5b-8c6d-9e0f1a2b3c4d");

// Printable output that gzip cannot shrink much, so that storing it needs new pages.
QByteArray noise(int bytes, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char &c : raw)
        c = char(random.bounded(256));
    return raw.toBase64().left(bytes);
}

class OutputRefusedTest : public test::LogUploadersFixture
{
protected:
    void SetUp() override
    {
        LogUploadersFixture::SetUp();
        client = std::make_unique<TermOutputsClient>(*api, clock);
        recorder = std::make_unique<OutputRecorder>(*client, store, cipher, clock);
        test::await(recorder->start(Account{kAccount, QStringLiteral("dev@velmar.local")}, key.copy()));
        recorder->open(kSession, OutputMeta{QStringLiteral("local"), QStringLiteral("이 기기"), WorkLogActor::person(),
                                            std::nullopt, std::nullopt, false});
        settle();
    }

    // A pragma on the app's own connection: how SQLite itself comes to refuse writes.
    void pragma(const QString &sql)
    {
        std::function<void(SqlSession &)> work = [sql](SqlSession &s) { s.query(sql); };
        test::await(db.transaction(std::move(work)));
    }
    // Everything queued so far has run.
    void settle() { test::await(recorder->syncNow()); }
    void flushed(const QByteArray &output)
    {
        recorder->add(kSession, output);
        clock.advance(OutputRecorder::flushDelay);
        settle();
    }
    // The refused writes' retry fired and was refused again: the back-off is `next` now.
    void refusedAgain(std::chrono::seconds waited, std::chrono::seconds next)
    {
        clock.advance(waited);
        ASSERT_TRUE(test::spinUntil([&] { return recorder->storeRetry().backoff() == next; }));
        settle();
    }
    void writesTakenAfter(std::chrono::seconds waited)
    {
        clock.advance(waited);
        ASSERT_TRUE(test::spinUntil([&] { return !recorder->storeRefused(); }));
        settle();
    }

    SqlOutputStore store{db};
    std::unique_ptr<TermOutputsClient> client;
    std::unique_ptr<OutputRecorder> recorder;
};

TEST(StoreRefusalCause, SqliteCodesNameTheCauseThePersonCanActOn)
{
    const std::pair<int, StoreRefusal> cases[] = {
        {SQLITE_FULL, StoreRefusal::space},
        {SQLITE_READONLY, StoreRefusal::access},
        {SQLITE_READONLY_DIRECTORY, StoreRefusal::access},
        {SQLITE_CANTOPEN, StoreRefusal::access},
        {SQLITE_PERM, StoreRefusal::access},
        {SQLITE_CORRUPT, StoreRefusal::damaged},
        {SQLITE_NOTADB, StoreRefusal::damaged},
        {SQLITE_IOERR_WRITE, StoreRefusal::other},
        {SQLITE_CONSTRAINT, StoreRefusal::other},
        {0, StoreRefusal::other},
    };
    for (const auto &[code, cause] : cases) {
        EXPECT_EQ(storeRefusalOf(std::make_exception_ptr(DatabaseError(QStringLiteral("x"), code & 0xFF, code))), cause)
            << code;
    }
    EXPECT_EQ(storeRefusalOf(std::make_exception_ptr(std::runtime_error("x"))), std::nullopt) << "not a store's";
}

// Each way SQLite refuses on a real file: writes wait in order (chunks, then the end), a replay
// shows them meanwhile, a refused retry backs off, and once writes go through each reaches the
// outbox and then the service exactly once.
TEST_F(OutputRefusedTest, RefusedWritesWaitInOrderAndReachTheOutboxWhenItTakesThemAgain)
{
    struct Case {
        const char *name;
        QString refuse;
        QString allow;
        StoreRefusal cause;
    } const cases[] = {
        // No page beyond those the file has now: SQLite answers as for a full disk. First, while the
        // file has no free pages that the chunks could take.
        {"full file", QStringLiteral("PRAGMA max_page_count = 1"), QStringLiteral("PRAGMA max_page_count = 1073741823"),
         StoreRefusal::space},
        {"read-only connection", QStringLiteral("PRAGMA query_only = 1"), QStringLiteral("PRAGMA query_only = 0"),
         StoreRefusal::access},
    };
    quint32 seed = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString session = QStringLiteral("s-%1").arg(seed);
        recorder->open(session, OutputMeta{});
        settle();
        const QByteArray first = noise(40'000, seed++);
        const QByteArray second = noise(int(OutputRecorder::flushSize), seed++); // flushed as it comes

        pragma(c.refuse);
        recorder->add(session, first);
        clock.advance(OutputRecorder::flushDelay);
        settle();
        ASSERT_EQ(recorder->storeRefused(), c.cause);
        EXPECT_EQ(recorder->heldBytes(), first.size());
        EXPECT_EQ(rows("pending_output_chunks", kAccount), 0);
        EXPECT_TRUE(test::await(recorder->read(session)).text == QString::fromLatin1(first)) << "a replay meanwhile";

        refusedAgain(2s, 4s);
        recorder->add(session, second);
        recorder->close(session);
        settle();
        EXPECT_EQ(recorder->heldBytes(), first.size() + second.size());
        EXPECT_EQ(recorder->pendingCount(), 0);

        pragma(c.allow);
        writesTakenAfter(4s);
        EXPECT_EQ(recorder->heldBytes(), 0);
        EXPECT_FALSE(recorder->storeRetry().isScheduled());
        const std::map<std::int64_t, QByteArray> chunks = serverChunks(session);
        ASSERT_EQ(chunks.size(), 2u);
        EXPECT_TRUE(chunks.at(0) == first && chunks.at(1) == second) << "the chunks are not the output in its order";
        // Everything left the outbox: the end was stored after both chunks and went up after them.
        EXPECT_EQ(rows("pending_output_chunks", kAccount), 0);
        EXPECT_EQ(rows("pending_output_sessions", kAccount), 1) << "only the session still open";
        EXPECT_EQ(recorder->lostChunks(), 0);
    }
}

// Past the session's bound a chunk is dropped with its index used up: counted, logged by size and
// never by content, and shown as missing in a replay. A stop gives up what still waits, counted too.
TEST_F(OutputRefusedTest, PastTheBoundChunksAreDroppedCountedAndLogged)
{
    test::LogCapture log;
    pragma(QStringLiteral("PRAGMA query_only = 1"));
    const QByteArray big(400'000, 'x'); // each add flushes at once
    for (int i = 0; i < 3; ++i)
        recorder->add(kSession, big);
    settle();
    EXPECT_EQ(recorder->heldBytes(), 2 * big.size());
    EXPECT_EQ(recorder->lostChunks(), 1);
    EXPECT_EQ(recorder->lostBytes(), big.size());
    const QStringList dropped = log.startingWith(QStringLiteral("출력 기록 버림"));
    ASSERT_EQ(dropped.size(), 1) << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(dropped[0].contains(kSession) && dropped[0].contains(QStringLiteral("조각 2")))
        << dropped[0].toStdString();
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("xxxx"))) << "no output in the log";

    pragma(QStringLiteral("PRAGMA query_only = 0"));
    writesTakenAfter(2s);
    EXPECT_EQ(log.startingWith(QStringLiteral("출력 기록 잃음 — 세션 %1: 조각 1개, 400000바이트").arg(kSession)).size(), 1)
        << log.lines().join(u'\n').toStdString();
    flushed("after");
    const OutputReplay replay = test::await(recorder->read(kSession));
    EXPECT_EQ(replay.missingChunks, 1);
    EXPECT_EQ(replay.text, QString::fromLatin1(big + big + "after"));

    pragma(QStringLiteral("PRAGMA query_only = 1"));
    flushed("waits");
    EXPECT_EQ(recorder->storeRefused(), StoreRefusal::access);
    test::await(recorder->stop(false));
    EXPECT_EQ(recorder->lostChunks(), 2);
    EXPECT_EQ(recorder->lostBytes(), big.size() + 5);
    EXPECT_FALSE(recorder->storeRefused());
    EXPECT_FALSE(recorder->storeRetry().isScheduled());
}

} // namespace
} // namespace vt::output_refused_test
