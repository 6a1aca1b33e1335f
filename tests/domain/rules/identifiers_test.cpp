/*
 * Checks the two ways to obtain an id: newUuidV4, which gives a new one on each call, and
 * derivedUuid, which gives the same UUID for the same text. The first is checked by pattern and
 * uniqueness, the second against fixed values and by comparing related inputs.
 */
#include "domain/rules/identifiers.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace vt {
namespace {

TEST(Identifiers, NewUuidV4HasVersionVariantAndIsUnique)
{
    // The fixed 4 is the version digit, and one of 8, 9, a or b holds the variant. The pattern is
    // static so that it is built once.
    static const QRegularExpression v4(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        const QString id = newUuidV4();
        ASSERT_TRUE(v4.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    // A set drops duplicates, so a size of 1000 means that no id was repeated.
    EXPECT_EQ(seen.size(), 1000);
}

struct DerivedCase {
    const char *input;
    const char *expected;
};

TEST(Identifiers, DerivedUuidTable)
{
    // The results are written out in full, so a change to the derivation, which would give known
    // texts new ids, fails here.
    const DerivedCase cases[] = {
        {"", "63662d74-756e-8e65-a366-2d74756e6e65"},
        {"00000000-0000-0000-0000-000000000000", "63662d74-756e-8e65-a366-2d74756e6e65"},
        {"00000000000000000000000000000000", "63662d74-756e-8e65-a366-2d74756e6e65"},
        {"abc", "4fac2674-756e-8e65-a366-2d74756e6e65"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(derivedUuid(QString::fromUtf8(c.input)), QString::fromLatin1(c.expected));
    }
}

// The same 32 hex digits give the same result in upper case or without hyphens, yet the result
// differs from the input.
TEST(Identifiers, DerivedUuidTakesUuidBytesInAnyCaseAndFoldsNearMisses)
{
    const QString lower = QStringLiteral("3f2a9c1e-7b4d-4e8f-9a0b-1c2d3e4f5a6b");
    EXPECT_EQ(derivedUuid(lower.toUpper()), derivedUuid(lower));
    EXPECT_EQ(derivedUuid(QString(lower).remove(QLatin1Char('-'))), derivedUuid(lower));
    EXPECT_NE(derivedUuid(lower), lower);
    // Index 14 follows 8 digits, a hyphen, 4 digits and a hyphen, so it is the version digit: 8
    // here, where newUuidV4 has 4.
    EXPECT_EQ(derivedUuid(lower).at(14), QLatin1Char('8'));

    // 31 or 33 digits, or a non-hex character, take the fold over the unchanged text.
    const QString digits32 = QString(lower).remove(QLatin1Char('-'));
    // One digit too few, one too many, and the right length with a "g" in front.
    const QString nearMisses[] = {digits32.left(31), digits32 + QLatin1Char('0'),
                                  QString(digits32).replace(0, 1, QLatin1Char('g'))};
    for (const QString &t : nearMisses) {
        SCOPED_TRACE(t.toStdString());
        EXPECT_NE(derivedUuid(t), derivedUuid(lower));
        EXPECT_EQ(derivedUuid(t), derivedUuid(t));
    }
    // The fold runs over UTF-16 code units and wraps past 16 of them.
    EXPECT_NE(derivedUuid(QStringLiteral("호스트-이름-아주-긴-텍스트-입니다")), derivedUuid(QStringLiteral("호스트")));
}

} // namespace
} // namespace vt
