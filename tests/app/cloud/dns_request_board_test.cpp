// The DNS request board over the real zone book and the fake Cloudflare API.
#include "app/cloud/dns_request_board.h"

#include "cloudflare_zones_fixture.h"
#include "support/async.h"

#include <QRegularExpression>
#include <QSignalSpy>

namespace vt::dns_request_board_test {
namespace {

// Gives each case a fresh board, so requests filed in one case never show up in the next.
class DnsRequestBoardTest : public test::CloudflareZonesFixture
{
protected:
    void SetUp() override
    {
        // The board is built on the zone book, which the base set-up creates, so the base must run
        // first.
        CloudflareZonesFixture::SetUp();
        board = std::make_unique<DnsRequestBoard>(*zones);
    }
    void TearDown() override
    {
        // The board goes before the zone book it was built on, which the base tear-down destroys.
        board.reset();
        CloudflareZonesFixture::TearDown();
    }
    // Runs an approval to its end, then looks the request up by id, so the result shows the state
    // the approval left. The id must be one the board knows, since the lookup is dereferenced
    // unchecked.
    const DnsRequest &approve(const QString &id)
    {
        test::await(board->approve(id));
        return *board->byId(id);
    }
    std::vector<std::string> changesSent() const
    {
        std::vector<std::string> out;
        for (const std::string &call : fake.seen()) {
            // Each entry reads as method, space, path. A match at position 0 means the call starts
            // with GET, so reads are dropped and only calls that could change a zone remain.
            if (call.rfind("GET", 0) != 0)
                out.push_back(call);
        }
        return out;
    }

    std::unique_ptr<DnsRequestBoard> board;
};

TEST_F(DnsRequestBoardTest, FilingAnnouncesOnceAndDecidedRequestsStayReadable)
{
    // The spy and the handler are attached before the request is filed; attached later, they would
    // miss its single notice.
    QSignalSpy changes(board.get(), &DnsRequestBoard::changes);
    QStringList handed;
    board->onRequest = [&](const DnsRequest &r) { handed << r.requestId; };
    const CfDnsRecord www{{}, s("A"), s("www.example.com"), s("1.2.3.4")};
    // No earlier record plus a new one makes this a create. The record has no id yet.
    const DnsRequest &filed = board->submit(s("c-1"), s("Claude"), std::nullopt, s("새 서버"), target("Z"), www);
    EXPECT_TRUE(QRegularExpression(s("^dns-[0-9a-f]{8}$")).match(filed.requestId).hasMatch());
    EXPECT_EQ(filed.state, DnsRequestState::pending);
    EXPECT_TRUE(filed.isCreate());
    EXPECT_EQ(board->count(), 1);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0][0].toString(), filed.requestId);
    EXPECT_EQ(handed, QStringList{filed.requestId});

    // Rejecting lowers the open count from 1 to 0, but the request can still be found by its id.
    board->reject(filed.requestId);
    EXPECT_EQ(board->byId(filed.requestId)->state, DnsRequestState::rejected);
    EXPECT_EQ(board->count(), 0);
    // Approving a rejected request must do nothing: the state stays, no write goes out, and the
    // notice count stays at 2, one for filing and one for rejecting.
    test::await(board->approve(filed.requestId));
    EXPECT_EQ(board->byId(filed.requestId)->state, DnsRequestState::rejected);
    EXPECT_TRUE(changesSent().empty());
    EXPECT_EQ(changes.size(), 2);
}

TEST_F(DnsRequestBoardTest, AnApprovedChangeIsSentOnceAsTheAgent)
{
    fake.serveDnsZone("Z", {{{"id", "r1"},
                             {"type", "A"},
                             {"name", "api.example.com"},
                             {"content", "9.9.9.9"},
                             {"proxied", false},
                             {"ttl", 1},
                             {"comment", nullptr}}});
    // The book has to read the zone first, because the earlier record is taken from what it holds.
    test::await(zones->load(target("Z")));
    const CfDnsRecord before = zones->recordsOf(s("Z"))->at(0);
    CfDnsRecord after = before;
    after.content = s("5.6.7.8");
    const QString id = board->submit(s("c-1"), s("Claude"), before, s("이사"), target("Z"), after).requestId;
    // Drops the calls made while loading, so the check below sees only what the approval causes.
    fake.clearRequests();
    // Two presses before the first finishes: one change.
    QCoro::Task<> first = board->approve(id);
    // The task starts running when called and stops at its first wait, so busy is already set
    // although nothing has been awaited here.
    EXPECT_TRUE(board->byId(id)->busy);
    // This second press arrives while the first is still under way and must not send another
    // PATCH.
    test::await(board->approve(id));
    test::await(std::move(first));
    EXPECT_EQ(board->byId(id)->state, DnsRequestState::done);
    EXPECT_FALSE(board->byId(id)->busy);
    EXPECT_EQ(changesSent(), std::vector<std::string>{"PATCH zones/Z/dns_records/r1"});
    const std::vector<WorkLogEvent> events = logged(WorkLogType::cfDnsUpdate);
    ASSERT_EQ(events.size(), 1u);
    // The work log names the agent that filed the request, by the id and name passed to submit,
    // not the person who approved it.
    EXPECT_EQ(events[0].actor, WorkLogActor::ai(s("c-1"), s("Claude")));

    // A finished request is final: a late rejection leaves it done.
    board->reject(id);
    EXPECT_EQ(board->byId(id)->state, DnsRequestState::done);
}

TEST_F(DnsRequestBoardTest, ALockedOrUnreachableChangeEndsFailedWithItsReason)
{
    fake.serveDnsZone("Z");
    const CfDnsRecord tunnel{s("r9"), s("CNAME"), s("dev.example.com"), s("T.cfargotunnel.com"),
                             s("velmar-term · dev box")};
    // An earlier record with no new one makes this a delete, which is why the log is searched for
    // deletes below.
    const QString locked = board->submit(s("c-1"), s("Claude"), tunnel, QString(), target("Z")).requestId;
    fake.clearRequests();
    EXPECT_EQ(approve(locked).state, DnsRequestState::failed);
    EXPECT_EQ(board->byId(locked)->error, s("locked"));
    // The refusal comes before any call to the API, so not even a read is seen.
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_TRUE(logged(WorkLogType::cfDnsDelete).empty());

    // With the server gone, the change fails on the way out instead of being refused by the book.
    fake.stop();
    const CfDnsRecord txt{{}, s("TXT"), s("_v.example.com"), s("ok")};
    const QString offline = board->submit(s("c-1"), s("Claude"), std::nullopt, QString(), target("Z"), txt).requestId;
    const DnsRequest &ended = approve(offline);
    EXPECT_EQ(ended.state, DnsRequestState::failed);
    EXPECT_FALSE(ended.busy);
    // The exact wording is left open, but some reason must be there; the assertion stops the case
    // before an absent one is dereferenced.
    ASSERT_TRUE(ended.error);
    EXPECT_FALSE(ended.error->isEmpty());
}

TEST(DnsRecordLine, ShowsProxyAndAnyTtlButAutomatic)
{
    // This case runs without the fixture, so it needs its own text helper.
    const auto s = [](const char *t) { return QString::fromUtf8(t); };
    // The last two values of each record are its TTL and its proxy flag. TTL 1 is Cloudflare's
    // automatic and adds nothing, while 300 with the proxy on adds both marks, proxy first.
    const struct {
        CfDnsRecord record;
        const char *line;
    } cases[] = {
        {{{}, s("A"), s("www.example.com"), s("1.2.3.4"), {}, 1, false}, "A www.example.com → 1.2.3.4"},
        {{{}, s("A"), s("www.example.com"), s("1.2.3.4"), {}, 1, true}, "A www.example.com → 1.2.3.4 · 프록시"},
        {{{}, s("TXT"), s("_v.example.com"), s("ok"), {}, 300, true}, "TXT _v.example.com → ok · 프록시 · TTL 300"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dnsRecordLine(c.record), s(c.line));
}

} // namespace
} // namespace vt::dns_request_board_test
