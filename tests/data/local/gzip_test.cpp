/*
 * Packs inputs and has both the gzip command and gzipDecompress unpack them, then gives
 * gzipDecompress damaged members and a range of byte limits. The tests keep two results apart: a
 * bad member yields nothing, while a good one that exceeds the limit yields its first bytes with
 * `cut` set.
 */
#include "data/local/gzip.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace vt::gzip_test {
namespace {

QByteArray sample()
{
    // Repetitive coloured lines, cut off after the one that reaches 300'000 bytes, so the text
    // stays well below the 1'048'576 (1 << 20) allowed when it is unpacked.
    QByteArray text;
    for (int i = 0; text.size() < 300'000; ++i)
        text += "\x1b[32m" + QByteArray::number(i) + " 안녕하세요 log line\x1b[0m\r\n";
    return text;
}

TEST(Gzip, WritesOneStandardMemberThatTheGzipToolReads)
{
    for (const QByteArray &input : {QByteArray(), QByteArray("x"), sample()}) {
        SCOPED_TRACE(input.size());
        const QByteArray packed = gzipCompress(input);
        // Magic, deflate, no flags; XFL 0 (neither the fastest nor the best level); OS Unix.
        ASSERT_GE(packed.size(), 18);
        // The explicit lengths matter: both expected values hold a NUL byte, at which a plain C
        // string would end.
        EXPECT_EQ(packed.left(4), QByteArray("\x1f\x8b\x08\x00", 4));
        EXPECT_EQ(packed.mid(8, 2), QByteArray("\x00\x03", 2));
        // A member that waits to be stored keeps no room made for incompressible input.
        EXPECT_LE(packed.capacity(), packed.size() + 64);
        QProcess tool;
        tool.start(QStringLiteral("gzip"), {QStringLiteral("-dc")});
        ASSERT_TRUE(tool.waitForStarted());
        tool.write(packed);
        // gzip reads until its input ends, so without this it would not exit and the wait below
        // would time out.
        tool.closeWriteChannel();
        ASSERT_TRUE(tool.waitForFinished());
        EXPECT_EQ(tool.exitCode(), 0);
        EXPECT_EQ(tool.readAllStandardOutput(), input);
        const auto back = gzipDecompress(packed, 1 << 20);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->bytes, input);
        EXPECT_FALSE(back->cut);
    }
}

TEST(Gzip, RefusesDamagedMembersAndStopsAtTheLimit)
{
    const QByteArray text = sample();
    const QByteArray packed = gzipCompress(text);
    QByteArray flipped = packed;
    // The last eight bytes are the CRC and then the length, four each: in a 100-byte member, index
    // 94 falls in the CRC at 92 to 95.
    flipped[packed.size() - 6] = char(flipped[packed.size() - 6] ^ 1); // the check sum
    QByteArray body = packed;
    body[packed.size() / 2] = char(body[packed.size() / 2] ^ 0x55);
    for (const QByteArray &bad : {QByteArray(), QByteArray("plain text"), packed.left(packed.size() - 1),
                                  packed.left(packed.size() / 2), flipped, body}) {
        SCOPED_TRACE(bad.size());
        EXPECT_FALSE(gzipDecompress(bad, 1 << 20));
    }
    // The limit is inclusive: at text.size() everything fits and `cut` is false, one byte less
    // sets it, and 0 gives empty bytes with `cut` set rather than a refusal.
    for (const qsizetype limit : {qsizetype(0), qsizetype(1000), text.size() - 1, text.size()}) {
        SCOPED_TRACE(limit);
        const auto part = gzipDecompress(packed, limit);
        ASSERT_TRUE(part);
        EXPECT_EQ(part->bytes, text.left(limit));
        EXPECT_EQ(part->cut, limit < text.size());
    }
}

} // namespace
} // namespace vt::gzip_test
