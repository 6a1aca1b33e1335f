// The tunnel request board over the real preview book: the fake Cloudflare API, the stand-in
// connector and a real SQLite file.
#include "app/tunnel/tunnel_request_board.h"

#include "preview_fixture.h"
#include "support/async.h"

#include <QRegularExpression>
#include <QSignalSpy>

namespace vt::tunnel_request_board_test {
namespace {

using namespace test::previews;

// The id "Z" is what the DNS paths held or answered in the tests contain ("zones/Z/dns_records"),
// and the name is the suffix askOn puts after each label.
const CfZone kZone{s("Z"), s("example.com")};

class TunnelRequestBoardTest : public PreviewBookTest
{
protected:
    void SetUp() override
    {
        PreviewBookTest::SetUp();
        board = std::make_unique<TunnelRequestBoard>(*book);
    }
    void TearDown() override
    {
        board.reset();
        PreviewBookTest::TearDown();
    }
    // Files an ask to switch on; the fourth argument of submit is false here and true in the ask
    // to switch off. The reference is to the board's own entry, which is why a test can compare
    // addresses to tell a repeated ask from a new one.
    const TunnelRequest &askOn(const char *name, const char *ai = "ai-1", int port = 3000)
    {
        return board->submit(s(ai), s("Claude"), s(name) + s(".example.com"), false, port, std::nullopt, s("미리 보기"),
                             s(name), kZone);
    }
    const TunnelRequest &approve(const QString &id)
    {
        // Waits for the whole approval before the entry is looked up again, so callers read the
        // end state. The id must be known to the board, as the pointer is dereferenced unchecked.
        test::await(board->approve(id));
        return *board->byId(id);
    }

    std::unique_ptr<TunnelRequestBoard> board;
};

TEST_F(TunnelRequestBoardTest, FilingGivesOneCardPerAgentAndAnnouncesOnce)
{
    QSignalSpy changes(board.get(), &TunnelRequestBoard::changes);
    QStringList handed;
    board->onRequest = [&](const TunnelRequest &r) { handed << r.id; };
    const TunnelRequest &first = askOn("dev");
    EXPECT_TRUE(QRegularExpression(s("^tun-[0-9a-f]{8}$")).match(first.id).hasMatch()) << first.id.toStdString();
    EXPECT_EQ(first.state, TunnelRequestState::pending);
    EXPECT_EQ(&askOn("dev"), &first) << "the same ask while it waits gives the first back";
    const TunnelRequest &other = askOn("dev", "ai-2");
    EXPECT_NE(other.id, first.id);
    EXPECT_EQ(board->count(), 2);
    EXPECT_EQ(handed, (QStringList{first.id, other.id}));
    // Three asks but two announcements: the repeated one adds neither a card nor a signal.
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[0][0].toString(), first.id);

    // Rejected requests leave the count but stay readable; deciding them again changes nothing.
    board->reject(first.id);
    EXPECT_EQ(board->byId(first.id)->state, TunnelRequestState::rejected);
    EXPECT_EQ(board->count(), 1);
    ASSERT_EQ(changes.size(), 3);
    test::await(board->approve(first.id));
    EXPECT_EQ(board->byId(first.id)->state, TunnelRequestState::rejected);
    EXPECT_EQ(book->previews().size(), 0);
}

TEST_F(TunnelRequestBoardTest, ApprovedOnMakesAndSwitchesAPreviewAsTheAgentAndOffSwitchesItBack)
{
    link();
    const QString id = askOn("dev").id;
    QList<bool> runningSeen;
    // Reads the flag at each signal, so the order of the two changes is recorded and not just the
    // final value.
    QObject::connect(board.get(), &TunnelRequestBoard::changed, [&] { runningSeen << board->byId(id)->running; });
    const TunnelRequest &done = approve(id);
    EXPECT_EQ(done.state, TunnelRequestState::done);
    EXPECT_EQ(done.error, std::nullopt);
    EXPECT_FALSE(done.running);
    EXPECT_EQ(runningSeen, (QList<bool>{true, false}));
    ASSERT_EQ(book->previews().size(), 1);
    const Preview dev = book->previews().at(0);
    EXPECT_TRUE(dev.enabled);
    EXPECT_EQ(dev.port, 3000);
    EXPECT_TRUE(dev.localHostHeader);
    EXPECT_TRUE(board->openedByAi(dev.id));
    const std::vector<WorkLogEvent> on = logged(WorkLogType::previewOn);
    ASSERT_EQ(on.size(), 1u);
    EXPECT_EQ(on[0].actor, WorkLogActor::ai(s("ai-1"), s("Claude")));
    EXPECT_EQ(board->count(), 0);
    // A done request cannot be rejected afterwards.
    board->reject(id);
    EXPECT_EQ(board->byId(id)->state, TunnelRequestState::done);

    // The switch-off ask passes the preview itself and no zone.
    const QString offId = board->submit(s("ai-1"), s("Claude"), dev.hostname(), true, dev.port, dev, QString()).id;
    EXPECT_EQ(approve(offId).state, TunnelRequestState::done);
    // Read afresh from the book, since dev is a copy taken before the switch and still says
    // enabled.
    EXPECT_FALSE(current(dev.id).enabled);
    EXPECT_FALSE(board->openedByAi(dev.id));
    const std::vector<WorkLogEvent> off = logged(WorkLogType::previewOff);
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off[0].actor, WorkLogActor::ai(s("ai-1"), s("Claude")));
    EXPECT_EQ(off[0].summary, s("https://dev.example.com → :3000 · 사람 확인"));
}

TEST_F(TunnelRequestBoardTest, AnApprovalEndingAfterTheBoardIsGoneTouchesNothing)
{
    link();
    const QString id = askOn("dev").id;
    // Set before the approval starts, so that its DNS listing is the request caught.
    fake.holdNext("GET", "zones/Z/dns_records");
    // Kept unawaited: the coroutine runs up to the held request and stays suspended there while
    // the board is destroyed.
    QCoro::Task<> approving = board->approve(id);
    ASSERT_TRUE(test::spinUntil([&] { return fake.heldRequests() == 1; }));
    board.reset();
    fake.releaseHeld();
    test::await(std::move(approving));
    // The book outlives the board and finishes switching the preview on; only the board's own
    // bookkeeping is dropped.
    EXPECT_TRUE(current(book->previews().at(0).id).enabled);
}

TEST_F(TunnelRequestBoardTest, AFailedApprovalEndsFailedWithTheProblemsName)
{
    link();
    // A preview of that name made after the ask.
    const QString late = askOn("dev").id;
    // The ask was filed while the name was free, so the clash can first show at approval.
    create("dev");
    EXPECT_EQ(approve(late).error, s("duplicate"));
    EXPECT_EQ(board->byId(late)->state, TunnelRequestState::failed);

    // A foreign record at the name: the preview made for it stays, off, with its problem.
    const QString foreign = askOn("web", "ai-1", 8080).id;
    // The canned listing already has an A record at web.example.com, so the approval meets a
    // record it did not make.
    fake.answerNext("GET", "zones/Z/dns_records",
                    FakeCloudflare::ok(OJson::array({dnsRecord("rec-a", "A", "web.example.com", "192.0.2.7")})));
    EXPECT_EQ(approve(foreign).error, s("foreign"));
    // One preview comes from create and one from the failed approval; the refused duplicate added
    // none.
    ASSERT_EQ(book->previews().size(), 2);
    const Preview web = book->previews().at(1);
    EXPECT_FALSE(web.enabled);
    EXPECT_EQ(book->problemOf(web.id)->problem, PreviewProblem::foreign);
    EXPECT_FALSE(board->openedByAi(web.id));

    // Anything else the book throws (here a name it refuses) ends the request as well, never
    // leaving it running.
    const QString bad = askOn("Bad_Name").id;
    const TunnelRequest &ended = approve(bad);
    EXPECT_EQ(ended.state, TunnelRequestState::failed);
    EXPECT_FALSE(ended.running);
    // The text of this error is left open; it has to be present and not empty.
    ASSERT_TRUE(ended.error);
    EXPECT_FALSE(ended.error->isEmpty());
    EXPECT_EQ(board->count(), 0);
}

} // namespace
} // namespace vt::tunnel_request_board_test
