// A notice a program sends (OSC 777, as a build script or an agent's CLI does) from a background tab
// of the built app over real bash: it reaches the desktop's notification service named after its
// pane, and a click on it brings that tab back.
#include "e2e/desktop.h"
#include "e2e/e2e_fixture.h"
#include "support/fake_notification_service.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>

#include <sys/stat.h>

#include <optional>

namespace vt::e2e::program_notice_test {

class ProgramNotices : public E2eTest
{
protected:
    void SetUp() override
    {
        E2eTest::SetUp();
        m_bus = QDBusConnection::connectToBus(desktopBus(), QStringLiteral("program-notices"));
        ASSERT_TRUE(m_bus->isConnected());
        m_service.emplace(*m_bus);
        ASSERT_TRUE(m_service->start()) << "another notification service holds the desktop bus";
    }
    void TearDown() override
    {
        m_service.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("program-notices"));
        E2eTest::TearDown();
    }
    // The service answers on this thread's event loop.
    bool waitForCalls(int count)
    {
        return waitUntil([&] {
            QCoreApplication::processEvents();
            return m_service->calls.size() >= count;
        });
    }

    std::optional<QDBusConnection> m_bus;
    std::optional<test::FakeNotificationService> m_service;
};

TEST_F(ProgramNotices, ABackgroundTabsNoticeReachesTheDesktopAndItsClickBringsTheTabBack)
{
    startAtLocalPrompt();
    const QString go = homePath(QStringLiteral("go"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(go).constData(), 0600), 0);
    // The first tab waits for the test, then tells that its work is done.
    typeLine(QStringLiteral("read -r _ < ~/go; printf '\\033]777;notify;build;do''ne\\a'; echo first-tab"));
    openLocalTab();
    waitForText(QStringLiteral("$"));
    QFile pipe(go);
    ASSERT_TRUE(pipe.open(QIODevice::WriteOnly));
    pipe.write("\n");
    pipe.close();

    ASSERT_TRUE(waitForCalls(1)) << "no notification came";
    EXPECT_EQ(m_service->calls[0].summary, QStringLiteral("build · 이 기기"));
    EXPECT_EQ(m_service->calls[0].body, QStringLiteral("done"));

    m_service->invokeAction(m_service->nextId - 1, QStringLiteral("default"));
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        const std::vector<Node> shown = terminals();
        return shown.size() == 1 && shown[0].text().value_or(QString()).contains(QStringLiteral("\nfirst-tab\n"));
    })) << ui().dump().toStdString();
}

} // namespace vt::e2e::program_notice_test
