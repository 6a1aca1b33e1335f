#pragma once
// A signed-in app (item sync and the work log on the local account service) with one linked
// Cloudflare account on the fake Cloudflare API, and the zone book over them.

#include "app/cloud/cf_zone_book.h"
#include "app/tunnel/cloudflare_connection.h"
#include "data/remote/cloudflare_client.h"
#include "support/app_instance.h"
#include "support/fake_cloudflare.h"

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
    // The work log's entries of one type, newest first, as the service keeps them.
    std::vector<WorkLogEvent> logged(WorkLogType type)
    {
        await(app->logs->syncNow());
        std::vector<WorkLogEvent> out = await(app->logs->events(100)).events;
        std::erase_if(out, [type](const WorkLogEvent &e) { return e.type != type; });
        return out;
    }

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
