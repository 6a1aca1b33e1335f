/*
 * Checks how the text of a Git remote is split into user, host, port, path and an https flag, and
 * which names are derived from those parts. Accepted are https URLs, ssh URLs and the short
 * user@host:path form; other text is refused as a whole and gives no repo. The second test starts
 * from texts that parse and checks the slug, the https URL and the alias URL.
 */
#include "domain/rules/git_repo.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace vt::git_repo_test {

// Reads UTF-8, which the case with Arabic-Indic digits in the port needs.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Outer white space and extra slashes before the path are dropped. A missing port becomes 443 for
// https and 22 for ssh, and ":00443" is read as 443. Capitals in the user or host are refused, not
// lowered. ".." is refused as a whole path segment, while "a..b" is a valid name. The user of 33
// characters is refused for its length.
TEST(GitRepoTest, ParsesTheThreeFormsOnly)
{
    const struct {
        const char *text;
        std::optional<GitRepo> repo;
    } cases[] = {
        {"https://gitlab.example.com:8443/group/app.git",
         GitRepo{std::nullopt, s("gitlab.example.com"), 8443, s("group/app.git"), true}},
        {" https://github.com//o/r\n", GitRepo{std::nullopt, s("github.com"), 443, s("o/r"), true}},
        {"https://h.io:00443/x", GitRepo{std::nullopt, s("h.io"), 443, s("x"), true}},
        {"https://h.io/a..b", GitRepo{std::nullopt, s("h.io"), 443, s("a..b"), true}},
        {"git@gitlab.com:g/app.git", GitRepo{s("git"), s("gitlab.com"), 22, s("g/app.git"), false}},
        {"_svc.1@git.corp.co:/repo", GitRepo{s("_svc.1"), s("git.corp.co"), 22, s("repo"), false}},
        {"ssh://git@h.io/x", GitRepo{s("git"), s("h.io"), 22, s("x"), false}},
        {"ssh://git@h.io:2222/a/b.git", GitRepo{s("git"), s("h.io"), 2222, s("a/b.git"), false}},
        {"git@GitLab.com:x/y", std::nullopt},
        {"Git@gitlab.com:x", std::nullopt},
        {"https://localhost/x", std::nullopt},
        {"https://h.io/a/../b", std::nullopt},
        {"https://h.io/..", std::nullopt},
        {"https://h.io:0/x", std::nullopt},
        {"https://h.io:70000/x", std::nullopt},
        {"https://h.io:123456/x", std::nullopt},
        {"https://h.io/a b", std::nullopt},
        {"https://h.io/~u", std::nullopt},
        {"https://h.io/", std::nullopt},
        {"https://h.io//", std::nullopt},
        {"https://h.io/x\nhttps://h.io/y", std::nullopt},
        {"http://h.io/x", std::nullopt},
        {"https://user@h.io/x", std::nullopt},
        {"git@h.io:x;rm -rf ~", std::nullopt},
        {"git@h.io:$(id)", std::nullopt},
        {"ssh://git@h.io:0/x", std::nullopt},
        {"ssh://git@h.io/", std::nullopt},
        {"git@h.io/x", std::nullopt},
        {"abcdefghijklmnopqrstuvwxyz0123456@h.io:x", std::nullopt},
        // Not ASCII digits, and a host that would be read as an option where it is used alone.
        {"https://h.io:\u0664\u0664\u0663/x", std::nullopt},
        {"git@-oproxycommand.io:x", std::nullopt},
        {"https://-f.io/x", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseGitRepo(s(c.text)), c.repo);
    }
}

TEST(GitRepoTest, DerivedNames)
{
    // Dereferences without a check, so every text passed here must parse.
    const auto repo = [](const char *text) { return *parseGitRepo(s(text)); };

    const GitRepo https = repo("https://gitlab.example.com:8443/group/app.git");
    // The slug joins host and path and leaves out the port and the ".git" ending.
    EXPECT_EQ(https.slug(), s("gitlab-example-com-group-app"));
    EXPECT_EQ(https.httpsUrl(), s("https://gitlab.example.com:8443/group/app.git"));
    EXPECT_EQ(https.aliasUrl(), std::nullopt);
    EXPECT_EQ(repo("https://h.io:443/x").httpsUrl(), s("https://h.io/x"));
    // An explicit ssh port is carried into the https URL, whereas 443 is left out of it.
    EXPECT_EQ(repo("ssh://git@h.io:2222/x").httpsUrl(), s("https://h.io:2222/x"));

    const GitRepo scp = repo("git@gitlab.com:g/app.git");
    // The slug after "velmar-" takes the place of the host; the user and path stay as they were.
    // An https repo has no alias.
    EXPECT_EQ(scp.aliasUrl(), s("git@velmar-gitlab-com-g-app:g/app.git"));
    // The three ways to write one repository must share a slug, since the alias is built from it.
    EXPECT_EQ(scp.slug(), repo("https://gitlab.com/g/app").slug());
    EXPECT_EQ(scp.slug(), repo("ssh://git@gitlab.com/g/app.git").slug());

    // Only a lower-case ".git" is cut, and only once, so "App.GIT" gives "app-git" and "y.git.git"
    // gives "y-git". Letters are lowered and a run of other characters becomes one "-".
    EXPECT_EQ(repo("https://h.io/G/App.GIT").slug(), s("h-io-g-app-git"));
    EXPECT_EQ(repo("https://h.io/_x_/--y.git.git").slug(), s("h-io-x-y-git"));

    // A slug has at most 60 characters: "h-io-" takes 5, which leaves 55 of the 100 letters. In
    // the next case 5 + 54 letters make 59, and the "-" from the slash is the 60th.
    const GitRepo longPath = repo(("https://h.io/" + std::string(100, 'a')).c_str());
    EXPECT_EQ(longPath.slug(), s("h-io-") + QString(55, QLatin1Char('a')));
    // The cut keeps a "-" that falls on it.
    EXPECT_EQ(repo(("https://h.io/" + std::string(54, 'a') + "/bbb").c_str()).slug(),
              s("h-io-") + QString(54, QLatin1Char('a')) + s("-"));
}

} // namespace vt::git_repo_test
