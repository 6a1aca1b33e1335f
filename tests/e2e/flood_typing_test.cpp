// Typing in one pane while the pane beside it floods coloured Korean output, in local shells and
// beside an SSH session: the typed line shows whole with its command's answer while the flood
// still runs, and Ctrl+C brings the flooding pane back to a prompt that takes a command too.
#include "e2e/e2e_fixture.h"

#include "support/local_sshd.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <functional>

namespace vt::e2e::flood_typing_test {

// Endless lines of SGR-coloured Hangul, each with its own number (so the pane's text keeps changing)
// and none ending in the prompt's "$".
const char *kFlood = R"awk(BEGIN {
    for (i = 1; ; i++)
        printf "\033[31m빨강 %d\033[0m \033[1;34m파랑 하양\033[0m \033[42m검정 노랑\033[0m quick brown fox\n", i
}
)awk";

class FloodTyping : public E2eTest
{
protected:
    // In a tab split in two, both at their prompts: pane `flooding` (0 left, 1 right) floods while
    // the other one is typed into.
    void typeBesideFlood(size_t flooding)
    {
        m_flooding = flooding;
        const size_t typing = 1 - flooding;
        const QString script = homePath(QStringLiteral("flood.awk"));
        if (!QFile::exists(script)) {
            QFile file(script);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(kFlood) > 0);
        }
        ASSERT_NO_FATAL_FAILURE(waitForPrompts());

        click(pane(flooding));
        typeLine(QStringLiteral("awk -f ") + script);
        // The flood is on screen and moving before the other pane is typed into.
        const qint64 first = waitForFloodPast(0, QStringLiteral("the flood to start"));
        waitForFloodPast(first, QStringLiteral("the flood to go on"));

        click(pane(typing));
        const QString typed = QStringLiteral("echo typed-while-flooding-$((6*7))");
        const QString answered = QString(m_prompts[typing]) + u' ' + typed + QStringLiteral("\ntyped-while-flooding-42\n")
                                 + m_prompts[typing];
        typeLine(typed);
        waitShown(typing, QStringLiteral("the typed line and its answer"), [&](const QString &t) { return t.endsWith(answered); });
        // It came while the flood ran: the flood goes on after it.
        waitForFloodPast(floodCounter(), QStringLiteral("the flood to go on after the typed line's answer"));
        const QString typingPane = text(typing);

        click(pane(flooding));
        display().key(QStringLiteral("ctrl+c"));
        const QChar prompt = m_prompts[flooding];
        waitShown(flooding, QStringLiteral("a prompt after Ctrl+C"),
                  [&](const QString &t) { return t.section(u'\n', -1).endsWith(prompt); });
        typeLine(QStringLiteral("echo back-$((2+3))"));
        waitShown(flooding, QStringLiteral("a command's answer after the flood"), [&](const QString &t) {
            return t.endsWith(prompt + QStringLiteral(" echo back-$((2+3))\nback-5\n") + prompt);
        });
        EXPECT_EQ(text(typing), typingPane) << "the typing pane changed while the other pane was stopped";
    }

private:
    Node pane(size_t index)
    {
        const std::vector<Node> shown = terminals();
        if (shown.size() != 2)
            fail(QStringLiteral("expected two panes on screen; the app shows:\n") + ui().dump());
        return shown[index];
    }
    QString text(size_t index) { return pane(index).text().value_or(QString()); }

    void waitShown(size_t index, const QString &what, const std::function<bool(const QString &)> &check)
    {
        if (!waitUntil([&] { return check(text(index)); }))
            fail(QStringLiteral("the %1 pane never showed %2; the panes show:\n--- left\n%3\n--- right\n%4")
                     .arg(index == 0 ? QStringLiteral("left") : QStringLiteral("right"), what, text(0), text(1)));
    }

    // Notes each pane's prompt character: "$", or "#" in an SSH session of a test run as root.
    void waitForPrompts()
    {
        for (size_t i = 0; i < 2; ++i) {
            waitShown(i, QStringLiteral("a prompt"), [&](const QString &t) {
                const QString screen = t.trimmed();
                m_prompts[i] = screen.isEmpty() ? QChar() : screen.back();
                return m_prompts[i] == u'$' || m_prompts[i] == u'#';
            });
        }
    }

    // The highest line number of the flood its pane shows; 0 when it shows none.
    qint64 floodCounter()
    {
        static const QRegularExpression number(QStringLiteral("빨강 (\\d+) "));
        qint64 highest = 0;
        for (const QRegularExpressionMatch &m : number.globalMatch(text(m_flooding)))
            highest = std::max(highest, m.captured(1).toLongLong());
        return highest;
    }
    qint64 waitForFloodPast(qint64 counter, const QString &what)
    {
        qint64 now = 0;
        if (!waitUntil([&] { return (now = floodCounter()) > counter; }))
            fail(QStringLiteral("the flooding pane stopped at line %1 waiting for %2; it shows:\n%3")
                     .arg(counter)
                     .arg(what, text(m_flooding)));
        return now;
    }

    size_t m_flooding = 1;
    QChar m_prompts[2];
};

TEST_F(FloodTyping, LocalShellAnswersATypedLineWhileThePaneBesideFloods)
{
    startAtLocalPrompt();
    display().key(QStringLiteral("super+d"));
    ASSERT_TRUE(waitUntil([&] { return terminals().size() == 2; })) << "Super+D did not split the pane";
    typeBesideFlood(1);
}

TEST_F(FloodTyping, SshSessionAndLocalShellEachAnswerATypedLineWhileTheOtherFloods)
{
    test::LocalSshd sshd;
    VT_REQUIRE_SSHD(sshd);
    startApp();
    signIn();
    createVault();
    openNewDevHost(QStringLiteral("e2e-host"), sshd.port(), test::LocalSshd::alice.name,
                   test::LocalSshd::alice.password);
    ASSERT_TRUE(waitUntil([&] { return terminals().size() == 1; }));

    // The split puts a local shell beside the server's: first the server floods, then the local shell.
    display().key(QStringLiteral("super+d"));
    ASSERT_TRUE(waitUntil([&] { return terminals().size() == 2; }))
        << "Super+D did not split the pane; the app shows:\n" << ui().dump().toStdString();
    ASSERT_NO_FATAL_FAILURE(typeBesideFlood(0));
    typeBesideFlood(1);
}

} // namespace vt::e2e::flood_typing_test
