#pragma once

#include "domain/ports/ssh_agent_keys.h"

#include <QByteArray>
#include <QList>

#include <chrono>
#include <optional>
#include <thread>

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
    // One exchange over a new connection: `message` (its type and body) sent, the answer's type
    // and body back; none when the agent cannot be reached, is silent or answers past the bound.
    static std::optional<QByteArray> call(const QString &socketPath, const QByteArray &message);
    // The identities answer's keys; none when it is out of form.
    static std::optional<QList<QByteArray>> keysOf(const QByteArray &answer);

private:
    const QString m_path;
};

// A stand-in agent for the SSH library, on one end of a socket pair: it lists only the key `blob`
// of the agent at `socketPath` and passes on signing requests for that key alone, so a login
// through the agent uses the host's key and no other. Serves on a thread of its own until
// destroyed; each request is bounded as the agent's answers are.
class OneKeyAgent
{
public:
    OneKeyAgent(QString socketPath, QByteArray blob);
    ~OneKeyAgent();
    OneKeyAgent(const OneKeyAgent &) = delete;
    OneKeyAgent &operator=(const OneKeyAgent &) = delete;

    // The library's end, its to close from then on; -1 when the pair could not be made or it was
    // taken before.
    int takeLibraryEnd();

private:
    void serve();
    QByteArray answer(const QByteArray &request) const;

    const QString m_path;
    const QByteArray m_blob;
    int m_ours = -1;
    int m_theirs = -1;
    std::thread m_thread;
};

} // namespace vt
