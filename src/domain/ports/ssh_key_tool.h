#pragma once
// The key tool: makes Ed25519 keys and reads pasted or imported private keys for the add-key
// dialog, the keys tab, the terminal workspace and the agent hub.

#include <QByteArrayView>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

namespace vt {

// A new key: the private key in the OpenSSH private-key format (PEM-armoured) and its public line.
struct GeneratedKey {
    QString privateKey;
    QString publicKey;
};

// What a private key text holds: "ed25519", "ecdsa" or "rsa", and the public line.
struct ParsedKey {
    QString type;
    QString publicKey;
    friend bool operator==(const ParsedKey &, const ParsedKey &) = default;
};

enum class KeyProblem {
    needsPassphrase, // encrypted, and no passphrase was given
    wrongPassphrase, // a passphrase was given and the encrypted key did not open with it
    unsupported,     // not a key, a format or algorithm that is not read, or damaged text
};

// Why a key text could not be read; the message names the problem only, never the key.
class KeyReadError : public std::runtime_error
{
public:
    explicit KeyReadError(KeyProblem problem);
    KeyProblem problem() const { return m_problem; }

private:
    KeyProblem m_problem;
};

// Makes and reads SSH private keys. Stateless; any thread.
class SshKeyTool
{
public:
    virtual ~SshKeyTool() = default;

    // A new Ed25519 key; an empty passphrase counts as none. Runs off the UI thread.
    virtual QCoro::Task<GeneratedKey> generateEd25519(QString comment,
                                                      std::optional<QString> passphrase = std::nullopt) const = 0;
    // The type and public line (with `comment`) of the first key in `pem`; throws KeyReadError.
    virtual ParsedKey parse(const QString &pem, const QString &comment,
                            const std::optional<QString> &passphrase = std::nullopt) const = 0;
    // True when `pem` is a private key that needs a passphrase; false for anything else. Never throws.
    virtual bool isEncrypted(const QString &pem) const = 0;
};

// "ed25519" for "ssh-ed25519", "ecdsa" for any type name that begins with "ecdsa", else "rsa".
QString sshKeyTypeOf(const QString &typeName);

// "{typeName} {base64 of blob}", then " {comment}" when the trimmed comment is not empty.
QString sshPublicLine(const QString &typeName, QByteArrayView blob, const QString &comment);

} // namespace vt
