#include "data/crypto/aes_gcm_vault_cipher.h"

#include "domain/async/off_thread.h"
#include "domain/ports/secure_random.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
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
    void operator()(T *p) const
    {
        Free(p);
    }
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

// The calling thread's cipher context, initialised with `gcm`, this key and this nonce for
// encrypting or decrypting. One per thread for the thread's life: a new context per call costs two
// allocations and the cipher's set-up, more than sealing a small value. The cipher is given only
// to a context that has no cipher or another one, since giving it again resets the context (and
// frees the cipher's state). The last key's schedule stays in the context until the next call or
// the thread's end, when the context is freed and cleansed.
EVP_CIPHER_CTX *threadContext(const EVP_CIPHER *gcm, QByteArrayView key, QByteArrayView nonce, bool encrypt)
{
    thread_local CipherCtxPtr ctx;
    if (!ctx) {
        ctx.reset(EVP_CIPHER_CTX_new());
        if (!ctx)
            fail("EVP_CIPHER_CTX_new");
    }
    const EVP_CIPHER *cipher = EVP_CIPHER_CTX_get0_cipher(ctx.get()) == gcm ? nullptr : gcm;
    const int ok = encrypt ? EVP_EncryptInit_ex2(ctx.get(), cipher, u(key), u(nonce), nullptr)
                           : EVP_DecryptInit_ex2(ctx.get(), cipher, u(key), u(nonce), nullptr);
    if (ok != 1) {
        // The next call starts from an empty context.
        EVP_CIPHER_CTX_reset(ctx.get());
        fail(encrypt ? "EVP_EncryptInit_ex2" : "EVP_DecryptInit_ex2");
    }
    return ctx.get();
}

// Encrypts to `out`: the ciphertext, then the tag. `out` may be `plaintext.data()` itself.
void encryptInto(const EVP_CIPHER *gcm, QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext,
                 QByteArrayView aad, char *out)
{
    requireKeyAndNonce(key, nonce);
    EVP_CIPHER_CTX *ctx = threadContext(gcm, key, nonce, true);
    feed(ctx, EVP_EncryptUpdate, aad, nullptr, "EVP_EncryptUpdate (aad)");
    feed(ctx, EVP_EncryptUpdate, plaintext, out, "EVP_EncryptUpdate");
    int written = 0;
    if (EVP_EncryptFinal_ex(ctx, u(out + plaintext.size()), &written) != 1)
        fail("EVP_EncryptFinal_ex");
    if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, AesGcmVaultCipher::kTagSize, out + plaintext.size()) != 1)
        fail("reading the GCM tag");
}

// Decrypts to `out` (which may be `ciphertext.data()` itself); false when the tag does not verify,
// and `out` then holds unauthenticated bytes that the caller must wipe.
bool decryptInto(const EVP_CIPHER *gcm, QByteArrayView key, QByteArrayView nonce, QByteArrayView ciphertext,
                 QByteArrayView tag, QByteArrayView aad, char *out)
{
    requireKeyAndNonce(key, nonce);
    EVP_CIPHER_CTX *ctx = threadContext(gcm, key, nonce, false);
    feed(ctx, EVP_DecryptUpdate, aad, nullptr, "EVP_DecryptUpdate (aad)");
    feed(ctx, EVP_DecryptUpdate, ciphertext, out, "EVP_DecryptUpdate");
    unsigned char expected[AesGcmVaultCipher::kTagSize];
    std::memcpy(expected, tag.data(), sizeof expected);
    if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, sizeof expected, expected) != 1)
        fail("setting the GCM tag");
    int written = 0;
    if (EVP_DecryptFinal_ex(ctx, u(out + ciphertext.size()), &written) != 1) {
        ERR_clear_error();
        return false;
    }
    return true;
}

constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two base64 digits (12 bits) as two UTF-16 code units in memory order: half the table lookups
// and stores of a digit-at-a-time encoder.
const std::array<char16_t, 2 * 4096> &base64Pairs()
{
    static const std::array<char16_t, 2 * 4096> pairs = [] {
        std::array<char16_t, 2 * 4096> t{};
        for (std::size_t i = 0; i < 4096; ++i) {
            t[2 * i] = char16_t(kBase64Digits[i >> 6]);
            t[2 * i + 1] = char16_t(kBase64Digits[i & 63]);
        }
        return t;
    }();
    return pairs;
}

// Standard base64 written straight into UTF-16, without an intermediate byte copy.
QString toBase64Text(QByteArrayView bytes)
{
    const char16_t *pairs = base64Pairs().data();
    QString text((bytes.size() + 2) / 3 * 4, Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(text.data());
    const unsigned char *p = u(bytes);
    const qsizetype whole = bytes.size() / 3 * 3;
    for (qsizetype i = 0; i < whole; i += 3, o += 4) {
        const std::uint32_t v = (std::uint32_t(p[i]) << 16) | (std::uint32_t(p[i + 1]) << 8) | p[i + 2];
        std::memcpy(o, pairs + 2 * (v >> 12), 2 * sizeof(char16_t));
        std::memcpy(o + 2, pairs + 2 * (v & 0xFFF), 2 * sizeof(char16_t));
    }
    const qsizetype rest = bytes.size() - whole;
    if (rest > 0) {
        std::uint32_t v = std::uint32_t(p[whole]) << 16;
        if (rest == 2)
            v |= std::uint32_t(p[whole + 1]) << 8;
        o[0] = char16_t(kBase64Digits[v >> 18]);
        o[1] = char16_t(kBase64Digits[(v >> 12) & 63]);
        o[2] = rest == 2 ? char16_t(kBase64Digits[(v >> 6) & 63]) : u'=';
        o[3] = u'=';
    }
    return text;
}

// Value of every UTF-16 code unit below 256; 0x80 marks "not a base64 digit" so that one OR per
// group of four finds any bad one.
constexpr std::array<std::uint8_t, 256> base64Values()
{
    std::array<std::uint8_t, 256> values{};
    for (auto &v : values)
        v = 0x80;
    for (int i = 0; i < 64; ++i)
        values[std::size_t(static_cast<unsigned char>(kBase64Digits[i]))] = std::uint8_t(i);
    return values;
}

// Strict standard base64: the "+/" alphabet, "=" padding to a multiple of four, unused bits of the
// last digit zero, nothing else (no blanks, no URL-safe letters). Nothing for any other text.
std::optional<QByteArray> fromBase64Text(QStringView text)
{
    static constexpr std::array<std::uint8_t, 256> values = base64Values();
    if (text.isEmpty() || text.size() % 4 != 0)
        return std::nullopt;
    const int padding = text.endsWith(u"==") ? 2 : text.endsWith(u'=') ? 1 : 0;
    QByteArray out(text.size() / 4 * 3 - padding, Qt::Uninitialized);
    unsigned char *o = u(out.data());
    const char16_t *c = text.utf16();
    const auto value = [](char16_t unit) -> std::uint32_t { return unit < 256 ? values[unit] : 0x80; };
    const qsizetype whole = text.size() / 4 - 1; // the last group may carry padding
    for (qsizetype q = 0; q < whole; ++q, c += 4, o += 3) {
        const std::uint32_t a = value(c[0]), b = value(c[1]), d = value(c[2]), e = value(c[3]);
        if ((a | b | d | e) & 0x80)
            return std::nullopt;
        const std::uint32_t v = (a << 18) | (b << 12) | (d << 6) | e;
        o[0] = static_cast<unsigned char>(v >> 16);
        o[1] = static_cast<unsigned char>(v >> 8);
        o[2] = static_cast<unsigned char>(v);
    }
    const int digits = 4 - padding;
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
        const std::uint32_t d = k < digits ? value(c[k]) : 0;
        if (d & 0x80)
            return std::nullopt;
        v = (v << 6) | d;
    }
    // The bits past the last byte must be zero: any other spelling of the same bytes is damage.
    if (padding != 0 && (v & ((1u << (8 * padding)) - 1)) != 0)
        return std::nullopt;
    o[0] = static_cast<unsigned char>(v >> 16);
    if (digits > 2)
        o[1] = static_cast<unsigned char>(v >> 8);
    if (digits > 3)
        o[2] = static_cast<unsigned char>(v);
    return out;
}

} // namespace

struct AesGcmVaultCipher::Primitives {
    CipherPtr gcm;
    KdfPtr hkdf;
    MacPtr hmac;
};

AesGcmVaultCipher::AesGcmVaultCipher()
    : m_primitives(std::make_unique<Primitives>())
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
    QByteArray out(plaintext.size() + kTagSize, Qt::Uninitialized);
    encryptInto(m_primitives->gcm.get(), key, nonce, plaintext, aad, out.data());
    return out;
}

std::optional<QByteArray> AesGcmVaultCipher::gcmDecrypt(QByteArrayView key, QByteArrayView nonce,
                                                        QByteArrayView ciphertextAndTag, QByteArrayView aad) const
{
    requireKeyAndNonce(key, nonce);
    if (ciphertextAndTag.size() < kTagSize)
        return std::nullopt;
    const qsizetype size = ciphertextAndTag.size() - kTagSize;
    QByteArray out(size, Qt::Uninitialized);
    if (!decryptInto(m_primitives->gcm.get(), key, nonce, ciphertextAndTag.first(size), ciphertextAndTag.last(kTagSize),
                     aad, out.data())) {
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

QString AesGcmVaultCipher::sealNow(QByteArrayView key, QByteArrayView plaintext, const QString &associatedData) const
{
    // One buffer in the final layout: version, nonce, ciphertext, tag.
    QByteArray framed(kMinSealedSize + plaintext.size(), Qt::Uninitialized);
    framed[0] = kFormatVersion;
    fillSecureRandom(framed.data() + 1, kNonceSize);
    const QByteArrayView nonce(framed.constData() + 1, kNonceSize);
    encryptInto(m_primitives->gcm.get(), key, nonce, plaintext, associatedData.toUtf8(),
                framed.data() + 1 + kNonceSize);
    return toBase64Text(framed);
}

std::optional<QByteArray> AesGcmVaultCipher::openNow(QByteArrayView key, QStringView sealed,
                                                     const QString &associatedData) const
{
    if (key.size() != kKeySize)
        throw CipherError("cipher: the key must be 32 bytes");
    std::optional<QByteArray> decoded = fromBase64Text(sealed);
    if (!decoded || decoded->size() < kMinSealedSize || decoded->at(0) != kFormatVersion)
        return std::nullopt;
    // Decrypted in place, then moved to the front: one buffer for the whole open.
    QByteArray &bytes = *decoded;
    const qsizetype size = bytes.size() - kMinSealedSize;
    char *body = bytes.data() + 1 + kNonceSize;
    const QByteArrayView nonce(bytes.constData() + 1, kNonceSize);
    const QByteArrayView ciphertext(body, size);
    const QByteArrayView tag(body + size, kTagSize);
    if (!decryptInto(m_primitives->gcm.get(), key, nonce, ciphertext, tag, associatedData.toUtf8(), body)) {
        wipe(bytes);
        return std::nullopt;
    }
    std::memmove(bytes.data(), body, static_cast<std::size_t>(size));
    OPENSSL_cleanse(bytes.data() + size, static_cast<std::size_t>(kMinSealedSize));
    bytes.truncate(size);
    return decoded;
}

SecretBytes AesGcmVaultCipher::wrappingKeyNow(const RecoveryKey &recoveryKey, const QString &accountId) const
{
    const SecretBytes ikm = recoveryKey.bytes();
    QByteArray salt(kWrapSalt);
    salt += accountId.toUtf8();
    QByteArray derived = hkdf(ikm.view(), salt, QByteArrayView(kWrapInfo), kKeySize);
    SecretBytes key{QByteArrayView(derived)};
    wipe(derived);
    return key;
}

QStringList AesGcmVaultCipher::wordPrintsNow(QByteArrayView vaultKey, const QStringList &words) const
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

QCoro::Task<QString> AesGcmVaultCipher::seal(const SecretBytes &key, QByteArray plaintext, QString associatedData)
{
    if (plaintext.size() < kOffThreadSize)
        co_return sealNow(key.view(), plaintext, associatedData);
    auto work = [this, key = key.copy(), plaintext, associatedData]() {
        return sealNow(key.view(), plaintext, associatedData);
    };
    auto task = runOffThread(std::move(work));
    QString sealed = co_await task;
    co_return sealed;
}

QCoro::Task<std::optional<QByteArray>> AesGcmVaultCipher::open(const SecretBytes &key, QString sealed,
                                                               QString associatedData)
{
    // Base64 is 4/3 of the bytes it carries.
    if (sealed.size() / 4 * 3 < kOffThreadSize)
        co_return openNow(key.view(), sealed, associatedData);
    auto work = [this, key = key.copy(), sealed, associatedData]() {
        return openNow(key.view(), sealed, associatedData);
    };
    auto task = runOffThread(std::move(work));
    std::optional<QByteArray> opened = co_await task;
    co_return opened;
}

QCoro::Task<QString> AesGcmVaultCipher::sealKey(const SecretBytes &key, const SecretBytes &inner,
                                                QString associatedData)
{
    co_return sealNow(key.view(), inner.view(), associatedData);
}

QCoro::Task<std::optional<SecretBytes>> AesGcmVaultCipher::openKey(const SecretBytes &key, QString sealed,
                                                                   QString associatedData)
{
    std::optional<QByteArray> opened = openNow(key.view(), sealed, associatedData);
    std::optional<SecretBytes> out;
    if (opened) {
        out.emplace(QByteArrayView(*opened));
        wipe(*opened);
    }
    co_return out;
}

QCoro::Task<SecretBytes> AesGcmVaultCipher::newKey()
{
    SecretBytes key(kKeySize);
    fillSecureRandom(key.data(), static_cast<std::size_t>(key.size()));
    co_return key;
}

QCoro::Task<SecretBytes> AesGcmVaultCipher::wrappingKey(RecoveryKey recoveryKey, QString accountId)
{
    SecretBytes key = wrappingKeyNow(recoveryKey, accountId);
    co_return key;
}

QCoro::Task<QStringList> AesGcmVaultCipher::wordPrints(const SecretBytes &vaultKey, QStringList words)
{
    co_return wordPrintsNow(vaultKey.view(), words);
}

} // namespace vt
