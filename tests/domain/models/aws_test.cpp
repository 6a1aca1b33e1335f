/*
 * Checks the AWS models: an account link stored as JSON, the texts shown for accounts and keys,
 * and the answers drawn from instances and key checks. minimalLink supplies a link with only the
 * required parts, and tests vary copies of it. Reading has two levels: some faults make the whole
 * item unusable, others only drop the entry concerned. Text and debug forms are compared with the
 * same secret and token constants that went into the values, so a leak would be found.
 */
#include "domain/models/aws.h"

#include "support/aws_printers.h"
#include "support/qt_printers.h"

#include <QDebug>

#include <gtest/gtest.h>

namespace vt::aws_test {
namespace {

const QString kSecret = QStringLiteral("wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY");
const QString kToken = QStringLiteral("FwoGZXIvYXdzEXAMPLETOKEN");

// Leaves name, ARN, regions, maps and check time at their defaults, so each test adds just what it
// is about.
AwsAccountLink minimalLink()
{
    AwsAccountLink link;
    link.id = QStringLiteral("acc-1");
    link.accessKeyId = QStringLiteral("AKIAABCDEFGHIJKL1234");
    link.secretAccessKey = kSecret;
    link.accountId = QStringLiteral("123456789012");
    return link;
}

TEST(AwsAccountLinkTest, MinimalLinkWritesOnlyTheRequiredKeys)
{
    // The id is not part of the JSON. The regions list is written even when empty, while the other
    // unset members leave no key.
    EXPECT_EQ(dumpJsonText(minimalLink().toJson()),
              QStringLiteral(R"({"access_key_id":"AKIAABCDEFGHIJKL1234","secret_access_key":")") + kSecret
                             + QStringLiteral(R"(","account_id":"123456789012","regions":[]})"));
}

TEST(AwsAccountLinkTest, FullLinkWritesInOrderAndReadsBackEqual)
{
    // Designated initializers have to follow the order in which the members are declared, which
    // need not be the order the keys are written in.
    AwsAccountLink link = minimalLink().copyWith(
        {.arn = QStringLiteral("arn:aws:iam::123456789012:user/kim"),
             .name = QStringLiteral("운영"),
                                    .regions = QStringList{QStringLiteral("ap-northeast-2")},
                                                           .keyPairs = QMap<QString, QString>{
                                                               {QStringLiteral("aws"), QStringLiteral("k-1")}},
                                                               .groupChoice = QMap<QString, QString>{
                                                                   {QStringLiteral("i-1"), QStringLiteral("sg-1")}},
                                                                   .checkedAt = Instant::fromMicros(1714555805123456)});
    // Iterating the object gives the keys in the order they were written, so this pins the stored
    // order and not only the set of keys.
    const Json json = link.toJson();
    std::vector<std::string> keys;
    for (const auto &item : json.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "access_key_id", "secret_access_key", "account_id", "arn",
                                              "regions", "key_pairs", "group_choice", "checked_at"}));
    // The time has 123456 microseconds, which can't be held in three digits, so six are written.
    EXPECT_EQ(json.at("checked_at"), "2024-05-01T09:30:05.123456Z");

    // The id is handed in separately because the JSON lacks it; it must match the original for the
    // links to compare equal.
    const auto back = AwsAccountLink::fromJson(json, QStringLiteral("acc-1"));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, link);

    // Whole milliseconds are written with three digits.
    const Json millis = link.copyWith({.checkedAt = Instant::fromMillis(1714555805123)}).toJson();
    EXPECT_EQ(millis.at("checked_at"), "2024-05-01T09:30:05.123Z");
}

TEST(AwsAccountLinkTest, UnusableItemsYieldNoAccount)
{
    struct Case {
        const char *what;
        const char *json;
        bool usable;
    };
    // An empty account id is accepted while a missing or numeric one is not. An empty secret makes
    // the item unusable, and so does an optional key that is present with the wrong type, such as
    // a numeric "arn" or "checked_at".
    const Case cases[] = {
        {"minimal", R"({"access_key_id":"A","secret_access_key":"S","account_id":""})", true},
        {"empty secret", R"({"access_key_id":"A","secret_access_key":"","account_id":"1"})", false},
        {"no account id", R"({"access_key_id":"A","secret_access_key":"S"})", false},
        {"numeric account id", R"({"access_key_id":"A","secret_access_key":"S","account_id":1})", false},
        {"arn of another type", R"({"access_key_id":"A","secret_access_key":"S","account_id":"1","arn":5})", false},
        {"name of another type", R"({"access_key_id":"A","secret_access_key":"S","account_id":"1","name":[]})", false},
        {"regions not a list", R"({"access_key_id":"A","secret_access_key":"S","account_id":"1","regions":"x"})",
         false},
        {"checked_at a number", R"({"access_key_id":"A","secret_access_key":"S","account_id":"1","checked_at":1})",
         false},
        {"not an object", R"([1])", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AwsAccountLink::fromJson(parseJson(QByteArray(c.json)), QStringLiteral("x")).has_value(), c.usable);
    }
}

TEST(AwsAccountLinkTest, LenientMembersAreFilteredNotFatal)
{
    // The required keys are in order here, and each optional one carries a fault that must cost
    // only itself.
    const auto link =
        AwsAccountLink::fromJson(parseJson(QByteArray(R"({"access_key_id":"A","secret_access_key":"S","account_id":"",
            "regions":["us-east-1",3,"eu-west-1"],"key_pairs":{"a":"k","b":2},"group_choice":[1],
            "checked_at":"not a time"})")),
                                 QStringLiteral("x"));
    ASSERT_TRUE(link);
    // The number between the two regions is dropped and the order of the rest is kept.
    EXPECT_EQ(link->regions, (QStringList{QStringLiteral("us-east-1"), QStringLiteral("eu-west-1")}));
    EXPECT_EQ(link->keyPairs, (QMap<QString, QString>{{QStringLiteral("a"), QStringLiteral("k")}}));
    // A list where a map belongs reads as an empty map, unlike "regions", where a wrong type
    // refuses the whole item.
    EXPECT_TRUE(link->groupChoice.isEmpty());
    // Text that is no time reads as no time; only a value that is not text makes the link
    // unusable.
    EXPECT_FALSE(link->checkedAt);
    EXPECT_EQ(link->shownName(), QString()); // no name, empty account id
    EXPECT_EQ(link->copyWith({.name = QStringLiteral("n")}).shownName(), QStringLiteral("n"));
}

TEST(AwsModelTest, AccountIdGroupingAndKeyTail)
{
    // Grouping applies to exactly twelve digits, 4-4-4. Eleven, thirteen, or twelve characters
    // with a letter among them come back unchanged, as does an empty id.
    const std::pair<const char *, const char *> ids[] = {
        {"123456789012", "1234-5678-9012"},
        {"12345678901", "12345678901"},
        {"1234567890123", "1234567890123"},
        {"12345678901a", "12345678901a"},
        {"", ""},
    };
    for (const auto &[in, out] : ids)
        EXPECT_EQ(awsAccountIdShown(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
    // Without a name the link shows its account id in grouped form.
    EXPECT_EQ(minimalLink().shownName(), QStringLiteral("1234-5678-9012"));

    // The tail is the last four characters; a key of exactly four is returned whole, and one of
    // five loses its first.
    EXPECT_EQ(awsKeyTail(QStringLiteral("AKIAABCDEFGHIJKL1234")), QStringLiteral("1234"));
    EXPECT_EQ(awsKeyTail(QStringLiteral("AKIA")), QStringLiteral("AKIA"));
    EXPECT_EQ(awsKeyTail(QStringLiteral("AKIA5")), QStringLiteral("KIA5"));
}

TEST(AwsModelTest, TextFormsNeverHoldSecrets)
{
    const AwsCredentials credentials{QStringLiteral(" AKIAABCDEFGHIJKL1234 "), QStringLiteral(" ") + kSecret, kToken};
    // Spaces around the key id and the secret are removed, as pasted values often carry them; the
    // originals stay as they are.
    const AwsCredentials trimmed = credentials.trimmed();
    EXPECT_EQ(trimmed.accessKeyId, QStringLiteral("AKIAABCDEFGHIJKL1234"));
    EXPECT_EQ(trimmed.secretAccessKey, kSecret);
    EXPECT_EQ(trimmed.sessionToken, kToken);
    EXPECT_EQ(trimmed.toString(), QStringLiteral("AwsCredentials(…1234)"));
    // The id is printed here without the dashes that shownName adds.
    EXPECT_EQ(minimalLink().toString(), QStringLiteral("AwsAccountLink(…1234 · 123456789012)"));

    QString debugText;
    // The temporary QDebug ends with this statement, so its text is complete before the checks
    // below read it.
    QDebug(&debugText) << trimmed << minimalLink();
    EXPECT_FALSE(debugText.contains(kSecret));
    EXPECT_FALSE(debugText.contains(kToken));
    // Proves that the values were really printed; without it the two checks above would also pass
    // on empty text.
    EXPECT_TRUE(debugText.contains(QStringLiteral("…1234")));
}

TEST(AwsModelTest, InstanceConnectabilityAndCheckUsability)
{
    AwsInstance instance;
    instance.id = QStringLiteral("i-1");
    instance.state = QStringLiteral("running");
    instance.publicIp = QStringLiteral("203.0.113.7");
    instance.platform = QStringLiteral("Windows");
    // The instance is running and has a public address, so the platform alone makes it not
    // connectable here.
    EXPECT_TRUE(instance.windows());
    EXPECT_FALSE(instance.connectable());
    instance.platform = QStringLiteral("Linux/UNIX");
    EXPECT_TRUE(instance.connectable());
    // The address is optional, and without one a Linux instance stops being connectable.
    instance.publicIp.reset();
    EXPECT_FALSE(instance.connectable());
    // With no name set, the instance id is shown.
    EXPECT_EQ(instance.shownName(), QStringLiteral("i-1"));

    // Three regions with three kinds of count: zero, not known, and five. The key itself is valid,
    // but describeInstances is refused at first.
    AwsCheck check{AwsKeyStatus::valid,
                   AwsIdentity{QStringLiteral("1"), QStringLiteral("arn")},
                               {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                                               {{QStringLiteral("a"), 0},
                                                 {QStringLiteral("b"), std::nullopt}, {QStringLiteral("c"), 5}},
                                                 {{AwsPermission::describeInstances, false},
                                                  {AwsPermission::revokeIngress, true}}};
    // A valid key is not enough: without describeInstances the check is unusable, and granting
    // just that permission below turns the answer around.
    EXPECT_FALSE(check.usable());
    // Only a known count above zero makes a region busy, so "a" with 0 and "b" with no count are
    // left out.
    EXPECT_EQ(check.busyRegions(), QStringList{QStringLiteral("c")});
    // Lists only permissions whose answer is true; the refused describeInstances is in the map but
    // not here.
    EXPECT_EQ(check.granted(), QList<AwsPermission>{AwsPermission::revokeIngress});
    check.permissions[AwsPermission::describeInstances] = true;
    EXPECT_TRUE(check.usable());
    EXPECT_FALSE(AwsCheck::refusedKey().usable());
    EXPECT_EQ(toString(AwsPermission::describeRegions), QStringLiteral("AwsPermission.describeRegions"));
    EXPECT_EQ(toString(AwsKeyStatus::clockSkew), QStringLiteral("AwsKeyStatus.clockSkew"));
}

} // namespace
} // namespace vt::aws_test
