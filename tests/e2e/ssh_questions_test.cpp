// A server that asks for a code after the password (a second factor): the app puts the server's
// question up, the person types the answer as on a keyboard, and the shell opens.
#include "e2e/e2e_fixture.h"

#include "support/local_sshd.h"

namespace vt::e2e::ssh_questions_test {

class SshQuestions : public E2eTest
{
};

TEST_F(SshQuestions, ACodeAfterThePasswordIsTypedIntoTheServersQuestion)
{
    // Its second question is the password again, asked as a code is: shown as typed.
    test::LocalSshd sshd({QStringLiteral("KbdInteractiveAuthentication yes"), QStringLiteral("PasswordAuthentication no")},
                         QString(), test::LocalSshd::SessionWorld{}, QStringLiteral("echo"));
    VT_REQUIRE_SSHD(sshd);
    startApp();
    signIn();
    createVault();

    openNewDevHost(QStringLiteral("otp-host"), sshd.port(), test::LocalSshd::alice.name,
                   test::LocalSshd::alice.password);
    const Match question = named(QStringLiteral("otp-host 서버의 질문"));
    ui().waitFor(QStringLiteral("the server's question"), question);
    // The field has the keyboard: typing and Enter answer it.
    typeLine(test::LocalSshd::alice.password);
    ui().waitGone(QStringLiteral("the server's question (typing and Enter went nowhere)"), question);
    ASSERT_TRUE(waitUntil([&] { return terminals().size() == 1; })) << ui().dump().toStdString();
    const Node pane = terminals().at(0);
    ASSERT_TRUE(waitUntil([&] {
        const QString screen = pane.text().value_or(QString()).trimmed();
        return screen.endsWith(u'$') || screen.endsWith(u'#');
    })) << "no prompt in the pane: " << pane.text().value_or(QString()).toStdString();
    click(pane);
    typeLine(QStringLiteral("echo $((6*7)) > %1").arg(homePath(QStringLiteral("answered"))));
    EXPECT_EQ(waitForFile(homePath(QStringLiteral("answered"))).trimmed(), QStringLiteral("42"));
}

} // namespace vt::e2e::ssh_questions_test
