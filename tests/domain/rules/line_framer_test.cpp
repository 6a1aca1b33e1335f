#include "domain/rules/line_framer.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

// Every stream is fed whole and split at every byte: the lines must not depend on the pieces.
TEST(LineFramer, LinesDoNotDependOnHowTheBytesArrive)
{
    struct Case {
        const char *name;
        QByteArray stream;
        QStringList lines;
        qsizetype pending;
    } cases[] = {
        {"two lines",
         "{\"a\":1}\n{\"b\":2}\n",
         {QStringLiteral("{\"a\":1}"), QStringLiteral("{\"b\":2}")}, 0},
         {"carriage return stays", "x\r\n", {QStringLiteral("x\r")}, 0},
          {"empty lines vanish", "\n\nx\n\n", {QStringLiteral("x")}, 0},
           {"invalid UTF-8 vanishes, later lines pass",
            "\xff\nok\n\xed\xa0\x80\n\xc0\xaf\ny\n",
            {QStringLiteral("ok"), QStringLiteral("y")}, 0},
            {"multibyte and a byte order mark kept", "\xef\xbb\xbf\xed\x95\x9c\n", {QStringLiteral("\uFEFF\uD55C")}, 0},
             {"an unterminated tail waits", "a\nbc", {QStringLiteral("a")}, 2},
            };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LineFramer whole(100);
        EXPECT_EQ(whole.append(c.stream), c.lines);
        EXPECT_EQ(whole.pending(), c.pending);
        for (qsizetype cut = 0; cut <= c.stream.size(); ++cut) {
            LineFramer split(100);
            QStringList lines = split.append(QByteArrayView(c.stream).first(cut));
            lines += split.append(QByteArrayView(c.stream).sliced(cut));
            EXPECT_EQ(lines, c.lines) << "cut at " << cut;
        }
    }
}

TEST(LineFramer, OverflowsOnlyPastItsLimitWithoutANewline)
{
    LineFramer framer(4);
    EXPECT_TRUE(framer.append("abcd").isEmpty());
    EXPECT_FALSE(framer.overflowed());
    EXPECT_EQ(framer.append("\nabcde"), QStringList{QStringLiteral("abcd")});
    EXPECT_TRUE(framer.overflowed());
}

} // namespace
} // namespace vt
