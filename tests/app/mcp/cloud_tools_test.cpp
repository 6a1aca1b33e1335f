// The DNS, zone-summary, tunnel and EC2 tools over the real zone book, dashboard and EC2 book in
// front of the fake Cloudflare and AWS services, with the DNS request board (fake clock: the
// dashboard's "now" is 2023-11-14T22:13:20Z).

#include "../cloud/cloudflare_zones_fixture.h"
#include "../cloud/ec2_fixture.h"
#include "app/cloud/cf_dashboard.h"
#include "app/cloud/dns_request_board.h"
#include "app/mcp/mcp_protocol.h"
#include "app/mcp/mcp_tools.h"
#include "support/async.h"

#include <gtest/gtest.h>

namespace vt::cloud_tools_test {
namespace {

using test::FakeAwsAnswer;
using test::FakeCloudflare;
using OJson = FakeCloudflare::Json;

// Returns a reference into the given result. When the argument is a temporary, as in
// payloadOf(call(...)), the caller has to copy the payload into a Json value or use it within the
// same expression; a stored reference would dangle.
const Json &payloadOf(const Json &result)
{
    return result["structuredContent"];
}

// Runs one tool as the agent "ai-1" and processes events until the answer is there. A test that
// has to move the fake clock while a call is still waiting cannot use this and calls tools->call
// itself.
Json callOn(McpTools &tools, const char *tool, Json arguments)
{
    return test::await(tools.call(QStringLiteral("ai-1"), QString::fromLatin1(tool), std::move(arguments),
                                                 AiState{true, false, true}, QStringLiteral("Claude")));
}

// One DNS record in the shape Cloudflare returns. The comment key is present even without a
// comment, as null. The comment decides the lock in these tests: r-dev, whose comment starts with
// "velmar-term", is the record the tools report as locked.
OJson record(const char *id, const char *type, const char *name, const char *content, int ttl = 1,
             std::optional<const char *> comment = std::nullopt)
{
    OJson r{{"id", id}, {"type", type}, {"name", name}, {"content", content}, {"proxied", false}, {"ttl", ttl}};
    r["comment"] = comment ? OJson(*comment) : OJson(nullptr);
    return r;
}

// One bucket of the hourly requests query with these sums.
test::CannedAnswer hourWith(long long requests, long long cached, long long errors5xx)
{
    OJson statuses = OJson::array();
    // The errors are given as 502 answers. With none, the status list stays empty, so a zone
    // without errors is tested with no entry at all and not with a count of zero.
    if (errors5xx)
        statuses.push_back(OJson{{"edgeResponseStatus", 502}, {"requests", errors5xx}});
    // The bucket starts at 21:00, the last full hour before the dashboard's 22:13:20, so it lies
    // inside the 24-hour period. Bytes and threats are fixed, which is why both zones show 2048
    // and 4 in the summary.
    const OJson group{{"dimensions", {{"datetime", "2023-11-14T21:00:00Z"}}},
                      {"sum",
                       {{"requests", requests},
                        {"cachedRequests", cached},
                        {"bytes", 2048},
                        {"cachedBytes", 0},
                        {"threats", 4},
                        {"responseStatusMap", statuses}}}};
    return FakeCloudflare::graphqlData(
        OJson{{"viewer", {{"zones", OJson::array({OJson{{"httpRequests1hGroups", OJson::array({group})}}})}}}});
}

// Wires the DNS and summary tools to a request board and a dashboard over the fixture's zone book.
// In the tests zone "Z" is example.com and zone "Y" is alpha.org.
class DnsTools : public test::CloudflareZonesFixture
{
protected:
    void SetUp() override
    {
        // Has to come first: the board, the dashboard and the tools are built from the zone book,
        // client and clock that the base fixture provides.
        CloudflareZonesFixture::SetUp();
        board = std::make_unique<DnsRequestBoard>(*zones);
        dashboard = std::make_unique<CfDashboard>(*zones, *client, clock);
        tools = std::make_unique<McpTools>();
        // The parts are plain pointers that the tools do not own. They are looked at when a tool
        // runs, not when it is registered, which lets tests set one to null later and see the
        // answer change.
        tools->parts.zones = zones.get();
        tools->parts.dns = board.get();
        tools->parts.dashboard = dashboard.get();
        tools->parts.clock = &clock;
        mcp::addHostCloudTools(*tools);
        mcp::registerWorkTools(*tools);
        // Three starting records: r-root with TTL 1, r-www with TTL 300 and the locked r-dev. The
        // TTL of r-www matters for the test that sends an equal value.
        fake.serveDnsZone(
            "Z",
            {record("r-root", "A", "example.com", "1.1.1.1"), record("r-www", "A", "www.example.com", "2.2.2.2", 300),
             record("r-dev", "CNAME", "dev.example.com", "T.cfargotunnel.com", 1, "velmar-term · dev box")});
    }
    void TearDown() override
    {
        // Taken down in reverse order of use: the tools point at the board and the dashboard, and
        // both of those refer to the zone book, which goes last with the base fixture.
        tools.reset();
        dashboard.reset();
        board.reset();
        CloudflareZonesFixture::TearDown();
    }

    Json call(const char *tool, Json arguments) { return callOn(*tools, tool, std::move(arguments)); }
    // Adds the zone, so the cases list just the fields they are about. The payload is copied on
    // return, so it outlives the tool's answer.
    Json upsert(Json fields)
    {
        fields["zone"] = "example.com";
        return payloadOf(call("upsert_dns_record", std::move(fields)));
    }

    std::unique_ptr<DnsRequestBoard> board;
    std::unique_ptr<CfDashboard> dashboard;
    std::unique_ptr<McpTools> tools;
};

TEST_F(DnsTools, UpsertFilesTheFullNameAndChecksEveryField)
{
    const struct {
        const char *label;
        Json fields;
        Json after; // the filed value, or none for an INVALID_INPUT with `error`
        const char *error;
    } cases[] = {
        {"@ is the zone itself",
         {{"name", "@"}, {"type", "TXT"}, {"content", " v=spf1 "}},
         {{"type", "TXT"},
          {"name", "example.com"},
          {"content", "v=spf1"},
          {"proxied", false},
          {"ttl", 1},
          {"locked", false}},
         nullptr},
        {"one label gets the zone",
         {{"name", "WWW "}, {"type", "CNAME"}, {"content", "a.example.net"}, {"proxied", true}, {"ttl", 60}},
         {{"type", "CNAME"},
          {"name", "www.example.com"},
          {"content", "a.example.net"},
          {"proxied", true},
          {"ttl", 60},
          {"locked", false}},
         nullptr},
        {"a full name in capitals",
         {{"name", "API.Example.com "}, {"type", "AAAA"}, {"content", "::1"}, {"ttl", 86400}},
         {{"type", "AAAA"},
          {"name", "api.example.com"},
          {"content", "::1"},
          {"proxied", false},
          {"ttl", 86400},
          {"locked", false}},
         nullptr},
        {"TXT is never proxied",
         {{"name", "t"}, {"type", "TXT"}, {"content", "x"}, {"proxied", true}},
         {{"type", "TXT"},
          {"name", "t.example.com"},
          {"content", "x"},
          {"proxied", false},
          {"ttl", 1},
          {"locked", false}},
         nullptr},
        {"ttl under a minute",
         {{"name", "t"}, {"type", "A"}, {"content", "1.2.3.4"}, {"ttl", 30}},
         nullptr,
         "입력이 맞지 않아요: ttl(1 = 자동 · 60 ~ 86400)"},
        {"ttl over a day",
         {{"name", "t"}, {"type", "A"}, {"content", "1.2.3.4"}, {"ttl", 86401}},
         nullptr,
         "입력이 맞지 않아요: ttl(1 = 자동 · 60 ~ 86400)"},
        {"another type",
         {{"name", "t"}, {"type", "MX"}, {"content", "mx"}},
         nullptr,
         "입력이 맞지 않아요: type(A · AAAA · CNAME · TXT)"},
        {"a name outside the pattern",
         {{"name", "bad name"}, {"type", "A"}, {"content", "1.2.3.4"}},
         nullptr,
         "입력이 맞지 않아요: name"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // The count is read anew for each case because accepted requests stay on the board. It
        // goes 0, 1, 2, 3 over the four accepted cases and stays at 4 through the four refused
        // ones.
        const int filed = board->count();
        const Json answer = upsert(c.fields);
        if (c.error) {
            EXPECT_EQ(answer["error"], c.error);
            EXPECT_EQ(board->count(), filed);
            continue;
        }
        EXPECT_EQ(answer["state"], "pending");
        // The whole object is compared, so a field that is added, dropped or not normalised fails
        // the case.
        EXPECT_EQ(answer["change"]["after"], c.after);
        EXPECT_EQ(board->count(), filed + 1);
        // The id is new for each request, so its shape is checked: "dns-" and eight lowercase hex
        // digits. The next check ties it to the board, where the newest request is last in
        // pending().
        EXPECT_TRUE(QRegularExpression(
            QStringLiteral("^dns-[0-9a-f]{8}$")).match(toQString(answer["request_id"].get<std::string>())).hasMatch());
        EXPECT_EQ(board->pending().back()->requestId, toQString(answer["request_id"].get<std::string>()));
    }

    // A change names the record before it; an equal value files nothing.
    const Json change =
        upsert({{"name", "www"}, {"type", "A"}, {"content", "3.3.3.3"}, {"ttl", 300}, {"reason", "move"}});
    EXPECT_EQ(change["change"]["before"]["record_id"], "r-www");
    EXPECT_EQ(board->pending().back()->reason, QStringLiteral("move"));
    const int filed = board->count();
    const Json same = upsert({{"name", "www"}, {"type", "A"}, {"content", "2.2.2.2"}, {"ttl", 300}});
    EXPECT_EQ(same, (Json{{"changed", false},
                          {"record",
                           {{"record_id", "r-www"},
                            {"type", "A"},
                            {"name", "www.example.com"},
                            {"content", "2.2.2.2"},
                            {"proxied", false},
                            {"ttl", 300},
                            {"locked", false}}}}));
    EXPECT_EQ(board->count(), filed);
    // Nothing reached Cloudflare: requests wait for the person.
    EXPECT_EQ(fake.dnsRecordsOf("Z").size(), 3u);
}

TEST_F(DnsTools, ListingLockedRecordsAndEveryFailure)
{
    // The zone is found regardless of case, and the answer carries the zone's own spelling.
    const Json listed = payloadOf(call("list_dns_records", {{"zone", "EXAMPLE.com"}}));
    EXPECT_EQ(listed["zone"], "example.com");
    ASSERT_EQ(listed["records"].size(), 3u);
    // The expected lock is worked out per row, so r-root and r-www must be reported as unlocked
    // just as r-dev must be locked.
    for (const Json &row : listed["records"])
        EXPECT_EQ(row["locked"], row["record_id"] == "r-dev") << row;

    // Pairs the code with the message, because one code can carry different texts: RECORD_LOCKED
    // words a change and a deletion differently, and ZONE_NOT_FOUND tells an unknown zone from a
    // missing account.
    const auto failureOf = [this](const char *tool, Json arguments) {
        const Json answer = payloadOf(call(tool, std::move(arguments)));
        return std::pair(answer["code"].get<std::string>(), answer["error"].get<std::string>());
    };
    using P = std::pair<std::string, std::string>;
    EXPECT_EQ(failureOf("upsert_dns_record",
                        {{"zone", "example.com"}, {"name", "dev"}, {"type", "CNAME"}, {"content", "x.example.net"}}),
              (P{"RECORD_LOCKED", "이 기기 터널이 만든 레코드라 AI 는 바꿀 수 없어요."}));
    EXPECT_EQ(failureOf("delete_dns_record", {{"zone", "example.com"}, {"record_id", "r-dev"}}),
              (P{"RECORD_LOCKED", "이 기기 터널이 만든 레코드라 AI 는 지울 수 없어요."}));
    EXPECT_EQ(failureOf("delete_dns_record", {{"zone", "example.com"}, {"record_id", "r-none"}}),
              (P{"RECORD_NOT_FOUND", "그런 레코드가 없어요."}));
    EXPECT_EQ(failureOf("list_dns_records", {{"zone", "nowhere.io"}}),
              (P{"ZONE_NOT_FOUND", "그런 존이 없거나 쓸 수 없어요."}));
    // The refusals come before anything is filed, so a person is not asked to approve a request
    // that could not go through.
    EXPECT_EQ(board->count(), 0);

    // A deletion is filed like a change, with the record as "before" and null as "after". It too
    // waits on the board.
    const Json deleted = payloadOf(call("delete_dns_record", {{"zone", "example.com"}, {"record_id", "r-www"}}));
    EXPECT_EQ(deleted["change"]["before"]["record_id"], "r-www");
    EXPECT_EQ(deleted["change"]["after"], nullptr);
    EXPECT_EQ(board->count(), 1);

    // Only the record listing of alpha.org fails here; the zone itself is still known. The answer
    // is therefore about reading from Cloudflare, not about a missing zone, and Cloudflare's own
    // text "boom" is not passed on.
    fake.route("GET", "zones/Y/dns_records", FakeCloudflare::failure(500, 1000, "boom"));
    EXPECT_EQ(failureOf("list_dns_records", {{"zone", "alpha.org"}}),
              (P{"CLOUDFLARE_UNREACHABLE", "Cloudflare 에서 읽지 못했어요."}));

    // Without a request board the changes answer the frame's last row; without a zone book, no account.
    tools->parts.dns = nullptr;
    EXPECT_EQ(failureOf("delete_dns_record", {{"zone", "example.com"}, {"record_id", "r-www"}}),
              (P{"", "요청이 맞지 않아요."}));
    // Without a zone book the code is the same as for an unknown zone, but the text says that
    // there is no account.
    tools->parts.zones = nullptr;
    EXPECT_EQ(failureOf("list_dns_records", {{"zone", "example.com"}}),
              (P{"ZONE_NOT_FOUND", "Cloudflare 계정이 없어요."}));
}

TEST_F(DnsTools, AnAgentFollowsItsOwnRequestsUntilTheyEnd)
{
    // Returns the running task without awaiting it, so a test can move the clock while the call
    // waits. With the default wait of 0 the tool answers with the current state at once.
    const auto status = [this](const std::string &id, int wait = 0) {
        return tools->call(QStringLiteral("ai-1"), QStringLiteral("get_work_request"),
                                                                  Json{{"request_id", id}, {"wait_seconds", wait}},
                                                                  AiState{true, false, true}, QStringLiteral("Claude"));
    };
    const auto now = [&](const std::string &id) { return payloadOf(test::await(status(id))); };
    const std::string id = upsert({{"name", "t"}, {"type", "A"}, {"content", "1.2.3.4"}})["request_id"];
    EXPECT_EQ(now(id), (Json{{"request_id", id}, {"state", "pending"}}));

    // A wait lasts while the request is pending and answers once the change went through.
    std::optional<Json> answer;
    QCoro::connect(status(id, 50), board.get(), [&answer](Json result) { answer = payloadOf(result); });
    // Lets the call settle into its wait before the clock moves.
    test::drainEvents();
    // One second short of the 50 asked for. The clock is not moved again before the answer
    // arrives, so the approval must have ended the wait and not the time limit.
    clock.advance(std::chrono::seconds(49));
    test::drainEvents();
    EXPECT_FALSE(answer);
    test::await(board->approve(toQString(id)));
    ASSERT_TRUE(test::spinUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, (Json{{"request_id", id}, {"state", "ended"}, {"result", "done"}}));

    // A failed change ends too, with its reason; a rejected one says so.
    const CfDnsRecord locked{QStringLiteral("r-dev"), QStringLiteral("CNAME"), QStringLiteral("dev.example.com"),
                                                          QStringLiteral("T.cfargotunnel.com"),
                                                                         QStringLiteral("velmar-term · dev box")};
    // The upsert and delete tools refuse a locked record, so this request is put on the board
    // directly. That shows the lock being checked a second time, when the request is approved.
    const QString failed =
        board->submit(QStringLiteral("ai-1"), QStringLiteral("Claude"), locked, {}, target("Z")).requestId;
    // The await returns normally although the change fails; the failure is kept in the request's
    // row, where the agent reads it.
    test::await(board->approve(failed));
    EXPECT_EQ(now(toStd(failed)),
              (Json{{"request_id", toStd(failed)}, {"state", "ended"}, {"result", "failed"}, {"error", "locked"}}));
    const std::string rejected = upsert({{"name", "u"}, {"type", "A"}, {"content", "1.2.3.4"}})["request_id"];
    board->reject(toQString(rejected));
    // A rejected request has a state of its own. It is not "ended" and has no result, so an agent
    // can tell a person's refusal from a change that failed.
    EXPECT_EQ(now(rejected), (Json{{"request_id", rejected}, {"state", "rejected"}}));

    // A pending wait runs out after at most 50 s and answers the row as it is.
    const std::string open = upsert({{"name", "v"}, {"type", "A"}, {"content", "1.2.3.4"}})["request_id"];
    // Still holds the answer from the first wait. Without the reset the loop below would finish at
    // once and check the old value.
    answer.reset();
    // Asks for 999 seconds. Moving the clock by 50 has to be enough, which shows that the tool
    // caps the wait.
    QCoro::connect(status(open, 999), board.get(), [&answer](Json result) { answer = payloadOf(result); });
    test::drainEvents();
    clock.advance(std::chrono::seconds(50));
    ASSERT_TRUE(test::spinUntil([&] { return answer.has_value(); }));
    EXPECT_EQ((*answer)["state"], "pending");

    // Another AI's request, an unknown id and a missing board are all not found.
    const QString theirs = board->submit(
        QStringLiteral("ai-2"),
            QStringLiteral("Other"), std::nullopt, {}, target("Z"),
                CfDnsRecord{
                    {}, QStringLiteral("A"), QStringLiteral("w.example.com"), QStringLiteral("1.1.1.1")}).requestId;
    // Both ids give the same code, so an agent cannot learn from the answer whether a request of
    // another AI exists.
    for (const std::string &other : {toStd(theirs), std::string("dns-00000000")})
        EXPECT_EQ(now(other)["code"], "REQUEST_NOT_FOUND") << other;
    tools->parts.dns = nullptr;
    // This id was found earlier in the test, so the change in the answer comes from the missing
    // board alone.
    EXPECT_EQ(now(id)["code"], "REQUEST_NOT_FOUND");
}

TEST_F(DnsTools, ZoneSummaryRatiosPlansAndAttackMode)
{
    fake.route("GET", "zones/Z/settings/security_level", FakeCloudflare::ok(OJson{{"value", "under_attack"}}));
    fake.route("GET", "zones/Y/settings/security_level", FakeCloudflare::ok(OJson{{"value", "medium"}}));
    // General limits for the zones, with an override for Z below. There the last two figures are
    // 0, so the plan keeps hourly figures but no daily ones: Z can answer for 24 hours but not for
    // 7 days.
    fake.routeGraphql(CloudflareClient::limitsQuery.toStdString(),
                      FakeCloudflare::analyticsLimits(3 * 86400, 3 * 86400, 365 * 86400, 31 * 86400));
    // Z's plan keeps hours but no days, so its week is not kept.
    fake.routeGraphqlFor(CloudflareClient::limitsQuery.toStdString(), "Z",
                         FakeCloudflare::analyticsLimits(3 * 86400, 3 * 86400, 0, 0));
    // For Z, 3 requests with 1 cached and 2 failed; for Y, on the next line, no requests at all,
    // which tests the ratios with a total of zero.
    fake.routeGraphqlFor(CloudflareClient::hourlyQuery.toStdString(), "Z", hourWith(3, 1, 2));
    fake.routeGraphqlFor(CloudflareClient::hourlyQuery.toStdString(), "Y", hourWith(0, 0, 0));
    test::await(zones->ensureChecked());

    // An unsupported period is refused, and the message repeats the value that was sent.
    EXPECT_EQ(payloadOf(call("get_zone_summary", {{"period", "30d"}}))["error"], "입력이 맞지 않아요: period 30d");

    const Json day = payloadOf(call("get_zone_summary", {{"period", "24h"}}));
    // Ratios are rounded to three places: 1 of 3 cached is 0.333 and 2 of 3 failed is 0.667. With
    // no requests both ratios are 0.0, so the zero total is not divided by. Zones come in name
    // order here, alpha.org first, and under_attack is true for the level "under_attack" but not
    // for "medium".
    EXPECT_EQ(day, (Json{{"period", "24h"},
                         {"zones",
                          {{{"account", "A Inc"},
                            {"zone", "alpha.org"},
                            {"requests", 0},
                            {"cached_ratio", 0.0},
                            {"bytes", 2048},
                            {"threats", 4},
                            {"status_5xx_ratio", 0.0},
                            {"under_attack", false}},
                           {{"account", "A Inc"},
                            {"zone", "example.com"},
                            {"requests", 3},
                            {"cached_ratio", 0.333},
                            {"bytes", 2048},
                            {"threats", 4},
                            {"status_5xx_ratio", 0.667},
                            {"under_attack", true}}}}}));

    // Y's days cannot be read (the daily query has no answer): an error by the failure's kind.
    const Json all = payloadOf(call("get_zone_summary", {{"period", "7d"}}));
    // A zone whose figures cannot be read keeps its row, so the answer still has two. The row
    // gives an error in place of the figures and still says whether attack mode is on, since that
    // is read separately.
    ASSERT_EQ(all["zones"].size(), 2u);
    EXPECT_EQ(all["zones"][0], (Json{{"account", "A Inc"},
                                     {"zone", "alpha.org"},
                                     {"error", "Cloudflare 가 거절했어요"},
                                     {"under_attack", false}}));
    // The zone filter ignores surrounding spaces and case. The error differs from the one for
    // alpha.org: there a query failed, here the plan does not keep the period.
    const Json week = payloadOf(call("get_zone_summary", {{"period", "7d"}, {"zone", " Example.COM"}}));
    ASSERT_EQ(week["zones"].size(), 1u);
    EXPECT_EQ(week["zones"][0], (Json{{"account", "A Inc"},
                                      {"zone", "example.com"},
                                      {"error", "요금제가 이 기간의 지표를 보관하지 않아요"},
                                      {"under_attack", true}}));
    EXPECT_FALSE(week.contains("hint"));
}

// The tools are registered but no part is set, as when nothing is connected. Listing tools answer
// with an empty list, so an agent can carry on, while tools that would change something answer
// with an error.
TEST(CloudToolsAbsent, EachToolGivesItsAbsentAnswer)
{
    McpTools tools;
    mcp::addHostCloudTools(tools);
    // The lambda returns by value, so the payload is copied out before the tool's result is gone.
    const auto answer = [&tools](const char *tool, Json arguments) {
        return payloadOf(callOn(tools, tool, std::move(arguments)));
    };
    EXPECT_EQ(answer("list_tunnels", Json::object()), (Json{{"tunnels", Json::array()}}));
    EXPECT_EQ(answer("request_tunnel", {{"zone", "example.com"}, {"name", "app"}, {"port", 3000}})["code"],
              "TUNNELS_UNAVAILABLE");
    EXPECT_EQ(answer("disable_tunnel", {{"tunnel_id", "t1"}})["code"], "TUNNELS_UNAVAILABLE");
    EXPECT_EQ(answer("get_zone_summary", {{"period", "7d"}}), (Json{{"zones", Json::array()}}));
    EXPECT_EQ(answer("list_cloud_instances", Json::object()),
              (Json{{"instances", Json::array()},
                    {"hint", "AWS 계정이 연결돼 있지 않아요 — 사람이 velmar-term 의 클라우드 › 계정에서 연결해요(AI 는 "
                             "못 해요)."}}));
    EXPECT_EQ(answer("upsert_dns_record",
                     {{"zone", "example.com"}, {"name", "a"}, {"type", "A"}, {"content", "1.1.1.1"}})["error"],
              "Cloudflare 계정이 없어요.");
    EXPECT_EQ(answer("list_hosts", Json::object()), (Json{{"hosts", Json::array()}}));
}

// Runs the instance listing over the fixture's EC2 book, with the app's host list and SSH openings
// connected as well.
class CloudInstanceTools : public test::Ec2Fixture
{
protected:
    void SetUp() override
    {
        Ec2Fixture::SetUp();
        tools = std::make_unique<McpTools>(app->hosts.get());
        tools->parts.ec2 = ec2.get();
        tools->parts.openings = openings.get();
        tools->parts.clock = &clock;
        mcp::addHostCloudTools(*tools);
    }
    void TearDown() override
    {
        // The tools point at the hosts, the EC2 book and the openings of the base fixture, so they
        // have to go before it.
        tools.reset();
        Ec2Fixture::TearDown();
    }

    Json list(Json arguments) { return payloadOf(callOn(*tools, "list_cloud_instances", std::move(arguments))); }

    std::unique_ptr<McpTools> tools;
};

TEST_F(CloudInstanceTools, AccountAndRegionFiltersKeepEveryRegionsErrors)
{
    // No account is linked at this point, so the answer is an empty list with a hint. A linked
    // account whose filter matches nothing gives the list without a hint, as checked further down.
    EXPECT_EQ(list(Json::object())["instances"], Json::array());
    EXPECT_TRUE(list(Json::object()).contains("hint"));

    // Named, so that the id written with dashes matches through the id alone.
    link(QStringLiteral("link-1"), {QStringLiteral("ap-northeast-2"), QStringLiteral("us-east-1")},
                                    QStringLiteral("Prod"));
    // Two instances that differ in what they lack: i-0web has a name, a public address and an env
    // tag, i-0db has none of these. The other region answers with a 403.
    fake.answer("DescribeInstances",
                FakeAwsAnswer::instanceList({{"i-0web", "web", "3.3.3.3", "10.0.0.5", {}, {{"env", "dev"}}, ""},
                                             {"i-0db", "", "", "10.0.0.9", {}, {}, ""}}),
                "ap-northeast-2");
    fake.answer("DescribeInstances", FakeAwsAnswer::error(403, "UnauthorizedOperation"), "us-east-1");

    // The first call waits for the first refresh.
    const Json seoul = list({{"account", "1234-5678-9012"}, {"region", "ap-northeast-2"}});
    // The dashes in the account number are ignored, so it matches 123456789012. The size is
    // asserted first because the rows are then read by index.
    ASSERT_EQ(seoul["instances"].size(), 2u);
    // The rows are not in the order in which the fake lists them: i-0db comes first and web
    // second. host_id and ssh_open_until are present as null when there is no saved host and no
    // opening.
    EXPECT_EQ(seoul["instances"][1], (Json{{"account", "Prod"},
                                           {"region", "ap-northeast-2"},
                                           {"instance_id", "i-0web"},
                                           {"name", "web"},
                                           {"state", "running"},
                                           {"public_ip", "3.3.3.3"},
                                           {"ssh_port", 22},
                                           {"grade", "dev"},
                                           {"host_id", nullptr},
                                           {"ssh_open_until", nullptr}}));
    // Without a name tag the instance id serves as the name.
    EXPECT_EQ(seoul["instances"][0]["name"], "i-0db");
    // An instance without an env tag is graded "prod", the stricter reading, while env=dev gives
    // "dev".
    EXPECT_EQ(seoul["instances"][0]["grade"], "prod");
    // The region filter narrows the instances but not the errors. The agent asked for
    // ap-northeast-2 and still learns that us-east-1 could not be read, so it does not take the
    // list for complete.
    EXPECT_EQ(
        seoul["errors"],
        (Json::array({Json{{"account", "Prod"}, {"region", "us-east-1"}, {"error", "그 계정 키에 권한이 없어요"}}})));
    EXPECT_TRUE(seoul.contains("hint"));

    // The account filter, unlike the region filter, also drops the errors: the comparison is
    // exact, so neither errors nor a hint may appear.
    const Json other = list({{"account", "someone else"}});
    EXPECT_EQ(other, (Json{{"instances", Json::array()}}));
    // The filter also takes the account number without dashes, its name in any case with spaces
    // around it, or the link id, as the next lines show. The query ignores case as well and leaves
    // just the web instance.
    EXPECT_EQ(list({{"account", "123456789012"}, {"query", "WEB"}})["instances"].size(), 1u);
    EXPECT_EQ(list({{"account", " PROD "}})["instances"].size(), 2u);
    EXPECT_EQ(list({{"account", "link-1"}})["errors"].size(), 1u);
}

TEST_F(CloudInstanceTools, TheFirstRefreshIsAwaitedForFortySecondsAtMost)
{
    link(QStringLiteral("link-1"), {QStringLiteral("ap-northeast-2")});
    fake.answer("DescribeInstances", FakeAwsAnswer::instanceList({{"i-0web", "web", "3.3.3.3", "", {}, {}, ""}}));
    // Keeps the reply back, so the first refresh stays unfinished until releaseHeld() and time
    // alone can end the wait.
    fake.holdNext("DescribeInstances");

    std::optional<Json> answer;
    // Called directly and not through list(), which would block until the answer came and leave no
    // chance to move the clock.
    QCoro::Task<Json> listing =
        tools->call(QStringLiteral("ai-1"), QStringLiteral("list_cloud_instances"), Json::object(),
                                                           AiState{true, false, true}, QStringLiteral("Claude"));
    QCoro::connect(std::move(listing), ec2.get(), [&answer](Json result) { answer = payloadOf(result); });
    // After 39 seconds the call must still be waiting; one more second brings it to the limit of
    // 40.
    clock.advance(std::chrono::seconds(39));
    test::drainEvents();
    EXPECT_FALSE(answer);
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(test::spinUntil([&] { return answer.has_value(); }));
    // Running out of time is not reported as an error: the answer is the bare list as known so
    // far, which is still empty. There is no hint about a missing account either, since one is
    // linked.
    EXPECT_EQ(*answer, (Json{{"instances", Json::array()}}));

    // Lets the held reply through and waits for the refresh to finish, so that no request is still
    // under way when the fixture is taken down.
    fake.releaseHeld();
    test::spinUntil([&] { return !ec2->loading(); });
}

} // namespace
} // namespace vt::cloud_tools_test
