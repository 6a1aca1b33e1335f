// The preview book over a signed-in app, the fake Cloudflare API, the stand-in connector
// (tests/standins) and a real SQLite file; port probes through a scripted LocalPorts and the fake
// clock for the 5 s period.
#include "preview_fixture.h"

namespace vt::preview_book_test {
namespace {

using namespace test::previews;

// Compared as text, so the order of keys counts. The hostname's rule comes first and the 404 rule
// last, because ingress rules are matched from the top and the final one has to catch everything.
const std::string kOneRule = R"({"config":{"ingress":[{"hostname":"dev.example.com","service":"http://localhost:3000",)"
                             R"("originRequest":{"httpHostHeader":"localhost"}},{"service":"http_status:404"}]}})";
const std::string kCatchAllOnly = R"({"config":{"ingress":[{"service":"http_status:404"}]}})";

TEST_F(PreviewBookTest, SwitchingOnPointsANewCnameAtTheTunnelAndOffRemovesItAndStopsTheConnector)
{
    link();
    const Preview dev = create("dev");
    EXPECT_FALSE(dev.enabled);
    // Drops the requests made while linking, so the list below holds those of the switch alone.
    fake.clearRequests();
    test::await(book->enable(dev));
    EXPECT_EQ(book->problemOf(dev.id), std::nullopt);
    // The name is looked up before a record is made, so an existing one can be reused or
    // respected. The tunnel gets its rules last, when the record is in place.
    EXPECT_EQ(cloudflareCalls(), (std::vector<std::string>{
                                     "GET zones/Z/dns_records?name.exact=dev.example.com&per_page=50&page=1",
                                     "POST zones/Z/dns_records",
                                     "PUT accounts/A/cfd_tunnel/T/configurations",
                                 }));
    // The record points at tunnel T, and its comment names the machine. That comment is what later
    // tells this app's records from foreign ones, and one machine's from another's.
    EXPECT_EQ(fake.requestsTo("POST", "zones/Z/dns_records").at(0).body,
              R"({"type":"CNAME","name":"dev.example.com","content":"T.cfargotunnel.com","proxied":true,"ttl":1,)"
              R"("comment":"velmar-term · dev box"})");
    EXPECT_EQ(lastConfig(), kOneRule);
    const qint64 pid = connector.waitForPid();
    EXPECT_GT(pid, 0);
    // The id from Cloudflare's answer is stored with the preview. Switching off can then delete
    // the record without looking it up.
    EXPECT_EQ(rows("name, enabled, dns_record_id"), QStringList{s("dev|1|rec-1")});
    EXPECT_EQ(book->onCount(), 1);
    EXPECT_EQ(book->statusOf(current(dev.id)), PreviewStatus::working); // connector started, no connection yet
    const std::vector<WorkLogEvent> on = logged(WorkLogType::previewOn);
    ASSERT_EQ(on.size(), 1u);
    EXPECT_EQ(on[0].actor, WorkLogActor::person());
    EXPECT_EQ(on[0].summary, s("https://dev.example.com → :3000"));

    // Off: the record goes, nothing is configured, the connector stops with the last preview.
    fake.clearRequests();
    // The last argument is appended as it stands to the summary in the work log.
    test::await(book->disable(current(dev.id), WorkLogActor::person(), s(" · 사람 확인")));
    EXPECT_EQ(book->problemOf(dev.id), std::nullopt);
    // A single call: the id was known, and no empty rule set is sent because the connector stops
    // anyway.
    EXPECT_EQ(cloudflareCalls(), (std::vector<std::string>{"DELETE zones/Z/dns_records/rec-1"}));
    EXPECT_EQ(tunnel->state(), TunnelState::idle);
    EXPECT_EQ(rows("enabled, ifnull(dns_record_id, 'NULL')"), QStringList{s("0|NULL")});
    EXPECT_EQ(book->statusOf(current(dev.id)), PreviewStatus::off);
    const std::vector<WorkLogEvent> off = logged(WorkLogType::previewOff);
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off[0].summary, s("https://dev.example.com → :3000 · 사람 확인"));
}

TEST_F(PreviewBookTest, RecordsAlreadyAtTheNameDecideBetweenReuseCreationAndRefusal)
{
    link();
    // A CNAME to this tunnel is reused, and a TXT record does not stand in the way. An address
    // record, or a CNAME to a different target, blocks the name. Its comment decides the kind:
    // "velmar-term · studio mac" gives takenByMac with the owner "studio mac", while other text or
    // none gives foreign without an owner.
    const struct {
        const char *name;
        std::vector<OJson> records;
        bool creates;
        std::optional<PreviewProblem> problem;
        std::optional<QString> owner;
    } cases[] = {
        {"reuse", {dnsRecord("rec-9", "CNAME", "reuse.example.com", kTarget, "velmar-term · dev box")}, false, {}, {}},
        {"txt", {dnsRecord("rec-t", "TXT", "txt.example.com", "v=spf1 -all")}, true, {}, {}},
        {"mine",
         {dnsRecord("rec-t", "TXT", "mine.example.com", "x"),
          dnsRecord("rec-a", "A", "mine.example.com", "192.0.2.1", "velmar-term · studio mac")},
         false,
         PreviewProblem::takenByMac,
         s("studio mac")},
        {"other-tunnel",
         {dnsRecord("rec-c", "CNAME", "other-tunnel.example.com", "U.cfargotunnel.com", "velmar-term · dev box")},
         false,
         PreviewProblem::takenByMac,
         s("dev box")},
        {"foreign",
         {dnsRecord("rec-6", "AAAA", "foreign.example.com", "2001:db8::1", "made by hand")},
         false,
         PreviewProblem::foreign,
         std::nullopt},
        {"bare",
         {dnsRecord("rec-b", "CNAME", "bare.example.com", "elsewhere.net")},
         false,
         PreviewProblem::foreign,
         std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Preview p = create(c.name);
        // The records are served for one lookup, so each case meets only its own.
        fake.answerNext("GET", "zones/Z/dns_records", FakeCloudflare::ok(OJson(c.records)));
        fake.clearRequests();
        test::await(book->enable(p));
        EXPECT_EQ(fake.requestsTo("POST", "zones/Z/dns_records").size(), c.creates ? 1u : 0u);
        // The record that is taken over must not be deleted and made again.
        EXPECT_TRUE(fake.requestsTo("DELETE", "zones/Z/dns_records/rec-9").empty());
        const std::optional<PreviewFailure> failure = book->problemOf(p.id);
        ASSERT_EQ(failure.has_value(), c.problem.has_value());
        if (failure) {
            EXPECT_EQ(failure->problem, *c.problem);
            EXPECT_EQ(failure->owner, c.owner);
            // A refusal leaves the preview off, and its status reads failed rather than off
            // because the problem is remembered.
            EXPECT_FALSE(current(p.id).enabled);
            EXPECT_EQ(book->statusOf(current(p.id)), PreviewStatus::failed);
        } else {
            EXPECT_TRUE(current(p.id).enabled);
        }
    }
    // The reuse case was created first. It has taken the id of the record it found, so a later
    // switch-off will delete that one.
    EXPECT_EQ(current(book->previews().at(0).id).dnsRecordId, s("rec-9"));

    // A refused permission is kept as the tunnel's kind of problem; enable itself does not throw.
    const Preview denied = create("denied");
    // A 403 on the lookup becomes forbidden, which lets the person see that the token lacks a
    // right.
    fake.answerNext("GET", "zones/Z/dns_records", FakeCloudflare::failure(403, 10000, "Authentication error"));
    test::await(book->enable(denied));
    ASSERT_TRUE(book->problemOf(denied.id));
    EXPECT_EQ(book->problemOf(denied.id)->problem, PreviewProblem::cloudflare);
    EXPECT_EQ(book->problemOf(denied.id)->tunnelProblem, TunnelProblem::forbidden);

    // Without a link nothing is asked of Cloudflare.
    test::await(connection->disconnect(connection->links().at(0).id));
    fake.clearRequests();
    const Preview later = create("later");
    test::await(book->enable(later));
    // enable returns normally here too, and the reason is found with problemOf.
    EXPECT_EQ(book->problemOf(later.id)->tunnelProblem, TunnelProblem::notConnected);
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(PreviewBookTest, CreateChecksTheNameAndDuplicatesInTheZone)
{
    // No link is made in this test: creating, editing and removing previews that are off needs
    // only the stored rows.
    const Preview dev = create("dev");
    EXPECT_EQ(dev.zoneName, s("example.com"));
    EXPECT_FALSE(dev.dnsRecordId);
    EXPECT_EQ(dev.createdAt, clock.now());
    try {
        create("dev");
        // Without this line a create that wrongly succeeded would pass unnoticed.
        ADD_FAILURE() << "a second dev in the zone was made";
    } catch (const PreviewFailure &failure) {
        EXPECT_EQ(failure.problem, PreviewProblem::duplicate);
    }
    // The same name in another zone is another preview.
    test::await(book->create(s("dev"), 3000, s("Y"), s("old.net")));
    // A name is one DNS label in lower case, with no dash at either end and no dot. 64 letters are
    // one too many; 63 are accepted further down.
    for (const QString &name : {s("-dev"), s("dev-"), s("Dev"), s("a.b"), QString(64, u'a')}) {
        SCOPED_TRACE(name.toStdString());
        try {
            create(name.toUtf8().constData());
            ADD_FAILURE() << "made";
        } catch (const std::invalid_argument &error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(s("name")));
        }
    }
    // Ports end at 65535, so 70000 is refused before a row is written.
    EXPECT_THROW(test::await(book->create(s("port"), 70000, s("Z"), s("example.com"))), std::invalid_argument);
    // An empty name stands for the zone itself, so the address has no leading dot.
    const Preview root = create("");
    EXPECT_EQ(root.url(), s("https://example.com"));
    create(QString(63, u'a').toUtf8().constData());
    // Four rows: dev in each of two zones, the zone itself and the 63 letters. The refused ones
    // left nothing behind.
    EXPECT_EQ(rows("count(*)"), QStringList{s("4")});

    // Editing into a taken name is refused too; the stored one stays.
    EXPECT_THROW(test::await(book->update(root.copyWith({.name = s("dev")}))), PreviewFailure);
    test::await(book->update(root.copyWith({.name = s("www"), .port = 8080})));
    EXPECT_EQ(current(root.id).hostname(), s("www.example.com"));
    test::await(book->remove(current(root.id)));
    // Both dev rows remain, which shows that the refused edit did not touch the row it clashed
    // with.
    EXPECT_EQ(rows("name"), (QStringList{s("dev"), s("dev"), QString(63, u'a')}));
}

TEST_F(PreviewBookTest, StatusFollowsBusyProblemsTheTunnelAndTheProbes)
{
    link();
    const Preview dev = create("dev");
    const Preview api = create("api", 3000); // the same port: probed once per pass
    const Preview off = create("off", 4000);
    EXPECT_EQ(book->statusOf(off), PreviewStatus::off);

    // Holding the lookup stops enable halfway, the only moment at which a busy preview can be
    // observed.
    fake.holdNext("GET", "zones/Z/dns_records");
    auto enabling = book->enable(dev);
    ASSERT_TRUE(test::spinUntil([&] { return fake.heldRequests() == 1; }));
    // This copy of dev still says it is off. Being busy is looked at before the switch, so the
    // status is working.
    EXPECT_EQ(book->statusOf(dev), PreviewStatus::working);
    fake.releaseHeld();
    // The coroutine has to be awaited to its end, or the next enable would start on top of
    // unfinished work.
    test::await(std::move(enabling));
    test::await(book->enable(api));
    ASSERT_EQ(book->onCount(), 2);
    EXPECT_EQ(book->statusOf(current(dev.id)), PreviewStatus::working); // starting
    connector.waitForPid();
    connectTunnel();
    EXPECT_EQ(book->statusOf(current(dev.id)), PreviewStatus::on);

    // Probes: at once when the first went on, then every 5 s, one per port.
    test::drainEvents();
    // Two previews share port 3000 and it is asked once. Port 4000 belongs to a preview that is
    // off and is not asked.
    EXPECT_EQ(*asked, QList<int>{3000});
    (*answering)[3000] = false;
    clock.advance(PreviewBook::probePeriod);
    test::drainEvents();
    EXPECT_EQ(*asked, (QList<int>{3000, 3000}));
    // The tunnel is up, so the silent local port is what is left to report.
    EXPECT_EQ(book->statusOf(current(dev.id)), PreviewStatus::portSilent);

    // The connector drops out while wanted: the tunnel reconnects.
    ::kill(pid_t(connector.waitForPid()), SIGKILL);
    ASSERT_TRUE(test::spinUntil([&] { return tunnel->state() == TunnelState::reconnecting; }));
    // Port 3000 is still silent, yet the broken tunnel is reported, so it ranks above the port.
    EXPECT_EQ(book->statusOf(current(dev.id)), PreviewStatus::tunnelDown);

    // The last one off cancels the probes.
    test::await(book->disableAll());
    EXPECT_EQ(book->onCount(), 0);
    // Cleared after the switch-off, so a single probe in the next three periods would show.
    asked->clear();
    clock.advance(PreviewBook::probePeriod * 3);
    test::drainEvents();
    EXPECT_TRUE(asked->isEmpty());
}

TEST_F(PreviewBookTest, SwitchedOnPreviewsComeBackAfterARestartOnceALinkIsThere)
{
    link();
    const Preview dev = create("dev");
    test::await(book->enable(dev));
    ASSERT_EQ(book->onCount(), 1);
    // Pending work is finished first. The tunnel is then stopped directly and not through the
    // book, so the row stays switched on as it would when the app ends.
    test::await(book->idle());
    test::await(tunnel->stop());
    const std::size_t onEntries = logged(WorkLogType::previewOn).size();

    // A new start of the app: a new book over the same rows, no link yet.
    test::await(connection->disconnect(connection->links().at(0).id));
    book = makeBook();
    fake.clearRequests();
    test::await(book->load());
    EXPECT_EQ(book->loadedAccount(), test::kAppAccount);
    // The row says on but there is no link to use. The book notes that it is waiting and asks
    // Cloudflare nothing.
    EXPECT_TRUE(book->waitingForLink());
    // The count follows the stored switch, not whether the address can be reached.
    EXPECT_EQ(book->onCount(), 1);
    EXPECT_TRUE(fake.requests().empty());

    // Cloudflare still holds the record made before: it is found again, not made twice.
    fake.route("GET", "zones/Z/dns_records",
               FakeCloudflare::ok(
                   OJson::array({dnsRecord("rec-1", "CNAME", "dev.example.com", kTarget, "velmar-term · dev box")})));
    link(); // the connection changes: the resume runs on the book's chain
    // The requests were cleared above, so a rule set that is not empty can only come from the
    // resume.
    ASSERT_TRUE(test::spinUntil([&] { return !lastConfig().empty(); }));
    test::await(book->idle());
    EXPECT_FALSE(book->waitingForLink());
    // The lookup finds rec-1 already pointing at the tunnel, so no POST follows. The connector
    // still needs its rules sent.
    EXPECT_EQ(cloudflareCalls(), (std::vector<std::string>{
                                     "GET zones/Z/dns_records?name.exact=dev.example.com&per_page=50&page=1",
                                     "PUT accounts/A/cfd_tunnel/T/configurations",
                                 }));
    EXPECT_EQ(lastConfig(), kOneRule);
    EXPECT_GT(connector.waitForPid(), 0);
    EXPECT_EQ(book->problemOf(dev.id), std::nullopt);
    EXPECT_EQ(rows("enabled, dns_record_id"), QStringList{s("1|rec-1")});
    // Coming back is not a new switch-on, so the log has as many entries as before.
    EXPECT_EQ(logged(WorkLogType::previewOn).size(), onEntries);
}

TEST_F(PreviewBookTest, FirstChangeWithAnAccountLoadsAndResumesOnce)
{
    link();
    const Preview dev = create("dev");
    test::await(book->enable(dev));
    test::await(book->idle());
    test::await(tunnel->stop());
    book = makeBook();
    // load() is not called in this test. The book has to load by itself when it hears of a change.
    EXPECT_FALSE(book->loadedAccount());
    fake.clearRequests();
    test::await(tunnel->start()); // tunnel changes, several of them
    ASSERT_TRUE(test::spinUntil([&] { return book->loadedAccount().has_value(); }));
    test::await(book->idle());
    EXPECT_EQ(book->onCount(), 1);
    // Starting the tunnel sends several changes, but the saved preview is looked up and configured
    // once. A resume per change would repeat both requests.
    EXPECT_EQ(fake.requestsTo("PUT", "accounts/A/cfd_tunnel/T/configurations").size(), 1u);
    EXPECT_EQ(fake.requestsTo("GET", "zones/Z/dns_records").size(), 1u);
}

TEST_F(PreviewBookTest, EditingASwitchedOnPreviewMovesItsRecordAndRule)
{
    link();
    const Preview dev = create("dev");
    test::await(book->enable(dev));
    // A new record id, rec-2, lets the row show whether the edit stored the new record or kept
    // rec-1.
    fake.route("POST", "zones/Z/dns_records",
               FakeCloudflare::ok(dnsRecord("rec-2", "CNAME", "api.example.com", kTarget, "velmar-term · dev box")));
    fake.clearRequests();
    test::await(book->update(
        current(dev.id).copyWith({.name = s("api"), .port = 5173, .localHostHeader = false, .localHttps = true})));
    // The edit is a switch-off under the old name and a switch-on under the new one. Deleting
    // first means that no record is left behind under a name the preview no longer has.
    EXPECT_EQ(cloudflareCalls(), (std::vector<std::string>{
                                     "DELETE zones/Z/dns_records/rec-1",
                                     "GET zones/Z/dns_records?name.exact=api.example.com&per_page=50&page=1",
                                     "POST zones/Z/dns_records",
                                     "PUT accounts/A/cfd_tunnel/T/configurations",
                                 }));
    // With localHostHeader off the header override is missing. With localHttps on the service uses
    // https and noTLSVerify is set, so the connector accepts a local certificate it cannot verify.
    EXPECT_EQ(lastConfig(), R"({"config":{"ingress":[{"hostname":"api.example.com","service":"https://localhost:5173",)"
                            R"("originRequest":{"noTLSVerify":true}},{"service":"http_status:404"}]}})");
    EXPECT_EQ(rows("name, port, local_host_header, local_https, enabled, dns_record_id"),
              QStringList{s("api|5173|0|1|1|rec-2")});
    EXPECT_EQ(logged(WorkLogType::previewOff).size(), 1u);
    const std::vector<WorkLogEvent> on = logged(WorkLogType::previewOn);
    // The log also holds the first switch-on as dev, so the entry for the new address is counted
    // by its summary.
    EXPECT_EQ(std::count_if(on.begin(), on.end(),
                            [](const WorkLogEvent &e) { return e.summary == s("https://api.example.com → :5173"); }),
              1);

    // Removing a switched-on one switches it off first.
    fake.route("DELETE", "zones/Z/dns_records/rec-2", FakeCloudflare::ok(OJson{{"id", "rec-2"}}));
    // A switched-on preview needs its record deleted at Cloudflare before its row may go. It was
    // the last one, so the connector stops as well.
    test::await(book->remove(current(dev.id)));
    EXPECT_TRUE(book->previews().isEmpty());
    EXPECT_EQ(fake.requestsTo("DELETE", "zones/Z/dns_records/rec-2").size(), 1u);
    EXPECT_EQ(rows("count(*)"), QStringList{s("0")});
    EXPECT_EQ(tunnel->state(), TunnelState::idle);
}

TEST_F(PreviewBookTest, AFailedSwitchOffKeepsARemovedOrEditedPreviewOnWithItsRecord)
{
    link();
    const Preview dev = create("dev");
    test::await(book->enable(dev));
    ASSERT_TRUE(current(dev.id).enabled);
    // From here the DELETE of the record cannot succeed. If the row went anyway, the record would
    // stay at Cloudflare with nothing here that knows its id.
    fake.stop(); // Cloudflare cannot be reached

    try {
        test::await(book->remove(current(dev.id)));
        ADD_FAILURE() << "removed";
    } catch (const PreviewFailure &failure) {
        EXPECT_EQ(failure.problem, PreviewProblem::cloudflare);
        // remove throws, unlike enable, because its caller has to learn that the preview is still
        // there.
        EXPECT_EQ(failure.tunnelProblem, TunnelProblem::offline);
    }
    ASSERT_EQ(book->previews().size(), 1);
    // The preview stays on and keeps its problem, so the person can try again.
    EXPECT_TRUE(current(dev.id).enabled);
    EXPECT_EQ(book->problemOf(dev.id)->problem, PreviewProblem::cloudflare);

    EXPECT_THROW(test::await(book->update(current(dev.id).copyWith({.port = 4000}))), PreviewFailure);
    // The edit stops at its switch-off step, so the new port is not saved: the row still has 3000
    // and not 4000.
    EXPECT_EQ(rows("port, enabled, dns_record_id"), QStringList{s("3000|1|rec-1")});
    EXPECT_EQ(current(dev.id).dnsRecordId, s("rec-1"));
    // A failed attempt is not logged as a switch-off.
    EXPECT_TRUE(logged(WorkLogType::previewOff).empty());
}

TEST_F(PreviewBookTest, ActiveZoneByNameFromTheLastCheck)
{
    link();
    // Zone names are compared without regard to case, as domain names are.
    const std::optional<CfZone> zone = test::await(book->activeZone(s("EXAMPLE.com")));
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->id, s("Z"));
    // A zone that is listed but not active gives the same nullopt as an unknown one, so callers
    // need no check of their own.
    EXPECT_FALSE(test::await(book->activeZone(s("old.net")))); // not active
    EXPECT_FALSE(test::await(book->activeZone(s("none.org"))));
}

} // namespace
} // namespace vt::preview_book_test
