// The Cloudflare connection over a signed-in app (item sync on the local account service) and the
// fake Cloudflare API.
#include "app/tunnel/cloudflare_connection.h"

#include "data/remote/cloudflare_client.h"
#include "domain/rules/identifiers.h"
#include "support/app_instance.h"
#include "support/fake_cloudflare.h"

namespace vt::cloudflare_connection_test {
namespace {

using test::FakeCloudflare;
using OJson = FakeCloudflare::Json;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Builds a passing check without asking the fake API. The account stands both in the list and as
// the chosen one, the single zone is active, and cache purge stays nullopt, which means not known
// rather than refused. One zone is enough to tell this check from a fresh answer of
// routeGoodToken, which lists two.
CfCheck usableCheck(const char *accountId, const char *accountName)
{
    const CfAccount account{s(accountId), s(accountName)};
    return CfCheck{CfTokenStatus::active,
                   {account},
                   account,
                   {CfZone{s("Z"), s("a.com"), account, true}},
                   {{CfPermission::zoneRead, true}, {CfPermission::cachePurge, std::nullopt}}};
}

// Nothing is signed in and no connection exists after SetUp. A test calls startSignedIn before
// cf(), which dereferences the pointer as it is. The apps are built over service, browser and
// clock, so those three are declared first and outlive them.
class CloudflareConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        ASSERT_TRUE(fake.start());
        client = std::make_unique<CloudflareClient>(fake.apiRoot(), std::chrono::milliseconds(2000));
        a = newApp();
    }
    void TearDown() override
    {
        // Connections go before the apps, since each was built over the item store of one. A reset
        // of an empty pointer does nothing, so tests without a second machine pass through here
        // too.
        connectionB.reset();
        connection.reset();
        b.reset();
        a.reset();
    }

    std::unique_ptr<test::AppInstance> newApp() { return std::make_unique<test::AppInstance>(service, browser, clock); }
    // The order matters: a vault needs the signed-in account, and the connection is built only
    // once the app is running. The recovery key is kept so that a second app can open the same
    // vault.
    void startSignedIn()
    {
        a->signIn();
        recovery = a->createVault();
        a->waitRunning();
        connection = std::make_unique<CloudflareConnection>(*a->items, *client, clock);
    }
    CloudflareConnection &cf() { return *connection; }
    // Reads the saved item itself, past the connection's own view of it. The lookup is
    // dereferenced unchecked, so the id has to name a known item; one without data gives a null
    // Json.
    Json stored(const QString &id) { return a->items->item(id)->data.value_or(Json()); }

    // A token that can do everything on account A, whose active zone is Z.
    void routeGoodToken()
    {
        fake.route("GET", "user/tokens/verify", FakeCloudflare::ok(OJson{{"id", "t"}, {"status", "active"}}));
        fake.route("GET", "accounts", FakeCloudflare::ok(OJson::array({{{"id", "A"}, {"name", "Acme"}}})));
        // The pending zone comes first on purpose. The probes below are routed for Z alone, so a
        // check that simply took the first zone would ask for Z0 and miss them.
        fake.route("GET", "zones",
                   FakeCloudflare::ok(OJson::array(
                       {{{"id", "Z0"}, {"name", "a.com"}, {"status", "pending"}, {"account", {{"id", "A"}}}},
                        {{"id", "Z"}, {"name", "b.com"}, {"status", "active"}, {"account", {{"id", "A"}}}}})));
        fake.route("GET", "accounts/A/cfd_tunnel", FakeCloudflare::ok(OJson::array()));
        fake.route("GET", "zones/Z/dns_records", FakeCloudflare::ok(OJson::array()));
        fake.route("GET", "zones/Z/settings/security_level", FakeCloudflare::ok(OJson{{"value", "medium"}}));
        // This one refusal gives the check a permission that is false, next to those that are true
        // and the one that is unknown.
        fake.route("GET", "zones/Z/firewall/access_rules/rules", FakeCloudflare::failure(403, 9109, "no"));
        fake.route("POST", "graphql", FakeCloudflare::graphqlData(OJson{{"viewer", {{"zones", OJson::array()}}}}));
    }

    test::LocalAccountService service;
    test::FakeBrowser browser;
    test::FakeClock clock;
    FakeCloudflare fake;
    std::unique_ptr<CloudflareClient> client;
    std::optional<RecoveryKey> recovery;
    std::unique_ptr<test::AppInstance> a;
    std::unique_ptr<test::AppInstance> b;
    std::unique_ptr<CloudflareConnection> connection;
    std::unique_ptr<CloudflareConnection> connectionB;
};

TEST_F(CloudflareConnectionTest, TheTokenCheckAsksInOrderAndKeepsTheResult)
{
    startSignedIn();
    routeGoodToken();
    int notices = 0;
    const QObject scope; // the count lives only as long as the test body
    // The scope object is the connection's context, so the lambda is disconnected when the body
    // ends. TearDown destroys the connection later, and a signal sent then would otherwise write
    // to a counter that is gone.
    QObject::connect(&cf(), &CloudflareConnection::changed, &scope, [&] { ++notices; });
    // The token is trimmed before anything else happens. Three spaces leave nothing, so the call
    // returns nullopt with no notice and no request.
    EXPECT_FALSE(test::await(cf().check(s("   "), std::nullopt)));
    EXPECT_EQ(notices, 0);
    EXPECT_TRUE(fake.requests().empty());

    const std::optional<CfCheck> check = test::await(cf().check(s("  tok  "), std::nullopt));
    ASSERT_TRUE(check);
    // Each step needs the one before it: the account list yields A, A filters the zones, and the
    // active zone Z names the paths of the probes. The first two probes ask for a single row,
    // because only the right to read is being tested.
    EXPECT_EQ(fake.seen(), (std::vector<std::string>{
                               "GET user/tokens/verify",
                               "GET accounts?per_page=50&page=1",
                               "GET zones?account.id=A&per_page=50&page=1",
                               "GET accounts/A/cfd_tunnel?per_page=1&is_deleted=false",
                               "GET zones/Z/dns_records?per_page=1",
                               "GET zones/Z/settings/security_level",
                               "GET zones/Z/firewall/access_rules/rules?per_page=5",
                               "POST graphql",
                           }));
    EXPECT_EQ(OJson::parse(fake.requestsTo("POST", "graphql").at(0).body)["query"],
              CloudflareClient::probeQuery.toStdString());
    EXPECT_EQ(fake.requests().front().header("authorization"), "Bearer tok");
    EXPECT_EQ(check->account, (CfAccount{s("A"), s("Acme")}));
    // The pending zone is kept in the result although no probe was sent to it.
    EXPECT_EQ(check->zones.size(), 2u);
    using P = CfPermission;
    // An empty list still proves a right, so tunnel, dns and analytics are true. The 403 on the
    // access rules makes firewall false without ending the check. Nothing in the request list
    // above tries a purge, hence nullopt.
    EXPECT_EQ(check->permissions, (std::map<P, std::optional<bool>>{{P::tunnel, true},
                                                                    {P::dns, true},
                                                                    {P::zoneRead, true},
                                                                    {P::zoneSettings, true},
                                                                    {P::cachePurge, std::nullopt},
                                                                    {P::firewall, false},
                                                                    {P::analytics, true}}));
    EXPECT_TRUE(check->usable());
    EXPECT_EQ(cf().lastCheck(), check);
    EXPECT_FALSE(cf().checking());
    EXPECT_EQ(notices, 2); // started, ended
}

TEST_F(CloudflareConnectionTest, RechecksKeepTheirResultAndTimePerLink)
{
    startSignedIn();
    routeGoodToken();
    // The fake clock moves only when told to, so times can be compared for equality.
    const Instant connectedAt = clock.now();
    const QString id = *test::await(cf().connect(s("tok"), usableCheck("A", "Acme")));
    EXPECT_EQ(cf().checkedAtOf(id), connectedAt);
    // An id without a link gives nullopt, and as the verify count below shows, it costs no
    // request.
    EXPECT_FALSE(test::await(cf().recheck(s("unknown"))));

    clock.advance(std::chrono::minutes(5));
    test::await(cf().recheckAll());
    EXPECT_EQ(cf().checkedAtOf(id), clock.now());
    ASSERT_TRUE(cf().checkOf(id));
    EXPECT_EQ(cf().checkOf(id)->zones.size(), 2u); // the fresh answer, not the check it was connected with
    EXPECT_EQ(cf().lastCheck(), cf().checkOf(id));
    // The one verify request belongs to recheckAll. Connecting relied on the check it was handed,
    // and the recheck of an unknown id had no token to verify.
    EXPECT_EQ(fake.requestsTo("GET", "user/tokens/verify").size(), 1u);
    EXPECT_FALSE(cf().checkOf(std::nullopt));
}

TEST_F(CloudflareConnectionTest, AccountsAreChosenOrTakenFromTheZonesOwners)
{
    startSignedIn();
    routeGoodToken();
    // B comes without a name and is still counted as an account.
    fake.route("GET", "accounts", FakeCloudflare::ok(OJson::array({{{"id", "A"}, {"name", "Acme"}}, {{"id", "B"}}})));
    const auto undecided = test::await(cf().check(s("tok"), std::nullopt));
    ASSERT_TRUE(undecided);
    EXPECT_EQ(undecided->accounts.size(), 2u);
    // With two accounts and no choice the check stops early. It is a result and not a failure, but
    // zones and permissions stay empty because both depend on the account.
    EXPECT_FALSE(undecided->account);
    EXPECT_TRUE(undecided->zones.empty());
    EXPECT_TRUE(undecided->permissions.empty());
    EXPECT_FALSE(undecided->usable());
    // The same answers with A named by the caller run through to the end.
    const auto settled = test::await(cf().check(s("tok"), s("A")));
    ASSERT_TRUE(settled);
    EXPECT_TRUE(settled->usable());

    // No account listed: the owners of the zones, the later name of one account winning.
    fake.route("GET", "accounts", FakeCloudflare::ok(OJson::array()));
    fake.route("GET", "zones",
               FakeCloudflare::ok(
                   OJson::array({{{"id", "Z"}, {"status", "active"}, {"account", {{"id", "A"}, {"name", "old"}}}},
                                 {{"id", "Z1"}, {"status", "active"}},
                                 {{"id", "Z2"}, {"status", "active"}, {"account", {{"id", "A"}, {"name", "Acme"}}}}})));
    // Traced: Z gives A the name "old", Z1 has no owner and adds nothing, and Z2 renames A to
    // "Acme". One account is left, so it is chosen without a question and the check is usable.
    const auto owners = test::await(cf().check(s("tok"), std::nullopt));
    ASSERT_TRUE(owners);
    EXPECT_EQ(owners->accounts, (std::vector<CfAccount>{{s("A"), s("Acme")}}));
    EXPECT_TRUE(owners->usable());
    // A refused zone list while looking for owners means that no account was found. The check
    // still returns a value, unlike the refusals of the account list in the next test.
    fake.route("GET", "zones", FakeCloudflare::failure(403, 9109, "no"));
    const auto none = test::await(cf().check(s("tok"), std::nullopt));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->accounts.empty());
    EXPECT_FALSE(none->account);
}

TEST_F(CloudflareConnectionTest, RefusalsEndTheCheckWithAFailure)
{
    startSignedIn();
    routeGoodToken();
    // The kind follows the content of the answer as well as its status. A 403 with code 1000 is
    // unauthorized, a 200 that carries HTML instead of JSON counts as offline, and a 500 with an
    // error body is other.
    const struct {
        const char *name;
        test::CannedAnswer accounts;
        CloudflareFailureKind kind;
    } cases[] = {
        {"unauthorized", FakeCloudflare::failure(403, 1000, "Invalid API Token"), CloudflareFailureKind::unauthorized},
        {"offline", FakeCloudflare::raw(200, "<html>", "text/html"), CloudflareFailureKind::offline},
        {"other", FakeCloudflare::failure(500, 1, "down"), CloudflareFailureKind::other},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The canned answer serves one request, after which the standing route applies again, so
        // the cases do not affect each other.
        fake.answerNext("GET", "accounts", c.accounts);
        // A failed check returns nullopt and leaves its reason in failure(). The checking flag has
        // to fall on this path as well.
        EXPECT_FALSE(test::await(cf().check(s("tok"), std::nullopt)));
        ASSERT_TRUE(cf().failure());
        EXPECT_EQ(cf().failure()->kind, c.kind);
        EXPECT_FALSE(cf().checking());
    }
    cf().clearDraft();
    EXPECT_FALSE(cf().failure());
}

TEST_F(CloudflareConnectionTest, LinksAreSavedWithTheDerivedIdFirstAndKeepWhatBelongsToTheZones)
{
    // Stopped: nothing is saved.
    connection = std::make_unique<CloudflareConnection>(*a->items, *client, clock);
    EXPECT_FALSE(test::await(cf().connect(s("tok"), usableCheck("A", "Acme"))));
    // Dropped first because startSignedIn builds its connection before the assignment frees the
    // old one, and two of them would briefly listen to the same items.
    connection.reset();

    startSignedIn();
    int notices = 0;
    const QObject scope; // the count lives only as long as the test body
    QObject::connect(&cf(), &CloudflareConnection::changed, &scope, [&] { ++notices; });
    EXPECT_FALSE(test::await(cf().connect(s("  "), usableCheck("A", "Acme"))));
    EXPECT_EQ(notices, 0);
    // A check without zones is not usable, so connect refuses it even with a good token.
    CfCheck notUsable = usableCheck("A", "Acme");
    notUsable.zones.clear();
    EXPECT_FALSE(test::await(cf().connect(s("tok"), notUsable)));

    const auto first = test::await(cf().connect(s("  tok-a  "), usableCheck("A", "Acme")));
    ASSERT_TRUE(first);
    // The first link takes an id computed from the signed-in account alone, so it can be
    // predicted. It also becomes the tunnel link.
    EXPECT_EQ(*first, derivedUuid(test::kAppAccount));
    EXPECT_EQ(stored(*first)["api_token"], "tok-a");
    EXPECT_EQ(stored(*first)["tunnel"], true);
    EXPECT_EQ(stored(*first)["checked_at"], clock.now().toIso().toStdString());
    const auto second = test::await(cf().connect(s("tok-b"), usableCheck("B", "Beta")));
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);
    EXPECT_EQ(second->size(), 36);
    // Later links get a random UUID. In its 36 characters, index 14 follows eight digits, a dash,
    // four digits and a dash, and holds the version, 4.
    EXPECT_EQ(second->at(14), QLatin1Char('4'));
    EXPECT_EQ(stored(*second)["tunnel"], false);
    EXPECT_EQ(cf().link()->id, *first);
    EXPECT_TRUE(cf().checkOf(*second));
    EXPECT_GT(notices, 0);

    // A new token for a linked account keeps the link's id, name, tunnel flag and saved levels.
    test::await(cf().rename(*first, s("  Mine ")));
    // Z keeps its saved level. Y is saved and then cleared with nullopt, so the item compared
    // below must not mention Y at all.
    test::await(cf().setSecurityBefore(*first, s("Z"), s("high")));
    test::await(cf().setSecurityBefore(*first, s("Y"), s("low")));
    test::await(cf().setSecurityBefore(*first, s("Y"), std::nullopt));
    // Account A is already linked, so connect replaces the token in place and returns the old id
    // instead of making a third link.
    const auto replaced = test::await(cf().connect(s("tok-a2"), usableCheck("A", "Acme")));
    EXPECT_EQ(replaced, first);
    // The whole item is compared, so a lost field fails the test just as a stray one does.
    EXPECT_EQ(dumpJson(stored(*first)), dumpJson(Json{{"api_token", "tok-a2"},
                                                      {"account_id", "A"},
                                                      {"account_name", "Acme"},
                                                      {"name", "Mine"},
                                                      {"tunnel", true},
                                                      {"checked_at", clock.now().toIso().toStdString()},
                                                      {"security_before", {{"Z", "high"}}}}));
    // A blank name removes the person's own one, and the shown name falls back to the account's.
    test::await(cf().rename(*first, s("   ")));
    EXPECT_EQ(cf().link()->shownName(), s("Acme"));
}

TEST_F(CloudflareConnectionTest, TheTunnelLinkMovesWhenItGoesAndCanBeSetAside)
{
    startSignedIn();
    const QString t = *test::await(cf().connect(s("t1"), usableCheck("A", "Zed")));
    const QString c = *test::await(cf().connect(s("t2"), usableCheck("C", "Cee")));
    const QString b2 = *test::await(cf().connect(s("t3"), usableCheck("B", "Bee")));
    std::vector<QString> order;
    for (const CloudflareLink &l : cf().links())
        order.push_back(l.id);
    // The tunnel link leads although "Zed" sorts last. The others follow by name, so "Bee" stands
    // before "Cee" even though it was linked after it.
    EXPECT_EQ(order, (std::vector<QString>{t, b2, c}));

    test::await(cf().disconnect(t));
    // Either the item has gone or a deleted marker is left; both count as disconnected.
    EXPECT_TRUE(!a->items->item(t) || a->items->item(t)->deleted);
    // The flag passes to the first remaining link in list order and is saved in its item.
    EXPECT_EQ(stored(b2)["tunnel"], true);
    EXPECT_EQ(stored(c)["tunnel"], false);
    EXPECT_EQ(cf().link()->id, b2);

    // An id that matches no link clears the flag everywhere. link() then still answers, with the
    // first link in the list.
    test::await(cf().setTunnel(s("unknown")));
    for (const CloudflareLink &l : cf().links())
        EXPECT_FALSE(l.tunnel);
    EXPECT_EQ(cf().link()->id, b2); // "Bee" sorts first
    test::await(cf().setTunnel(c));
    EXPECT_EQ(cf().link()->id, c);
    EXPECT_EQ(stored(b2)["tunnel"], false);
}

TEST_F(CloudflareConnectionTest, RebuildsNotifyOnlyForLinkChangesAndOldItemsDefaultToTheDerivedId)
{
    startSignedIn();
    int notices = 0;
    const QObject scope; // the count lives only as long as the test body
    QObject::connect(&cf(), &CloudflareConnection::changed, &scope, [&] { ++notices; });
    // A change to an item of another kind rebuilds the links to the same list, so nobody is told.
    test::await(a->items->save(ItemKind::secretSet, s("s1"), Json{{"name", "x"}, {"values", Json::object()}}));
    EXPECT_EQ(notices, 0);

    const QString derived = derivedUuid(test::kAppAccount);
    // These items are saved past connect and carry no tunnel field, so the default has to be
    // worked out on reading.
    test::await(a->items->save(ItemKind::cloudflare, s("other"), Json{{"api_token", "t"}, {"account_id", "B"}}));
    test::await(a->items->save(ItemKind::cloudflare, derived, Json{{"api_token", "t"}, {"account_id", "A"}}));
    test::await(a->items->save(ItemKind::cloudflare, s("bad"), Json{{"api_token", ""}, {"account_id", "C"}}));
    EXPECT_EQ(cf().links().size(), 2u);
    // The item with the derived id is the tunnel link by default, even though the other was saved
    // before it.
    EXPECT_EQ(cf().link()->id, derived);
    EXPECT_FALSE(cf().links().back().tunnel);
    // One notice for each usable item. The third has an empty token, is left out of the links, and
    // so changes nothing.
    EXPECT_EQ(notices, 2);
}

TEST_F(CloudflareConnectionTest, ALinkMadeOnOneMachineReachesTheOther)
{
    startSignedIn();
    b = newApp();
    b->signIn();
    // The second app opens the vault made by the first instead of creating one. Both use the same
    // account service, which is the path the link takes.
    ASSERT_TRUE(test::await(b->vault->openWithRecovery(*recovery)));
    b->waitRunning();
    connectionB = std::make_unique<CloudflareConnection>(*b->items, *client, clock);
    const QString id = *test::await(cf().connect(s("tok"), usableCheck("A", "Acme")));
    // The item arrives through sync some time after connect has returned on the first machine, so
    // the test waits for it.
    ASSERT_TRUE(test::spinUntil([&] { return connectionB->links().size() == 1; }));
    EXPECT_EQ(connectionB->links().front().id, id);
    EXPECT_TRUE(connectionB->links().front().tunnel);
    EXPECT_EQ(connectionB->links().front().apiToken, s("tok"));
}

} // namespace
} // namespace vt::cloudflare_connection_test
