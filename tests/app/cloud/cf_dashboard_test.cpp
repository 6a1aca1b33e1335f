// The zone dashboard over the zone book, the fake Cloudflare GraphQL endpoint and the fake clock
// (2023-11-14T22:13:20Z; the runner pins UTC).
#include "app/cloud/cf_dashboard.h"

#include "app/cloud/cloudflare_zones_fixture.h"
#include "support/async.h"

namespace vt {
namespace {

using test::FakeCloudflare;

class CfDashboardTest : public test::CloudflareZonesFixture
{
protected:
    void SetUp() override
    {
        CloudflareZonesFixture::SetUp();
        dashboard = std::make_unique<CfDashboard>(*zones, *client, clock);
        serveAnalytics({"Z", "Y", "B1"}, "2023-11-14");
    }
    void TearDown() override
    {
        dashboard.reset();
        CloudflareZonesFixture::TearDown();
    }

    // The GraphQL requests sent with this query, as their variables.
    std::vector<OJson> asked(const QString &query) const
    {
        std::vector<OJson> out;
        for (const test::RecordedRequest &r : fake.requestsTo("POST", "graphql")) {
            const OJson body = OJson::parse(r.body);
            if (body["query"] == query.toStdString())
                out.push_back(body["variables"]);
        }
        return out;
    }
    void waitIdle()
    {
        ASSERT_TRUE(test::spinUntil([&] { return !dashboard->loading(); }));
        test::settleEvents();
    }

    std::unique_ptr<CfDashboard> dashboard;
};

TEST_F(CfDashboardTest, RefreshReadsTheActiveCardsWithinTheirPlanAndKeepsFiguresPerChoice)
{
    fake.routeGraphqlFor(CloudflareClient::hourlyQuery.toStdString(), "Y", FakeCloudflare::graphqlError("boom"));
    EXPECT_EQ(dashboard->allows(s("Z")), std::nullopt);
    test::await(dashboard->refresh());

    std::vector<QString> cards;
    for (const CfZoneTarget &card : dashboard->cards())
        cards.push_back(card.zone.id);
    EXPECT_EQ(cards, (std::vector<QString>{s("Y"), s("Z")}));
    ASSERT_TRUE(dashboard->statsOf(s("Z")));
    EXPECT_EQ(dashboard->statsOf(s("Z"))->requests, 12);
    EXPECT_EQ(dashboard->statsOf(s("Z"))->series, (std::vector<std::int64_t>{5, 7}));
    EXPECT_FALSE(dashboard->statsOf(s("Y")));
    EXPECT_EQ(dashboard->errorOf(s("Y"))->message, s("boom"));
    EXPECT_TRUE(dashboard->underAttack(s("Z")));
    EXPECT_FALSE(dashboard->underAttack(s("Y")));
    EXPECT_EQ(dashboard->allows(s("Z")), true);
    EXPECT_EQ(dashboard->updatedAt(), clock.now());
    EXPECT_FALSE(dashboard->loading());
    // The day period: 24 whole UTC hours up to the end of the current one.
    const std::vector<OJson> hourly = asked(CloudflareClient::hourlyQuery);
    ASSERT_EQ(hourly.size(), 2u);
    EXPECT_EQ(hourly[0]["s"], "2023-11-13T23:00:00.000Z");
    EXPECT_EQ(hourly[0]["e"], "2023-11-14T23:00:00.000Z");

    // A week: the seven UTC days ending with today, daily; the day's figures wait for their choice.
    dashboard->setPeriod(CfPeriod::week);
    waitIdle();
    const std::vector<OJson> daily = asked(CloudflareClient::dailyQuery);
    ASSERT_EQ(daily.size(), 2u);
    EXPECT_EQ(daily[0]["s"], "2023-11-08");
    EXPECT_EQ(daily[0]["e"], "2023-11-15");
    EXPECT_EQ(dashboard->statsOf(s("Z"))->requests, 40);
    EXPECT_EQ(dashboard->statsOf(s("Y"))->requests, 40);
    EXPECT_FALSE(dashboard->errorOf(s("Y"))); // a later good read clears it

    // A year is beyond the plan: nothing is asked, the card says so.
    dashboard->setPeriod(CfPeriod::year);
    waitIdle();
    EXPECT_EQ(asked(CloudflareClient::dailyQuery).size(), 2u);
    EXPECT_EQ(dashboard->allows(s("Z")), false);
    EXPECT_FALSE(dashboard->statsOf(s("Z")));

    dashboard->setPeriod(CfPeriod::day);
    EXPECT_EQ(dashboard->statsOf(s("Z"))->requests, 12); // at once, while it is read again
    waitIdle();
    // Limits are read once per zone for the whole run.
    EXPECT_EQ(asked(CloudflareClient::limitsQuery).size(), 2u);
}

TEST_F(CfDashboardTest, ARefreshAskedDuringAnotherRunsAfterIt)
{
    fake.holdNext("POST", "graphql");
    auto first = dashboard->refresh();
    auto second = dashboard->refresh();
    // One zone's limits wait; the other zone of the first refresh reads its figures.
    ASSERT_TRUE(
        test::spinUntil([&] { return fake.heldRequests() == 1 && fake.requestsTo("POST", "graphql").size() == 3; }));
    test::settleEvents(50);
    // The second refresh sent nothing meanwhile.
    EXPECT_EQ(fake.requestsTo("POST", "graphql").size(), 3u);
    EXPECT_TRUE(dashboard->loading());
    fake.releaseHeld();
    test::await(std::move(first));
    test::await(std::move(second));
    // The second read only the figures: the limits were held.
    EXPECT_EQ(asked(CloudflareClient::limitsQuery).size(), 2u);
    EXPECT_EQ(asked(CloudflareClient::hourlyQuery).size(), 4u);
    EXPECT_FALSE(dashboard->loading());
}

TEST_F(CfDashboardTest, RepliesLandingAfterTheDashboardIsGoneTouchNothing)
{
    fake.holdNext("POST", "graphql");
    auto first = dashboard->refresh();
    auto second = dashboard->refresh();
    auto summing = dashboard->summary(CfPeriod::day);
    ASSERT_TRUE(test::spinUntil([&] { return fake.heldRequests() == 1; }));
    dashboard.reset();
    fake.releaseHeld();
    test::await(std::move(first));
    test::await(std::move(second));
    test::await(std::move(summing));
}

TEST_F(CfDashboardTest, ChoicesRefreshOnlyWhenChangedAndTheSummaryCoversEveryAccount)
{
    const QString linkB = link("tok-b", checkWith("B", {{s("B1"), s("beta.net"), {}, true}}));
    int notices = 0;
    const QObject scope;
    QObject::connect(dashboard.get(), &CfDashboard::changed, &scope, [&] { ++notices; });

    dashboard->setPeriod(CfPeriod::day);
    test::settleEvents();
    EXPECT_EQ(notices, 0);
    EXPECT_TRUE(fake.requests().empty());

    dashboard->setAccount(linkB);
    EXPECT_GE(notices, 1);
    waitIdle();
    ASSERT_EQ(dashboard->cards().size(), 1u);
    EXPECT_EQ(dashboard->cards()[0].zone.id, s("B1"));
    EXPECT_TRUE(dashboard->statsOf(s("B1")));
    EXPECT_FALSE(dashboard->statsOf(s("Z")));

    // Yesterday in hours; five days ago as one UTC day; forty days ago not at all.
    const QDate today = QDate(2023, 11, 14);
    dashboard->setDay(today.addDays(-1));
    waitIdle();
    EXPECT_TRUE(dashboard->statsOf(s("B1"))->hourly);
    EXPECT_EQ(asked(CloudflareClient::hourlyQuery).back()["s"], "2023-11-13T00:00:00.000Z");
    dashboard->setDay(today.addDays(-5));
    waitIdle();
    EXPECT_EQ(asked(CloudflareClient::dailyQuery).back(),
              (OJson{{"z", "B1"}, {"s", "2023-11-09"}, {"e", "2023-11-10"}}));
    const std::size_t sent = fake.requests().size();
    dashboard->setDay(today.addDays(-40));
    waitIdle();
    EXPECT_EQ(fake.requests().size(), sent);
    EXPECT_EQ(dashboard->allows(s("B1")), false);
    // 31 days before 22:13:20 falls inside the 14th of October; the 15th is the first whole day.
    EXPECT_EQ(dashboard->oldestDay(), QDate(2023, 10, 15));

    dashboard->setPeriod(CfPeriod::day);
    EXPECT_FALSE(dashboard->day());
    waitIdle();
    EXPECT_EQ(dashboard->range(), CfRange::of(CfPeriod::day, clock.now()));

    notices = 0;
    fake.routeGraphqlFor(CloudflareClient::dailyQuery.toStdString(), "Y", FakeCloudflare::graphqlError("boom"));
    const std::vector<CfZoneSummary> week = test::await(dashboard->summary(CfPeriod::week));
    EXPECT_EQ(notices, 0);
    ASSERT_EQ(week.size(), 3u);
    EXPECT_EQ(week[0].zone.zone.id, s("Y"));
    EXPECT_EQ(week[0].error->message, s("boom"));
    EXPECT_FALSE(dashboard->errorOf(s("Y"))); // the page's failures stay as they were
    EXPECT_EQ(week[1].zone.zone.id, s("Z"));
    EXPECT_EQ(week[1].stats->requests, 40);
    EXPECT_EQ(week[2].zone.zone.id, s("B1"));
    EXPECT_TRUE(week[2].allowed);
    const std::vector<CfZoneSummary> year = test::await(dashboard->summary(CfPeriod::year));
    ASSERT_EQ(year.size(), 3u);
    EXPECT_FALSE(year[1].allowed);
    EXPECT_FALSE(year[1].stats);
}

TEST(CfFiguresTest, CountsAndBytesInShortForms)
{
    const struct {
        std::int64_t n;
        const char *count;
    } counts[] = {{0, "0"},           {1234, "1,234"},      {9999, "9,999"},       {10000, "1만"},
                  {12345, "1.2만"},   {100000, "10만"},     {1234567, "123만"},    {99999999, "10000만"},
                  {100000000, "1억"}, {250000000, "2.5억"}, {12345678901, "123억"}};
    for (const auto &c : counts)
        EXPECT_EQ(cfCount(c.n), QString::fromUtf8(c.count)) << c.n;
    const std::int64_t tb = 1024LL * 1024 * 1024 * 1024;
    const struct {
        std::int64_t n;
        const char *bytes;
    } sizes[] = {{0, "0 B"},
                 {1023, "1023 B"},
                 {1024, "1 KB"},
                 {1536, "1.5 KB"},
                 {1048576, "1 MB"},
                 {150 * 1048576LL, "150 MB"},
                 {5 * tb * 1024, "5120 TB"}};
    for (const auto &c : sizes)
        EXPECT_EQ(cfBytes(c.n), QString::fromUtf8(c.bytes)) << c.n;
}

} // namespace
} // namespace vt
