/*
 * Checks two guesses made from the metadata of an EC2 instance: its server grade, from the tags,
 * and its likely login user, from platform, name and tags. Both tests build an instance with
 * withTags and call the rule on it directly.
 */
#include "domain/rules/ec2_rules.h"

#include <gtest/gtest.h>

namespace vt::ec2_rules_test {
namespace {

// The defaults let a case give just the fields it tests; the default platform names no
// distribution.
AwsInstance withTags(QMap<QString, QString> tags, QString name = {}, QString platform = QStringLiteral("Linux/UNIX"))
{
    AwsInstance i;
    i.id = QStringLiteral("i-0abc");
    i.name = std::move(name);
    i.platform = std::move(platform);
    i.tags = std::move(tags);
    return i;
}

// Tag keys and values match in any case and values are trimmed, so ENV with " Staging " is
// staging. "pre-prod" must give staging although it contains "prod". Without a grade key the
// result is production.
TEST(Ec2Rules, GradeFromTheEnvironmentTag)
{
    const struct {
        QMap<QString, QString> tags;
        ServerGrade grade;
    } cases[] = {
        {{{QStringLiteral("ENV"), QStringLiteral(" Staging ")}}, ServerGrade::staging},
         {{{QStringLiteral("stage"), QStringLiteral("prod")}}, ServerGrade::production},
          {{{QStringLiteral("Environment"), QStringLiteral("QA")}}, ServerGrade::development},
           {{{QStringLiteral("env"), QStringLiteral("pre-prod")}}, ServerGrade::staging},
            {{{QStringLiteral("team"), QStringLiteral("dev")}}, ServerGrade::production}, // not a grade key
             {{}, ServerGrade::production},
           };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tags.keys().join(u',').toStdString());
        EXPECT_EQ(ec2Grade(withTags(c.tags)), c.grade);
    }
}

TEST(Ec2Rules, LikelyUserFromPlatformNameAndTags)
{
    EXPECT_EQ(ec2GuessUser(withTags({}, QStringLiteral("web-Ubuntu-1"))), u"ubuntu");
    // The word may be part of a longer value: "Debian 12" is enough for admin.
    EXPECT_EQ(ec2GuessUser(withTags({{QStringLiteral("os"), QStringLiteral("Debian 12")}})), u"admin");
    // Both words: "ubuntu" wins.
    EXPECT_EQ(ec2GuessUser(withTags({{QStringLiteral("os"), QStringLiteral("debian")}}, QStringLiteral("ubuntu"))),
                           u"ubuntu");
    EXPECT_EQ(ec2GuessUser(withTags({}, QStringLiteral("api"), QStringLiteral("Amazon Linux"))), u"ec2-user");
}

} // namespace
} // namespace vt::ec2_rules_test
