#include "domain/rules/ssh_config.h"

#include <gtest/gtest.h>

#include <QMap>

namespace vt::ssh_config_test {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

struct Files {
    QMap<QString, QString> byPattern; // pattern as asked → text
    QStringList asked;

    SshConfigContext context()
    {
        return {s("/home/me"), s("me"), [this](const QString &pattern) {
                    asked << pattern;
                    QList<SshConfigFile> out;
                    if (byPattern.contains(pattern))
                        out << SshConfigFile{pattern, byPattern.value(pattern)};
                    return out;
                }};
    }
};

QList<SshConfigHost> parse(const char *text, Files &files)
{
    return parseSshConfig(s(text), files.context());
}

QList<SshConfigHost> parse(const char *text)
{
    Files none;
    return parse(text, none);
}

// The first value a name gets wins, from whichever block that applies comes first; wildcard and
// negated patterns name no host of their own.
TEST(SshConfigTest, EachAliasGetsTheFirstValueOfTheBlocksThatApply)
{
    const auto hosts = parse("# mine\r\n"
                             "ServerAliveInterval 30\r\n"
                             "Host web db\r\n"
                             "  HostName 10.0.0.5\r\n"
                             "  Port 2200\r\n"
                             "Host db\r\n"
                             "  HostName ignored.example\r\n"
                             "  User postgres\r\n"
                             "Host *.corp !secret.corp\r\n"
                             "  User corp-user\r\n"
                             "Host build.corp secret.corp Gateway\r\n"
                             "  IdentityFile ~/.ssh/corp_ed25519\r\n"
                             "Host *\r\n"
                             "  User fallback\r\n"
                             "  Port 22\r\n"
                             "  IdentityFile ~/.ssh/id_ed25519\r\n"
                             "Host *.example\r\n");
    ASSERT_EQ(hosts.size(), 5);
    const auto at = [&](int i) { return hosts[i]; };
    EXPECT_EQ(at(0), (SshConfigHost{s("web"), s("10.0.0.5"), 2200, s("fallback"), {s("/home/me/.ssh/id_ed25519")}, false}));
    EXPECT_EQ(at(1), (SshConfigHost{s("db"), s("10.0.0.5"), 2200, s("postgres"), {s("/home/me/.ssh/id_ed25519")}, false}));
    EXPECT_EQ(at(2), (SshConfigHost{s("build.corp"), s("build.corp"), 22, s("corp-user"),
                                    {s("/home/me/.ssh/corp_ed25519"), s("/home/me/.ssh/id_ed25519")}, false}));
    EXPECT_EQ(at(3).alias, s("secret.corp"));
    EXPECT_EQ(at(3).user, s("fallback")); // the negated pattern kept corp-user away
    EXPECT_EQ(at(4).alias, s("Gateway")); // as written; matched without letter case
    EXPECT_EQ(at(4).identityFiles.first(), s("/home/me/.ssh/corp_ed25519"));
}

TEST(SshConfigTest, LinesAreSplitAsSshSplitsThem)
{
    const auto hosts = parse("HOST=a\n"
                             "\thostname = a.example # the office\n"
                             "    USER=\"Ann Lee\"\n"
                             "  IdentityFile \"~/My Keys/a key\"\n"
                             "  Port 99999\n"
                             "  Port 70000\n"
                             "  Port 2022\n"
                             "  User \"unclosed\n"
                             "Host b \"\" # c\n"
                             "Host\n");
    ASSERT_EQ(hosts.size(), 2);
    EXPECT_EQ(hosts[0], (SshConfigHost{s("a"), s("a.example"), 2022, s("Ann Lee"), {s("/home/me/My Keys/a key")}, false}));
    EXPECT_EQ(hosts[1].alias, s("b"));
}

TEST(SshConfigTest, MatchBlocksApplyOnlyForAllAndProxiesAreNoted)
{
    const auto hosts = parse("Host inner\n"
                             "  ProxyJump bastion\n"
                             "Host plain\n"
                             "  ProxyCommand none\n"
                             "Host old\n"
                             "  ProxyCommand ssh -W %h:%p gw\n"
                             "Match exec \"test -f /x\"\n"
                             "  User from-exec\n"
                             "Match all\n"
                             "  User everyone\n");
    ASSERT_EQ(hosts.size(), 3);
    EXPECT_TRUE(hosts[0].viaProxy);
    EXPECT_FALSE(hosts[1].viaProxy);
    EXPECT_TRUE(hosts[2].viaProxy);
    for (const auto &h : hosts)
        EXPECT_EQ(h.user, s("everyone")) << h.alias.toStdString();
}

TEST(SshConfigTest, PercentTokensAndHomeAreExpanded)
{
    const auto hosts = parse("Host edge\n"
                             "  HostName %h.example.com\n"
                             "  User deploy\n"
                             "  Port 2222\n"
                             "  IdentityFile ~/.ssh/%n-%r@%h:%p\n"
                             "  IdentityFile %d/keys/%u_%%_%Z\n"
                             "  IdentityFile keys/relative\n"
                             "  IdentityFile ~/.ssh/%n-%r@%h:%p\n");
    ASSERT_EQ(hosts.size(), 1);
    EXPECT_EQ(hosts[0].hostName, s("edge.example.com"));
    EXPECT_EQ(hosts[0].identityFiles,
              QStringList({s("/home/me/.ssh/edge-deploy@edge.example.com:2222"), s("/home/me/keys/me_%_%Z"),
                           s("/home/me/keys/relative")}));
}

// Included files are read in place: relative names under ~/.ssh, their lines bound by the block
// that included them, and that block still in force after them.
TEST(SshConfigTest, IncludedFilesAreReadInPlaceAndBounded)
{
    Files files;
    files.byPattern[s("/home/me/.ssh/config.d/*")] = s("Host from-dir\n  HostName dir.example\n");
    files.byPattern[s("/home/me/work.conf")] = s("User inside-work\nHost work-a\n  Port 2001\n");
    files.byPattern[s("/etc/loop.conf")] = s("Host loop\nInclude /etc/loop.conf\n");
    const auto hosts = parse("Include config.d/*\n"
                             "Host work-*\n"
                             "  Include ~/work.conf\n"
                             "  HostName after-include.example\n"
                             "Host work-b\n"
                             "Include /etc/loop.conf /missing\n",
                             files);
    EXPECT_EQ(files.asked.count(s("/etc/loop.conf")), kSshConfigIncludeDepth);
    EXPECT_TRUE(files.asked.contains(s("/missing")));
    ASSERT_EQ(hosts.size(), 4);
    EXPECT_EQ(hosts[0].hostName, s("dir.example"));
    EXPECT_EQ(hosts[1].alias, s("work-a"));
    EXPECT_EQ(hosts[1].user, s("inside-work"));
    EXPECT_EQ(hosts[1].port, 2001);
    EXPECT_EQ(hosts[1].hostName, s("after-include.example"));
    // The lines before the included file's own "Host" were bound by "work-*".
    EXPECT_EQ(hosts[2].alias, s("work-b"));
    EXPECT_EQ(hosts[2].user, s("inside-work"));
    EXPECT_EQ(hosts[2].port, std::nullopt);
    EXPECT_EQ(hosts[3].alias, s("loop"));

    // Patterns that match nothing still count: the disk is asked a bounded number of times.
    Files none;
    parse(QByteArray("Include /none\n").repeated(kSshConfigIncludeGlobs + 10).constData(), none);
    EXPECT_EQ(none.asked.size(), kSshConfigIncludeGlobs);
}

TEST(SshConfigTest, PatternsMatchAsSshMatchesThem)
{
    const struct {
        const char *patterns;
        const char *name;
        bool match;
    } cases[] = {
        {"*", "anything", true},        {"web?", "web1", true},         {"web?", "web10", false},
        {"*.EXAMPLE.com", "a.example.COM", true}, {"* !db*", "db1", false}, {"!db*", "web", false},
        {"a*b*c", "axxbyyc", true},     {"a*b*c", "axxbyy", false},     {"", "x", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.patterns) + " / " + c.name);
        EXPECT_EQ(sshHostPatternsMatch(s(c.patterns).split(u' ', Qt::SkipEmptyParts), s(c.name)), c.match);
    }
}

} // namespace vt::ssh_config_test
