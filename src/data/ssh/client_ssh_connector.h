#pragma once

#include "domain/ports/ssh_connector.h"

#include <chrono>
#include <functional>

namespace vt {

// The SSH connector over libssh: each attempt runs on a worker thread of its own (see `SshLink`),
// and its shell is a `PtyProcess` that is also a `FileChannel` (SFTP writes on the same
// connection). Constant, provided once to the workspace; UI thread.
class ClientSshConnector final : public SshConnector
{
public:
    explicit ClientSshConnector(std::chrono::milliseconds connectTimeout = std::chrono::seconds(10),
                                std::chrono::milliseconds keepAliveInterval = std::chrono::seconds(15));

    // Builds the attempt only; it runs when `process` is first awaited.
    SshAttempt start(const SshLogin &login, int columns, int rows, std::function<void(const SshProgress &)> onProgress,
                     std::function<QCoro::Task<bool>(HostKeyInfo)> verifyHostKey,
                     SshQuestionAnswerer answerQuestions = {}) override;

    const std::chrono::milliseconds connectTimeout;
    const std::chrono::milliseconds keepAliveInterval;
    // Tests only: see SshLinkSettings::fileStep.
    std::function<void(const char *step)> fileStep;
    // Tests only: see SshLinkSettings::readingFull.
    std::function<void(qint64 unread)> readingFull;
};

} // namespace vt
