#pragma once

#include "domain/ports/ssh_agent_keys.h"

#include <QByteArray>
#include <QList>

#include <chrono>
#include <optional>

namespace vt {

// The agent behind a Unix socket, asked for its identities over the agent protocol on the thread
// pool. Each ask connects anew (the agent may have been started or given keys meanwhile) and is
// bounded in time and size.
class SocketSshAgent final : public SshAgentKeys
{
public:
    static constexpr std::chrono::milliseconds wait{2000};
    static constexpr quint32 maxAnswer = 256 * 1024;
    static constexpr quint32 maxKeys = 1024;

    // `socketPath`: SSH_AUTH_SOCK as the app found it; empty: no agent.
    explicit SocketSshAgent(QString socketPath);

    QCoro::Task<bool> holds(QString publicLine) override;

    // The key blobs the agent lists; none when it cannot be reached or answers out of form.
    static std::optional<QList<QByteArray>> identities(const QString &socketPath);

private:
    const QString m_path;
};

} // namespace vt
