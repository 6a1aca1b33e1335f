/*
 * Exercises the vault client and the devices client, which share one fixture and one api. The
 * lifecycle test walks a single vault on the fixture's service from creation to reset, so its
 * steps depend on their order. Canned answers cover what that walk does not reach: error codes
 * that look alike, records with absent fields and device lists spread over pages.
 */
#include "data/remote/term_vault_client.h"

#include "account_service_fixture.h"
#include "data/remote/term_devices_client.h"
#include "domain/models/api_failure.h"

namespace vt {
namespace {

using test::CannedAnswer;

class TermVaultClientTest : public test::AccountServiceFixture
{
protected:
    void SetUp() override
    {
        AccountServiceFixture::SetUp();
        vault = std::make_unique<TermVaultClient>(*api);
        devices = std::make_unique<TermDevicesClient>(*api);
    }

    std::unique_ptr<TermVaultClient> vault;
    std::unique_ptr<TermDevicesClient> devices;
};

TEST_F(TermVaultClientTest, VaultRecordLifecycleOnTheService)
{
    EXPECT_FALSE(test::await(vault->current()));

    const VaultRecord created = test::await(vault->create(QStringLiteral("sealed-1"), 1));
    EXPECT_EQ(only("POST", "/api/vault").body, R"({"wrapped_vault_key":"sealed-1","crypto_version":1})");
    EXPECT_EQ(created.wrappedVaultKey, QStringLiteral("sealed-1"));
    EXPECT_EQ(created.recoveryKeyVersion, 1);
    // The service's record carries the output usage; the minimal record further down lacks it and
    // reads as unknown.
    EXPECT_TRUE(created.outputUsageKnown);
    EXPECT_EQ(test::await(vault->current()), created);

    const VaultRecord kept = test::await(vault->changeRetention(30));
    EXPECT_EQ(only("PATCH", "/api/vault").body, R"({"log_retention_days":30})");
    EXPECT_EQ(kept.logRetentionDays, 30);

    // The caller passes the version it last saw and gets the new one back, 1 becoming 2. Passing 1
    // again below is refused, so a key changed in between is not overwritten unnoticed.
    EXPECT_EQ(test::await(vault->changeRecoveryKey(QStringLiteral("sealed-2"), 1)), 2);
    EXPECT_EQ(only("PUT", "/api/vault/recovery-key").body,
              R"({"wrapped_vault_key":"sealed-2","recovery_key_version":1})");
    try {
        test::await(vault->changeRecoveryKey(QStringLiteral("sealed-3"), 1));
        FAIL() << "a stale version was accepted";
    } catch (const ApiFailure &f) {
        EXPECT_EQ(f.error, QStringLiteral("RECOVERY_KEY_CHANGED"));
    }

    test::await(vault->markOpenedHere());
    EXPECT_EQ(only("POST", "/api/devices/current/vault-opened").body, "");

    EXPECT_THROW(test::await(vault->reset(QStringLiteral("someone@else"))), ApiFailure);
    test::await(vault->reset(QStringLiteral("dev@velmar.local")));
    // Two resets were posted, the refused one first, so the accepted one is the last on record.
    EXPECT_EQ(service.requestsTo("POST", "/api/vault/reset").back().body, R"({"confirm_email":"dev@velmar.local"})");
    EXPECT_FALSE(test::await(vault->current()));
}

TEST_F(TermVaultClientTest, OnlyVaultNotFoundReadsAsNoVault)
{
    // The error code decides, not the status: VAULT_NOT_FOUND means no vault even with a 409,
    // while a 404 with another code still throws.
    service.answerNext("GET", "/api/vault", CannedAnswer{409, R"({"error":"VAULT_NOT_FOUND"})"});
    EXPECT_FALSE(test::await(vault->current()));
    service.answerNext("GET", "/api/vault", CannedAnswer{404, R"({"error":"NOT_FOUND"})"});
    try {
        test::await(vault->current());
        FAIL() << "another 404 was taken for no vault";
    } catch (const ApiFailure &f) {
        EXPECT_EQ(f.status, 404);
        EXPECT_EQ(f.error, QStringLiteral("NOT_FOUND"));
    }
}

TEST_F(TermVaultClientTest, RecordReadingFillsDefaultsAndRefusesMissingKeys)
{
    // Only the four fields given here are present. The version 2.9 is cut to 2, and the rest take
    // their defaults: 365 days, a total of 0 and a limit of 10 × 1024³.
    const VaultRecord minimal = VaultRecord::fromJson(
        parseJson(QByteArray(R"({"id":"v1","wrapped_vault_key":"w","recovery_key_version":2.9,"crypto_version":1})")));
    EXPECT_EQ(minimal.recoveryKeyVersion, 2);
    EXPECT_EQ(minimal.logRetentionDays, 365);
    EXPECT_EQ(minimal.outputTotalSize, 0);
    EXPECT_EQ(minimal.outputLimit, 10737418240);
    EXPECT_FALSE(minimal.outputUsageKnown);
    // One fault per body: no id, a version sent as a string, no crypto_version. None of these
    // falls back to a default.
    for (const char *bad : {R"({"wrapped_vault_key":"w","recovery_key_version":1,"crypto_version":1})",
                            R"({"id":"v1","wrapped_vault_key":"w","recovery_key_version":"1","crypto_version":1})",
                            R"({"id":"v1","wrapped_vault_key":"w","recovery_key_version":1})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(VaultRecord::fromJson(parseJson(QByteArray(bad))), JsonReadError);
    }
}

TEST_F(TermVaultClientTest, DeviceListFollowsCursorsForAtMostTenPages)
{
    // Eleven pages of one device each: the eleventh is never asked for.
    Json page = Json::object();
    for (int i = 0; i < 11; ++i) {
        const std::string id = "d/" + std::to_string(i);
        Json items = Json::array();
        // "yes" is not a boolean and must read as false. Both branches are wrapped in Json because
        // the conditional needs one common type.
        items.push_back(
            {{"id", id}, {"last_seen_at", "2024-05-01T09:30:00.000Z"}, {"current", i == 0 ? Json(true) : Json("yes")}});
        // Pages 0 to 9 carry the cursors "c 0" to "c 9". The tenth page therefore still points
        // onward, and what ends the list is the client's own page limit, not a missing cursor.
        const std::string next = i < 10 ? R"(,"next":"c )" + std::to_string(i) + "\"" : "";
        service.answerNext("GET", "/api/devices", CannedAnswer{200, R"({"items":)" + items.dump() + next + "}"});
    }
    const auto rows = test::await(devices->list());
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_TRUE(rows[0].current);
    EXPECT_FALSE(rows[1].current);
    // The rows name neither platform nor name: the first reads as an empty string, the second as
    // no value.
    EXPECT_EQ(rows[3].platform, QString());
    EXPECT_FALSE(rows[3].name);
    const auto seen = service.requestsTo("GET", "/api/devices");
    ASSERT_EQ(seen.size(), 10u);
    EXPECT_EQ(seen[0].target, "/api/devices");
    EXPECT_EQ(seen[1].target, "/api/devices?after=c%200");
}

TEST_F(TermVaultClientTest, DeviceListEndsOnNullNextAndFailsOnABadRow)
{
    service.answerNext("GET", "/api/devices", CannedAnswer{200, R"({"items":[],"next":null})"});
    EXPECT_TRUE(test::await(devices->list()).empty());

    for (const char *row :
         {R"({"last_seen_at":"2024-05-01T09:30:00Z"})", R"({"id":"d1"})", R"({"id":"d1","last_seen_at":"yesterday"})",
          R"({"id":"d1","last_seen_at":"2024-05-01T09:30:00Z","app_version":3})"}) {
        SCOPED_TRACE(row);
        // The first page is good and leads to the bad one. The list must throw rather than return
        // the row it already has.
        service.answerNext(
            "GET", "/api/devices",
            CannedAnswer{200,
                         std::string(R"({"items":[{"id":"ok","last_seen_at":"2024-05-01T09:30:00Z"}],"next":"n"})")});
        service.answerNext("GET", "/api/devices", CannedAnswer{200, std::string(R"({"items":[)") + row + "]}"});
        EXPECT_THROW(test::await(devices->list()), JsonReadError);
    }
}

TEST_F(TermVaultClientTest, TheRealServiceListsThisDeviceAndRevokesByEncodedId)
{
    // Marking the vault as opened first is what gives this device's row its vaultOpenedAt.
    test::await(vault->markOpenedHere());
    const auto rows = test::await(devices->list());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, test::kFixtureDevice);
    EXPECT_TRUE(rows[0].current);
    EXPECT_EQ(rows[0].platform, QStringLiteral("linux"));
    EXPECT_TRUE(rows[0].vaultOpenedAt);

    EXPECT_THROW(test::await(devices->revoke(QStringLiteral("a b/c"))), ApiFailure);
    // The service refuses the unknown id, but the request is still recorded. Gathering by method
    // alone also shows that no other DELETE went out.
    std::vector<std::string> deletes;
    for (const auto &r : service.requests())
        if (r.method == "DELETE")
            deletes.push_back(r.target);
    EXPECT_EQ(deletes, std::vector<std::string>{"/api/devices/a%20b%2Fc"});
}

} // namespace
} // namespace vt
