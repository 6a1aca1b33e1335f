/*
 * Starts the account service, points the login and the API client at its origin, and stores a
 * session that the service itself issued, so a derived test begins with tokens and without a
 * browser step. Login and client are built on the same clock, and a test can reach the service,
 * the store and the clock to steer or inspect what the client does.
 */
#pragma once
// A signed-in API client against the local account service on 127.0.0.1, for the endpoint tests.

#include "data/remote/oauth_login.h"
#include "data/remote/velmar_api_client.h"
#include "domain/ports/session_store.h"
#include "support/async.h"
#include "support/fake_browser.h"
#include "support/fake_clock.h"
#include "support/local_account_service.h"

#include <gtest/gtest.h>

#include <memory>

namespace vt::test {

inline const QString kFixtureDevice = QStringLiteral("6f1c2a4e-8d3b-4c5a-9e7f-0a1b2c3d4e5f");

class AccountServiceFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes first because everything below is built from the origin; when it fails, the test
        // body is not run.
        ASSERT_TRUE(service.start());
        const QString origin = QString::fromStdString(service.origin());
        OAuthConfig config{QUrl(origin), QUrl(origin), origin + QStringLiteral("/api")};
        login = std::make_unique<OAuthLogin>(config, browser, clock);
        api = std::make_unique<VelmarApiClient>(QUrl(origin + QStringLiteral("/api")),
                                                     QStringLiteral("dev box"), *login, store, clock);
        const auto t = service.signInDirectly();
        test::await(store.write(
            Session{QString::fromStdString(t.access), QString::fromStdString(t.refresh),
                    Account{QStringLiteral("acct-0001"), QStringLiteral("dev@velmar.local"), std::nullopt}}));
    }

    // The one request seen for `method path`; fails the test when there is not exactly one.
    RecordedRequest only(const std::string &method, const std::string &path)
    {
        const auto seen = service.requestsTo(method, path);
        EXPECT_EQ(seen.size(), 1u) << method << ' ' << path;
        return seen.empty() ? RecordedRequest{} : seen.back();
    }

    // Members are destroyed in reverse order, so the client goes before the login it was given,
    // and both go before the browser, clock and store declared above them.
    LocalAccountService service;
    FakeBrowser browser;
    FakeClock clock;
    InMemorySessionStore store{std::nullopt, kFixtureDevice};
    std::unique_ptr<OAuthLogin> login;
    std::unique_ptr<VelmarApiClient> api;
};

} // namespace vt::test
