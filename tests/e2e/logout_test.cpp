// The desktop session ends (a logout through the session manager): with programs running the app
// asks first and a "stay" cancels the logout, programs and all untouched; a "quit" lets it go on
// and the app ends by the ordered shutdown when the manager says so, without a second question.
#include "e2e/desktop.h"
#include "e2e/e2e_fixture.h"
#include "e2e/session_manager.h"

#include "support/sqlite_cli.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QThread>

#include <mutex>

namespace vt::e2e::logout_test {

// The GNOME session manager's hold, as the desktop's bus carries it: what the app asked for
// ("inhibit <app> <reason> <flags>", "uninhibit <cookie>"), answered on a thread of its own since
// the test's waits do not run an event loop.
class GnomeSessionManager : public QDBusVirtualObject
{
public:
    GnomeSessionManager()
    {
        m_thread.start();
        moveToThread(&m_thread);
        m_bus = QDBusConnection::connectToBus(desktopBus(), QStringLiteral("gnome-session-manager"));
        m_ok = m_bus.registerVirtualObject(QStringLiteral("/org/gnome/SessionManager"), this)
               && m_bus.registerService(QStringLiteral("org.gnome.SessionManager"));
    }
    ~GnomeSessionManager() override
    {
        m_bus.unregisterService(QStringLiteral("org.gnome.SessionManager"));
        m_bus.unregisterObject(QStringLiteral("/org/gnome/SessionManager"));
        QDBusConnection::disconnectFromBus(QStringLiteral("gnome-session-manager"));
        m_thread.quit();
        m_thread.wait();
    }
    bool ok() const { return m_ok; }
    QStringList heard() const
    {
        std::lock_guard lock(m_mutex);
        return m_heard;
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QList<QVariant> a = message.arguments();
        if (message.member() == QLatin1String("Inhibit") && a.size() == 4) {
            note(QStringLiteral("inhibit %1 %2 %3").arg(a[0].toString(), a[2].toString()).arg(a[3].toUInt()));
            connection.send(message.createReply(QVariant::fromValue(uint(7))));
            return true;
        }
        if (message.member() == QLatin1String("Uninhibit") && a.size() == 1) {
            note(QStringLiteral("uninhibit %1").arg(a[0].toUInt()));
            connection.send(message.createReply());
            return true;
        }
        return false;
    }
    QString introspect(const QString &) const override { return {}; }

private:
    void note(const QString &line)
    {
        std::lock_guard lock(m_mutex);
        m_heard << line;
    }

    QThread m_thread;
    QDBusConnection m_bus{QString()};
    bool m_ok = false;
    mutable std::mutex m_mutex;
    QStringList m_heard;
};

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

// GNOME speaks no XSMP to the app: there the desktop's own logout dialog is held while a shell runs.
TEST_F(Logout, TheGnomeSessionManagerHoldsTheLogoutWhileAShellRuns)
{
    GnomeSessionManager gnome;
    ASSERT_TRUE(gnome.ok());
    startAtLocalPrompt();
    const QString held = QStringLiteral("inhibit app.velmar.term 터미널 세션이 실행 중이에요 1");
    ASSERT_TRUE(waitUntil([&] { return gnome.heard() == QStringList{held}; })) << gnome.heard().join(u'\n').toStdString();
    typeLine(QStringLiteral("exit"));
    EXPECT_TRUE(waitUntil([&] { return gnome.heard() == QStringList{held, QStringLiteral("uninhibit 7")}; }))
        << gnome.heard().join(u'\n').toStdString();
}

} // namespace vt::e2e::logout_test
