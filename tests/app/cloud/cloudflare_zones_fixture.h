#pragma once
// A signed-in app (item sync and the work log on the local account service) with one linked
// Cloudflare account on the fake Cloudflare API, and the zone book over them.

#include "app/cloud/cf_zone_book.h"
#include "app/tunnel/cloudflare_connection.h"
#include "data/remote/cloudflare_client.h"
#include "support/app_instance.h"
#include "support/async.h"
#include "support/fake_cloudflare.h"
#include "support/pinned_zone.h"

#include <QTest>

#include <algorithm>

namespace vt::test {

class CloudflareZonesFixture : public ::testing::Test
{
protected:
    using OJson = FakeCloudflare::Json;

    static QString s(const char *utf8) { return QString::fromUtf8(utf8); }

    // A usable check of account `accountId` with these zones.
    static CfCheck checkWith(const char *accountId, std::vector<CfZone> zones)
    {
        const CfAccount account{s(accountId), s(accountId) + s(" Inc")};
        for (CfZone &zone : zones)
            zone.account = account;
        return CfCheck{CfTokenStatus::active,
                       {account},
                       account,
                       std::move(zones),
                       {{CfPermission::zoneRead, true}, {CfPermission::dns, true}}};
    }

    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        ASSERT_TRUE(fake.start());
        client = std::make_unique<CloudflareClient>(fake.apiRoot(), std::chrono::milliseconds(2000));
        app = std::make_unique<AppInstance>(service, browser, clock);
        app->signIn();
        recovery = app->createVault();
        app->waitRunning();
        connection = std::make_unique<CloudflareConnection>(*app->items, *client, clock);
        zones = std::make_unique<CfZoneBook>(*connection, *client, *app->logs, clock);
        // Listed out of order on purpose: the book sorts active zones first, then by name.
        linkA = link("tok-a", checkWith("A", {{s("Z0"), s("example.com"), {}, false},
                                              {s("Z"), s("example.com"), {}, true},
                                              {s("Y"), s("alpha.org"), {}, true}}));
    }
    void TearDown() override
    {
        zones.reset();
        connection.reset();
        app.reset();
    }

    QString link(const char *token, CfCheck check)
    {
        const std::optional<QString> id = await(connection->connect(s(token), std::move(check)));
        EXPECT_TRUE(id);
        return id.value_or(QString());
    }
    CfZoneTarget target(const char *zoneId) const
    {
        for (const CfZoneTarget &t : zones->zones()) {
            if (t.zone.id == s(zoneId))
                return t;
        }
        ADD_FAILURE() << "no zone " << zoneId;
        return {};
    }
    // The analytics a dashboard reads: the security level of each zone (Z under attack), a free
    // plan's limits (hours for 3 days, days for 31), two hourly buckets and one daily on `day`.
    void serveAnalytics(std::initializer_list<const char *> zoneIds, const char *day)
    {
        for (const char *zone : zoneIds) {
            fake.route("GET", std::string("zones/") + zone + "/settings/security_level",
                       FakeCloudflare::ok(OJson{{"value", zone == std::string("Z") ? "under_attack" : "medium"}}));
        }
        constexpr long long day1 = 86400;
        fake.routeGraphql(CloudflareClient::limitsQuery.toStdString(),
                          FakeCloudflare::analyticsLimits(3 * day1, 3 * day1, 365 * day1, 31 * day1));
        fake.routeGraphql(
            CloudflareClient::hourlyQuery.toStdString(),
            FakeCloudflare::requestGroups(true, {{"2023-11-14T21:00:00Z", 5}, {"2023-11-14T22:00:00Z", 7}}));
        fake.routeGraphql(CloudflareClient::dailyQuery.toStdString(), FakeCloudflare::requestGroups(false, {{day, 40}}));
    }
    // Reads that screens started still run to their end; lets them land before the books go.
    void letRequestsLand()
    {
        for (std::size_t seen = fake.requests().size(), quiet = 0; quiet < 4; ++quiet) {
            QTest::qWait(30);
            drainEvents();
            if (fake.requests().size() != seen) {
                seen = fake.requests().size();
                quiet = 0;
            }
        }
    }
    // The work log's entries of one type, newest first, as the service keeps them.
    std::vector<WorkLogEvent> logged(WorkLogType type)
    {
        await(app->logs->syncNow());
        std::vector<WorkLogEvent> out = await(app->logs->events(100)).events;
        std::erase_if(out, [type](const WorkLogEvent &e) { return e.type != type; });
        return out;
    }

    // Analytics days and hours are local: UTC, whatever the machine's zone; a case may pin another.
    PinnedZone utc{"UTC"};
    LocalAccountService service;
    FakeBrowser browser;
    FakeClock clock;
    FakeCloudflare fake;
    std::unique_ptr<CloudflareClient> client;
    std::optional<RecoveryKey> recovery;
    std::unique_ptr<AppInstance> app;
    std::unique_ptr<CloudflareConnection> connection;
    std::unique_ptr<CfZoneBook> zones;
    QString linkA;
};

} // namespace vt::test
