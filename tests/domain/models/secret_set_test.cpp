/*
 * Covers which keys count as secret keys and how a set of secrets is read from and written to
 * JSON. Reading works on two levels: without a valid kestrow link there is no set at all, while a
 * bad entry under values is just dropped and the rest kept. Writing uses a fixed order for the
 * top-level keys, and the result must read back to an equal set.
 */
#include "domain/models/secret_set.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace vt::secret_set_test {
namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The id is passed separately because it is not part of the JSON. An empty result means the text
// is no linked set.
std::optional<SecretSet> read(const char *json)
{
    return SecretSet::fromJson(s("id1"), parseJson(QByteArray(json)));
}

TEST(SecretSetTest, SecretKeysAreDottedPathsWithALowerCaseFirstSegment)
{
    // 251 letters plus the four characters of ".bcd" give 255 code units, the longest valid key;
    // the case that appends one more must fail.
    const QString longest = QString(251, u'a') + s(".bcd");
    const struct {
        QString key;
        bool valid;
    } cases[] = {
        {s("db.password"), true}, {s("db.PASSWORD_1"), true}, {s("my-app.a-b_C.0"), true}, {s("0.x"), true},
        {longest, true},          {longest + u'e', false}, // 256 code units
        {s("db"), false},         {s("DB.password"), false},  {s("db..x"), false},         {s("db."), false},
        {s(".db"), false},        {s("db_x.y"), false},       {s("db.x\n"), false},        {s("db.p\u00e4ss"), false},
        {QString(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        EXPECT_EQ(isSecretKey(c.key), c.valid);
    }
}

TEST(SecretSetTest, ReadsOnlyLinkedSetsAndDropsBadEntries)
{
    // "db." plus 253 letters is 256 characters, one over the limit, so this otherwise well-formed
    // key is dropped.
    const std::string longKey = "db." + std::string(253, 'k');
    const std::string json = R"({"kestrow":{"project":"shop","env":"prod"},"values":{"DB.password":"a","db":"b",)"
                             R"("db..x":"c",")"
                             + longKey + R"(":"d","db.PASSWORD_1":"e","db.port":5432,"db.url":null}})";
    const std::optional<SecretSet> set = SecretSet::fromJson(s("id1"), parseJson(QByteArray::fromStdString(json)));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->id, s("id1"));
    EXPECT_EQ(set->name, s("shop/prod"));
    // One entry survives. The others fail on an upper-case first segment, a missing dot, an empty
    // segment, the length, or a value that is a number or null.
    EXPECT_EQ(set->values, (SecretValues{{s("db.PASSWORD_1"), s("e")}}));

    // Not a set: no link, a link without an environment or with one that is not a Kestrow id.
    EXPECT_FALSE(read(R"({"name":"x","values":{}})"));
    EXPECT_FALSE(read(R"({"kestrow":{"project":"shop"},"values":{"db.a":"secret1234"}})"));
    EXPECT_FALSE(read(R"({"kestrow":{"project":"shop","env":"prod env"}})"));
    EXPECT_FALSE(read(R"({"kestrow":{"project":"-shop","env":"prod"}})"));
    EXPECT_FALSE(read("[]"));

    // A name that is not a text falls back to project/env; values that are no object are none.
    const std::optional<SecretSet> odd = read(R"({"name":7,"kestrow":{"project":"p","env":"e"},"values":["x"]})");
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->name, s("p/e"));
    EXPECT_TRUE(odd->values.empty());
}

TEST(SecretSetTest, WritesNameLinkAndValuesInOrderAndReadsThemBack)
{
    // The input gives its keys in another order than the writer does, and z.b before a.c, so the
    // output shows that the values keep their order of reading and are not sorted.
    const std::optional<SecretSet> set = read(R"({"values":{"z.b":"1","a.c":""},"name":"",)"
                                              R"("kestrow":{"round":"r1","env":"e","project":"p"}})");
    ASSERT_TRUE(set);
    // A name present as empty text stays empty; the project/env fallback is not used for it.
    EXPECT_EQ(set->name, QString());
    EXPECT_EQ(
        dumpJson(set->toJson()),
        QByteArray(R"({"name":"","kestrow":{"project":"p","env":"e","round":"r1"},"values":{"z.b":"1","a.c":""}})"));
    EXPECT_EQ(SecretSet::fromJson(set->id, set->toJson()), set);
    EXPECT_TRUE(set->filled(s("z.b")));
    // An entry with an empty value is stored and written, yet counts as not filled, the same as a
    // key that is absent.
    EXPECT_FALSE(set->filled(s("a.c")));
    EXPECT_FALSE(set->filled(s("q.q")));
    EXPECT_TRUE(set->matches(s("p"), s("e")));
    EXPECT_FALSE(set->matches(s("p"), s("E")));

    // Passing nullopt for the values keeps the present ones; it does not clear them.
    const SecretSet renamed = set->copyWith(s("n"), std::nullopt);
    EXPECT_EQ(renamed.name, s("n"));
    EXPECT_EQ(renamed.values, set->values);
    EXPECT_EQ(renamed.kestrow, set->kestrow);
}

} // namespace
} // namespace vt::secret_set_test
