/*
 * Drives the SSH openings book against a fake AWS service and checks the outcome in the rules the
 * service holds, the rows in the database file and the work log. A test first links an account and
 * reads an instance, because the other helpers look both up without a check; then it opens,
 * closes, or moves the clock and the session list. Closings that the book starts by itself give no
 * task to await, so those tests spin until the state changes. A separate test covers the text that
 * describes a rule.
 */
#include "app/hosts/host_book.h"
#include "ec2_fixture.h"
#include "l10n/app_localizations_ko.h"
#include "support/qt_printers.h"

namespace vt::ssh_opening_book_test {
namespace {

using test::FakeAwsAnswer;
using test::FakeAwsInstance;
using test::FakeAwsRule;

const QString kSeoul = QStringLiteral("ap-northeast-2");
const QString kInstance = QStringLiteral("i-0abc");
const QString kSummary = QStringLiteral("203.0.113.7/32 → :22 (i-0abc · ap-northeast-2)");

class SshOpeningBookTest : public test::Ec2Fixture
{
protected:
    // The account linked and its instance read; `groups` are the instance's security groups.
    AwsAccountLink readInstance(std::vector<std::pair<std::string, std::string>> groups = {{"sg-a", "web"}})
    {
        const AwsAccountLink account = link(QStringLiteral("a1"), {kSeoul});
        fake.answer("DescribeInstances",
                    FakeAwsAnswer::instanceList({{"i-0abc", "web", "3.3.3.3", "10.0.1.5", std::move(groups), {}, ""}}));
        test::await(ec2->refresh());
        return *accounts->account(QStringLiteral("a1"));
    }
    AwsInstance instance() const { return *ec2->instanceOf(kInstance); }
    SshOpenOutcome open(std::optional<QString> groupId = std::nullopt)
    {
        const AwsAccountLink account = *accounts->account(QStringLiteral("a1"));
        return test::await(openings->open(account, instance(), groupId)).outcome;
    }
    // Reads the database file rather than the book, so it shows what would survive a restart. The
    // last column is the planned lifetime in seconds: 7200 for two hours.
    QStringList rows() const
    {
        return test::sqliteCli(
            app->dbFile(), QStringLiteral("SELECT account_id, rule_id, group_id, cidr, port, "
                                              "strftime('%s', close_at) - strftime('%s', opened_at) FROM ssh_openings;"));
    }
    // The EC2 actions sent so far, in order.
    std::vector<std::string> actions() const
    {
        std::vector<std::string> out;
        for (const auto &r : fake.requests()) {
            if (r.method == "POST" && r.action != "DescribeInstances")
                out.push_back(r.action + " " + r.param("GroupId").value_or(""));
        }
        return out;
    }
    // A host made from the instance.
    Host savedHost()
    {
        const AwsAccountLink account = *accounts->account(QStringLiteral("a1"));
        return test::await(
            ec2->saveHost(account, instance(), ServerGrade::production, std::nullopt, 22, QStringLiteral("ec2-user")));
    }
};

TEST_F(SshOpeningBookTest, OpensForThisMachinesAddressAndRemembersIt)
{
    readInstance();
    EXPECT_EQ(open(), SshOpenOutcome::opened);
    const std::vector<FakeAwsRule> rules = fake.ingressRules();
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0], (FakeAwsRule{"sgr-1", "ap-northeast-2", "sg-a", "203.0.113.7/32", 22,
                                     "velmar-term dev box 2023-11-14T22:13"}));
    EXPECT_EQ(rows(), QStringList{"acct-0001|sgr-1|sg-a|203.0.113.7/32|22|7200"});
    ASSERT_EQ(openings->of(kInstance)->ruleId, QStringLiteral("sgr-1"));
    EXPECT_EQ(openings->of(kInstance)->awsAccountId, test::kAwsAccount);

    const std::vector<WorkLogEvent> opened = logged(WorkLogType::portOpen);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].summary, kSummary);
    EXPECT_EQ(opened[0].hostName, QStringLiteral("web")); // no host yet: the instance's name
    EXPECT_EQ(opened[0].actor, WorkLogActor::person());

    // The same address, port and group again: nothing asked of AWS.
    fake.clearRequests();
    EXPECT_EQ(open(), SshOpenOutcome::alreadyOpen);
    EXPECT_EQ(actions(), std::vector<std::string>{});
}

TEST_F(SshOpeningBookTest, GroupChoiceAddressChangeAndDuplicates)
{
    readInstance({{"sg-a", "web"}, {"sg-b", "ssh"}});
    const AwsAccountLink account = *accounts->account(QStringLiteral("a1"));
    const SshOpenResult asked = test::await(openings->open(account, instance()));
    EXPECT_EQ(asked.outcome, SshOpenOutcome::needGroup);
    EXPECT_EQ(asked.groups, (QMap<QString, QString>{{"sg-a", "web"}, {"sg-b", "ssh"}}));

    EXPECT_EQ(open(QStringLiteral("sg-b")), SshOpenOutcome::opened);
    // The picked group is kept on the account under the instance id, which lets the later open()
    // go without one.
    EXPECT_EQ(accounts->account(QStringLiteral("a1"))->groupChoice, (QMap<QString, QString>{{"i-0abc", "sg-b"}}));

    // This machine's address changed: the old rule goes first, then the new one comes.
    fake.setEcho(200, "198.51.100.9\n");
    fake.clearRequests();
    EXPECT_EQ(open(), SshOpenOutcome::opened); // the remembered group, nothing asked
    EXPECT_EQ(actions(),
              (std::vector<std::string>{"RevokeSecurityGroupIngress sg-b", "AuthorizeSecurityGroupIngress sg-b"}));
    ASSERT_EQ(fake.ingressRules().size(), 1u);
    // The echo body ended in a newline; the rule carries the bare address with /32.
    EXPECT_EQ(fake.ingressRules()[0].cidr, "198.51.100.9/32");
    EXPECT_EQ(logged(WorkLogType::portClose).size(), 1u);

    // A rule AWS already has is not ours: never remembered, so never taken away.
    test::await(openings->close(kInstance));
    fake.answerNext("AuthorizeSecurityGroupIngress", FakeAwsAnswer::error(400, "InvalidPermission.Duplicate"));
    const std::size_t logs = logged(WorkLogType::portOpen).size();
    EXPECT_EQ(open(), SshOpenOutcome::alreadyOpen);
    EXPECT_TRUE(openings->openings().empty());
    EXPECT_EQ(rows(), QStringList());
    EXPECT_EQ(logged(WorkLogType::portOpen).size(), logs);

    // A remembered group the instance no longer has is ignored.
    fake.answer("DescribeInstances",
                FakeAwsAnswer::instanceList({{"i-0abc", "web", "3.3.3.3", "", {{"sg-a", ""}, {"sg-c", ""}}, {}, ""}}));
    // After this read the instance has sg-a and sg-c, while the account still remembers sg-b. With
    // two groups and no usable choice, the book has to ask.
    test::await(ec2->refresh());
    EXPECT_EQ(open(), SshOpenOutcome::needGroup);
}

TEST_F(SshOpeningBookTest, ClosedOnRequestAtExpiryAndWhenTheLastSessionEnds)
{
    readInstance();
    const Host host = savedHost();
    EXPECT_EQ(open(), SshOpenOutcome::opened);

    // On request; busy while the revoke runs.
    fake.holdNext("RevokeSecurityGroupIngress");
    // The held revoke keeps close() suspended midway, where busy() can be observed. The task is
    // awaited only after the answer is released; awaiting it sooner would wait for an answer that
    // is still held.
    QCoro::Task<> closing = openings->close(kInstance);
    ASSERT_TRUE(test::spinUntil([&] { return !fake.requestsFor("RevokeSecurityGroupIngress").empty(); }));
    EXPECT_TRUE(openings->busy(kInstance));
    fake.releaseHeld();
    test::await(std::move(closing));
    EXPECT_FALSE(openings->busy(kInstance));
    EXPECT_TRUE(fake.ingressRules().empty());
    EXPECT_EQ(rows(), QStringList());
    const std::vector<WorkLogEvent> closed = logged(WorkLogType::portClose);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].summary, kSummary);
    EXPECT_EQ(closed[0].hostId, host.id);

    // A session that never started leaves the opening alone; the end of the last one closes it.
    EXPECT_EQ(open(), SshOpenOutcome::opened);
    // Sessions are given as host ids. The book closes an opening when its host was in an earlier
    // list and is missing from a later one; neither of these two lists has had it.
    openings->followSessions({});
    openings->followSessions({QStringLiteral("other")});
    EXPECT_EQ(fake.ingressRules().size(), 1u);
    openings->followSessions({host.id});
    openings->followSessions({host.id});
    EXPECT_EQ(fake.ingressRules().size(), 1u);
    openings->followSessions({});
    ASSERT_TRUE(test::spinUntil([&] { return openings->openings().empty(); }));
    EXPECT_TRUE(fake.ingressRules().empty());

    // Left open: the first sweep after two hours takes it away.
    EXPECT_EQ(open(), SshOpenOutcome::opened);
    clock.advance(std::chrono::minutes(119));
    // The clock stands one minute short of the two hours. Draining the events gives a close that
    // came too early the chance to run before the rule is counted.
    test::drainEvents();
    EXPECT_EQ(fake.ingressRules().size(), 1u);
    clock.advance(std::chrono::minutes(2)); // two sweeps meet the same due opening
    ASSERT_TRUE(test::spinUntil([&] { return openings->openings().empty(); }));
    EXPECT_TRUE(fake.ingressRules().empty());
    EXPECT_EQ(rows(), QStringList());
    // Three closes, three revokes: on request, after the last session and at expiry. A fourth
    // would mean that the second sweep had revoked the same opening again.
    EXPECT_EQ(fake.requestsFor("RevokeSecurityGroupIngress").size(), 3u);
    EXPECT_EQ(logged(WorkLogType::portClose).size(), 3u);
}

TEST_F(SshOpeningBookTest, AnOpeningDueWhileTheAppWasClosedGoesAtTheNextStart)
{
    readInstance();
    EXPECT_EQ(open(), SshOpenOutcome::opened);
    // Destroying the book leaves its row in the database. The clock then passes the two hours with
    // no book to sweep, so the new one must find the due opening from the row.
    openings.reset();
    clock.advance(std::chrono::hours(3));
    openBook();
    ASSERT_TRUE(test::spinUntil([&] { return fake.ingressRules().empty() && rows().isEmpty(); }));
    EXPECT_EQ(logged(WorkLogType::portClose).size(), 1u);
}

TEST_F(SshOpeningBookTest, AFailedRevokeKeepsTheOpeningUnlessItsAccountGoes)
{
    readInstance();
    EXPECT_EQ(open(), SshOpenOutcome::opened);
    fake.answer("RevokeSecurityGroupIngress", FakeAwsAnswer::error(500, "InternalError"));
    // The failed revoke leaves the rule in AWS, so the book keeps the opening and its row, and is
    // no longer busy, which lets the close be tried again.
    test::await(openings->close(kInstance));
    EXPECT_EQ(openings->openings().size(), 1u);
    EXPECT_EQ(rows().size(), 1);
    EXPECT_FALSE(openings->busy(kInstance));

    // Takes the AWS account id, not the link's own id. The opening and its row go although no
    // revoke succeeded, and the work log gets no portClose entry.
    test::await(openings->closeAllFor(test::kAwsAccount));
    EXPECT_TRUE(openings->openings().empty());
    EXPECT_EQ(rows(), QStringList());
    EXPECT_TRUE(logged(WorkLogType::portClose).empty());
}

TEST_F(SshOpeningBookTest, WhatCannotBeOpenedAndWhy)
{
    const AppLocalizationsKo l10n;
    readInstance();

    // Hosts without an instance, or of an account no longer linked.
    Host plain;
    plain.id = QStringLiteral("h1");
    EXPECT_EQ(test::await(openings->openForHost(plain)).outcome, SshOpenOutcome::unavailable);
    Host foreign = plain;
    // The instance is one the book holds, so the unlinked account alone makes this unavailable.
    foreign.source = HostSource{QStringLiteral("999999999999"), kSeoul, kInstance, std::nullopt};
    EXPECT_EQ(test::await(openings->openForHost(foreign)).outcome, SshOpenOutcome::unavailable);

    // A host whose instance the book does not hold is read from its region.
    Host fromAws = plain;
    // The account is linked for ap-northeast-2 only, so refresh() did not read this region, and
    // the scripted answer is bound to eu-west-1. The instance has one group, so no choice is
    // needed.
    fromAws.source = HostSource{test::kAwsAccount, QStringLiteral("eu-west-1"), QStringLiteral("i-0eu"), std::nullopt};
    fake.answerNext("DescribeInstances",
                    FakeAwsAnswer::instanceList({{"i-0eu", "eu", "7.7.7.7", "", {{"sg-e", ""}}, {}, ""}}), "eu-west-1");
    EXPECT_EQ(test::await(openings->openForHost(fromAws)).outcome, SshOpenOutcome::opened);
    EXPECT_EQ(fake.ingressRules().back().region, "eu-west-1");

    // No public address, no group.
    AwsInstance hidden = instance();
    // The two copies get ids of their own and lose one thing each, the public address or the
    // groups, so that loss decides the outcome.
    hidden.id = QStringLiteral("i-0hid");
    hidden.publicIp.reset();
    const AwsAccountLink account = *accounts->account(QStringLiteral("a1"));
    EXPECT_EQ(test::await(openings->open(account, hidden)).outcome, SshOpenOutcome::unavailable);
    AwsInstance ungrouped = instance();
    ungrouped.id = QStringLiteral("i-0nog");
    ungrouped.groups.clear();
    EXPECT_EQ(test::await(openings->open(account, ungrouped)).outcome, SshOpenOutcome::unavailable);

    // The echo answers no address; then AWS cannot be reached at all.
    fake.setEcho(200, "<html>");
    // Status 200 is not enough: a body that is no address fails with the code CheckIp, and the
    // instance must not stay busy afterwards.
    SshOpenResult result = test::await(openings->open(account, instance()));
    EXPECT_EQ(result.outcome, SshOpenOutcome::failed);
    EXPECT_EQ(result.failure->code, QStringLiteral("CheckIp"));
    EXPECT_FALSE(openings->busy(kInstance));
    fake.stop();
    result = test::await(openings->open(account, instance()));
    ASSERT_EQ(result.outcome, SshOpenOutcome::failed);
    EXPECT_EQ(result.failure->kind, AwsFailureKind::offline);
    EXPECT_EQ(awsWhy(l10n, *result.failure), QStringLiteral("AWS 에 닿지 않아요 — 인터넷 연결을 확인하고 다시 해요."));
    // Together with the check above, these show how awsWhy() chooses: a sentence for offline, the
    // AWS code when regionOff brings one, and the kind's name when there is no code.
    EXPECT_EQ(awsWhy(l10n, AwsFailure(AwsFailureKind::regionOff, 401, QStringLiteral("OptInRequired"))),
                     QStringLiteral("OptInRequired"));
    EXPECT_EQ(awsWhy(l10n, AwsFailure(AwsFailureKind::other)), QStringLiteral("other"));
}

TEST_F(SshOpeningBookTest, ASignOutNeverForgetsAnOpeningUnrevoked)
{
    readInstance();
    const Host host = savedHost();
    EXPECT_EQ(open(), SshOpenOutcome::opened);
    // Makes the host known as in use, so the empty list after the sign-out counts as the end of
    // its last session.
    openings->followSessions({host.id});

    // Signed out: the accounts are not loaded, so the rule cannot be revoked and its row stays.
    app->auth->sessionEnded(QStringLiteral("AUTH_REQUIRED"));
    app->waitStopped();
    openings->followSessions({});
    // Past the two hours as well: both reasons to close now apply, and neither may drop the row or
    // the opening while the rule cannot be revoked.
    clock.advance(std::chrono::hours(3));
    test::drainEvents();
    EXPECT_EQ(fake.ingressRules().size(), 1u);
    EXPECT_EQ(rows().size(), 1);
    EXPECT_EQ(openings->openings().size(), 1u);

    // Back in the same account: revoked, then forgotten.
    app->signIn();
    app->waitRunning();
    // The row goes before the book forgets the opening in memory, so wait for both.
    ASSERT_TRUE(test::spinUntil([&] { return fake.ingressRules().empty() && rows().isEmpty(); }));
    EXPECT_TRUE(test::spinUntil([&] { return openings->openings().empty(); }));
    EXPECT_EQ(logged(WorkLogType::portClose).size(), 1u);
}

TEST(SshOpeningDescription, KeepsTheAllowedCharactersOfTheName)
{
    const Instant at = Instant::fromMillis(1'740'821'400'000); // 2025-03-01T09:30:00Z
    // Each of the two Hangul letters becomes one underscore; spaces, parentheses and digits stay,
    // and the time is cut to the minute.
    EXPECT_EQ(SshOpeningBook::describe(QStringLiteral("dev 박스 (1)"), at),
                                       QStringLiteral("velmar-term dev __ (1) 2025-03-01T09:30"));
    // The emoji is two UTF-16 units but gives one underscore, so replacing goes by code point.
    EXPECT_EQ(SshOpeningBook::describe(QStringLiteral("a😀b"), at), QStringLiteral("velmar-term a_b 2025-03-01T09:30"));
    // The 300 letters alone are over the limit, so the text is cut to 255, the longest description
    // EC2 takes for a rule.
    EXPECT_EQ(SshOpeningBook::describe(QString(300, QLatin1Char('x')), at).size(), 255);
}

} // namespace
} // namespace vt::ssh_opening_book_test
