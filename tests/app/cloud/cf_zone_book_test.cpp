// The zone book over a signed-in app, its linked account and the fake Cloudflare API.
#include "app/cloud/cloudflare_zones_fixture.h"
#include "support/async.h"

namespace vt {
namespace {

using namespace std::chrono_literals;
using test::FakeCloudflare;

// Adds DNS record helpers to the shared zones fixture. The tests script the fake API, run a call
// on the book, and then look at the requests sent, the state held for the zone and the work log.
// Calls that change something return an optional failure, so ASSERT_FALSE around them means
// success.
class CfZoneBookTest : public test::CloudflareZonesFixture
{
protected:
    // A record in the API's own JSON form, used both to fill the fake zone and, through recordOf,
    // as a local value. A ttl of 1 is Cloudflare's "automatic".
    static OJson recordJson(const char *id, const char *type, const char *name, const char *content,
                            const char *comment = "")
    {
        return OJson{{"id", id},           {"type", type}, {"name", name},    {"content", content},
                     {"comment", comment}, {"ttl", 1},     {"proxied", false}};
    }
    // Goes through the client's own parser, so a record built here has the same shape as one read
    // from the API.
    static CfDnsRecord recordOf(const OJson &json) { return CloudflareClient::dnsOf(json); }
};

TEST_F(CfZoneBookTest, ZonesFollowTheLinksChecksActiveFirstThenByName)
{
    // Joins zone and link id, so the comparison also shows which account each zone belongs to.
    std::vector<QString> order;
    for (const CfZoneTarget &t : zones->zones())
        order.push_back(t.zone.id + u'@' + t.account.id);
    EXPECT_EQ(order, (std::vector<QString>{s("Y@") + linkA, s("Z@") + linkA, s("Z0@") + linkA}));
    EXPECT_FALSE(zones->checking());
    EXPECT_EQ(target("Z").account.apiToken, s("tok-a"));

    // zoneNamed ignores case and the inactive zone of the same name, and reads the levels first.
    fake.route("GET", "zones/Z/settings/security_level", FakeCloudflare::ok(OJson{{"value", "high"}}));
    // One zone's refused level is held for that zone alone and does not stop zoneNamed from
    // finding the other.
    fake.route("GET", "zones/Y/settings/security_level", FakeCloudflare::failure(403, 9109, "no"));
    const std::optional<CfZoneTarget> found = test::await(zones->zoneNamed(s("EXAMPLE.COM")));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->zone.id, s("Z"));
    EXPECT_EQ(zones->levelOf(s("Z"))->value, s("high"));
    EXPECT_EQ(zones->levelErrorOf(s("Y"))->status, 403);
    EXPECT_TRUE(fake.requestsTo("GET", "zones/Z0/settings/security_level").empty());
    EXPECT_FALSE(test::await(zones->zoneNamed(s("nowhere.net"))));
}

TEST_F(CfZoneBookTest, AReplyLandingAfterTheBookIsGoneTouchesNothing)
{
    fake.serveDnsZone("Z", {recordJson("r1", "A", "www.example.com", "1.1.1.1")});
    // Holding the reply keeps the load suspended, so the book can be destroyed in the middle of
    // it.
    fake.holdNext("GET", "zones/Z/dns_records");
    QCoro::Task<> loading = zones->load(target("Z"));
    // Waits until the request has reached the server; resetting earlier would not test a reply
    // that lands late.
    ASSERT_TRUE(test::spinUntil([&] { return fake.heldRequests() == 1; }));
    zones.reset();
    fake.releaseHeld();
    // The task must still run to its end after the book is gone, without using any of its members.
    test::await(std::move(loading));
}

TEST_F(CfZoneBookTest, RecordsAreReadSortedAndAFailedLoadKeepsThemAndThrowsOnlyFromFreshRecords)
{
    fake.serveDnsZone("Z", {recordJson("r3", "TXT", "www.example.com", "t"),
                            recordJson("r2", "A", "www.example.com", "1.1.1.1"),
                            recordJson("r1", "MX", "example.com", "mx")});
    test::await(zones->load(target("Z")));
    std::vector<QString> order;
    // Kept in a named vector so that the loop does not depend on the lifetime of the optional
    // returned by recordsOf.
    const std::vector<CfDnsRecord> records = zones->recordsOf(s("Z")).value();
    for (const CfDnsRecord &r : records)
        order.push_back(r.id);
    EXPECT_EQ(order, (std::vector<QString>{s("r1"), s("r2"), s("r3")}));
    EXPECT_FALSE(zones->loading(s("Z")));

    // Replaces the answer of one request only; the next read sees the served zone again. load()
    // does not throw: it keeps the three old records and holds the failure beside them.
    fake.answerNext("GET", "zones/Z/dns_records", FakeCloudflare::failure(403, 10000, "Authentication error"));
    test::await(zones->load(target("Z")));
    EXPECT_EQ(zones->recordsOf(s("Z"))->size(), 3u);
    ASSERT_TRUE(zones->errorOf(s("Z")));
    EXPECT_EQ(zones->errorOf(s("Z"))->kind, CloudflareFailureKind::forbidden);

    fake.answerNext("GET", "zones/Z/dns_records", FakeCloudflare::failure(403, 10000, "Authentication error"));
    // freshRecords promises current records, so it throws instead of handing out the held ones.
    // The good read after it also clears the held failure.
    EXPECT_THROW(test::await(zones->freshRecords(target("Z"))), CloudflareFailure);
    EXPECT_EQ(test::await(zones->freshRecords(target("Z"))).size(), 3u);
    EXPECT_FALSE(zones->errorOf(s("Z")));
}

TEST_F(CfZoneBookTest, RecordsMadeByTheTunnelAreLockedAndRefusalsSendNothing)
{
    fake.serveDnsZone("Z");
    const CfDnsRecord tunnel =
        recordOf(recordJson("r1", "CNAME", "p.example.com", "t.cfargotunnel.com", "velmar-term · 미리보기"));
    // Differs from the tunnel record in its content alone, and is saved with the tunnel record as
    // the previous state, which is what gets it refused.
    CfDnsRecord changed = tunnel;
    changed.content = s("elsewhere.net");
    const CfIpRule accountRule{s("ru1"), s("block"), s("1.2.3.4"), {}, false, {}};

    const struct {
        const char *name;
        // A function, not a ready task: the call then starts inside the loop, after the recorded
        // requests were cleared, so the check for no requests covers just this case.
        std::function<QCoro::Task<std::optional<CloudflareFailure>>()> run;
        std::optional<QString> message;
        std::optional<int> status;
    } cases[] = {
        {"save over a tunnel record", [&] { return zones->save(target("Z"), changed, tunnel); }, s("locked"), {}},
        {"delete a tunnel record", [&] { return zones->del(target("Z"), tunnel); }, s("locked"), {}},
        {"rule value that is a host name",
         [&] { return zones->addRule(target("Z"), s("block"), {}, s("host.example.com")); },
         s("bad ip"),
         {}},
        {"account-wide rule", [&] { return zones->deleteRule(target("Z"), accountRule); }, s("not zone"), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake.clearRequests();
        const std::optional<CloudflareFailure> failure = test::await(c.run());
        ASSERT_TRUE(failure);
        // These refusals are made before any request, so they carry a short message and no HTTP
        // status.
        EXPECT_EQ(failure->kind, CloudflareFailureKind::other);
        EXPECT_EQ(failure->message, c.message);
        EXPECT_EQ(failure->status, c.status);
        EXPECT_TRUE(fake.requests().empty());
    }

    // A new record is never refused for its comment.
    EXPECT_FALSE(test::await(zones->save(target("Z"), tunnel, std::nullopt)));
    // With no previous record there is nothing to protect, so the same comment that locks an
    // existing record does not block a new one.
    EXPECT_EQ(fake.dnsRecordsOf("Z").size(), 1u);
}

TEST_F(CfZoneBookTest, CreateUpdateAndDeleteAreLoggedAndReloadTheRecords)
{
    fake.serveDnsZone("Z", {recordJson("r0", "A", "api.example.com", "9.9.9.9")});
    CfDnsRecord www{{}, s("A"), s("www.example.com"), s("1.2.3.4"), {}, 1, true};
    // An empty previous record means create, sent as a POST; with a previous record, save sends a
    // PATCH.
    ASSERT_FALSE(test::await(zones->save(target("Z"), www, std::nullopt)));
    EXPECT_EQ(OJson::parse(fake.requestsTo("POST", "zones/Z/dns_records").at(0).body)["proxied"], true);
    ASSERT_EQ(zones->recordsOf(s("Z"))->size(), 2u);
    const CfDnsRecord created = zones->recordsOf(s("Z"))->at(1);
    EXPECT_EQ(created.name, s("www.example.com"));

    // Only the type differs: nothing is sent or logged, the records are still read again.
    CfDnsRecord retyped = created;
    // The type is not among the fields compared for an update, so the difference is empty and no
    // PATCH goes out.
    retyped.type = s("AAAA");
    fake.clearRequests();
    ASSERT_FALSE(test::await(zones->save(target("Z"), retyped, created)));
    EXPECT_EQ(fake.seen(), (std::vector<std::string>{"GET zones/Z/dns_records?per_page=50&page=1"}));

    CfDnsRecord moved = created;
    moved.content = s("5.6.7.8");
    // The PATCH holds only the fields that differ from the previous record: here content and ttl,
    // without name, type or proxied.
    moved.ttl = 300;
    ASSERT_FALSE(test::await(zones->save(target("Z"), moved, created)));
    EXPECT_EQ(OJson::parse(fake.requestsTo("PATCH", "zones/Z/dns_records/" + created.id.toStdString()).at(0).body),
              (OJson{{"content", "5.6.7.8"}, {"ttl", 300}}));

    ASSERT_FALSE(test::await(zones->del(target("Z"), zones->recordsOf(s("Z"))->at(1))));
    EXPECT_EQ(zones->recordsOf(s("Z"))->size(), 1u);

    // An update logs the new state, the state before and the names of the changed fields, so the
    // new ttl of 300 shows only as a field name. Expecting exactly one update event also proves
    // that the type-only save logged nothing.
    const struct {
        WorkLogType type;
        QString summary;
    } expected[] = {
        {WorkLogType::cfDnsCreate, s("A www.example.com → 1.2.3.4 · 프록시")},
        {WorkLogType::cfDnsUpdate,
         s("A www.example.com → 5.6.7.8 · 프록시 · 앞 1.2.3.4 · 프록시 · 바뀐 칸 content, ttl")},
        {WorkLogType::cfDnsDelete, s("A www.example.com → 5.6.7.8 · 프록시")},
    };
    for (const auto &e : expected) {
        const std::vector<WorkLogEvent> events = logged(e.type);
        ASSERT_EQ(events.size(), 1u) << wireName(e.type).toStdString();
        EXPECT_EQ(events[0].summary, e.summary);
        EXPECT_EQ(events[0].hostName, s("example.com"));
        EXPECT_FALSE(events[0].hostId);
        // No actor was passed, so the change counts as the person's own: it has the zone as host
        // name, but no host id.
        EXPECT_FALSE(events[0].actor.isAi);
    }
}

TEST_F(CfZoneBookTest, AnAgentsChangeNamesTheZoneAndThePersonsApproval)
{
    fake.serveDnsZone("Z");
    const CfDnsRecord txt{{}, s("TXT"), s("_v.example.com"), s("ok"), {}, 1, false};
    // The same save with an AI actor: the event now gets a host id made of "cloudflare:" and the
    // zone name, and the summary ends with a note that a person confirmed the change.
    ASSERT_FALSE(test::await(zones->save(target("Z"), txt, std::nullopt, WorkLogActor::ai(s("c-1"), s("Claude")))));
    const std::vector<WorkLogEvent> events = logged(WorkLogType::cfDnsCreate);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].hostId, s("cloudflare:example.com"));
    EXPECT_EQ(events[0].summary, s("TXT _v.example.com → ok · 사람 확인"));
    EXPECT_TRUE(events[0].actor.isAi);
}

TEST_F(CfZoneBookTest, RulesAreHeldNewestFirstAndChangesLogTheirText)
{
    // Needed because a rule change reads the zone's security again, the level as well as the
    // rules.
    fake.route("GET", "zones/Z/settings/security_level", FakeCloudflare::ok(OJson{{"value", "medium"}}));
    const OJson rules = OJson::array({
        {{"id", "old"},
         {"mode", "block"},
         {"configuration", {{"value", "1.1.1.1"}}},
         {"created_on", "2024-01-01T00:00:00Z"}},
        {{"id", "none"}, {"mode", "block"}, {"configuration", {{"value", "2.2.2.2"}}}},
        {{"id", "new"},
         {"mode", "whitelist"},
         {"configuration", {{"value", "3.3.3.3"}}},
         {"created_on", "2024-06-01T00:00:00Z"}},
    });
    fake.route("GET", "zones/Z/firewall/access_rules/rules", FakeCloudflare::ok(rules));
    // The rule in this reply is missing from the served list. The held rules below are the three
    // served ones, so they come from the new read and not from this reply.
    fake.route("POST", "zones/Z/firewall/access_rules/rules",
               FakeCloudflare::ok(OJson{{"id", "made"}, {"mode", "block"}, {"configuration", {{"value", "1.2.3.4"}}}}));
    fake.route("DELETE", "zones/Z/firewall/access_rules/rules/old", FakeCloudflare::ok(OJson{{"id", "old"}}));

    // Both the note and the address are trimmed, and the target kind "ip" is worked out from the
    // address.
    ASSERT_FALSE(test::await(zones->addRule(target("Z"), s("block"), s("  memo "), s(" 1.2.3.4 "))));
    EXPECT_EQ(
        OJson::parse(fake.requestsTo("POST", "zones/Z/firewall/access_rules/rules").at(0).body),
        (OJson{{"mode", "block"}, {"configuration", {{"target", "ip"}, {"value", "1.2.3.4"}}}, {"notes", "memo"}}));
    std::vector<QString> order;
    const std::vector<CfIpRule> held = zones->rulesOf(s("Z")).value();
    for (const CfIpRule &r : held)
        order.push_back(r.id);
    // June 2024 comes before January 2024, and the rule without a creation date goes last.
    EXPECT_EQ(order, (std::vector<QString>{s("new"), s("old"), s("none")}));
    EXPECT_EQ(zones->levelOf(s("Z"))->value, s("medium"));

    ASSERT_FALSE(test::await(zones->deleteRule(target("Z"), zones->rulesOf(s("Z"))->at(1))));
    // The text is the mode's label, the value and the note; the deleted rule has no note, so its
    // text stops after the value.
    EXPECT_EQ(logged(WorkLogType::cfRuleAdd).at(0).summary, s("차단 1.2.3.4 · memo"));
    EXPECT_EQ(logged(WorkLogType::cfRuleDelete).at(0).summary, s("차단 1.1.1.1"));

    // As with records, a failed read leaves the three held rules in place and keeps the failure
    // next to them.
    fake.answerNext("GET", "zones/Z/firewall/access_rules/rules", FakeCloudflare::failure(403, 9109, "no"));
    test::await(zones->loadSecurity(target("Z")));
    EXPECT_EQ(zones->rulesOf(s("Z"))->size(), 3u);
    EXPECT_EQ(zones->ruleErrorOf(s("Z"))->status, 403);
}

TEST_F(CfZoneBookTest, PurgesAreLimitedPerAccountWithinAMinute)
{
    fake.route("POST", "zones/Z/purge_cache", FakeCloudflare::ok(OJson{{"id", "Z"}}));
    fake.route("POST", "zones/B1/purge_cache", FakeCloudflare::ok(OJson{{"id", "B1"}}));
    ASSERT_FALSE(test::await(zones->purge(target("Z"), true)));
    EXPECT_EQ(OJson::parse(fake.requestsTo("POST", "zones/Z/purge_cache").at(0).body),
              (OJson{{"purge_everything", true}}));
    // Puts ten seconds between the first purge and the next four, so the first leaves the window
    // alone.
    clock.advance(10s);
    const QStringList hosts{s("a.example.com"), s("b.example.com")};
    for (int i = 0; i < 4; ++i)
        ASSERT_FALSE(test::await(zones->purge(target("Z"), false, hosts)));
    EXPECT_EQ(OJson::parse(fake.requestsTo("POST", "zones/Z/purge_cache").at(1).body),
              (OJson{{"hosts", {"a.example.com", "b.example.com"}}}));
    const std::vector<WorkLogEvent> purges = logged(WorkLogType::cfCachePurge);
    ASSERT_EQ(purges.size(), 5u);
    // The log lists the newest event first, so the first purge, of everything, is at the back.
    EXPECT_EQ(purges.back().summary, s("전체"));
    EXPECT_EQ(purges.front().summary, s("호스트 a.example.com, b.example.com"));

    // The sixth within 60 s of the first is refused here; another account is not affected.
    clock.advance(5s);
    // The first purge was at 0 s and it is now 15 s, so the account has to wait 60 - 15 = 45 s.
    EXPECT_EQ(zones->purgeWait(target("Z").account), std::chrono::microseconds(45s));
    // Y belongs to the same account as Z and shares its five purges. The refusal has status 429
    // like Cloudflare's own, but no message, and no request is sent.
    const std::optional<CloudflareFailure> refused = test::await(zones->purge(target("Y"), true));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 429);
    EXPECT_FALSE(refused->message);
    EXPECT_EQ(fake.requestsTo("POST", "zones/Y/purge_cache").size(), 0u);
    link("tok-b", checkWith("B", {{s("B1"), s("beta.net"), {}, true}}));
    EXPECT_FALSE(test::await(zones->purge(target("B1"), true)));

    // The oldest leaves the window: one more may go.
    clock.advance(45s);
    // At exactly 60 s the first purge no longer counts; the four made at 10 s still do, which
    // leaves room for one.
    EXPECT_FALSE(zones->purgeWait(target("Z").account));

    // Cloudflare's own 429 asks for a whole minute.
    fake.answerNext("POST", "zones/Z/purge_cache", FakeCloudflare::failure(429, 971, "Please wait"));
    const std::optional<CloudflareFailure> limited = test::await(zones->purge(target("Z"), true));
    ASSERT_TRUE(limited);
    EXPECT_EQ(limited->status, 429);
    // The four purges made at 10 s would leave the window after only 10 more seconds, so the full
    // 60 s can come only from Cloudflare's 429.
    EXPECT_EQ(zones->purgeWait(target("Z").account), std::chrono::microseconds(60s));
}

TEST_F(CfZoneBookTest, AttackModeKeepsTheLevelBeforeInTheLinkEvenAcrossANewToken)
{
    fake.route("GET", "zones/Z/settings/security_level", FakeCloudflare::ok(OJson{{"value", "high"}}));
    fake.route("PATCH", "zones/Z/settings/security_level", FakeCloudflare::ok(OJson{{"value", "under_attack"}}));
    // Reads the link anew on each call, so it shows what is saved there and not a copy held by an
    // earlier target.
    const auto kept = [&] { return connection->links().at(0).securityBefore.value(s("Z")); };

    ASSERT_FALSE(test::await(zones->setUnderAttack(target("Z"), true)));
    EXPECT_EQ(kept(), s("high"));
    EXPECT_TRUE(zones->levelOf(s("Z"))->underAttack());
    // Already under attack: the kept level stays.
    ASSERT_FALSE(test::await(zones->setUnderAttack(target("Z"), true)));
    // Keeping "under_attack" here instead would make switching off restore the attack mode itself.
    EXPECT_EQ(kept(), s("high"));

    // The token is replaced; the target taken before knows nothing of the kept level.
    CfZoneTarget stale = target("Z");
    // Empties the copy in the target, so the level to restore can come only from the saved link,
    // which also has to survive the new token below.
    stale.account.securityBefore.clear();
    link("tok-a2", checkWith("A", {{s("Z"), s("example.com"), {}, true}}));
    fake.answerNext("PATCH", "zones/Z/settings/security_level", FakeCloudflare::ok(OJson{{"value", "high"}}));
    ASSERT_FALSE(test::await(zones->setUnderAttack(stale, false)));
    EXPECT_EQ(OJson::parse(fake.requestsTo("PATCH", "zones/Z/settings/security_level").back().body),
              (OJson{{"value", "high"}}));
    // The kept level is used once: after a successful switch back it is removed from the link.
    EXPECT_TRUE(connection->links().at(0).securityBefore.isEmpty());
    EXPECT_EQ(zones->levelOf(s("Z"))->value, s("high"));

    // Nothing kept: back to "medium".
    fake.answerNext("PATCH", "zones/Z/settings/security_level", FakeCloudflare::ok(OJson{{"value", "medium"}}));
    ASSERT_FALSE(test::await(zones->setUnderAttack(target("Z"), false)));
    EXPECT_EQ(OJson::parse(fake.requestsTo("PATCH", "zones/Z/settings/security_level").back().body),
              (OJson{{"value", "medium"}}));

    // A refused change is returned and not held as the zone's level failure.
    fake.answerNext("PATCH", "zones/Z/settings/security_level", FakeCloudflare::failure(403, 9109, "no"));
    const std::optional<CloudflareFailure> refused = test::await(zones->setUnderAttack(target("Z"), true));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind, CloudflareFailureKind::forbidden);
    EXPECT_FALSE(zones->levelErrorOf(s("Z")));

    // The repeated switch-on was logged too, which makes two; the refused one added none.
    EXPECT_EQ(logged(WorkLogType::cfAttackOn).size(), 2u);
    const std::vector<WorkLogEvent> offs = logged(WorkLogType::cfAttackOff);
    ASSERT_EQ(offs.size(), 2u);
    std::vector<QString> summaries{*offs[0].summary, *offs[1].summary};
    // The fake clock did not move between the two events, so the test does not rely on their
    // order.
    std::sort(summaries.begin(), summaries.end());
    EXPECT_EQ(summaries, (std::vector<QString>{s("보안 수준 → high"), s("보안 수준 → medium")}));
}

TEST(CfZoneNamesTest, IpTargetsAndRecordNames)
{
    const auto str = [](const char *t) { return QString::fromUtf8(t); };
    const struct {
        const char *value;
        std::optional<QString> target;
    } targets[] = {
        {"1.2.3.4", str("ip")},
        {" 1.2.3.4 ", str("ip")},
        {"2001:db8::1", str("ip6")},
        {"10.0.0.0/24", str("ip_range")},
        {"10.0.0.0/16", str("ip_range")},
        {"10.0.0.0/8", std::nullopt},
        {"2001:db8::/48", str("ip_range")},
        {"2001:db8::/56", std::nullopt},
        {"1.2.3.4/", std::nullopt},
        {"host.example.com", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.2.3.256", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : targets)
        EXPECT_EQ(cfIpTarget(str(c.value)), c.target) << c.value;

    const QString zone = str("example.com");
    // Input is trimmed, put in lower case and loses its final dot; "@" and an empty name mean the
    // zone itself. "notexample.com" ends in the zone's letters but not at a dot, so it counts as a
    // name inside the zone and gets the suffix.
    const struct {
        const char *input;
        const char *full;
    } full[] = {
        {" WWW.Example.com. ", "www.example.com"},
        {"@", "example.com"},
        {"", "example.com"},
        {"api", "api.example.com"},
        {"example.com", "example.com"},
        {"notexample.com", "notexample.com.example.com"},
    };
    for (const auto &c : full)
        EXPECT_EQ(cfFullName(str(c.input), zone), str(c.full)) << c.input;
    EXPECT_EQ(cfShortName(str("www.example.com"), zone), str("www"));
    // The zone's own name has no shorter form and stays whole, as does a name outside the zone.
    EXPECT_EQ(cfShortName(zone, zone), zone);
    EXPECT_EQ(cfShortName(str("other.net"), zone), str("other.net"));
}

} // namespace
} // namespace vt
