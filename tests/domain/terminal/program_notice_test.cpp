#include "domain/terminal/program_notice.h"

#include <gtest/gtest.h>

#include <optional>

namespace vt {

void PrintTo(const ProgramNotice &n, std::ostream *os)
{
    *os << '"' << n.title.toStdString() << "\" / \"" << n.body.toStdString() << '"';
}

namespace {

TEST(ProgramNotice, ReadsTheNoticesOfOsc9AndOsc777AndNothingElse)
{
    struct Case {
        int command;
        QByteArray payload;
        std::optional<ProgramNotice> expected;
    };
    const Case cases[] = {
        {9, "Build finished", ProgramNotice{{}, QStringLiteral("Build finished")}},
        {9, "빌드 끝", ProgramNotice{{}, QStringLiteral("빌드 끝")}},
        {777, "notify;Claude;Waiting for your input",
         ProgramNotice{QStringLiteral("Claude"), QStringLiteral("Waiting for your input")}},
        {777, "notify;make;done; 0 errors", ProgramNotice{QStringLiteral("make"), QStringLiteral("done; 0 errors")}},
        {777, "notify;Title only", ProgramNotice{QStringLiteral("Title only"), {}}},
        // Other uses of the same numbers: progress and the other numbered forms of OSC 9, another
        // OSC 777 kind.
        {9, "4;1;50", std::nullopt},
        {9, "4;0", std::nullopt},
        {9, "9;\"/home\"", std::nullopt},
        {9, "12", std::nullopt},
        {777, "precmd", std::nullopt},
        {777, "notify", std::nullopt},
        // No text, another command.
        {9, "", std::nullopt},
        {9, " \x1b\x07 ", std::nullopt},
        {777, "notify;;", std::nullopt},
        {8, ";https://example.com", std::nullopt},
        // Text only: escapes, line ends and a right-to-left override do not reach the desktop.
        {9, "a\x1b[31mb\r\nc\xe2\x80\xae" "d\te", ProgramNotice{{}, QStringLiteral("a[31mb cd e")}},
        {9, "3 files", ProgramNotice{{}, QStringLiteral("3 files")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.payload.toStdString());
        EXPECT_EQ(programNotice(c.command, c.payload), c.expected);
    }
}

TEST(ProgramNotice, LongTextIsCut)
{
    const QString body = programNotice(9, QByteArray(10000, 'x'))->body;
    EXPECT_EQ(body, QString(maxNoticeBody, u'x') + u'…');
    const std::optional<ProgramNotice> n =
        programNotice(777, QByteArray("notify;" + QByteArray(500, 't') + ";" + QByteArray(10, 'b')));
    EXPECT_EQ(n->title, QString(maxNoticeTitle, u't') + u'…');
    EXPECT_EQ(n->body, QStringLiteral("bbbbbbbbbb"));
    // Emoji are never split at the cut.
    QByteArray emoji("a"); // the cut falls within a pair
    for (int i = 0; i < 300; ++i)
        emoji += "\xf0\x9f\x98\x80";
    const QString cut = programNotice(9, emoji)->body;
    EXPECT_FALSE(cut.at(cut.size() - 2).isHighSurrogate());
}

} // namespace
} // namespace vt
