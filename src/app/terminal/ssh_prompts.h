#pragma once
// The questions an SSH login puts to the person: trust a new server key, learn of a changed one,
// send a saved password to a moved address, type a password or a key passphrase, answer what the
// server itself asks.

#include "domain/models/host.h"
#include "domain/models/known_host.h"
#include "domain/ports/ssh_connector.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

namespace vt {

enum class SecretKind { password, passphrase };

struct SecretAnswer {
    QString value; // never empty
    bool remember = false;
};

// Each question is answered once its dialog closes; none means dismissed (or nobody to ask).
class SshPrompts
{
public:
    virtual ~SshPrompts() = default;
    virtual QCoro::Task<std::optional<bool>> trustHostKey(Host host, HostKeyInfo info) = 0;
    // Only informs; completes when closed.
    virtual QCoro::Task<> hostKeyChanged(Host host, KnownHost known, HostKeyInfo info) = 0;
    virtual QCoro::Task<std::optional<bool>> confirmMovedPassword(Host host) = 0;
    virtual QCoro::Task<std::optional<SecretAnswer>> askSecret(Host host, SecretKind kind, bool failedBefore,
                                                               std::optional<QString> keyName) = 0;
    // The server's own questions (a one-time code): one answer each, never kept. Nobody to ask by
    // default.
    virtual QCoro::Task<std::optional<QStringList>> answerQuestions(Host host, SshQuestions questions)
    {
        Q_UNUSED(host);
        Q_UNUSED(questions);
        co_return std::nullopt;
    }
};

} // namespace vt
