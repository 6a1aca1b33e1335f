/*
 * Checks how an Account is built from a server answer, stored and read back, and which name it
 * shows. The server form and the stored form use different keys, so each has its own reader:
 * fromBootstrap is strict about the id, while fromJson fills in defaults for missing keys. A last
 * test covers Session, whose token renewal must carry the account along.
 */
#include "domain/models/account.h"

#include "domain/models/session.h"
#include "support/session_printers.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

TEST(Account, ShownNameIsTheDisplayNameWhenItHasOneElseTheUsername)
{
    struct Case {
        std::optional<QString> displayName;
        QString username;
        QString shown;
    };
    // The second row holds a display name that is present but empty, which counts as none, the
    // same as nullopt. With both names missing the result is an empty string.
    const Case cases[] = {
        {QStringLiteral("민지"), QStringLiteral("minji@example.com"), QStringLiteral("민지")},
                        {QString(), QStringLiteral("minji@example.com"), QStringLiteral("minji@example.com")},
                         {std::nullopt, QStringLiteral("minji@example.com"), QStringLiteral("minji@example.com")},
                          {std::nullopt, QString(), QString()},
                         };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        // The status is left out here and takes its default, as it has no part in the shown name.
        Account a{QStringLiteral("acc-1"), c.username, c.displayName};
        EXPECT_EQ(a.shownName(), c.shown);
    }
}

TEST(Account, FromBootstrapTakesEmailAndNameAndIsAlwaysActive)
{
    // The "email" value becomes the username and "name" the display name. "plan" is ignored, and
    // the status is set to "active" although the answer has no such key.
    const Account full = Account::fromBootstrap(
        parseJson(QStringLiteral(R"({"id":"acc-1","email":"a@example.com","name":"Ann","plan":"x"})")));
    EXPECT_EQ(full, (Account{QStringLiteral("acc-1"), QStringLiteral("a@example.com"),
                                                                     QStringLiteral("Ann"), QStringLiteral("active")}));

    // Only the id is required: a missing email gives an empty username, a missing name gives no
    // display name.
    const Account bare = Account::fromBootstrap(parseJson(QStringLiteral(R"({"id":"acc-2"})")));
    EXPECT_EQ(bare.username, QString());
    EXPECT_EQ(bare.displayName, std::nullopt);
    EXPECT_EQ(bare.shownName(), QString());

    // A number is not converted into an id, and an answer that is not an object is refused with
    // the same exception type.
    EXPECT_THROW(Account::fromBootstrap(parseJson(QStringLiteral(R"({"id":7})"))), JsonReadError);
    EXPECT_THROW(Account::fromBootstrap(parseJson(QStringLiteral(R"(["acc"])"))), JsonReadError);
}

TEST(Account, BootstrapIdMustBeAPlainIdentifierSinceItNamesFiles)
{
    // Path separators, a leading dot or dash, spaces and non-ASCII letters are refused. The row
    // ending in a newline catches a pattern closed with `$`, which in PCRE also matches before a
    // final newline.
    struct Case {
        const char *id;
        bool valid;
    } cases[] = {
        {"acct-0001", true}, {"0f8fad5b-d9cb-469f-a165-70867728950e", true},
        {"user_42", true},   {"", false},
        {"../vault", false}, {"a/b", false},
        {".hidden", false},  {"-flag", false},
        {"acct\n", false},   {"계정", false},
        {"a b", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        const QString id = QString::fromUtf8(c.id);
        EXPECT_EQ(Account::isValidId(id), c.valid);
        Json answer = Json::object();
        answer["id"] = toStd(id);
        // Both ways in must agree, so an id that isValidId refuses can't enter through
        // fromBootstrap either.
        if (c.valid)
            EXPECT_EQ(Account::fromBootstrap(answer).id, id);
        else
            EXPECT_THROW(Account::fromBootstrap(answer), JsonReadError);
    }
    // 128 characters is the longest id accepted; 129 is one too many.
    EXPECT_TRUE(Account::isValidId(QString(128, QLatin1Char('a'))));
    EXPECT_FALSE(Account::isValidId(QString(129, QLatin1Char('a'))));
}

TEST(Account, StoredFormWritesAllFourKeysAndReadsMissingOnesAsDefaults)
{
    Account a{QStringLiteral("acc-1"), QStringLiteral("a@example.com"), std::nullopt, QStringLiteral("active")};
    // A missing display name is written as an explicit null, so the stored object has the same
    // four keys in the same order each time.
    EXPECT_EQ(dumpJsonText(a.toJson()),
              QStringLiteral(R"({"id":"acc-1","username":"a@example.com","display_name":null,"status":"active"})"));
    EXPECT_EQ(Account::fromJson(a.toJson()), a);

    // Stored text without the two later keys still loads, with no display name and the status
    // "active".
    const Account old = Account::fromJson(parseJson(QStringLiteral(R"({"id":"acc-1","username":"u"})")));
    EXPECT_EQ(old.displayName, std::nullopt);
    EXPECT_EQ(old.status, QStringLiteral("active"));
    // Unlike fromBootstrap, the stored form keeps the status it finds.
    const Account suspended = Account::fromJson(
        parseJson(QStringLiteral(R"({"id":"acc-1","username":"u","display_name":"D","status":"suspended"})")));
    EXPECT_EQ(suspended.displayName, QStringLiteral("D"));
    EXPECT_EQ(suspended.status, QStringLiteral("suspended"));
}

TEST(Session, WithTokensKeepsTheAccount)
{
    const Session s{QStringLiteral("a1"), QStringLiteral("r1"), Account{QStringLiteral("acc-1"), QStringLiteral("u")}};
    const Session renewed = s.withTokens(QStringLiteral("a2"), QStringLiteral("r2"));
    // Only the two tokens differ; comparing with s.account shows that the account came through
    // whole.
    EXPECT_EQ(renewed, (Session{QStringLiteral("a2"), QStringLiteral("r2"), s.account}));
}

} // namespace
} // namespace vt
