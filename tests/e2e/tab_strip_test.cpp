// The terminal tabs as a person uses them: a tab renamed with Enter leaves the keyboard in its
// pane (also on a terminal page built after the tab was), and after a restart a closed SSH pane
// is named after its host once the vault has opened.
#include "e2e/e2e_fixture.h"

#include "support/local_sshd.h"

namespace vt::e2e::tab_strip_test {

class TabStrip : public E2eTest
{
protected:
    // Waits for the shell's prompt at the end of the only pane.
    void waitForPrompt()
    {
        ASSERT_TRUE(waitUntil([&] {
            const std::vector<Node> panes = terminals();
            const QString screen = panes.size() == 1 ? panes[0].text().value_or(QString()).trimmed() : QString();
            return screen.endsWith(u'$') || screen.endsWith(u'#');
        })) << "no prompt in a single pane; the app shows:\n" << ui().dump().toStdString();
    }
};

TEST_F(TabStrip, RenamingATabWithEnterLeavesTheKeyboardInItsPane)
{
    startApp();
    signIn();
    createVault();
    openLocalTab();
    ASSERT_NO_FATAL_FAILURE(waitForPrompt());
    // The terminal page built anew around the open tab, as after a restart.
    openPage(QStringLiteral("호스트"));
    openPage(QStringLiteral("터미널"));
    ASSERT_NO_FATAL_FAILURE(waitForPrompt());

    const Node tab =
        ui().waitFor(QStringLiteral("the local tab"), named(QStringLiteral("이 기기"), QStringLiteral("push button")));
    display().doubleClick(tab.centre());
    ui().waitFor(QStringLiteral("the focused rename field"), [](const Node &n) {
        return n.role() == QLatin1String("text") && n.focused() && n.name().startsWith(QStringLiteral("이름 바꾸기"));
    });
    typeLine(QStringLiteral("build"));
    ui().waitFor(QStringLiteral("the renamed tab"), named(QStringLiteral("build"), QStringLiteral("push button")));

    // Typed without a click: the keys reach the shell.
    typeLine(QStringLiteral("echo renamed-$((1+2))"));
    waitForText(QStringLiteral("renamed-3"));
}

TEST_F(TabStrip, AfterARestartAClosedSshPaneIsNamedAfterItsHost)
{
    test::LocalSshd sshd;
    VT_REQUIRE_SSHD(sshd);
    startApp();
    signIn();
    createVault();
    openNewDevHost(QStringLiteral("e2e-host"), sshd.port(), test::LocalSshd::alice.name,
                   test::LocalSshd::alice.password);
    ASSERT_NO_FATAL_FAILURE(waitForPrompt());

    display().key(QStringLiteral("super+q"));
    const QString question = QStringLiteral("Velmar 터미널을 끌까요?");
    ui().waitFor(question, [&](const Node &n) { return n.name().contains(question); });
    clickNamed(QStringLiteral("끄기"), QStringLiteral("push button"));
    const std::optional<int> status = app().waitForExit(30s);
    ASSERT_TRUE(status.has_value()) << "the app still runs after the quit was confirmed; it shows:\n"
                                    << ui().dump().toStdString();
    ASSERT_EQ(*status, 0);

    // The vault opens by itself on this machine; the restored pane waits closed, under its host's
    // name, not the "호스트" it had before the host book was read.
    startApp();
    openPage(QStringLiteral("터미널"));
    ui().waitFor(QStringLiteral("the closed pane named after its host"),
                 named(QStringLiteral("e2e-host — 닫힌 세션")));
    ui().waitFor(QStringLiteral("its tab named after the host"),
                 named(QStringLiteral("e2e-host"), QStringLiteral("push button")));
    EXPECT_FALSE(ui().find(named(QStringLiteral("호스트 — 닫힌 세션"))));
    EXPECT_TRUE(terminals().empty());
}

} // namespace vt::e2e::tab_strip_test
