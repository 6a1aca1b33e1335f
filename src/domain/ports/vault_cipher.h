#pragma once

#include "domain/models/recovery_key.h"
#include "domain/models/secret_bytes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

namespace vt {

// A primitive of the cryptographic library failed, or a caller passed a key of the wrong size. A
// value that merely does not open is not an error: `open` gives nothing for it.
class CipherError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Seals and opens values with a 32-byte key. A sealed value is the standard base64 text of
// version byte 1, a fresh 12-byte nonce, the AES-256-GCM ciphertext and its 16-byte tag; the
// associated-data text (see vault_aad.h) is authenticated as UTF-8 but never stored.
// Key material stays in SecretBytes: keys are taken by reference, and the caller keeps them alive
// until the returned task has completed. Stateless: calls are independent and may overlap.
class VaultCipher
{
public:
    static constexpr qsizetype kKeySize = 32;

    virtual ~VaultCipher() = default;

    virtual QCoro::Task<QString> seal(const SecretBytes &key, QByteArray plaintext, QString associatedData) = 0;
    // Nothing when the text is not base64, too short, of another format version, or fails
    // authentication (wrong key, other associated data, any altered byte).
    virtual QCoro::Task<std::optional<QByteArray>> open(const SecretBytes &key, QString sealed,
                                                        QString associatedData) = 0;
    // The same sealed form around a key, which never leaves a SecretBytes on either side.
    virtual QCoro::Task<QString> sealKey(const SecretBytes &key, const SecretBytes &inner, QString associatedData) = 0;
    virtual QCoro::Task<std::optional<SecretBytes>> openKey(const SecretBytes &key, QString sealed,
                                                            QString associatedData) = 0;
    virtual QCoro::Task<SecretBytes> newKey() = 0;
    // The key that wraps the vault key under a recovery key; differs for every account.
    virtual QCoro::Task<SecretBytes> wrappingKey(RecoveryKey recoveryKey, QString accountId) = 0;
    // One 22-character URL-safe print per word, in order; deterministic per vault key, so the
    // service can match words without learning them.
    virtual QCoro::Task<QStringList> wordPrints(const SecretBytes &vaultKey, QStringList words) = 0;
};

} // namespace vt
