#pragma once
// The AWS Query API as the app uses it (STS caller identity; EC2 regions, instances, security groups
// and SSH ingress rules) and this machine's public IPv4. Every failure is an `AwsFailure`.

#include "domain/models/aws.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>
#include <vector>

namespace vt {

enum class AwsFailureKind { invalidKey, clockSkew, forbidden, regionOff, offline, throttled, other };

// "AwsFailureKind.forbidden".
QString toString(AwsFailureKind kind);

class AwsFailure : public std::runtime_error
{
public:
    AwsFailure(AwsFailureKind kind, std::optional<int> status = std::nullopt,
               std::optional<QString> code = std::nullopt, std::optional<QString> message = std::nullopt);

    AwsFailureKind kind;
    std::optional<int> status; // none without an answer
    std::optional<QString> code;
    std::optional<QString> message; // AWS's message or the transport's text

    // "AwsFailure(AwsFailureKind.forbidden · 403 · UnauthorizedOperation)"; absent values print null.
    QString toString() const;

    // The kind of an AWS error code at an answer's status.
    static AwsFailureKind kindOf(int status, const std::optional<QString> &code, const std::optional<QString> &message);
};

class AwsApi
{
public:
    virtual ~AwsApi() = default;

    virtual QCoro::Task<AwsIdentity> callerIdentity(AwsCredentials credentials) = 0;
    // Enabled region codes, sorted.
    virtual QCoro::Task<QStringList> enabledRegions(AwsCredentials credentials) = 0;
    // Instances not terminated, in answer order (at most 20 pages of 1000).
    virtual QCoro::Task<std::vector<AwsInstance>> instances(AwsCredentials credentials, QString region) = 0;
    // 0 to 5; 5 means five or more.
    virtual QCoro::Task<int> instanceCount(AwsCredentials credentials, QString region) = 0;
    virtual QCoro::Task<QStringList> securityGroupIds(AwsCredentials credentials, QString region) = 0;
    virtual QCoro::Task<bool> canDescribeSecurityGroupRules(AwsCredentials credentials, QString region) = 0;
    virtual QCoro::Task<bool> canAuthorizeIngress(AwsCredentials credentials, QString region, QString groupId) = 0;
    virtual QCoro::Task<bool> canRevokeIngress(AwsCredentials credentials, QString region, QString groupId) = 0;
    // The new rule's id; none when the same rule exists already.
    virtual QCoro::Task<std::optional<QString>> authorizeSsh(AwsCredentials credentials, QString region,
                                                             QString groupId, QString cidr, QString description,
                                                             int port) = 0;
    // A rule that is gone already counts as revoked.
    virtual QCoro::Task<> revokeRule(AwsCredentials credentials, QString region, QString groupId, QString ruleId) = 0;
    virtual QCoro::Task<QString> myPublicIp() = 0;
};

} // namespace vt
