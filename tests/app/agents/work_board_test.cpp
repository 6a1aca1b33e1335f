// The work board over the real work-log book (uploads refused, so every entry stays readable in
// the book's outbox) and the fake clock that drives its one-second tick.
#include "app/agents/work_board.h"

#include "app/logs/log_uploaders_fixture.h"
#include "app/logs/work_log_book.h"
#include "data/local/sql_work_log_store.h"
#include "data/remote/term_work_logs_client.h"
#include "support/async.h"

#include <QRegularExpression>
#include <QSignalSpy>

namespace vt {
namespace {

using namespace std::chrono_literals;

QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The board and the book run on the same clock, so the times of requests and of their log entries
// can be compared exactly. Tests drive the board through its public calls and then check two
// things: the request it returned and the entries it left in the book.
class WorkBoardTest : public test::LogUploadersFixture
{
protected:
    void SetUp() override
    {
        LogUploadersFixture::SetUp();
        client = std::make_unique<TermWorkLogsClient>(*api);
        book = std::make_unique<WorkLogBook>(*client, store, cipher, clock);
        refuse("POST", "/api/logs", 100000);
        test::await(
            book->start(Account{test::kAccount, QStringLiteral("dev@velmar.local")}, key.copy(), test::kFixtureDevice));
        board.logs = book.get();
        // Ids without a case here come back unchanged as their own name. The two names given are
        // the ones that the joined host name in the first test is made of.
        board.hostName = [](const QString &id) {
            return id == QLatin1String("local") ? s("이 기기") : id == QLatin1String("h-1") ? QStringLiteral("web") : id;
        };
    }
    // The book goes first, and then the event loop runs once more while the client, the store and
    // the clock still exist, so work already queued at that point does not meet destroyed members.
    void TearDown() override
    {
        book.reset();
        test::settleEvents();
    }

    // The book's entries, oldest first.
    std::vector<WorkLogEvent> entries() const
    {
        // The book hands out its unsent entries newest first, hence the reversal. Entries written
        // at the same instant have no defined order, so a test that relies on back() or on an
        // index has to advance the clock between the two writes.
        std::vector<WorkLogEvent> out = book->unsent();
        std::reverse(out.begin(), out.end());
        return out;
    }
    // Keeps the order of entries(), so back() is the latest entry of that type as long as the
    // instants differ.
    std::vector<WorkLogEvent> entriesOf(WorkLogType type) const
    {
        std::vector<WorkLogEvent> out;
        for (const WorkLogEvent &e : entries()) {
            if (e.type == type)
                out.push_back(e);
        }
        return out;
    }
    // The agent's shown name is its id in capitals: agent "c" is logged as "C". The tests hold the
    // returned reference across later submits and decisions and read the new state through it, so
    // the board must keep each request at a fixed address.
    const WorkRequest &submit(const QString &agent, const QStringList &hosts, std::optional<int> minutes)
    {
        return board.submit(agent, agent.toUpper(), hosts, minutes, QStringLiteral("p"));
    }

    SqlWorkLogStore store{db};
    std::unique_ptr<TermWorkLogsClient> client;
    std::unique_ptr<WorkLogBook> book;
    int defaultMinutes = 30;
    // The default is read through the lambda at submit time, not copied at construction, so a test
    // may change defaultMinutes afterwards. The member has to be declared before the board that
    // refers to it.
    WorkBoard board{clock, [this] { return defaultMinutes; }};
};

TEST_F(WorkBoardTest, SubmitClampsTheMinutesAndLogsTheAgentsRequest)
{
    // The default is clamped like an asked value: with no minutes given, 200 is taken and cut to
    // 120. The other cases show the lower bound (0 becomes 1), the upper bound (500 becomes 120)
    // and a value kept as it is (45).
    defaultMinutes = 200;
    const struct {
        std::optional<int> asked;
        int minutes;
    } cases[] = {{0, 1}, {500, 120}, {45, 45}, {std::nullopt, 120}};
    for (const auto &c : cases)
        EXPECT_EQ(submit(QStringLiteral("a"), {QStringLiteral("local")}, c.asked).minutes, c.minutes);

    std::vector<std::pair<const WorkRequest *, bool>> asked;
    // Stores the address and not a copy, so that the check below can prove that the callback got
    // the very object that submit returns.
    board.onRequest = [&](const WorkRequest &r, bool moreTime) { asked.emplace_back(&r, moreTime); };
    clock.advance(1ms); // entries of one instant have no order
    const WorkRequest &r = board.submit(QStringLiteral("ai-1"),
        QStringLiteral("Claude"), {QStringLiteral("local"), QStringLiteral("h-1")}, 20, s("배포 고치기"),
                                   QStringLiteral("r"), {QStringLiteral("a"), QStringLiteral("b")},
                                                         QStringLiteral("/tmp/x"),
                                                                        KestrowRef{QStringLiteral("shop"), std::nullopt,
                                                                                                  std::nullopt});
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^wr-[0-9a-f]{8}$")).match(r.id).hasMatch()) << r.id.toStdString();
    EXPECT_EQ(r.state, WorkState::pending);
    EXPECT_EQ(wireName(r.state), QStringLiteral("pending"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], std::make_pair(&r, false));

    const WorkLogEvent e = entries().back();
    EXPECT_EQ(e.type, WorkLogType::request);
    EXPECT_EQ(e.actor, WorkLogActor::ai(QStringLiteral("ai-1"), QStringLiteral("Claude")));
    EXPECT_EQ(e.summary, s("배포 고치기"));
    // The command text is put together from the numbered steps, then a line on how to undo them,
    // then the folder to upload, each on its own line.
    EXPECT_EQ(e.command, s("1. a\n2. b\n되돌리는 법: r\n올릴 폴더: /tmp/x"));
    EXPECT_EQ(e.minutes, 20);
    EXPECT_EQ(e.requestId, r.id);
    // A request for several hosts is logged under the id of its first host, while the name joins
    // the names of both with a middle dot.
    EXPECT_EQ(e.hostId, QStringLiteral("local"));
    EXPECT_EQ(e.hostName, s("이 기기 · web"));
    EXPECT_EQ(e.kestrow, r.kestrow);
}

TEST_F(WorkBoardTest, ThePersonsDecisionsActOnlyInTheRightStateAndAreLogged)
{
    const WorkRequest &r = submit(QStringLiteral("a"), {QStringLiteral("local")}, 30);
    QStringList approved;
    board.onApproved = [&](const WorkRequest &req) { approved << req.id; };
    const Instant t0 = clock.now();
    // The person's minutes are clamped as well: 200 becomes 120, and the end is 120 * 60 = 7200
    // seconds after the approval. The log entry carries the clamped 120, unlike an extension,
    // which logs the minutes asked for.
    board.approve(r.id, 200);
    EXPECT_EQ(r.state, WorkState::active);
    EXPECT_EQ(r.approvedMinutes, 120);
    EXPECT_EQ(r.approvedAt, t0);
    EXPECT_EQ(r.until, t0 + 7200s);
    EXPECT_EQ(approved, QStringList{r.id});
    ASSERT_EQ(entriesOf(WorkLogType::approve).size(), 1u);
    EXPECT_EQ(entriesOf(WorkLogType::approve)[0].minutes, 120);
    EXPECT_EQ(entriesOf(WorkLogType::approve)[0].actor, WorkLogActor::person());

    // Nothing acts on a request in the wrong state or on an unknown id.
    QSignalSpy changed(&board, &WorkBoard::changed);
    const std::size_t logged = entries().size();
    // The request is already active and has no open ask for more time, so it can be neither
    // approved again nor rejected, and there is nothing to decline.
    board.approve(r.id);
    board.reject(r.id, QStringLiteral("no"));
    board.declineMoreTime(r.id);
    board.extend(QStringLiteral("wr-00000000"), 10);
    board.end(QStringLiteral("wr-00000000"));
    board.report(QStringLiteral("wr-00000000"), std::nullopt, true, QStringLiteral("x"));
    EXPECT_FALSE(board.askMoreTime(QStringLiteral("wr-00000000"), 5, QStringLiteral("x")));
    // The signal is emitted within the call, so a count of zero is meaningful without running the
    // event loop.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(entries().size(), logged);

    const WorkRequest &blank = submit(QStringLiteral("a"), {QStringLiteral("local")}, 30);
    const WorkRequest &reasoned = submit(QStringLiteral("a"), {QStringLiteral("local")}, 30);
    // Reasons are trimmed. What is blank after that is stored and logged as no reason at all, not
    // as empty text.
    board.reject(blank.id, QStringLiteral("  "));
    // Puts the two rejections at different instants, so rejects[0] is surely the blank one and
    // rejects[1] the one with a reason.
    clock.advance(1ms);
    board.reject(reasoned.id, QStringLiteral("  too wide "));
    EXPECT_EQ(blank.state, WorkState::rejected);
    EXPECT_EQ(blank.rejectReason, std::nullopt);
    EXPECT_EQ(reasoned.rejectReason, QStringLiteral("too wide"));
    // More time can be asked only for a running request. A rejected one answers false and has no
    // minutes remaining.
    EXPECT_FALSE(board.askMoreTime(blank.id, 5, QStringLiteral("x")));
    EXPECT_EQ(board.remainingMinutes(blank), 0);
    const auto rejects = entriesOf(WorkLogType::reject);
    ASSERT_EQ(rejects.size(), 2u);
    EXPECT_EQ(rejects[0].summary, std::nullopt);
    EXPECT_EQ(rejects[1].summary, QStringLiteral("too wide"));

    board.end(r.id);
    EXPECT_EQ(r.endedBy, WorkEnd::person);
    EXPECT_EQ(entriesOf(WorkLogType::end).back().summary, s("사람이 끝냄"));
}

TEST_F(WorkBoardTest, ExtensionsAndAsksForMoreTime)
{
    const WorkRequest &r = submit(QStringLiteral("a"), {QStringLiteral("local")}, 100);
    board.approve(r.id);
    EXPECT_EQ(board.remainingMinutes(r), 100);
    // 100 minutes are left and 60 are added, which would make 160. The end is capped at 120
    // minutes from now, so only 20 are really gained.
    board.extend(r.id, 60);
    EXPECT_EQ(r.until, clock.now() + 7200s) << "capped at two hours from now";
    EXPECT_EQ(entriesOf(WorkLogType::extend).back().minutes, 60) << "the minutes asked for, not the capped ones";

    std::vector<bool> asks;
    board.onRequest = [&](const WorkRequest &, bool moreTime) { asks.push_back(moreTime); };
    EXPECT_TRUE(board.askMoreTime(r.id, 15, QStringLiteral("first")));
    clock.advance(1ms); // entries of one instant have no order
    // A second ask overwrites the minutes and the reason of the first, and its 500 minutes are cut
    // to 120. Both asks still reach onRequest and the log.
    EXPECT_TRUE(board.askMoreTime(r.id, 500, QStringLiteral("second")));
    EXPECT_EQ(asks, std::vector<bool>({true, true}));
    EXPECT_EQ(r.moreTime->minutes, 120);
    EXPECT_EQ(r.moreTime->reason, QStringLiteral("second"));
    EXPECT_EQ(board.waitingCount(), 1) << "the second ask replaced the first";
    EXPECT_EQ(board.moreTimeWaiting().size(), 1u);
    EXPECT_EQ(entriesOf(WorkLogType::request).back().summary, s("시간 더 요청 — second"));
    EXPECT_EQ(entriesOf(WorkLogType::request).back().minutes, 120);

    const std::size_t logged = entries().size();
    // The answered ask stays on the request with granted set to false. It merely stops counting as
    // waiting, so its outcome can still be read.
    board.declineMoreTime(r.id);
    EXPECT_EQ(r.moreTime->granted, false);
    EXPECT_EQ(board.waitingCount(), 0);
    EXPECT_EQ(entries().size(), logged) << "declining writes nothing";

    // A new ask can follow a declined one. Extending is what answers it with yes: there is no
    // separate call for granting.
    board.askMoreTime(r.id, 10, QStringLiteral("third"));
    board.extend(r.id, 10);
    EXPECT_EQ(r.moreTime->granted, true);
}

TEST_F(WorkBoardTest, TheTickWarnsOnceEndsAtTheEndAndThenStops)
{
    QStringList ending;
    board.onEnding = [&](const WorkRequest &r) { ending << r.id; };
    const WorkRequest &r = submit(QStringLiteral("a"), {QStringLiteral("local")}, 10);
    board.approve(r.id);
    // A copy, because the extension below moves the request's own end and the last check needs the
    // first one.
    const Instant until = *r.until;
    // Ten minutes are 600 seconds. After 299 there are 301 left, one too many for the notice; the
    // tick at 300 leaves exactly 300 and gives it.
    clock.advance(299s);
    EXPECT_TRUE(ending.isEmpty());
    clock.advance(2s);
    EXPECT_EQ(ending, QStringList{r.id}) << "at five minutes left";
    clock.advance(60s);
    EXPECT_EQ(ending.size(), 1) << "once";

    // At 361 seconds the end moves from 600 to 900, so 539 are left. That is above the 300 of the
    // notice, which makes a second one possible.
    board.extend(r.id, 5); // now past five minutes again: a fresh notice later
    clock.advance(2s);
    EXPECT_EQ(ending.size(), 1);
    // This one jump runs the ticks from second 363 to 963. It passes the notice at 600 and the end
    // at 900, and the recorded end is that moment, not the later time the clock stops at.
    clock.advance(10min);
    EXPECT_EQ(ending.size(), 2);
    EXPECT_EQ(r.state, WorkState::ended);
    EXPECT_EQ(r.endedBy, WorkEnd::timeUp);
    EXPECT_EQ(r.endedAt, until + 5min);
    EXPECT_EQ(entriesOf(WorkLogType::end).back().summary, s("시간이 끝남"));
    // The clock's log names the timers set on it. If five idle seconds add no one-second timer,
    // the tick does not keep itself going once nothing is active.
    const qsizetype ticks = clock.log().filter(QStringLiteral("timer 1000ms")).size();
    clock.advance(5s);
    EXPECT_EQ(clock.log().filter(QStringLiteral("timer 1000ms")).size(), ticks) << "the tick stopped";

    // Approving for five minutes or less warns at the first tick.
    const WorkRequest &shortOne = submit(QStringLiteral("a"), {QStringLiteral("local")}, 5);
    // Also shows that the stopped tick starts again with the next approval. After one second 299
    // are left, already below the limit.
    board.approve(shortOne.id);
    clock.advance(1s);
    EXPECT_EQ(ending.last(), shortOne.id);
}

TEST_F(WorkBoardTest, EndAllAndReports)
{
    board.endAll();
    EXPECT_TRUE(entriesOf(WorkLogType::end).empty());

    const WorkRequest &a = submit(QStringLiteral("a"), {QStringLiteral("local")}, 10);
    const WorkRequest &b = submit(QStringLiteral("b"), {QStringLiteral("h-1")}, 10);
    const WorkRequest &pending = submit(QStringLiteral("c"), {QStringLiteral("h-1")}, 10);
    board.approve(a.id);
    board.approve(b.id);
    // Ends the two active requests only. The third is still pending, gets no end entry and can be
    // approved later on.
    board.endAll();
    EXPECT_TRUE(board.active().empty());
    const auto ends = entriesOf(WorkLogType::end);
    ASSERT_EQ(ends.size(), 2u);
    for (const WorkLogEvent &e : ends) {
        EXPECT_EQ(e.summary, s("즉시 멈춤으로 끝남"));
        EXPECT_EQ(e.actor, WorkLogActor::person());
    }

    // A report on a pending request stores and logs the result but leaves the state alone. Only an
    // active request is ended by its report, as the second one below shows.
    board.report(pending.id, std::nullopt, true, QStringLiteral("done"));
    EXPECT_EQ(pending.state, WorkState::pending);
    EXPECT_EQ(pending.result, QStringLiteral("done"));
    EXPECT_EQ(entriesOf(WorkLogType::result).back().summary, s("성공 · done"));
    EXPECT_EQ(entriesOf(WorkLogType::result).back().actor, WorkLogActor::ai(QStringLiteral("c"), QStringLiteral("C")));

    board.approve(pending.id);
    std::optional<bool> resultFirst;
    // Looks at the log at the first moment a listener can see the request as ended. Two result
    // entries, "done" and the new one, must be there by then, so the result has to be written
    // before the end is announced.
    QObject::connect(&board, &WorkBoard::changed, [&] {
        if (pending.state == WorkState::ended && !resultFirst)
            resultFirst = entriesOf(WorkLogType::result).size() == 2;
    });
    board.report(pending.id, std::nullopt, false, QStringLiteral("broke"));
    EXPECT_EQ(pending.endedBy, WorkEnd::reported);
    EXPECT_EQ(resultFirst, true) << "the end follows the result";
    const auto results = entriesOf(WorkLogType::result);
    // Both results were written at the same instant and so have no order, which is why the new one
    // is searched for and not taken from the back.
    EXPECT_TRUE(std::any_of(results.begin(), results.end(),
                            [](const WorkLogEvent &e) { return e.summary == s("실패 · broke"); }));
    // Two ends from endAll and one from the report.
    EXPECT_EQ(entriesOf(WorkLogType::end).size(), 3u);
}

TEST_F(WorkBoardTest, WorkModeAndTheQuestionsOfThePermissionDecision)
{
    const QString host = QStringLiteral("h-1");
    EXPECT_EQ(board.workModeFor(QStringLiteral("a"), host), std::nullopt);
    const WorkRequest &shorter = board.submit(
        QStringLiteral("a"), QStringLiteral("A"), {host}, 10, QStringLiteral("p"), {}, {}, QStringLiteral("/tmp/one"));
    const WorkRequest &longer = submit(QStringLiteral("a"), {host, QStringLiteral("local")}, 40);
    const WorkRequest &other = submit(QStringLiteral("b"), {host}, 60);
    board.approve(shorter.id);
    board.approve(longer.id);
    board.approve(other.id);
    // Of the agent's two active requests on this host the later end counts, 40 minutes and not 10.
    // The 60 minutes of agent "b" give agent "a" nothing.
    EXPECT_EQ(board.workModeFor(QStringLiteral("a"), host), (WorkMode{*longer.until, false}));
    // Folders are approved per agent and host. Only the shorter request named one, and it does not
    // cover "local", so the longer request opens no folder there.
    EXPECT_EQ(board.approvedRootsFor(QStringLiteral("a"), host), QSet<QString>{QStringLiteral("/tmp/one")});
    EXPECT_TRUE(board.approvedRootsFor(QStringLiteral("a"), QStringLiteral("local")).isEmpty());
    EXPECT_EQ(board.activeCountFor(QStringLiteral("a")), 2);
    EXPECT_EQ(board.activeCountFor(std::nullopt), 0);

    clock.advance(15min); // the shorter one runs out
    EXPECT_EQ(shorter.endedBy, WorkEnd::timeUp);
    EXPECT_EQ(board.workModeFor(QStringLiteral("a"), host), (WorkMode{*longer.until, false}));
    // The last end is known although another request of the same agent still runs on the host, so
    // it must not be read as a sign that work mode is over.
    EXPECT_EQ(board.lastEndFor(QStringLiteral("a"), host), WorkEnd::timeUp);
    board.end(longer.id);
    // With nothing active left the mode is still returned, marked as ended and with the time of
    // the last end. No value at all means that the agent had no approved request there, as at the
    // start of this test.
    const std::optional<WorkMode> mode = board.workModeFor(QStringLiteral("a"), host);
    ASSERT_TRUE(mode);
    EXPECT_TRUE(mode->ended);
    EXPECT_EQ(mode->until, clock.now()) << "ended at the last end";
    EXPECT_FALSE(mode->activeAt(clock.now()));
    EXPECT_EQ(board.lastEndFor(QStringLiteral("a"), host), WorkEnd::person);
    EXPECT_EQ(board.activeCountFor(QStringLiteral("a")), 0);
    EXPECT_EQ(board.lastEndFor(QStringLiteral("b"), host), std::nullopt);
}

TEST_F(WorkBoardTest, ChangesCarryIdsThroughTheEventLoop)
{
    QStringList ids;
    // Each change sends its own id and equal ids are not merged: one comes from the submit and one
    // from the approval.
    QObject::connect(&board, &WorkBoard::changes, [&](const QString &id) { ids << id; });
    const WorkRequest &r = submit(QStringLiteral("a"), {QStringLiteral("local")}, 10);
    board.approve(r.id);
    EXPECT_TRUE(ids.isEmpty()) << "queued, not told within the call";
    test::drainEvents();
    EXPECT_EQ(ids, QStringList({r.id, r.id}));
}

} // namespace
} // namespace vt
