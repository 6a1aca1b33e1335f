/*
 * Checks how SSH keys and their deploy tags are turned into JSON and back, and the helpers that
 * derive a key type and a public key line. Reading a key is forgiving: fields of the wrong type
 * fall back to defaults, and an incomplete deploy tag is left out without losing the key. Optional
 * parts that are unset are not written at all, so the tests compare key lists as well as values.
 */
#include "domain/models/ssh_key.h"

#include "domain/ports/ssh_key_tool.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace vt::ssh_key_test {
namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// For literals known to parse: the optional is dereferenced without a check.
Instant at(const char *iso)
{
    return *Instant::parseIso(s(iso));
}

// Collects the keys in iteration order, so comparing the result checks the written order and also
// which keys are absent.
std::vector<std::string> keysOf(const Json &obj)
{
    std::vector<std::string> out;
    for (const auto &[key, value] : obj.items())
        out.push_back(key);
    return out;
}

TEST(SshKeyTest, WritesItsKeysInOrderAndReadsThemBack)
{
    const DeployTag tag{s("h1"),
                        s("https://git.example.com/app.git"),
                        at("2024-05-01T09:30:00Z"),
                        at("2024-05-02T10:00:00.5Z"),
                        s("deploy"),
                        s("bot")};
    // The public key is empty but still written, unlike the unset passphrase of the bare key
    // below, whose key is missing from the output.
    const SshKey full{s("k1"), s("deploy app"), s("token"), s("t0k"), s("pp"), s(""), tag};
    const Json json = full.toJson();
    EXPECT_EQ(keysOf(json),
              (std::vector<std::string>{"name", "type", "private_key", "passphrase", "public_key", "deploy"}));
    EXPECT_EQ(keysOf(json["deploy"]), (std::vector<std::string>{"host_id", "repository", "created_at", "installed_at",
                                                                "installed_user", "token_user"}));
    // Times are written with three decimals even when the fraction is zero.
    EXPECT_EQ(json["deploy"]["created_at"], "2024-05-01T09:30:00.000Z");
    EXPECT_EQ(SshKey::fromJson(s("k1"), json), full);

    const SshKey bare{s("k2"), s("laptop"), s("ed25519"), s("-----BEGIN…"), std::nullopt, s("ssh-ed25519 AAAA")};
    EXPECT_EQ(keysOf(bare.toJson()), (std::vector<std::string>{"name", "type", "private_key", "public_key"}));
    // Adding a tag and removing it again must give back an equal key, so withDeploy may touch no
    // other field.
    EXPECT_EQ(bare.withDeploy(tag).withDeploy(std::nullopt), bare);
    EXPECT_EQ(bare.withDeploy(tag).deploy, tag);
}

TEST(SshKeyTest, ReadsLenientlyAndRefusesAnIncompleteTag)
{
    // The last three cases carry a tag without a usable repository. The tag is dropped, while a
    // type given beside it, "token", is still read.
    const struct {
        const char *json;
        SshKey expected;
    } cases[] = {
        {"{}", SshKey{s("k")}},
        {"[]", SshKey{s("k")}},
        {R"({"name":1,"type":null,"private_key":[],"passphrase":2,"public_key":{}})", SshKey{s("k")}},
        {R"({"type":"token","deploy":{"host_id":"h1"}})", SshKey{s("k"), {}, s("token")}},
        {R"({"deploy":{"host_id":"h1","repository":7}})", SshKey{s("k")}},
        {R"({"deploy":"h1"})", SshKey{s("k")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(SshKey::fromJson(s("k"), parseJson(QByteArray(c.json))), c.expected);
    }
    // A tag's times: a bad installation time is none, a bad creation time the start of 1970 here.
    const std::optional<DeployTag> tag = DeployTag::fromJson(
        parseJson(QByteArrayLiteral(R"({"host_id":"h","repository":"r","created_at":"x","installed_at":5})")));
    ASSERT_TRUE(tag);
    // Compared as local text: the fallback is local midnight, which outside UTC is a different
    // moment from the UTC epoch.
    EXPECT_EQ(tag->createdAt.toLocalText(s("yyyy-MM-dd HH:mm:ss")), s("1970-01-01 00:00:00"));
    EXPECT_EQ(tag->installedAt, std::nullopt);
}

TEST(SshKeyTest, InstalledKeepsTheCreationTimeAndTheTokenUser)
{
    const DeployTag tag{s("h1"), s("r"), at("2024-05-01T09:30:00Z"), std::nullopt, std::nullopt, s("bot")};
    const DeployTag done = tag.installed(s("ubuntu"), at("2024-06-01T00:00:00Z"));
    // Only the installation time and user change. The token user is a separate field and must not
    // be replaced by "ubuntu".
    EXPECT_EQ(done, (DeployTag{s("h1"), s("r"), at("2024-05-01T09:30:00Z"), at("2024-06-01T00:00:00Z"), s("ubuntu"),
                               s("bot")}));
}

TEST(SshKeyTest, TypeAndPublicLineOfATypeName)
{
    EXPECT_EQ(sshKeyTypeOf(s("ssh-ed25519")), s("ed25519"));
    // The hash and curve parts of the name are dropped, so the curve size cannot be told from the
    // type.
    EXPECT_EQ(sshKeyTypeOf(s("ecdsa-sha2-nistp384")), s("ecdsa"));
    EXPECT_EQ(sshKeyTypeOf(s("ssh-rsa")), s("rsa"));
    // The bytes 01 02 are AQI= in Base64. The comment is trimmed at its ends only, keeping the
    // double space inside, and a blank comment must leave no trailing space.
    EXPECT_EQ(sshPublicLine(s("ssh-rsa"), "\x01\x02", s(" a  b ")), s("ssh-rsa AQI= a  b"));
    EXPECT_EQ(sshPublicLine(s("ssh-rsa"), "\x01\x02", s(" \t ")), s("ssh-rsa AQI="));
}

} // namespace
} // namespace vt::ssh_key_test
