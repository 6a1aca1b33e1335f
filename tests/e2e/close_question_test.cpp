// Closing a tab or a pane while a program runs in it: the question names the program, "취소"
// keeps it running and "닫기" ends it; a shell at its prompt closes at once.
#include "e2e/e2e_fixture.h"

#include <QFile>

#include <csignal>

namespace vt::e2e::close_question_test {

namespace {

const QString kTitle = QStringLiteral("실행 중인 프로그램이 있어요");

// Running, not a zombie left to be reaped.
bool processAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end >= 0 && line.size() > end + 2 && line.at(end + 2) != 'Z';
}

} // namespace

class CloseQuestion : public E2eTest
{
protected:
    // Signed in with a vault, on the terminal page with one local tab at its prompt.
    void SetUp() override
    {
        E2eTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        startAtLocalPrompt();
    }

    // Starts `sleep 1000` in front of the shell of the pane with the keyboard; returns its pid.
    qint64 startSleep(const QString &file)
    {
        typeLine(QStringLiteral("sh -c 'echo $$ > \"$HOME/%1\"; exec sleep 1000'").arg(file));
        const qint64 pid = waitForFile(homePath(file)).toLongLong();
        EXPECT_TRUE(waitUntil([&] { return processAlive(pid); })) << "the sleep never ran";
        m_started << pid;
        return pid;
    }

    int localTabs() { return int(ui().findAll(named(QStringLiteral("이 기기"), QStringLiteral("push button"))).size()); }

    void clickTabClose()
    {
        clickNamed(QStringLiteral("탭 닫기 (Super+W)"), QStringLiteral("push button"));
    }

    // The question, once it shows, says what runs; "취소" has the keyboard.
    void expectQuestion()
    {
        const Node dialog = ui().waitFor(kTitle, [](const Node &n) { return n.name().contains(kTitle); });
        EXPECT_EQ(dialog.description(), QStringLiteral("「sleep」 이(가) 아직 실행 중이에요. 닫으면 끝나요."));
        EXPECT_TRUE(ui().find([](const Node &n) { return n.name() == QStringLiteral("취소") && n.focused(); }))
            << ui().dump().toStdString();
    }
    // Presses one of the question's buttons: the one on the row of its "취소" (the window's own
    // title bar has a "닫기" too).
    void answer(const QString &label, const QString &title = kTitle)
    {
        const Node cancel =
            ui().waitFor(QStringLiteral("the question's 취소"), named(QStringLiteral("취소"), QStringLiteral("push button")));
        const int row = cancel.centre().y();
        const Node button = ui().waitFor(label, [&](const Node &n) {
            return n.name() == label && n.role() == QLatin1String("push button") && n.centre().y() == row;
        });
        click(button);
        ui().waitGone(title, [&](const Node &n) { return n.name().contains(title); });
    }

    void TearDown() override
    {
        for (const qint64 pid : m_started)
            ::kill(pid_t(pid), SIGKILL);
        E2eTest::TearDown();
    }

    QList<qint64> m_started;
};

TEST_F(CloseQuestion, TheTabsCloseButtonAsksWhileSleepRunsAndClosesAnIdleTabAtOnce)
{
    const qint64 sleeper = startSleep(QStringLiteral("sleep.pid"));
    clickTabClose();
    expectQuestion();
    answer(QStringLiteral("취소"));
    EXPECT_TRUE(processAlive(sleeper)) << "취소 ended the program";
    EXPECT_EQ(localTabs(), 1) << "취소 closed the tab";
    // The keyboard is back in the pane the click found it in: the terminal echoes what is typed.
    typeLine(QStringLiteral("typed-after-the-question"));
    waitForText(QStringLiteral("typed-after-the-question"));

    clickTabClose();
    expectQuestion();
    answer(QStringLiteral("닫기"));
    EXPECT_TRUE(waitUntil([&] { return !processAlive(sleeper); })) << "닫기 left the program running";
    EXPECT_TRUE(waitUntil([&] { return localTabs() == 0; })) << "닫기 left the tab open:\n" << ui().dump().toStdString();

    // At its prompt a shell's tab closes at once: nothing asks in between.
    openLocalTab();
    waitForText(QStringLiteral("$"));
    clickTabClose();
    const Match asked = [](const Node &n) { return n.name().contains(kTitle); };
    EXPECT_TRUE(waitUntil([&] { return localTabs() == 0 || ui().find(asked); }));
    EXPECT_EQ(localTabs(), 0) << "an idle tab was asked about:\n" << ui().dump().toStdString();
}

TEST_F(CloseQuestion, SuperWOnAPaneWithSleepAsks)
{
    const qint64 sleeper = startSleep(QStringLiteral("sleep.pid"));
    display().key(QStringLiteral("super+w"));
    expectQuestion();
    answer(QStringLiteral("취소"));
    EXPECT_TRUE(processAlive(sleeper));
    EXPECT_EQ(terminals().size(), 1u);

    // Quitting names the program too; "취소" keeps everything.
    const QString quitTitle = QStringLiteral("Velmar 터미널을 끌까요?");
    display().key(QStringLiteral("super+q"));
    const Node quit = ui().waitFor(quitTitle, [&](const Node &n) { return n.name().contains(quitTitle); });
    EXPECT_EQ(quit.description(),
              QStringLiteral("열린 세션 1개가 닫혀요. 다음에 켜면 탭 자리만 되살아나요.\n· sleep — 이 기기"));
    answer(QStringLiteral("취소"), quitTitle);
    EXPECT_TRUE(processAlive(sleeper));

    // Ctrl+Shift+W as Linux terminals close.
    display().key(QStringLiteral("ctrl+shift+w"));
    expectQuestion();
    answer(QStringLiteral("닫기"));
    EXPECT_TRUE(waitUntil([&] { return !processAlive(sleeper); }));
    EXPECT_TRUE(waitUntil([&] { return terminals().empty(); }));
}

} // namespace vt::e2e::close_question_test
