/*
 * Answers signed AWS form posts and plain GETs over HTTP, with replies a test sets beforehand or
 * ingress rules kept in memory. The constructor routes both methods to dispatch, which reads the
 * form and credential scope, recomputes the signature with the registered secret, records the
 * request, holds it if asked, then refuses it or asks answerFor for a reply. A 200 reply still
 * without a body gets a default one for its action. Test calls and server threads share the keys,
 * answers, holds, rules and request log under one mutex. A key has to be registered before the
 * request arrives, because its lookup comes before any hold.
 */
#include "support/fake_aws.h"

#include "data/remote/aws_sigv4.h"

#include <QDateTime>

#include "support/loopback_server.h"

#include <httplib.h>

#include <chrono>

namespace vt::test {
namespace {

std::string lower(std::string s)
{
    // The cast matters because std::tolower is undefined for negative values, which a plain char
    // can hold for bytes above 127.
    for (char &c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string formDecode(const std::string &text)
{
    QByteArray bytes = QByteArray::fromStdString(text);
    // Plus signs become spaces before percent-decoding, so an encoded plus survives: "a+b%2Bc"
    // gives "a b+c". In the other order both would end up as spaces.
    bytes.replace('+', ' ');
    return QByteArray::fromPercentEncoding(bytes).toStdString();
}

// Splits at '&' first and decodes each name and value afterwards, so an encoded '&' or '=' stays
// inside its value. Empty parts are dropped and a part without '=' gets an empty value: "A=1&&B"
// gives (A, 1) and (B, "").
std::vector<std::pair<std::string, std::string>> parseForm(const std::string &body)
{
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t start = 0;
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string::npos)
            end = body.size();
        const std::string part = body.substr(start, end - start);
        if (!part.empty()) {
            const std::size_t eq = part.find('=');
            out.emplace_back(formDecode(part.substr(0, eq)),
                             eq == std::string::npos ? std::string() : formDecode(part.substr(eq + 1)));
        }
        start = end + 1;
    }
    return out;
}

// The text between `after` and the next `until` (or the end).
std::string between(const std::string &text, const std::string &after, char until)
{
    const std::size_t at = text.find(after);
    if (at == std::string::npos)
        return {};
    const std::size_t from = at + after.size();
    const std::size_t end = text.find(until, from);
    return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// Keeps empty pieces and returns at least one: "a//b" gives "a", "", "b", and empty text gives one
// empty string. The scope check in dispatch counts on exact positions, so no piece may be dropped.
std::vector<std::string> split(const std::string &text, char sep)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(sep, start);
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return out;
        start = end + 1;
    }
}

std::string emptyAnswer(const std::string &action)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + action
           + "Response xmlns=\"http://ec2.amazonaws.com/doc/2016-11-15/\"><requestId>fake</requestId></" + action
           + "Response>";
}

std::string identityAnswer(const std::string &account)
{
    return "<GetCallerIdentityResponse xmlns=\"https://sts.amazonaws.com/doc/2011-06-15/\"><GetCallerIdentityResult>"
           "<Arn>arn:aws:iam::"
           + account + ":user/fake</Arn><UserId>AIDAFAKE</UserId><Account>" + account
           + "</Account></GetCallerIdentityResult><ResponseMetadata><RequestId>fake</RequestId></ResponseMetadata>"
             "</GetCallerIdentityResponse>";
}

} // namespace

// With a repeated name the first value sent wins. A missing parameter is nullopt, which differs
// from one sent with an empty value.
std::optional<std::string> FakeAwsRequest::param(const std::string &name) const
{
    for (const auto &[k, v] : form) {
        if (k == name)
            return v;
    }
    return std::nullopt;
}

// The name is looked up as given, so it must already be in lower case, as dispatch stores the
// names.
std::optional<std::string> FakeAwsRequest::header(const std::string &lowerName) const
{
    const auto it = headers.find(lowerName);
    return it == headers.end() ? std::nullopt : std::optional<std::string>(it->second);
}

FakeAwsAnswer FakeAwsAnswer::error(int status, const std::string &code, const std::string &message)
{
    return {status, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Response><Errors><Error><Code>" + code
                        + "</Code><Message>" + message
                        + "</Message></Error></Errors><RequestID>fake</RequestID></Response>"};
}

FakeAwsAnswer FakeAwsAnswer::instances(int count, const std::string &nextToken)
{
    std::string xml = "<DescribeInstancesResponse><reservationSet><item><instancesSet>";
    // The token is part of each id, which keeps ids of different pages apart: count 2 with token
    // "p" gives "i-p0" and "i-p1", and without a token "i-0" and "i-1".
    for (int i = 0; i < count; ++i)
        xml += "<item><instanceId>i-" + nextToken + std::to_string(i) + "</instanceId></item>";
    xml += "</instancesSet></item></reservationSet>";
    // The spaces around the token belong to the element's text, so a client has to trim them to
    // send back the same token.
    if (!nextToken.empty())
        xml += "<nextToken> " + nextToken + " </nextToken>";
    return {200, xml + "</DescribeInstancesResponse>"};
}

FakeAwsAnswer FakeAwsAnswer::securityGroups(const std::vector<std::string> &ids)
{
    std::string xml = "<DescribeSecurityGroupsResponse><securityGroupInfo>";
    for (const std::string &id : ids)
        xml += "<item><groupId>" + id + "</groupId><groupName>g</groupName></item>";
    return {200, xml + "</securityGroupInfo></DescribeSecurityGroupsResponse>"};
}

FakeAwsAnswer FakeAwsAnswer::instanceList(const std::vector<FakeAwsInstance> &instances)
{
    std::string xml = "<DescribeInstancesResponse><reservationSet><item><instancesSet>";
    for (const FakeAwsInstance &i : instances) {
        xml += "<item><instanceId>" + i.id + "</instanceId><instanceState><name>" + i.state
               + "</name></instanceState><instanceType>t3.micro</instanceType>";
        // Empty fields leave their element out altogether, so a client meets a missing element and
        // not an empty one.
        if (!i.publicIp.empty())
            xml += "<ipAddress>" + i.publicIp + "</ipAddress>";
        if (!i.privateIp.empty())
            xml += "<privateIpAddress>" + i.privateIp + "</privateIpAddress>";
        if (!i.keyName.empty())
            xml += "<keyName>" + i.keyName + "</keyName>";
        xml += "<platformDetails>" + i.platform + "</platformDetails><groupSet>";
        for (const auto &[id, name] : i.groups)
            xml += "<item><groupId>" + id + "</groupId><groupName>" + name + "</groupName></item>";
        xml += "</groupSet><tagSet>";
        if (!i.name.empty())
            xml += "<item><key>Name</key><value>" + i.name + "</value></item>";
        for (const auto &[key, value] : i.tags)
            xml += "<item><key>" + key + "</key><value>" + value + "</value></item>";
        xml += "</tagSet></item>";
    }
    return {200, xml + "</instancesSet></item></reservationSet></DescribeInstancesResponse>"};
}

FakeAws::FakeAws()
    : m_server(std::make_unique<httplib::Server>())
{
    auto handler = [this](const httplib::Request &req, httplib::Response &res) { dispatch(req, res); };
    m_server->Post(".*", handler);
    m_server->Get(".*", handler);
}

FakeAws::~FakeAws()
{
    stop();
}

bool FakeAws::start()
{
    m_port = serveOnLoopback(*m_server, m_thread);
    return m_port > 0;
}

void FakeAws::stop()
{
    {
        // The flag changes under the mutex so that a held request cannot check it and then miss
        // the wake-up. The lock is released before the server is stopped, because a held handler
        // needs the mutex again to finish. The flag is not reset, so later holds no longer wait.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    stopServing(m_server.get(), m_thread);
}

QUrl FakeAws::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_port));
}

void FakeAws::registerKey(const std::string &accessKeyId, const std::string &secret, const std::string &accountId)
{
    std::lock_guard lock(m_mutex);
    m_keys[accessKeyId] = {secret, accountId};
}

void FakeAws::answer(const std::string &action, FakeAwsAnswer answer, const std::string &region)
{
    std::lock_guard lock(m_mutex);
    // An empty region leaves a key ending in a space, such as "DescribeInstances ", which
    // answerFor tries after the key with the request's region. A second call for the same key
    // replaces the first answer.
    m_standing[action + " " + region] = std::move(answer);
}

void FakeAws::answerNext(const std::string &action, FakeAwsAnswer answer, const std::string &region, int times)
{
    std::lock_guard lock(m_mutex);
    for (int i = 0; i < times; ++i)
        m_queued[action + " " + region].push_back(answer);
}

void FakeAws::holdNext(const std::string &action)
{
    std::lock_guard lock(m_mutex);
    // Holds add up: two calls make the next two requests with this action wait.
    ++m_holds[action];
}

void FakeAws::releaseHeld()
{
    {
        std::lock_guard lock(m_mutex);
        // A counter rather than a flag, so one call frees every request waiting now, while a
        // request held later waits for the next round.
        ++m_releaseRound;
    }
    m_wake.notify_all();
}

void FakeAws::setEcho(int status, std::string body)
{
    std::lock_guard lock(m_mutex);
    m_echoStatus = status;
    m_echoBody = std::move(body);
}

std::vector<FakeAwsRule> FakeAws::ingressRules() const
{
    std::lock_guard lock(m_mutex);
    return m_rules;
}

std::vector<FakeAwsRequest> FakeAws::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<FakeAwsRequest> FakeAws::requestsFor(const std::string &action) const
{
    std::vector<FakeAwsRequest> out;
    // requests() returns a copy, so moving entries out of it leaves the recorded log intact.
    for (FakeAwsRequest &r : requests()) {
        if (r.action == action)
            out.push_back(std::move(r));
    }
    return out;
}

void FakeAws::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

void FakeAws::dispatch(const httplib::Request &req, httplib::Response &res)
{
    FakeAwsRequest r;
    r.method = req.method;
    for (const auto &[name, value] : req.headers)
        r.headers[lower(name)] = value;
    r.body = req.body;

    // A GET is recorded with an empty action and no signature check, and it is answered at once,
    // so holds and canned answers do not touch it.
    if (req.method == "GET") {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(r);
        res.status = m_echoStatus;
        res.set_content(m_echoBody, "text/plain");
        return;
    }

    r.form = parseForm(req.body);
    r.action = r.param("Action").value_or("");
    const std::string authorization = r.header("authorization").value_or("");
    const std::vector<std::string> scope = split(between(authorization, "Credential=", ','), '/');
    // A full scope has five parts: "KEY/20240101/eu-west-1/ec2/aws4_request" gives region
    // "eu-west-1" and service "ec2". With any other count both stay empty.
    if (scope.size() == 5) {
        r.region = scope[2];
        r.service = scope[3];
    }

    // The signature recomputed from the request as it arrived.
    std::optional<std::pair<std::string, std::string>> key;
    {
        std::lock_guard lock(m_mutex);
        if (!scope.empty())
            if (const auto it = m_keys.find(scope[0]); it != m_keys.end())
                key = it->second;
    }
    if (key) {
        AwsHeaders headers;
        for (const std::string &name : split(between(authorization, "SignedHeaders=", ','), ';')) {
            // These two are left out of the header list because the signer receives the time and
            // the session token through its own arguments.
            if (name != "x-amz-date" && name != "x-amz-security-token")
                headers.emplace_back(QString::fromStdString(name), QString::fromStdString(r.header(name).value_or("")));
        }
        const QDateTime time = QDateTime::fromString(QString::fromStdString(r.header("x-amz-date").value_or("")),
                                                     QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
        // The parsed value counts as local time, since the 'Z' in the format is only a literal.
        // Setting the spec keeps the clock reading and relabels it, so "20240501T120000Z" means
        // 12:00 UTC in whatever zone the test runs.
        QDateTime utc = time;
        utc.setTimeSpec(Qt::UTC);
        const AwsCredentials credentials{QString::fromStdString(scope[0]), QString::fromStdString(key->first),
                                         r.header("x-amz-security-token").has_value()
                                             ? std::optional(QString::fromStdString(*r.header("x-amz-security-token")))
                                             : std::nullopt};
        const QUrl url(QStringLiteral("http://") + QString::fromStdString(r.header("host").value_or(""))
                                      + QString::fromStdString(req.path));
        const AwsSigV4::Signed expected =
            AwsSigV4::signSteps(QByteArray::fromStdString(req.method), QByteArray::fromStdString(req.body), credentials,
                                headers, Instant::fromMillis(utc.toMSecsSinceEpoch()), QString::fromStdString(r.region),
                                QString::fromStdString(r.service), url);
        // Compares the whole Authorization value, which the signer puts last in its headers. An
        // unreadable date fails here whatever the signature says.
        r.signatureValid = utc.isValid() && expected.headers.back().second.toStdString() == authorization;
    }

    FakeAwsAnswer answer;
    {
        std::unique_lock lock(m_mutex);
        // Recorded before the hold, so a test can see in requests() that the request has arrived
        // before it calls releaseHeld.
        m_requests.push_back(r);
        if (auto held = m_holds.find(r.action); held != m_holds.end() && held->second > 0) {
            --held->second;
            // The round is read under the lock, so only a release after this point ends the wait.
            // Waiting gives up the mutex, which lets other requests and test calls proceed.
            const std::uint64_t round = m_releaseRound;
            m_wake.wait(lock, [&] { return m_stopping || m_releaseRound != round; });
        }
        // Refusals come before answerFor, so a request with an unknown key or a wrong signature
        // neither uses up a queued answer nor changes a rule.
        if (!key)
            answer = FakeAwsAnswer::error(403, "InvalidClientTokenId",
                                          "The security token included in the request is invalid.");
        else if (!r.signatureValid)
            answer =
                FakeAwsAnswer::error(403, "SignatureDoesNotMatch",
                                     "The request signature we calculated does not match the signature you provided.");
        else
            answer = answerFor(r);
        // An empty body with status 200 means no particular answer, even if a test set it; an
        // empty body with another status is sent as it is. The key is present here, since a
        // request without one already carries an error body.
        if (answer.body.empty() && answer.status == 200)
            answer.body = r.action == "GetCallerIdentity" ? identityAnswer(key->second) : emptyAnswer(r.action);
    }
    res.status = answer.status;
    res.set_content(answer.body, answer.contentType);
}

// Called with the mutex held.
FakeAwsAnswer FakeAws::answerFor(const FakeAwsRequest &request)
{
    // Both the queue and the standing answer of the region are tried before those for every
    // region, so a standing regional answer hides a queued general one.
    for (const std::string &key : {request.action + " " + request.region, request.action + " "}) {
        if (auto it = m_queued.find(key); it != m_queued.end() && !it->second.empty()) {
            // Copied before the erase, which would leave a reference to the front element
            // dangling.
            FakeAwsAnswer next = it->second.front();
            it->second.erase(it->second.begin());
            return next;
        }
        if (auto it = m_standing.find(key); it != m_standing.end())
            return it->second;
    }
    // A dry run succeeds without touching the rules. Canned answers were tried above, so a test
    // can still make it fail.
    if (request.param("DryRun") == "true")
        return {};
    if (request.action == "AuthorizeSecurityGroupIngress") {
        FakeAwsRule rule{"", request.region, request.param("GroupId").value_or(""),
                         request.param("IpPermissions.1.IpRanges.1.CidrIp").value_or(""),
                         std::stoi(request.param("IpPermissions.1.FromPort").value_or("0")),
                         request.param("IpPermissions.1.IpRanges.1.Description").value_or("")};
        // The description is not compared, so the same range and port under a new description is
        // still a duplicate.
        for (const FakeAwsRule &held : m_rules) {
            if (held.region == rule.region && held.groupId == rule.groupId && held.cidr == rule.cidr
                && held.port == rule.port)
                return FakeAwsAnswer::error(400, "InvalidPermission.Duplicate", "the rule exists already");
        }
        // The number only goes up, so a revoked rule's id is not given out again.
        rule.ruleId = "sgr-" + std::to_string(m_nextRule++);
        m_rules.push_back(rule);
        return {200, "<AuthorizeSecurityGroupIngressResponse><return>true</return><securityGroupRuleSet><item>"
                     "<groupId>"
                         + rule.groupId + "</groupId><securityGroupRuleId>" + rule.ruleId
                         + "</securityGroupRuleId></item></securityGroupRuleSet></AuthorizeSecurityGroupIngressResponse>"};
    }
    if (request.action == "RevokeSecurityGroupIngress") {
        const std::string id = request.param("SecurityGroupRuleId.1").value_or("");
        const auto gone = std::erase_if(m_rules, [&](const FakeAwsRule &r) {
            // Id, region and group must all match. A request without GroupId matches no rule,
            // because an empty optional never equals a string.
            return r.ruleId == id && r.region == request.region && r.groupId == request.param("GroupId");
        });
        if (gone == 0)
            return FakeAwsAnswer::error(400, "InvalidSecurityGroupRuleId.NotFound", "no such rule");
        return {200, "<RevokeSecurityGroupIngressResponse><return>true</return></RevokeSecurityGroupIngressResponse>"};
    }
    return {};
}

} // namespace vt::test
