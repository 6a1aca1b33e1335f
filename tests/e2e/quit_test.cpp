// Quitting with sessions open: one question, the ordered shutdown, a clean exit, nothing of the
// run lost, and the next start opens the vault and the tabs again.
#include "e2e/e2e_fixture.h"

#include "support/sqlite_cli.h"

#include <nlohmann/json.hpp>

#include <QSet>

namespace vt::e2e::quit_test {

class Quit : public E2eTest
{
protected:
    // A signed-in person with a vault and two local tabs that have printed something.
    void work()
    {
        startApp();
        signIn();
        createVault();
        openLocalTab();
        typeLine(QStringLiteral("echo one-$((2+3))"));
        waitForText(QStringLiteral("one-5"));
        openLocalTab();
        typeLine(QStringLiteral("echo two-$((3+4))"));
        waitForText(QStringLiteral("two-7"));
        m_tabs = tabs();
        ASSERT_EQ(m_tabs, 2);
    }

    int tabs() { return int(ui().findAll(named(QStringLiteral("이 기기"), QStringLiteral("push button"))).size()); }

    void answerQuestion(const QString &title, const QString &answer)
    {
        ui().waitFor(title, [&](const Node &n) { return n.name().contains(title); });
        clickNamed(answer, QStringLiteral("push button"));
    }

    void expectExit(std::chrono::milliseconds within = 10s)
    {
        const std::optional<int> status = app().waitForExit(within);
        ASSERT_TRUE(status.has_value()) << "the app still runs 10 s after the quit was confirmed; it shows:\n"
                                        << ui().dump().toStdString();
        EXPECT_EQ(*status, 0);
        EXPECT_FALSE(app().output().contains(QStringLiteral("DatabaseClosedError"))) << app().output().toStdString();
    }

    // The database is sound, and every session's output and work-log events of the run went up
    // or wait in their outbox.
    void expectNothingLost()
    {
        EXPECT_EQ(test::sqliteCli(databasePath(), QStringLiteral("PRAGMA integrity_check;")), QStringList{QStringLiteral("ok")});
        QSet<QString> sessions;
        for (const test::RecordedRequest &r : service().requests()) {
            if (r.method == "PUT" && r.path.rfind("/api/outputs/", 0) == 0 && r.path.find('/', 13) == std::string::npos)
                sessions.insert(QString::fromStdString(r.path.substr(13)));
        }
        for (const QString &id : test::sqliteCli(databasePath(), QStringLiteral("SELECT id FROM pending_output_sessions;")))
            sessions.insert(id);
        EXPECT_EQ(sessions.size(), m_tabs) << "a recorded session is neither uploaded nor in pending_output_sessions";
        for (const QString &id : sessions) {
            const bool uploaded = !service().storedChunks(id.toStdString()).empty();
            const bool pending = test::sqliteCli(databasePath(),
                                                 QStringLiteral("SELECT count(*) FROM pending_output_chunks WHERE session_id = '%1';")
                                                     .arg(id)) != QStringList{QStringLiteral("0")};
            EXPECT_TRUE(uploaded || pending) << "no output of session " << id.toStdString() << " was kept";
        }
        // Each session's opening is one event; the closed ones' endings come on top.
        int opened = 0;
        for (const nlohmann::ordered_json &log : service().storedLogs()) {
            if (log.value("kind", "") == "session_open")
                ++opened;
        }
        const int pending = test::sqliteCli(databasePath(), QStringLiteral("SELECT count(*) FROM pending_logs;")).value(0).toInt();
        EXPECT_GE(opened + pending, m_tabs) << "work-log events of the run are neither uploaded nor in pending_logs";
    }

    void expectTabsBack()
    {
        startApp();
        // The vault key is remembered on this machine: no key is asked for.
        ui().waitFor(QStringLiteral("the app shell"), named(QStringLiteral("터미널"), QStringLiteral("check box")));
        ASSERT_TRUE(waitUntil([&] { return tabs() == m_tabs; }))
            << "the tabs were not restored; the app shows:\n" << ui().dump().toStdString();
    }

    int m_tabs = 0;
};

TEST_F(Quit, SuperQAsksOnceAndEndsCleanly)
{
    work();
    display().key(QStringLiteral("super+q"));
    answerQuestion(QStringLiteral("Velmar 터미널을 끌까요?"), QStringLiteral("끄기"));
    ASSERT_NO_FATAL_FAILURE(expectExit());
    expectNothingLost();
    expectTabsBack();
}

TEST_F(Quit, CloseButtonAnsweredWithQuitEndsCleanly)
{
    work();
    clickNamed(QStringLiteral("닫기"), QStringLiteral("push button"));
    answerQuestion(QStringLiteral("창을 닫을까요?"), QStringLiteral("끄기"));
    // Sessions are open, so the quit itself may ask as well; then that is answered the same way.
    const Match quitQuestion = [](const Node &n) { return n.name().contains(QStringLiteral("Velmar 터미널을 끌까요?")); };
    const bool asked = waitUntil([&] { return !app().running() || ui().find(quitQuestion); }, 10s)
                       && app().running();
    if (asked) {
        answerQuestion(QStringLiteral("Velmar 터미널을 끌까요?"), QStringLiteral("끄기"));
    }
    // Without a second question the 10 s ran from the first answer.
    ASSERT_NO_FATAL_FAILURE(expectExit(asked ? 10s : 0s));
    expectNothingLost();
    expectTabsBack();
}

} // namespace vt::e2e::quit_test
