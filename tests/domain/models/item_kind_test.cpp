/*
 * Checks that each item kind has a fixed wire name that reads back to the same kind, and that
 * other texts give none.
 */
#include "domain/models/item_kind.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace vt {
namespace {

TEST(ItemKindTest, WireNamesRoundTripAndUnknownTextsGiveNone)
{
    // Has to stand in the order of allItemKinds, since the loop pairs the two by position.
    const QStringList names{
        QStringLiteral("host"),        QStringLiteral("group"),     QStringLiteral("ssh_key"),
                                                                                   QStringLiteral("known_host"),  QStringLiteral("settings"),  QStringLiteral("cloudflare"),
                                                                                                                                                              QStringLiteral("aws_account"), QStringLiteral("secret_set")};
    // Checked before the loop, so a kind added without a name here stops the test instead of
    // indexing past the list.
    ASSERT_EQ(std::size_t(names.size()), allItemKinds.size());
    for (std::size_t i = 0; i < allItemKinds.size(); ++i) {
        EXPECT_EQ(wireName(allItemKinds[i]), names[qsizetype(i)]);
        EXPECT_EQ(itemKindFromWire(names[qsizetype(i)]), allItemKinds[i]);
    }
    // Matching is exact, so another case or spelling of a known name is as unknown as a new one.
    for (const QString &text : {QString(), QStringLiteral("Host"), QStringLiteral("sshKey"), QStringLiteral("future")})
        EXPECT_EQ(itemKindFromWire(text), std::nullopt) << text.toStdString();
}

} // namespace
} // namespace vt
