#include "domain/rules/paste_rule.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace vt::paste_rule_test {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

TEST(PasteRuleTest, CountsLinesWithoutTheFinalBreakAndWithoutLoneCarriageReturns)
{
    const struct {
        const char *text;
        int lines;
    } cases[] = {
        {"", 0},           {"ls", 1},    {"ls\n", 1}, {"\n", 0},   {"a\nb", 2},
        {"a\r\nb\r\n", 2}, {"a\n\n", 2}, {"a\rb", 1}, {"\r\n", 0}, {"a\n\nb", 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PasteRule::lineCount(s(c.text)), c.lines);
        EXPECT_EQ(PasteRule::lines(s(c.text)).size(), c.lines);
    }
    EXPECT_EQ(PasteRule::lines(s("a\r\nb\r\n")), QStringList({s("a"), s("b")}));
}

TEST(PasteRuleTest, OnlyMultiLinePastesIntoProductionAskAndOnlyWithTheSettingOn)
{
    EXPECT_FALSE(PasteRule::needsConfirm(ServerGrade::production, s("ls -la\n"), true));
    EXPECT_TRUE(PasteRule::needsConfirm(ServerGrade::production, s("a\nb"), true));
    EXPECT_FALSE(PasteRule::needsConfirm(ServerGrade::production, s("a\nb"), false));
    for (ServerGrade grade : {ServerGrade::staging, ServerGrade::development})
        EXPECT_FALSE(PasteRule::needsConfirm(grade, s("a\nb\nc\nd"), true));
    // Dropped paths are one line unless a name holds a break.
    EXPECT_FALSE(PasteRule::needsConfirm(ServerGrade::production, PasteRule::shellPaths({s("/a b"), s("/c")}), true));
    EXPECT_TRUE(PasteRule::needsConfirm(ServerGrade::production, PasteRule::shellPaths({s("/a\nb")}), true));
}

TEST(PasteRuleTest, QuotesShellCharactersOfDroppedPaths)
{
    EXPECT_EQ(PasteRule::shellPaths({s("/tmp/My Files/a(1).txt")}), s("/tmp/My\\ Files/a\\(1\\).txt "));
    EXPECT_EQ(PasteRule::shellPaths({s("/a"), s("/b c")}), s("/a /b\\ c "));
    EXPECT_EQ(PasteRule::shellPaths({s("/문서/보고서 1.pdf")}), s("/문서/보고서\\ 1.pdf "));
    EXPECT_EQ(PasteRule::shellPaths({s("/x/\\'\"`$&|;<>()[]{}*?!#~\t\u3000")}),
              s("/x/\\\\\\'\\\"\\`\\$\\&\\|\\;\\<\\>\\(\\)\\[\\]\\{\\}\\*\\?\\!\\#\\~\\\t\\\u3000 "));
    EXPECT_EQ(PasteRule::shellPaths({s("/a-b_c=d,e:f@g%h+i^j.k")}), s("/a-b_c=d,e:f@g%h+i^j.k "));
}

TEST(PasteRuleTest, ControlCharactersInPathsAreFound)
{
    EXPECT_FALSE(PasteRule::hasControlCharacter(s("/tmp/My Files/가.txt")));
    for (const char *bad : {"/tmp/a\nb", "/tmp/\x1b[201~", "/tmp/a\x7f", "/tmp/\xc2\x9b"})
        EXPECT_TRUE(PasteRule::hasControlCharacter(s(bad))) << bad;
}

// Removing a marker may join the pieces of another; inside a bracketed paste no control but TAB,
// LF and CR survives.
TEST(PasteRuleTest, PastedTextCannotEndABracketedPaste)
{
    const struct {
        const char *text;
        bool bracketed;
        const char *sent;
    } cases[] = {
        {"x\x1b[201~y", true, "xy"},           {"x\x1b[20\x1b[201~1~y", true, "xy"},
        {"x\x1b[2\x1b[200~01~y", true, "xy"},  {"a\tb\r\nc\x03\x1b[Ad\x7f", true, "a\tb\r\nc[Ad\x7f"},
        {"x\x1b[20\x1b[201~1~y", false, "xy"}, {"printf '\x1b[31m'\n", false, "printf '\x1b[31m'\r"},
        {"가\x1b[\x1b[200~20\x1b[201~1~나~", true, "가나~"}, {"\x1b[200~", false, ""},
        // Outside a bracketed paste a line ends with Return's CR, CR LF as one.
        {"a\r\nb\n\nc\r\rd\n\re\r\n", false, "a\rb\r\rc\r\rd\r\re\r"},
        {"a\r\x1b[201~\nb", false, "a\rb"}, {"\n", false, "\r"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PasteRule::sanitize(s(c.text), c.bracketed), QByteArray(c.sent));
    }
}

} // namespace vt::paste_rule_test
