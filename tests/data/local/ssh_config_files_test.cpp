/*
 * Reads an SSH config from a temporary home folder and checks the hosts, key texts and default
 * keys that come back. One reader object serves three reads: with no config on disk, with a full
 * tree of includes and keys, and with a config grown past its size bound. Since the object stays
 * the same, the later reads also show that changes on disk are picked up. The order of the steps
 * matters, as each read sees what the writes before it left behind.
 */
#include "data/local/ssh_config_files.h"

#include "support/async.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vt::ssh_config_files_test {
namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Makes the parent folders too, so a nested path can be given at once. An existing file is emptied
// first, which lets the last step replace the config. A failed ASSERT leaves only this helper, not
// the test that called it.
void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The config, the files it includes by a glob (in name order, a folder and a non-UTF-8 file left
// out) and the key files its hosts name and the default ones, each read once, a ".pub" beside.
TEST(SshConfigFilesTest, ReadsTheConfigItsIncludesAndTheKeysItNames)
{
    QTemporaryDir dir;
    const QString home = dir.path();
    SshConfigFiles files(home, s("me"));
    SshConfigFound found = test::await(files.read());
    // With no ".ssh" folder yet, the read gives an empty result instead of failing, and the path
    // is filled in all the same.
    EXPECT_FALSE(found.exists);
    EXPECT_TRUE(found.hosts.isEmpty());
    EXPECT_EQ(found.path, home + s("/.ssh/config"));

    write(home + s("/.ssh/config"), "Include conf.d/*.conf\n"
                                    "Host web\n  IdentityFile ~/.ssh/web_key\n  IdentityFile ~/.ssh/missing\n"
                                    "Host big\n  IdentityFile ~/.ssh/big_key\n");
    write(home + s("/.ssh/conf.d/b.conf"), "Host b\n");
    write(home + s("/.ssh/conf.d/a.conf"), "Host a\n  User ann\n");
    // The byte 0xff cannot occur in UTF-8, so the whole file is dropped, "Host c" included.
    write(home + s("/.ssh/conf.d/c.conf"), "Host c\n\xff\n");
    QDir().mkpath(home + s("/.ssh/conf.d/d.conf"));
    write(home + s("/.ssh/web_key"), "PRIVATE web\n");
    write(home + s("/.ssh/web_key.pub"), "ssh-ed25519 AAAAC3Nza web@box\nsecond line\n");
    // One byte past the bound is enough: this key is missing from the two key files counted below.
    write(home + s("/.ssh/big_key"), QByteArray(SshConfigFiles::maxKeySize + 1, 'k'));
    write(home + s("/.ssh/id_ed25519"), "PRIVATE default\n");
    write(home + s("/.ssh/id_ed25519.pub"), "not a public line\n");
    write(home + s("/.ssh/id_rsa.pub"), "ssh-rsa AAAAB3 only-the-public-half\n");

    found = test::await(files.read());
    EXPECT_TRUE(found.exists);
    EXPECT_EQ(found.localUser, s("me"));
    QStringList aliases;
    for (const SshConfigHost &h : found.hosts)
        aliases << h.alias;
    // The Include stands first in the config, so its hosts come before "web" and "big". b.conf was
    // written before a.conf, so the order is not that of creation.
    EXPECT_EQ(aliases, QStringList({s("a"), s("b"), s("web"), s("big")}));
    EXPECT_EQ(found.hosts[0].user, s("ann"));
    EXPECT_EQ(found.defaultKeys, QStringList({home + s("/.ssh/id_ed25519")}));
    EXPECT_EQ(found.keyFiles.size(), 2);
    // The private text keeps its line end, while of the ".pub" only the first line is kept,
    // without one.
    EXPECT_EQ(found.keyFiles.value(home + s("/.ssh/web_key")),
              (SshKeyFileText{s("PRIVATE web\n"), s("ssh-ed25519 AAAAC3Nza web@box")}));
    EXPECT_EQ(found.keyFiles.value(home + s("/.ssh/id_ed25519")), (SshKeyFileText{s("PRIVATE default\n"), QString()}));

    // A config past its bound reads as none.
    write(home + s("/.ssh/config"), "Host x\n" + QByteArray(SshConfigFiles::maxConfigSize, '#'));
    found = test::await(files.read());
    EXPECT_FALSE(found.exists);
    EXPECT_TRUE(found.hosts.isEmpty());
}

} // namespace
} // namespace vt::ssh_config_files_test
