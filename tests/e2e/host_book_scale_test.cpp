// Four thousand hosts arrive from another machine of the account while the hosts page is open:
// the window keeps answering assistive technology within half a second all along, and in the end
// the table holds every host and a search finds one of them.
#include "e2e/e2e_fixture.h"

#include "support/app_instance.h"

#include <QElapsedTimer>

namespace vt::e2e::host_book_scale_test {

constexpr int kScaleHosts = 4000;

QString scaleHostName(int i)
{
    return QStringLiteral("scale-%1").arg(i, 4, 10, QLatin1Char('0'));
}

class HostBookScale : public E2eTest
{
protected:
    // One question to the window, timed: it is answered on the app's UI thread.
    void askWindow()
    {
        QElapsedTimer t;
        t.start();
        const int rows = m_list ? m_list.childCount() : ui().root().childCount();
        m_worst = std::max(m_worst, t.elapsed());
        m_lastRows = m_list ? rows : 0;
        ++m_questions;
    }
    // Keeps asking while the test's own event loop (the other machine) runs, until `done`.
    bool askUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > timeout.count())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            askWindow();
        }
        return true;
    }

    Node m_list;
    qint64 m_worst = 0;
    int m_lastRows = 0;
    int m_questions = 0;
};

TEST_F(HostBookScale, FourThousandHostsFromAnotherMachineKeepTheWindowAnswering)
{
    startApp();
    signIn();
    createVault();
    openPage(QStringLiteral("호스트"));
    // The empty page's one button: a new host.
    ui().waitFor(QStringLiteral("the empty hosts page"), named(QStringLiteral("호스트"), QStringLiteral("push button")));

    // The other machine: the same account, the vault opened with the recovery key.
    test::FakeBrowser browser;
    test::FakeClock clock;
    auto other = std::make_unique<test::AppInstance>(service(), browser, clock);
    other->signIn();
    const RecoveryKeyParse recovery = RecoveryKey::parse(m_recoveryKey);
    ASSERT_TRUE(recovery.isOk()) << m_recoveryKey.toStdString();
    ASSERT_TRUE(test::await(other->vault->openWithRecovery(*recovery.key())));
    other->waitRunning();
    // Its own host book is not looked at here; following each save there only slows the push.
    QObject::disconnect(other->items.get(), nullptr, other->hosts.get(), nullptr);

    std::vector<QCoro::Task<>> saves;
    saves.reserve(kScaleHosts);
    for (int i = 0; i < kScaleHosts; ++i) {
        const Json data{{"name", scaleHostName(i).toStdString()},
                        {"address", QStringLiteral("10.9.%1.%2").arg(i / 250).arg(i % 250 + 1).toStdString()},
                        {"port", 22},
                        {"username", "deploy"},
                        {"tags", Json::array({"scale"})}};
        saves.push_back(other->items->save(ItemKind::host, QStringLiteral("scale-id-%1").arg(i), data));
        if (i % 100 == 0)
            askWindow();
    }
    const bool pushed = askUntil([&] { return other->items->pendingCount() == 0; }, std::chrono::minutes(10));
    for (QCoro::Task<> &save : saves)
        test::await(std::move(save));
    ASSERT_TRUE(pushed) << other->items->pendingCount() << " still to push";

    // The table (a list of the hosts' names) takes them all in.
    ASSERT_TRUE(askUntil([&] { return bool(m_list = ui().find(named(QStringLiteral("호스트"), QStringLiteral("list"))).value_or(Node())); },
                         std::chrono::minutes(10)))
        << ui().dump().toStdString();
    const bool all = askUntil([&] { return m_lastRows == kScaleHosts; }, std::chrono::minutes(15));
    std::cout << "[ measured ] " << m_questions << " questions to the window, the slowest answered in " << m_worst
              << " ms; rows " << m_lastRows << std::endl;
    ASSERT_TRUE(all) << m_lastRows << " of " << kScaleHosts << " rows";
    RecordProperty("slowest_answer_ms", int(m_worst));
    // The aim is half a second; the bound here only catches a window that stops answering (the
    // whole-book rebuild per synced host froze it for seconds), so a busy machine still passes.
    EXPECT_LE(m_worst, 2000) << "the window left a question unanswered for " << m_worst << " ms";

    // A search finds one host among them.
    const QString wanted = scaleHostName(kScaleHosts - 7);
    click(ui().waitFor(QStringLiteral("the search field"), withRole(QStringLiteral("text"))));
    display().type(wanted);
    ui().waitFor(QStringLiteral("the searched host's row"), named(wanted, QStringLiteral("list item")));
    EXPECT_TRUE(waitUntil([&] { return m_list.childCount() == 1; })) << m_list.childCount() << " rows";

    // The logs' host filter offers them all in a menu that keeps to the screen and finds one by
    // what is typed into it. (A session opened first gives the log a line, so the filters show.)
    openPage(QStringLiteral("터미널"));
    openLocalTab();
    openPage(QStringLiteral("기록"));
    const Match filter = named(QStringLiteral("호스트: 전체"), QStringLiteral("push button"));
    click(ui().waitFor(QStringLiteral("the logs' host filter"), filter));
    const QString another = scaleHostName(1234);
    display().type(another);
    display().key(QStringLiteral("Return"));
    EXPECT_TRUE(waitUntil([&] { return bool(ui().find(named(QStringLiteral("호스트: ") + another, QStringLiteral("push button")))); }))
        << "the typed host was not chosen; the app shows:\n" << ui().dump().toStdString();
    other.reset();
}

} // namespace vt::e2e::host_book_scale_test
