// The key tool against OpenSSH's own fixtures (tests/vectors/ssh, see its README) and against keys
// that the real ssh-keygen and openssl make and read in the test.
#include "data/ssh/open_ssh_key_tool.h"

#include "data/ssh/openssh_key_text.h"
#include "support/async.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace vt {

void PrintTo(const ParsedKey &key, std::ostream *os)
{
    *os << key.type.toStdString() << " | " << key.publicKey.toStdString();
}

namespace open_ssh_key_tool_test {
namespace {

QString vectorFile(const QString &name)
{
    const char *root = std::getenv("VT_TEST_SOURCE_DIR");
    return QString::fromUtf8(root ? root : ".") + QStringLiteral("/tests/vectors/ssh/") + name;
}

QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return QString::fromUtf8(file.readAll());
}

QString vector(const char *name)
{
    return readText(vectorFile(QString::fromLatin1(name)));
}

// "type base64" of a public line, without its comment.
QString typeAndKey(const QString &line)
{
    const QStringList parts = line.trimmed().split(QLatin1Char(' '));
    return parts.size() < 2 ? QString() : parts[0] + QLatin1Char(' ') + parts[1];
}

KeyProblem problemOf(const SshKeyTool &tool, const QString &pem, const std::optional<QString> &passphrase)
{
    try {
        (void)tool.parse(pem, QStringLiteral("c"), passphrase);
    } catch (const KeyReadError &e) {
        return e.problem();
    }
    ADD_FAILURE() << "parsed";
    return KeyProblem::unsupported;
}

// Runs a real OpenSSH or OpenSSL tool; its standard output, trimmed.
QString run(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted() || !p.waitForFinished(60000))
        throw std::runtime_error(program.toStdString() + " did not run");
    if (exitCode)
        *exitCode = p.exitCode();
    else if (p.exitCode() != 0)
        throw std::runtime_error(program.toStdString() + " failed: " + p.readAllStandardError().toStdString());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

class KeyFiles
{
public:
    // Writes `text` as a private key file (mode 0600, as ssh-keygen wants it).
    QString write(const QString &name, const QString &text)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
            throw std::runtime_error("cannot write " + path.toStdString());
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

const OpenSshKeyTool tool;
const QString kPw = QStringLiteral("mekmitasdigoat");

TEST(OpenSshKeyTool, ReadsOpenSshFixturesInEveryFormat)
{
    const struct {
        const char *file;
        const char *pub;
        const char *type;
    } cases[] = {
        {"rsa_1", "rsa_1.pub", "rsa"},
        {"rsa_n", "rsa_1.pub", "rsa"},
        {"ecdsa_1", "ecdsa_1.pub", "ecdsa"},
        {"ecdsa_n", "ecdsa_1.pub", "ecdsa"},
        {"ed25519_1", "ed25519_1.pub", "ed25519"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QString pem = vector(c.file);
        EXPECT_FALSE(tool.isEncrypted(pem));
        const ParsedKey key = tool.parse(pem, QStringLiteral("  my key "));
        EXPECT_EQ(key.type, QLatin1String(c.type));
        EXPECT_EQ(key.publicKey, typeAndKey(vector(c.pub)) + QStringLiteral(" my key"));
    }
    EXPECT_EQ(vector("pw").trimmed(), kPw);
}

TEST(OpenSshKeyTool, EncryptedFixtureNeedsItsPassphrase)
{
    const QString pem = vector("ed25519_1_pw");
    EXPECT_TRUE(tool.isEncrypted(pem));
    EXPECT_EQ(problemOf(tool, pem, std::nullopt), KeyProblem::needsPassphrase);
    EXPECT_EQ(problemOf(tool, pem, QString()), KeyProblem::needsPassphrase);
    EXPECT_EQ(problemOf(tool, pem, QStringLiteral("x")), KeyProblem::wrongPassphrase);
    EXPECT_EQ(tool.parse(pem, QStringLiteral("ED25519 test key #1"), kPw),
                         (ParsedKey{QStringLiteral("ed25519"), vector("ed25519_1.pub").trimmed()}));
    // Pasted with blank lines, blanks and CR LF line ends around and inside.
    QString pasted = QStringLiteral("\n\n  ") + pem;
    pasted.replace(QLatin1Char('\n'), QStringLiteral("\r\n")).append(QStringLiteral(" \r\n\r\n"));
    EXPECT_TRUE(tool.isEncrypted(pasted));
    EXPECT_EQ(tool.parse(pasted, QString(), kPw).publicKey, typeAndKey(vector("ed25519_1.pub")));
}

TEST(OpenSshKeyTool, KeysOfSshKeygenAndOpensslReadAsSshKeygenReadsThem)
{
    KeyFiles files;
    const QString keygen = QStringLiteral("ssh-keygen");
    const QString openssl = QStringLiteral("openssl");
    // ssh-keygen wants five characters at least for a PEM file's passphrase.
    run(keygen, {"-q", "-t", "rsa", "-b", "2048", "-m", "PEM", "-N", "pw-pw", "-C", "", "-f", files.path("rsa_pem")});
    run(openssl, {"genrsa", "-aes128", "-traditional", "-passout", "pass:pw", "-out", files.path("rsa_ossl"), "2048"});
    run(openssl, {"ecparam", "-name", "secp521r1", "-genkey", "-noout", "-out", files.path("ec521")});
    run(openssl, {"ec", "-in", files.path("ec521"), "-aes256", "-passout", "pass:pw", "-out", files.path("ec521_pw")});
    run(keygen, {"-q", "-t", "ecdsa", "-b", "384", "-m", "PEM", "-N", "", "-C", "", "-f", files.path("ec384")});
    run(keygen, {"-q", "-t", "ed25519", "-a", "8", "-N", "pw", "-C", "", "-f", files.path("ed_pw")});
    run(keygen, {"-q", "-t", "ecdsa", "-N", "pw", "-Z", "aes128-cbc", "-C", "", "-f", files.path("ec_cbc")});
    const struct {
        const char *file;
        const char *type;
        bool encrypted;
        const char *passphrase = "pw";
    } cases[] = {
        {"rsa_pem", "rsa", true, "pw-pw"}, {"rsa_ossl", "rsa", true},  {"ec521_pw", "ecdsa", true},
        {"ec384", "ecdsa", false},         {"ed_pw", "ed25519", true}, {"ec_cbc", "ecdsa", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = files.path(QString::fromLatin1(c.file));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        const QString pem = readText(path);
        const QString passphrase = QString::fromLatin1(c.passphrase);
        const QString expected = typeAndKey(run(keygen, {"-y", "-P", passphrase, "-f", path}));
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(tool.isEncrypted(pem), c.encrypted);
        EXPECT_EQ(tool.parse(pem, QString(), passphrase), (ParsedKey{QLatin1String(c.type), expected}));
        if (c.encrypted) {
            EXPECT_EQ(problemOf(tool, pem, QStringLiteral("wrong")), KeyProblem::wrongPassphrase);
        }
    }
}

TEST(OpenSshKeyTool, OtherFormatsAndAlgorithmsAreUnsupported)
{
    KeyFiles files;
    const QString openssl = QStringLiteral("openssl");
    const QString pkcs8 = run(openssl, {"genpkey", "-algorithm", "ed25519"});
    const QString pkcs8Encrypted = run(openssl, {"genpkey", "-algorithm", "rsa", "-pkeyopt", "rsa_keygen_bits:1024",
                                                 "-aes-128-cbc", "-pass", "pass:pw"});
    const QString des3 = run(openssl, {"genrsa", "-des3", "-traditional", "-passout", "pass:pw", "1024"});
    const QString k1 = run(openssl, {"ecparam", "-name", "secp256k1", "-genkey", "-noout"});
    run(QStringLiteral("ssh-keygen"),
                       {"-q", "-t", "ed25519", "-N", "pw", "-Z", "aes256-gcm@openssh.com", "-f", files.path("gcm")});
    const QString gcm = readText(files.path("gcm"));
    run(QStringLiteral("ssh-keygen"), {"-q", "-t", "dsa", "-N", "", "-f", files.path("dsa")});
    const QString dsa = readText(files.path("dsa"));
    run(QStringLiteral("ssh-keygen"), {"-q", "-t", "dsa", "-N", "pw", "-f", files.path("dsa_pw")});
    const QString dsaEncrypted = readText(files.path("dsa_pw"));
    const QString certificate = run(openssl, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                                              "-nodes", "-keyout", "/dev/null", "-subj", "/CN=t", "-days", "1"});
    QString cut = vector("ed25519_1");
    cut.remove(cut.indexOf(QLatin1String("-----END")), 40);
    QString damaged = vector("rsa_1");
    damaged[100] = QLatin1Char('*');

    const struct {
        const char *name;
        QString pem;
        bool encrypted;
        KeyProblem withPassphrase;
    } cases[] = {
        {"PKCS#8", pkcs8, false, KeyProblem::unsupported},
        {"encrypted PKCS#8", pkcs8Encrypted, false, KeyProblem::unsupported},
        {"public key line", vector("ed25519_1.pub"), false, KeyProblem::unsupported},
        {"empty", QString(), false, KeyProblem::unsupported},
        {"not a key", QStringLiteral("hello"), false, KeyProblem::unsupported},
         {"without its end line", cut, false, KeyProblem::unsupported},
         {"broken base64", damaged, false, KeyProblem::unsupported},
         {"an EC curve that SSH does not use", k1, false, KeyProblem::unsupported},
         {"DSA", dsa, false, KeyProblem::unsupported},
        {"DSA with its passphrase", dsaEncrypted, true, KeyProblem::unsupported},
         // Encrypted, but with a cipher that is not read: a passphrase does not help.
         {"Triple-DES PEM", des3, true, KeyProblem::unsupported},
         {"AES-GCM container", gcm, true, KeyProblem::unsupported},
        };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tool.isEncrypted(c.pem), c.encrypted);
        EXPECT_EQ(problemOf(tool, c.pem, std::nullopt),
                  c.encrypted ? KeyProblem::needsPassphrase : KeyProblem::unsupported);
        EXPECT_EQ(problemOf(tool, c.pem, QStringLiteral("pw")), c.withPassphrase);
    }
    // A block of another label before the key is passed over.
    EXPECT_EQ(tool.parse(certificate + QLatin1Char('\n') + vector("ecdsa_1"), QString()).publicKey,
              typeAndKey(vector("ecdsa_1.pub")));
}

TEST(OpenSshKeyTool, GeneratedKeysReadBackHereAndInOpenSsh)
{
    KeyFiles files;
    const GeneratedKey plain = test::await(tool.generateEd25519(QStringLiteral("c")));
    const GeneratedKey locked = test::await(tool.generateEd25519(QStringLiteral("c"), QStringLiteral("pw")));
    EXPECT_NE(typeAndKey(plain.publicKey), typeAndKey(locked.publicKey));

    for (const GeneratedKey *key : {&plain, &locked}) {
        const bool encrypted = key == &locked;
        SCOPED_TRACE(encrypted ? "with passphrase" : "without");
        EXPECT_TRUE(key->publicKey.startsWith(QLatin1String("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAI")));
        EXPECT_TRUE(key->publicKey.endsWith(QLatin1String(" c")));
        const QStringList lines = key->privateKey.split(QLatin1Char('\n'));
        ASSERT_GE(lines.size(), 4);
        EXPECT_EQ(lines.first(), QLatin1String("-----BEGIN OPENSSH PRIVATE KEY-----"));
        EXPECT_EQ(lines[lines.size() - 2], QLatin1String("-----END OPENSSH PRIVATE KEY-----"));
        EXPECT_TRUE(lines.last().isEmpty()); // every line ends in a line feed
        for (qsizetype i = 1; i < lines.size() - 3; ++i)
            EXPECT_EQ(lines[i].size(), 70);

        EXPECT_EQ(tool.isEncrypted(key->privateKey), encrypted);
        const std::optional<QString> passphrase = encrypted ? std::optional(QStringLiteral("pw")) : std::nullopt;
        EXPECT_EQ(tool.parse(key->privateKey, QStringLiteral("c"), passphrase),
                             (ParsedKey{QStringLiteral("ed25519"), key->publicKey}));
        // OpenSSH reads it with the same passphrase (and the comment written inside).
        const QString path =
            files.write(encrypted ? QStringLiteral("locked") : QStringLiteral("plain"), key->privateKey);
        EXPECT_EQ(run(QStringLiteral("ssh-keygen"), {"-y", "-P", passphrase.value_or(QString()), "-f", path}),
                      key->publicKey);
    }

    // The passphrase is stretched with 24 bcrypt rounds over a 16-byte salt for AES-256-CTR.
    int refused = 0;
    run(QStringLiteral("ssh-keygen"), {"-y", "-P", "x", "-f", files.path(QStringLiteral("locked"))}, &refused);
    EXPECT_NE(refused, 0);
    EXPECT_EQ(problemOf(tool, locked.privateKey, std::nullopt), KeyProblem::needsPassphrase);
    EXPECT_EQ(problemOf(tool, locked.privateKey, QStringLiteral("x")), KeyProblem::wrongPassphrase);
    const std::optional<KeyBlock> block = firstKeyBlock(locked.privateKey.toLatin1());
    ASSERT_TRUE(block);
    const std::optional<OpenSshContainer> container = readOpenSshContainer(block->body);
    ASSERT_TRUE(container);
    EXPECT_EQ(container->cipher, "aes256-ctr");
    EXPECT_EQ(container->kdf, "bcrypt");
    const std::optional<BcryptOptions> options = readBcryptOptions(container->kdfOptions);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->rounds, 24u);
    EXPECT_EQ(options->salt.size(), 16);

    // An empty passphrase is none; a comment of blanks leaves the line at two parts.
    const GeneratedKey open = test::await(tool.generateEd25519(QStringLiteral("   "), QString()));
    EXPECT_FALSE(tool.isEncrypted(open.privateKey));
    EXPECT_EQ(open.publicKey.split(QLatin1Char(' ')).size(), 2) << open.publicKey.toStdString();
    EXPECT_EQ(tool.parse(open.privateKey, QString()).publicKey, open.publicKey);
}

} // namespace
} // namespace open_ssh_key_tool_test
} // namespace vt
