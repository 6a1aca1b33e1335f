/*
 * Checks how the text of the AWS credentials and config files becomes a sorted list of profiles.
 * The first test merges two texts full of edge cases and looks at the resulting names, keys,
 * regions and flags. The second reads a single text with parseAwsIni to pin the line rules, then
 * returns to parseAwsProfiles for fallback and sorting. All input is passed as strings, so no file
 * is read.
 */
#include "domain/rules/aws_profiles.h"

#include "support/aws_printers.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace vt::aws_profiles_test {
namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Keeps the order of the profiles, so the tests can check sorting as well as names.
QStringList namesOf(const std::vector<AwsProfile> &profiles)
{
    QStringList out;
    for (const AwsProfile &p : profiles)
        out << p.name;
    return out;
}

// Points into the given vector, which must outlive the result. The match is exact, case included,
// and a missing name gives null.
const AwsProfile *named(const std::vector<AwsProfile> &profiles, const char *name)
{
    for (const AwsProfile &p : profiles) {
        if (p.name == s(name))
            return &p;
    }
    return nullptr;
}

TEST(AwsProfilesTest, CredentialsAndConfigMergeIntoProfiles)
{
    // The key before the first header belongs to no profile, and the indented region must not
    // reach dev. Headers in this file are taken as they stand, so [profile dev] is a profile
    // called "profile dev", separate from dev.
    const char *credentials = "aws_access_key_id = ORPHAN\n"
                              "[dev]\r\n"
                              "AWS_ACCESS_KEY_ID = AKIADEV\r\n"
                              "aws_secret_access_key=devsecret # not a comment\r\n"
                              "  region = indented-is-skipped\r\n"
                              "# comment\r\n"
                              "; comment\r\n"
                              "[profile dev]\n"
                              "aws_access_key_id = AKIAPROFILEDEV\n"
                              "[split]\n"
                              "aws_access_key_id = AKIASPLIT\n"
                              "aws_secret_access_key =\n"
                              "[temp]\n"
                              "aws_access_key_id = AKIATEMP\n"
                              "aws_secret_access_key = t\n"
                              "aws_session_token = tok\n"
                              "[dev]\n"
                              "region = from-credentials\n";
    // In the config text the "profile" prefix is what marks a profile, apart from default: the
    // plain [dev] section is ignored and [profile dev] is read as dev. [sso-session corp] gives no
    // profile, while the empty sections B and a do.
    const char *config = "[default]\n"
                         "region = us-east-1\n"
                         "[dev]\n"
                         "region = ignored\n"
                         "[profile dev]\n"
                         "region = ap-northeast-2\n"
                         "s3 =\n"
                         "\tregion = nested\n"
                         "[profile split]\n"
                         "aws_secret_access_key = split-secret\n"
                         "[profile  sso ]\n"
                         "sso_start_url = https://example.awsapps.com/start\n"
                         "aws_access_key_id = AKIASSO\n"
                         "[sso-session corp]\n"
                         "sso_region = us-east-1\n"
                         "[profile B]\n"
                         "[profile a]\n";
    const std::vector<AwsProfile> profiles = parseAwsProfiles(s(credentials), s(config));
    // One entry per name, even for dev, which occurs in both texts. default comes first and the
    // rest sort by case-sensitive text, so B precedes a.
    EXPECT_EQ(namesOf(profiles),
              (QStringList{s("default"), s("B"), s("a"), s("dev"), s("profile dev"), s("split"), s("sso"), s("temp")}));

    const AwsProfile *dev = named(profiles, "dev");
    ASSERT_TRUE(dev);
    // A # starts a comment only at the beginning of a line; after a value it is part of the
    // secret.
    EXPECT_EQ(dev->credentials, (AwsCredentials{s("AKIADEV"), s("devsecret # not a comment"), std::nullopt}));
    EXPECT_EQ(dev->region, s("from-credentials")); // the credentials file first; a repeated section continues
    EXPECT_FALSE(dev->temporary());
    EXPECT_FALSE(dev->sso);

    EXPECT_FALSE(named(profiles, "profile dev")->credentials); // a key without a secret
    // The merge works field by field: the id comes from the credentials text, and the blank secret
    // there is filled from the config text.
    EXPECT_EQ(named(profiles, "split")->credentials->secretAccessKey, s("split-secret"));
    EXPECT_TRUE(named(profiles, "temp")->temporary());
    EXPECT_TRUE(named(profiles, "sso")->sso);
    // An access key id without a secret gives no credentials, but the profile is still listed and
    // marked as sso.
    EXPECT_FALSE(named(profiles, "sso")->credentials);
    EXPECT_EQ(named(profiles, "default")->region, s("us-east-1"));
    EXPECT_FALSE(named(profiles, "default")->credentials);
}

TEST(AwsProfilesTest, IniReadingRules)
{
    // Section names and keys are trimmed and keys are stored in lower case, so K is found as k. A
    // value runs from the first "=" to the end of the line, which gives "1 = 2". The line without
    // "=" adds nothing.
    const AwsIni ini = parseAwsIni(s("k=v\n[ a ]\nK = 1 = 2\nnoequals\n [b]\n[b]\r\nx=\r\n[]\n"));
    EXPECT_EQ(ini.keys(), (QStringList{QString(), s("a"), s("b")}));
    EXPECT_EQ(ini.value(s("a")).value(s("k")), s("1 = 2"));
    EXPECT_EQ(ini.value(s("b")).value(s("x")), QString());
    EXPECT_TRUE(parseAwsProfiles(QString(), QString()).empty());
    // An empty value in the credentials file falls back to the config file.
    const auto profiles = parseAwsProfiles(s("[p]\naws_access_key_id=\naws_secret_access_key=s\n"),
                                           s("[profile p]\naws_access_key_id=AKIACONFIG\n"));
    // The size is asserted first because the next check indexes the vector.
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0].credentials->accessKeyId, s("AKIACONFIG"));
    EXPECT_EQ(namesOf(parseAwsProfiles(s("[b]\n[default]\n[A]\n[a]\n"), QString())),
              (QStringList{s("default"), s("A"), s("a"), s("b")}));
}

} // namespace
} // namespace vt::aws_profiles_test
