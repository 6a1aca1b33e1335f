/*
 * Checks the rules for a host entry: what counts as white space, which fields are invalid, how a
 * tag is normalised, and how search text finds hosts. The white-space functions are tested first,
 * as the later rules trim and split text. validateHost returns its errors as a list in a fixed
 * order. A HostQuery is built once from the search text and can then be matched against several
 * hosts, each with an extra text given beside it.
 */
#include "domain/rules/host_rules.h"

#include "domain/rules/host_query.h"
#include "domain/rules/rule_space.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace vt::host_rules_test {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// One white-space set for every host rule: trimming also takes next line (U+0085), the class that
// splits and tests does not; the zero-width space and U+180E are in neither.
TEST(HostRulesTest, WhiteSpaceSetTrimsNextLineButDoesNotSplitOnIt)
{
    const struct {
        char16_t unit;
        bool inClass;
    } units[] = {
        {u'\t', true},   {u'\n', true},   {u'\v', true},  {u'\f', true},  {u'\r', true},   {u' ', true},
        {0x00a0, true},  {0x1680, true},  {0x2000, true}, {0x200a, true}, {0x2028, true},  {0x2029, true},
        {0x202f, true},  {0x205f, true},  {0x3000, true}, {0xfeff, true}, {0x0085, false}, {0x200b, false},
        {0x180e, false}, {0x001f, false}, {u'a', false},
    };
    for (const auto &u : units) {
        SCOPED_TRACE(int(u.unit));
        const QChar c(u.unit);
        EXPECT_EQ(isRuleSpace(c), u.inClass);
        // Next line is the one unit on which the two functions differ.
        EXPECT_EQ(isTrimSpace(c), u.inClass || u.unit == 0x0085);
    }
    const QString nel(QChar(0x0085));
    EXPECT_EQ(trimRuleSpace(nel + s(" a") + nel + s("b\u3000")), s("a") + nel + s("b"));
    // The next line character stays inside "b" and "c" as a single piece, and the spaces at the
    // ends give no empty pieces.
    EXPECT_EQ(splitOnRuleSpace(s(" a\u2003b") + nel + s("c  ")), QStringList({s("a"), s("b") + nel + s("c")}));
}

// A host that passes validation, used as the base for cases that change a field. Port and auth
// keep their defaults.
Host validHost()
{
    return Host{.name = s("web"), .address = s("10.0.0.1"), .username = s("root")};
}

TEST(HostRulesTest, ValidateHostNamesEachInvalidFieldInOrder)
{
    using E = HostFieldError;
    // Applies a change to a fresh valid host, so the expected error can come from that change
    // alone. The parameter is auto because each lambda has its own type.
    const auto with = [](auto change) {
        Host h = validHost();
        change(h);
        return h;
    };
    // An address may hold no white space anywhere, while name and user must only not be blank, so
    // " web " passes. A user of just U+0085 is blank because trimming removes that character.
    // Ports run from 1 to 65535. Key login needs an id that is present and not empty. The last
    // case fixes the order of the errors.
    const struct {
        const char *label;
        Host host;
        QList<HostFieldError> errors;
    } cases[] = {
        {"valid", validHost(), {}},
        {"leading space", with([](Host &h) { h.address = s(" 10.0.0.1"); }), {E::address}},
        {"inner space", with([](Host &h) { h.address = s("10.0.0 .1"); }), {E::address}},
        {"ideographic space", with([](Host &h) { h.address = s("10.0.0.1\u3000"); }), {E::address}},
        {"blank address", with([](Host &h) { h.address = s("\t"); }), {E::address}},
        {"port 0", with([](Host &h) { h.port = 0; }), {E::port}},
        {"port 65536", with([](Host &h) { h.port = 65536; }), {E::port}},
        {"port 65535", with([](Host &h) { h.port = 65535; }), {}},
        {"blank name", with([](Host &h) { h.name = s(" \u00a0"); }), {E::name}},
        {"spaced name and user", with([](Host &h) { h.name = s(" web "), h.username = s(" root"); }), {}},
        {"blank user", with([](Host &h) { h.username = s("\u0085"); }), {E::username}},
        {"key without id", with([](Host &h) { h.auth = HostAuth::key; }), {E::key}},
        {"key with empty id", with([](Host &h) { h.auth = HostAuth::key, h.keyId = QString(); }), {E::key}},
        {"key with id", with([](Host &h) { h.auth = HostAuth::key, h.keyId = s("k"); }), {}},
        {"all", Host{.port = 0, .auth = HostAuth::key}, {E::name, E::address, E::port, E::username, E::key}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(validateHost(c.host), c.errors);
    }
}

// Leading "#" signs and spaces are stripped, inner white space becomes "-" and case is kept, so "#
// # Web\tDB" gives "Web-DB". A "#" inside the text stays. If nothing remains, there is no tag.
TEST(HostRulesTest, NormalizeTagTable)
{
    const QString nel(QChar(0x0085));
    const QString forty(40, QLatin1Char('a'));
    // 29 letters and an emoji: the 30th and 31st units are one character, which is not split.
    const QString emojiAtCut = QString(29, QLatin1Char('b')) + s("😀") + s("c");
    // The limit is 30 UTF-16 units and the emoji takes two. After 29 letters it would cross the
    // limit and is left out whole; after 28 it fits exactly.
    const struct {
        QString text;
        std::optional<QString> tag;
    } cases[] = {
        {s("  ##web  server "), s("web-server")},
        {s("# # Web\tDB"), s("Web-DB")},
        {s("#"), std::nullopt},
        {s("   "), std::nullopt},
        {s("# \u3000#"), std::nullopt},
        {forty, forty.left(30)},
        {s("\u3000tag\u3000"), s("tag")},
        {nel + s("a") + nel + s("b") + nel, s("a") + nel + s("b")},
        {s("a#b"), s("a#b")},
        {emojiAtCut, emojiAtCut.left(29)},
        {QString(28, QLatin1Char('b')) + s("😀c"), QString(28, QLatin1Char('b')) + s("😀")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(normalizeTag(c.text), c.tag);
    }
}

TEST(HostRulesTest, QueryParsesTagsAndWords)
{
    // Terms are lowered, and a leading "#" makes a term a tag. "Prod#x" is a word because its "#"
    // is not in front, and "#" or "##" alone gives nothing.
    const HostQuery q(s("  #Web db1 # ##  Prod#x\u3000"));
    EXPECT_EQ(q.tags(), QStringList({s("web")}));
    EXPECT_EQ(q.words(), QStringList({s("db1"), s("prod#x")}));
    EXPECT_TRUE(HostQuery(s(" # \t")).isEmpty());
    EXPECT_FALSE(q.isEmpty());
}

TEST(HostRulesTest, QueryMatchesWholeTagsAndWordsAnywhere)
{
    Host web = validHost();
    web.address = s("10.0.0.5");
    web.tags = {s("WEB")};
    web.memo = s("DB1 replica");
    // This host has the word db1, but its tag merely starts with "web", so the query below must
    // fail on the tag.
    Host other = validHost();
    other.tags = {s("webserver")};
    other.memo = s("db1");

    const HostQuery q(s("#Web db1"));
    EXPECT_TRUE(q.matches(web, QString()));
    EXPECT_FALSE(q.matches(other, QString()));

    const struct {
        const char *query;
        bool matches;
    } cases[] = {
        {"", true},
        {"10.0.0.5:22", true},
        {"10.0.0.5:2222", false},
        {"0.5:2", true},
        {"seoul/prod", true},
        {"ROOT web", true},
        {"#web #db", false},
        {"replica missing", false},
        // The joined fields do not run into each other across the line feeds.
        {"replicaroot", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        // The second argument is searched like the host's own fields, ignoring case, which is how
        // "seoul/prod" matches.
        EXPECT_EQ(HostQuery(s(c.query)).matches(web, s("Seoul/Prod")), c.matches);
    }
}

} // namespace vt::host_rules_test
