// The secret tools with a real secret book, and writing a set onto a real sshd's server.
#include "app/hosts/secret_book.h"
#include "remote_tools_fixture.h"

#include <QRegularExpression>

namespace vt::secret_tools_test {
namespace {

using remote_tools_test::RemoteToolsTest;

// Serves both as the argument and as the expected echo, since the tools answer the set in the same
// form.
Json pairOf(const char *project = "demo", const char *env = "ENV-1")
{
    return Json{{"project", project}, {"env", env}};
}

// Sets are made through the app instance's secret book, and the tests wait for it to show a change
// before they rely on it. Tests that never connect stand on the same sshd fixture, since the base
// SetUp prepares it for all of them.
class SecretToolsTest : public RemoteToolsTest
{
protected:
    // Meant for a set that has no other keys: the wait compares the number of keys with the number
    // of values given. An empty value still makes a key, one that is not filled. With no values at
    // all, the wait is just for the set to exist.
    SecretSet makeSet(const std::vector<std::pair<const char *, const char *>> &values, const char *env = "ENV-1")
    {
        const SecretSet set = test::await(a->secrets->ensure(QStringLiteral("demo"), QString::fromLatin1(env)));
        for (const auto &[key, value] : values)
            test::await(a->secrets->setValue(set.id, QString::fromLatin1(key), QString::fromLatin1(value)));
        EXPECT_TRUE(test::spinUntil([&] {
            const std::optional<SecretSet> now = a->secrets->of(QStringLiteral("demo"), QString::fromLatin1(env));
            return now && now->values.size() == values.size();
        }));
        return *a->secrets->of(QStringLiteral("demo"), QString::fromLatin1(env));
    }
    // The path ends in a slash by default, so most calls also go through that spelling. A test
    // that gets as far as the server has to save h1 first.
    Json writeArgs(const char *instance = "/etc/demo/inst1/")
    {
        return Json{{"host_id", "h1"}, {"set", pairOf()}, {"instance_path", instance}};
    }
};

TEST_F(SecretToolsTest, ListingNamesKeysAndFilledFlagsAgainstTheExpectedOnes)
{
    const Json none = payload(call("list_secrets", Json{{"set", pairOf()}}));
    EXPECT_EQ(none["exists"], false);
    EXPECT_EQ(none["keys"], Json::array());
    // "missing" is answered only when the call names expected keys. The next call does, and for a
    // set that does not exist every expected key is missing.
    EXPECT_FALSE(none.contains("missing"));
    EXPECT_TRUE(none.contains("hint"));
    EXPECT_EQ(payload(call("list_secrets", Json{{"set", pairOf()}, {"expected", {"a.b"}}}))["missing"], Json({"a.b"}));

    makeSet({{"db.url", "postgres://x"}, {"api.key", ""}});
    // The set holds api.key and db.url and the call expects db.url and mail.token, which leaves
    // mail.token missing and api.key extra. A key counts as extra even when it is empty. The keys
    // come back sorted, although db.url was added first.
    const Json listed = payload(call("list_secrets", Json{{"set", pairOf()}, {"expected", {"db.url", "mail.token"}}}));
    EXPECT_EQ(listed["exists"], true);
    EXPECT_EQ(listed["name"], "demo/ENV-1");
    EXPECT_EQ(listed["set"], pairOf());
    EXPECT_EQ(listed["keys"],
              Json::array({Json{{"key", "api.key"}, {"filled", false}}, Json{{"key", "db.url"}, {"filled", true}}}));
    EXPECT_EQ(listed["missing"], Json({"mail.token"}));
    EXPECT_EQ(listed["extra"], Json({"api.key"}));
    EXPECT_FALSE(QString::fromUtf8(dumpJson(listed)).contains(QStringLiteral("postgres")));

    struct Bad {
        Json set;
        const char *text;
    };
    // In turn: a set that is no object, a project starting with a dash, no env, and an env with a
    // space. A missing env and a malformed one get the same text.
    for (const Bad &bad : {Bad{Json("demo"), "set { project, env }"}, Bad{pairOf("-x"), "set.project"},
                           Bad{Json{{"project", "demo"}}, "set.env(환경 번호 ENV-n)"},
                           Bad{pairOf("demo", "a b"), "set.env(환경 번호 ENV-n)"}}) {
        EXPECT_EQ(error(call("list_secrets", Json{{"set", bad.set}})),
                  QStringLiteral("입력이 맞지 않아요: ") + QString::fromUtf8(bad.text));
    }
}

TEST_F(SecretToolsTest, GeneratingFillsAnEmptyKeyOnceWithoutShowingTheValue)
{
    // No set exists yet: generating creates it and names it after the project and env.
    const Json made = call("generate_secret", Json{{"set", pairOf()}, {"key", "db.password"}});
    EXPECT_EQ(payload(made), (Json{{"set", pairOf()}, {"key", "db.password"}, {"filled", true}})) << made;
    ASSERT_TRUE(test::spinUntil([&] {
        const std::optional<SecretSet> set = a->secrets->of(QStringLiteral("demo"), QStringLiteral("ENV-1"));
        return set && set->filled(QStringLiteral("db.password"));
    }));
    const SecretSet set = *a->secrets->of(QStringLiteral("demo"), QStringLiteral("ENV-1"));
    EXPECT_EQ(set.name, QStringLiteral("demo/ENV-1"));
    const QString value = *set.value(QStringLiteral("db.password"));
    // Without a length the value has 32 letters and digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9]{32}$")).match(value).hasMatch()) << value.toStdString();
    EXPECT_FALSE(QString::fromUtf8(dumpJson(made)).contains(value));

    // A filled key is refused, and the value read back afterwards has to be the first one.
    const Json again = call("generate_secret", Json{{"set", pairOf()}, {"key", "db.password"}});
    EXPECT_EQ(code(again), QStringLiteral("SECRET_FILLED"));
    EXPECT_EQ(error(again), QStringLiteral("db.password 는 이미 값이 있어요."));
    EXPECT_EQ(
        *a->secrets->of(QStringLiteral("demo"), QStringLiteral("ENV-1"))->value(QStringLiteral("db.password")), value);

    // 16 is the lowest length allowed. A successful answer has no "isError" field at all, so its
    // absence is what is checked.
    const Json shortOne = call("generate_secret", Json{{"set", pairOf()}, {"key", "api.short"}, {"length", 16}});
    EXPECT_FALSE(shortOne.contains("isError")) << shortOne;
    ASSERT_TRUE(test::spinUntil([&] {
        return a->secrets->of(QStringLiteral("demo"), QStringLiteral("ENV-1"))->filled(QStringLiteral("api.short"));
    }));
    EXPECT_EQ(a->secrets->of(QStringLiteral("demo"),
                                            QStringLiteral("ENV-1"))->value(QStringLiteral("api.short"))->size(), 16);

    const QString lengthText = QStringLiteral("입력이 맞지 않아요: length 는 16 ~ 128");
    // One below the range, one just above it, and a number sent as text, which is refused although
    // 32 would fit.
    for (const Json &length : {Json(8), Json(129), Json("32")})
        EXPECT_EQ(error(call("generate_secret", Json{{"set", pairOf()}, {"key", "x.y"}, {"length", length}})),
                  lengthText);
    EXPECT_EQ(error(call("generate_secret", Json{{"set", pairOf()}, {"key", "Bad"}})),
              QStringLiteral("입력이 맞지 않아요: key 꼴(설정 경로 — velmar-db.connections.main.options.url)"));

    const std::vector<WorkLogEvent> events = logged(WorkLogType::secretGenerate, 2);
    ASSERT_EQ(events.size(), 2u);
    // Both summaries are collected before the check, so the order in which the two entries come
    // back does not matter.
    QStringList summaries{*events[0].summary, *events[1].summary};
    EXPECT_TRUE(summaries.contains(QStringLiteral("demo/ENV-1 · db.password")));
    ASSERT_TRUE(events[0].kestrow);
    EXPECT_EQ(events[0].kestrow->env, QStringLiteral("ENV-1"));

    // Without a secret book the answer comes before the arguments are read.
    tools->parts.secrets = nullptr;
    const Json unavailable = call("generate_secret", Json{{"length", 8}});
    EXPECT_EQ(code(unavailable), QStringLiteral("SECRETS_UNAVAILABLE"));
    EXPECT_EQ(error(unavailable), QStringLiteral("비밀 묶음을 쓸 수 없어요(보관함이 열리지 않음)."));
}

TEST_F(SecretToolsTest, WritingChecksThePathAndTheWholeSetBeforeTouchingTheServer)
{
    const QString pathText = QStringLiteral("입력이 맞지 않아요: instance_path(/etc/<앱>/<인스턴스>)");
    // In turn: a capital letter, one folder too few, one too many, a root other than /etc, a
    // doubled slash at the end, and a name starting with a dash.
    for (const char *bad : {"/etc/Demo/x", "/etc/demo", "/etc/a/b/c", "/srv/demo/x", "/etc/demo/x//", "/etc/-a/x"})
        EXPECT_EQ(error(call("write_secrets_file", writeArgs(bad))), pathText) << bad;
    // Both spellings reach the set lookup.
    for (const char *good : {"/etc/demo/inst1", "/etc/demo/inst1/"})
        EXPECT_EQ(code(call("write_secrets_file", writeArgs(good))), QStringLiteral("SET_NOT_FOUND")) << good;

    const SecretSet set = makeSet({{"db.url", "u"}, {"api.key", ""}, {"mail.from", ""}});
    const Json missing = call("write_secrets_file", writeArgs());
    EXPECT_EQ(code(missing), QStringLiteral("SECRET_MISSING"));
    // Every key without a value is named, not just the first, and db.url is left out because it is
    // filled.
    EXPECT_EQ(error(missing), QStringLiteral("값이 없는 경로: api.key, mail.from"));

    test::await(a->secrets->setValue(set.id, QStringLiteral("api.key"), QStringLiteral("k")));
    test::await(a->secrets->setValue(set.id, QStringLiteral("mail.from"), QStringLiteral("m")));
    // db.url already holds a value, so it cannot also be the parent of "extra" in a nested file.
    // The error names the longer path.
    test::await(a->secrets->setValue(set.id, QStringLiteral("db.url.extra"), QStringLiteral("e")));
    ASSERT_TRUE(test::spinUntil(
        [&] { return a->secrets->of(QStringLiteral("demo"), QStringLiteral("ENV-1"))->values.size() == 4; }));
    const Json conflict = call("write_secrets_file", writeArgs());
    EXPECT_EQ(code(conflict), QStringLiteral("SECRET_CONFLICT"));
    EXPECT_EQ(error(conflict), QStringLiteral("경로가 겹쳐요: db.url.extra"));

    // A set without keys.
    makeSet({}, "ENV-2");
    Json empty = writeArgs();
    empty["set"] = pairOf("demo", "ENV-2");
    EXPECT_EQ(error(call("write_secrets_file", empty)), QStringLiteral("묶음에 키가 없어요."));

    // Every check passed only now needs a session.
    test::await(a->secrets->removeKey(set.id, QStringLiteral("db.url.extra")));
    // The removal has to show in the book first, or the next call would still answer
    // SECRET_CONFLICT.
    ASSERT_TRUE(test::spinUntil(
        [&] { return a->secrets->of(QStringLiteral("demo"), QStringLiteral("ENV-1"))->values.size() == 3; }));
    const Json noSession = call("write_secrets_file", writeArgs());
    EXPECT_EQ(code(noSession), QStringLiteral("SESSION_REQUIRED"));
    EXPECT_EQ(error(noSession), QStringLiteral("이 호스트에 내가 연 세션이 없어요(또는 그런 session_id 가 없어요)."));
    // The tool asks for a session and does not open one by itself.
    EXPECT_TRUE(sessions->all().empty());
}

TEST_F(SecretToolsTest, ANormalLoginWithoutSudoGetsSudoRequiredAndNoValueLeaks)
{
    saveHost();
    makeSet({{"db.url", "postgres://very-secret"}, {"api.key", "sk-very-secret"}});
    const mcp::SessionHandle handle = openSession();
    // As root the fixture's sessions would really write under /etc: tell the tools the login is a
    // normal one, where sudo is missing or asks for a password.
    if (geteuid() == 0 && !onServer(handle, QStringLiteral("command -v sudo")).isEmpty())
        GTEST_SKIP() << "sudo as root would write under /etc";
    // Keyed by session id and set before the call, so the tools go by these facts for this login.
    // The home folder is the one searched for leftover temporary files below.
    tools->loginFacts[handle->sessionId()] = LoginFacts{remoteHome(), false};
    const Json result = call("write_secrets_file", writeArgs());
    EXPECT_EQ(code(result), QStringLiteral("SUDO_REQUIRED")) << result;
    EXPECT_EQ(error(result), QStringLiteral("/etc/demo/inst1/secrets.yaml 에 sudo 비밀번호가 필요해요."));
    // The name starts with a dot, so without QDir::Hidden the list would be empty even if a file
    // had been left behind.
    EXPECT_TRUE(
        QDir(remoteHome()).entryList({QStringLiteral(".velmar-tmp-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
    // "very-secret" is part of both values, so one search covers the two of them, first on the
    // screen and then in the answer.
    EXPECT_FALSE(handle->screenText().contains(QStringLiteral("very-secret")));
    EXPECT_FALSE(QString::fromUtf8(dumpJson(result)).contains(QStringLiteral("very-secret")));
    EXPECT_TRUE(logged(WorkLogType::secretsWrite).empty());
}

} // namespace
} // namespace vt::secret_tools_test
