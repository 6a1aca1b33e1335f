/*
 * Checks recovery keys of 32 characters: their views and bytes, how typed text is parsed, how a
 * key is found inside a longer text, and how new ones are generated. Parsing is forgiving about
 * case, blanks and dashes and reports either the bad characters or the length when it fails.
 * Searching is stricter and takes only the dashed form. Most cases build on one ordered key, which
 * holds each character of the alphabet once, so a swapped or lost character shows.
 */
#include "domain/models/recovery_key.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

const QString kOrdered = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
const QString kOrderedFormatted = QStringLiteral("ABCD-EFGH-JKLM-NPQR-STUV-WXYZ-2345-6789");

// For texts that have to parse. A gtest ASSERT cannot be used in a function that returns a value,
// so a failure is recorded with EXPECT and the key is dereferenced regardless.
RecoveryKey keyOf(const QString &text)
{
    RecoveryKeyParse parsed = RecoveryKey::parse(text);
    EXPECT_TRUE(parsed.isOk()) << text.toStdString();
    return *parsed.key();
}

TEST(RecoveryKey, ViewsAndBytes)
{
    const RecoveryKey key = keyOf(kOrdered);
    EXPECT_EQ(key.groups(),
              QStringList({QStringLiteral("ABCD"),
                  QStringLiteral("EFGH"), QStringLiteral("JKLM"), QStringLiteral("NPQR"),
                                                                      QStringLiteral("STUV"),
                                                                          QStringLiteral("WXYZ"),
                                                                              QStringLiteral("2345"),
                                                                                             QStringLiteral("6789")}));
    EXPECT_EQ(key.lastGroup(), QStringLiteral("6789"));
    EXPECT_EQ(key.formatted(), kOrderedFormatted);
    // 32 characters and seven dashes between eight groups.
    EXPECT_EQ(key.formatted().size(), 39);

    struct Case {
        QString text;
        QByteArray bytes;
    };
    // Each character carries five bits, so 32 of them fill 20 bytes with no padding. The values 0,
    // 1, 2, 3, 4 are 00000 00001 00010 00011 00100, which regroup into the bytes 00 44 32 at the
    // start of the ordered key, counting on into the next character for the last bits.
    const Case cases[] = {
        {QString(32, QLatin1Char('A')), QByteArray(20, '\0')},
        {QString(32, QLatin1Char('9')), QByteArray(20, '\xFF')},
        // Values 0..31 in order: the RFC 4648 base32 bit order, as `base64.b32decode` of the RFC
        // alphabet in order gives it.
        {kOrdered, QByteArray::fromHex("00443214c74254b635cf84653a56d7c675be77df")},
        // Only the last character's low bit set.
        {QString(31, QLatin1Char('A')) + QLatin1Char('B'), QByteArray(19, '\0') + QByteArray(1, '\1')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Compared as hex, so a failure prints readable text instead of raw bytes.
        EXPECT_EQ(keyOf(c.text).bytes().view().toByteArray().toHex(), c.bytes.toHex());
    }
}

TEST(RecoveryKey, ParseNormalisesCaseBlanksAndDashes)
{
    // Separators may stand anywhere, be repeated or be missing, so grouping carries no meaning:
    // "AB-CD EF" reads like "ABCD-EF". Plain, en and em dashes, underscores and line breaks all
    // count as separators.
    const QString variants[] = {
        kOrderedFormatted,
        kOrdered,
        QStringLiteral("abcd-efgh-jklm-npqr-stuv-wxyz-2345-6789"),
            QStringLiteral("  ABCD EFGH\tJKLM\nNPQR\r\nSTUV WXYZ 2345 6789  "),
                           QStringLiteral("ABCD\u2013EFGH\u2014JKLM_NPQR-STUV--WXYZ 2345_6789"),
                                          QStringLiteral("AB-CD EF\u2013GH JK_LM NP\u2014QR stuvwxyz23456789"),
                                                         // Unicode blanks: no-break space and ideographic space.
                                                         QStringLiteral("ABCD\u00A0EFGH\u3000JKLMNPQRSTUVWXYZ23456789"),
                                          };
    for (const QString &typed : variants) {
        SCOPED_TRACE(typed.toStdString());
        const RecoveryKeyParse parsed = RecoveryKey::parse(typed);
        ASSERT_TRUE(parsed.isOk());
        EXPECT_EQ(parsed.key()->text(), kOrdered);
        // A successful parse leaves both error fields empty, so they can be read without asking
        // isOk first.
        EXPECT_TRUE(parsed.badCharacters().isEmpty());
        EXPECT_EQ(parsed.length(), std::nullopt);
    }
}

// The length is reported only when there are no bad characters: "ab*" is also too short, but gives
// just the asterisk. It is counted after the separators are removed, so a text of separators alone
// has length 0.
TEST(RecoveryKey, ParseReportsBadCharactersBeforeLength)
{
    struct Case {
        const char *what;
        QString typed;
        // Each character appears once, after upper-casing and sorted by code: "OI10io" gives 0, 1,
        // I, O. A character made of two UTF-16 units stays one entry.
        QStringList bad;
        std::optional<int> length;
    };
    // One short of a full key, so most rows that add a single bad character have the right length
    // and fail for that character alone.
    const QString body31 = kOrdered.left(31);
    const Case cases[] = {
        {"digit 0 and small o",
         QStringLiteral("o") + body31.left(30)
             + QStringLiteral("0"), {QStringLiteral("0"), QStringLiteral("O")}, {}},
                 {"confusables, repeated, sorted by code",
                  QStringLiteral("OI10io") + body31,
                                 {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("I"), QStringLiteral("O")},
                                                                      {}},
                                  {"bad and wrong length together",
                                   QStringLiteral("ab*"), {QStringLiteral("*")}, {}},
                                   {"other punctuation is not a separator",
                                    kOrderedFormatted.left(20)
                                        + QStringLiteral(".") + kOrderedFormatted.mid(20), {QStringLiteral(".")}, {}},
                                        {"accented letter upper-cased",
                                         QStringLiteral("é") + body31, {QStringLiteral("É")}, {}},
                                         {"character outside the BMP is one entry",
                                          QStringLiteral("\U0001F511") + body31, {QStringLiteral("\U0001F511")}, {}},
                                          {"31 characters", body31, {}, 31},
                                          {"33 characters", kOrdered + QStringLiteral("A"), {}, 33},
                                           {"empty", QString(), {}, 0},
                                           {"separators only", QStringLiteral(" -\u2013_\n"), {}, 0},
                                          };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const RecoveryKeyParse parsed = RecoveryKey::parse(c.typed);
        EXPECT_FALSE(parsed.isOk());
        EXPECT_EQ(parsed.key(), std::nullopt);
        EXPECT_EQ(parsed.badCharacters(), c.bad);
        EXPECT_EQ(parsed.length(), c.length);
    }
}

// The search needs plain dashes between the groups, though it accepts lower case. Blanks and en
// dashes, which parse would accept, find nothing here, so ordinary text is less likely to be taken
// for a key.
TEST(RecoveryKey, FindInTakesTheFirstDashedKey)
{
    // Made only of characters from the alphabet, so it is a valid key itself and the order in the
    // text decides which one is found.
    const QString other = QStringLiteral("ZZZZ-YYYY-XXXX-WWWW-VVVV-UUUU-TTTT-SSSS");
    // Puts the key among other text, including a date with dashes that must not disturb the
    // search.
    const QString savedFile = QStringLiteral(
        "Velmar 터미널 · 복구 키\n\n계정: dev@example.com\n만든 때: 2026-12-14\n\n") + kOrderedFormatted
        + QStringLiteral("\n\n이 복구 키로만 보관함(호스트 · SSH 키 · 비밀번호 · 작업 기록)을 열 수 있어요.\n");
    struct Case {
        const char *what;
        QString text;
        std::optional<QString> found;
    };
    // Seven groups are 28 characters and six dashes, hence the cut at 34. The confusable row ends
    // in 0, which is not in the alphabet, so the last group does not count.
    const Case cases[] = {
        {"saved recovery file", savedFile, kOrdered},
        {"lower case", QStringLiteral("key: ") + kOrderedFormatted.toLower() + QStringLiteral(" end"), kOrdered},
         {"two keys: the first", other + QLatin1Char('\n') + kOrderedFormatted,
          QString(other).remove(QLatin1Char('-'))},
         {"without dashes", kOrdered, std::nullopt},
         {"blanks between groups", QStringLiteral("ABCD EFGH JKLM NPQR STUV WXYZ 2345 6789"), std::nullopt},
          {"en dashes between groups",
           QStringLiteral("ABCD\u2013EFGH\u2013JKLM\u2013NPQR\u2013STUV\u2013WXYZ\u20132345\u20136789"), std::nullopt},
           {"a confusable inside", QStringLiteral("ABCD-EFGH-JKLM-NPQR-STUV-WXYZ-2345-6780"), std::nullopt},
            {"seven groups", kOrderedFormatted.left(34), std::nullopt}, {"empty", QString(), std::nullopt},
          };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<RecoveryKey> key = RecoveryKey::findIn(c.text);
        // Stops on a mismatch, so the expected text is dereferenced only when there is one.
        ASSERT_EQ(key.has_value(), c.found.has_value());
        if (key) {
            EXPECT_EQ(key->text(), *c.found);
        }
    }
}

TEST(RecoveryKey, GeneratedKeysAreValidAndDiffer)
{
    const RecoveryKey a = RecoveryKey::generate();
    const RecoveryKey b = RecoveryKey::generate();
    // With 160 random bits each, two equal keys would in practice mean that the generator repeats
    // itself.
    EXPECT_NE(a, b);
    for (const RecoveryKey &key : {a, b}) {
        ASSERT_EQ(key.text().size(), 32);
        for (const QChar c : key.text())
            EXPECT_TRUE(RecoveryKey::alphabet().contains(c)) << int(c.unicode());
        // A new key has to pass the same reading as a typed one, and its formatted view has to be
        // found by the search, or a saved key could not be entered again.
        const RecoveryKeyParse parsed = RecoveryKey::parse(key.text());
        ASSERT_TRUE(parsed.isOk());
        EXPECT_EQ(*parsed.key(), key);
        EXPECT_EQ(RecoveryKey::findIn(key.formatted()), key);
        EXPECT_EQ(key.bytes().size(), 20);
    }
}

} // namespace
} // namespace vt
