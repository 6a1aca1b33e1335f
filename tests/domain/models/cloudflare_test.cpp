/*
 * Checks the Cloudflare models from stored link to analytics range. Links are read leniently
 * except for token and account id, DNS records write a body that depends on their type, and a
 * token check is usable only when several conditions hold together. The range tests work with
 * fixed moments and compare UTC bounds, while limits decide which of those ranges may be asked
 * for. Tests that depend on local midnight pin the time zone first, since the machine's own zone
 * would shift the expected bounds.
 */
#include "domain/models/cloudflare.h"

#include "support/pinned_zone.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

Json parsed(const char *text)
{
    return parseJson(QByteArray(text));
}

TEST(CloudflareLinkTest, ReadsTheItemAndRefusesItemsWithoutTokenOrAccount)
{
    // The default passed for tunnel is true, so the false found below must come from the JSON.
    const auto link = CloudflareLink::fromJson(
        parsed(R"({"api_token":"abcdefgh1234","account_id":"acc1","account_name":"Acme","tunnel":false,)"
               R"("checked_at":"2025-03-01T10:00:00Z","security_before":{"z1":"high","z2":5}})"),
        QStringLiteral("id-1"), true);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->id, QStringLiteral("id-1"));
    EXPECT_FALSE(link->tunnel);
    EXPECT_EQ(link->checkedAt, Instant::parseIso(QStringLiteral("2025-03-01T10:00:00Z")));
    // The entry for "z2" holds a number and is dropped without costing the rest of the map.
    EXPECT_EQ(link->securityBefore, (QMap<QString, QString>{{QStringLiteral("z1"), QStringLiteral("high")}}));
    // There is no "name" key, so the account name is shown.
    EXPECT_EQ(link->shownName(), QStringLiteral("Acme"));

    // In turn: an empty token, no token, an account id of the wrong type, and JSON that is not an
    // object.
    for (const char *bad : {R"({"api_token":"","account_id":"a"})", R"({"account_id":"a"})",
                            R"({"api_token":"t","account_id":5})", R"([1])"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(CloudflareLink::fromJson(parsed(bad), QStringLiteral("x"), true));
    }
    // A missing item is a normal input and yields no link, just like an unusable one.
    EXPECT_FALSE(CloudflareLink::fromJson(std::nullopt, QStringLiteral("x"), true));

    // No "tunnel": the caller's default; other optional keys of a wrong type read as absent.
    const auto old = CloudflareLink::fromJson(parsed(R"({"api_token":"t","account_id":"a","name":3,"checked_at":"x"})"),
                                              QStringLiteral("x"), true);
    ASSERT_TRUE(old);
    EXPECT_TRUE(old->tunnel);
    EXPECT_TRUE(old->name.isEmpty());
    EXPECT_FALSE(old->checkedAt);
}

TEST(CloudflareLinkTest, WritesOnlyTheKeysItHoldsAndNeverPrintsTheWholeToken)
{
    CloudflareLink link{QStringLiteral("id"), QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzWXYZ"),
                                                             QStringLiteral("acc"), QString(), QString(), true,
                                                                            std::nullopt, {}};
    // "account_name" and "tunnel" are written whatever they hold, while an empty name, an unset
    // time and an empty map leave no key. The id is not written either.
    EXPECT_EQ(dumpJson(link.toJson()),
              QByteArray(R"({"api_token":"0123456789abcdefghijklmnopqrstuvwxyzWXYZ","account_id":"acc",)"
                         R"("account_name":"","tunnel":true})"));
    EXPECT_EQ(link.toString(), QStringLiteral("CloudflareLink(…WXYZ · acc)"));
    EXPECT_FALSE(link.toString().contains(QStringLiteral("0123")));

    link = link.copyWith(QStringLiteral("Mine"), QMap<QString, QString>{{QStringLiteral("z"), QStringLiteral("high")}},
                                                                        std::nullopt);
    link.checkedAt = Instant::parseIso(QStringLiteral("2025-03-01T10:00:00Z"));
    // A whole second is still written with three digits, so the text differs from the one that was
    // parsed but names the same moment.
    EXPECT_EQ(dumpJson(link.toJson()),
              QByteArray(R"({"api_token":"0123456789abcdefghijklmnopqrstuvwxyzWXYZ","account_id":"acc",)"
                         R"("account_name":"","name":"Mine","tunnel":true,"checked_at":"2025-03-01T10:00:00.000Z",)"
                         R"("security_before":{"z":"high"}})"));
    // The default passed here is false while the link holds true, so equality shows that the
    // stored value wins. The id has to be given again because the JSON lacks it.
    EXPECT_EQ(CloudflareLink::fromJson(link.toJson(), QStringLiteral("id"), false), link);

    link.apiToken = QStringLiteral("abcd");
    EXPECT_EQ(link.tokenTail(), QStringLiteral("abcd"));
}

TEST(CfDnsRecordTest, BodyKeysFollowTheTypeAndTunnelCommentsArePrefixes)
{
    // This record is the base for the two below. Its ttl is 1, it has no priority and no comment,
    // and both flags are on.
    CfDnsRecord txt{QStringLiteral("r1"), QStringLiteral("TXT"), QStringLiteral("a.example.com"), QStringLiteral("v"), std::nullopt, 1, true, true,
                                                                                      std::nullopt};
    // A missing comment is sent as an empty string, and "proxied" is left out for TXT although the
    // flag is set.
    EXPECT_EQ(dumpJson(txt.toJson()),
              QByteArray(R"({"type":"TXT","name":"a.example.com","content":"v","ttl":1,"comment":""})"));
    // Adds a priority and a comment; the priority goes before the comment, and "proxied" stays out
    // for MX too.
    CfDnsRecord mx = txt;
    mx.type = QStringLiteral("MX");
    mx.priority = 10;
    mx.comment = QStringLiteral("mail");
    EXPECT_EQ(
        dumpJson(mx.toJson()),
        QByteArray(R"({"type":"MX","name":"a.example.com","content":"v","ttl":1,"priority":10,"comment":"mail"})"));
    // Copied from the TXT record and not from the MX one, so it carries neither priority nor
    // comment. CNAME is the type here that writes "proxied".
    CfDnsRecord cname = txt;
    cname.type = QStringLiteral("CNAME");
    EXPECT_EQ(
        dumpJson(cname.toJson()),
        QByteArray(R"({"type":"CNAME","name":"a.example.com","content":"v","ttl":1,"proxied":true,"comment":""})"));

    // The mark has to open the comment and include the separator: the same words further in, or
    // the name alone, do not count.
    const struct {
        std::optional<QString> comment;
        bool byTunnel;
    } cases[] = {{QStringLiteral("velmar-term · X"), true}, {QStringLiteral("x velmar-term · X"), false},
                                                             {QStringLiteral("velmar-term"), false},
                                                              {std::nullopt, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.comment.value_or(QStringLiteral("(none)")).toStdString());
        CfDnsRecord r;
        r.comment = c.comment;
        EXPECT_EQ(r.byTunnel(), c.byTunnel);
    }
}

TEST(CfCheckTest, UsableNeedsActiveAccountZoneReadAndZones)
{
    // A check that meets every condition. The unknown cachePurge shows that permissions other than
    // zoneRead may stay unanswered.
    CfCheck check{CfTokenStatus::active,
                  {},
                  CfAccount{QStringLiteral("a"), {}},
                            {CfZone{QStringLiteral("z"), {}, {}, true}},
                             {{CfPermission::zoneRead, true}, {CfPermission::cachePurge, std::nullopt}}};
    EXPECT_TRUE(check.usable());
    // From here each copy breaks one condition, so every refusal below has a single cause.
    CfCheck noZones = check;
    noZones.zones.clear();
    // An unanswered zoneRead counts as not granted; only a plain true will do.
    CfCheck unknownRead = check;
    unknownRead.permissions[CfPermission::zoneRead] = std::nullopt;
    CfCheck expired = check;
    expired.status = CfTokenStatus::expired;
    CfCheck noAccount = check;
    noAccount.account.reset();
    for (const CfCheck &c : {noZones, unknownRead, expired, noAccount})
        EXPECT_FALSE(c.usable());
    EXPECT_EQ(durationOf(CfPeriod::year), std::chrono::days(365));
}

Instant at(const char *iso)
{
    // The text must be a valid ISO time, since the optional is dereferenced without a check. The
    // tests pass only literals.
    return *Instant::parseIso(QString::fromLatin1(iso));
}

TEST(CfRangeTest, PeriodsEndWithTheCurrentUtcHourOrDay)
{
    // A day is 24 hours up to the end of the current UTC hour: at 10:20 it ends at 11:00 and
    // starts at 11:00 the day before. At exactly 23:00 the hour just begun counts, so the end is
    // midnight. Longer periods end with the current UTC day: the week covers 7 dates, the month
    // 30, and the year 365, starting on 12 May because a leap day lies between.
    const struct {
        CfPeriod period;
        const char *now;
        CfRange range;
    } cases[] = {
        {CfPeriod::day, "2024-05-10T10:20:00Z", {at("2024-05-09T11:00:00Z"), at("2024-05-10T11:00:00Z"), true}},
        {CfPeriod::day, "2024-05-10T23:00:00Z", {at("2024-05-10T00:00:00Z"), at("2024-05-11T00:00:00Z"), true}},
        {CfPeriod::week, "2024-05-10T00:00:00Z", {at("2024-05-04T00:00:00Z"), at("2024-05-11T00:00:00Z"), false}},
        {CfPeriod::week,
         "2024-05-10T23:59:59.999999Z",
         {at("2024-05-04T00:00:00Z"), at("2024-05-11T00:00:00Z"), false}},
        {CfPeriod::month, "2024-05-10T12:00:00Z", {at("2024-04-11T00:00:00Z"), at("2024-05-11T00:00:00Z"), false}},
        {CfPeriod::year, "2024-05-10T12:00:00Z", {at("2023-05-12T00:00:00Z"), at("2024-05-11T00:00:00Z"), false}},
    };
    for (const auto &c : cases) {
        const CfRange range = CfRange::of(c.period, at(c.now));
        // The message shows the moment and the start that was computed, as the rows have no names
        // of their own.
        EXPECT_EQ(range, c.range) << c.now << " " << range.from.toIso().toStdString();
    }
}

TEST(CfRangeTest, ADayRunsBetweenLocalMidnightsOrAsItsUtcDate)
{
    // Has to be in place before CfRange::day runs, which takes its midnights from the local zone.
    const test::PinnedZone seoul("Asia/Seoul");
    // Seoul is nine hours ahead of UTC, so 10 May there starts at 15:00 UTC on the 9th. dayTotal
    // below takes the date as a UTC day and ignores the zone.
    EXPECT_EQ(CfRange::day(QDate(2024, 5, 10)),
              (CfRange{at("2024-05-09T15:00:00Z"), at("2024-05-10T15:00:00Z"), true}));
    EXPECT_EQ(CfRange::dayTotal(QDate(2024, 5, 10)),
              (CfRange{at("2024-05-10T00:00:00Z"), at("2024-05-11T00:00:00Z"), false}));
}

TEST(CfDatasetLimitTest, LengthAndAgeBoundsAreInclusive)
{
    // Allows ranges of up to 86400 seconds, one day, that start no more than 259200 seconds, three
    // days, before now.
    const CfDatasetLimit limit{true, 86400, 259200};
    const Instant now = at("2024-05-10T12:00:00Z");
    // Exactly at the age bound, so a single second less crosses it.
    const Instant oldest = now - std::chrono::seconds(259200);
    // Length is judged in whole seconds: 999999 microseconds over the day still pass, 86401
    // seconds do not. The last row is only 23 hours and one second long, so it is refused for its
    // age alone.
    const struct {
        const char *name;
        CfRange range;
        bool allowed;
    } cases[] = {
        {"exactly as long and as old as allowed", {oldest, oldest + std::chrono::hours(24)}, true},
        {"a fraction longer", {oldest, oldest + std::chrono::hours(24) + std::chrono::microseconds(999999)}, true},
        {"a second longer", {oldest, oldest + std::chrono::seconds(86401)}, false},
        {"a second older", {oldest - std::chrono::seconds(1), oldest + std::chrono::hours(23)}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(limit.allows(c.range, now), c.allowed) << c.name;
    // The first row's range fits both bounds, so the refusal comes only from the dataset being
    // switched off.
    EXPECT_FALSE((CfDatasetLimit{false, 86400, 259200}.allows(cases[0].range, now)));
}

TEST(CfAnalyticsLimitsTest, DaysFollowWhatThePlanKeeps)
{
    const test::PinnedZone seoul("Asia/Seoul");
    // The first dataset reaches back three days. The second takes ranges of up to 365 days but
    // reaches back only 31, so for long periods the age is the tighter bound.
    const CfAnalyticsLimits limits{{true, 259200, 259200}, {true, 31536000, 2678400}};
    const Instant now = at("2024-05-20T03:00:00Z"); // 12:00 in Seoul
    // 19 May in Seoul starts 36 hours before now, within the three days of the first dataset, so
    // the range between local midnights is used.
    EXPECT_EQ(limits.dayRange(QDate(2024, 5, 19), now), CfRange::day(QDate(2024, 5, 19)));
    // 15 May starts more than five days back, out of reach for the first dataset but not for the
    // second, so the UTC day is used instead.
    EXPECT_EQ(limits.dayRange(QDate(2024, 5, 15), now), CfRange::dayTotal(QDate(2024, 5, 15)));
    // 10 April lies about 40 days back, past the 31 days of the second dataset, so no range is
    // left.
    EXPECT_EQ(limits.dayRange(QDate(2024, 4, 10), now), std::nullopt);
    // The week starts just over six days back, so one dataset that covers it is enough; the
    // quarter starts too early for either.
    EXPECT_TRUE(limits.allows(CfRange::of(CfPeriod::week, now), now));
    EXPECT_FALSE(limits.allows(CfRange::of(CfPeriod::quarter, now), now));
    // 31 days back is 2024-04-19 12:00 in Seoul: the 20th is the first whole day.
    EXPECT_EQ(limits.oldestDay(now), QDate(2024, 4, 20));
    // A disabled dataset does not count; a reach under a day gives none.
    EXPECT_EQ((CfAnalyticsLimits{{true, 3600, 3600}, {false, 0, 2678400}}.oldestDay(now)), std::nullopt);
}

} // namespace
} // namespace vt
