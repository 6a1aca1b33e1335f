// An SSH session from the host list: the person trusts the server's key, types the password into
// the dialog without clicking it, and the server's terminal has the pane's size, also after a
// split and a window resize.
#include "e2e/e2e_fixture.h"

#include "support/local_sshd.h"

namespace vt::e2e::ssh_size_test {

class SshSession : public E2eTest
{
protected:
    // Runs `stty size` in the pane into a file of the home and returns what it printed.
    QString sizeIn(const Node &pane, const QString &file)
    {
        // Keys typed before the pane's shell runs (an SSH pane still opening its channel) go
        // nowhere: its prompt comes first.
        EXPECT_TRUE(waitUntil([&] {
            const QString screen = pane.text().value_or(QString()).trimmed();
            return screen.endsWith(u'$') || screen.endsWith(u'#');
        })) << "no prompt in the pane: " << pane.text().value_or(QString()).toStdString();
        click(pane);
        typeLine(QStringLiteral("stty size > %1").arg(homePath(file)));
        return waitForFile(homePath(file));
    }

    void selectTab(const QString &name)
    {
        clickNamed(name, QStringLiteral("push button"));
    }

    // Waits for `count` panes on screen, answering a password question on the way.
    void waitForPanes(size_t count)
    {
        ASSERT_TRUE(waitUntil([&] {
            if (ui().find(named(QStringLiteral("e2e-host 비밀번호"))))
                return true;
            return terminals().size() == count;
        })) << "expected " << count << " panes; the app shows:\n" << ui().dump().toStdString();
        if (ui().find(named(QStringLiteral("e2e-host 비밀번호")))) {
            typeLine(test::LocalSshd::alice.password);
            ASSERT_TRUE(waitUntil([&] { return terminals().size() == count; }));
        }
    }
};

TEST_F(SshSession, ServerTerminalHasThePaneSize)
{
    test::LocalSshd sshd;
    VT_REQUIRE_SSHD(sshd);
    startApp();
    signIn();
    createVault();

    // A local tab at the same place tells the size a pane there has.
    openLocalTab();
    const QString localWhole = sizeIn(terminals().at(0), QStringLiteral("local-1"));

    openNewDevHost(QStringLiteral("e2e-host"), sshd.port(), test::LocalSshd::alice.name,
                   test::LocalSshd::alice.password);
    ASSERT_TRUE(waitUntil([&] { return terminals().size() == 1; }));
    EXPECT_EQ(sizeIn(terminals().at(0), QStringLiteral("remote-1")), localWhole)
        << "stty size on the server differs from a local pane at the same place";

    // Split: the server's pane is now half as wide.
    display().key(QStringLiteral("super+d"));
    ASSERT_NO_FATAL_FAILURE(waitForPanes(2));
    const QString remoteHalf = sizeIn(terminals().at(0), QStringLiteral("remote-2"));
    selectTab(QStringLiteral("이 기기"));
    ASSERT_TRUE(waitUntil([&] { return terminals().size() == 1; }));
    click(terminals().at(0));
    display().key(QStringLiteral("super+d"));
    ASSERT_TRUE(waitUntil([&] { return terminals().size() == 2; }));
    EXPECT_EQ(remoteHalf, sizeIn(terminals().at(0), QStringLiteral("local-2")))
        << "after a split, stty size on the server differs from a local pane at the same place";

    // The window gets smaller.
    display().resizeWindow(display().windowOf(app().pid()), QSize(1100, 700));
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<Node> window = ui().find(named(QStringLiteral("Velmar 터미널"), QStringLiteral("frame")));
        return window && window->extents().width() == 1100;
    }));
    const QString localSmall = sizeIn(terminals().at(0), QStringLiteral("local-3"));
    EXPECT_NE(localSmall, localWhole);
    selectTab(QStringLiteral("e2e-host"));
    ASSERT_TRUE(waitUntil([&] { return terminals().size() == 2; }));
    EXPECT_EQ(sizeIn(terminals().at(0), QStringLiteral("remote-3")), localSmall)
        << "after a window resize, stty size on the server differs from a local pane at the same place";
}

} // namespace vt::e2e::ssh_size_test
