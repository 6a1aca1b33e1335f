// The desktop's logout held while terminal sessions run, against a stand-in of the GNOME session
// manager on a private bus, over real shells in real pseudo-terminals.
#include "app/terminal/logout_hold.h"
#include "app/terminal/terminal_workspace.h"
#include "platform/session/logout_inhibit.h"
#include "support/local_shell_workspace.h"
#include "support/private_dbus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

namespace vt::logout_hold_test {
namespace {

using namespace std::chrono_literals;

// What the desktop's session manager heard: "inhibit <app> <window> <reason> <flags> -> <cookie>"
// and "uninhibit <cookie>".
class SessionManagerStandIn : public QDBusVirtualObject
{
public:
    QStringList heard;

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QList<QVariant> a = message.arguments();
        if (message.interface() != QLatin1String("org.gnome.SessionManager"))
            return false;
        if (message.member() == QLatin1String("Inhibit") && a.size() == 4) {
            ++m_next;
            heard << QStringLiteral("inhibit %1 %2 %3 %4 -> %5")
                         .arg(a[0].toString())
                         .arg(a[1].toUInt())
                         .arg(a[2].toString())
                         .arg(a[3].toUInt())
                         .arg(m_next);
            connection.send(message.createReply(QVariant::fromValue(uint(m_next))));
            return true;
        }
        if (message.member() == QLatin1String("Uninhibit") && a.size() == 1) {
            heard << QStringLiteral("uninhibit %1").arg(a[0].toUInt());
            connection.send(message.createReply());
            return true;
        }
        return false;
    }
    QString introspect(const QString &) const override { return {}; }

private:
    uint m_next = 40;
};

class LogoutHoldTest : public ::testing::Test, protected test::LocalShellWorkspace
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.isRunning());
        startWorkspace();
    }
    // The stand-in takes the session manager's name and object on a connection of its own.
    void offerSessionManager()
    {
        managerBus = bus.connect();
        ASSERT_TRUE(managerBus.registerVirtualObject(QStringLiteral("/org/gnome/SessionManager"), &manager));
        ASSERT_TRUE(managerBus.registerService(QStringLiteral("org.gnome.SessionManager")));
    }

    test::PrivateDBus bus;
    QDBusConnection managerBus{QString()};
    SessionManagerStandIn manager;
};

TEST_F(LogoutHoldTest, HeldWhileASessionRunsAndGivenBackWhenNoneDoes)
{
    offerSessionManager();
    LogoutInhibit hold(bus.connect(), QStringLiteral("app.velmar.term"));
    holdLogoutWhileSessionsRun(*workspace, hold, l10n->logoutHoldReason());
    test::drainEvents();
    EXPECT_TRUE(manager.heard.isEmpty()) << "nothing runs yet";

    const auto first = openShell();
    ASSERT_TRUE(test::spinUntil([&] { return hold.isHeld(); }));
    const auto second = openShell();
    test::drainEvents();
    EXPECT_EQ(manager.heard, QStringList{QStringLiteral("inhibit app.velmar.term 0 터미널 세션이 실행 중이에요 1 -> 41")})
        << "one hold for every session";

    // One shell ends: still held. The last one ends: given back, with its cookie.
    first->session->process()->write(QStringLiteral("exit\n"));
    ASSERT_TRUE(test::spinUntil([&] { return first->session->state() == SessionState::ended; }));
    test::drainEvents();
    EXPECT_TRUE(hold.isHeld());
    second->session->process()->write(QStringLiteral("exit\n"));
    ASSERT_TRUE(test::spinUntil([&] { return !hold.isHeld(); }));
    EXPECT_EQ(manager.heard.last(), QStringLiteral("uninhibit 41"));

    // Held again by the next session.
    openShell();
    ASSERT_TRUE(test::spinUntil([&] { return hold.isHeld(); }));
    EXPECT_EQ(manager.heard.size(), 3);
}

TEST_F(LogoutHoldTest, ADesktopWithoutTheServiceIsTriedOnceAndLeftAlone)
{
    LogoutInhibit hold(bus.connect(), QStringLiteral("app.velmar.term"));
    holdLogoutWhileSessionsRun(*workspace, hold, l10n->logoutHoldReason());
    const auto pane = openShell();
    ASSERT_TRUE(test::spinUntil([&] { return hold.unavailable(); }));
    EXPECT_FALSE(hold.isHeld());
    // A session manager that turns up later is not asked: the desktop is what it was at the start.
    offerSessionManager();
    openShell();
    test::drainEvents();
    EXPECT_TRUE(manager.heard.isEmpty());
}

} // namespace
} // namespace vt::logout_hold_test
