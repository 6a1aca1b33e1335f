#pragma once

#include "domain/ports/ssh_key_tool.h"

#include <cstdint>

namespace vt {

// The key tool over OpenSSL and libssh. New keys are Ed25519 in the "openssh-key-v1" container,
// written here (with bcrypt-pbkdf and AES-256-CTR when a passphrase is given), since libssh's
// exporter takes no comment and picks its own KDF rounds. Reading goes through libssh's import,
// but only for a block this tool reads (OpenSSH, PKCS#1 RSA, SEC 1 EC with an AES cipher), so that
// other formats never reach it. Buffers that held a private key or a passphrase are wiped; nothing
// of them is logged. Stateless and constant, provided once to the whole app; any thread.
class OpenSshKeyTool final : public SshKeyTool
{
public:
    // The KDF rounds of new encrypted keys.
    static constexpr std::uint32_t newKeyRounds = 24;
    // More rounds than this are not read: libssh derives the key on the caller's thread, and a
    // pasted text must not hold the app for minutes.
    static constexpr std::uint32_t maxReadRounds = 1000;

    QCoro::Task<GeneratedKey> generateEd25519(QString comment,
                                              std::optional<QString> passphrase = std::nullopt) const override;
    ParsedKey parse(const QString &pem, const QString &comment,
                    const std::optional<QString> &passphrase = std::nullopt) const override;
    bool isEncrypted(const QString &pem) const override;

    // The work of `generateEd25519`, on the calling thread.
    static GeneratedKey makeEd25519(const QString &comment, const std::optional<QString> &passphrase);
};

} // namespace vt
