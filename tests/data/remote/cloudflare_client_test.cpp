// The Cloudflare client against the fake API on 127.0.0.1, with the provider's own answer fixtures
// (tests/vectors/cloudflare, see its README).
#include "data/remote/cloudflare_client.h"

#include "support/async.h"
#include "support/fake_cloudflare.h"
#include "support/log_capture.h"

#include <QTcpServer>

#include <limits>

#include <gtest/gtest.h>

namespace vt {
namespace {

using test::FakeCloudflare;
using Kind = CloudflareFailureKind;
using OJson = FakeCloudflare::Json;

// The header checks spell this value out after "Bearer", so it has to be changed there as well.
const QString kToken = QStringLiteral("tok-secret-1234");

// Each test gets its own fake server and client, so queued answers and recorded requests do not
// carry over. Tests set up answers with route, which stays, or answerNext, which serves one
// request, then call the client and look at the result and at what the server saw.
class CloudflareClientTest : public ::testing::Test
{
protected:
    // The server is started before apiRoot is read for the client. If the start fails, the fatal
    // assertion keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(fake.start());
        client = std::make_unique<CloudflareClient>(fake.apiRoot(), std::chrono::milliseconds(2000));
    }
    // Runs after a fatal assertion too, so a request still held by a test that stopped early is
    // released. The pending events are then handled while the server and client still exist.
    void TearDown() override
    {
        fake.releaseHeld();
        test::settleEvents();
    }

    // Awaits the task and returns the CloudflareFailure it throws; an exception of another type
    // passes through and fails the test. If the task succeeds, that is recorded as a test failure
    // and a placeholder of kind other is returned, so a caller's check for that kind may pass
    // while the test as a whole still fails.
    template<typename T>
    CloudflareFailure failureOf(QCoro::Task<T> &&task)
    {
        try {
            test::await(std::move(task));
        } catch (const CloudflareFailure &failure) {
            return failure;
        }
        ADD_FAILURE() << "no failure";
        return CloudflareFailure(Kind::other, std::nullopt, std::nullopt, std::nullopt);
    }

    // Expects exactly one matching request among those recorded since the last clearRequests. With
    // none it returns an empty string, so front() is not called on an empty list.
    std::string onlyBody(const std::string &method, const std::string &path)
    {
        const auto seen = fake.requestsTo(method, path);
        EXPECT_EQ(seen.size(), 1u);
        return seen.empty() ? std::string() : seen.front().body;
    }

    FakeCloudflare fake;
    // Declared after the server, so it is destroyed before it.
    std::unique_ptr<CloudflareClient> client;
};

TEST_F(CloudflareClientTest, FailuresAreSortedByKind)
{
    // The printed form shows kind, status, code and message, with null for a missing one. A 403 is
    // sorted by its code: 1000 means unauthorized, 9109 forbidden. A body that is not JSON counts
    // as offline and loses its status, while JSON of the wrong shape is other and keeps it. The
    // code 6003.9 is cut to 6003.
    const struct {
        const char *name;
        test::CannedAnswer answer;
        const char *printed;
    } cases[] = {
        {"401", FakeCloudflare::failure(401, 10000, "Authentication error"),
         "CloudflareFailure(CloudflareFailureKind.unauthorized · 401 · 10000 · Authentication error)"},
        {"200 refused with a token code",
         FakeCloudflare::raw(200,
                             R"({"success":false,"errors":[{"code":6003.9,"message":"Invalid request headers"}]})"),
         "CloudflareFailure(CloudflareFailureKind.unauthorized · 200 · 6003 · Invalid request headers)"},
        {"403 with 1000", FakeCloudflare::failure(403, 1000, "Invalid API Token"),
         "CloudflareFailure(CloudflareFailureKind.unauthorized · 403 · 1000 · Invalid API Token)"},
        {"403 other code", FakeCloudflare::failure(403, 9109, "Unauthorized to access requested resource"),
         "CloudflareFailure(CloudflareFailureKind.forbidden · 403 · 9109 · Unauthorized to access requested resource)"},
        {"404 no errors", FakeCloudflare::raw(404, R"({"success":false})"),
         "CloudflareFailure(CloudflareFailureKind.other · 404 · null · null)"},
        {"html", FakeCloudflare::raw(200, "<html>", "text/html"),
         "CloudflareFailure(CloudflareFailureKind.offline · null · null · not json)"},
        {"bad UTF-8", FakeCloudflare::raw(200, "{\"result\":\"\xff\"}"),
         "CloudflareFailure(CloudflareFailureKind.offline · null · null · not json)"},
        {"not an object", FakeCloudflare::raw(200, "[1,2]"),
         "CloudflareFailure(CloudflareFailureKind.other · 200 · null · bad answer)"},
        {"errors entry not an object", FakeCloudflare::raw(400, R"({"success":false,"errors":["x"]})"),
         "CloudflareFailure(CloudflareFailureKind.other · 400 · null · bad answer)"},
        {"result of the wrong shape", FakeCloudflare::ok(OJson("text")),
         "CloudflareFailure(CloudflareFailureKind.other · 200 · null · bad answer)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Serves one request, so each row uses up its own answer and leaves nothing for the next.
        fake.answerNext("GET", "zones/z1/settings/security_level", c.answer);
        EXPECT_EQ(failureOf(client->securityLevel(kToken, QStringLiteral("z1"))).toString(),
                            QString::fromUtf8(c.printed));
    }
    // Unrouted: the provider's 404 envelope.
    const CloudflareFailure notFound = failureOf(client->securityLevel(kToken, QStringLiteral("z2")));
    EXPECT_EQ(notFound.kind, Kind::other);
    // No answer was set up for z2.
    EXPECT_EQ(notFound.status, 404);
}

TEST_F(CloudflareClientTest, RequestsCarryTheHeadersAndTheLogNamesPathAndStatusOnly)
{
    fake.route("GET", "zones", FakeCloudflare::ok(OJson::array()));
    test::LogCapture log;
    // The client outlives this call, but the log is captured from here on, so the checks below
    // cover both requests or just this one, depending on where they stand.
    EXPECT_TRUE(test::await(client->zones(kToken, std::nullopt)).empty());
    const auto seen = fake.requestsTo("GET", "zones");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header("accept"), "application/json");
    EXPECT_EQ(seen[0].header("authorization"), "Bearer tok-secret-1234");
    // The list calls add per_page and page to the URL, yet the logged path ends before the query.
    EXPECT_EQ(log.startingWith(QStringLiteral("cloudflare GET")),
                               QStringList{QStringLiteral("cloudflare GET /client/v4/zones → 200")});
    // Looks through every captured line, not just those that start with "cloudflare".
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains(kToken)) << line.toStdString();

    fake.route("PATCH", "zones/z1/settings/security_level", FakeCloudflare::ok(OJson{{"value", "하이"}}));
    // The value sent and the value answered differ, which shows that the result is read from the
    // answer and not copied from the argument.
    EXPECT_EQ(test::await(client->setSecurityLevel(kToken, QStringLiteral("z1"), QStringLiteral("높음"))).value,
                          QStringLiteral("하이"));
    const auto patch = fake.requestsTo("PATCH", "zones/z1/settings/security_level");
    ASSERT_EQ(patch.size(), 1u);
    EXPECT_EQ(patch[0].header("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(patch[0].body, "{\"value\":\"높음\"}");
}

TEST_F(CloudflareClientTest, ListsPageUntilTheAnnouncedLastPage)
{
    // Two answers queued for the same path are served in the order they were added.
    fake.answerNext("GET", "zones/z1/dns_records", FakeCloudflare::vector("dns/list_page_1.json"));
    fake.answerNext("GET", "zones/z1/dns_records", FakeCloudflare::vector("dns/list_page_2.json"));
    const std::vector<CfDnsRecord> records = test::await(client->allDnsRecords(kToken, QStringLiteral("z1")));
    // An exact list of requests: a third page would show up here as an extra entry, and a
    // different page size or parameter order would fail too.
    EXPECT_EQ(fake.seen(), (std::vector<std::string>{"GET zones/z1/dns_records?per_page=50&page=1",
                                                     "GET zones/z1/dns_records?per_page=50&page=2"}));
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].id, QStringLiteral("372e67954025e0ba6aaa6d586b9e0b59"));
    EXPECT_EQ(records[0].ttl, 120);
    EXPECT_TRUE(records[0].proxied);
    // A record without a comment has nullopt here.
    EXPECT_FALSE(records[0].comment);

    // No "result_info": one page. 80 pages announced: 50 read.
    fake.clearRequests();
    fake.route("GET", "accounts/a1/cfd_tunnel", FakeCloudflare::vector("tunnel/multiple_full.json"));
    const auto found = test::await(client->findTunnel(kToken, QStringLiteral("a1"), QStringLiteral("blog")));
    EXPECT_EQ(found, (CfTunnel{QStringLiteral("f174e90a-fafe-4643-bbbc-4a0ed4fc8415"), QStringLiteral("blog")}));
    EXPECT_EQ(fake.seen(),
              std::vector<std::string>{"GET accounts/a1/cfd_tunnel?name=blog&is_deleted=false&per_page=50&page=1"});
    // The fake gives the same list whatever name is in the query, so this result shows that the
    // client compares names itself, and with case.
    EXPECT_FALSE(test::await(client->findTunnel(kToken, QStringLiteral("a1"), QStringLiteral("Blog"))));

    fake.clearRequests();
    // The same answer with one account serves each page, so the number of accounts equals the
    // number of pages read. It stops at 50 although 80 are announced, which keeps a wrong page
    // count from causing endless requests.
    fake.route("GET", "accounts", FakeCloudflare::ok(OJson::array({{{"id", "a1"}}}), OJson{{"total_pages", 80}}));
    EXPECT_EQ(test::await(client->accounts(kToken)).size(), 50u);
    EXPECT_EQ(fake.requestsTo("GET", "accounts").size(), 50u);
}

TEST_F(CloudflareClientTest, TunnelReadsAndTheDeletionsThatCountANotFoundAsDone)
{
    const QString a = QStringLiteral("a1"), t = QStringLiteral("t1");
    fake.answerNext("GET", "accounts/a1/cfd_tunnel/t1", FakeCloudflare::vector("tunnel/single_full.json"));
    EXPECT_FALSE(test::await(client->tunnel(kToken, a, t))); // "deleted_at" set
    EXPECT_FALSE(test::await(client->tunnel(kToken, a, t))); // unrouted: 404
    // A deleted_at of null means the tunnel still exists, unlike the filled-in one above.
    fake.answerNext("GET", "accounts/a1/cfd_tunnel/t1",
                    FakeCloudflare::ok(OJson{{"id", "t1"}, {"name", "n"}, {"deleted_at", nullptr}}));
    EXPECT_EQ(test::await(client->tunnel(kToken, a, t)), (CfTunnel{t, QStringLiteral("n")}));
    fake.answerNext("GET", "accounts/a1/cfd_tunnel/t1", FakeCloudflare::failure(500, 1001, "x"));
    // A 404 becomes an empty result, but a server error must be thrown, or an outage would look
    // like a missing tunnel.
    EXPECT_EQ(failureOf(client->tunnel(kToken, a, t)).status, 500);

    fake.answerNext("GET", "accounts/a1/cfd_tunnel/t1/token", FakeCloudflare::vector("tunnel/token.json"));
    // The value comes back as the answer has it, with the line break in the middle; it is neither
    // trimmed nor decoded.
    EXPECT_EQ(test::await(client->tunnelRunToken(kToken, a, t)),
              QStringLiteral("ZHNraGdhc2RraGFza2hqZGFza2poZGFza2poYXNrZGpoYWtzamRoa2FzZGpoa2FzamRoa2Rhc2po\n"
                             "a2FzamRoa2FqCg=="));
    fake.answerNext("GET", "accounts/a1/cfd_tunnel/t1/token", FakeCloudflare::vector("tunnel/empty.json"));
    // Success with status 200 is not enough here: without a token in the answer the call has to
    // fail, so the caller never gets an empty one.
    EXPECT_EQ(failureOf(client->tunnelRunToken(kToken, a, t)).toString(),
              QStringLiteral("CloudflareFailure(CloudflareFailureKind.other · 200 · null · no run token)"));

    // Unrouted DELETEs answer 404: done. 204 with no body: done. Another failure passes on.
    test::await(client->deleteDnsRecord(kToken, QStringLiteral("z1"), QStringLiteral("r1")));
    // There is no EXPECT because the await is the check: a failure would be thrown out of it and
    // end the test.
    test::await(client->deleteIpRule(kToken, QStringLiteral("z1"), QStringLiteral("r1")));
    test::await(client->deleteTunnel(kToken, a, t));
    fake.answerNext("DELETE", "accounts/a1/cfd_tunnel/t1", FakeCloudflare::raw(204, ""));
    test::await(client->deleteTunnel(kToken, a, t));
    fake.answerNext("DELETE", "accounts/a1/cfd_tunnel/t1", FakeCloudflare::failure(403, 9109, "no"));
    EXPECT_EQ(failureOf(client->deleteTunnel(kToken, a, t)).kind, Kind::forbidden);
}

TEST_F(CloudflareClientTest, BodiesAreSentExactly)
{
    const QString z = QStringLiteral("z1");
    // The answer leaves out most fields, and the record must still be read. The fractional
    // priority 5.7 is cut to 5.
    fake.route("POST", "zones/z1/dns_records",
               FakeCloudflare::ok(OJson{{"id", "r9"}, {"type", "CNAME"}, {"comment", "c"}, {"priority", 5.7}}));
    const CfDnsRecord made = test::await(client->createCname(
        kToken, z, QStringLiteral("p.example.com"), QStringLiteral("t1.cfargotunnel.com"), QStringLiteral("c")));
    EXPECT_EQ(made.id, QStringLiteral("r9"));
    EXPECT_EQ(made.priority, 5);
    // Bodies are compared as text, so the order of the keys counts as well as their values.
    // proxied and ttl are not arguments of createCname; it sets them itself.
    EXPECT_EQ(
        onlyBody("POST", "zones/z1/dns_records"),
        R"({"type":"CNAME","name":"p.example.com","content":"t1.cfargotunnel.com","proxied":true,"ttl":1,"comment":"c"})");

    fake.route("POST", "accounts/a1/cfd_tunnel", FakeCloudflare::ok(OJson{{"id", "t2"}, {"name", "mine"}}));
    EXPECT_EQ(test::await(client->createTunnel(kToken, QStringLiteral("a1"), QStringLiteral("mine"))).id,
                          QStringLiteral("t2"));
    // The caller gives just the name; config_src is added by createTunnel.
    EXPECT_EQ(onlyBody("POST", "accounts/a1/cfd_tunnel"), R"({"name":"mine","config_src":"cloudflare"})");

    fake.route("POST", "zones/z1/purge_cache", FakeCloudflare::ok(OJson{{"id", "z1"}}));
    // With the flag set, the host list is ignored: "x" must not appear in the body.
    test::await(client->purgeCache(kToken, z, true, {QStringLiteral("x")}));
    test::await(client->purgeCache(kToken, z, false, {QStringLiteral("a.example.com")}));
    const auto purges = fake.requestsTo("POST", "zones/z1/purge_cache");
    // Two requests were sent to this path, so onlyBody can't be used; both are compared by
    // position.
    ASSERT_EQ(purges.size(), 2u);
    EXPECT_EQ(purges[0].body, R"({"purge_everything":true})");
    EXPECT_EQ(purges[1].body, R"({"hosts":["a.example.com"]})");

    // The target and value are nested under configuration in the answer, and the rule takes its
    // value from there. A scope type of account must give a zoneScope of false.
    fake.route("POST", "zones/z1/firewall/access_rules/rules",
               FakeCloudflare::ok(OJson{{"id", "r1"},
                                        {"mode", "block"},
                                        {"configuration", {{"target", "ip"}, {"value", "198.51.100.4"}}},
                                        {"scope", {{"type", "account"}}},
                                        {"created_on", "2025-03-01T10:00:00Z"}}));
    const CfIpRule rule = test::await(client->createIpRule(
        kToken, z, QStringLiteral("block"), QStringLiteral("n"), QStringLiteral("ip"), QStringLiteral("198.51.100.4")));
    EXPECT_EQ(rule.value, QStringLiteral("198.51.100.4"));
    EXPECT_FALSE(rule.zoneScope);
    EXPECT_TRUE(rule.createdOn);
    EXPECT_EQ(onlyBody("POST", "zones/z1/firewall/access_rules/rules"),
              R"({"mode":"block","configuration":{"target":"ip","value":"198.51.100.4"},"notes":"n"})");
}

TEST_F(CloudflareClientTest, TunnelConfigurationRules)
{
    // The first flag adds the localhost host header and is on by default; the second switches the
    // service to https and adds noTLSVerify, and is off by default. With both off, originRequest
    // is sent as an empty object. The rule with http_status:404 closes each list, even an empty
    // one, because Cloudflare requires the last ingress rule to match everything.
    const struct {
        std::vector<CfIngress> ingress;
        const char *body;
    } cases[] = {
        {{CfIngress{QStringLiteral("a.example.com"), 5173}},
          R"({"config":{"ingress":[{"hostname":"a.example.com","service":"http://localhost:5173",)"
          R"("originRequest":{"httpHostHeader":"localhost"}},{"service":"http_status:404"}]}})"},
         {{CfIngress{QStringLiteral("b.example.com"), 5173, false, true}},
           R"({"config":{"ingress":[{"hostname":"b.example.com","service":"https://localhost:5173",)"
           R"("originRequest":{"noTLSVerify":true}},{"service":"http_status:404"}]}})"},
          {{CfIngress{QStringLiteral("c.example.com"), 8443, true, true},
                      CfIngress{QStringLiteral("d.example.com"), 80, false, false}},
            R"({"config":{"ingress":[{"hostname":"c.example.com","service":"https://localhost:8443",)"
            R"("originRequest":{"httpHostHeader":"localhost","noTLSVerify":true}},)"
            R"({"hostname":"d.example.com","service":"http://localhost:80","originRequest":{}},{"service":"http_status:404"}]}})"},
           {{}, R"({"config":{"ingress":[{"service":"http_status:404"}]}})"},
         };
    fake.route("PUT", "accounts/a1/cfd_tunnel/t1/configurations", FakeCloudflare::vector("tunnel/configuration.json"));
    for (const auto &c : cases) {
        // Forgets the earlier rows' requests, so that onlyBody finds a single one. The route set
        // before the loop stays in place.
        fake.clearRequests();
        test::await(client->putTunnelConfig(kToken, QStringLiteral("a1"), QStringLiteral("t1"), c.ingress));
        EXPECT_EQ(onlyBody("PUT", "accounts/a1/cfd_tunnel/t1/configurations"), c.body);
    }
}

TEST_F(CloudflareClientTest, VerifyTokenReadsTheStatusOrFallsBackToTheAccounts)
{
    // "revoked" has no status of its own and is read as invalid.
    for (const auto &[word, status] : {std::pair{"active", CfTokenStatus::active},
                                       {"disabled", CfTokenStatus::disabled},
                                       {"expired", CfTokenStatus::expired},
                                       {"revoked", CfTokenStatus::invalid}}) {
        SCOPED_TRACE(word);
        fake.answerNext("GET", "user/tokens/verify", FakeCloudflare::ok(OJson{{"id", "x"}, {"status", word}}));
        EXPECT_EQ(test::await(client->verifyToken(kToken)), status);
    }
    // From here on the verify call is refused by a standing route, so the outcome rests on the
    // accounts list: a filled list means active, while a refused or empty one means invalid. Each
    // accounts answer is queued for one call.
    fake.route("GET", "user/tokens/verify", FakeCloudflare::failure(401, 1000, "Invalid API Token"));
    fake.answerNext("GET", "accounts", FakeCloudflare::ok(OJson::array({{{"id", "a1"}}, {{"id", "a2"}}})));
    EXPECT_EQ(test::await(client->verifyToken(kToken)), CfTokenStatus::active);
    fake.answerNext("GET", "accounts", FakeCloudflare::failure(403, 9109, "no"));
    EXPECT_EQ(test::await(client->verifyToken(kToken)), CfTokenStatus::invalid);
    fake.answerNext("GET", "accounts", FakeCloudflare::ok(OJson::array()));
    EXPECT_EQ(test::await(client->verifyToken(kToken)), CfTokenStatus::invalid);
    // A queued answer goes before the standing 401. A server error says nothing about the token,
    // so it is thrown and not reported as invalid.
    fake.answerNext("GET", "user/tokens/verify", FakeCloudflare::failure(500, 1, "down"));
    EXPECT_EQ(failureOf(client->verifyToken(kToken)).kind, Kind::other);
}

TEST_F(CloudflareClientTest, ZonesAndProbes)
{
    // The second zone's account id is a number instead of a string: the zone is kept but its
    // account becomes nullopt. The status "pending" gives false in the last field and "active"
    // gives true.
    fake.route(
        "GET", "zones",
        FakeCloudflare::ok(OJson::array(
            {{{"id", "z1"}, {"name", "a.com"}, {"status", "pending"}, {"account", {{"id", "a1"}, {"name", "A"}}}},
             {{"id", "z2"}, {"name", "b.com"}, {"status", "active"}, {"account", {{"id", 5}}}}})));
    const auto zones = test::await(client->zones(kToken, QStringLiteral("a 1")));
    // The account id is percent-encoded, so the space in "a 1" arrives as %20.
    EXPECT_EQ(fake.seen(), std::vector<std::string>{"GET zones?account.id=a%201&per_page=50&page=1"});
    EXPECT_EQ(zones, (std::vector<CfZone>{{QStringLiteral("z1"), QStringLiteral("a.com"), CfAccount{QStringLiteral("a1"), QStringLiteral("A")}, false},
                                               {QStringLiteral("z2"), QStringLiteral("b.com"), std::nullopt, true}}));

    fake.route("GET", "zones/z1/dns_records", FakeCloudflare::ok(OJson::array()));
    fake.route("GET", "zones/z1/firewall/access_rules/rules", FakeCloudflare::failure(403, 6111, "no"));
    fake.route("GET", "zones/z1/settings/security_level", FakeCloudflare::failure(403, 9109, "no"));
    // A probe turns success into true and a forbidden failure into false. Code 6111 makes the same
    // 403 status unauthorized, which is thrown because the token itself was refused, and the
    // unrouted 404 is thrown too.
    EXPECT_TRUE(test::await(client->canSeeDns(kToken, QStringLiteral("z1"))));
    EXPECT_FALSE(test::await(client->canSeeZoneSettings(kToken, QStringLiteral("z1"))));
    EXPECT_EQ(failureOf(client->canSeeFirewall(kToken, QStringLiteral("z1"))).kind, Kind::unauthorized);
    EXPECT_EQ(failureOf(client->canSeeTunnels(kToken, QStringLiteral("a1"))).status, 404);
}

TEST_F(CloudflareClientTest, OfflineOnTimeoutRefusalAndBadIdsWithoutARequest)
{
    // A second client with a short timeout, so the test waits 200 ms and not the fixture's 2000.
    CloudflareClient quick(fake.apiRoot(), std::chrono::milliseconds(200));
    // The server takes the request but keeps its answer back until releaseHeld, which makes the
    // timeout certain and not a matter of speed.
    fake.holdNext("GET", "accounts");
    const CloudflareFailure late = failureOf(quick.accounts(kToken));
    EXPECT_EQ(late.kind, Kind::offline);
    EXPECT_EQ(late.message, QStringLiteral("timeout"));
    fake.releaseHeld();

    // Listening without a port lets the system pick a free one. Closing it again gives an address
    // where nothing answers, so the connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    CloudflareClient refused(QUrl(QStringLiteral("http://127.0.0.1:%1/client/v4/").arg(port)));
    const CloudflareFailure down = failureOf(refused.accounts(kToken));
    EXPECT_EQ(down.kind, Kind::offline);
    // The text comes from the network layer and may differ between systems, so it just has to be
    // there.
    EXPECT_FALSE(down.message.value_or(QString()).isEmpty());

    fake.clearRequests();
    // Ids become part of the URL path. The first two could lead to another path, "x?y" would start
    // a query, and an empty id would leave a gap in the path.
    for (const char *id : {"a/../b", "..", "x?y", ""}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(failureOf(client->securityLevel(kToken, QString::fromUtf8(id))).toString(),
                  QStringLiteral("CloudflareFailure(CloudflareFailureKind.other · null · null · bad id)"));
        EXPECT_EQ(failureOf(client->deleteDnsRecord(kToken, QStringLiteral("z1"), QString::fromUtf8(id))).message,
                            QStringLiteral("bad id"));
    }
    // Both calls were refused for each id before anything was sent. This relies on the
    // clearRequests above, since the timeout part did send a request.
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(CloudflareClientTest, GraphqlFailuresAndTheAnalyticsProbe)
{
    // Placed inside a JSON string further down by plain joining, which matches the sent body as
    // long as the query has no characters that JSON must escape.
    const std::string probe = CloudflareClient::probeQuery.toStdString();
    const QString z = QStringLiteral("z1");
    // Queues one answer and returns the failure it causes, so each line below stands for one
    // request.
    const auto limitsFailure = [&](test::CannedAnswer answer) {
        fake.answerNext("POST", "graphql", std::move(answer));
        return failureOf(client->analyticsLimits(kToken, z));
    };
    // GraphQL reports errors with status 200, so the status can't tell them apart. This and the
    // next case differ in the message alone, and that decides between forbidden and other.
    EXPECT_EQ(limitsFailure(FakeCloudflare::graphqlError("Not Authorized to access zone")).toString(),
              QStringLiteral("CloudflareFailure(CloudflareFailureKind.forbidden · 200 · null · Not Authorized to access zone)"));
    EXPECT_EQ(limitsFailure(FakeCloudflare::graphqlError("zone not found")).toString(),
              QStringLiteral("CloudflareFailure(CloudflareFailureKind.other · 200 · null · zone not found)"));
    EXPECT_EQ(limitsFailure(FakeCloudflare::raw(500, "{}")).toString(),
              QStringLiteral("CloudflareFailure(CloudflareFailureKind.other · 500 · null · null)"));
    EXPECT_EQ(limitsFailure(FakeCloudflare::raw(200, "")).toString(),
              QStringLiteral("CloudflareFailure(CloudflareFailureKind.offline · null · null · not json)"));
    // The same empty body gave offline with status 200, so a 401 has to be recognised before the
    // body is parsed.
    EXPECT_EQ(limitsFailure(FakeCloudflare::raw(401, "")).kind, Kind::unauthorized);

    // Like limitsFailure, but for the probe, which is expected to return normally.
    const auto probeAnswer = [&](test::CannedAnswer answer) {
        fake.answerNext("POST", "graphql", std::move(answer));
        return test::await(client->canReadAnalytics(kToken, z));
    };
    // The probe answers false for a GraphQL error whatever its text, where analyticsLimits would
    // throw.
    EXPECT_FALSE(probeAnswer(FakeCloudflare::graphqlError("anything")));
    EXPECT_FALSE(probeAnswer(FakeCloudflare::raw(401, "")));
    EXPECT_FALSE(probeAnswer(FakeCloudflare::raw(403, "")));
    // An empty errors list is no error, and the probe does not ask for data to be present.
    EXPECT_TRUE(probeAnswer(FakeCloudflare::raw(200, R"({"errors":[]})")));
    EXPECT_TRUE(probeAnswer(FakeCloudflare::graphqlData(OJson{{"viewer", {{"zones", OJson::array()}}}})));
    fake.answerNext("POST", "graphql", FakeCloudflare::raw(500, ""));
    // A 500 does not show whether the token may read, so it is thrown instead of becoming false.
    EXPECT_EQ(failureOf(client->canReadAnalytics(kToken, z)).status, 500);

    const auto sent = fake.requestsTo("POST", "graphql");
    ASSERT_FALSE(sent.empty());
    // The last request came from canReadAnalytics, so its body must hold the probe query, with the
    // zone passed as a variable and not written into the query text.
    EXPECT_EQ(sent.back().body, R"({"query":")" + probe + R"(","variables":{"z":"z1"}})");
    EXPECT_EQ(sent.back().header("authorization"), "Bearer tok-secret-1234");
}

TEST_F(CloudflareClientTest, LimitsAndStatisticsAreReadFromTheAnswer)
{
    // The answer holds settings for the hourly groups alone; the absent second entry reads as
    // disabled with zeros. A number written as 2.6e6 becomes the integer 2600000.
    const OJson settings = {
        {"httpRequests1hGroups", {{"enabled", true}, {"maxDuration", 259200}, {"notOlderThan", 2.6e6}}}};
    // All GraphQL calls go to one path, so the fake picks the answer by the query text.
    fake.routeGraphql(CloudflareClient::limitsQuery.toStdString(),
                      FakeCloudflare::graphqlData({{"viewer", {{"zones", OJson::array({{{"settings", settings}}})}}}}));
    EXPECT_EQ(test::await(client->analyticsLimits(kToken, QStringLiteral("z1"))),
                          (CfAnalyticsLimits{{true, 259200, 2600000}, {false, 0, 0}}));

    // Requests add up to 10 + 5 = 15. Statuses 404 and 499 give 2 + 1 = 3 client errors, 500 and
    // 503 give 1 + 2 = 3 server errors, and 304 counts as neither. The second bucket has no time
    // and no other totals: those add nothing, and its time becomes the start of the range.
    const OJson hourly =
        OJson::array({{{"dimensions", {{"datetime", "2025-03-01T10:00:00Z"}}},
                       {"sum",
                        {{"requests", 10},
                         {"cachedRequests", 4},
                         {"bytes", 1000},
                         {"threats", 1},
                         {"responseStatusMap", OJson::array({{{"edgeResponseStatus", 404}, {"requests", 2}},
                                                             {{"edgeResponseStatus", 499}, {"requests", 1}},
                                                             {{"edgeResponseStatus", 304}, {"requests", 3}}})}}}},
                      {{"sum",
                        {{"requests", 5},
                         {"responseStatusMap", OJson::array({{{"edgeResponseStatus", 500}, {"requests", 1}},
                                                             {{"edgeResponseStatus", 503}, {"requests", 2}}})}}}}});
    fake.routeGraphql(
        CloudflareClient::hourlyQuery.toStdString(),
        FakeCloudflare::graphqlData({{"viewer", {{"zones", OJson::array({{{"httpRequests1hGroups", hourly}}})}}}}));
    const Instant from = *Instant::parseIso(QStringLiteral("2025-03-01T09:00:00Z"));
    const Instant to = *Instant::parseIso(QStringLiteral("2025-03-02T09:00:00Z"));
    const CfZoneStats stats = test::await(client->zoneStats(kToken, QStringLiteral("z1"), CfRange{from, to, true}));
    // Series and times keep the order of the answer: the fallback time, 09:00, stands after 10:00.
    EXPECT_EQ(
        stats,
        (CfZoneStats{
            15, 4, 1000, 1, 3, 3, {10, 5}, {*Instant::parseIso(QStringLiteral("2025-03-01T10:00:00Z")), from}, true}));

    fake.routeGraphql(
        CloudflareClient::dailyQuery.toStdString(),
        FakeCloudflare::graphqlData(
            {{"viewer",
              {{"zones",
                OJson::array({{{"httpRequests1dGroups", OJson::array({{{"dimensions", {{"date", "2025-03-01"}}},
                                                                       {"sum", {{"requests", 7.9}}}}})}}})}}}}));
    const CfZoneStats daily = test::await(client->zoneStats(kToken, QStringLiteral("z1"), CfRange{from, to, false}));
    // Counts are cut and not rounded, so 7.9 gives 7.
    EXPECT_EQ(daily.series, std::vector<std::int64_t>{7});
    // A date without a time is read as midnight UTC.
    EXPECT_EQ(daily.times, std::vector<Instant>{*Instant::parseIso(QStringLiteral("2025-03-01T00:00:00Z"))});
    EXPECT_FALSE(daily.hourly);

    const auto sent = fake.requestsTo("POST", "graphql");
    // The requests are in call order: limits, hourly, daily. The checks below use positions 1 and
    // 2.
    ASSERT_EQ(sent.size(), 3u);
    const OJson hourlyBody = OJson::parse(sent[1].body);
    EXPECT_EQ(hourlyBody["query"], CloudflareClient::hourlyQuery.toStdString());
    // The hourly query takes full instants with milliseconds, while the daily one takes dates
    // alone, made from the same range.
    EXPECT_EQ(hourlyBody["variables"],
              (OJson{{"z", "z1"}, {"s", "2025-03-01T09:00:00.000Z"}, {"e", "2025-03-02T09:00:00.000Z"}}));
    const OJson dailyBody = OJson::parse(sent[2].body);
    EXPECT_EQ(dailyBody["query"], CloudflareClient::dailyQuery.toStdString());
    EXPECT_EQ(dailyBody["variables"], (OJson{{"z", "z1"}, {"s", "2025-03-01"}, {"e", "2025-03-02"}}));
}

TEST_F(CloudflareClientTest, TotalsOfHugeBucketsStopAtTheLimitInsteadOfWrapping)
{
    // One of these fits below the largest 64-bit value, about 9.22e18, but two add up to 1.8e19
    // and would wrap to a negative total.
    constexpr std::int64_t huge = 9'000'000'000'000'000'000;
    constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
    // threats is negated so that one total runs into the lower limit while the others run into the
    // upper one.
    const auto bucket = [](std::int64_t n) {
        return OJson{{"sum",
                      {{"requests", n},
                       {"bytes", n},
                       {"threats", -n},
                       {"responseStatusMap", OJson::array({{{"edgeResponseStatus", 502}, {"requests", n}}})}}}};
    };
    const OJson answer = {
        {"data", {{"viewer", {{"zones", OJson::array({{{"httpRequests1hGroups", OJson::array({bucket(huge), bucket(huge)})}}})}}}}}};
    const Instant from = *Instant::parseIso(QStringLiteral("2025-03-01T09:00:00Z"));
    // statsOf is called directly with a complete answer, including its outer "data", so no request
    // is needed.
    const CfZoneStats stats = CloudflareClient::statsOf(answer, CfRange{from, from, true});
    EXPECT_EQ(stats.requests, top);
    EXPECT_EQ(stats.bytes, top);
    EXPECT_EQ(stats.errors5xx, top);
    EXPECT_EQ(stats.threats, std::numeric_limits<std::int64_t>::min());
    // The limit applies to the sums; each bucket's own count stays as it was.
    EXPECT_EQ(stats.series, (std::vector<std::int64_t>{huge, huge}));
}

} // namespace
} // namespace vt
