#pragma once
// A signed-in app over the fake Cloudflare API and the stand-in connector (tests/standins), with a
// real SQLite file and the fake clock: the parts this machine's tunnel is built from.

#include "app/tunnel/cloudflare_connection.h"
#include "app/tunnel/this_machine_tunnel.h"
#include "data/local/sql_tunnel_store.h"
#include "data/remote/cloudflare_client.h"
#include "data/secure/secret_service_tunnel_token_store.h"
#include "platform/system/bundled_cloudflared.h"
#include "support/app_instance.h"
#include "support/async.h"
#include "support/fake_cloudflare.h"
#include "support/standin_connector.h"

#include <gtest/gtest.h>

namespace vt::test {

class TunnelRig : public ::testing::Test
{
protected:
    // Starts the peers, signs in and builds the tunnel's parts; `tunnel` is left to the test.
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        ASSERT_TRUE(fake.start());
        ASSERT_TRUE(connector.install());
        client = std::make_unique<CloudflareClient>(fake.apiRoot(), std::chrono::milliseconds(2000));
        a = std::make_unique<AppInstance>(service, browser, clock);
        a->signIn();
        recovery = a->createVault();
        a->waitRunning();
        connection = std::make_unique<CloudflareConnection>(*a->items, *client, clock);
        tunnelStore = std::make_unique<SqlTunnelStore>(*a->foundation.database);
        tokens = std::make_unique<SecretServiceTunnelTokenStore>(tokenStorage ? *tokenStorage : *a->storage);
        cloudflared = std::make_unique<BundledCloudflared>(connector.pidFile(), connector.bin());
        AppInstance *app = a.get();
        accountId = [app]() -> std::optional<QString> {
            if (!app->items->account())
                return std::nullopt;
            return app->items->account()->id;
        };
    }
    // Stops the tunnel, then closes the app.
    void TearDown() override
    {
        if (tunnel)
            await(tunnel->stop());
        tearDownRest();
    }
    // What TearDown does after the tunnel's stop, for fixtures with more to close in between.
    void tearDownRest()
    {
        tunnel.reset();
        connection.reset();
        a.reset();
        settleEvents();
    }

    std::unique_ptr<ThisMachineTunnel> makeTunnel(ThisMachineTunnel::DeviceIdSource deviceId, const QString &host)
    {
        return std::make_unique<ThisMachineTunnel>(accountId, *client, *cloudflared, *connection, std::move(deviceId), host,
                                               *tunnelStore, *tokens, clock);
    }

    LocalAccountService service;
    FakeBrowser browser;
    FakeClock clock;
    FakeCloudflare fake;
    StandInConnector connector{QString::fromUtf8(VT_CLOUDFLARED_STANDIN)};
    std::unique_ptr<CloudflareClient> client;
    std::unique_ptr<AppInstance> a;
    std::optional<RecoveryKey> recovery; // a's, for a second instance of the same account
    AccountIdSource accountId;
    std::unique_ptr<CloudflareConnection> connection;
    std::unique_ptr<SqlTunnelStore> tunnelStore;
    // Where the run token lives: the app's memory storage unless a test sets another before SetUp.
    SecureStorage *tokenStorage = nullptr;
    std::unique_ptr<SecretServiceTunnelTokenStore> tokens;
    std::unique_ptr<BundledCloudflared> cloudflared;
    std::unique_ptr<ThisMachineTunnel> tunnel;
};

} // namespace vt::test
