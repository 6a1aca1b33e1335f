// bcrypt-pbkdf proven on OpenSSH's encrypted fixture (tests/vectors/ssh/ed25519_1_pw, see its
// README): the key it derives from the fixture's passphrase and salt opens the private section,
// whose two check numbers agree and which holds the public key of ed25519_1.pub.
#include "data/ssh/bcrypt_pbkdf.h"

#include "data/ssh/openssh_key_text.h"

#include <QFile>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <stdexcept>

namespace vt::bcrypt_pbkdf_test {
namespace {

// Looks below VT_TEST_SOURCE_DIR, or below the working directory when that is unset. It throws on
// a missing file because the ASSERT macros need a function that returns void.
QByteArray vectorBytes(const char *name)
{
    const char *root = std::getenv("VT_TEST_SOURCE_DIR");
    QFile file(QString::fromUtf8(root ? root : ".") + QStringLiteral("/tests/vectors/ssh/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("missing vector ") + name);
    return file.readAll();
}

// Expects a 32-byte key and a 16-byte counter. CTR mode turns the cipher into a byte stream
// without padding, so the output is as long as the input and no final block has to be collected.
QByteArray aes256Ctr(QByteArrayView data, QByteArrayView key, QByteArrayView counter)
{
    QByteArray out(data.size(), '\0');
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int written = 0;
    EVP_DecryptInit_ex2(ctx, EVP_aes_256_ctr(), reinterpret_cast<const unsigned char *>(key.data()),
                        reinterpret_cast<const unsigned char *>(counter.data()), nullptr);
    EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &written,
                      reinterpret_cast<const unsigned char *>(data.data()), int(data.size()));
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

TEST(BcryptPbkdf, DerivesTheKeyOfOpenSshsEncryptedFixture)
{
    const QByteArray text = vectorBytes("ed25519_1_pw");
    const std::optional<KeyBlock> block = firstKeyBlock(text);
    ASSERT_TRUE(block);
    const std::optional<OpenSshContainer> container = readOpenSshContainer(block->body);
    ASSERT_TRUE(container);
    ASSERT_EQ(container->cipher, "aes256-ctr");
    ASSERT_EQ(container->kdf, "bcrypt");
    const std::optional<BcryptOptions> options = readBcryptOptions(container->kdfOptions);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->rounds, 16u);
    EXPECT_EQ(options->salt.size(), 16);

    // A .pub line reads "type base64 comment", so the field at index 1 is the key blob.
    const QByteArray publicBlob = QByteArray::fromBase64(vectorBytes("ed25519_1.pub").split(' ').at(1));
    ASSERT_EQ(container->publicKeys.size(), 1);
    EXPECT_EQ(container->publicKeys[0], publicBlob);

    const QByteArray passphrase = vectorBytes("pw").trimmed();
    // The wrong passphrase runs through the same steps, showing that the agreeing check numbers
    // depend on the right key.
    for (const QByteArray &tried : {passphrase, QByteArray("mekmitasdigoaT")}) {
        SCOPED_TRACE(tried.toStdString());
        // The 48 bytes are split as 32 for the AES-256 key and 16 for the starting counter, so
        // both come from one derivation.
        const SecretBytes derived = bcryptPbkdf(tried, options->salt, options->rounds, 48);
        const QByteArray plain =
            aes256Ctr(container->privateSection, derived.view().first(32), derived.view().sliced(32));
        SshWireReader section(plain);
        const std::optional<std::uint32_t> check1 = section.u32();
        const std::optional<std::uint32_t> check2 = section.u32();
        ASSERT_TRUE(check1 && check2);
        if (tried != passphrase) {
            // Passphrase, salt and rounds are fixed, so this result is the same on every run and
            // cannot fail by chance.
            EXPECT_NE(*check1, *check2);
            continue;
        }
        EXPECT_EQ(*check1, *check2);
        EXPECT_EQ(section.string(), QByteArrayView("ssh-ed25519"));
        const std::optional<QByteArrayView> pub = section.string();
        ASSERT_TRUE(pub);
        // Rebuilds the public blob from its parts: a 4-byte length of 11, the 11 letters of the
        // type and a 4-byte length of 32 make 19 bytes. The size is given explicitly because the
        // literal contains zero bytes.
        EXPECT_EQ(QByteArrayView("\0\0\0\x0bssh-ed25519\0\0\0\x20", 19).toByteArray() + pub->toByteArray(), publicBlob);
        const std::optional<QByteArrayView> pair = section.string();
        // The private field holds the 32-byte seed followed by the 32-byte public key, so its
        // second half must equal pub.
        ASSERT_TRUE(pair && pair->size() == 64);
        EXPECT_EQ(pair->sliced(32), *pub);
        EXPECT_EQ(section.string(), QByteArrayView("ED25519 test key #1"));
    }
}

TEST(BcryptPbkdf, RefusesWhatItCannotDerive)
{
    // One input is out of range in each call: empty passphrase, empty salt, zero rounds, zero
    // length, then a length of 1025.
    EXPECT_THROW(bcryptPbkdf("", "salt", 1, 32), std::invalid_argument);
    EXPECT_THROW(bcryptPbkdf("pw", "", 1, 32), std::invalid_argument);
    EXPECT_THROW(bcryptPbkdf("pw", "salt", 0, 32), std::invalid_argument);
    EXPECT_THROW(bcryptPbkdf("pw", "salt", 1, 0), std::invalid_argument);
    EXPECT_THROW(bcryptPbkdf("pw", "salt", 1, 1025), std::invalid_argument);
    // Each length is its own interleaving, not a prefix of a longer one.
    EXPECT_NE(bcryptPbkdf("pw", "salt", 1, 48).view().first(32), bcryptPbkdf("pw", "salt", 1, 32).view());
}

} // namespace
} // namespace vt::bcrypt_pbkdf_test
