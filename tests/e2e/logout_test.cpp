// The desktop session ends (a logout through the session manager): with programs running the app
// asks first and a "stay" cancels the logout, programs and all untouched; a "quit" lets it go on
// and the app ends by the ordered shutdown when the manager says so, without a second question.
#include "e2e/e2e_fixture.h"
#include "e2e/session_manager.h"

#include "support/sqlite_cli.h"

namespace vt::e2e::logout_test {

class Logout : public E2eTest
{
protected:
    void SetUp() override
    {
        if (m_manager.address().isEmpty())
            GTEST_SKIP() << "no session manager could listen here";
        m_extraEnvironment.insert(QStringLiteral("SESSION_MANAGER"), m_manager.address());
        E2eTest::SetUp();
    }

    bool saw(const QString &event) { return m_manager.events().contains(event); }
    // Answers to a save, whether it went well or not (a client that cancels reports a failure).
    qsizetype savesDone() { return m_manager.events().filter(QStringLiteral("save-done")).size(); }
    QString events() { return m_manager.events().join(QStringLiteral(", ")); }
    const Match m_question = [](const Node &n) { return n.name().contains(QStringLiteral("Velmar 터미널을 끌까요?")); };

    SessionManager m_manager;
};

TEST_F(Logout, RunningProgramsAreAskedAboutAndStayingCancelsTheLogout)
{
    startAtLocalPrompt();
    ASSERT_TRUE(waitUntil([&] { return saw(QStringLiteral("registered")); })) << "the app never joined the session";
    typeLine(QStringLiteral("sleep 600; echo slept-$((40+2))"));

    m_manager.logOut();
    ui().waitFor(QStringLiteral("the quit question"), m_question);
    EXPECT_TRUE(saw(QStringLiteral("interact-request"))) << events().toStdString();
    clickNamed(QStringLiteral("취소"), QStringLiteral("push button"));
    ASSERT_TRUE(waitUntil([&] { return savesDone() == 1; })) << events().toStdString();
    EXPECT_TRUE(saw(QStringLiteral("interact-done cancel"))) << events().toStdString();
    m_manager.cancelShutdown();
    // Nothing ended: the program still runs in its shell.
    EXPECT_TRUE(app().running());
    display().key(QStringLiteral("ctrl+c"));
    typeLine(QStringLiteral("echo still-$((6*7))"));
    waitForText(QStringLiteral("still-42"));

    // The next logout, answered with "quit": it goes on, and the manager's word ends the app.
    typeLine(QStringLiteral("sleep 600"));
    m_manager.logOut();
    ui().waitFor(QStringLiteral("the quit question"), m_question);
    clickNamed(QStringLiteral("끄기"), QStringLiteral("push button"));
    ASSERT_TRUE(waitUntil([&] { return savesDone() == 2; })) << events().toStdString();
    EXPECT_TRUE(saw(QStringLiteral("interact-done go"))) << events().toStdString();
    EXPECT_EQ(m_manager.events().last(), QStringLiteral("save-done ok"));
    EXPECT_TRUE(app().running()) << "the app ended before the session did";
    m_manager.die();
    const std::optional<int> status = app().waitForExit(15s);
    ASSERT_TRUE(status.has_value()) << "the app still runs after the session ended; it shows:\n" << ui().dump().toStdString();
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(test::sqliteCli(databasePath(), QStringLiteral("PRAGMA integrity_check;")), QStringList{QStringLiteral("ok")});
    EXPECT_FALSE(app().output().contains(QStringLiteral("DatabaseClosedError"))) << app().output().toStdString();
}

TEST_F(Logout, WithNothingToAskAboutTheLogoutGoesOnAndTheAppEndsWithTheSession)
{
    startApp();
    signIn();
    createVault();
    ASSERT_TRUE(waitUntil([&] { return saw(QStringLiteral("registered")); })) << "the app never joined the session";
    m_manager.logOut();
    ASSERT_TRUE(waitUntil([&] { return saw(QStringLiteral("save-done ok")); })) << events().toStdString();
    EXPECT_FALSE(saw(QStringLiteral("interact-done cancel"))) << events().toStdString();
    EXPECT_FALSE(ui().find(m_question));
    m_manager.die();
    const std::optional<int> status = app().waitForExit(15s);
    ASSERT_TRUE(status.has_value()) << "the app still runs after the session ended; it shows:\n" << ui().dump().toStdString();
    EXPECT_EQ(*status, 0);
}

} // namespace vt::e2e::logout_test
