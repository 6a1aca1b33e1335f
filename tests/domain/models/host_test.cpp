/*
 * Checks how hosts, host groups and known hosts are read from JSON, written back and changed by
 * copies. The reading tests compare the result with a whole expected value, in which unnamed
 * fields keep their defaults; the writing tests compare bytes, so that key order and number form
 * count too. The copy and batch tests start from passwordHost and derive a key-login host from it
 * with copyWith. The tests share no state, and the time zone is pinned only where local time
 * matters.
 */
#include "domain/models/host.h"

#include "domain/models/host_group.h"
#include "domain/models/known_host.h"
#include "support/pinned_zone.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <climits>
#include <ctime>

namespace vt {

// Failures show the host as its JSON.
void PrintTo(const Host &host, std::ostream *os)
{
    *os << "Host " << host.id.toStdString() << ' ' << dumpJson(host.toJson()).toStdString();
}

namespace host_test {

// Decodes UTF-8, so that literals such as the middle dot and ü arrive as one character each.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Reads with an empty id, so the result can equal a Host built without one. Tests that look at the
// id call Host::fromJson themselves.
Host read(const char *json)
{
    return Host::fromJson(QString(), parseJson(QByteArray(json)));
}

// The text must be a valid ISO time, because the parse result is dereferenced without a check.
Instant at(const char *iso)
{
    return *Instant::parseIso(s(iso));
}

// Each row compares the whole host, so a bad value has to fall back to its default and also leave
// the other fields alone. A value of the wrong type counts as absent, and the texts of auth, grade
// and kind match only in their exact case: "Dev" leaves the default grade, "dev" sets development.
TEST(HostTest, ReadsLenientlyAndNeverFails)
{
    // One character past the longest accepted project id, and below it one exactly at the limit:
    // 65 characters drop the whole link, 64 keep it.
    const QString longId(65, QLatin1Char('p'));
    const QString maxId(64, QLatin1Char('p'));
    // Nested objects differ in what one bad part costs. A source needs its exact kind, account,
    // region and instance, so a missing region drops all of it, while a numeric key_pair is
    // dropped alone. A link needs a valid project: "-x" drops it, but the env "a b" is dropped
    // alone and the round r1 stays. A port is cut to a whole number, 2222.9 to 2222, yet -3 is
    // kept as it is.
    const struct {
        // Owns its text, as some rows are joined at run time around the long ids.
        std::string json;
        Host expected;
    } cases[] = {
        {"{}", Host{}},
        {"[1]", Host{}},
        {R"({"name":5,"address":null,"memo":["m"],"username":true,"key_id":7,"group_id":{}})", Host{}},
        {R"({"tags":["a",1,null,"b"]})", Host{.tags = {s("a"), s("b")}}},
        {R"({"tags":"a"})", Host{}},
        {R"({"auth":"Key","key_id":"k"})", Host{.keyId = s("k")}},
        {R"({"auth":"key"})", Host{.auth = HostAuth::key}},
        {R"({"auth":1})", Host{}},
        {R"({"grade":"Dev"})", Host{}},
        {R"({"grade":"production"})", Host{}},
        {R"({"grade":"dev"})", Host{.grade = ServerGrade::development}},
        {R"({"grade":"staging"})", Host{.grade = ServerGrade::staging}},
        {R"({"grade":2})", Host{}},
        {R"({"port":2222.9})", Host{.port = 2222}},
        {R"({"port":"2222"})", Host{}},
        {R"({"port":-3})", Host{.port = -3}},
        // Held at the end of the range, so the host stays invalid instead of becoming port 22.
        {R"({"port":1e12})", Host{.port = INT_MAX}},
        {R"({"address_changed_at":"2024-05-01T09:30:00.123456Z"})",
         Host{.addressChangedAt = at("2024-05-01T09:30:00.123456Z")}},
        {R"({"address_changed_at":"x"})", Host{}},
        {R"({"address_changed_at":1714555800})", Host{}},
        {R"({"ai_account":{"username":""}})", Host{}},
        {R"({"ai_account":"agent"})", Host{}},
        {R"({"ai_account":{"username":"agent"}})", Host{.aiAccount = AiAccount{s("agent")}}},
        {R"({"ai_account":{"username":"agent","auth":"key","key_id":"k2","password":3}})",
         Host{.aiAccount = AiAccount{s("agent"), HostAuth::key, s("k2")}}},
        {R"({"source":{"kind":"EC2","aws_account_id":"a","region":"r","instance_id":"i"}})", Host{}},
        {R"({"source":{"kind":"ec2","aws_account_id":"a","instance_id":"i"}})", Host{}},
        {R"({"source":{"kind":"ec2","aws_account_id":"a","region":"r","instance_id":"i","key_pair":1}})",
         Host{.source = HostSource{s("a"), s("r"), s("i")}}},
        {R"({"kestrow":{"project":"p","env":"a b","round":"r1"}})",
         Host{.kestrow = KestrowRef{s("p"), std::nullopt, s("r1")}}},
        {R"({"kestrow":{"project":"-x"}})", Host{}},
        {R"({"kestrow":{"project":"p\n"}})", Host{}},
        {R"({"kestrow":{"project":")" + longId.toStdString() + R"("}})", Host{}},
        {R"({"kestrow":{"project":")" + maxId.toStdString() + R"(","env":"prod.eu_1-a"}})",
         Host{.kestrow = KestrowRef{maxId, s("prod.eu_1-a")}}},
    };
    for (const auto &c : cases) {
        // All rows run in one loop, so the text in the trace is what tells which one failed.
        SCOPED_TRACE(c.json);
        EXPECT_EQ(read(c.json.c_str()), c.expected);
    }
}

// Compares dumped bytes, as an equal parsed value would not show a change in key order.
TEST(HostTest, WritesTheKeysInOrderAndReadsThemBack)
{
    // Every field set; the integer port and the micros of the time must survive unchanged.
    const QByteArray full = R"({"name":"web 1","address":"10.0.0.5","port":2222,"username":"deploy",)"
                            R"("auth":"key","key_id":"k1","password":"pw","grade":"staging","group_id":"g1",)"
                            R"("tags":["Web","db"],"memo":"DB1 replica",)"
                            R"("ai_account":{"username":"agent","auth":"password","password":"apw"},)"
                            R"("address_changed_at":"2024-05-01T09:30:00.123456Z",)"
                            R"("source":{"kind":"ec2","aws_account_id":"acc","region":"ap-northeast-2",)"
                            R"("instance_id":"i-0abc","key_pair":"main"},)"
                            R"("kestrow":{"project":"shop","env":"prod","round":"r7"}})";
    // The id is passed beside the JSON and is not one of its keys, so reading the host back needs
    // h1 again to compare equal. The text holds both a key id and a password under a key login:
    // reading and writing keep both, unlike copyWith, which drops the one that does not fit the
    // login.
    const Host host = Host::fromJson(s("h1"), parseJson(full));
    EXPECT_EQ(host.id, s("h1"));
    EXPECT_EQ(dumpJson(host.toJson()), full);
    EXPECT_EQ(Host::fromJson(s("h1"), host.toJson()), host);

    // Defaults are written in full; a fraction of the port is gone; a key login without a key id is
    // stored without "key_id".
    EXPECT_EQ(dumpJson(read(R"({"port":2222.9,"auth":"key","grade":"Dev"})").toJson()),
              QByteArray(R"({"name":"","address":"","port":2222,"username":"","auth":"key","grade":"prod",)"
                         R"("tags":[],"memo":""})"));
}

TEST(HostTest, GroupsAndKnownHostsRoundTrip)
{
    const QByteArray group = R"({"name":"Web","parent_id":"g0","sort":3})";
    EXPECT_EQ(dumpJson(HostGroup::fromJson(s("g1"), parseJson(group)).toJson()), group);
    EXPECT_EQ(HostGroup::fromJson(s("g1"), parseJson(QByteArray(R"({"name":"Top"})"))),
              (HostGroup{s("g1"), s("Top"), std::nullopt, 0}));
    // The sort 2.7 is cut to 2 and the numeric parent is dropped, so parent_id is left out of the
    // output, while the missing name is written as empty text.
    EXPECT_EQ(HostGroup::fromJson(s("g1"), parseJson(QByteArray(R"({"sort":2.7,"parent_id":1})"))).toJson(),
              parseJson(QByteArray(R"({"name":"","sort":2})")));

    // The time carries .000 because it is written with milliseconds even when they are zero;
    // without them the byte comparison below would fail.
    const QByteArray known = R"({"address":"10.0.0.5","port":2222,"key_type":"ssh-ed25519",)"
                             R"("fingerprint":"SHA256:abc","trusted_at":"2024-05-01T09:30:00.000Z","host_id":"h1"})";
    const KnownHost k = KnownHost::fromJson(s("k1"), parseJson(known));
    // The fraction .000 makes no difference to the instant itself.
    EXPECT_EQ(k.trustedAt, at("2024-05-01T09:30:00Z"));
    EXPECT_EQ(dumpJson(k.toJson()), known);
}

using test::PinnedZone;

// A zone away from UTC is needed to tell local midnight from the zero of the epoch. The POSIX form
// KST-9 means nine hours ahead of UTC, so midnight on 1970-01-01 there is 15:00 UTC on the day
// before, which is the text written.
TEST(HostTest, KnownHostWithoutATrustTimeStartsAtLocalMidnightOf1970)
{
    const PinnedZone seoul("KST-9");
    // An unreadable text, a wrong type and a missing key must all end at the same start time.
    for (const char *json : {R"({"trusted_at":"x"})", R"({"trusted_at":5})", "{}"}) {
        SCOPED_TRACE(json);
        const KnownHost k = KnownHost::fromJson(s("k1"), parseJson(QByteArray(json)));
        EXPECT_EQ(k.trustedAt.toLocalText(s("yyyy-MM-dd HH:mm:ss")), s("1970-01-01 00:00:00"));
        EXPECT_EQ(dumpJson(k.toJson()), QByteArray(R"({"address":"","port":22,"key_type":"","fingerprint":"",)"
                                                   R"("trusted_at":"1969-12-31T15:00:00.000Z"})"));
    }
}

// A part that is not set leaves no separator behind: without an env the text is "p · r", not two
// dots in a row.
TEST(HostTest, KestrowLinkShowsItsPartsAndComparesThemAll)
{
    EXPECT_EQ((KestrowRef{s("p"), s("e"), s("r")}).toString(), s("p · e · r"));
    EXPECT_EQ((KestrowRef{s("p"), std::nullopt, s("r")}).toString(), s("p · r"));
    EXPECT_EQ((KestrowRef{s("p")}).toString(), s("p"));
    // The same text e stands once as env and once as round. Its position counts, so the two links
    // must differ.
    EXPECT_NE((KestrowRef{s("p"), s("e")}), (KestrowRef{s("p"), std::nullopt, s("e")}));
    EXPECT_FALSE(isKestrowId(std::nullopt));
    EXPECT_FALSE(isKestrowId(s("")));
    EXPECT_FALSE(isKestrowId(s("ü")));
    // A leading digit is fine, and so are dots, underscores and dashes further in; the read table
    // above shows that a leading dash is not.
    EXPECT_TRUE(isKestrowId(s("0.a_b-c")));
}

// Common start of the copy tests, with tags, memo, AI account, change time and link filled in, so
// that a copy which loses one of them no longer compares equal. No key id is set, and auth, port,
// grade and source stay at their defaults. The initialisers have to follow the declaration order
// of Host, as C++20 requires.
Host passwordHost()
{
    return Host{.id = s("h1"),
                .name = s("web"),
                .address = s("10.0.0.5"),
                .username = s("root"),
                .password = s("old"),
                .groupId = s("g1"),
                .tags = {s("web")},
                .memo = s("memo"),
                .aiAccount = AiAccount{s("agent")},
                .addressChangedAt = at("2024-05-01T09:30:00Z"),
                .kestrow = KestrowRef{s("shop")}};
}

TEST(HostTest, CopyWithKeepsOnlyTheLoginOfTheNewAuth)
{
    const Host pw = passwordHost();

    // The change does not mention the password, yet the old one has to go with the switch to a key
    // login.
    const Host key = pw.copyWith({.auth = HostAuth::key, .keyId = s("k")});
    EXPECT_EQ(key.auth, HostAuth::key);
    EXPECT_EQ(key.keyId, s("k"));
    EXPECT_EQ(key.password, std::nullopt);

    // An empty optional cannot tell "leave it" from "clear it", so setPassword decides. Without
    // the flag x is ignored and old stays; with it x is taken; the flag with no value clears the
    // password.
    EXPECT_EQ(pw.copyWith({.password = s("x")}).password, s("old"));
    EXPECT_EQ(pw.copyWith({.password = s("x"), .setPassword = true}).password, s("x"));
    EXPECT_EQ(pw.copyWith({.setPassword = true}).password, std::nullopt);
    // A key id does not fit a password login and is dropped, even though it was given explicitly.
    EXPECT_EQ(pw.copyWith({.keyId = s("k")}).keyId, std::nullopt);

    EXPECT_EQ(key.copyWith({.auth = HostAuth::password}).keyId, std::nullopt);
    // The key id has no flag of its own: a given one replaces the old, and the port change below,
    // which gives none, keeps k.
    EXPECT_EQ(key.copyWith({.keyId = s("k2")}).keyId, s("k2"));
    EXPECT_EQ(key.copyWith({.port = 2200}).keyId, s("k"));
}

TEST(HostTest, CopyWithChangesGroupAndLinkOnlyWhenSetAndKeepsTheRest)
{
    const Host pw = passwordHost();
    // Group and link follow the same rule as the password: a value without its flag is ignored, a
    // value with it is taken, and the flag alone clears the field.
    EXPECT_EQ(pw.copyWith({.groupId = s("g2")}).groupId, s("g1"));
    EXPECT_EQ(pw.copyWith({.groupId = s("g2"), .setGroup = true}).groupId, s("g2"));
    EXPECT_EQ(pw.copyWith({.setGroup = true}).groupId, std::nullopt);
    EXPECT_EQ(pw.copyWith({.kestrow = KestrowRef{s("other")}}).kestrow, KestrowRef{s("shop")});
    EXPECT_EQ(pw.copyWith({.kestrow = KestrowRef{s("other")}, .setKestrow = true}).kestrow, KestrowRef{s("other")});
    EXPECT_EQ(pw.copyWith({.setKestrow = true}).kestrow, std::nullopt);

    const HostSource ec2{s("acc"), s("r"), s("i")};
    const Host moved = pw.copyWith({.address = s("10.0.0.6"),
                                    .port = 2200,
                                    .username = s("ec2-user"),
                                    .grade = ServerGrade::development,
                                    .source = ec2});
    // Starts from an exact copy and alters just the five given fields, so one comparison covers
    // all the others. It also fixes that copyWith leaves addressChangedAt alone when the address
    // changes; whoever changes the address has to set the time.
    Host expected = pw;
    expected.address = s("10.0.0.6");
    expected.port = 2200;
    expected.username = s("ec2-user");
    expected.grade = ServerGrade::development;
    expected.source = ec2;
    EXPECT_EQ(moved, expected);
    EXPECT_EQ(pw.copyWith({}), pw);
}

// A batch carries the login kind and its secret in one value, HostUsePassword or HostUseKey, so
// unlike copyWith it needs no flag to say that the secret is meant.
TEST(HostTest, ApplyMakesABatchChange)
{
    const Host pw = passwordHost();
    const Host key = pw.copyWith({.auth = HostAuth::key, .keyId = s("k")});

    // Switching to a password login without giving one leaves the password empty and still removes
    // the key id.
    const Host ask = key.apply({.auth = HostUsePassword{}});
    EXPECT_EQ(ask.auth, HostAuth::password);
    EXPECT_EQ(ask.password, std::nullopt);
    EXPECT_EQ(ask.keyId, std::nullopt);
    EXPECT_EQ(key.apply({.auth = HostUsePassword{s("new")}}).password, s("new"));

    const Host useKey = pw.apply({.auth = HostUseKey{s("k9")}});
    EXPECT_EQ(useKey.auth, HostAuth::key);
    EXPECT_EQ(useKey.keyId, s("k9"));
    EXPECT_EQ(useKey.password, std::nullopt);

    // Parts the batch does not set, here login and group, stay as they were.
    const Host moved = pw.apply({.port = 2200, .grade = ServerGrade::staging});
    EXPECT_EQ(moved.port, 2200);
    EXPECT_EQ(moved.grade, ServerGrade::staging);
    EXPECT_EQ(moved.groupId, s("g1"));
    EXPECT_EQ(moved.password, s("old"));
    // A group change without an id takes the host out of its group, which is not the same as a
    // batch with no group change.
    EXPECT_EQ(pw.apply({.group = HostGroupChange{}}).groupId, std::nullopt);
    EXPECT_EQ(pw.apply({.group = HostGroupChange{s("g2")}}).groupId, s("g2"));

    EXPECT_TRUE(HostBatch{}.isEmpty());
    // Taking hosts out of their group is a change too, so isEmpty has to look at whether group is
    // set and not at the id inside it.
    EXPECT_FALSE(HostBatch{.group = HostGroupChange{}}.isEmpty());
    EXPECT_EQ(pw.apply({}), pw);
}

} // namespace host_test
} // namespace vt
