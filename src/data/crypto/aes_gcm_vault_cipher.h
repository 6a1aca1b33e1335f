#pragma once

#include "domain/ports/vault_cipher.h"

#include <QByteArrayView>

#include <memory>

namespace vt {

// The vault cipher over OpenSSL: AES-256-GCM with a 12-byte nonce, HKDF-SHA256 and HMAC-SHA256,
// each fetched once at construction and kept. Owned by the composition root for the life of the
// process. It holds no mutable state, so any thread may call it at the same time.
//
// The awaited operations do small values inline and move large ones to the thread pool. The `...Now`
// forms are for work that already runs off the UI thread (bulk sealing next to compression).
class AesGcmVaultCipher final : public VaultCipher
{
public:
    static constexpr qsizetype kNonceSize = 12;
    static constexpr qsizetype kTagSize = 16;
    static constexpr char kFormatVersion = 1;
    // 1 version byte + nonce + tag: the sealed form of an empty plaintext.
    static constexpr qsizetype kMinSealedSize = 1 + kNonceSize + kTagSize;
    // Values at least this large are sealed and opened on the thread pool.
    static constexpr qsizetype kOffThreadSize = 1 << 20;

    // Throws CipherError when the library lacks one of the primitives.
    AesGcmVaultCipher();
    ~AesGcmVaultCipher() override;
    AesGcmVaultCipher(const AesGcmVaultCipher &) = delete;
    AesGcmVaultCipher &operator=(const AesGcmVaultCipher &) = delete;

    QCoro::Task<QString> seal(const SecretBytes &key, QByteArray plaintext, QString associatedData) override;
    QCoro::Task<std::optional<QByteArray>> open(const SecretBytes &key, QString sealed,
                                                QString associatedData) override;
    QCoro::Task<QString> sealKey(const SecretBytes &key, const SecretBytes &inner, QString associatedData) override;
    QCoro::Task<std::optional<SecretBytes>> openKey(const SecretBytes &key, QString sealed,
                                                    QString associatedData) override;
    QCoro::Task<SecretBytes> newKey() override;
    QCoro::Task<SecretBytes> wrappingKey(RecoveryKey recoveryKey, QString accountId) override;
    QCoro::Task<QStringList> wordPrints(const SecretBytes &vaultKey, QStringList words) override;

    QString sealNow(QByteArrayView key, QByteArrayView plaintext, const QString &associatedData) const;
    std::optional<QByteArray> openNow(QByteArrayView key, QStringView sealed, const QString &associatedData) const;
    SecretBytes wrappingKeyNow(const RecoveryKey &recoveryKey, const QString &accountId) const;
    QStringList wordPrintsNow(QByteArrayView vaultKey, const QStringList &words) const;

    // The configured primitives. `gcmEncrypt` gives ciphertext followed by the tag; `gcmDecrypt`
    // takes that form and gives nothing when the tag does not verify. Both need a 32-byte key and a
    // 12-byte nonce. `hkdf` is RFC 5869 extract-and-expand; `hmac` gives the full 32-byte MAC.
    QByteArray gcmEncrypt(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext, QByteArrayView aad) const;
    std::optional<QByteArray> gcmDecrypt(QByteArrayView key, QByteArrayView nonce, QByteArrayView ciphertextAndTag,
                                         QByteArrayView aad) const;
    QByteArray hkdf(QByteArrayView ikm, QByteArrayView salt, QByteArrayView info, qsizetype size) const;
    QByteArray hmac(QByteArrayView key, QByteArrayView data) const;

private:
    struct Primitives;
    std::unique_ptr<Primitives> m_primitives;
};

} // namespace vt
