#pragma once
// A local stand-in for the AWS Query API (STS and EC2, every region on one address) and the public-IP
// echo, on 127.0.0.1. It takes service and region from the request's credential scope and the Action
// from the form, checks every signature again from the request as it arrived (with the secret of the
// registered key), records each request and answers canned XML per Action (and region).
//
// Plain C++ on cpp-httplib's own threads, so it answers while a test's Qt loop waits on a client.
// Every public member is thread-safe.

#include <QUrl>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace vt::test {

struct FakeAwsRequest {
    std::string method;
    std::string service; // from the credential scope ("" on an unsigned request)
    std::string region;
    std::string action;
    std::vector<std::pair<std::string, std::string>> form; // decoded, in the order sent
    std::map<std::string, std::string> headers;            // names in lower case
    std::string body;
    bool signatureValid = false;

    std::optional<std::string> param(const std::string &name) const;
    std::optional<std::string> header(const std::string &lowerName) const;
};

// One instance of a canned DescribeInstances answer.
struct FakeAwsInstance {
    std::string id;
    std::string name; // the "Name" tag, none when empty
    std::string publicIp;
    std::string privateIp;
    std::vector<std::pair<std::string, std::string>> groups; // id, name
    std::vector<std::pair<std::string, std::string>> tags;   // besides "Name"
    std::string keyName;
    std::string platform = "Linux/UNIX";
    std::string state = "running";
};

// A security-group ingress rule the fake keeps (see `FakeAws::ingressRules`).
struct FakeAwsRule {
    std::string ruleId;
    std::string region;
    std::string groupId;
    std::string cidr;
    int port = 0;
    std::string description;
    friend bool operator==(const FakeAwsRule &, const FakeAwsRule &) = default;
};

struct FakeAwsAnswer {
    int status = 200;
    std::string body;
    std::string contentType = "text/xml;charset=UTF-8";

    // An answer of status `status` with the EC2 error body for `code` and `message`.
    static FakeAwsAnswer error(int status, const std::string &code, const std::string &message = "fake");
    // A DescribeInstances page of `count` instances ("i-<token><n>"), with its next token when given.
    static FakeAwsAnswer instances(int count, const std::string &nextToken = {});
    // A DescribeSecurityGroups answer listing these group ids.
    static FakeAwsAnswer securityGroups(const std::vector<std::string> &ids);
    // A DescribeInstances answer of these instances.
    static FakeAwsAnswer instanceList(const std::vector<FakeAwsInstance> &instances);
};

class FakeAws
{
public:
    FakeAws();
    ~FakeAws();
    FakeAws(const FakeAws &) = delete;
    FakeAws &operator=(const FakeAws &) = delete;

    // Listens on a free port of 127.0.0.1.
    bool start();
    void stop();
    QUrl url() const; // "http://127.0.0.1:<port>/", every service and region

    // Requests signed with this key are checked with this secret; others are refused as
    // InvalidClientTokenId. The identity's account id answers GetCallerIdentity by default.
    void registerKey(const std::string &accessKeyId, const std::string &secret,
                     const std::string &accountId = "123456789012");

    // Answers for an Action, in every region or only in `region`; a region's answer goes first, and
    // a queued answer (`answerNext`) before a standing one (`answer`). Without either, the Action
    // gets an empty success answer.
    void answer(const std::string &action, FakeAwsAnswer answer, const std::string &region = {});
    void answerNext(const std::string &action, FakeAwsAnswer answer, const std::string &region = {}, int times = 1);
    // The next request with this Action waits, unanswered, until `releaseHeld` or `stop`.
    void holdNext(const std::string &action);
    void releaseHeld();
    // The echo's answer to any GET.
    void setEcho(int status, std::string body);

    // Without a canned answer, an ingress rule that is not a dry run is kept as AWS would: a new
    // one gets an id "sgr-<n>", the same group, range and port again is InvalidPermission.Duplicate,
    // and revoking an unknown rule id is InvalidSecurityGroupRuleId.NotFound.
    std::vector<FakeAwsRule> ingressRules() const;

    std::vector<FakeAwsRequest> requests() const;
    std::vector<FakeAwsRequest> requestsFor(const std::string &action) const;
    void clearRequests();

private:
    void dispatch(const httplib::Request &req, httplib::Response &res);
    FakeAwsAnswer answerFor(const FakeAwsRequest &request);

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::uint64_t m_releaseRound = 0;
    std::map<std::string, int> m_holds;
    std::map<std::string, std::pair<std::string, std::string>> m_keys; // id → (secret, account)
    std::map<std::string, FakeAwsAnswer> m_standing;                   // "action region" → answer
    std::map<std::string, std::vector<FakeAwsAnswer>> m_queued;
    int m_echoStatus = 200;
    std::string m_echoBody = "203.0.113.7\n";
    std::vector<FakeAwsRequest> m_requests;
    std::vector<FakeAwsRule> m_rules;
    int m_nextRule = 1;
};

} // namespace vt::test
