/*
 * Checks the output client in both directions: session heads as JSON, chunk uploads as one binary
 * body, and replays as a run of binary frames. Chunks are base64 text on the caller's side and raw
 * bytes on the wire, so the helpers build frames and the matching base64 by hand. Canned replays
 * cover cut and oversized frames, and the fixture's clock drives the time limit on reading.
 */
#include "data/remote/term_outputs_client.h"

#include "account_service_fixture.h"
#include "domain/models/api_failure.h"

#include <QtEndian>

namespace vt {
namespace {

using test::CannedAnswer;

// Builds one replay frame: index and length as 4-byte big-endian numbers, then the bytes. frame(3,
// "abc") is 00 00 00 03, 00 00 00 03 and the three letters, 11 bytes in all. `announced` replaces
// the length, so a test can promise more bytes than it sends.
std::string frame(std::uint32_t idx, const std::string &bytes, std::optional<std::uint32_t> announced = std::nullopt)
{
    std::string out(8, '\0');
    qToBigEndian<quint32>(idx, out.data());
    qToBigEndian<quint32>(announced.value_or(std::uint32_t(bytes.size())), out.data() + 4);
    return out + bytes;
}

QString b64(const std::string &bytes)
{
    return QString::fromLatin1(QByteArray::fromStdString(bytes).toBase64());
}

class TermOutputsClientTest : public test::AccountServiceFixture
{
protected:
    void SetUp() override
    {
        AccountServiceFixture::SetUp();
        outputs = std::make_unique<TermOutputsClient>(*api, clock);
    }

    void answerReplay(const std::string &body)
    {
        service.answerNext("GET", "/api/outputs/s1/data", CannedAnswer{200, body, "application/octet-stream"});
    }

    std::unique_ptr<TermOutputsClient> outputs;
};

TEST_F(TermOutputsClientTest, SessionHeadsRoundTrip)
{
    const QString id = QStringLiteral("sess 1/a");
    // An unknown session is an ordinary answer here and gives no head, while the 403 further down
    // throws.
    EXPECT_EQ(test::await(outputs->head(id)), std::nullopt);
    test::await(outputs->start(id, QStringLiteral("sealed-meta"), Instant::fromMicros(1'714'555'800'000'001)));
    EXPECT_EQ(only("PUT", "/api/outputs/sess 1/a").target, "/api/outputs/sess%201%2Fa");
    EXPECT_EQ(only("PUT", "/api/outputs/sess 1/a").body,
              R"({"meta":"sealed-meta","started_at":"2024-05-01T09:30:00.000001Z"})");
    const auto open = test::await(outputs->head(id));
    ASSERT_TRUE(open);
    EXPECT_EQ(*open, (OutputHead{QStringLiteral("sealed-meta"), Instant::fromMicros(1'714'555'800'000'001),
                                                std::nullopt, QStringLiteral("none")}));

    test::await(outputs->end(id, Instant::fromMillis(1'714'555'860'000)));
    service.pruneOutput("sess 1/a", "limit");
    const auto ended = test::await(outputs->head(id));
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->endedAt, Instant::fromMillis(1'714'555'860'000));
    EXPECT_EQ(ended->pruned, QStringLiteral("limit"));

    service.answerNext("GET", "/api/outputs/s1", CannedAnswer{403, R"({"error":"FORBIDDEN"})"});
    EXPECT_THROW(test::await(outputs->head(QStringLiteral("s1"))), ApiFailure);
    service.answerNext("GET", "/api/outputs/s1", CannedAnswer{200, R"({"id":"s1","meta":"m","started_at":"soon"})"});
    EXPECT_THROW(test::await(outputs->head(QStringLiteral("s1"))), JsonReadError);
}

TEST_F(TermOutputsClientTest, ChunkUploadFramesTheBodyAndTheServiceReplaysIt)
{
    test::await(outputs->putChunks({}));
    EXPECT_TRUE(service.requestsTo("POST", "/api/outputs/chunks").empty());

    test::await(outputs->start(QStringLiteral("s1"), QStringLiteral("m"), Instant::fromMillis(0)));
    const std::string ten(10, 'a'), twenty(20, 'b');
    test::await(outputs->putChunks(
        {{QStringLiteral("s1"), OutputChunk{0, b64(ten)}}, {QStringLiteral("s1"), OutputChunk{1, b64(twenty)}}}));
    const test::RecordedRequest sent = only("POST", "/api/outputs/chunks");
    // The sizes count raw bytes, not base64 characters: ten bytes are 16 characters in the chunk
    // but 10 here.
    const std::string json =
        R"({"chunks":[{"session_id":"s1","idx":0,"size":10},{"session_id":"s1","idx":1,"size":20}]})";
    // The body is the JSON's length as a 4-byte big-endian number, the JSON, then the chunks'
    // bytes back to back. Nothing separates them, so their order must match the list and the sizes
    // must be exact.
    std::string expected(4, '\0');
    qToBigEndian<quint32>(quint32(json.size()), expected.data());
    EXPECT_EQ(sent.body, expected + json + ten + twenty);
    EXPECT_EQ(sent.header("content-type"), "application/octet-stream");
    EXPECT_EQ(sent.header("accept"), "application/json");

    const OutputChunkPage page = test::await(outputs->chunks(QStringLiteral("s1"), 0));
    EXPECT_EQ(page, (OutputChunkPage{{OutputChunk{0, b64(ten)}, OutputChunk{1, b64(twenty)}}, false}));
    EXPECT_EQ(only("GET", "/api/outputs/s1/data").target, "/api/outputs/s1/data?from=0");
    EXPECT_EQ(only("GET", "/api/outputs/s1/data").header("accept"), "application/octet-stream");

    EXPECT_THROW(
        test::await(outputs->putChunks({{QStringLiteral("s1"), OutputChunk{2, QStringLiteral("not base64!")}}})),
                    std::invalid_argument);
}

TEST_F(TermOutputsClientTest, ReplayPagesStopAtSixtyFourFrames)
{
    // Chunk i holds i + 1 copies of a letter, so a shifted or swapped chunk shows up. Chunk 63,
    // the last of the first page, is 64 times 'l' (63 % 26 = 11).
    for (int i = 0; i < 70; ++i)
        service.putStoredChunk("s1", i, std::string(std::size_t(i + 1), char('a' + i % 26)));
    const OutputChunkPage first = test::await(outputs->chunks(QStringLiteral("s1"), 0));
    ASSERT_EQ(first.chunks.size(), 64u);
    EXPECT_TRUE(first.more);
    EXPECT_EQ(first.chunks.back(), (OutputChunk{63, b64(std::string(64, char('a' + 63 % 26)))}));
    const OutputChunkPage rest = test::await(outputs->chunks(QStringLiteral("s1"), 64));
    ASSERT_EQ(rest.chunks.size(), 6u);
    EXPECT_FALSE(rest.more);
    EXPECT_EQ(rest.chunks.front().idx, 64);

    // Exactly 64 frames: a full page, then an empty one.
    std::string body;
    for (std::uint32_t i = 0; i < 64; ++i)
        body += frame(i, "x");
    answerReplay(body + frame(64, "after the page"));
    EXPECT_TRUE(test::await(outputs->chunks(QStringLiteral("s1"), 0)).more);
    // An empty body is a proper end: no chunks and `more` false, so a caller that pages until
    // `more` is false stops here.
    answerReplay("");
    EXPECT_EQ(test::await(outputs->chunks(QStringLiteral("s1"), 64)), (OutputChunkPage{{}, false}));
}

TEST_F(TermOutputsClientTest, ReplayDropsACutFrameAndRefusesHugeOnes)
{
    // The second frame announces 99 bytes and brings five. It is dropped without a failure, and
    // the whole frame before it is kept.
    answerReplay(frame(3, "abc") + frame(4, "short", 99));
    EXPECT_EQ(test::await(outputs->chunks(QStringLiteral("s1"), 3)),
                          (OutputChunkPage{{OutputChunk{3, b64("abc")}}, false}));
    // The explicit length is needed: built from the bare literal, the string would end at its
    // first zero byte and be empty.
    answerReplay(frame(5, "ab") + std::string("\0\0\0", 3)); // less than a frame head
    EXPECT_EQ(test::await(outputs->chunks(QStringLiteral("s1"), 5)).chunks.size(), 1u);

    // One byte over 16 MiB is announced and none follows. The announced length alone causes the
    // failure; otherwise this would pass as a cut frame and be dropped.
    answerReplay(frame(0, "", 16u * 1024u * 1024u + 1));
    try {
        test::await(outputs->chunks(QStringLiteral("s1"), 0));
        FAIL() << "no failure";
    } catch (const ApiOffline &offline) {
        EXPECT_TRUE(offline.cause.contains(QStringLiteral("너무 큼"))) << offline.cause.toStdString();
    }
    service.answerNext("GET", "/api/outputs/s1/data", CannedAnswer{404, R"({"error":"OUTPUT_NOT_FOUND"})"});
    EXPECT_THROW(test::await(outputs->chunks(QStringLiteral("s1"), 0)), ApiFailure);
}

TEST_F(TermOutputsClientTest, AStalledReplayFailsWhenTheReadingTimeRunsOut)
{
    service.putStoredChunk("s1", 0, "first");
    service.putStoredChunk("s1", 1, "second");
    // The first frame takes 13 bytes, 8 of head and 5 of "first". Six more end inside the second
    // frame's head.
    service.stallReplays(13 + 6); // the first frame and part of the second
    QCoro::Task<OutputChunkPage> reading = outputs->chunks(QStringLiteral("s1"), 0);
    // The reading must have set its timer before the clock moves, or the 59 seconds would pass
    // before its limit starts to count.
    ASSERT_TRUE(test::spinUntil([&] { return clock.pending() > 0; }));
    clock.advance(std::chrono::seconds(59));
    test::drainEvents();
    EXPECT_EQ(clock.pending(), 1u); // still reading
    clock.advance(std::chrono::seconds(1));
    // The first frame arrived whole, yet the call fails as a whole; a body that ends early would
    // have returned it.
    try {
        test::await(std::move(reading));
        FAIL() << "no failure";
    } catch (const ApiOffline &offline) {
        EXPECT_EQ(offline.cause, QStringLiteral("출력 받기 시간 넘김"));
    }
    service.releaseStalls();
}

} // namespace
} // namespace vt
