// The reader on a real pseudo-terminal pair in raw mode, the test thread writing the other side
// and taking on its own schedule, as a busy UI thread would.
#include "platform/terminal/pty_reader.h"

#include "support/async.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>

namespace vt::pty_reader_test {
namespace {

using namespace std::chrono_literals;

// Every byte value, in an order that shows a lost, repeated or swapped piece.
char patternAt(qsizetype i)
{
    return char((i * 7 + i / 251) & 0xff);
}

class PtyReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        termios modes{};
        ASSERT_EQ(::tcgetattr(slave, &modes), 0);
        ::cfmakeraw(&modes);
        ASSERT_EQ(::tcsetattr(slave, TCSANOW, &modes), 0);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        ::fcntl(slave, F_SETFL, ::fcntl(slave, F_GETFL) | O_NONBLOCK);
    }
    void TearDown() override
    {
        reader.reset();
        if (slave >= 0)
            ::close(slave);
        ::close(master);
    }

    void startReader()
    {
        reader = std::make_unique<PtyReader>(master, [this](bool echo) {
            ++readyCalls;
            if (echo)
                ++echoCalls;
        });
    }

    // Writes the pattern on until the terminal takes nothing more and the reader has filled its
    // queue: from there on only a `take` lets anything more through.
    void fillUntilTheWriterWaits()
    {
        ASSERT_TRUE(test::spinUntil([&] {
            writeSome();
            if (reader->queued() < PtyReader::queueBytes)
                return false;
            // The reader stopped; the kernel's few KiB between it and the writer fill up.
            pollfd out{slave, POLLOUT, 0};
            return ::poll(&out, 1, 0) == 0 && !writeSome();
        }));
    }

    // Writes what the terminal takes now; false when it took nothing.
    bool writeSome()
    {
        char piece[4096];
        const qsizetype n = std::min<qsizetype>(sizeof piece, total - written);
        if (n == 0)
            return false;
        for (qsizetype i = 0; i < n; ++i)
            piece[i] = patternAt(written + i);
        const ssize_t put = ::write(slave, piece, size_t(n));
        if (put <= 0)
            return false;
        written += put;
        return true;
    }

    // Takes until the queue is empty, checking each byte against the pattern.
    void takeAll()
    {
        for (;;) {
            const PtyReader::Taken t = reader->take();
            ASSERT_LE(t.chunk.size(), PtyReader::chunkBytes);
            for (qsizetype i = 0; i < t.chunk.size(); ++i)
                ASSERT_EQ(t.chunk[i], patternAt(got + i)) << "at byte " << got + i;
            got += t.chunk.size();
            if (!t.more)
                return;
        }
    }

    int master = -1;
    int slave = -1;
    std::unique_ptr<PtyReader> reader;
    std::atomic<int> readyCalls{0};
    std::atomic<int> echoCalls{0};
    const qsizetype total = 6 * PtyReader::queueBytes;
    qsizetype written = 0;
    qsizetype got = 0;
};

TEST_F(PtyReaderTest, AFloodLargerThanTheQueueArrivesWholeAndInOrderWhileTheQueueStaysBounded)
{
    startReader();
    ASSERT_NO_FATAL_FAILURE(fillUntilTheWriterWaits());
    // Nothing was taken: reading stopped at the bound, the writer waits, and the owner heard of
    // the whole batch once.
    EXPECT_LE(reader->queued(), PtyReader::queueBytes + 64 * 1024);
    EXPECT_LT(written, total);
    EXPECT_EQ(readyCalls.load(), 1);

    // Taken a batch at a time while the writer goes on: each `take` makes room, the reader reads
    // on and reports again once the owner found the queue empty.
    int batches = 0;
    ASSERT_TRUE(test::spinUntil([&] {
        while (writeSome()) {
        }
        const int calls = readyCalls.load();
        if (calls > batches) {
            batches = calls;
            takeAll();
        }
        return got == total || HasFailure();
    }));
    EXPECT_EQ(reader->queued(), 0);

    // The writer's side closes: the end comes after the last byte, without an error.
    ::close(slave);
    slave = -1;
    PtyReader::Taken last;
    ASSERT_TRUE(test::spinUntil([&] {
        last = reader->take();
        return last.ended || !last.chunk.isEmpty();
    }));
    EXPECT_TRUE(last.chunk.isEmpty());
    EXPECT_EQ(last.error, 0);
    EXPECT_TRUE(last.caughtUp);
}

TEST_F(PtyReaderTest, CaughtUpComesAfterEverythingWrittenBeforeTheAskEvenPastAFullQueue)
{
    startReader();
    ASSERT_NO_FATAL_FAILURE(fillUntilTheWriterWaits());
    reader->askCaughtUp();
    // Nothing more is written: caught up means everything written has been taken.
    ASSERT_TRUE(test::spinUntil([&] {
        const PtyReader::Taken t = reader->take();
        for (qsizetype i = 0; i < t.chunk.size(); ++i)
            EXPECT_EQ(t.chunk[i], patternAt(got + i)) << "at byte " << got + i;
        got += t.chunk.size();
        return t.caughtUp || HasFailure();
    }));
    EXPECT_EQ(got, written);
}

TEST_F(PtyReaderTest, AnEchoTakenAloneHoldsNoMoreThanItsBytes)
{
    // Listeners keep chunks (the recorder until its flush): a keystroke's echo must not pin the
    // room a flood's chunk is made with.
    startReader();
    ASSERT_EQ(::write(slave, "k", 1), 1);
    PtyReader::Taken t;
    ASSERT_TRUE(test::spinUntil([&] {
        t = reader->take();
        return !t.chunk.isEmpty();
    }));
    EXPECT_EQ(t.chunk, QByteArray("k"));
    EXPECT_LT(t.chunk.capacity(), 1024);
}

TEST_F(PtyReaderTest, StopReturnsWhileTheWriterWaitsAndLeavesNothingToTake)
{
    startReader();
    ASSERT_NO_FATAL_FAILURE(fillUntilTheWriterWaits());
    reader->stop();
    const PtyReader::Taken t = reader->take();
    EXPECT_TRUE(t.chunk.isEmpty());
    EXPECT_FALSE(t.more);
    EXPECT_FALSE(t.ended);
    EXPECT_EQ(reader->queued(), 0);
    // Nothing reads any more: once the kernel's own buffers between the two sides have moved on
    // (their worker may still run after the writer first had to wait), the terminal's side stays full.
    const qsizetype before = written;
    while (writeSome() && written - before <= 1024 * 1024) {
    }
    EXPECT_LE(written - before, 128 * 1024);
    EXPECT_EQ(reader->queued(), 0);
}

TEST_F(PtyReaderTest, AnEchoIsReportedAgainAndWaitsUntilTheChunkThatHoldsItIsTaken)
{
    startReader();
    // A whole chunk of output the owner has heard of and not taken yet.
    ASSERT_TRUE(test::spinUntil([&] {
        if (written < PtyReader::chunkBytes) {
            char piece[4096];
            const qsizetype n = std::min<qsizetype>(sizeof piece, PtyReader::chunkBytes - written);
            for (qsizetype i = 0; i < n; ++i)
                piece[i] = patternAt(written + i);
            if (const ssize_t put = ::write(slave, piece, size_t(n)); put > 0)
                written += put;
        }
        return reader->queued() == PtyReader::chunkBytes;
    }));
    EXPECT_EQ(readyCalls.load(), 1);
    EXPECT_EQ(echoCalls.load(), 0);
    EXPECT_FALSE(PtyReader::echoWaiting());

    // Input went out; its echo lands behind that chunk and is reported at once, flagged.
    reader->expectEcho();
    ASSERT_EQ(::write(slave, "e", 1), 1);
    ASSERT_TRUE(test::spinUntil([&] { return echoCalls.load() == 1; }));
    EXPECT_EQ(readyCalls.load(), 2);
    EXPECT_TRUE(PtyReader::echoWaiting());

    PtyReader::Taken t = reader->take();
    EXPECT_EQ(t.chunk.size(), PtyReader::chunkBytes);
    EXPECT_TRUE(t.more);
    EXPECT_TRUE(PtyReader::echoWaiting()) << "the echo is still queued";
    t = reader->take();
    EXPECT_EQ(t.chunk, QByteArray("e"));
    EXPECT_FALSE(PtyReader::echoWaiting());

    // Later output is no echo; an echo still queued when reading stops is not waited for.
    ASSERT_EQ(::write(slave, "f", 1), 1);
    ASSERT_TRUE(test::spinUntil([&] { return reader->queued() == 1; }));
    EXPECT_EQ(echoCalls.load(), 1);
    reader->expectEcho();
    ASSERT_EQ(::write(slave, "g", 1), 1);
    ASSERT_TRUE(test::spinUntil([&] { return echoCalls.load() == 2; }));
    EXPECT_TRUE(PtyReader::echoWaiting());
    reader->stop();
    EXPECT_FALSE(PtyReader::echoWaiting());
}

TEST_F(PtyReaderTest, OutputTheOwnerReadsItselfKeepsItsOrderWithWhatTheReaderQueued)
{
    startReader();
    const auto readable = [&] {
        pollfd in{master, POLLIN, 0};
        return ::poll(&in, 1, 0) == 1;
    };
    // Something the reader queued before input went out: the owner reads nothing past it.
    ASSERT_EQ(::write(slave, "q", 1), 1);
    ASSERT_TRUE(test::spinUntil([&] { return reader->queued() == 1; }));
    reader->expectEcho(true);
    ASSERT_EQ(::write(slave, "r", 1), 1);
    ASSERT_TRUE(test::spinUntil(readable));
    EXPECT_TRUE(reader->readNow().isEmpty()) << "read past what was queued";
    EXPECT_EQ(reader->take().chunk, QByteArray("q"));

    // Then the owner reads, and the reader leaves the terminal alone: it reports nothing more.
    // Unread, the echo still counts as waiting (another session's flood gives way to it).
    const int reports = readyCalls.load();
    EXPECT_TRUE(PtyReader::echoWaiting());
    EXPECT_EQ(reader->readNow(), QByteArray("r"));
    EXPECT_FALSE(PtyReader::echoWaiting());
    for (const char *piece : {"s", "tu", "v"}) {
        ASSERT_EQ(::write(slave, piece, std::strlen(piece)), qsizetype(std::strlen(piece)));
        ASSERT_TRUE(test::spinUntil(readable));
        EXPECT_EQ(reader->readNow(), QByteArray(piece));
    }
    EXPECT_EQ(readyCalls.load(), reports);
    EXPECT_EQ(reader->queued(), 0);

    // A burst, as much as the terminal holds: the owner reads a piece, the reader reads on, and
    // nothing is lost between.
    while (writeSome()) {
    }
    ASSERT_GT(written, PtyReader::ownerReadBytes);
    const QByteArray first = reader->readNow();
    ASSERT_GT(first.size(), PtyReader::burstBytes);
    ASSERT_LE(first.size(), PtyReader::ownerReadBytes);
    for (qsizetype i = 0; i < first.size(); ++i)
        ASSERT_EQ(first[i], patternAt(i));
    got = first.size();
    reader->keepReading();
    ASSERT_TRUE(test::spinUntil([&] {
        while (written < total && writeSome()) {
        }
        takeAll();
        return got == total || HasFailure();
    }));

    // Asked whether it caught up, the reader answers for what is there, read by itself.
    reader->expectEcho(true);
    ASSERT_EQ(::write(slave, "w", 1), 1);
    reader->askCaughtUp();
    PtyReader::Taken t;
    ASSERT_TRUE(test::spinUntil([&] {
        const PtyReader::Taken next = reader->take();
        t.chunk += next.chunk;
        t.caughtUp = next.caughtUp;
        return t.caughtUp;
    }));
    EXPECT_EQ(t.chunk, QByteArray("w"));
}

} // namespace
} // namespace vt::pty_reader_test
