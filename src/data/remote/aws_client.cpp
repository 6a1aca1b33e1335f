/*
 * Talks to the AWS Query API for STS and EC2 and turns the XML answers into the application's own
 * types. The public operations build a parameter list and go through call(), which checks the
 * region and encodes the form, to exchange(), which signs, posts, reads and parses; EC2 operations
 * pass through ec2() on the way. HTTP, encoding and XML problems surface as AwsFailure, and the
 * permission probes and rule changes interpret some of those failures as results. myPublicIp()
 * stands apart: it sends an unsigned GET and expects plain text. Parameters are taken by value so
 * that they live in the coroutine across its suspensions.
 */
#include "data/remote/aws_client.h"

#include "data/remote/aws_sigv4.h"
#include "data/remote/http_support.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

namespace vt {

Q_LOGGING_CATEGORY(lcAws, "vt.data.aws")

namespace {

const QString kStsVersion = QStringLiteral("2011-06-15");
const QString kEc2Version = QStringLiteral("2016-11-15");
const QByteArray kFormType = QByteArrayLiteral("application/x-www-form-urlencoded; charset=utf-8");
// Bounds the paging in instances(): at 1000 results asked for per page, 20 pages cover up to
// 20,000 instances.
constexpr int kMaxPages = 20;

// An answer that is not strict UTF-8 or, on success, not XML.
class AwsFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Regions come from synchronised items and choose the host that receives a signed request.
bool validRegion(const QString &region)
{
    // The region becomes a label of the host name, so dots, slashes, colons and "@" must not get
    // through. "us-east-1" passes; "US-EAST-1", "us.east" and an empty text do not.
    if (region.isEmpty() || region.size() > 32)
        return false;
    return std::all_of(region.begin(), region.end(),
                       [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-'; });
}

QString strictUtf8(const QByteArray &bytes)
{
    // Decodes the whole body in one step. The Stateless flag makes a sequence cut off at the end
    // an error rather than something kept for a next call, and hasError() is meaningful only after
    // decode() has run.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw AwsFormatError("not utf-8");
    return text;
}

QString textOr(const XmlNode &node, QStringView name)
{
    return node.textOf(name).value_or(QString());
}

// The conversions of every step: AWS failures pass, transport and format failures become offline.
[[noreturn]] void rethrowAsAwsFailure()
{
    // Must be called from inside a catch block: the bare throw raises the exception being handled
    // again so that it can be sorted by type here, and with none active it would end the program.
    // Types not listed below leave unchanged.
    try {
        throw;
    } catch (const AwsFailure &) {
        throw;
    } catch (const HttpTimeout &) {
        throw AwsFailure(AwsFailureKind::offline, std::nullopt, std::nullopt, QStringLiteral("timeout"));
    } catch (const HttpTransportError &e) {
        throw AwsFailure(AwsFailureKind::offline, std::nullopt, std::nullopt, QString::fromUtf8(e.what()));
    } catch (const AwsFormatError &) {
        throw AwsFailure(AwsFailureKind::offline, std::nullopt, std::nullopt, QStringLiteral("not xml"));
    }
}

AwsClient::Params stateFilter()
{
    // Leaves out "terminated", since EC2 goes on listing such instances for a while. instances()
    // and instanceCount() share this filter, so both look at the same set of states.
    return {{QStringLiteral("Filter.1.Name"), QStringLiteral("instance-state-name")},
             {QStringLiteral("Filter.1.Value.1"), QStringLiteral("pending")},
              {QStringLiteral("Filter.1.Value.2"), QStringLiteral("running")},
               {QStringLiteral("Filter.1.Value.3"), QStringLiteral("stopping")},
                {QStringLiteral("Filter.1.Value.4"), QStringLiteral("stopped")},
                 {QStringLiteral("Filter.1.Value.5"), QStringLiteral("shutting-down")}};
}

// The network interface that carries the public address: by device index (missing or not an
// integer counts as 99; equal indexes keep document order), the first with a public IP.
const XmlNode *publicEni(const XmlNode &item)
{
    std::vector<std::pair<int, const XmlNode *>> enis;
    for (const XmlNode &eni : item.path(QStringLiteral("networkInterfaceSet/item"))) {
        int index = 99;
        if (const XmlNode *attachment = eni.child(u"attachment")) {
            bool ok = false;
            const int parsed = textOr(*attachment, u"deviceIndex").toInt(&ok);
            if (ok)
                index = parsed;
        }
        enis.emplace_back(index, &eni);
    }
    // Interfaces at index 1 with a public IP, index 0 without one and a missing index with one are
    // visited as 0, 1, 99, and the one at index 1 is returned. The sort has to be stable to keep
    // document order among equal indexes.
    std::stable_sort(enis.begin(), enis.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[index, eni] : enis) {
        const XmlNode *association = eni->child(u"association");
        if (association && !textOr(*association, u"publicIp").isEmpty())
            return eni;
    }
    return nullptr;
}

// Treats an element that is present but empty like a missing one, so that callers test for a
// single "no value" state.
std::optional<QString> nonEmpty(const std::optional<QString> &text)
{
    return text && !text->isEmpty() ? text : std::nullopt;
}

} // namespace

AwsClient::Options AwsClient::productionOptions()
{
    return {[](const QString &service, const QString &region) {
                return QUrl(QStringLiteral("https://%1.%2.amazonaws.com/").arg(service, region));
            },
            QUrl(QStringLiteral("https://checkip.amazonaws.com/")), std::chrono::seconds(15)};
}

AwsClient::AwsClient(Clock &clock, QObject *parent)
    : AwsClient(clock, productionOptions(), parent)
{
}

AwsClient::AwsClient(Clock &clock, Options options, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_options(std::move(options))
    , m_http(new QNetworkAccessManager(this))
{
    // A signed request never follows a redirect to another host.
    m_http->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

AwsClient::~AwsClient() = default;

QByteArray AwsClient::formBody(const Params &params)
{
    const auto encode = [](const QString &text) {
        QByteArray out;
        const QByteArray bytes = text.toUtf8();
        // Reserves for the worst case, in which each byte becomes three characters.
        out.reserve(bytes.size() * 3);
        for (const char c : bytes) {
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
                || c == '_' || c == '~') {
                out.append(c);
            } else if (c == ' ') {
                out.append('+');
            } else {
                out.append('%');
                // The cast keeps bytes above 0x7F from being formatted as negative numbers where
                // char is signed: "é" is C3 A9 in UTF-8 and becomes "%C3%A9". The padding supplies
                // the leading zero, so a newline becomes "%0A" and not "%A".
                out.append(QByteArray::number(static_cast<unsigned char>(c), 16).toUpper().rightJustified(2, '0'));
            }
        }
        return out;
    };
    QByteArrayList pairs;
    pairs.reserve(qsizetype(params.size()));
    for (const auto &[key, value] : params)
        pairs.append(value.isEmpty() ? encode(key) : encode(key) + '=' + encode(value));
    return pairs.join('&');
}

AwsFailure AwsClient::failureOf(int status, const QString &text)
{
    std::optional<QString> code;
    std::optional<QString> message;
    if (const auto root = parseXml(text)) {
        // The error element may be the root itself or sit deeper in the answer. When the text is
        // not XML or has no such element, code and message stay unset and the kind is decided from
        // the status alone.
        const XmlNode *error = root->name() == u"Error" ? &*root : root->find(QStringLiteral("Error")).first();
        if (error) {
            code = error->textOf(u"Code");
            message = error->textOf(u"Message");
        }
    }
    return AwsFailure(AwsFailure::kindOf(status, code, message), status, code, message);
}

AwsInstance AwsClient::instanceOf(const XmlNode &item, const QString &region)
{
    AwsInstance instance;
    instance.region = region;
    for (const XmlNode &tag : item.path(QStringLiteral("tagSet/item"))) {
        const QString key = textOr(tag, u"key");
        if (!key.isEmpty())
            instance.tags.insert(key, textOr(tag, u"value"));
    }
    instance.id = textOr(item, u"instanceId");
    // The name is the value of the "Name" tag and stays empty when the instance has none, so the
    // tags have to be read first.
    instance.name = instance.tags.value(QStringLiteral("Name"));
    if (const XmlNode *state = item.child(u"instanceState"))
        instance.state = textOr(*state, u"name");
    instance.type = textOr(item, u"instanceType");

    const XmlNode *eni = publicEni(item);
    instance.publicIp = nonEmpty(item.textOf(u"ipAddress"));
    // The instance's own address wins and the interface is the fallback. The association can be
    // dereferenced unchecked because publicEni() returns only interfaces that have one.
    if (!instance.publicIp && eni)
        instance.publicIp = nonEmpty(eni->child(u"association")->textOf(u"publicIp"));
    instance.privateIp = nonEmpty(item.textOf(u"privateIpAddress"));
    instance.keyName = nonEmpty(item.textOf(u"keyName"));
    // An element that is present counts even when it is empty; "platform" is consulted only when
    // "platformDetails" is absent.
    if (const auto details = item.textOf(u"platformDetails"))
        instance.platform = *details;
    else
        instance.platform = textOr(item, u"platform");

    // Security groups belong to network interfaces, so the groups of the interface with the public
    // address are the ones that govern traffic reaching it. Without such an interface the
    // instance's own group set is used.
    for (const XmlNode &group : (eni ? *eni : item).path(QStringLiteral("groupSet/item"))) {
        const QString id = textOr(group, u"groupId");
        if (!id.isEmpty())
            instance.groups.insert(id, textOr(group, u"groupName"));
    }
    return instance;
}

QCoro::Task<XmlNode> AwsClient::call(AwsCredentials credentials, QString service, QString region, QString version,
                                     QString action, Params params)
{
    // Checked before the URL is built and anything is signed. Every signed request passes here, so
    // a bad region fails without network traffic.
    if (!validRegion(region))
        throw AwsFailure(AwsFailureKind::other, std::nullopt, std::nullopt, QStringLiteral("bad region"));
    // Action and Version lead the form and the caller's parameters follow in their given order.
    // The body is built once, because the bytes that are signed must be the bytes that are sent.
    Params form{{QStringLiteral("Action"), action}, {QStringLiteral("Version"), version}};
    form.insert(form.end(), params.begin(), params.end());
    QByteArray body = formBody(form);
    QUrl url = m_options.endpoint(service, region);
    auto exchanging = exchange(std::move(credentials), service, region, action, std::move(url), std::move(body));
    XmlNode root = co_await exchanging;
    co_return root;
}

QCoro::Task<XmlNode> AwsClient::exchange(AwsCredentials credentials, QString service, QString region, QString action,
                                         QUrl url, QByteArray body)
{
    const int defaultPort = url.scheme() == u"https" ? 443 : 80;
    const QString host =
        url.port(defaultPort) == defaultPort ? url.host() : url.host() + u':' + QString::number(url.port());
    const AwsHeaders toSign{{QStringLiteral("host"), host},
                             {QStringLiteral("content-type"), QString::fromLatin1(kFormType)}};
    // The signature covers the body, the two headers above, the time, the region and the service.
    // Changing any of them between here and the post makes AWS reject the request.
    const AwsHeaders signedHeaders = AwsSigV4::sign(body, credentials, toSign, m_clock.now(), region, service, url);

    QNetworkRequest request(url);
    request.setRawHeader("Host", host.toUtf8());
    request.setRawHeader("content-type", kFormType);
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    for (const auto &[name, value] : signedHeaders)
        request.setRawHeader(name.toUtf8(), value.toUtf8());

    // Declared outside the try block because they are needed after it, when the reply has already
    // been released.
    int status = 0;
    QString text;
    try {
        http::ReplyPtr reply(m_http->post(request, body));
        // Set before the first wait, so that the bound already holds while data arrives.
        http::limitBody(reply.get(), maxBodyBytes);
        // Qt opens the connection and waits for the head in one step: both waits together.
        auto heading = http::waitForHeaders(reply.get(), m_options.stepTimeout * 2);
        co_await heading;
        status = http::statusOf(reply.get());
        auto reading = http::readBody(reply.get(), m_options.stepTimeout);
        const QByteArray bytes = co_await reading;
        text = strictUtf8(bytes);
    } catch (...) {
        rethrowAsAwsFailure();
    }

    // The log line carries the service, region, action and status, plus the error code on failure;
    // credentials, parameters and AWS's message text stay out of it.
    const QString line = QStringLiteral("aws %1 %2 %3 → %4").arg(service, region, action).arg(status);
    // The status is judged before the XML, so an error answer that is not XML still becomes a
    // failure with its status. Below 400 the body has to parse, or the call fails as offline.
    if (status >= 400) {
        AwsFailure failure = failureOf(status, text);
        qCDebug(lcAws).noquote() << (failure.code ? line + u' ' + *failure.code : line);
        throw failure;
    }
    qCDebug(lcAws).noquote() << line;
    auto root = parseXml(text);
    if (!root)
        throw AwsFailure(AwsFailureKind::offline, std::nullopt, std::nullopt, QStringLiteral("not xml"));
    XmlNode parsed = std::move(*root);
    co_return parsed;
}

QCoro::Task<XmlNode> AwsClient::ec2(AwsCredentials credentials, QString region, QString action, Params params)
{
    auto calling = call(std::move(credentials), QStringLiteral("ec2"), std::move(region), kEc2Version,
                                                               std::move(action), std::move(params));
    XmlNode root = co_await calling;
    co_return root;
}

QCoro::Task<AwsIdentity> AwsClient::callerIdentity(AwsCredentials credentials)
{
    const QString service = QStringLiteral("sts");
    // The identity call is always addressed to, and signed for, this one region, so callers need
    // not know a region beforehand.
    const QString region = QStringLiteral("us-east-1");
    const QString action = QStringLiteral("GetCallerIdentity");
    auto calling = call(std::move(credentials), service, region, kStsVersion, action, {});
    const XmlNode root = co_await calling;
    const XmlNode *result = root.find(QStringLiteral("GetCallerIdentityResult")).first();
    // Reads from the result element when there is one and otherwise from the root. Missing fields
    // become empty texts, not a failure.
    const XmlNode &from = result ? *result : root;
    AwsIdentity identity{textOr(from, u"Account"), textOr(from, u"Arn")};
    co_return identity;
}

QCoro::Task<QStringList> AwsClient::enabledRegions(AwsCredentials credentials)
{
    const QString region = QStringLiteral("us-east-1");
    const QString action = QStringLiteral("DescribeRegions");
    // Asks for regions the account has not enabled as well; the loop below drops those by their
    // opt-in status. An item without a status is kept.
    Params params{{QStringLiteral("AllRegions"), QStringLiteral("true")}};
    auto calling = ec2(std::move(credentials), region, action, std::move(params));
    const XmlNode root = co_await calling;
    QStringList regions;
    for (const XmlNode &item : root.path(QStringLiteral("regionInfo/item"))) {
        if (textOr(item, u"optInStatus") == u"not-opted-in")
            continue;
        const QString name = textOr(item, u"regionName");
        if (!name.isEmpty())
            regions.append(name);
    }
    // Makes the order independent of the order in the answer.
    std::sort(regions.begin(), regions.end());
    co_return regions;
}

QCoro::Task<std::vector<AwsInstance>> AwsClient::instances(AwsCredentials credentials, QString region)
{
    const QString action = QStringLiteral("DescribeInstances");
    std::vector<AwsInstance> out;
    QString nextToken;
    // Each page needs the token of the one before, so the requests run one after another. An empty
    // or missing token ends the loop, as does the page limit, in which case the instances gathered
    // so far are returned. A failure on any page ends the whole call and the earlier pages are
    // lost with it.
    for (int page = 0; page < kMaxPages; ++page) {
        Params params{{QStringLiteral("MaxResults"), QStringLiteral("1000")}};
        const Params filter = stateFilter();
        params.insert(params.end(), filter.begin(), filter.end());
        if (page > 0)
            params.emplace_back(QStringLiteral("NextToken"), nextToken);
        // The credentials are copied, not moved, because the next page needs them again.
        auto calling = ec2(credentials, region, action, std::move(params));
        const XmlNode root = co_await calling;
        // Instances are nested in reservations; the path flattens both levels into one list.
        for (const XmlNode &item : root.path(QStringLiteral("reservationSet/item/instancesSet/item")))
            out.push_back(instanceOf(item, region));
        nextToken = textOr(root, u"nextToken");
        if (nextToken.isEmpty())
            break;
    }
    qCDebug(lcAws).noquote() << QStringLiteral("aws ec2 %1 인스턴스 %2대").arg(region).arg(out.size());
    co_return out;
}

QCoro::Task<int> AwsClient::instanceCount(AwsCredentials credentials, QString region)
{
    const QString action = QStringLiteral("DescribeInstances");
    Params params{{QStringLiteral("MaxResults"), QStringLiteral("5")}};
    const Params filter = stateFilter();
    params.insert(params.end(), filter.begin(), filter.end());
    auto calling = ec2(std::move(credentials), std::move(region), action, std::move(params));
    const XmlNode root = co_await calling;
    // Five is all a probe needs to know ("five or more").
    const int count =
        int(std::min<qsizetype>(5, root.path(QStringLiteral("reservationSet/item/instancesSet/item")).count()));
    co_return count;
}

QCoro::Task<QStringList> AwsClient::securityGroupIds(AwsCredentials credentials, QString region)
{
    const QString action = QStringLiteral("DescribeSecurityGroups");
    // One small request without paging: the result is at most the first page of groups, not the
    // full list of the region.
    Params params{{QStringLiteral("MaxResults"), QStringLiteral("5")}};
    auto calling = ec2(std::move(credentials), std::move(region), action, std::move(params));
    const XmlNode root = co_await calling;
    QStringList ids;
    for (const XmlNode &item : root.path(QStringLiteral("securityGroupInfo/item"))) {
        const QString id = textOr(item, u"groupId");
        if (!id.isEmpty())
            ids.append(id);
    }
    co_return ids;
}

QCoro::Task<bool> AwsClient::canDescribeSecurityGroupRules(AwsCredentials credentials, QString region)
{
    const QString action = QStringLiteral("DescribeSecurityGroupRules");
    Params params{{QStringLiteral("MaxResults"), QStringLiteral("5")}};
    try {
        auto calling = ec2(std::move(credentials), std::move(region), action, std::move(params));
        // The answer itself is discarded; only whether the call was allowed matters. Failures
        // other than "forbidden" are passed on, so that being offline is not mistaken for a
        // missing permission.
        co_await calling;
    } catch (const AwsFailure &failure) {
        if (failure.kind == AwsFailureKind::forbidden)
            co_return false;
        throw;
    }
    co_return true;
}

QCoro::Task<bool> AwsClient::dryRun(AwsCredentials credentials, QString region, QString action, QString groupId)
{
    Params params{{QStringLiteral("DryRun"), QStringLiteral("true")},
                   {QStringLiteral("GroupId"), groupId},
                    {QStringLiteral("IpPermissions.1.IpProtocol"), QStringLiteral("tcp")},
                     {QStringLiteral("IpPermissions.1.FromPort"), QStringLiteral("22")},
                      {QStringLiteral("IpPermissions.1.ToPort"), QStringLiteral("22")},
                       {QStringLiteral("IpPermissions.1.IpRanges.1.CidrIp"), QStringLiteral("192.0.2.1/32")}};
    try {
        auto calling = ec2(std::move(credentials), std::move(region), std::move(action), std::move(params));
        co_await calling;
    } catch (const AwsFailure &failure) {
        // EC2 reports a permitted dry run as an error with this code, so here the failure means
        // yes. The code is tested before the kind, and a failure without a code never equals it
        // and goes on to the checks below.
        if (failure.code == u"DryRunOperation")
            co_return true;
        if (failure.kind == AwsFailureKind::forbidden)
            co_return false;
        throw;
    }
    co_return true;
}

QCoro::Task<bool> AwsClient::canAuthorizeIngress(AwsCredentials credentials, QString region, QString groupId)
{
    const QString action = QStringLiteral("AuthorizeSecurityGroupIngress");
    // Uses the same action name as authorizeSsh(), so the probe tests the permission that the real
    // call needs.
    auto probing = dryRun(std::move(credentials), std::move(region), action, std::move(groupId));
    const bool granted = co_await probing;
    co_return granted;
}

QCoro::Task<bool> AwsClient::canRevokeIngress(AwsCredentials credentials, QString region, QString groupId)
{
    const QString action = QStringLiteral("RevokeSecurityGroupIngress");
    // Probes by a described rule, whereas revokeRule() names a rule id; the action, and so the
    // permission asked about, is the same.
    auto probing = dryRun(std::move(credentials), std::move(region), action, std::move(groupId));
    const bool granted = co_await probing;
    co_return granted;
}

QCoro::Task<std::optional<QString>> AwsClient::authorizeSsh(AwsCredentials credentials, QString region, QString groupId,
                                                            QString cidr, QString description, int port)
{
    const QString action = QStringLiteral("AuthorizeSecurityGroupIngress");
    // The same number is sent as both ends of the range, which opens exactly one port.
    const QString portText = QString::number(port);
    Params params{{QStringLiteral("GroupId"), groupId},
                   {QStringLiteral("IpPermissions.1.IpProtocol"), QStringLiteral("tcp")},
                    {QStringLiteral("IpPermissions.1.FromPort"), portText},
                     {QStringLiteral("IpPermissions.1.ToPort"), portText},
                      {QStringLiteral("IpPermissions.1.IpRanges.1.CidrIp"), cidr},
                       {QStringLiteral("IpPermissions.1.IpRanges.1.Description"), description}};
    std::optional<QString> ruleId;
    try {
        auto calling = ec2(std::move(credentials), std::move(region), action, std::move(params));
        const XmlNode root = co_await calling;
        // The id stays unset when the answer does not contain one.
        if (const XmlNode *rule = root.find(QStringLiteral("securityGroupRuleId")).first())
            ruleId = rule->text();
    } catch (const AwsFailure &failure) {
        // An equal rule already in the group counts as success, but its id is not known here, so
        // the result is nullopt. Callers must not read nullopt as a failure. A failure without a
        // code differs from this text and is thrown again.
        if (failure.code != u"InvalidPermission.Duplicate")
            throw;
    }
    co_return ruleId;
}

QCoro::Task<> AwsClient::revokeRule(AwsCredentials credentials, QString region, QString groupId, QString ruleId)
{
    const QString action = QStringLiteral("RevokeSecurityGroupIngress");
    Params params{{QStringLiteral("GroupId"), groupId}, {QStringLiteral("SecurityGroupRuleId.1"), ruleId}};
    try {
        auto calling = ec2(std::move(credentials), std::move(region), action, std::move(params));
        co_await calling;
    } catch (const AwsFailure &failure) {
        // A rule that is already gone is the wanted end state, so revoking the same rule twice
        // succeeds both times. Other failures are passed on.
        if (failure.code != u"InvalidPermission.NotFound" && failure.code != u"InvalidSecurityGroupRuleId.NotFound")
            throw;
    }
}

QCoro::Task<QString> AwsClient::myPublicIp()
{
    static const QRegularExpression ipv4(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){3}$"));
    int status = 0;
    QByteArray bytes;
    try {
        // Carries no credentials and no signature. The size bound and the two waits are the same
        // as in exchange().
        http::ReplyPtr reply(m_http->get(QNetworkRequest(m_options.echoUrl)));
        http::limitBody(reply.get(), maxBodyBytes);
        auto heading = http::waitForHeaders(reply.get(), m_options.stepTimeout * 2);
        co_await heading;
        status = http::statusOf(reply.get());
        auto reading = http::readBody(reply.get(), m_options.stepTimeout);
        bytes = co_await reading;
    } catch (...) {
        rethrowAsAwsFailure();
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = QString(decoder.decode(bytes)).trimmed();
    // A body that is not UTF-8 is an answer like any other that holds no address.
    if (status != 200 || decoder.hasError() || !ipv4.match(text).hasMatch())
        throw AwsFailure(AwsFailureKind::other, status, QStringLiteral("CheckIp"));
    co_return text;
}

} // namespace vt
