#include "domain/rules/secrets_yaml.h"

#include "support/qt_printers.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace vt::secrets_yaml_test {
namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

SecretValues valuesOf(std::initializer_list<std::pair<const char *, const char *>> pairs)
{
    SecretValues out;
    for (const auto &[k, v] : pairs)
        out.push_back(SecretValue{s(k), s(v)});
    return out;
}

TEST(SecretsYamlTest, WritesNestedMappingsAndListsInKeyOrder)
{
    const SecretsYaml file = secretsYaml(
        valuesOf({{"db.main.url", "u"}, {"db.main.hosts.1", "b"}, {"app.secret", "s"}, {"db.main.hosts.0", "a"}}));
    EXPECT_FALSE(file.conflict);
    EXPECT_EQ(file.text, s("schemaVersion: 1\noptions:\n"
                           "  app:\n    secret: \"s\"\n"
                           "  db:\n    main:\n      hosts:\n        - \"a\"\n        - \"b\"\n      url: \"u\"\n"));
    EXPECT_EQ(secretsYaml({}).text, s("schemaVersion: 1\noptions:\n"));
    EXPECT_EQ(secretsYaml(valuesOf({{"a.b", "x\n\"y"}})).text,
              s("schemaVersion: 1\noptions:\n  a:\n    b: \"x\\n\\\"y\"\n"));
}

TEST(SecretsYamlTest, NamesTheKeyPathThatCannotBeRendered)
{
    const struct {
        SecretValues values;
        const char *conflict;
    } cases[] = {
        {valuesOf({{"db.main", "v"}, {"db.main.url", "u"}}), "db.main.url"},
        {valuesOf({{"db.hosts.0", "a"}, {"db.hosts.2", "c"}}), "db.hosts.2"},
        {valuesOf({{"db.hosts.1", "b"}}), "db.hosts.1"},
        {valuesOf({{"db.hosts.0", "a"}, {"db.hosts.x", "x"}}), "db.hosts.0"},
        {valuesOf({{"db.hosts.y", "y"}, {"db.hosts.10", "a"}, {"db.hosts.9", "x"}}), "db.hosts.10"},
        {valuesOf({{"db.hosts.00", "a"}}), "db.hosts.0"},
        {valuesOf({{"db.hosts.0", "a"}, {"db.hosts.00", "b"}}), "db.hosts.0"},
        {valuesOf({{"db.hosts.0.a", "a"}}), "db.hosts.0"},
        {valuesOf({{"app.a", "1"}, {"db.x.y.z", "2"}, {"db.x.y.0", "3"}}), "db.x.y.0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.conflict);
        const SecretsYaml file = secretsYaml(c.values);
        EXPECT_EQ(file.conflict, s(c.conflict));
        EXPECT_FALSE(file.text);
    }
}

// Reads the file with PyYAML's safe loader and gives each string value under its dotted path;
// a key that does not load as a string fails the script.
QString loadedBack(const QString &text)
{
    const char *script = R"(
import json, sys, yaml
doc = yaml.safe_load(sys.stdin.buffer.read().decode('utf-8'))
assert doc['schemaVersion'] == 1, doc
out = {}
def walk(node, path):
    if isinstance(node, dict):
        for k, v in node.items():
            assert isinstance(k, str), repr(k)
            walk(v, path + [k])
    elif isinstance(node, list):
        for i, v in enumerate(node):
            walk(v, path + [str(i)])
    else:
        assert isinstance(node, str), repr(node)
        out['.'.join(path)] = node
walk(doc['options'] or {}, [])
sys.stdout.write(json.dumps(out, ensure_ascii=True))
)";
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(script)});
    if (!python.waitForStarted())
        return QStringLiteral("python3 did not start");
    python.write(text.toUtf8());
    python.closeWriteChannel();
    python.waitForFinished();
    if (python.exitCode() != 0)
        return QString::fromUtf8(python.readAllStandardError());
    return QString::fromUtf8(python.readAllStandardOutput());
}

TEST(SecretsYamlTest, EveryValueAndKeyReadsBackAsTheSameStringAtTheSamePath)
{
    const SecretValues values{
        {s("app.line"), s("a\nb")},
        {s("app.tab"), s("a\tb")},
        {s("app.cr"), s("a\rb\r\n")},
        {s("app.quote"), s("say \"hi\": 'x' # not a comment")},
        {s("app.backslash"), s("C:\\dir\\n")},
        {s("app.esc"), s("\x1b[31mred\x1b[0m\x01")},
        {s("app.del"), s("a\x7f")},
        {s("app.hangul"), s("비밀번호")},
        {s("app.emoji"), s("\U0001F511 key")},
        {s("app.next-line"), s("a\u0085b\u009f")},
        {s("app.separators"), s("a\u2028  b\u2029\ufeffc")},
        {s("app.spaces"), s("  lead and trail  ")},
        {s("app.empty"), QString()},
        {s("app.true"), s("1")},
        {s("app.On"), s("2")},
        {s("app.null"), s("3")},
        {s("app.0x1f"), s("4")},
        {s("app.-1"), s("5")},
        {s("app.1_000"), s("6")},
        {s("app.1e3"), s("7")},
        {s("app.2026-12-14"), s("8")},
        {s("app.Y"), s("9")},
        {s("app.--"), s("10")},
        {s("app.2fa"), s("11")},
        {s("app.list.0"), s("first\nline")},
        {s("app.list.1"), s("-x")},
        {s("0.x"), s("root")},
    };
    const SecretsYaml file = secretsYaml(values);
    ASSERT_TRUE(file.text) << file.conflict->toStdString();
    // Each entry stays on its own line, and only the names YAML would misread are quoted.
    EXPECT_EQ(file.text->count(u'\n'), 2 + 3 + qsizetype(values.size()));
    EXPECT_TRUE(file.text->contains(s("\n    2fa: \"11\"\n")));
    EXPECT_TRUE(file.text->contains(s("\n    \"On\": \"2\"\n")));

    Json expected = Json::object();
    for (const SecretValue &v : values)
        expected[v.key.toStdString()] = v.value.toStdString();
    const QString loaded = loadedBack(*file.text);
    ASSERT_TRUE(loaded.startsWith(u'{')) << loaded.toStdString() << "\n" << file.text->toStdString();
    Json got = parseJson(loaded);
    // Compared as sorted maps.
    EXPECT_EQ(nlohmann::json(got), nlohmann::json(expected));
}

} // namespace
} // namespace vt::secrets_yaml_test
