#pragma once
// Opening a host's SSH port in its EC2 security group for this machine's public address, as the
// session view asks for it when an EC2 host cannot be reached.

#include "domain/models/host.h"
#include "domain/ports/aws_api.h"

#include <QMap>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace vt {

enum class SshOpenOutcome { opened, alreadyOpen, needGroup, unavailable, failed };

struct SshOpenResult {
    SshOpenOutcome outcome = SshOpenOutcome::unavailable;
    // Set when the outcome is `failed` and an AWS call said why.
    std::optional<AwsFailure> failure;
    // needGroup: the instance's security groups, id to name.
    QMap<QString, QString> groups;
};

// The SSH openings. `openForHost` completes with the outcome (AWS failures come back as `failed`,
// never thrown); the opening closes by itself when the instance's last session ends, at the latest
// after two hours. `why` is the person's explanation of a failure. UI thread.
class SshOpenings
{
public:
    virtual ~SshOpenings() = default;
    virtual QCoro::Task<SshOpenResult> openForHost(Host host, std::optional<QString> groupId) = 0;
    virtual QString why(const AwsFailure &failure) const = 0;
};

} // namespace vt
