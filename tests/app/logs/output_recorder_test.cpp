#include "app/logs/output_recorder.h"

#include "app/logs/log_uploaders_fixture.h"
#include "data/local/sql_output_store.h"
#include "data/remote/term_outputs_client.h"

#include <QSignalSpy>

namespace vt {
namespace {

using test::kAccount;
using test::kOther;

const Instant kStart = Instant::fromMillis(1'714'555'800'000);

QString b64(const char *bytes)
{
    return QString::fromLatin1(QByteArray(bytes).toBase64());
}

class OutputRecorderTest : public test::LogUploadersFixture
{
protected:
    // s1: ended, chunks 0 and 1; s2: still open, chunk 0; both never announced. One row of
    // another account beside them.
    void seed()
    {
        test::await(store.putSession(
            kAccount, PendingOutputSession{QStringLiteral("s1"), QStringLiteral("meta-1"), kStart, false,
                                                                                kStart + std::chrono::minutes(1)}));
        test::await(
            store.putSession(kAccount, PendingOutputSession{QStringLiteral("s2"), QStringLiteral("meta-2"), kStart}));
        test::await(store.addChunk(kAccount, QStringLiteral("s1"), OutputChunk{0, b64("one")}));
        test::await(store.addChunk(kAccount, QStringLiteral("s1"), OutputChunk{1, b64("two")}));
        test::await(store.addChunk(kAccount, QStringLiteral("s2"), OutputChunk{0, b64("three")}));
        test::await(store.putSession(kOther, PendingOutputSession{QStringLiteral("s9"), QStringLiteral("m"), kStart}));
        test::await(store.addChunk(kOther, QStringLiteral("s9"), OutputChunk{0, b64("theirs")}));
    }
    void startRecorder()
    {
        test::await(recorder().start(Account{kAccount, QStringLiteral("dev@velmar.local")}, key.copy()));
    }
    QStringList timers() const { return clock.log().filter(QStringLiteral("timer")); }

    void SetUp() override
    {
        LogUploadersFixture::SetUp();
        client = std::make_unique<TermOutputsClient>(*api, clock);
        owned = std::make_unique<OutputRecorder>(*client, store, cipher, clock);
    }

    SqlOutputStore store{db};
    std::unique_ptr<TermOutputsClient> client;
    std::unique_ptr<OutputRecorder> owned;
    OutputRecorder &recorder() { return *owned; }
};

TEST_F(OutputRecorderTest, StartCountsTheOutboxAndUploadsSessionsChunksThenEndsWithBackOff)
{
    seed();
    refuse("PUT", "/api/outputs/s1", 3);
    startRecorder();
    EXPECT_TRUE(recorder().isStarted());
    EXPECT_EQ(recorder().pendingCount(), 3);
    for (int waited : {2, 4}) {
        clock.advance(std::chrono::seconds(waited));
        ASSERT_TRUE(test::spinUntil([&] { return recorder().retry().isScheduled(); }));
    }
    EXPECT_EQ(timers(), (QStringList{QStringLiteral("timer 2000ms"), QStringLiteral("timer 4000ms"),
                                                                                    QStringLiteral("timer 8000ms")}));
    EXPECT_EQ(recorder().pendingCount(), 3);
    EXPECT_EQ(rows("pending_output_chunks", kAccount), 3);

    service.clearRequests();
    QSignalSpy changed(&recorder(), &OutputRecorder::changed);
    clock.advance(std::chrono::seconds(8));
    ASSERT_TRUE(test::spinUntil([&] { return recorder().retry().backoff().count() == 0; }));
    // Sessions first, then the chunks in one batch, then the end of the ended session.
    EXPECT_EQ(seen(),
              (QStringList{QStringLiteral("PUT /api/outputs/s1"),
                                          QStringLiteral("PUT /api/outputs/s2"),
                                                         QStringLiteral("POST /api/outputs/chunks"),
                                                                        QStringLiteral("PUT /api/outputs/s1")}));
    EXPECT_EQ(service.storedChunks("s1"), (std::map<std::int64_t, std::string>{{0, "one"}, {1, "two"}}));
    EXPECT_EQ(service.storedChunks("s2"), (std::map<std::int64_t, std::string>{{0, "three"}}));
    const auto ended = test::await(client->head(QStringLiteral("s1")));
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->meta, QStringLiteral("meta-1"));
    EXPECT_EQ(ended->endedAt, kStart + std::chrono::minutes(1));
    EXPECT_EQ(recorder().pendingCount(), 0);
    EXPECT_EQ(changed.size(), 1);

    // The open session stays, marked as announced; the other account's rows are untouched.
    EXPECT_EQ(cli(QStringLiteral("SELECT account_id, id, started FROM pending_output_sessions ORDER BY account_id;")),
                  (QStringList{QStringLiteral("acct-0001|s2|1"), QStringLiteral("acct-0002|s9|0")}));
    EXPECT_EQ(rows("pending_output_chunks", kAccount), 0);
    EXPECT_EQ(rows("pending_output_chunks", kOther), 1);

    // Announced sessions are not announced again.
    service.clearRequests();
    test::await(recorder().syncNow());
    EXPECT_TRUE(seen().isEmpty());
}

TEST_F(OutputRecorderTest, StopEndsTheRetryAndForgetsOnlyWhenAsked)
{
    for (const bool forget : {false, true}) {
        SCOPED_TRACE(forget);
        seed();
        refuse("PUT", "/api/outputs/s1", 1);
        startRecorder();
        ASSERT_TRUE(recorder().retry().isScheduled());
        ASSERT_EQ(recorder().pendingCount(), 3);
        service.clearRequests();
        QSignalSpy changed(&recorder(), &OutputRecorder::changed);

        test::await(recorder().stop(forget));
        EXPECT_FALSE(recorder().isStarted());
        EXPECT_EQ(recorder().pendingCount(), 0);
        EXPECT_EQ(changed.size(), 1);
        EXPECT_EQ(clock.pending(), 0u);
        clock.advance(std::chrono::minutes(5));
        EXPECT_TRUE(seen().isEmpty());
        EXPECT_EQ(rows("pending_output_sessions", kAccount), forget ? 0 : 2);
        EXPECT_EQ(rows("pending_output_chunks", kAccount), forget ? 0 : 3);
        EXPECT_EQ(rows("pending_output_sessions", kOther), 1);
        EXPECT_EQ(rows("pending_output_chunks", kOther), 1);
        test::await(store.clear(kAccount));
    }
}

TEST_F(OutputRecorderTest, APassQueuedBeforeAStopSendsNothing)
{
    startRecorder();
    seed();
    service.clearRequests();
    // A first pass waits for the answer to its first announcement, so the second one is surely
    // queued behind it.
    service.holdNext("PUT", "/api/outputs/s1");
    auto first = recorder().syncNow();
    ASSERT_TRUE(test::spinUntil([&] { return service.heldRequests() == 1; }));
    auto passing = recorder().syncNow();
    test::await(recorder().stop(false));
    service.releaseHeld();
    test::await(std::move(first));
    test::await(std::move(passing));
    test::await(recorder().syncNow());
    EXPECT_EQ(seen(), QStringList{QStringLiteral("PUT /api/outputs/s1")}); // the held one only
    EXPECT_EQ(cli(QStringLiteral("SELECT COUNT(*) FROM pending_output_sessions WHERE started = 1;")),
                  QStringList{QStringLiteral("0")});
}

TEST_F(OutputRecorderTest, SignalsAreAnnouncedStartedOrNot)
{
    QSignalSpy updates(&recorder(), &OutputRecorder::updates);
    recorder().onSignal(QStringLiteral("s1"));
    startRecorder();
    recorder().onSignal(QStringLiteral("s2"));
    ASSERT_EQ(updates.size(), 2);
    EXPECT_EQ(updates[0][0].toString(), QStringLiteral("s1"));
    EXPECT_EQ(updates[1][0].toString(), QStringLiteral("s2"));
}

} // namespace
} // namespace vt
