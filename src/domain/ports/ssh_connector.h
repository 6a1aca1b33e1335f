#pragma once
// The SSH side of a terminal pane as the session and the workspace see it: the login, the steps of
// an attempt, the host key shown, the failure kinds, and the port that connects.

#include "domain/ports/pty_process.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vt {

// A login has either a key (with an optional passphrase) or a password.
struct SshLogin {
    QString host;
    int port = 22;
    QString user;
    std::optional<QString> password;
    std::optional<QString> privateKeyPem; // OpenSSH or PEM
    std::optional<QString> passphrase;
    // The public line of the login's key when the person's ssh-agent holds it (an encrypted key
    // whose passphrase is not stored): the agent signs with that key alone, no private key given.
    std::optional<QString> agentKey;
};

enum class SshFailure { unreachable, auth, passphrase, hostKey, cancelled };
QString sshFailureName(SshFailure failure);

// Why an attempt ended before a shell opened.
class SshError : public std::runtime_error
{
public:
    explicit SshError(SshFailure failure, std::optional<QString> detail = std::nullopt);

    SshFailure failure;
    std::optional<QString> detail;

    // "SshError(auth: <detail>)"
    QString text() const;
};

enum class SshStep { connecting, connected, hostKey, authenticating, authenticated, shell };

struct SshProgress {
    SshStep step = SshStep::connecting;
    std::optional<QString> detail;
    friend bool operator==(const SshProgress &, const SshProgress &) = default;
};

struct HostKeyInfo {
    QString keyType;     // the algorithm of this connection: "ssh-ed25519", "rsa-sha2-512" …
    QString fingerprint; // "SHA256:" and the unpadded base64 of the key blob's digest
};

// The server's own questions in a keyboard-interactive login (a one-time code, a second
// password): its name and instruction as it sent them, and each prompt with whether the typed
// answer may show.
struct SshQuestion {
    QString prompt;
    bool echo = false;
};
struct SshQuestions {
    QString name;
    QString instruction;
    std::vector<SshQuestion> questions;
};
// One answer a question, in order; none when the person dismissed them.
using SshQuestionAnswerer = std::function<QCoro::Task<std::optional<QStringList>>(SshQuestions)>;

// A running attempt: `process` gives the remote shell or fails with `SshError`; `cancel` stops the
// attempt at any point, and `process` then fails with `cancelled`.
struct SshAttempt {
    QCoro::Task<std::unique_ptr<PtyProcess>> process;
    std::function<void()> cancel;
};

// Connects, checks the host key, logs in and opens a shell of the given size. `onProgress` gets
// each step reached; `verifyHostKey` answers true to go on; `answerQuestions` answers what the
// server asks that the stored password may not (without it such a login is refused). UI thread.
class SshConnector
{
public:
    virtual ~SshConnector() = default;
    virtual SshAttempt start(const SshLogin &login, int columns, int rows,
                             std::function<void(const SshProgress &)> onProgress,
                             std::function<QCoro::Task<bool>(HostKeyInfo)> verifyHostKey,
                             SshQuestionAnswerer answerQuestions = {}) = 0;
};

} // namespace vt
