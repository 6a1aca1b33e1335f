#include "domain/rules/mask_secrets.h"

#include "support/qt_printers.h"
#include "support/written_mask_rules.h"

#include <gtest/gtest.h>

#include <random>

namespace vt::mask_secrets_test {
namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

struct Case {
    const char *in;
    const char *out;
};

void expectMasks(const Case *begin, const Case *end)
{
    for (const Case *c = begin; c != end; ++c) {
        SCOPED_TRACE(c->in);
        EXPECT_EQ(maskSecrets(s(c->in)), s(c->out));
    }
}

TEST(MaskSecretsTest, MasksCredentialsByTheirShape)
{
    static const Case cases[] = {
        // 1. Authorization header: the name and the scheme stay.
        {"Authorization: Basic dXNlcjpwYXNz", "Authorization: Basic ••••"},
        {"curl -H 'authorization:bearer\tabc.def' x", "curl -H 'authorization:bearer\t••••' x"},
        {"AUTHORIZATION : Token=abc", "AUTHORIZATION : ••••"},
        {"Authorization: Bearer", "Authorization: ••••"}, // no white space after the scheme
        // 2. Password inside a URL.
        {"postgres://u:p4ss@h/db", "postgres://u:••••@h/db"},
        {"git clone https://bot:tok@github.com/a/b", "git clone https://bot:••••@github.com/a/b"},
        {"9x+y://u:p@h", "9x+y://u:••••@h"},
        {"https://user@host/x", "https://user@host/x"},
        {"https://host:8080/x", "https://host:8080/x"},
        // 3. Assignment whose name says secret.
        {"DB_PASSWORD=abc", "DB_PASSWORD=••••"},
        {"export STRIPE_KEY=abc", "export STRIPE_KEY=••••"},
        {"export stripe_key = 'a b'; ls", "export stripe_key = ••••; ls"},
        {R"({"api_key": "abc def", "n": 1})", R"({"api_key": ••••, "n": 1})"},
        {"?user=me&access-token=abc&x=1", "?user=me&access-token=••••&x=1"},
        {"foo.BAR_KEY=1 keyboard=us", "foo.BAR_KEY=•••• keyboard=us"},
        {"--db-passwd=hunter2", "--db-passwd=••••"},
        {"password=••••hunter2", "password=••••"},
        {"password=••••", "password=••••"},
        {"token: ••••", "token: ••••"},
        // 4. Option whose name says secret, then its value after white space.
        {"--token abc", "--token ••••"},
        {"tool -api-key \"a b\" run", "tool -api-key •••• run"},
        {"x --api_key abc", "x --api_key ••••"},
        {"--password --verbose", "--password --verbose"},
        {"ab-password x", "ab-password ••••"},
        // 5. mysql, mysqldump and mariadb with a password glued to -p.
        {"mysql -u root -pHunter2 shop", "mysql -u root -p•••• shop"},
        {"mysql -u root -psecret shop", "mysql -u root -p•••• ••••"}, // "-psecret" is an option too
        {"sudo mysqldump -h db -pS3cr3t! app > a.sql", "sudo mysqldump -h db -p•••• app > a.sql"},
        {"mysql -u root -p shop", "mysql -u root -p shop"},
        {"mysql -u root | grep -pfoo", "mysql -u root | grep -pfoo"},
        {"mysqlx -pfoo", "mysqlx -pfoo"},
        {"Mysql -pfoo", "Mysql -pfoo"},
        // 6. Token forms as whole words.
        {"AKIAABCDEFGHIJ012345", "••••"},
        {"key AKIAABCDEFGHIJ0123456 end", "key AKIAABCDEFGHIJ0123456 end"}, // 17 after the prefix
        {"ghp_abcdefghijABCDEFGHIJ0123", "••••"},
        {"gho_abcdefghij", "gho_abcdefghij"},
        {"sk-abcdefghij_-123456 rest", "•••• rest"},
        {"xoxb-1234567890-abc", "••••"},
        {"xoxz-1234567890-abc", "xoxz-1234567890-abc"},
        {"nothing to see here", "nothing to see here"},
        {"", ""},
    };
    expectMasks(std::begin(cases), std::end(cases));
}

// White space is the rule white space, word boundaries and letters are ASCII, and ignoring case
// folds ASCII letters only.
TEST(MaskSecretsTest, WhiteSpaceWordBoundariesAndLetterCase)
{
    static const Case cases[] = {
        {"password=\u00a0abc", "password=\u00a0••••"}, // no-break space is white space
        {"--token\u3000abc", "--token\u3000••••"},     // so is the ideographic space
        {"--token\u200babc", "--token\u200babc"},      // zero-width space is not
        {"Authorization:\u2028Basic\u2003abc", "Authorization:\u2028Basic\u2003••••"},
        {"\u00e9AKIAABCDEFGHIJ012345", "\u00e9••••"},       // é is no word character
        {"_AKIAABCDEFGHIJ012345", "_AKIAABCDEFGHIJ012345"}, // "_" is one
        {"AKIAABCDEFGHIJ012345\u00e9", "••••\u00e9"},
        {"TO\u212aEN=abc", "TO\u212aEN=abc"},                 // Kelvin sign is not "k"
        {"pa\u017f\u017fword=abc", "pa\u017f\u017fword=abc"}, // long s is not "s"
        {"x://u:p@h", "x://u:••••@h"},
        {"\u212a://u:p@h", "\u212a://u:p@h"},
        {"PassWord: abc", "PassWord: ••••"},
    };
    expectMasks(std::begin(cases), std::end(cases));
}

TEST(MaskSecretsTest, TextWithALoneSurrogateIsMaskedAroundIt)
{
    const QString high(QChar(0xd800));
    EXPECT_EQ(maskSecrets(high + s(" password=abc ") + high), high + s(" password=•••• ") + high);
    EXPECT_EQ(maskSecrets(s("token=") + high + s("x y")), s("token=•••• y"));
}

// The rules are searched only where a match can begin, and runs are tried from their first
// character: random texts made of the pieces the rules look for mask as the rules as written do.
TEST(MaskSecretsTest, MasksAsTheRulesAsWrittenOnRandomText)
{
    static const char *pieces[] = {
        "pass",    "word",    "PWD",
        "Token",   "_key",    "_KEY",
        "api",     "secret",  "credentials",
        "-",       "--",      "=",
        ":",       "\"",      "'",
        " ",       "\n",      "\t",
        "\u00a0",  "mysql",   "-p",
        "://",     "@",       "/",
        "a",       "Z",       "9",
        "_",       ".",       "+",
        "&",       ";",       "|",
        "x",       "auth",    "Authorization",
        "Bearer ", "AKIA",    "ABCDEFGHIJ0123456",
        "ghp_",    "sk-",     "xoxb-",
        "••••",    "mariadb", "\u00e9",
        "key",     "private", "access",
        "phrase",
    };
    std::mt19937 rng(20261214);
    std::uniform_int_distribution<int> pick(0, int(std::size(pieces)) - 1);
    std::uniform_int_distribution<int> count(1, 30);
    int masked = 0;
    for (int round = 0; round < 20000; ++round) {
        QString text;
        for (int n = count(rng); n > 0; --n)
            text += s(pieces[pick(rng)]);
        const QString expected = test::maskedByWrittenRules(text);
        ASSERT_EQ(maskSecrets(text), expected) << text.toStdString();
        masked += expected != text ? 1 : 0;
    }
    EXPECT_GT(masked, 5000); // the texts do reach the rules
}

} // namespace
} // namespace vt::mask_secrets_test
