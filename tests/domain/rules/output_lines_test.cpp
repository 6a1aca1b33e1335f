#include "domain/rules/output_lines.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

QStringList splitInto(const QByteArray &bytes, qsizetype cut)
{
    OutputLines lines;
    QStringList out = lines.feed(bytes.left(cut));
    out += lines.feed(bytes.mid(cut));
    out += lines.finish();
    return out;
}

// Every case holds wherever the output is cut in two.
TEST(OutputLinesTest, LineEndsAndBadBytesWhereverTheReadsSplit)
{
    const struct {
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {"a\rb\r\nc", {"a", "b", "c"}},
        {"x\r\ny\n", {"x", "y"}},
        {"one\n\ntwo\r\rthree", {"one", "", "two", "", "three"}},
        {"bad \xff byte\nnext\n", {QStringLiteral("bad \uFFFD byte"), "next"}},
         {"한글 \xed\x95\x9c\n", {QStringLiteral("한글 한")}}, {"", {}},
        };
    for (const auto &c : cases) {
        for (qsizetype cut = 0; cut <= c.bytes.size(); ++cut) {
            SCOPED_TRACE(c.bytes.toStdString() + " cut at " + std::to_string(cut));
            EXPECT_EQ(splitInto(c.bytes, cut), c.lines);
        }
    }
}

TEST(OutputLinesTest, ALongLineIsCutIntoPieces)
{
    OutputLines lines(4);
    EXPECT_EQ(lines.feed("abcdefghij\nabcd\n"), (QStringList{"abcd", "efgh", "ij", "abcd"}));
}

} // namespace
} // namespace vt
