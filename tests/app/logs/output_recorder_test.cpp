/*
 * Checks the recorder that turns terminal output into sealed chunks and brings them to the account
 * service. Output gathers in a buffer per session; a full buffer, a delay or a close flushes it as
 * one masked, compressed and sealed chunk into an outbox in the local database. A pass then
 * announces sessions, uploads chunks in batches and reports ends, and a failed pass is tried again
 * after growing delays. A replay joins the service's copy, the outbox and the unflushed buffer.
 * The tests drive time with a fake clock and compare requests, database rows and replays; work on
 * other threads has to be waited for.
 */
#include "app/logs/output_recorder.h"

#include "app/logs/log_uploaders_fixture.h"
#include "data/local/gzip.h"
#include "data/local/sql_output_store.h"
#include "data/remote/term_outputs_client.h"
#include "domain/rules/vault_aad.h"
#include "support/qt_printers.h"

#include <QSignalSpy>

namespace vt {
namespace {

using test::kAccount;
using test::kOther;

const Instant kStart = Instant::fromMillis(1'714'555'800'000);

// The outbox holds a chunk as base64 text, while the service's copy is compared as raw bytes.
QString b64(const char *bytes)
{
    return QString::fromLatin1(QByteArray(bytes).toBase64());
}

const QString kSession = QStringLiteral("0b6f8f5e-3c1a-4d2e-9f70-1a2b3c4d5e6f");

OutputMeta someMeta()
{
    return OutputMeta{QStringLiteral("local"),   QStringLiteral("이 기기"),
                                                                WorkLogActor::person(),    std::nullopt,
                                                                QStringLiteral("dev box"), false};
}

class OutputRecorderTest : public test::LogUploadersFixture
{
protected:
    // s1: ended, chunks 0 and 1; s2: still open, chunk 0; both never announced. One row of
    // another account beside them.
    void seed()
    {
        // The false says that the session is not announced yet, and the last value is its end. s2
        // below leaves both at their defaults.
        test::await(store.putSession(
            kAccount, PendingOutputSession{QStringLiteral("s1"), QStringLiteral("meta-1"), kStart, false,
                                                                                kStart + std::chrono::minutes(1)}));
        test::await(
            store.putSession(kAccount, PendingOutputSession{QStringLiteral("s2"), QStringLiteral("meta-2"), kStart}));
        // These texts are not sealed. The upload passes chunks on without opening them, so the
        // service ends up with exactly "one", "two" and "three".
        test::await(store.addChunk(kAccount, QStringLiteral("s1"), OutputChunk{0, b64("one")}));
        test::await(store.addChunk(kAccount, QStringLiteral("s1"), OutputChunk{1, b64("two")}));
        test::await(store.addChunk(kAccount, QStringLiteral("s2"), OutputChunk{0, b64("three")}));
        test::await(store.putSession(kOther, PendingOutputSession{QStringLiteral("s9"), QStringLiteral("m"), kStart}));
        test::await(store.addChunk(kOther, QStringLiteral("s9"), OutputChunk{0, b64("theirs")}));
    }
    void startRecorder()
    {
        // Waiting for the start includes its first upload pass, so a test can look at the result
        // or the retry timer straight afterwards. The recorder gets a copy of the key because the
        // fixture still needs its own to open chunks.
        test::await(recorder().start(Account{kAccount, QStringLiteral("dev@velmar.local")}, key.copy()));
    }
    QStringList timers() const { return clock.log().filter(QStringLiteral("timer")); }

    void SetUp() override
    {
        LogUploadersFixture::SetUp();
        client = std::make_unique<TermOutputsClient>(*api, clock);
        // Built but not started; tests decide when to start, and may destroy or replace it.
        owned = std::make_unique<OutputRecorder>(*client, store, cipher, clock);
    }

    // A chunk as this machine seals it.
    QString sealedChunk(const QString &session, std::int64_t idx, const QByteArray &text)
    {
        // Compressed first, then sealed. The account, session and index are bound into the seal,
        // so a chunk opens only in the place it was made for.
        return test::await(cipher.seal(key, gzipCompress(text), outputChunkAad(kAccount, session, idx)));
    }
    OutputReplay read(const QString &session) { return test::await(recorder().read(session)); }
    // Everything queued so far has run.
    void settle() { test::await(recorder().syncNow()); }

    SqlOutputStore store{db};
    std::unique_ptr<TermOutputsClient> client;
    // Declared after the client and the store it is built on, so it is destroyed before them.
    std::unique_ptr<OutputRecorder> owned;
    OutputRecorder &recorder() { return *owned; }
};

TEST_F(OutputRecorderTest, StartCountsTheOutboxAndUploadsSessionsChunksThenEndsWithBackOff)
{
    seed();
    // Three refusals cover the attempt made by the start and the first two retries; the third
    // retry gets through.
    refuse("PUT", "/api/outputs/s1", 3);
    startRecorder();
    EXPECT_TRUE(recorder().isStarted());
    // Chunks are counted, not sessions, and only those of the account that started.
    EXPECT_EQ(recorder().pendingCount(), 3);
    for (int waited : {2, 4}) {
        clock.advance(std::chrono::seconds(waited));
        // The attempt set off by the clock has failed once the next retry is scheduled.
        ASSERT_TRUE(test::spinUntil([&] { return recorder().retry().isScheduled(); }));
    }
    // Each failure doubles the wait: 2, 4, then 8 seconds.
    EXPECT_EQ(timers(), (QStringList{QStringLiteral("timer 2000ms"), QStringLiteral("timer 4000ms"),
                                                                                    QStringLiteral("timer 8000ms")}));
    EXPECT_EQ(recorder().pendingCount(), 3);
    EXPECT_EQ(rows("pending_output_chunks", kAccount), 3);

    // Leaves out the refused attempts, so that what is seen below belongs to the one pass that
    // succeeds.
    service.clearRequests();
    QSignalSpy changed(&recorder(), &OutputRecorder::changed);
    clock.advance(std::chrono::seconds(8));
    // A pass that succeeds sets the back-off to zero, which marks its end here.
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
    // One notice for the whole pass, not one for each chunk sent.
    EXPECT_EQ(changed.size(), 1);

    // The open session stays, marked as announced; the other account's rows are untouched.
    EXPECT_EQ(cli(QStringLiteral("SELECT account_id, id, started FROM pending_output_sessions ORDER BY account_id;")),
                  (QStringList{QStringLiteral("acct-0001|s2|1"), QStringLiteral("acct-0002|s9|0")}));
    EXPECT_EQ(rows("pending_output_chunks", kAccount), 0);
    EXPECT_EQ(rows("pending_output_chunks", kOther), 1);

    // Announced sessions are not announced again.
    service.clearRequests();
    // s2 is still in the outbox, but it is announced, has no chunks left and has not ended, so
    // there is nothing to send.
    test::await(recorder().syncNow());
    EXPECT_TRUE(seen().isEmpty());
}

TEST_F(OutputRecorderTest, StopEndsTheRetryAndForgetsOnlyWhenAsked)
{
    for (const bool forget : {false, true}) {
        SCOPED_TRACE(forget);
        seed();
        // A single refusal is enough to leave a retry scheduled for the stop to cancel.
        refuse("PUT", "/api/outputs/s1", 1);
        startRecorder();
        ASSERT_TRUE(recorder().retry().isScheduled());
        ASSERT_EQ(recorder().pendingCount(), 3);
        service.clearRequests();
        QSignalSpy changed(&recorder(), &OutputRecorder::changed);

        test::await(recorder().stop(forget));
        EXPECT_FALSE(recorder().isStarted());
        // The count falls to zero even when the rows are kept: it tells of the running account,
        // and none is running now.
        EXPECT_EQ(recorder().pendingCount(), 0);
        EXPECT_EQ(changed.size(), 1);
        EXPECT_EQ(clock.pending(), 0u);
        // Far beyond the two seconds after which the cancelled retry would have run.
        clock.advance(std::chrono::minutes(5));
        EXPECT_TRUE(seen().isEmpty());
        // Without forgetting, both sessions and their three chunks wait in the database for a
        // later start; with it, they are deleted.
        EXPECT_EQ(rows("pending_output_sessions", kAccount), forget ? 0 : 2);
        EXPECT_EQ(rows("pending_output_chunks", kAccount), forget ? 0 : 3);
        EXPECT_EQ(rows("pending_output_sessions", kOther), 1);
        EXPECT_EQ(rows("pending_output_chunks", kOther), 1);
        // The round that keeps its rows would otherwise leave them to the next one.
        test::await(store.clear(kAccount));
    }
}

TEST_F(OutputRecorderTest, APassQueuedBeforeAStopSendsNothing)
{
    // Started on an empty outbox and only then filled: the other way round, the start's own pass
    // would already send everything.
    startRecorder();
    seed();
    service.clearRequests();
    // A first pass waits for the answer to its first announcement, so the second one is surely
    // queued behind it.
    service.holdNext("PUT", "/api/outputs/s1");
    auto first = recorder().syncNow();
    ASSERT_TRUE(test::spinUntil([&] { return service.heldRequests() == 1; }));
    auto passing = recorder().syncNow();
    // The stop completes while the first pass still waits for its answer, so it cannot depend on
    // that answer.
    test::await(recorder().stop(false));
    service.releaseHeld();
    test::await(std::move(first));
    test::await(std::move(passing));
    test::await(recorder().syncNow());
    // s2 is missing here as well: the first pass itself sends nothing more once it finds the
    // recorder stopped.
    EXPECT_EQ(seen(), QStringList{QStringLiteral("PUT /api/outputs/s1")}); // the held one only
    // The answer came after the stop, so s1 is not marked as announced and the next start
    // announces it again.
    EXPECT_EQ(cli(QStringLiteral("SELECT COUNT(*) FROM pending_output_sessions WHERE started = 1;")),
                  QStringList{QStringLiteral("0")});
}

// The app closing while the recorder starts: the store answers a recorder that is gone.
TEST_F(OutputRecorderTest, AStartAnsweredAfterTheRecorderIsGoneTouchesNothingOfIt)
{
    seed();
    // Not awaited yet, so that the recorder can be destroyed while its start is under way.
    auto starting = recorder().start(Account{kAccount, QStringLiteral("dev@velmar.local")}, key.copy());
    owned.reset();
    // The start must still run to its end without using any member of the recorder; the three
    // chunks stay as they were.
    test::await(std::move(starting));
    EXPECT_EQ(rows("pending_output_chunks", kAccount), 3);
}

TEST_F(OutputRecorderTest, SignalsAreAnnouncedStartedOrNot)
{
    // A signal about a session is passed on at once and needs no account.
    QSignalSpy updates(&recorder(), &OutputRecorder::updates);
    recorder().onSignal(QStringLiteral("s1"));
    startRecorder();
    recorder().onSignal(QStringLiteral("s2"));
    ASSERT_EQ(updates.size(), 2);
    EXPECT_EQ(updates[0][0].toString(), QStringLiteral("s1"));
    EXPECT_EQ(updates[1][0].toString(), QStringLiteral("s2"));
}

TEST_F(OutputRecorderTest, FlushesBySizeAtOnceAndOtherwiseFiveSecondsAfterTheFirstOutput)
{
    startRecorder();
    QSignalSpy updates(&recorder(), &OutputRecorder::updates);
    recorder().open(kSession, someMeta());
    // One piece above the size makes one chunk of that size: the buffer is flushed after the add.
    const QByteArray big(400'000, 'x');
    // More than twice the flush size, yet it is not split: size is checked after the whole piece
    // has been added.
    recorder().add(kSession, QString::fromLatin1(big));
    // The size counts UTF-8 bytes: one byte short of it waits, the byte that reaches it flushes.
    const QString wide = QStringLiteral("ab") + QString(30'719, u'한') + QStringLiteral("😀").repeated(23'040);
    // 2 + 30,719 × 3 + 23,040 × 4 = 184,319 bytes, one short of 184,320. In UTF-16 units it is
    // only 76,801, so counting those would flush far too late.
    ASSERT_EQ(wide.toUtf8().size(), OutputRecorder::flushSize - 1);
    recorder().add(kSession, wide);
    settle();
    // Only the large piece has gone up; the wide text is still in the buffer.
    EXPECT_EQ(serverChunks(kSession).size(), 1u);
    recorder().add(kSession, QStringLiteral("c"));
    // Drops the timers set by the adds above, so that the log shows only those of the output that
    // follows.
    clock.clearLog();
    recorder().add(kSession, QStringLiteral("first "));
    clock.advance(std::chrono::seconds(3));
    recorder().add(kSession, QStringLiteral("later"));
    EXPECT_EQ(timers(), QStringList{QStringLiteral("timer 5000ms")}); // later output does not move it
    settle();
    // Three seconds have passed since "first ", so its chunk is not there yet.
    EXPECT_EQ(serverChunks(kSession).size(), 2u);
    // Five seconds after "first " but only two after "later": the delay runs from the first output
    // in the buffer.
    clock.advance(std::chrono::seconds(2));
    settle();
    EXPECT_EQ(serverChunks(kSession),
              (std::map<std::int64_t, QByteArray>{{0, big}, {1, wide.toUtf8() + "c"}, {2, "first later"}}));
    // One notice for each of the five adds, not for each of the three chunks.
    EXPECT_EQ(updates.size(), 5);
    // A quiet session starts no timer.
    clock.clearLog();
    clock.advance(std::chrono::seconds(10));
    EXPECT_TRUE(timers().isEmpty());
    EXPECT_EQ(recorder().pendingCount(), 0);
}

// At a quit, output still waiting for its quiet delay is recorded at once: the process would take it
// along otherwise.
TEST_F(OutputRecorderTest, AQuitRecordsTheOutputThatWaitsForItsQuietDelay)
{
    startRecorder();
    recorder().open(kSession, someMeta());
    recorder().add(kSession, QStringLiteral("last words"));
    // Runs what is queued but does not flush the buffer, and the clock stands still, so nothing
    // reaches the service yet.
    settle();
    EXPECT_TRUE(serverChunks(kSession).empty());
    // Once this is awaited the output is not only in the outbox but uploaded too.
    test::await(recorder().flushForQuit());
    EXPECT_EQ(serverChunks(kSession), (std::map<std::int64_t, QByteArray>{{0, "last words"}}));
}

TEST_F(OutputRecorderTest, ChunksStoredWhileAnUploadWaitsGoUpTogetherInTheNextPass)
{
    startRecorder();
    recorder().open(kSession, someMeta());
    // Gets the announcement out of the way, so that the held request below is the upload of the
    // first chunk.
    settle();
    service.clearRequests();
    service.holdNext("POST", "/api/outputs/chunks");
    const QString flush(OutputRecorder::flushSize, u'x');
    // Exactly the flush size, so each add makes a chunk of its own without waiting for the timer.
    recorder().add(kSession, flush);
    ASSERT_TRUE(test::spinUntil([&] { return service.heldRequests() == 1; }));
    for (int i = 1; i <= 20; ++i)
        recorder().add(kSession, flush);
    service.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return service.storedChunks(kSession.toStdString()).size() == 21u; }));
    settle();
    // The first request carries the one chunk that was ready, the second the twenty that gathered
    // while it was held.
    EXPECT_EQ(service.requestsTo("POST", "/api/outputs/chunks").size(), 2u);
    EXPECT_EQ(recorder().pendingCount(), 0);
}

TEST_F(OutputRecorderTest, APassSendsTheOutboxABatchAtATimeInOrder)
{
    test::await(store.putSession(kAccount, PendingOutputSession{QStringLiteral("s1"), QStringLiteral("meta-1"), kStart}));
    test::await(store.putSession(kAccount, PendingOutputSession{QStringLiteral("s2"), QStringLiteral("meta-2"), kStart}));
    // Chunks 0 to 299 go to s1; from i = 300 the remainder starts again at 0, giving s2 the chunks
    // 0 to 149.
    for (int i = 0; i < 450; ++i)
        test::await(store.addChunk(kAccount, i < 300 ? QStringLiteral("s1") : QStringLiteral("s2"),
                                   OutputChunk{i % 300, b64("c")}));
    startRecorder();
    // The pass goes on until the outbox is empty instead of stopping after one batch.
    EXPECT_EQ(recorder().pendingCount(), 0);
    std::vector<std::size_t> sizes;
    for (const auto &request : service.requestsTo("POST", "/api/outputs/chunks")) {
        std::size_t n = 0;
        // Each chunk in the body has one "idx" key, so counting the key counts the chunks.
        for (std::size_t at = request.body.find("\"idx\""); at != std::string::npos; at = request.body.find("\"idx\"", at + 1))
            ++n;
        sizes.push_back(n);
    }
    // A batch holds at most 200 chunks and may span sessions: the second takes the last 100 of s1
    // and the first 100 of s2.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{200, 200, 50}));
    EXPECT_EQ(service.storedChunks("s1").size(), 300u);
    EXPECT_EQ(service.storedChunks("s2").size(), 150u);
    EXPECT_EQ(rows("pending_output_chunks", kAccount), 0);
}

TEST_F(OutputRecorderTest, LateAddsSecondClosesAndReopeningChangeNothing)
{
    startRecorder();
    QSignalSpy updates(&recorder(), &OutputRecorder::updates);
    recorder().open(kSession, someMeta());
    recorder().add(kSession, QStringLiteral("one"));
    recorder().open(kSession, OutputMeta{}); // already live: ignored, its buffer stays
    recorder().add(kSession, QString());     // empty: not accepted
    // A session that was never opened is not created by an add.
    recorder().add(QStringLiteral("unknown"), QStringLiteral("x"));
    recorder().close(kSession);
    // Closing has already flushed "one" and ended the session, so this text is dropped and the
    // second close makes no further chunk.
    recorder().add(kSession, QStringLiteral("two"));
    recorder().close(kSession);
    settle();
    EXPECT_EQ(serverChunks(kSession), (std::map<std::int64_t, QByteArray>{{0, "one"}}));
    // Only the accepted add is announced; opening, closing and the ignored adds are not.
    ASSERT_EQ(updates.size(), 1);
    EXPECT_EQ(updates[0][0].toString(), kSession);
    const OutputReplay replay = read(kSession);
    // The empty metadata of the second open did not replace the first.
    EXPECT_EQ(replay.meta, someMeta());
    EXPECT_EQ(replay.text, QStringLiteral("one"));
    EXPECT_FALSE(replay.live);
    EXPECT_TRUE(replay.endedAt);
}

TEST_F(OutputRecorderTest, AReplayPagesTheServiceCopyAndFillsItsGapsFromTheOutbox)
{
    startRecorder();
    const QString meta =
        test::await(cipher.seal(key, dumpJson(someMeta().toJson()), outputMetaAad(kAccount, kSession)));
    // Announced through the client instead of the recorder, so the recorder has no live session
    // and the replay must rely on the service and the outbox.
    test::await(client->start(kSession, meta, kStart));
    // The service holds 130 chunks of 0-130 and lacks 128 (the outbox has it); 9 does not open here,
    // 11 is not gzip; both hold 7.
    QByteArray expected;
    for (std::int64_t idx = 0; idx <= 130; ++idx) {
        const QByteArray text = "server-" + QByteArray::number(idx) + ";";
        QString sealed = sealedChunk(kSession, idx, text);
        // Sealed for another session, so it does not open in this one.
        if (idx == 9)
            sealed = sealedChunk(QStringLiteral("other"), idx, text);
        // Sealed correctly but never compressed: it opens and then fails to unpack.
        if (idx == 11)
            sealed = test::await(cipher.seal(key, text, outputChunkAad(kAccount, kSession, idx)));
        if (idx != 128)
            service.putStoredChunk(kSession.toStdString(), idx,
                                   QByteArray::fromBase64(sealed.toLatin1()).toStdString());
        // Chunks 9 and 11 add nothing to the text. For 7 the service's copy is expected although
        // the outbox holds one too; the outbox only fills gaps.
        if (idx != 9 && idx != 11)
            expected += idx == 128 ? QByteArray("outbox-128;") : text;
    }
    // Written straight to the store with no pass afterwards, so both chunks stay in the outbox
    // until the replay reads them.
    test::await(store.addChunk(kAccount, kSession, OutputChunk{128, sealedChunk(kSession, 128, "outbox-128;")}));
    test::await(store.addChunk(kAccount, kSession, OutputChunk{7, sealedChunk(kSession, 7, "outbox-7;")}));
    service.clearRequests();

    const OutputReplay replay = read(kSession);
    QStringList pages;
    for (const auto &r : service.requestsTo("GET", "/api/outputs/" + kSession.toStdString() + "/data"))
        pages.append(QString::fromStdString(r.rawQuery));
    // Pages cover 64 indexes each: 0 to 63, 64 to 127, and a last one from 128 that brings just
    // 129 and 130.
    EXPECT_EQ(pages, (QStringList{QStringLiteral("from=0"), QStringLiteral("from=64"), QStringLiteral("from=128")}));
    EXPECT_TRUE(replay.found);
    EXPECT_EQ(replay.meta, someMeta());
    EXPECT_EQ(replay.startedAt, kStart);
    EXPECT_EQ(replay.text, QString::fromLatin1(expected));
    // The unreadable 9 and 11 are counted; 128 is not, since the outbox supplied it.
    EXPECT_EQ(replay.missingChunks, 2);
    EXPECT_FALSE(replay.truncated);
    EXPECT_FALSE(replay.live);
}

TEST_F(OutputRecorderTest, WhileTheServiceFailsAReplayShowsTheOutboxThenTheUnflushedBuffer)
{
    startRecorder();
    const std::string path = "/api/outputs/" + kSession.toStdString();
    // Enough refusals to outlast the test, for announcing, reading and uploading alike.
    refuse("PUT", path, 1000);
    refuse("GET", path, 1000);
    refuse("POST", "/api/outputs/chunks", 1000);
    recorder().open(kSession, someMeta());
    // The output starts with a byte order mark, which a replay keeps.
    const QString first = u'\uFEFF' + QString(OutputRecorder::flushSize, u'a');
    // The mark adds three bytes to a full buffer, so this is flushed at once, and with uploads
    // refused the chunk stays in the outbox.
    recorder().add(kSession, first);
    settle();
    // Short enough to remain in the buffer, which the replay has to add after the outbox's chunk.
    recorder().add(kSession, QStringLiteral("한글 tail"));
    ASSERT_EQ(rows("pending_output_chunks", kAccount), 1);

    const OutputReplay replay = read(kSession);
    EXPECT_TRUE(replay.found);
    EXPECT_TRUE(replay.live);
    EXPECT_EQ(replay.meta, someMeta());
    EXPECT_EQ(replay.text, first + QStringLiteral("한글 tail"));
    EXPECT_EQ(replay.missingChunks, 0);
    // The clock has not moved since the session was opened, so its start is still the present
    // time.
    EXPECT_EQ(replay.startedAt, clock.now());
    EXPECT_FALSE(replay.endedAt);
}

TEST_F(OutputRecorderTest, PrunedStoppedAndUnknownSessions)
{
    startRecorder();
    recorder().open(kSession, someMeta());
    recorder().add(kSession, QStringLiteral("gone"));
    recorder().close(kSession);
    settle();
    ASSERT_EQ(service.storedChunks(kSession.toStdString()).size(), 1u);
    // The service drops the chunks but keeps the session's record, together with the reason given
    // here.
    service.pruneOutput(kSession.toStdString(), "limit");
    const OutputReplay pruned = read(kSession);
    EXPECT_TRUE(pruned.found);
    EXPECT_EQ(pruned.meta, someMeta());
    EXPECT_TRUE(pruned.text.isEmpty());
    EXPECT_EQ(pruned.pruned, QStringLiteral("limit"));
    // Pruned chunks are explained by the reason above and are not reported as missing as well.
    EXPECT_EQ(pruned.missingChunks, 0);
    EXPECT_TRUE(pruned.endedAt);

    // A session nobody knows gives a default replay, not an error.
    EXPECT_EQ(read(QStringLiteral("never-seen")), OutputReplay{});
    test::await(recorder().stop(false));
    // Without a started account even a session this recorder made cannot be read.
    EXPECT_EQ(read(kSession), OutputReplay{});
}

TEST_F(OutputRecorderTest, StopForgetsLiveSessionsAndWhatIsRecordedWhileStoppedGoesUpAtTheNextStart)
{
    const QString open = QStringLiteral("s-open");
    startRecorder();
    recorder().open(open, someMeta());
    settle(); // announced
    // Stays in the buffer, as neither the size nor the delay is reached, and is lost with the live
    // session at the stop.
    recorder().add(open, QStringLiteral("before"));
    test::await(recorder().stop(false));
    EXPECT_FALSE(recorder().isLive(open));
    // The stop has forgotten the session, so this add and the close after it do nothing.
    recorder().add(open, QStringLiteral("after"));
    recorder().close(open);
    EXPECT_EQ(clock.pending(), 0u); // its flush timer went with it

    // Opened while stopped, this session is held in memory until an account starts.
    recorder().open(kSession, someMeta());
    recorder().add(kSession, QStringLiteral("while stopped"));
    recorder().close(kSession);
    service.clearRequests();
    startRecorder();
    settle();
    const QString path = QStringLiteral("/api/outputs/") + kSession;
    // One announcement, one upload, one end. The forgotten session is not among them: it was
    // announced before the stop, and it has no chunks and no end to send.
    EXPECT_EQ(seen(), (QStringList{QStringLiteral("PUT ") + path, QStringLiteral("POST /api/outputs/chunks"),
                                                                                 QStringLiteral("PUT ") + path}));
    EXPECT_EQ(serverChunks(kSession), (std::map<std::int64_t, QByteArray>{{0, "while stopped"}}));
    const auto head = test::await(client->head(kSession));
    ASSERT_TRUE(head);
    EXPECT_TRUE(head->endedAt);
    // The forgotten session announced itself while started, but its end never went up.
    const auto forgotten = test::await(client->head(open));
    ASSERT_TRUE(forgotten);
    EXPECT_FALSE(forgotten->endedAt);
    EXPECT_TRUE(service.storedChunks(open.toStdString()).empty());
    // Its row stays in the outbox, announced and without an end.
    EXPECT_EQ(cli(QStringLiteral("SELECT id, started, ended_at IS NULL FROM pending_output_sessions;")),
                  QStringList{QStringLiteral("s-open|1|1")});
}

TEST_F(OutputRecorderTest, ASessionClosedWhileTheStartCountsTheOutboxKeepsItsOutputAndEnd)
{
    recorder().open(kSession, someMeta());
    recorder().add(kSession, QStringLiteral("early"));
    auto starting = recorder().start(Account{kAccount, QStringLiteral("dev@velmar.local")}, key.copy());
    // The recorder counts as started before the store has answered, which opens the gap that this
    // test closes the session in.
    ASSERT_TRUE(recorder().isStarted());
    recorder().close(kSession); // started, but the session is not in the outbox yet
    test::await(std::move(starting));
    settle();
    // Neither the output recorded before the start nor the end set during it may be lost when the
    // session is moved into the outbox.
    EXPECT_EQ(serverChunks(kSession), (std::map<std::int64_t, QByteArray>{{0, "early"}}));
    const auto head = test::await(client->head(kSession));
    ASSERT_TRUE(head);
    EXPECT_TRUE(head->endedAt);
}

TEST_F(OutputRecorderTest, BeforeTheOutboxChunksAreKeptUpToTheCapAndDroppedOnesShowAsMissing)
{
    recorder().open(kSession, someMeta());
    QString kept;
    for (const char letter : {'a', 'b', 'c', 'd', 'e'}) {
        const QString chunk(300'000, QChar::fromLatin1(letter));
        // Each piece is larger than the flush size and so becomes a chunk of its own at once, held
        // in memory because no account has started.
        recorder().add(kSession, chunk);
        // Follows the recorder's rule: a chunk is kept while the total stays within the cap. Three
        // pieces, 900,000 bytes, fit; the fourth and fifth do not.
        if (kept.size() + chunk.size() <= OutputRecorder::memoryCap)
            kept += chunk;
    }
    startRecorder();
    settle();
    EXPECT_EQ(serverChunks(kSession).size(), 3u);
    recorder().add(kSession, QStringLiteral("end"));
    recorder().close(kSession);
    settle();
    const OutputReplay replay = read(kSession);
    EXPECT_EQ(replay.text, kept + QStringLiteral("end"));
    // Dropped chunks still use up their numbers. a, b and c are 0 to 2, the lost d and e are 3 and
    // 4, and "end" becomes 5, so the gap shows how many are gone.
    EXPECT_EQ(replay.missingChunks, 2);
    EXPECT_EQ(serverChunks(kSession).rbegin()->first, 5);
}

TEST_F(OutputRecorderTest, OutputRecordedAfterASignOutEntersOnlyThatAccountsOutbox)
{
    struct Case {
        const char *session;
        std::optional<QString> before; // the account started and stopped before the recording
        QString next;                  // the account that starts after it
        bool kept;
    };
    const Case cases[] = {
        {"same-account-again", kAccount, kAccount, true},
        {"another-account", kAccount, kOther, false},
        {"no-start-before-goes-to-the-first", std::nullopt, kOther, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.session);
        const QString session = QString::fromLatin1(c.session);
        // A new recorder for each case, so that no account of an earlier round is remembered.
        owned = std::make_unique<OutputRecorder>(*client, store, cipher, clock);
        if (c.before) {
            test::await(recorder().start(Account{*c.before, QStringLiteral("a@velmar.local")}, key.copy()));
            // The stop leaves the recorder knowing whose output it records while signed out.
            test::await(recorder().stop(false));
        }
        recorder().open(session, someMeta());
        recorder().add(session, QStringLiteral("recorded while signed out"));
        recorder().close(session);
        service.clearRequests();
        test::await(recorder().start(Account{c.next, QStringLiteral("b@velmar.local")}, key.copy()));
        settle();
        EXPECT_FALSE(recorder().isLive(session));
        if (c.kept) {
            // Opened with the starting account's id, which also shows that the chunk was sealed
            // for that account.
            EXPECT_EQ(serverChunks(session, c.next),
                      (std::map<std::int64_t, QByteArray>{{0, "recorded while signed out"}}));
        } else {
            // Output recorded after one account signed out is discarded when a different one
            // starts: no announcement and no chunk goes up.
            EXPECT_TRUE(seen().isEmpty());
            EXPECT_TRUE(service.storedChunks(c.session).empty());
        }
        // Kept output has been uploaded by now and discarded output was never stored, so the
        // outbox is empty in either case.
        EXPECT_EQ(rows("pending_output_sessions", c.next), 0);
        EXPECT_EQ(rows("pending_output_chunks", c.next), 0);
        test::await(recorder().stop(false));
    }
}

TEST_F(OutputRecorderTest, MaskingWorksOnOneFlushAtATime)
{
    recorder().mask = [](const QString &text) {
        QString out = text;
        return out.replace(QStringLiteral("hunter2"), QStringLiteral("••••"));
    };
    startRecorder();
    recorder().open(kSession, someMeta());
    recorder().add(kSession, QStringLiteral("pw hunter2 ok\n"));
    // Passing the whole delay flushes the buffer, so the next add begins a new chunk.
    clock.advance(OutputRecorder::flushDelay);
    recorder().add(kSession, QStringLiteral("pw hun"));
    clock.advance(OutputRecorder::flushDelay);
    recorder().add(kSession, QStringLiteral("ter2\n"));
    recorder().close(kSession);
    settle();
    // The second "hunter2" was split between two flushes, "pw hun" and "ter2", and neither half
    // matches the mask, so it is stored as typed.
    EXPECT_EQ(read(kSession).text, QStringLiteral("pw •••• ok\npw hunter2\n"));
    // Masked and packed on the pool, the chunk is byte for byte the gzip member of the masked UTF-8.
    const auto stored = service.storedChunks(kSession.toStdString());
    ASSERT_FALSE(stored.empty());
    // The map is ordered by index, so this is the first chunk, the one whose text was masked.
    const auto &[idx, raw] = *stored.begin();
    const QString sealed = QString::fromLatin1(QByteArray::fromStdString(raw).toBase64());
    const auto packed = test::await(cipher.open(key, sealed, outputChunkAad(kAccount, kSession, idx)));
    ASSERT_TRUE(packed);
    EXPECT_EQ(*packed, gzipCompress(QStringLiteral("pw •••• ok\n").toUtf8()));
}

TEST(OutputRecorderFlush, JoinsThePiecesAndMasksTheirTextWithAByteOrderMarkKept)
{
    // The last character, 가, is the three bytes EA B0 80, with the third in a piece of its own.
    // Decoding piece by piece would break it, so the pieces must be joined first.
    const std::vector<QByteArray> pieces{QByteArray("\xef\xbb\xbfpw "), QByteArray("hunter2 \xea\xb0"),
                                         QByteArray("\x80")};
    // With no mask set, the result is just the joined bytes.
    EXPECT_EQ(OutputRecorder::maskFlush(pieces, {}), QByteArray("\xef\xbb\xbfpw hunter2 \xea\xb0\x80"));
    const auto mask = [](const QString &text) { return QString(text).replace(QStringLiteral("hunter2"), QStringLiteral("••••")); };
    // With a mask the bytes are turned into text and back, and the leading byte order mark has to
    // survive that.
    EXPECT_EQ(OutputRecorder::maskFlush(pieces, mask), QStringLiteral("\uFEFFpw •••• 가").toUtf8());
}

} // namespace
} // namespace vt
