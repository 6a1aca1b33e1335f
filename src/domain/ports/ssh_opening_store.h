#pragma once

#include "domain/models/instant.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <vector>

namespace vt {

// One security-group rule this machine added so that it can reach an instance over SSH.
struct SshOpening {
    QString ruleId;       // the rule id AWS gave the new rule
    QString awsAccountId; // the 12-digit account that owns the instance
    QString region;
    QString instanceId;
    QString groupId;
    QString cidr; // this machine's public IPv4 and "/32"
    int port = 22;
    Instant openedAt;
    Instant closeAt; // when the rule is due to be taken away

    friend bool operator==(const SshOpening &, const SshOpening &) = default;
};

// The openings of each app account, kept so that a rule is taken away also after a restart.
// UI thread.
class SshOpeningStore
{
public:
    virtual ~SshOpeningStore() = default;
    // Oldest first.
    virtual QCoro::Task<std::vector<SshOpening>> all(QString accountId) = 0;
    // Inserts, or replaces the row of the same account and rule id.
    virtual QCoro::Task<> put(QString accountId, SshOpening opening) = 0;
    virtual QCoro::Task<> remove(QString accountId, QString ruleId) = 0;
};

} // namespace vt
