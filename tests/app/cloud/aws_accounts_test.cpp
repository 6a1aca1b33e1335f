/*
 * Checks AwsAccounts against a fake AWS server and a local account service, from judging a key to
 * saving, editing and syncing the linked account. The fixture starts both servers, registers one
 * key and builds the app instance, then AwsAccounts over its items. Tests script answers per AWS
 * action, run a call to its end with test::await, and compare the returned value with the state
 * AwsAccounts holds, the requests the fake recorded and the item in the store. A check works
 * without signing in, but connect saves an item and gives nothing until signIn has run.
 */
#include "app/cloud/aws_accounts.h"

#include "data/remote/aws_client.h"
#include "support/app_instance.h"
#include "support/aws_printers.h"
#include "support/fake_aws.h"
#include "support/qt_printers.h"

#include <QRegularExpression>

namespace vt::aws_accounts_test {
namespace {

using test::FakeAwsAnswer;

const std::string kKeyId = "AKIAABCDEFGHIJKL1234";
const std::string kSecret = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";
// The registered key pair with blanks around both parts. The fake knows only the bare forms, and
// the stored values are compared with kKeyId and kSecret, so tests using this also depend on
// trimming.
const AwsCredentials kPadded{QStringLiteral("  AKIAABCDEFGHIJKL1234 "), QStringLiteral(" wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY\t"), std::nullopt};

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The regions a set of recorded requests went to, in order.
std::vector<std::string> regionsOf(const std::vector<test::FakeAwsRequest> &requests)
{
    // Order and repeats are kept, so comparing the result with a one-element list also proves that
    // exactly one request was sent.
    std::vector<std::string> out;
    for (const auto &r : requests)
        out.push_back(r.region);
    return out;
}

class AwsAccountsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp skips the test body, but TearDown still runs; resetting the two
        // empty pointers there does no harm.
        ASSERT_TRUE(service.start());
        ASSERT_TRUE(fakeStarted);
        fake.registerKey(kKeyId, kSecret);
        app = std::make_unique<test::AppInstance>(service, browser, clock);
        accounts = std::make_unique<AwsAccounts>(*app->items, client, clock);
    }
    void TearDown() override
    {
        // Built from the app's items, so it has to go before the app that owns them.
        accounts.reset();
        app.reset();
    }

    void signIn()
    {
        // Not part of SetUp, because some tests need to see how checks and connect behave before
        // sync runs.
        app->startWithNewVault();
    }
    AwsCheck checked(const AwsCredentials &credentials = kPadded)
    {
        // Empty when the check failed or the key was blank. That is recorded as a test failure,
        // and the default AwsCheck lets the caller's comparisons go on without reading an empty
        // optional.
        const std::optional<AwsCheck> check = test::await(accounts->check(credentials));
        EXPECT_TRUE(check);
        return check.value_or(AwsCheck{});
    }
    std::optional<Json> stored(const QString &id) const
    {
        // Reads the item store directly, past AwsAccounts. An item marked deleted counts as
        // absent, which the disconnect test relies on.
        const auto item = app->items->item(id);
        return item && !item->deleted ? item->data : std::nullopt;
    }

    test::LocalAccountService service;
    test::FakeBrowser browser;
    test::FakeClock clock;
    test::FakeAws fake;
    // Must stay between fake and client: members are initialized in declaration order, so the
    // server is running before the client's initializer asks for its URL. SetUp asserts the
    // result.
    bool fakeStarted = fake.start();
    // The resolver ignores both arguments and sends every endpoint to the one fake URL, so the
    // region of a recorded request cannot come from its host name.
    AwsClient client{clock, AwsClient::Options{[url = fake.url()](const QString &, const QString &) { return url; },
                                               fake.url(), std::chrono::seconds(15)}};
    std::unique_ptr<test::AppInstance> app;
    std::unique_ptr<AwsAccounts> accounts;
};

TEST_F(AwsAccountsTest, RefusedKeyIsACheckResultNotAFailure)
{
    // A refusal is an answer about the key, so it comes back as an AwsCheck value and leaves
    // failure() empty.
    fake.answer("GetCallerIdentity", FakeAwsAnswer::error(403, "InvalidClientTokenId"));
    int notices = 0;
    QObject::connect(accounts.get(), &AwsAccounts::changed, [&] { ++notices; });
    const AwsCheck check = checked();
    EXPECT_EQ(check, AwsCheck::refusedKey());
    EXPECT_FALSE(accounts->failure());
    EXPECT_FALSE(accounts->checking());
    EXPECT_EQ(accounts->draft(), check);
    EXPECT_EQ(notices, 2); // started, ended
    // One request only: once the identity call is refused, no region or permission is probed.
    EXPECT_EQ(fake.requests().size(), 1u);

    // The sent key was trimmed; blank keys are not checked at all.
    EXPECT_NE(fake.requests()[0].header("authorization")->find("Credential=" + kKeyId + "/"), std::string::npos);
    EXPECT_EQ(test::await(accounts->check({s(" "), s("x"), std::nullopt})), std::nullopt);

    // Also a 403, like the refused key above; the error code and message are what turn this one
    // into clockSkew.
    fake.answer("GetCallerIdentity", FakeAwsAnswer::error(403, "SignatureDoesNotMatch", "Signature expired: now"));
    EXPECT_EQ(checked().status, AwsKeyStatus::clockSkew);

    // Any other failure is kept for the screens, and the draft stays.
    fake.answer("GetCallerIdentity", FakeAwsAnswer::error(400, "Throttling"));
    // Awaited directly, since checked() would report the expected empty result as a test failure.
    EXPECT_EQ(test::await(accounts->check(kPadded)), std::nullopt);
    ASSERT_TRUE(accounts->failure());
    EXPECT_EQ(accounts->failure()->kind, AwsFailureKind::throttled);
    EXPECT_EQ(accounts->draft()->status, AwsKeyStatus::clockSkew);
    accounts->clearDraft();
    EXPECT_FALSE(accounts->failure());
    EXPECT_FALSE(accounts->draft());
}

TEST_F(AwsAccountsTest, WithoutRegionListTheDefaultRegionsAreCountedAndProbedWhereInstancesRun)
{
    signIn();
    // Without the region list the check falls back to defaultRegions and records the permission as
    // refused.
    fake.answer("DescribeRegions", FakeAwsAnswer::error(403, "UnauthorizedOperation"));
    // The last argument limits this answer to one region. The other regions get the fake's
    // standard answer, which counts as 0 instances.
    fake.answer("DescribeInstances", FakeAwsAnswer::instances(2), "ap-northeast-2");
    fake.answer("DescribeSecurityGroups", FakeAwsAnswer::securityGroups({"sg-a", "sg-b"}), "ap-northeast-2");
    // EC2 answers a dry run that would have succeeded with the error DryRunOperation, so this 412
    // means granted, while UnauthorizedOperation below means refused.
    fake.answer("AuthorizeSecurityGroupIngress", FakeAwsAnswer::error(412, "DryRunOperation"));
    fake.answer("RevokeSecurityGroupIngress", FakeAwsAnswer::error(403, "UnauthorizedOperation"));

    const AwsCheck check = checked();
    // permission() has three outcomes: true, false and no verdict. Comparing with false fails on
    // an empty optional, so this proves a real refusal.
    EXPECT_EQ(check.permission(AwsPermission::describeRegions), false);
    EXPECT_EQ(check.regions, AwsAccounts::defaultRegions);
    EXPECT_EQ(check.regions.size(), 17);
    EXPECT_EQ(fake.requestsFor("DescribeInstances").size(), 17u);
    EXPECT_EQ(check.busyRegions(), QStringList{s("ap-northeast-2")});
    EXPECT_EQ(check.counts.at(s("ap-northeast-2")), 2);
    EXPECT_EQ(check.counts.at(s("us-east-1")), 0);
    for (const char *action : {"DescribeSecurityGroups", "DescribeSecurityGroupRules", "AuthorizeSecurityGroupIngress",
                               "RevokeSecurityGroupIngress"})
        EXPECT_EQ(regionsOf(fake.requestsFor(action)), std::vector<std::string>{"ap-northeast-2"}) << action;
    // Of the two groups listed, the first serves as the target of the dry run.
    EXPECT_EQ(fake.requestsFor("AuthorizeSecurityGroupIngress").at(0).param("GroupId"), "sg-a");
    EXPECT_EQ(check.permission(AwsPermission::authorizeIngress), true);
    EXPECT_EQ(check.permission(AwsPermission::revokeIngress), false);
    EXPECT_TRUE(check.usable());
    // Listing regions and revoking were refused; counting instances, reading groups, reading rules
    // and authorizing remain, which makes 4.
    EXPECT_EQ(check.granted().size(), 4);

    const std::optional<QString> id = test::await(accounts->connect(kPadded, check, QString()));
    ASSERT_TRUE(id);
    // Only the busy region is saved, not all 17 that were counted. Connecting also moves the check
    // from the draft to the new id.
    EXPECT_EQ(stored(*id)->at("regions"), Json::array({"ap-northeast-2"}));
    EXPECT_EQ(accounts->checkOf(*id), check);
    EXPECT_FALSE(accounts->draft());
}

TEST_F(AwsAccountsTest, ProbesWithoutInstancesOrGroups)
{
    fake.answer("DescribeRegions", {200, "<R><regionInfo><item><regionName>eu-west-1</regionName></item>"
                                         "<item><regionName>us-east-1</regionName></item></regionInfo></R>"});
    AwsCheck check = checked();
    EXPECT_EQ(check.permission(AwsPermission::describeRegions), true);
    EXPECT_EQ(check.regions, (QStringList{s("eu-west-1"), s("us-east-1")}));
    // With no instances anywhere, a single region is probed: us-east-1, although eu-west-1 comes
    // first in the list.
    EXPECT_EQ(regionsOf(fake.requestsFor("DescribeSecurityGroups")), std::vector<std::string>{"us-east-1"});
    EXPECT_EQ(check.permission(AwsPermission::describeSecurityGroups), true);
    EXPECT_EQ(check.permission(AwsPermission::describeSecurityGroupRules), true);
    // The entry exists but holds no verdict: without a security group there is no GroupId to aim a
    // dry run at, so neither request is sent.
    EXPECT_TRUE(check.permissions.count(AwsPermission::authorizeIngress));
    EXPECT_EQ(check.permission(AwsPermission::authorizeIngress), std::nullopt);
    EXPECT_EQ(check.permission(AwsPermission::revokeIngress), std::nullopt);
    EXPECT_TRUE(fake.requestsFor("AuthorizeSecurityGroupIngress").empty());
    EXPECT_TRUE(fake.requestsFor("RevokeSecurityGroupIngress").empty());

    fake.clearRequests();
    fake.answer("DescribeSecurityGroups", FakeAwsAnswer::securityGroups({"sg-a"}));
    // A server error says nothing about the permission, so the outcome is no verdict instead of
    // false.
    fake.answer("DescribeSecurityGroupRules", FakeAwsAnswer::error(500, "InternalError"));
    check = checked();
    EXPECT_EQ(check.permission(AwsPermission::describeSecurityGroupRules), std::nullopt);
    std::vector<std::string> dryRuns;
    for (const auto &r : fake.requests()) {
        // Picks out the dry runs alone; a missing GroupId would show up in the comparison as an
        // empty name.
        if (r.param("DryRun"))
            dryRuns.push_back(r.action + " " + r.param("GroupId").value_or(""));
    }
    EXPECT_EQ(dryRuns,
              (std::vector<std::string>{"AuthorizeSecurityGroupIngress sg-a", "RevokeSecurityGroupIngress sg-a"}));

    // Counts refused everywhere: not usable. Counts that cannot connect anywhere: the check fails.
    fake.answer("DescribeInstances", FakeAwsAnswer::error(403, "UnauthorizedOperation"));
    check = checked();
    EXPECT_EQ(check.permission(AwsPermission::describeInstances), false);
    EXPECT_FALSE(check.usable());
}

TEST_F(AwsAccountsTest, ConnectSavesANewAccountOrUpdatesTheLinkedOne)
{
    // Runs before signIn on purpose: the same check value is first turned down by connect and then
    // accepted once sync is running.
    const AwsCheck usable = [&] {
        fake.answer("DescribeRegions",
                    {200, "<R><regionInfo><item><regionName>us-east-1</regionName></item></regionInfo></R>"});
        return checked();
    }();
    ASSERT_TRUE(usable.usable());
    // Stopped sync: nothing linked, nothing saved.
    EXPECT_EQ(test::await(accounts->connect(kPadded, usable, s("운영"))), std::nullopt);

    signIn();
    const std::optional<QString> id = test::await(accounts->connect(kPadded, usable, QString()));
    ASSERT_TRUE(id);
    // The new id is a random (version 4) UUID in lower case: the third group starts with 4, the
    // fourth with 8, 9, a or b.
    EXPECT_TRUE(QRegularExpression(s("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                    .match(*id)
                    .hasMatch())
        << id->toStdString();
    const Json json = *stored(*id);
    EXPECT_EQ(json.at("access_key_id"), kKeyId);
    EXPECT_EQ(json.at("secret_access_key"), kSecret);
    EXPECT_EQ(json.at("account_id"), "123456789012");
    EXPECT_EQ(json.at("arn"), "arn:aws:iam::123456789012:user/fake");
    EXPECT_EQ(json.at("regions"), Json::array());
    // An empty name is left out of the item, so shownName falls back to the account number in
    // groups of four.
    EXPECT_FALSE(json.contains("name"));
    EXPECT_TRUE(QString::fromStdString(json.at("checked_at").get<std::string>()).endsWith(u'Z'));
    ASSERT_EQ(accounts->accounts().size(), 1u);
    EXPECT_EQ(accounts->accounts()[0].shownName(), s("1234-5678-9012"));
    EXPECT_EQ(accounts->checkedAtOf(*id), clock.now());

    // A new key of the same AWS account keeps the item, its regions and its name.
    test::await(accounts->setRegions(*id, {s("us-west-2"), s("ap-northeast-2"), s("us-west-2")}));
    test::await(accounts->rename(*id, s("  운영 ")));
    // Registered without an account number, like the first key, so both get the fake's default
    // 123456789012. That shared number, not the key id, makes connect find the existing item.
    fake.registerKey("AKIANEWKEY0000005678", "new-secret");
    const AwsCredentials newKey{s("AKIANEWKEY0000005678"), s("new-secret"), std::nullopt};
    const AwsCheck again = checked(newKey);
    EXPECT_EQ(test::await(accounts->connect(newKey, again, QString())), id);
    const Json updated = *stored(*id);
    EXPECT_EQ(updated.at("access_key_id"), "AKIANEWKEY0000005678");
    EXPECT_EQ(updated.at("secret_access_key"), "new-secret");
    EXPECT_EQ(updated.at("name"), "운영");
    // The regions are stored sorted, and us-west-2, given twice, is stored twice.
    EXPECT_EQ(updated.at("regions"), Json::array({"ap-northeast-2", "us-west-2", "us-west-2"}));
    EXPECT_EQ(app->items->ofKind(ItemKind::awsAccount).size(), 1u);
}

TEST_F(AwsAccountsTest, ChangesOfOneAccount)
{
    signIn();
    // Saved straight into the item store, so the account starts with key_pairs and group_choice
    // entries for the setters to meet.
    test::await(app->items->save(ItemKind::awsAccount, s("a1"),
                                 parseJson(QByteArray(R"({"access_key_id":"AKIA0001","secret_access_key":"s",
                                     "account_id":"123456789012","key_pairs":{"aws":"k1"},"group_choice":{"i-1":"sg-1"}})"))));
    test::await(app->items->save(ItemKind::awsAccount, s("broken"),
                                 parseJson(QByteArray(R"({"access_key_id":"AKIA0002","secret_access_key":"s"})"))));
    ASSERT_EQ(accounts->accounts().size(), 1u); // the item without "account_id" is left out
    // AKIA0001 is not registered with the fake, so only the presence of a check is tested, not its
    // verdict.
    const auto checkA1 = test::await(accounts->recheck(s("a1")));
    EXPECT_TRUE(checkA1);
    EXPECT_TRUE(accounts->checkOf(s("a1")));
    EXPECT_EQ(test::await(accounts->recheck(s("broken"))), std::nullopt);

    test::await(accounts->rename(s("a1"), s("   ")));
    EXPECT_EQ(stored(s("a1"))->contains("name"), false);
    EXPECT_EQ(accounts->accounts()[0].shownName(), s("1234-5678-9012"));

    int notices = 0;
    QObject::connect(accounts.get(), &AwsAccounts::changed, [&] { ++notices; });
    const auto before = app->items->item(s("a1"));
    // Both setters repeat what the item already holds, and the id after them is unknown: none of
    // the three calls may save or notify.
    test::await(accounts->setKeyPair(s("a1"), s("aws"), s("k1")));
    test::await(accounts->setGroupChoice(s("a1"), s("i-1"), s("sg-1")));
    test::await(accounts->disconnect(s("unknown")));
    EXPECT_EQ(app->items->item(s("a1")), before); // nothing saved
    EXPECT_EQ(notices, 0);

    test::await(accounts->setKeyPair(s("a1"), s("web"), s("k2")));
    test::await(accounts->setGroupChoice(s("a1"), s("i-1"), s("sg-2")));
    // A new key joins the existing map, while a second choice for i-1 replaces the first.
    EXPECT_EQ(stored(s("a1"))->at("key_pairs"), (Json{{"aws", "k1"}, {"web", "k2"}}));
    EXPECT_EQ(stored(s("a1"))->at("group_choice"), (Json{{"i-1", "sg-2"}}));

    notices = 0;
    test::await(accounts->disconnect(s("a1")));
    EXPECT_TRUE(accounts->accounts().empty());
    EXPECT_FALSE(accounts->checkOf(s("a1")));
    EXPECT_FALSE(stored(s("a1")));
    EXPECT_GE(notices, 1);
}

TEST(AwsAccountsSyncTest, AnAccountLinkedOnOneMachineAppearsOnTheOther)
{
    test::LocalAccountService service;
    ASSERT_TRUE(service.start());
    test::FakeBrowser browser;
    test::FakeClock clock;
    test::FakeAws fake;
    ASSERT_TRUE(fake.start());
    fake.registerKey(kKeyId, kSecret, "123456789012");
    fake.registerKey("AKIAOTHER00000000009", "other", "000011112222");
    fake.answer("DescribeRegions",
                {200, "<R><regionInfo><item><regionName>us-east-1</regionName></item></regionInfo></R>"});
    const QUrl url = fake.url();
    AwsClient client(clock, {[url](const QString &, const QString &) { return url; }, url, std::chrono::seconds(15)});
    std::unique_ptr<test::AppInstance> a;
    std::unique_ptr<test::AppInstance> b;
    test::startTwoMachines(service, browser, clock, a, b);
    {
        // This block ends the life of both AwsAccounts before the instances they were built from
        // are reset below.
        AwsAccounts onA(*a->items, client, clock);
        AwsAccounts onB(*b->items, client, clock);
        for (const AwsCredentials &key :
             {kPadded, AwsCredentials{s("AKIAOTHER00000000009"), s("other"), std::nullopt}}) {
            const auto check = test::await(onA.check(key));
            ASSERT_TRUE(check && check->usable());
            ASSERT_TRUE(test::await(onA.connect(key, *check, QString())));
        }
        // Awaiting connect finishes the work on A only; B learns of the accounts through sync, so
        // events are run until both have arrived.
        ASSERT_TRUE(test::spinUntil([&] { return onB.accounts().size() == 2; }));
        // Linked second but listed first, so the list does not follow the order of linking.
        EXPECT_EQ(onB.accounts()[0].shownName(), s("0000-1111-2222"));
        EXPECT_EQ(onB.accounts()[1].shownName(), s("1234-5678-9012"));
        EXPECT_EQ(onB.accounts()[1].secretAccessKey, QString::fromStdString(kSecret));
    }
    b.reset();
    a.reset();
}

} // namespace
} // namespace vt::aws_accounts_test
