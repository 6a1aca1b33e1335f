/*
 * Checks how the EC2 book reads instances for each account and region, filters and orders them,
 * and turns them into saved hosts. The cases queue answers on the fake AWS service, await a
 * refresh and then look at rows, errors or hosts, so an answer must be queued before the refresh
 * meant to use it. Hosts are kept in the app's host book, where a later refresh can still update
 * their address. A key chosen while saving is also noted on the account under the instance's key
 * pair name.
 */
#include "app/hosts/host_book.h"
#include "ec2_fixture.h"
#include "support/qt_printers.h"

#include <QRegularExpression>

namespace vt::ec2_book_test {
namespace {

using test::FakeAwsAnswer;
using test::FakeAwsInstance;

const QString kSeoul = QStringLiteral("ap-northeast-2");
const QString kVirginia = QStringLiteral("us-east-1");

// Keeps the order of the rows, so a comparison checks the sorting as well as the content.
QStringList idsOf(const QList<Ec2Row> &rows)
{
    QStringList out;
    for (const Ec2Row &row : rows)
        out.append(row.instance.id);
    return out;
}

// The instance shared by several cases. Only the public address varies, and an empty one stands
// for an instance without any. The last value is the key pair name that the account's key choices
// are looked up by.
FakeAwsInstance web(const std::string &publicIp = "3.3.3.3")
{
    return {"i-0abc", "web", publicIp, "10.0.1.5", {{"sg-a", "web"}}, {}, "deploy"};
}

class Ec2BookTest : public test::Ec2Fixture
{};

TEST_F(Ec2BookTest, RefreshReadsEveryPlaceOnceAndKeepsEachPlacesFailure)
{
    // Nothing linked: nothing read, never loading.
    int notices = 0;
    // Connected before the first refresh, to show that a refresh with no account announces
    // nothing.
    QObject::connect(ec2.get(), &Ec2Book::changed, [&] { ++notices; });
    test::await(ec2->refresh());
    EXPECT_EQ(notices, 0);
    EXPECT_FALSE(ec2->refreshedAt());
    EXPECT_FALSE(ec2->hasAccounts());

    link(QStringLiteral("a1"), {kVirginia, kSeoul});
    // Answers are set per region, so Seoul succeeds while Virginia fails in the same refresh.
    fake.answer("DescribeInstances", FakeAwsAnswer::instanceList({web(), {"i-0db", "", "", "10.0.2.9", {}, {}, ""}}),
                kSeoul.toStdString());
    fake.answerNext("DescribeInstances", FakeAwsAnswer::error(500, "InternalError"), kVirginia.toStdString());
    fake.holdNext("DescribeInstances");

    // A second call joins the running refresh.
    QCoro::Task<> first = ec2->refresh();
    // Waits until both regions' requests have reached the fake, one of them held there, so the
    // refresh is certainly still running when the second call is made.
    ASSERT_TRUE(test::spinUntil([&] { return ec2->loading() && fake.requestsFor("DescribeInstances").size() == 2; }));
    QCoro::Task<> second = ec2->refresh();
    fake.releaseHeld();
    test::await(std::move(first));
    test::await(std::move(second));
    // One request for each of the two regions. A second refresh of its own would have made it
    // four.
    EXPECT_EQ(fake.requestsFor("DescribeInstances").size(), 2u);
    EXPECT_FALSE(ec2->loading());
    EXPECT_EQ(ec2->refreshedAt(), clock.now());

    ASSERT_EQ(ec2->errors().size(), 1u);
    // Failures are keyed by account item id and region, so one region's error does not hide
    // another's.
    EXPECT_EQ(ec2->errors().begin()->first, QStringLiteral("a1/us-east-1"));
    EXPECT_EQ(ec2->errors().begin()->second.code, QStringLiteral("InternalError"));
    // By region, then by shown name: the nameless one goes by its id.
    EXPECT_EQ(idsOf(ec2->rows()), (QStringList{"i-0db", "i-0abc"}));
    EXPECT_EQ(idsOf(ec2->rows(std::nullopt, std::nullopt, QStringLiteral(" 10.0."))), (QStringList{"i-0db", "i-0abc"}));
    // Letter case does not matter in a search.
    EXPECT_EQ(idsOf(ec2->rows(std::nullopt, std::nullopt, QStringLiteral("WEB"))), (QStringList{"i-0abc"}));
    EXPECT_EQ(idsOf(ec2->rows(QStringLiteral("other"))), QStringList());

    // The failing place recovers; the other one fails and keeps its rows.
    fake.answerNext("DescribeInstances", FakeAwsAnswer::error(503, "Unavailable"), kSeoul.toStdString());
    fake.answerNext("DescribeInstances", FakeAwsAnswer::instanceList({{"i-0use", "api", "", "", {}, {}, ""}}),
                    kVirginia.toStdString());
    test::await(ec2->refresh());
    ASSERT_EQ(ec2->errors().size(), 1u);
    EXPECT_EQ(ec2->errors().begin()->first, QStringLiteral("a1/ap-northeast-2"));
    // Virginia's new row joins the two Seoul rows kept from the earlier read, although Seoul
    // failed this time. The region code sorts first, so ap-northeast-2 comes before us-east-1.
    EXPECT_EQ(idsOf(ec2->rows()), (QStringList{"i-0db", "i-0abc", "i-0use"}));
    EXPECT_EQ(ec2->regionsOf(std::nullopt), (QStringList{kSeoul, kVirginia}));

    // A region no longer chosen drops out of the rows.
    test::await(accounts->setRegions(QStringLiteral("a1"), {kVirginia}));
    // No refresh runs in between: the rows follow the account's chosen regions at once.
    EXPECT_EQ(idsOf(ec2->rows()), (QStringList{"i-0use"}));
    // An unlinked account takes its instances with it.
    test::await(accounts->disconnect(QStringLiteral("a1")));
    EXPECT_FALSE(ec2->instanceOf(QStringLiteral("i-0use")));
}

TEST_F(Ec2BookTest, SavedHostsFollowTheirInstance)
{
    const AwsAccountLink account = link(QStringLiteral("a1"), {kSeoul});
    // An instance with neither name nor address can still be saved: the host takes the instance id
    // as its name and keeps an empty address.
    AwsInstance bare;
    bare.id = QStringLiteral("i-0bare");
    bare.region = kSeoul;
    const Host made =
        test::await(ec2->saveHost(account, bare, ServerGrade::staging, std::nullopt, 22, QStringLiteral("ec2-user")));
    EXPECT_EQ(made.address, QString());
    EXPECT_EQ(made.name, QStringLiteral("i-0bare"));
    // The host gets a random UUID of version 4, hence the fixed 4 in the third group and one of 8,
    // 9, a or b at the start of the fourth.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                               .match(made.id)
                               .hasMatch())
        << made.id.toStdString();
    // The source records the AWS account number, not the item id a1, together with the region and
    // the instance id.
    EXPECT_EQ(app->hosts->host(made.id)->source,
              (HostSource{test::kAwsAccount, kSeoul, QStringLiteral("i-0bare"), {}}));

    // Read from AWS; the person renamed and tagged the host meanwhile.
    fake.answerNext("DescribeInstances", FakeAwsAnswer::instanceList({web()}));
    test::await(ec2->refresh());
    const AwsInstance instance = *ec2->instanceOf(QStringLiteral("i-0abc"));
    // No key has been chosen for this key pair yet, so the draft offers none.
    EXPECT_EQ(ec2->draftOf(account, instance), (Ec2HostDraft{ServerGrade::production, std::nullopt, 22, "ec2-user"}));
    const Host first = test::await(
        ec2->saveHost(account, instance, ServerGrade::production, std::nullopt, 22, QStringLiteral("ec2-user")));
    Host named = first;
    named.name = QStringLiteral("웹 서버");
    named.tags = {QStringLiteral("web")};
    named.memo = QStringLiteral("memo");
    // The edits go through the host book, as a person's would, not through the EC2 book.
    test::await(app->hosts->saveHost(named));
    test::await(app->hosts->saveKey(SshKey{QStringLiteral("k1"), QStringLiteral("deploy"), {}, {}, {}, {}}));
    // Saving the same instance again updates its host instead of adding a second. Name, tags and
    // memo stay as the person left them, and passing a key switches the host to key sign-in.
    const Host again = test::await(ec2->saveHost(account, instance, ServerGrade::development,
                                                 QStringLiteral("k1"), 2222, QStringLiteral("ubuntu")));
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(again.name, named.name);
    EXPECT_EQ(again.tags, named.tags);
    EXPECT_EQ(again.memo, named.memo);
    EXPECT_EQ(again.address, QStringLiteral("3.3.3.3"));
    EXPECT_EQ(again.auth, HostAuth::key);
    // The choice is remembered for the key pair deploy, so keyOf can answer k1 for this instance.
    EXPECT_EQ(accounts->account(QStringLiteral("a1"))->keyPairs.value(QStringLiteral("deploy")), u"k1");
    EXPECT_EQ(ec2->keyOf(account, instance), QStringLiteral("k1"));

    // A new public address is followed; a lost one is not.
    fake.answerNext("DescribeInstances", FakeAwsAnswer::instanceList({web("4.4.4.4")}));
    test::await(ec2->refresh());
    EXPECT_EQ(app->hosts->host(first.id)->address, QStringLiteral("4.4.4.4"));
    // The fake clock gives an exact time to compare the address change with.
    EXPECT_EQ(app->hosts->host(first.id)->addressChangedAt, clock.now());
    fake.answerNext("DescribeInstances", FakeAwsAnswer::instanceList({web("")}));
    test::await(ec2->refresh());
    EXPECT_EQ(app->hosts->host(first.id)->address, QStringLiteral("4.4.4.4"));
}

TEST_F(Ec2BookTest, SaveManyMakesMissingHostsThenAppliesTheBatch)
{
    link(QStringLiteral("a1"), {kSeoul});
    fake.answerNext("DescribeInstances",
                    FakeAwsAnswer::instanceList({web(), {"i-0ubu", "ubuntu-box", "5.5.5.5", "", {}, {}, "deploy"}}));
    test::await(ec2->refresh());
    test::await(app->hosts->saveKey(SshKey{QStringLiteral("k1"), QStringLiteral("deploy"), {}, {}, {}, {}}));
    // The batch sets only the grade and the key, so the user name checked below has to come from
    // making the host.
    HostBatch batch;
    batch.grade = ServerGrade::staging;
    batch.auth = HostUseKey{QStringLiteral("k1")};
    // Neither row has a host yet, so both are made first and then receive the batch.
    test::await(ec2->saveMany(ec2->rows(), batch));
    const std::optional<Host> ubuntu = ec2->hostOf(QStringLiteral("i-0ubu"));
    ASSERT_TRUE(ubuntu);
    EXPECT_EQ(ubuntu->username, u"ubuntu");
    EXPECT_EQ(ubuntu->grade, ServerGrade::staging);
    EXPECT_EQ(ubuntu->keyId, QStringLiteral("k1"));
    EXPECT_TRUE(ec2->hostOf(QStringLiteral("i-0abc")));
    // A key set through a batch is noted for the key pair too, just as when a single host is
    // saved.
    EXPECT_EQ(accounts->account(QStringLiteral("a1"))->keyPairs.value(QStringLiteral("deploy")), u"k1");
}

TEST(AwsRegionName, KnownCodesByNameOthersUnchanged)
{
    EXPECT_EQ(awsRegionName(QStringLiteral("ap-northeast-2")), QStringLiteral("서울"));
    EXPECT_EQ(awsRegionName(QStringLiteral("us-west-2")), QStringLiteral("오레곤"));
    // A code without a known name is shown as it is, not as an empty text.
    EXPECT_EQ(awsRegionName(QStringLiteral("me-south-1")), QStringLiteral("me-south-1"));
}

} // namespace
} // namespace vt::ec2_book_test
