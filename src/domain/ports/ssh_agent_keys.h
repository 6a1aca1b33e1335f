#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace vt {

// The keys the person's ssh-agent holds (the desktop session's SSH_AUTH_SOCK), asked about one
// public key at a time. Never fails: no agent, a silent or a broken one holds nothing.
class SshAgentKeys
{
public:
    virtual ~SshAgentKeys() = default;
    // Whether the agent holds the key of this public line ("type base64 [comment]").
    virtual QCoro::Task<bool> holds(QString publicLine) = 0;
};

} // namespace vt
