/*
 * Runs the AWS client over real local HTTP and checks both what it sends and what it makes of the
 * answers. The fixture's client talks to a fake AWS server, which records requests for the tests
 * to read back and gives out the answers they prepare: answerNext serves one request, answer stays
 * in place. Results come back as values, or as an AwsFailure that failureOf catches. A second
 * small server streams huge bodies for the size cap, the static readers are tested without a
 * network, and the last test has Python sign the recorded requests again.
 */
#include "data/remote/aws_client.h"

#include "support/async.h"
#include "support/aws_printers.h"
#include "support/fake_aws.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"
#include "support/python_oracle.h"
#include "support/qt_printers.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace vt::aws_client_test {
namespace {

using test::FakeAwsAnswer;

// SetUp registers this pair with the fake server, which can then check the signature of a request
// by itself. Tests that need a session token add it to a copy of kCredentials.
const std::string kKeyId = "AKIAABCDEFGHIJKL1234";
const std::string kSecret = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";
const AwsCredentials kCredentials{QString::fromStdString(kKeyId), QString::fromStdString(kSecret), std::nullopt};

// Reads a recorded answer below VT_TEST_SOURCE_DIR, or below the working directory when that is
// not set. A file that does not open marks the test as failed and gives an empty string, since
// ASSERT cannot be used in a function that returns a value.
std::string vector(const char *relative)
{
    const char *root = std::getenv("VT_TEST_SOURCE_DIR");
    QFile file(QString::fromUtf8(root ? root : ".")
               + QStringLiteral("/tests/vectors/aws/xml-responses/") + QString::fromUtf8(relative));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relative;
    return file.readAll().toStdString();
}

// The form of a request without Action and Version.
std::vector<std::pair<std::string, std::string>> paramsOf(const test::FakeAwsRequest &r)
{
    // Skips by position, so the form must hold at least two pairs, with Action and Version in
    // front. The order of the rest is kept, so comparing the result also checks the order of the
    // parameters.
    return {r.form.begin() + 2, r.form.end()};
}

// Answers every request with `size` bytes of body, announced (Content-Length) or not (the end of
// the connection ends it), written only as fast as the client takes them; counts what it wrote.
class StreamingAnswer : public QObject
{
public:
    StreamingAnswer(qint64 size, bool announced)
        : m_size(size)
        , m_announced(announced)
    {
        // No port is given, so the system picks a free one; url() can name it because the server
        // already listens when the constructor ends.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort())); }
    // Counts the bytes handed to the sockets, over all connections. That is an upper bound for
    // what the client has received, as some may still sit in socket buffers.
    qint64 written() const { return m_written; }

private:
    // Ties the handlers to the socket as their context, so they end with it. The request is read
    // and thrown away; its first bytes are enough to start the answer.
    void serve(QTcpSocket *socket)
    {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            socket->readAll();
            // A request can arrive in several pieces, and only the first may start an answer, or a
            // second head would land in the middle of the body.
            if (socket->property("answered").toBool())
                return;
            socket->setProperty("answered", true);
            QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n";
            // Without a length the client can tell the end of the body only by the close of the
            // connection, which feed() brings about after the last byte.
            head += m_announced ? QByteArray("Content-Length: " + QByteArray::number(m_size) + "\r\n")
                                : QByteArray("Connection: close\r\n");
            socket->write(head + "\r\n");
            feed(socket);
        });
        connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { feed(socket); });
    }

    // Sends at most one chunk per call and is called again by bytesWritten, so the socket's
    // emptying sets the pace. While the head or an earlier chunk is still queued it returns at
    // once. If it wrote the whole body in one go, written() would reach the full size whatever the
    // client did, and the cap test could prove nothing.
    void feed(QTcpSocket *socket)
    {
        static const QByteArray chunk(1024 * 1024, 'x');
        // The progress is kept on the socket itself, so each connection has its own; before the
        // first chunk the property is unset and reads as 0.
        const qint64 sent = socket->property("sent").toLongLong();
        if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() > 0 || sent >= m_size) {
            // Closes only when the body is complete and nothing is queued any more.
            if (sent >= m_size && socket->bytesToWrite() == 0)
                socket->disconnectFromHost();
            return;
        }
        // The last chunk may be shorter: a body of 2.5 MiB goes out as 1, 1 and 0.5 MiB.
        const qint64 n = std::min<qint64>(chunk.size(), m_size - sent);
        socket->write(chunk.constData(), n);
        socket->setProperty("sent", sent + n);
        m_written += n;
    }

    QTcpServer m_server;
    qint64 m_size;
    bool m_announced;
    qint64 m_written = 0;
};

// Gives each test its own server, clock and client. A member initializer cannot assert, so the
// result of the start is kept in a member and SetUp turns a failure into a failed test whose body
// does not run.
class AwsClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started);
        fake.registerKey(kKeyId, kSecret);
    }

    // The endpoint function ignores its two arguments, so requests for any service and region
    // reach the one fake server; which ones were meant has to be read from the recorded request.
    // The same address also serves as the echo for the public IP. The step is the time limit,
    // which one test shortens.
    AwsClient::Options options(std::chrono::milliseconds step = std::chrono::seconds(15)) const
    {
        const QUrl url = fake.url();
        return {[url](const QString &, const QString &) { return url; }, url, step};
    }

    // Waits for the task and hands back the AwsFailure it ends with. When there is none, the test
    // is marked as failed and a placeholder of kind "other" is returned, so even a caller that
    // expects "other" cannot pass by mistake. Exceptions of other types go through.
    AwsFailure failureOf(QCoro::Task<> &&task)
    {
        try {
            test::await(std::move(task));
        } catch (const AwsFailure &failure) {
            return failure;
        }
        ADD_FAILURE() << "no AwsFailure";
        return AwsFailure(AwsFailureKind::other);
    }

    // Turns a task with a value into one without, so failureOf can take it. The task is a by-value
    // parameter and so lives in the coroutine's own frame while it is awaited; a failure inside is
    // thrown on by co_await.
    template<typename T>
    QCoro::Task<> discard(QCoro::Task<T> task)
    {
        co_await task;
    }

    // Members are set up in the order they are declared, and this order is needed: options() asks
    // the server for its address, and the client is built with the clock.
    test::FakeAws fake;
    bool started = fake.start(); // before the client takes its address
    // A fixed time makes the signed date predictable: 2024-05-01T09:30:05Z has to appear as
    // 20240501T093005Z in x-amz-date.
    test::FakeClock clock{*Instant::parseIso(QStringLiteral("2024-05-01T09:30:05Z"))};
    AwsClient client{clock, options()};
};

// The caller names no region, yet the request has to be signed for us-east-1. signatureValid is
// the fake server's own finding, so it does not rest on the client's view of its signature.
TEST_F(AwsClientTest, CallerIdentityIsASignedStsPost)
{
    // Has to exist before the call whose log line is looked up below.
    test::LogCapture log;
    const AwsIdentity identity = test::await(client.callerIdentity(kCredentials));
    EXPECT_EQ(identity,
              (AwsIdentity{QStringLiteral("123456789012"), QStringLiteral("arn:aws:iam::123456789012:user/fake")}));

    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto &r = requests[0];
    EXPECT_EQ(r.body, "Action=GetCallerIdentity&Version=2011-06-15");
    EXPECT_EQ(r.header("content-type"), "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_EQ(r.header("x-amz-date"), "20240501T093005Z");
    EXPECT_EQ(r.service, "sts");
    EXPECT_EQ(r.region, "us-east-1");
    EXPECT_TRUE(r.signatureValid);
    // Without a session token the header is left out altogether, not sent empty.
    EXPECT_FALSE(r.header("x-amz-security-token"));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("aws sts us-east-1 GetCallerIdentity → 200")));

    AwsCredentials temporary = kCredentials;
    temporary.sessionToken = QStringLiteral("FwoGZXIvYXdzTOKEN");
    test::await(client.callerIdentity(temporary));
    const auto withToken = fake.requests().back();
    EXPECT_EQ(withToken.header("x-amz-security-token"), "FwoGZXIvYXdzTOKEN");
    // The token must be signed as well as sent, so its name has to stand in the list of signed
    // headers, right after x-amz-date.
    EXPECT_NE(withToken.header("authorization")->find("x-amz-date;x-amz-security-token"), std::string::npos);
    EXPECT_TRUE(withToken.signatureValid);

    // A wrong secret is refused by the server's own check of the signature.
    const AwsFailure refused = failureOf(discard(
        client.callerIdentity({QString::fromStdString(kKeyId), QStringLiteral("not-the-secret"), std::nullopt})));
    EXPECT_EQ(refused.kind, AwsFailureKind::invalidKey);
    EXPECT_EQ(refused.code, QStringLiteral("SignatureDoesNotMatch"));
}

// Follows the page token until an answer has none: two instances and a token, then one without,
// make three. The fake server's ids show the page they come from: "i-page20" is token "page2" and
// index 0, and "i-0" comes from the page without a token.
TEST_F(AwsClientTest, InstancesArePagedWithTheStateFilter)
{
    test::LogCapture log;
    fake.answerNext("DescribeInstances", FakeAwsAnswer::instances(2, "page2"), "ap-northeast-2");
    fake.answerNext("DescribeInstances", FakeAwsAnswer::instances(1), "ap-northeast-2");
    const auto listed = test::await(client.instances(kCredentials, QStringLiteral("ap-northeast-2")));
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].id, QStringLiteral("i-page20"));
    EXPECT_EQ(listed[2].id, QStringLiteral("i-0"));
    EXPECT_EQ(listed[2].region, QStringLiteral("ap-northeast-2"));

    const auto requests = fake.requestsFor("DescribeInstances");
    ASSERT_EQ(requests.size(), 2u);
    const std::vector<std::pair<std::string, std::string>> first{{"MaxResults", "1000"},
                                                                 {"Filter.1.Name", "instance-state-name"},
                                                                 {"Filter.1.Value.1", "pending"},
                                                                 {"Filter.1.Value.2", "running"},
                                                                 {"Filter.1.Value.3", "stopping"},
                                                                 {"Filter.1.Value.4", "stopped"},
                                                                 {"Filter.1.Value.5", "shutting-down"}};
    EXPECT_EQ(requests[0].form.at(0), (std::pair<std::string, std::string>("Action", "DescribeInstances")));
    EXPECT_EQ(requests[0].form.at(1), (std::pair<std::string, std::string>("Version", "2016-11-15")));
    EXPECT_EQ(paramsOf(requests[0]), first);
    // The next page repeats the size and the filter and only adds the token at the end.
    auto second = first;
    second.emplace_back("NextToken", "page2");
    EXPECT_EQ(paramsOf(requests[1]), second);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("aws ec2 ap-northeast-2 인스턴스 3대")));

    // An answer that always carries a token ends after twenty pages.
    fake.clearRequests();
    fake.answer("DescribeInstances", FakeAwsAnswer::instances(1, "again"));
    // With one instance on each page, the bound shows twice: as twenty instances and as twenty
    // requests. Reaching it is no failure; what was gathered so far is returned.
    EXPECT_EQ(test::await(client.instances(kCredentials, QStringLiteral("us-east-1"))).size(), 20u);
    EXPECT_EQ(fake.requestsFor("DescribeInstances").size(), 20u);
}

TEST_F(AwsClientTest, ReadsInstancesAndRegionsOfRecordedAnswers)
{
    fake.answer("DescribeInstances", {200, vector("ec2-describe-instances.xml")});
    const auto listed = test::await(client.instances(kCredentials, QStringLiteral("us-west-2")));
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].id, QStringLiteral("i-fde9cece"));
    EXPECT_EQ(listed[0].state, QStringLiteral("stopped"));
    // An address that the answer lacks stays unset.
    EXPECT_FALSE(listed[0].publicIp);
    EXPECT_FALSE(listed[0].privateIp);
    EXPECT_EQ(listed[0].keyName, QStringLiteral("aws"));
    EXPECT_EQ(listed[1].id, QStringLiteral("i-78f1b94a"));
    EXPECT_EQ(listed[1].state, QStringLiteral("running"));
    EXPECT_EQ(listed[1].publicIp, QStringLiteral("54.245.16.142"));
    EXPECT_EQ(listed[1].privateIp, QStringLiteral("10.253.17.74"));
    EXPECT_EQ(listed[1].type, QStringLiteral("m1.medium"));
    EXPECT_EQ(listed[1].platform, QStringLiteral("windows"));
    // This instance is running and has a public address but still does not count as connectable;
    // its platform is windows.
    EXPECT_FALSE(listed[1].connectable());

    fake.answer("DescribeRegions", {200, vector("ec2-describe-regions.xml")});
    const QStringList regions = test::await(client.enabledRegions(kCredentials));
    // The regions are sorted for the caller. The request asks for all regions, so the client
    // itself has to leave out those not opted in.
    EXPECT_EQ(regions.size(), 8);
    EXPECT_TRUE(std::is_sorted(regions.begin(), regions.end()));
    EXPECT_EQ(regions.first(), QStringLiteral("ap-northeast-1"));
    EXPECT_EQ(fake.requestsFor("DescribeRegions").at(0).param("AllRegions"), "true");
}

// Index 0 has an empty address and index "x" is not a number, so the address comes from index 1.
// The groups come from the interfaces and not from the instance's own "sg-own"; ids and names are
// trimmed and an entry with an empty id is dropped.
TEST(AwsClientReadTest, PublicInterfaceByDeviceIndexGivesAddressAndGroups)
{
    const auto item = parseXml(QStringLiteral(R"(<item><instanceId>i-1</instanceId>
        <tagSet><item><key> Name </key><value>web</value></item><item><key> </key><value>x</value></item>
                <item><key>env</key></item></tagSet>
        <platformDetails></platformDetails><platform>windows</platform>
        <groupSet><item><groupId>sg-own</groupId></item></groupSet>
        <networkInterfaceSet>
          <item><attachment><deviceIndex>1</deviceIndex></attachment><association><publicIp>198.51.100.1</publicIp></association>
                <groupSet><item><groupId> sg-1 </groupId><groupName> web </groupName></item><item><groupId></groupId></item></groupSet></item>
          <item><attachment><deviceIndex>0</deviceIndex></attachment><association><publicIp></publicIp></association></item>
          <item><attachment><deviceIndex>x</deviceIndex></attachment><association><publicIp>198.51.100.9</publicIp></association></item>
        </networkInterfaceSet></item>)"));
    ASSERT_TRUE(item);
    const AwsInstance instance = AwsClient::instanceOf(*item, QStringLiteral("eu-west-1"));
    EXPECT_EQ(instance.publicIp, QStringLiteral("198.51.100.1"));
    EXPECT_EQ(instance.groups, (QMap<QString, QString>{{QStringLiteral("sg-1"), QStringLiteral("web")}}));
    EXPECT_EQ(instance.name, QStringLiteral("web"));
    // A tag without a value reads as an empty string, just as a missing tag would here, so the
    // size below is what proves that "env" was kept. The two tags are "Name", trimmed, and "env";
    // the blank key is dropped.
    EXPECT_EQ(instance.tags.value(QStringLiteral("env")), QString());
    EXPECT_EQ(instance.tags.size(), 2);
    EXPECT_EQ(instance.platform, QString()); // "platformDetails" present, even empty, wins
}

// (Source: the client's code-to-kind table.)
TEST(AwsClientReadTest, ErrorCodesGiveTheirKinds)
{
    struct Case {
        int status;
        const char *code;
        const char *message;
        AwsFailureKind kind;
    };
    // A known code decides before the status does: DryRunOperation is "other" even with 403.
    // SignatureDoesNotMatch also needs the message, as "Signature expired" points to the clock and
    // not to the key. An unknown code falls back on the status, so SomethingElse is "forbidden"
    // with 403 and "other" with 400.
    const Case cases[] = {
        {400, "InvalidClientTokenId", "", AwsFailureKind::invalidKey},
        {401, "AuthFailure", "", AwsFailureKind::invalidKey},
        {400, "UnrecognizedClientException", "", AwsFailureKind::invalidKey},
        {400, "InvalidAccessKeyId", "", AwsFailureKind::invalidKey},
        {403, "SignatureDoesNotMatch", "Signature expired: 20240501T000000Z is now earlier than",
         AwsFailureKind::clockSkew},
        {403, "SignatureDoesNotMatch", "The request signature we calculated does not match",
         AwsFailureKind::invalidKey},
        {400, "IncompleteSignature", "", AwsFailureKind::invalidKey},
        {400, "RequestExpired", "", AwsFailureKind::clockSkew},
        {403, "RequestTimeTooSkewed", "", AwsFailureKind::clockSkew},
        {403, "UnauthorizedOperation", "", AwsFailureKind::forbidden},
        {400, "AccessDenied", "", AwsFailureKind::forbidden},
        {400, "AccessDeniedException", "", AwsFailureKind::forbidden},
        {401, "OptInRequired", "", AwsFailureKind::regionOff},
        {400, "Throttling", "", AwsFailureKind::throttled},
        {503, "RequestLimitExceeded", "", AwsFailureKind::throttled},
        {403, "DryRunOperation", "", AwsFailureKind::other},
        {403, "SomethingElse", "", AwsFailureKind::forbidden},
        {400, "SomethingElse", "", AwsFailureKind::other},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        const AwsFailure failure = AwsClient::failureOf(
            c.status, QString::fromStdString(FakeAwsAnswer::error(c.status, c.code, c.message).body));
        EXPECT_EQ(failure.kind, c.kind) << toString(failure.kind).toStdString();
        EXPECT_EQ(failure.code, QString::fromUtf8(c.code));
        EXPECT_EQ(failure.status, c.status);
    }
    // A body that gives no code leaves only the status to go by, and the code stays unset.
    EXPECT_EQ(AwsClient::failureOf(403, QStringLiteral("<html>nope")).kind, AwsFailureKind::forbidden);
    EXPECT_EQ(AwsClient::failureOf(500, QStringLiteral("<html>nope")).kind, AwsFailureKind::other);
    EXPECT_EQ(AwsClient::failureOf(500, QStringLiteral("<html>nope")).code, std::nullopt);
    EXPECT_EQ(AwsFailure(AwsFailureKind::offline).toString(),
              QStringLiteral("AwsFailure(AwsFailureKind.offline · null · null)"));
}

TEST_F(AwsClientTest, FailedAnswersBecomeFailures)
{
    test::LogCapture log;
    struct Case {
        FakeAwsAnswer answer;
        AwsFailureKind kind;
        std::optional<int> status;
        std::optional<QString> code;
        std::optional<QString> message;
    };
    // The status decides what a body without a code means: with an error status that status is
    // kept, while a 200 that is not readable XML counts as "offline" and carries no status. The
    // bytes 0xff 0xfe are not valid UTF-8 and end up the same way as plain text. In the last row
    // the code AccessDenied gives "forbidden" although the status is 400.
    const Case cases[] = {
        {{403, "Forbidden", "text/plain"}, AwsFailureKind::forbidden, 403, std::nullopt, std::nullopt},
        {{500, "<html", "text/html"}, AwsFailureKind::other, 500, std::nullopt, std::nullopt},
        {{200, "not xml at all"}, AwsFailureKind::offline, std::nullopt, std::nullopt, QStringLiteral("not xml")},
         {{200, "\xff\xfe<a/>"}, AwsFailureKind::offline, std::nullopt, std::nullopt, QStringLiteral("not xml")},
          {{400, vector("errors/ec2-describe-instances.xml")},
           AwsFailureKind::other,
           400,
           QStringLiteral("InvalidInstanceID.Malformed"), QStringLiteral("Invalid id: \"foobar\"")},
           {{400, vector("errors/sts-get-session-token.xml")},
            AwsFailureKind::forbidden,
            400,
            QStringLiteral("AccessDenied"),
                QStringLiteral("GetSessionToken call failed, unable to validate MFA code.  Please verify your MFA serial "
                        "number is valid and associated with this user.")},
           };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer.body);
        fake.answerNext("DescribeInstances", c.answer);
        const AwsFailure failure = failureOf(discard(client.instances(kCredentials, QStringLiteral("eu-west-1"))));
        EXPECT_EQ(failure.kind, c.kind);
        EXPECT_EQ(failure.status, c.status);
        EXPECT_EQ(failure.code, c.code);
        // Rows without a message leave it unchecked; they do not claim that there is none.
        if (c.message) {
            EXPECT_EQ(failure.message, c.message);
        }
    }

    fake.answerNext("DescribeInstances", FakeAwsAnswer::error(403, "UnauthorizedOperation"));
    EXPECT_EQ(failureOf(discard(client.instances(kCredentials, QStringLiteral("ap-northeast-2")))).kind,
                        AwsFailureKind::forbidden);
    EXPECT_TRUE(
        log.lines().contains(QStringLiteral("aws ec2 ap-northeast-2 DescribeInstances → 403 UnauthorizedOperation")));
    // This line comes from the first row of the table, whose plain-text body had no code to put
    // after the status.
    EXPECT_TRUE(log.lines().contains(QStringLiteral("aws ec2 eu-west-1 DescribeInstances → 403")));
}

// A probe asks with DryRun, so nothing is changed. DryRunOperation is the answer when the call
// would have been allowed, so this error means yes; UnauthorizedOperation means no, and another
// error such as InternalError is passed on as a failure, because it says nothing about the
// permission.
TEST_F(AwsClientTest, ProbesAndRules)
{
    const QString region = QStringLiteral("eu-west-1");
    fake.answerNext("AuthorizeSecurityGroupIngress", FakeAwsAnswer::error(412, "DryRunOperation"));
    EXPECT_TRUE(test::await(client.canAuthorizeIngress(kCredentials, region, QStringLiteral("sg-a"))));
    // The probed rule names an address from a range reserved for documentation.
    const std::vector<std::pair<std::string, std::string>> dryRule{
        {"DryRun", "true"},
        {"GroupId", "sg-a"},
        {"IpPermissions.1.IpProtocol", "tcp"},
        {"IpPermissions.1.FromPort", "22"},
        {"IpPermissions.1.ToPort", "22"},
        {"IpPermissions.1.IpRanges.1.CidrIp", "192.0.2.1/32"}};
    EXPECT_EQ(paramsOf(fake.requestsFor("AuthorizeSecurityGroupIngress").at(0)), dryRule);

    fake.answerNext("RevokeSecurityGroupIngress", FakeAwsAnswer::error(403, "UnauthorizedOperation"));
    EXPECT_FALSE(test::await(client.canRevokeIngress(kCredentials, region, QStringLiteral("sg-a"))));
    fake.answerNext("AuthorizeSecurityGroupIngress", FakeAwsAnswer::error(500, "InternalError"));
    EXPECT_EQ(failureOf(discard(client.canAuthorizeIngress(kCredentials, region, QStringLiteral("sg-a")))).code,
                        QStringLiteral("InternalError"));
    fake.answerNext("DescribeSecurityGroupRules", FakeAwsAnswer::error(403, "UnauthorizedOperation"));
    // The queued refusal serves only this call; the next one gets the server's standing answer and
    // so gives true.
    EXPECT_FALSE(test::await(client.canDescribeSecurityGroupRules(kCredentials, region)));
    EXPECT_TRUE(test::await(client.canDescribeSecurityGroupRules(kCredentials, region)));

    // Drops the probes from the record, so that at(0) below is the first real rule.
    fake.clearRequests();
    // A rule that is already there counts as success, but the answer has no id for it, hence the
    // empty result.
    fake.answerNext("AuthorizeSecurityGroupIngress", FakeAwsAnswer::error(400, "InvalidPermission.Duplicate"));
    EXPECT_EQ(test::await(client.authorizeSsh(
        kCredentials, region,
        QStringLiteral("sg-a"),
                       QStringLiteral("203.0.113.7/32"), QStringLiteral("Velmar Term (kim's mac) & more/+"), 2222)),
        std::nullopt);
    const auto sent = fake.requestsFor("AuthorizeSecurityGroupIngress").at(0);
    EXPECT_EQ(sent.param("IpPermissions.1.IpRanges.1.Description"), "Velmar Term (kim's mac) & more/+");
    EXPECT_EQ(sent.param("IpPermissions.1.FromPort"), "2222");
    // param() shows the decoded text, this the raw form: a space becomes "+", so a real "+" has to
    // travel as %2B, and the apostrophe and brackets are escaped as well.
    EXPECT_NE(sent.body.find("Description=Velmar+Term+%28kim%27s+mac%29+%26+more%2F%2B"), std::string::npos);
    fake.answerNext("AuthorizeSecurityGroupIngress",
                    {200, "<R><securityGroupRuleSet><item><securityGroupRuleId> sgr-1 </securityGroupRuleId></item>"
                          "<item><securityGroupRuleId>sgr-2</securityGroupRuleId></item></securityGroupRuleSet></R>"});
    // Of two rule ids the first is taken, with its spaces trimmed.
    EXPECT_EQ(test::await(client.authorizeSsh(
        kCredentials, region, QStringLiteral("sg-a"), QStringLiteral("203.0.113.7/32"), QStringLiteral("d"), 22)),
        QStringLiteral("sgr-1"));

    // Removing a rule that is already gone is success, so a removal can be repeated. There is no
    // EXPECT in the loop because a failure would be thrown out of await and fail the test.
    for (const char *gone : {"InvalidPermission.NotFound", "InvalidSecurityGroupRuleId.NotFound"}) {
        fake.answerNext("RevokeSecurityGroupIngress", FakeAwsAnswer::error(400, gone));
        test::await(client.revokeRule(kCredentials, region, QStringLiteral("sg-a"), QStringLiteral("sgr-1")));
    }
    EXPECT_EQ(
        paramsOf(fake.requestsFor("RevokeSecurityGroupIngress").back()),
        (std::vector<std::pair<std::string, std::string>>{{"GroupId", "sg-a"}, {"SecurityGroupRuleId.1", "sgr-1"}}));
    // A missing group is not treated like a missing rule and stays a failure.
    fake.answerNext("RevokeSecurityGroupIngress", FakeAwsAnswer::error(400, "InvalidGroup.NotFound"));
    EXPECT_EQ(failureOf(client.revokeRule(kCredentials, region, QStringLiteral("sg-a"), QStringLiteral("sgr-1"))).code,
                        QStringLiteral("InvalidGroup.NotFound"));
}

TEST_F(AwsClientTest, ListsAreFilteredAndRegionsChecked)
{
    // A region without an opt-in status is kept, one not opted in is dropped, and so is an entry
    // without a name. ap-east-1 comes last in the answer but first in the sorted result.
    fake.answer("DescribeRegions",
                {200, "<R><regionInfo><item><regionName>us-east-1</regionName></item>"
                      "<item><regionName>af-south-1</regionName><optInStatus>not-opted-in</optInStatus></item>"
                      "<item><regionEndpoint>x</regionEndpoint></item>"
                      "<item><regionName>ap-east-1</regionName><optInStatus>opted-in</optInStatus></item>"
                      "</regionInfo></R>"});
    EXPECT_EQ(test::await(client.enabledRegions(kCredentials)),
              (QStringList{QStringLiteral("ap-east-1"), QStringLiteral("us-east-1")}));

    // Ids are trimmed, and entries with a blank id or none at all are skipped.
    fake.answer("DescribeSecurityGroups",
                {200, "<R><securityGroupInfo><item><groupId> sg-1 </groupId></item>"
                      "<item><groupId> </groupId></item><item/><item><groupId>sg-2</groupId></item>"
                      "</securityGroupInfo></R>"});
    EXPECT_EQ(test::await(client.securityGroupIds(kCredentials, QStringLiteral("eu-west-1"))),
                          (QStringList{QStringLiteral("sg-1"), QStringLiteral("sg-2")}));
    EXPECT_EQ(fake.requestsFor("DescribeSecurityGroups").at(0).param("MaxResults"), "5");

    // The answer holds seven instances although five were asked for, and the count still stops at
    // five.
    fake.answer("DescribeInstances", FakeAwsAnswer::instances(7));
    EXPECT_EQ(test::await(client.instanceCount(kCredentials, QStringLiteral("eu-west-1"))), 5);
    EXPECT_EQ(fake.requestsFor("DescribeInstances").at(0).param("MaxResults"), "5");

    // Clears the record so that the empty list at the end proves the point: a bad region is
    // refused before anything is sent. The four values are a host name with a slash, an empty
    // name, one in capitals and one of 35 characters.
    fake.clearRequests();
    for (const char *bad : {"x.example.com/", "", "US-EAST-1", "a-very-long-region-name-of-33-chars"}) {
        SCOPED_TRACE(bad);
        const AwsFailure failure = failureOf(discard(client.instanceCount(kCredentials, QString::fromUtf8(bad))));
        EXPECT_EQ(failure.kind, AwsFailureKind::other);
        EXPECT_EQ(failure.message, QStringLiteral("bad region"));
    }
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(AwsClientTest, PublicIpFromTheEcho)
{
    EXPECT_EQ(test::await(client.myPublicIp()), QStringLiteral("203.0.113.7"));
    struct Case {
        int status;
        std::string body;
    };
    // An IPv6 address, a good address under an error status, bytes that are not UTF-8, and five
    // numbers instead of four. Each is refused with the code "CheckIp" and keeps the status of the
    // answer.
    const Case cases[] = {{200, "2001:db8::1"}, {500, "203.0.113.7"}, {200, "\xff\xfe"}, {200, "1.2.3.4.5"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        fake.setEcho(c.status, c.body);
        const AwsFailure failure = failureOf(discard(client.myPublicIp()));
        EXPECT_EQ(failure.kind, AwsFailureKind::other);
        EXPECT_EQ(failure.code, QStringLiteral("CheckIp"));
        EXPECT_EQ(failure.status, c.status);
    }

    // Listening for a moment yields a port that was free; once it is closed the connection is
    // refused, which must read as "offline" and not as a bad answer.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    AwsClient refused(
        clock, {options().endpoint, QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)), std::chrono::seconds(15)});
    EXPECT_EQ(failureOf(discard(refused.myPublicIp())).kind, AwsFailureKind::offline);
}

// Runs four combinations, since the cap has to hold for the echo as well as for the query API, and
// both when the length is announced and when the size shows only as the bytes come in.
TEST_F(AwsClientTest, AnAnswerPastTheCapFailsWithoutBeingReadWhole)
{
    // 64 MiB, against a limit of 48 MiB written in the last check, so a client that took in the
    // whole body would fail there.
    constexpr qint64 size = 64 * 1024 * 1024;
    for (const bool announced : {true, false}) {
        for (const bool echo : {false, true}) {
            SCOPED_TRACE(std::string(announced ? "Content-Length" : "until closed") + (echo ? ", echo" : ", query API"));
            // Declared before the client, so the server outlives it within each round.
            StreamingAnswer big(size, announced);
            const QUrl url = big.url();
            AwsClient capped(clock,
                             {[url](const QString &, const QString &) { return url; }, url, std::chrono::seconds(15)});
            const AwsFailure failure = echo ? failureOf(discard(capped.myPublicIp()))
                                            : failureOf(discard(capped.callerIdentity(kCredentials)));
            EXPECT_EQ(failure.kind, AwsFailureKind::offline);
            EXPECT_EQ(failure.message, QStringLiteral("answer too large"));
            // At most twice the cap in the client's buffer, and what the sockets hold.
            EXPECT_LT(big.written(), size * 3 / 4);
        }
    }
}

TEST_F(AwsClientTest, HeldRequestTimesOutAndNothingShowsTheSecret)
{
    test::LogCapture log;
    // Only this client has the short limit; the fixture's own client, used further down, keeps its
    // 15 seconds.
    AwsClient quick(clock, options(std::chrono::milliseconds(200)));
    fake.holdNext("GetCallerIdentity");
    const AwsFailure failure = failureOf(discard(quick.callerIdentity(kCredentials)));
    // Let go only once the failure is in hand, so no answer can arrive before the time limit.
    fake.releaseHeld();
    EXPECT_EQ(failure.kind, AwsFailureKind::offline);
    EXPECT_EQ(failure.message, QStringLiteral("timeout"));

    // (Another Action: the released request may still be taking its answer.)
    fake.answerNext("DescribeRegions", FakeAwsAnswer::error(403, "InvalidClientTokenId", "bad key"));
    const AwsFailure refused = failureOf(discard(client.enabledRegions(kCredentials)));
    // The message is searched by itself too, so the check does not depend on toString() including
    // it.
    for (const QString &text : QStringList{failure.toString(), refused.toString(), refused.message.value_or(QString())})
        EXPECT_FALSE(text.contains(QString::fromStdString(kSecret)));
    EXPECT_FALSE(log.lines().join(u'\n').contains(QString::fromStdString(kSecret)));
}

// The requests as they went over the wire, signed again by botocore in one Python run.
TEST_F(AwsClientTest, BotocoreSignsTheRecordedRequestsAlike)
{
    AwsCredentials temporary = kCredentials;
    // The characters "/", "+" and "=" are ones that URL encoding would change, so a token encoded
    // by mistake in its header would show in the comparison.
    temporary.sessionToken = QStringLiteral("FwoGZXIvYXdzTOKEN/+=");
    test::await(client.callerIdentity(kCredentials));
    test::await(client.callerIdentity(temporary));
    // The first page carries a token with such characters, which goes back in the body of a second
    // request. That makes two identity calls, two pages and one rule: the five requests expected
    // below.
    fake.answerNext("DescribeInstances", FakeAwsAnswer::instances(1, "tok/+="));
    test::await(client.instances(kCredentials, QStringLiteral("ap-northeast-2")));
    test::await(client.authorizeSsh(
        kCredentials,
        QStringLiteral("ap-northeast-2"),
                       QStringLiteral("sg-a"), QStringLiteral("203.0.113.7/32"),
                                                              QStringLiteral("Velmar Term: kim's mac (한글) & co!"),
                                                                             22));

    const auto recorded = fake.requests();
    ASSERT_EQ(recorded.size(), 5u);
    Json cases = Json::array();
    for (const auto &r : recorded) {
        const QString date = QString::fromStdString(r.header("x-amz-date").value_or(""));
        // Rebuilds the ISO form from the compact date by position: 20240501T093005Z gives 2024, 05
        // and 01, then from index 9, past the "T", 09, 30 and 05. Python thus signs for the very
        // time the client used.
        const Instant when =
            *Instant::parseIso(date.left(4) + u'-' + date.mid(4, 2) + u'-' + date.mid(6, 2) + u'T' + date.mid(9, 2)
                               + u':' + date.mid(11, 2) + u':' + date.mid(13, 2) + u'Z');
        // The body goes over as hex so that its exact bytes reach Python; the signature covers a
        // hash of them. An absent token is passed as an empty string.
        cases.push_back(
            {{"url", "http://" + r.header("host").value_or("") + "/"},
             {"body_hex", QByteArray::fromStdString(r.body).toHex().toStdString()},
             {"headers", Json::array({Json::array({"content-type", r.header("content-type").value_or("")})})},
             {"access_key_id", kKeyId},
             {"secret_access_key", kSecret},
             {"token", r.header("x-amz-security-token").value_or("")},
             {"region", r.region},
             {"service", r.service},
             {"epoch", when.seconds()}});
    }
    const Json theirs = test::runPythonOracle(QStringLiteral("tests/data/remote/aws_sigv4_cross_check.py"), cases);
    ASSERT_TRUE(theirs.is_array());
    // Has to hold before the loop, which pairs the answers with the requests by index. The whole
    // authorization header is compared, so the scope and the list of signed headers must agree as
    // well as the signature.
    ASSERT_EQ(theirs.size(), recorded.size());
    for (std::size_t i = 0; i < recorded.size(); ++i)
        EXPECT_EQ(theirs[i].get<std::string>(), recorded[i].header("authorization").value_or("")) << "request " << i;
}

} // namespace
} // namespace vt::aws_client_test
