// Known-answer tests of the cipher's primitives against public vectors: Wycheproof (C2SP/wycheproof,
// testvectors_v1/, Apache-2.0) and RFC 5869 Appendix A.1. The files are copied verbatim into
// tests/vectors/crypto/, whose README names the snapshot.
#include "data/crypto/aes_gcm_vault_cipher.h"
#include "domain/models/json.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>

namespace vt {
namespace {

// The path is built under VT_TEST_SOURCE_DIR, or under the working directory when that variable is
// unset. A file that cannot be opened throws, so a test can't pass by looping over no vectors.
Json loadVectors(const char *name)
{
    const char *root = std::getenv("VT_TEST_SOURCE_DIR");
    const QString path =
        QString::fromUtf8(root ? root : ".") + QStringLiteral("/tests/vectors/crypto/") + QString::fromLatin1(name);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing vector file " + path.toStdString());
    return Json::parse(file.readAll().toStdString());
}

// fromHex skips characters that are not hex digits instead of failing, and an empty string gives
// an empty array, which is how vectors without a message, salt or associated data arrive.
QByteArray hex(const Json &value)
{
    return QByteArray::fromHex(QByteArray::fromStdString(value.get<std::string>()));
}

// Label for SCOPED_TRACE: a failure deep inside the loops then names the vector file and the tcId
// to look up there.
std::string caseName(const char *file, const Json &test)
{
    return std::string(file) + " tcId " + std::to_string(test.at("tcId").get<int>()) + ": "
           + test.at("comment").get<std::string>();
}

TEST(CryptoVectors, WycheproofAesGcm256With96BitNonce)
{
    // The cipher is configured for 32-byte keys and 12-byte nonces: those groups are its domain.
    const Json doc = loadVectors("aes_gcm_test.json");
    AesGcmVaultCipher cipher;
    int valid = 0;
    int refused = 0;
    for (const Json &group : doc.at("testGroups")) {
        // The vector files give sizes in bits: 256 is a 32-byte key, 96 a 12-byte nonce and 128 a
        // 16-byte tag.
        const bool ours = group.at("keySize") == 256 && group.at("ivSize") == 96 && group.at("tagSize") == 128;
        for (const Json &test : group.at("tests")) {
            SCOPED_TRACE(caseName("aes_gcm_test.json", test));
            const QByteArray key = hex(test.at("key"));
            const QByteArray iv = hex(test.at("iv"));
            const QByteArray aad = hex(test.at("aad"));
            const QByteArray msg = hex(test.at("msg"));
            // The cipher takes and returns the tag appended to the ciphertext, while the vectors
            // keep the two apart, so they are joined once here for both directions.
            const QByteArray sealed = hex(test.at("ct")) + hex(test.at("tag"));
            if (!ours) {
                // Other key or nonce sizes are not this cipher's: refused as an error, never used.
                if (key.size() != 32 || iv.size() != 12) {
                    // Groups that differ only in tag size have a fitting key and nonce, so they
                    // are skipped without expecting a throw.
                    EXPECT_THROW(std::ignore = cipher.gcmDecrypt(key, iv, sealed, aad), CipherError);
                }
                continue;
            }
            // Two kinds of refusal are kept apart: wrong key or nonce sizes throw CipherError,
            // while input of the right sizes that fails authentication returns an empty optional.
            const std::optional<QByteArray> opened = cipher.gcmDecrypt(key, iv, sealed, aad);
            if (test.at("result") == "valid") {
                ++valid;
                EXPECT_EQ(cipher.gcmEncrypt(key, iv, msg, aad).toHex(), sealed.toHex());
                // ASSERT, not EXPECT, because the next line dereferences the optional. It ends the
                // whole test, not just this vector.
                ASSERT_TRUE(opened.has_value());
                EXPECT_EQ(opened->toHex(), msg.toHex());
            } else {
                ++refused;
                EXPECT_FALSE(opened.has_value());
            }
        }
    }
    // Fixes how many vectors passed the size filter. Without it, a filter that matched no group
    // would leave the test green.
    EXPECT_EQ(valid + refused, 66);
    EXPECT_GT(refused, 0);
}

TEST(CryptoVectors, WycheproofHkdfSha256)
{
    const Json doc = loadVectors("hkdf_sha256_test.json");
    AesGcmVaultCipher cipher;
    int count = 0;
    for (const Json &group : doc.at("testGroups")) {
        for (const Json &test : group.at("tests")) {
            SCOPED_TRACE(caseName("hkdf_sha256_test.json", test));
            ++count;
            const QByteArray ikm = hex(test.at("ikm"));
            const QByteArray salt = hex(test.at("salt"));
            const QByteArray info = hex(test.at("info"));
            // HKDF-SHA256 yields at most 255 blocks of 32 bytes, so 8160 bytes is the longest
            // valid size and 8161 must throw.
            const qsizetype size = test.at("size").get<qsizetype>();
            if (test.at("result") == "valid") {
                EXPECT_EQ(cipher.hkdf(ikm, salt, info, size).toHex(), hex(test.at("okm")).toHex());
            } else { // more than 255 blocks of output
                EXPECT_THROW(std::ignore = cipher.hkdf(ikm, salt, info, size), CipherError);
            }
        }
    }
    EXPECT_EQ(count, 86);
}

TEST(CryptoVectors, Rfc5869TestCase1)
{
    const Json doc = loadVectors("rfc_vectors.json");
    AesGcmVaultCipher cipher;
    for (const Json &test : doc.at("hkdf_sha256")) {
        SCOPED_TRACE(test.at("source").get<std::string>());
        // Mind the argument order: hkdf takes the input key first and the salt second, while hmac
        // below takes the salt first, as its key.
        EXPECT_EQ(cipher
                      .hkdf(hex(test.at("ikm")), hex(test.at("salt")), hex(test.at("info")),
                            test.at("length").get<qsizetype>())
                      .toHex(),
                  hex(test.at("okm")).toHex());
        // Extract alone is HMAC keyed with the salt.
        EXPECT_EQ(cipher.hmac(hex(test.at("salt")), hex(test.at("ikm"))).toHex(), hex(test.at("prk")).toHex());
    }
}

TEST(CryptoVectors, WycheproofHmacSha256)
{
    const Json doc = loadVectors("hmac_sha256_test.json");
    AesGcmVaultCipher cipher;
    int count = 0;
    for (const Json &group : doc.at("testGroups")) {
        // Bits to bytes: a tagSize of 128 keeps the first 16 bytes of the 32-byte digest, and 256
        // keeps all of it.
        const qsizetype tagBytes = group.at("tagSize").get<int>() / 8;
        for (const Json &test : group.at("tests")) {
            SCOPED_TRACE(caseName("hmac_sha256_test.json", test));
            ++count;
            const QByteArray mac = cipher.hmac(hex(test.at("key")), hex(test.at("msg"))).first(tagBytes);
            const bool matches = mac == hex(test.at("tag"));
            // One comparison serves both kinds of vector: a valid tag must match and any other
            // must differ.
            EXPECT_EQ(matches, test.at("result") == "valid");
        }
    }
    EXPECT_EQ(count, 174);
}

} // namespace
} // namespace vt
