// The port request board over the real SSH openings book and host book in front of the fake AWS
// service; a scripted opener where an attempt must be held open or must throw.
#include "app/cloud/port_request_board.h"

#include "app/hosts/host_book.h"
#include "ec2_fixture.h"
#include "support/async.h"

#include <QSignalSpy>
#include <qcoro/qcorosignal.h>

#include <deque>

namespace vt::port_request_board_test {
namespace {

const QString kSeoul = QStringLiteral("ap-northeast-2");

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Answers the scripted results in order; holds each attempt until `release` while `holding`.
class ScriptedOpenings final : public SshOpenings
{
public:
    // Notes the ask first, then waits if held, and reads `throws` and `results` after the wait. A
    // test can therefore start an attempt, look at the board while it hangs, and script the
    // outcome afterwards. With no result left it answers a default SshOpenResult.
    QCoro::Task<SshOpenResult> openForHost(Host host, std::optional<QString> groupId) override
    {
        asked << host.id + (groupId ? s(" ") + *groupId : QString());
        if (holding) {
            // Renaming the gate lets a held attempt go on.
            auto released = qCoro(&gate, &QObject::objectNameChanged);
            co_await released;
        }
        if (throws)
            throw std::runtime_error("scripted");
        const SshOpenResult result = results.empty() ? SshOpenResult{} : results.front();
        if (!results.empty())
            results.pop_front();
        co_return result;
    }
    QString why(const AwsFailure &) const override { return {}; }

    std::deque<SshOpenResult> results;
    bool holding = false;
    bool throws = false;
    QStringList asked;
    QObject gate;
    // objectNameChanged is emitted when the name really differs, so each release appends a
    // character: "" becomes "+", then "++". Setting the same name again would leave a held attempt
    // waiting.
    void release() { gate.setObjectName(gate.objectName() + s("+")); }
};

class PortRequestBoardTest : public test::Ec2Fixture
{
protected:
    // A host made from an instance with these security groups.
    Host ec2Host(std::vector<std::pair<std::string, std::string>> groups)
    {
        const AwsAccountLink account = link(s("a1"), {kSeoul});
        // The answer must be scripted before refresh() reads it, and saveHost() needs the instance
        // that refresh() stored.
        fake.answer("DescribeInstances", test::FakeAwsAnswer::instanceList(
                                             {{"i-0abc", "web", "3.3.3.3", "10.0.1.5", std::move(groups), {}, ""}}));
        test::await(ec2->refresh());
        return test::await(ec2->saveHost(*accounts->account(s("a1")), *ec2->instanceOf(s("i-0abc")),
                                         ServerGrade::staging, std::nullopt, 22, s("ec2-user")));
    }
    int awsCalls() const
    {
        int n = 0;
        // The comparison adds 1 or 0. Reading the instance in ec2Host() sends DescribeInstances,
        // which is left out, so 0 means that nothing else was asked.
        for (const auto &r : fake.requests())
            n += r.action != "DescribeInstances";
        return n;
    }
};

TEST_F(PortRequestBoardTest, AddingReplacesInPlaceAndRetainKeepsOnlyLiveOrBusyRequests)
{
    ScriptedOpenings opener;
    PortRequestBoard board(opener, *app->hosts);
    QStringList added;
    board.onAdded = [&](const PortRequest &r) { added << r.sessionId + s("/") + r.aiName; };
    board.add(s("ai-1"), s("A"), s("h-1"), s("s-1"));
    board.add(s("ai-2"), s("B"), s("h-2"), s("s-2"));
    // The same session as the first request, with a new name: the count stays 2 and the entry
    // keeps index 0, yet onAdded is told a third time.
    board.add(s("ai-1"), s("A2"), s("h-1"), s("s-1"));
    EXPECT_EQ(board.count(), 2);
    EXPECT_EQ(board.waiting().at(0).aiName, s("A2")) << "replaced in its place";
    EXPECT_EQ(added, (QStringList{s("s-1/A"), s("s-2/B"), s("s-1/A2")}));
    EXPECT_TRUE(board.isWaiting(s("s-2")));
    EXPECT_FALSE(board.isWaiting(s("s-9")));

    // s-1's host is gone: accepting drops it without an attempt.
    test::await(board.accept(s("s-1")));
    EXPECT_FALSE(board.isWaiting(s("s-1")));
    EXPECT_TRUE(opener.asked.isEmpty());

    const Host host = ec2Host({{"sg-a", "web"}});
    board.add(s("ai-1"), s("A"), host.id, s("s-3"));
    opener.holding = true;
    // A QCoro task starts running at the call, so accept() has already reached the held opener
    // when it returns, and the request is busy before anything is awaited.
    QCoro::Task<> attempt = board.accept(s("s-3"));
    EXPECT_TRUE(board.waiting().back().busy);
    // Made after accept() so that the change to busy is not counted; the spy sees what retain()
    // tells.
    QSignalSpy changed(&board, &PortRequestBoard::changed);
    // No session is live: s-2 is dropped and s-3 survives because its attempt still runs, so 2
    // requests become 1 with one signal.
    board.retain({});
    EXPECT_EQ(board.count(), 1) << "the busy one stays";
    EXPECT_EQ(changed.size(), 1);
    board.retain({s("s-3")});
    EXPECT_EQ(changed.size(), 1) << "nothing dropped, nothing told";
    // The held attempt has not read its result yet, so this is the one it returns once released.
    opener.results = {SshOpenResult{SshOpenOutcome::opened}};
    opener.release();
    test::await(std::move(attempt));
    EXPECT_EQ(board.count(), 0);
}

TEST_F(PortRequestBoardTest, EachAttemptShowsOnlyItsOwnOutcomeAndAThrowKeepsTheRequest)
{
    const Host host = ec2Host({{"sg-a", "web"}});
    ScriptedOpenings opener;
    PortRequestBoard board(opener, *app->hosts);
    board.add(s("ai-1"), s("A"), host.id, s("s-1"));
    opener.results = {SshOpenResult{SshOpenOutcome::failed, AwsFailure(AwsFailureKind::offline)},
                      SshOpenResult{SshOpenOutcome::unavailable}};
    test::await(board.accept(s("s-1")));
    PortRequest r = board.waiting().at(0);
    EXPECT_FALSE(r.busy);
    ASSERT_TRUE(r.failure);
    EXPECT_EQ(r.failure->kind, AwsFailureKind::offline);
    test::await(board.accept(s("s-1")));
    r = board.waiting().at(0);
    EXPECT_FALSE(r.failure) << "the old failure is cleared";
    EXPECT_TRUE(r.unavailable);

    opener.throws = true;
    // The exception ends inside accept(), so awaiting it does not throw here. The request stays
    // and can be tried again, with the `unavailable` of the second attempt cleared as well.
    test::await(board.accept(s("s-1")));
    ASSERT_EQ(board.count(), 1);
    r = board.waiting().at(0);
    EXPECT_FALSE(r.busy);
    EXPECT_FALSE(r.failure);
    EXPECT_FALSE(r.unavailable);
    EXPECT_TRUE(r.groups.isEmpty());
}

TEST_F(PortRequestBoardTest, AGroupChoiceIsAskedOnEveryAttemptUntilTheOpeningIsMade)
{
    const Host host = ec2Host({{"sg-a", "web"}, {"sg-b", "ssh"}});
    PortRequestBoard board(*openings, *app->hosts);
    QStringList opened;
    board.onOpened = [&](const QString &sessionId) { opened << sessionId; };
    QList<QMap<QString, QString>> offered;
    std::optional<QString> choice;
    board.pickGroup = [&](QString hostName, QMap<QString, QString> groups) -> QCoro::Task<std::optional<QString>> {
        EXPECT_EQ(hostName, s("web"));
        offered << groups;
        // The choice is passed as a parameter because parameters are copied into the coroutine
        // frame, while captures would live in a lambda object that is gone after this statement.
        return [](std::optional<QString> picked) -> QCoro::Task<std::optional<QString>> { co_return picked; }(choice);
    };
    board.add(s("ai-1"), s("A"), host.id, s("s-1"));

    test::await(board.accept(s("s-1"))); // cancelled
    ASSERT_EQ(board.count(), 1);
    EXPECT_EQ(board.waiting().at(0).groups, (QMap<QString, QString>{{s("sg-a"), s("web")}, {s("sg-b"), s("ssh")}}));
    EXPECT_EQ(awsCalls(), 0);

    choice = s("sg-b");
    test::await(board.accept(s("s-1")));
    // One offer for each accept(): the cancelled one is not remembered as an answer.
    EXPECT_EQ(offered.size(), 2);
    EXPECT_EQ(board.count(), 0);
    EXPECT_EQ(opened, QStringList{s("s-1")});
    ASSERT_EQ(fake.ingressRules().size(), 1u);

    // Open already: counts as success.
    board.add(s("ai-1"), s("A"), host.id, s("s-2"));
    // The rule made for s-1 already covers this host; the board still removes the request and
    // calls onOpened for s-2.
    test::await(board.accept(s("s-2")));
    EXPECT_EQ(board.count(), 0);
    EXPECT_EQ(opened, (QStringList{s("s-1"), s("s-2")}));
}

} // namespace
} // namespace vt::port_request_board_test
