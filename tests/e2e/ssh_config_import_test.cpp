// A person who keeps their servers in ~/.ssh/config brings them into the host book: the import
// dialog lists them, the chosen one is stored with its key from ~/.ssh, and a double click logs in
// with that key on a real sshd, no password asked.
#include "e2e/e2e_fixture.h"

#include "support/local_sshd.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace vt::e2e::ssh_config_import_test {

class SshConfigImport : public E2eTest
{
};

TEST_F(SshConfigImport, AnImportedHostLogsInWithItsKeyFromTheSshFolder)
{
    // Started first, because the config written below needs its port.
    test::LocalSshd sshd;
    VT_REQUIRE_SSHD(sshd);

    ASSERT_TRUE(QDir().mkpath(homePath(QStringLiteral(".ssh"))));
    const QString key = homePath(QStringLiteral(".ssh/box_key"));
    QProcess keygen;
    keygen.start(QStringLiteral("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                                                QStringLiteral("-N"), QString(), QStringLiteral("-C"),
                                                QStringLiteral("me@box"), QStringLiteral("-f"), key});
    ASSERT_TRUE(keygen.waitForFinished(30000) && keygen.exitCode() == 0) << keygen.readAllStandardError().toStdString();
    // ssh-keygen writes the public half beside the key as box_key.pub. The server has to know it
    // before the app connects, and trimming removes the line's newline.
    sshd.authorize(readFile(key + QStringLiteral(".pub")).trimmed());
    QFile config(homePath(QStringLiteral(".ssh/config")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // The second host has only a ProxyJump and serves as the entry the import must leave out.
    config.write(QStringLiteral("Host e2e-box\n"
                                "  HostName 127.0.0.1\n"
                                "  Port %1\n"
                                "  User %2\n"
                                "  IdentityFile ~/.ssh/box_key\n"
                                "Host behind\n"
                                "  ProxyJump e2e-box\n")
                     .arg(sshd.port())
                     .arg(test::LocalSshd::alice.name)
                     .toUtf8());
    // Closing flushes the text to disk before the app can read it.
    config.close();

    startApp();
    signIn();
    createVault();
    openPage(QStringLiteral("호스트"));
    clickNamed(QStringLiteral("~/.ssh/config 가져오기"), QStringLiteral("push button"));
    // Two hosts are found and one can be added: e2e-box counts, behind does not.
    ui().waitFor(QStringLiteral("the import's list"), named(QStringLiteral("호스트 2개 중 1개를 더할 수 있어요"), QStringLiteral("list")));
    ui().waitFor(QStringLiteral("the host with its key"), named(QStringLiteral("e2e-box — %1@127.0.0.1:%2 · 키 box_key · 새로 보관")
                                                                     .arg(test::LocalSshd::alice.name)
                                                                     .arg(sshd.port())));
    clickNamed(QStringLiteral("개발"), QStringLiteral("check box"));
    clickNamed(QStringLiteral("1개 가져오기"), QStringLiteral("push button"));
    const Node row = ui().waitFor(QStringLiteral("the imported host's row"), named(QStringLiteral("e2e-box")));
    // Looked for only once the imported row is there; any earlier, its absence would prove
    // nothing.
    EXPECT_FALSE(ui().find(named(QStringLiteral("behind"))));

    display().doubleClick(row.centre());
    const Match trust = named(QStringLiteral("e2e-box — 처음 보는 서버예요"));
    ui().waitFor(QStringLiteral("the server's new key"), trust);
    clickNamed(QStringLiteral("신뢰하고 연결"), QStringLiteral("push button"));
    // Each poll also checks that no password dialog is up, so one that shows only briefly can
    // still fail the test. The wait ends when the single pane's text, trimmed of the space after a
    // prompt, ends in $ or #.
    ASSERT_TRUE(waitUntil([&] {
        EXPECT_FALSE(ui().find(named(QStringLiteral("e2e-box 비밀번호")))) << "a password was asked for";
        const std::vector<Node> panes = terminals();
        if (panes.size() != 1)
            return false;
        const QString screen = panes[0].text().value_or(QString()).trimmed();
        return screen.endsWith(u'$') || screen.endsWith(u'#');
    })) << "no prompt of the server; the app shows:\n"
        << ui().dump().toStdString();
    click(terminals().at(0));
    typeLine(QStringLiteral("echo over-ssh-$SSH_CONNECTION > %1").arg(homePath(QStringLiteral("where"))));
    EXPECT_TRUE(waitForFile(homePath(QStringLiteral("where"))).startsWith(QStringLiteral("over-ssh-127.0.0.1 ")));
}

} // namespace vt::e2e::ssh_config_import_test
