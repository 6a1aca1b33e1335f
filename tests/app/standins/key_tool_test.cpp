#include "app/standins/host_books.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vt::key_tool_test {
namespace {

// A private key made by ssh-keygen in the given format, with or without a passphrase.
QString keygen(const QTemporaryDir &dir, const QString &name, const QStringList &type, const QString &passphrase)
{
    const QString path = dir.filePath(name);
    QProcess p;
    p.start(QStringLiteral("ssh-keygen"),
        type + QStringList{QStringLiteral("-q"), QStringLiteral("-N"), passphrase, QStringLiteral("-f"), path});
    EXPECT_TRUE(p.waitForFinished(30'000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

TEST(OpenSshKeyTool, TellsEncryptedKeysFromOpenOnesAndUnreadableText)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList ed25519{QStringLiteral("-t"), QStringLiteral("ed25519")};
    const QStringList pemRsa{
        QStringLiteral("-t"),   QStringLiteral("rsa"), QStringLiteral("-b"),
                                                                      QStringLiteral("2048"), QStringLiteral("-m"),  QStringLiteral("PEM")};
    struct Case {
        const char *name;
        QString key;
        bool encrypted;
    };
    const Case cases[] = {
        {"openssh", keygen(dir, QStringLiteral("a"), ed25519, QString()), false},
         {"openssh with passphrase",
          QStringLiteral("\n  ") + keygen(dir, QStringLiteral("b"), ed25519, QStringLiteral("secret-pw")), true},
              {"pem rsa", keygen(dir, QStringLiteral("c"), pemRsa, QString()), false},
               {"pem rsa with passphrase", keygen(dir, QStringLiteral("d"), pemRsa, QStringLiteral("secret-pw")), true},
                {"openssh body not base64",
                 QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----\n%%%\n-----END OPENSSH PRIVATE KEY-----"), false},
                 {"not a key", QStringLiteral("hello"), false},
                };
    const OpenSshKeyTool tool;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tool.isEncrypted(c.key), c.encrypted);
    }
}

} // namespace
} // namespace vt::key_tool_test
