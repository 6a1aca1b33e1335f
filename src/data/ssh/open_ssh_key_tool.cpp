#include "data/ssh/open_ssh_key_tool.h"

#include "data/ssh/bcrypt_pbkdf.h"
#include "data/ssh/openssh_key_text.h"
#include "data/ssh/ssh_key_import.h"
#include "domain/async/off_thread.h"
#include "domain/models/secret_bytes.h"
#include "domain/ports/secure_random.h"

#include <libssh/libssh.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vt {
namespace {

constexpr QByteArrayView kEd25519 = "ssh-ed25519";
constexpr qsizetype kSeedSize = 32;
constexpr qsizetype kSaltSize = 16;
constexpr qsizetype kAesKeySize = 32;
constexpr qsizetype kAesBlock = 16;

// The ciphers an OpenSSH container and a PEM encryption header may name to be read (OpenSSH's
// AES-GCM ciphers are not among them).
constexpr QByteArrayView kContainerCiphers[] = {"aes128-ctr", "aes192-ctr", "aes256-ctr",
                                                "aes128-cbc", "aes192-cbc", "aes256-cbc"};
// The key types that are read, as an OpenSSH container names them.
constexpr QByteArrayView kContainerKeyTypes[] = {"ssh-ed25519", "ssh-rsa", "ecdsa-sha2-nistp256", "ecdsa-sha2-nistp384",
                                                 "ecdsa-sha2-nistp521"};
constexpr QByteArrayView kPemCiphers[] = {"AES-128-CBC", "AES-192-CBC", "AES-256-CBC",
                                          "AES-128-CTR", "AES-192-CTR", "AES-256-CTR"};

template<auto Free>
struct FreeWith {
    template<typename T>
    void operator()(T *p) const
    {
        Free(p);
    }
};
using SshCharPtr = std::unique_ptr<char, FreeWith<ssh_string_free_char>>;
using Ed25519Pkey = std::unique_ptr<EVP_PKEY, FreeWith<EVP_PKEY_free>>;
using AesContext = std::unique_ptr<EVP_CIPHER_CTX, FreeWith<EVP_CIPHER_CTX_free>>;

// Wipes the buffers it watches when the scope ends, however it ends.
class Wiping
{
public:
    explicit Wiping(std::initializer_list<QByteArray *> buffers)
        : m_buffers(buffers)
    {
    }
    ~Wiping()
    {
        for (QByteArray *b : m_buffers)
            wipeSecret(*b);
    }
    Wiping(const Wiping &) = delete;
    Wiping &operator=(const Wiping &) = delete;

private:
    std::vector<QByteArray *> m_buffers;
};

bool isOneOf(QByteArrayView name, const auto &names)
{
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// A private section that opens to one key of a type that is read: its two check numbers agree and
// the key's type is one of those above. libssh is handed no other: it leaks what it read of a key of
// another type.
bool holdsReadKey(QByteArrayView section)
{
    SshWireReader reader(section);
    const std::optional<std::uint32_t> check1 = reader.u32();
    const std::optional<std::uint32_t> check2 = reader.u32();
    const std::optional<QByteArrayView> type = reader.string();
    return type && *check1 == *check2 && isOneOf(*type, kContainerKeyTypes);
}

// Whether the block is in a form this tool reads.
bool isReadable(const KeyBlock &block)
{
    if (block.label != KeyLabel::openSsh) {
        const std::optional<QByteArray> dekInfo = block.header("DEK-Info");
        return !dekInfo || isOneOf(dekInfo->left(dekInfo->indexOf(',')).toUpper(), kPemCiphers);
    }
    const std::optional<OpenSshContainer> container = readOpenSshContainer(block.body);
    if (!container || container->publicKeys.size() != 1)
        return false;
    if (container->cipher == "none")
        return container->kdf == "none" && container->kdfOptions.isEmpty() && holdsReadKey(container->privateSection);
    if (!isOneOf(container->cipher, kContainerCiphers) || container->kdf != "bcrypt"
        || container->privateSection.size() % kAesBlock != 0)
        return false;
    const std::optional<BcryptOptions> options = readBcryptOptions(container->kdfOptions);
    return options && !options->salt.isEmpty() && options->rounds >= 1
           && options->rounds <= OpenSshKeyTool::maxReadRounds;
}

bool isReadType(enum ssh_keytypes_e type)
{
    switch (type) {
    case SSH_KEYTYPE_ED25519:
    case SSH_KEYTYPE_RSA:
    case SSH_KEYTYPE_ECDSA_P256:
    case SSH_KEYTYPE_ECDSA_P384:
    case SSH_KEYTYPE_ECDSA_P521:
        return true;
    default:
        return false;
    }
}

// The Ed25519 public key of a 32-byte seed.
QByteArray ed25519PublicKey(const SecretBytes &seed)
{
    Ed25519Pkey pkey(EVP_PKEY_new_raw_private_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(seed.data()), std::size_t(seed.size())));
    QByteArray pub(32, '\0');
    std::size_t size = std::size_t(pub.size());
    if (!pkey || EVP_PKEY_get_raw_public_key(pkey.get(), reinterpret_cast<unsigned char *>(pub.data()), &size) != 1
        || size != std::size_t(pub.size()))
        throw std::runtime_error("key tool: Ed25519 key could not be made");
    return pub;
}

// AES by OpenSSL's name for it ("AES-256-CTR"), in place; without padding, since an OpenSSH private
// section is whole blocks.
void aesInPlace(QByteArray &data, const QByteArray &cipherName, QByteArrayView key, QByteArrayView iv, bool encrypt)
{
    AesContext ctx(EVP_CIPHER_CTX_new());
    const EVP_CIPHER *cipher = EVP_get_cipherbyname(cipherName.constData());
    auto *bytes = reinterpret_cast<unsigned char *>(data.data());
    int written = 0;
    if (!ctx || !cipher
        || EVP_CipherInit_ex2(ctx.get(), cipher, reinterpret_cast<const unsigned char *>(key.data()),
                              reinterpret_cast<const unsigned char *>(iv.data()), encrypt ? 1 : 0, nullptr)
               != 1
        || EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1
        || EVP_CipherUpdate(ctx.get(), bytes, &written, bytes, int(data.size())) != 1 || written != data.size())
        throw std::runtime_error("key tool: AES failed");
}

// An encrypted OpenSSH container (as `isReadable` accepts it) opened with the passphrase and written
// again as a plain one. libssh's own opening never runs: it crashes on a container that names
// AES-GCM, leaks on a key of another type inside, and cannot tell a wrong passphrase from a
// damaged key.
QByteArray openedContainer(QByteArrayView body, QByteArrayView passphrase)
{
    const OpenSshContainer sealed = *readOpenSshContainer(body);
    const BcryptOptions options = *readBcryptOptions(sealed.kdfOptions);
    const qsizetype keySize = sealed.cipher.sliced(3, 3).toInt() / 8;
    const SecretBytes derived = bcryptPbkdf(passphrase, options.salt, options.rounds, keySize + kAesBlock);
    QByteArray section = sealed.privateSection.toByteArray();
    QByteArray container;
    Wiping wiping{&section, &container};
    // "aes128-ctr" is OpenSSL's "AES-128-CTR".
    const QByteArray cipherName =
        "AES-" + sealed.cipher.sliced(3, 3).toByteArray() + '-' + sealed.cipher.sliced(7).toByteArray().toUpper();
    aesInPlace(section, cipherName, derived.view().first(keySize), derived.view().sliced(keySize), false);
    SshWireReader checks(section);
    const std::optional<std::uint32_t> check1 = checks.u32();
    const std::optional<std::uint32_t> check2 = checks.u32();
    if (check2 && *check1 != *check2)
        throw KeyReadError(KeyProblem::wrongPassphrase);
    if (!holdsReadKey(section))
        throw KeyReadError(KeyProblem::unsupported);
    container = writeOpenSshContainer(OpenSshContainer{"none", "none", {}, sealed.publicKeys, section});
    return armourOpenSsh(container);
}

} // namespace

QCoro::Task<GeneratedKey> OpenSshKeyTool::generateEd25519(QString comment, std::optional<QString> passphrase) const
{
    auto work = [comment, passphrase] { return makeEd25519(comment, passphrase); };
    auto making = runOffThread(std::move(work));
    GeneratedKey key = co_await making;
    co_return key;
}

GeneratedKey OpenSshKeyTool::makeEd25519(const QString &comment, const std::optional<QString> &passphrase)
{
    SecretBytes seed(kSeedSize);
    fillSecureRandom(seed.data(), std::size_t(seed.size()));
    const QByteArray pub = ed25519PublicKey(seed);

    SshWireWriter publicBlob;
    publicBlob.string(kEd25519);
    publicBlob.string(pub);

    const bool encrypted = passphrase && !passphrase->isEmpty();
    QByteArray pair;
    QByteArray pass = encrypted ? passphrase->toUtf8() : QByteArray();
    SshWireWriter section;
    OpenSshContainer out{"none", "none", {}, {publicBlob.bytes()}, {}};
    QByteArray kdfOptions;
    QByteArray container;
    QByteArray armoured;
    Wiping wiping{&pair, &pass, &section.bytes(), &container, &armoured};

    pair.append(seed.view());
    pair.append(pub);
    std::uint32_t check = 0;
    fillSecureRandom(&check, sizeof check);
    section.u32(check);
    section.u32(check);
    section.string(kEd25519);
    section.string(pub);
    section.string(pair);
    section.string(comment.toUtf8());
    const qsizetype block = encrypted ? kAesBlock : 8;
    for (char pad = 1; section.bytes().size() % block != 0; ++pad)
        section.raw(QByteArrayView(&pad, 1));

    if (encrypted) {
        const BcryptOptions options{secureRandomBytes(kSaltSize), newKeyRounds};
        const SecretBytes derived = bcryptPbkdf(pass, options.salt, options.rounds, kAesKeySize + kAesBlock);
        aesInPlace(section.bytes(), "AES-256-CTR", derived.view().first(kAesKeySize),
                   derived.view().sliced(kAesKeySize), true);
        out.cipher = "aes256-ctr";
        out.kdf = "bcrypt";
        kdfOptions = writeBcryptOptions(options);
        out.kdfOptions = kdfOptions;
    }
    out.privateSection = section.bytes();
    container = writeOpenSshContainer(out);
    armoured = armourOpenSsh(container);
    return GeneratedKey{QString::fromLatin1(armoured),
                        sshPublicLine(QString::fromLatin1(kEd25519), publicBlob.bytes(), comment)};
}

OwnedSshKey importPrivateKey(const QString &pem, const std::optional<QString> &passphrase)
{
    // Blank lines and blanks around the text are passed over by the block reader.
    QByteArray text = pem.toUtf8();
    std::optional<KeyBlock> block = firstKeyBlock(text);
    KeyBlock none;
    KeyBlock &found = block ? *block : none;
    QByteArray armoured;
    const bool given = passphrase && !passphrase->isEmpty();
    // libssh is never handed a null passphrase: OpenSSL would then ask on the terminal.
    QByteArray pass = given ? passphrase->toUtf8() : QByteArray("");
    Wiping wiping{&text, &found.body, &armoured, &pass};

    const bool encrypted = block && found.isEncrypted();
    if (encrypted && !given)
        throw KeyReadError(KeyProblem::needsPassphrase);
    if (!block || !isReadable(found))
        throw KeyReadError(KeyProblem::unsupported);
    const bool sealedContainer = found.label == KeyLabel::openSsh && encrypted;
    armoured = sealedContainer ? openedContainer(found.body, pass) : found.armoured();

    ssh_key imported = nullptr;
    const int rc = ssh_pki_import_privkey_base64(armoured.constData(), pass.constData(), nullptr, nullptr, &imported);
    OwnedSshKey key(imported);
    // A refused key leaves OpenSSL's reasons queued on this thread; later errors must not read them.
    ERR_clear_error();
    if (rc != SSH_OK || !key) {
        const bool passphraseFailed = given && encrypted && !sealedContainer;
        throw KeyReadError(passphraseFailed ? KeyProblem::wrongPassphrase : KeyProblem::unsupported);
    }
    if (!isReadType(ssh_key_type(key.get())))
        throw KeyReadError(KeyProblem::unsupported);
    return key;
}

void SshKeyFree::operator()(ssh_key_struct *key) const
{
    ssh_key_free(key);
}

ParsedKey OpenSshKeyTool::parse(const QString &pem, const QString &comment,
                                const std::optional<QString> &passphrase) const
{
    const OwnedSshKey key = importPrivateKey(pem, passphrase);
    const enum ssh_keytypes_e type = ssh_key_type(key.get());
    char *base64 = nullptr;
    if (ssh_pki_export_pubkey_base64(key.get(), &base64) != SSH_OK)
        throw KeyReadError(KeyProblem::unsupported);
    const SshCharPtr publicBase64(base64);
    const QString typeName = QString::fromLatin1(ssh_key_type_to_char(type));
    return ParsedKey{sshKeyTypeOf(typeName),
                     sshPublicLine(typeName, QByteArray::fromBase64(publicBase64.get()), comment)};
}

bool OpenSshKeyTool::isEncrypted(const QString &pem) const
{
    QByteArray text = pem.toUtf8();
    std::optional<KeyBlock> block = firstKeyBlock(text);
    wipeSecret(text);
    if (!block)
        return false;
    const bool encrypted = block->isEncrypted();
    wipeSecret(block->body);
    return encrypted;
}

} // namespace vt
