#include "domain/terminal/frame_hold.h"

#include <gtest/gtest.h>

#include <vector>

namespace vt {
namespace {

const QByteArray begins("\x1b[?2026h");
const QByteArray ends("\x1b[?2026l");

// What a hold hands on, gathered.
struct Feed {
    FrameHold hold;
    QByteArray taken;
    void write(QByteArrayView bytes)
    {
        hold.write(bytes, [this](QByteArrayView piece) { taken += piece; });
    }
};

// How much of `stream` may have gone on once `n` bytes of it arrived: all of them, but within a
// frame only up to its beginning; and whether a frame is open there.
std::pair<qsizetype, bool> expectedAfter(const QByteArray &stream, qsizetype n)
{
    qsizetype open = -1;
    for (qsizetype at = 0; at < n;) {
        const QByteArray &marker = open < 0 ? begins : ends;
        const qsizetype found = stream.indexOf(marker, at);
        if (found < 0 || found + marker.size() > n)
            break;
        at = found + marker.size();
        open = open < 0 ? at : -1;
    }
    return {open < 0 ? n : open, open >= 0};
}

TEST(FrameHold, HandsOnWholeFramesHowEverTheOutputIsCut)
{
    // Frames among plain output, one right after another, one left open, and look-alikes that
    // are no marker (another mode, a marker cut by other bytes).
    const QByteArray streams[] = {
        "a" + begins + "frame one" + ends + "b",
        begins + "1" + ends + begins + "2" + ends + begins + "3",
        "\x1b[?2025hx\x1b[?2026\x1b[?2026hy\x1b[?2026\x1b" + ends + "z\x1b[0m",
        "\x1b\x1b[?2026h\x1b[?2026h" + ends + ends,
    };
    for (const QByteArray &stream : streams) {
        SCOPED_TRACE(stream.toStdString());
        // Every cut into two writes, and byte by byte.
        for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
            Feed f;
            f.write(QByteArrayView(stream).first(cut));
            const auto [first, firstOpen] = expectedAfter(stream, cut);
            EXPECT_EQ(f.taken, stream.first(first)) << "cut " << cut;
            EXPECT_EQ(f.hold.holding(), firstOpen) << "cut " << cut;
            f.write(QByteArrayView(stream).sliced(cut));
            const auto [all, open] = expectedAfter(stream, stream.size());
            EXPECT_EQ(f.taken, stream.first(all)) << "cut " << cut;
            EXPECT_EQ(f.hold.holding(), open);
        }
        Feed f;
        for (qsizetype n = 1; n <= stream.size(); ++n) {
            f.write(QByteArrayView(stream).sliced(n - 1, 1));
            EXPECT_EQ(f.taken, stream.first(expectedAfter(stream, n).first)) << "byte " << n;
        }
    }
}

TEST(FrameHold, ReleaseHandsOnWhatIsHeldAndATooLargeFrameGoesOnWhole)
{
    Feed f;
    f.write(QByteArray(begins + "partial"));
    EXPECT_EQ(f.hold.holdsBegun(), 1u);
    f.hold.release([&](QByteArrayView piece) { f.taken += piece; });
    EXPECT_EQ(f.taken, begins + "partial");
    EXPECT_FALSE(f.hold.holding());
    // The frame's end after a release is plain output; the next frame is held again.
    f.write(QByteArray(" rest" + ends + begins + "next"));
    EXPECT_EQ(f.taken, begins + "partial rest" + ends + begins);
    EXPECT_EQ(f.hold.holdsBegun(), 2u);

    Feed big;
    big.write(begins);
    const QByteArray chunk(1 << 20, 'x');
    for (int i = 0; i < 4; ++i)
        big.write(chunk);
    EXPECT_TRUE(big.hold.holding());
    big.write("y");
    EXPECT_FALSE(big.hold.holding());
    EXPECT_EQ(big.taken.size(), begins.size() + 4 * chunk.size() + 1);
}

} // namespace
} // namespace vt
