#include "data/crypto/aes_gcm_vault_cipher.h"

#include "domain/async/off_thread.h"
#include "domain/ports/secure_random.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <climits>
#include <string>

namespace vt {
namespace {

// Domain-separation labels of the two derivations; changing one orphans every vault.
constexpr char kWrapSalt[] = "quinta-spur glade ";
constexpr char kWrapInfo[] = "seal-rim-folds q4";
constexpr char kPrintSalt[] = "pavlin-dusk fig-pouch";
constexpr char kPrintInfo[] = "tag-marks q3";
constexpr qsizetype kPrintSize = 16;
constexpr qsizetype kMacSize = 32;
// EVP update calls take an int length.
constexpr qsizetype kUpdateChunk = 1 << 30;

template<auto Free>
struct Deleter {
    template<typename T>
    void operator()(T *p) const { Free(p); }
};
using CipherPtr = std::unique_ptr<EVP_CIPHER, Deleter<EVP_CIPHER_free>>;
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, Deleter<EVP_CIPHER_CTX_free>>;
using KdfPtr = std::unique_ptr<EVP_KDF, Deleter<EVP_KDF_free>>;
using KdfCtxPtr = std::unique_ptr<EVP_KDF_CTX, Deleter<EVP_KDF_CTX_free>>;
using MacPtr = std::unique_ptr<EVP_MAC, Deleter<EVP_MAC_free>>;
using MacCtxPtr = std::unique_ptr<EVP_MAC_CTX, Deleter<EVP_MAC_CTX_free>>;

// Names the failing step and the library's reason; never any input bytes.
[[noreturn]] void fail(const char *step)
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    std::string message = std::string("cipher: ") + step + " failed";
    if (code != 0) {
        char reason[256];
        ERR_error_string_n(code, reason, sizeof reason);
        message += std::string(": ") + reason;
    }
    throw CipherError(message);
}

const unsigned char *u(QByteArrayView v)
{
    return reinterpret_cast<const unsigned char *>(v.data());
}

unsigned char *u(char *p)
{
    return reinterpret_cast<unsigned char *>(p);
}

void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), static_cast<std::size_t>(bytes.size()));
}

void requireKeyAndNonce(QByteArrayView key, QByteArrayView nonce)
{
    if (key.size() != VaultCipher::kKeySize)
        throw CipherError("cipher: the key must be 32 bytes");
    if (nonce.size() != AesGcmVaultCipher::kNonceSize)
        throw CipherError("cipher: the nonce must be 12 bytes");
}

// Feeds `in` through EVP_*Update in int-sized pieces; `out` may be null for associated data.
template<typename Update>
void feed(EVP_CIPHER_CTX *ctx, Update update, QByteArrayView in, char *out, const char *step)
{
    qsizetype done = 0;
    while (done < in.size()) {
        const int n = static_cast<int>(std::min(kUpdateChunk, in.size() - done));
        int written = 0;
        if (update(ctx, out ? u(out + done) : nullptr, &written, u(in) + done, n) != 1)
            fail(step);
        done += n;
    }
}

} // namespace

struct AesGcmVaultCipher::Primitives {
    CipherPtr gcm;
    KdfPtr hkdf;
    MacPtr hmac;
};

AesGcmVaultCipher::AesGcmVaultCipher() : m_primitives(std::make_unique<Primitives>())
{
    m_primitives->gcm.reset(EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr));
    if (!m_primitives->gcm)
        fail("fetching AES-256-GCM");
    m_primitives->hkdf.reset(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    if (!m_primitives->hkdf)
        fail("fetching HKDF");
    m_primitives->hmac.reset(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    if (!m_primitives->hmac)
        fail("fetching HMAC");
}

AesGcmVaultCipher::~AesGcmVaultCipher() = default;

QByteArray AesGcmVaultCipher::gcmEncrypt(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext,
                                         QByteArrayView aad) const
{
    requireKeyAndNonce(key, nonce);
    CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        fail("EVP_CIPHER_CTX_new");
    if (EVP_EncryptInit_ex2(ctx.get(), m_primitives->gcm.get(), u(key), u(nonce), nullptr) != 1)
        fail("EVP_EncryptInit_ex2");
    feed(ctx.get(), EVP_EncryptUpdate, aad, nullptr, "EVP_EncryptUpdate (aad)");
    QByteArray out(plaintext.size() + kTagSize, Qt::Uninitialized);
    feed(ctx.get(), EVP_EncryptUpdate, plaintext, out.data(), "EVP_EncryptUpdate");
    int written = 0;
    if (EVP_EncryptFinal_ex(ctx.get(), u(out.data() + plaintext.size()), &written) != 1)
        fail("EVP_EncryptFinal_ex");
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, kTagSize, out.data() + plaintext.size()) != 1)
        fail("reading the GCM tag");
    return out;
}

std::optional<QByteArray> AesGcmVaultCipher::gcmDecrypt(QByteArrayView key, QByteArrayView nonce,
                                                        QByteArrayView ciphertextAndTag, QByteArrayView aad) const
{
    requireKeyAndNonce(key, nonce);
    if (ciphertextAndTag.size() < kTagSize)
        return std::nullopt;
    const QByteArrayView ciphertext = ciphertextAndTag.first(ciphertextAndTag.size() - kTagSize);
    QByteArray tag = ciphertextAndTag.last(kTagSize).toByteArray();
    CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        fail("EVP_CIPHER_CTX_new");
    if (EVP_DecryptInit_ex2(ctx.get(), m_primitives->gcm.get(), u(key), u(nonce), nullptr) != 1)
        fail("EVP_DecryptInit_ex2");
    feed(ctx.get(), EVP_DecryptUpdate, aad, nullptr, "EVP_DecryptUpdate (aad)");
    QByteArray out(ciphertext.size(), Qt::Uninitialized);
    feed(ctx.get(), EVP_DecryptUpdate, ciphertext, out.data(), "EVP_DecryptUpdate");
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, kTagSize, tag.data()) != 1)
        fail("setting the GCM tag");
    int written = 0;
    if (EVP_DecryptFinal_ex(ctx.get(), u(out.data()) + out.size(), &written) != 1) {
        // The tag did not verify: release nothing of what was decrypted.
        ERR_clear_error();
        wipe(out);
        return std::nullopt;
    }
    return out;
}

QByteArray AesGcmVaultCipher::hkdf(QByteArrayView ikm, QByteArrayView salt, QByteArrayView info, qsizetype size) const
{
    KdfCtxPtr ctx(EVP_KDF_CTX_new(m_primitives->hkdf.get()));
    if (!ctx)
        fail("EVP_KDF_CTX_new");
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<char *>(ikm.data()),
                                          static_cast<std::size_t>(ikm.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char *>(salt.data()),
                                          static_cast<std::size_t>(salt.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char *>(info.data()),
                                          static_cast<std::size_t>(info.size())),
        OSSL_PARAM_construct_end(),
    };
    QByteArray out(size, Qt::Uninitialized);
    if (EVP_KDF_derive(ctx.get(), u(out.data()), static_cast<std::size_t>(size), params) != 1) {
        wipe(out);
        fail("HKDF");
    }
    return out;
}

QByteArray AesGcmVaultCipher::hmac(QByteArrayView key, QByteArrayView data) const
{
    MacCtxPtr ctx(EVP_MAC_CTX_new(m_primitives->hmac.get()));
    if (!ctx)
        fail("EVP_MAC_CTX_new");
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_end(),
    };
    // A null key would mean "keep the previous key"; an empty key is a real (empty) key.
    static const unsigned char noKey = 0;
    if (EVP_MAC_init(ctx.get(), key.isEmpty() ? &noKey : u(key), static_cast<std::size_t>(key.size()), params) != 1)
        fail("EVP_MAC_init");
    if (!data.isEmpty() && EVP_MAC_update(ctx.get(), u(data), static_cast<std::size_t>(data.size())) != 1)
        fail("EVP_MAC_update");
    QByteArray out(kMacSize, Qt::Uninitialized);
    std::size_t written = 0;
    if (EVP_MAC_final(ctx.get(), u(out.data()), &written, static_cast<std::size_t>(out.size())) != 1)
        fail("EVP_MAC_final");
    return out;
}

QString AesGcmVaultCipher::sealNow(const QByteArray &key, QByteArrayView plaintext, const QString &associatedData) const
{
    const QByteArray nonce = secureRandomBytes(kNonceSize);
    const QByteArray sealed = gcmEncrypt(key, nonce, plaintext, associatedData.toUtf8());
    QByteArray framed;
    framed.reserve(1 + kNonceSize + sealed.size());
    framed.append(kFormatVersion);
    framed.append(nonce);
    framed.append(sealed);
    return QString::fromLatin1(framed.toBase64());
}

std::optional<QByteArray> AesGcmVaultCipher::openNow(const QByteArray &key, QStringView sealed,
                                                     const QString &associatedData) const
{
    if (key.size() != kKeySize)
        throw CipherError("cipher: the key must be 32 bytes");
    // Strict standard base64 with its padding; anything else is not a sealed value. Characters
    // outside Latin-1 become '?', which the strict decoder refuses.
    if (sealed.size() % 4 != 0)
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(
        sealed.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QByteArray &bytes = decoded.decoded;
    if (bytes.size() < kMinSealedSize || bytes.at(0) != kFormatVersion)
        return std::nullopt;
    const QByteArrayView view(bytes);
    return gcmDecrypt(key, view.sliced(1, kNonceSize), view.sliced(1 + kNonceSize), associatedData.toUtf8());
}

QByteArray AesGcmVaultCipher::wrappingKeyNow(const RecoveryKey &recoveryKey, const QString &accountId) const
{
    QByteArray ikm = recoveryKey.bytes();
    QByteArray salt(kWrapSalt);
    salt += accountId.toUtf8();
    QByteArray key = hkdf(ikm, salt, QByteArrayView(kWrapInfo), kKeySize);
    wipe(ikm);
    return key;
}

QStringList AesGcmVaultCipher::wordPrintsNow(const QByteArray &vaultKey, const QStringList &words) const
{
    if (vaultKey.size() != kKeySize)
        throw CipherError("cipher: the key must be 32 bytes");
    QStringList prints;
    if (words.isEmpty())
        return prints;
    prints.reserve(words.size());
    // Derived anew on every call and wiped after, so no key but the vault key outlives the call.
    QByteArray printKey = hkdf(vaultKey, QByteArrayView(kPrintSalt), QByteArrayView(kPrintInfo), kKeySize);
    MacCtxPtr ctx(EVP_MAC_CTX_new(m_primitives->hmac.get()));
    if (!ctx) {
        wipe(printKey);
        fail("EVP_MAC_CTX_new");
    }
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_end(),
    };
    const bool keyed = EVP_MAC_init(ctx.get(), u(printKey), static_cast<std::size_t>(printKey.size()), params) == 1;
    wipe(printKey);
    if (!keyed)
        fail("EVP_MAC_init");
    QByteArray mac(kMacSize, Qt::Uninitialized);
    bool first = true;
    for (const QString &word : words) {
        // Re-initialising without a key restarts the MAC under the key already set.
        if (!first && EVP_MAC_init(ctx.get(), nullptr, 0, nullptr) != 1)
            fail("EVP_MAC_init");
        first = false;
        const QByteArray utf8 = word.toUtf8();
        if (!utf8.isEmpty() && EVP_MAC_update(ctx.get(), u(utf8), static_cast<std::size_t>(utf8.size())) != 1)
            fail("EVP_MAC_update");
        std::size_t written = 0;
        if (EVP_MAC_final(ctx.get(), u(mac.data()), &written, static_cast<std::size_t>(mac.size())) != 1)
            fail("EVP_MAC_final");
        prints.append(QString::fromLatin1(
            mac.first(kPrintSize).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
    }
    return prints;
}

QCoro::Task<QString> AesGcmVaultCipher::seal(QByteArray key, QByteArray plaintext, QString associatedData)
{
    if (plaintext.size() < kOffThreadSize)
        co_return sealNow(key, plaintext, associatedData);
    auto work = [this, key, plaintext, associatedData]() { return sealNow(key, plaintext, associatedData); };
    auto task = runOffThread(std::move(work));
    QString sealed = co_await task;
    co_return sealed;
}

QCoro::Task<std::optional<QByteArray>> AesGcmVaultCipher::open(QByteArray key, QString sealed, QString associatedData)
{
    // Base64 is 4/3 of the bytes it carries.
    if (sealed.size() / 4 * 3 < kOffThreadSize)
        co_return openNow(key, sealed, associatedData);
    auto work = [this, key, sealed, associatedData]() { return openNow(key, sealed, associatedData); };
    auto task = runOffThread(std::move(work));
    std::optional<QByteArray> opened = co_await task;
    co_return opened;
}

QCoro::Task<QByteArray> AesGcmVaultCipher::newKey()
{
    co_return secureRandomBytes(kKeySize);
}

QCoro::Task<QByteArray> AesGcmVaultCipher::wrappingKey(RecoveryKey recoveryKey, QString accountId)
{
    co_return wrappingKeyNow(recoveryKey, accountId);
}

QCoro::Task<QStringList> AesGcmVaultCipher::wordPrints(QByteArray vaultKey, QStringList words)
{
    co_return wordPrintsNow(vaultKey, words);
}

} // namespace vt
