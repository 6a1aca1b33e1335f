// An agent's session in a tab the person is not looking at: it runs at 80 × 24 until the person
// opens the tab, what the agent's work drew there is whole when they do, and opening it resizes
// the shell once, to the pane's size, without cutting what was drawn.
#include "e2e/e2e_fixture.h"
#include "e2e/mcp_agent.h"

#include <QRegularExpression>

namespace vt::e2e::background_session_test {

class AgentInBackgroundTab : public E2eTest
{
protected:
    // The person's own local tab is shown; the paired agent opens a local session beside it.
    void SetUp() override
    {
        E2eTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        startAtLocalPrompt();

        agent = std::make_unique<McpAgent>(homePath(QString()));
        agent->initialize(QStringLiteral("e2e-agent"));
        // The first call waits for the person's answer to the pairing question. Typing into this
        // machine's shells takes a work request, which the person confirms on its card.
        const int asking = agent->call("request_work", Json{{"host_ids", {"local"}},
                                                            {"purpose", "터미널 크기 확인"},
                                                            {"steps", {"stty size"}},
                                                            {"rollback", "없음"}});
        clickNamed(QStringLiteral("허용"), QStringLiteral("push button"));
        const Json request = agent->reply(asking)["result"]["structuredContent"];
        ASSERT_TRUE(request.contains("request_id")) << request;
        clickNamed(QStringLiteral("확인"), QStringLiteral("push button"));
        ASSERT_TRUE(waitUntil([&] {
            return agent->tool("get_work_request", Json{{"request_id", request["request_id"]}, {"wait_seconds", 5}})
                       .value("state", std::string())
                   == "active";
        })) << "the work request never became active";

        const int shells = shellPids().size();
        const Json row = agent->tool("open_session", Json{{"local", true}});
        sessionId = toQString(row.value("session_id", std::string()));
        ASSERT_FALSE(sessionId.isEmpty()) << row;
        ASSERT_TRUE(waitUntil([&] { return shellPids().size() > shells; })) << "the agent's shell never started";
        agentShell = shellPids().last();
        ASSERT_TRUE(waitUntil([&] {
            const Json now = screen();
            return now.value("state", std::string()) == "connected"
                   && toQString(now.value("text", std::string())).endsWith(u'$');
        })) << screen();
    }

    QStringList shellPids() { return readFile(homePath(QStringLiteral("shells"))).split(u'\n', Qt::SkipEmptyParts); }
    // The sizes the agent's shell was told on SIGWINCH, oldest first.
    QStringList agentWinches()
    {
        QStringList sizes;
        for (const QString &line : readFile(homePath(QStringLiteral("winch"))).split(u'\n', Qt::SkipEmptyParts)) {
            if (line.section(u' ', 0, 0) == agentShell)
                sizes << line.section(u' ', 1);
        }
        return sizes;
    }
    Json screen() { return agent->tool("read_output", Json{{"session_id", toStd(sessionId)}}); }
    QString screenText() { return toQString(screen().value("text", std::string())); }
    // Types a line into the agent's session and waits until a line of output matches `pattern`.
    QString sendAndWait(const QString &line, const QString &pattern)
    {
        const Json sent = agent->tool("send_input", Json{{"session_id", toStd(sessionId)}, {"text", toStd(line)}});
        const Json seen = agent->tool("wait_output", Json{{"session_id", toStd(sessionId)},
                                                          {"cursor", sent.value("output_cursor", 0)},
                                                          {"regex", toStd(pattern)},
                                                          {"timeout_seconds", 50}});
        EXPECT_TRUE(seen.value("matched", false)) << seen;
        const QRegularExpressionMatch m =
            QRegularExpression(pattern, QRegularExpression::MultilineOption).match(toQString(seen.value("text", std::string())));
        return m.captured(0).trimmed();
    }
    // The tab the agent opened: the last of the local tabs in the strip.
    void openAgentTab()
    {
        std::vector<Node> tabs = ui().findAll(named(QStringLiteral("이 기기"), QStringLiteral("push button")));
        ASSERT_EQ(tabs.size(), 2u) << ui().dump().toStdString();
        std::sort(tabs.begin(), tabs.end(), [](const Node &a, const Node &b) { return a.extents().x() < b.extents().x(); });
        click(tabs.back());
    }
    // The one pane on screen once it shows `needle`.
    QString paneShowing(const QString &needle)
    {
        waitForText(needle);
        return terminals().at(0).text().value_or(QString());
    }

    std::unique_ptr<McpAgent> agent;
    QString sessionId;
    QString agentShell;
};

// Whole lines of a screen's text.
QStringList linesOf(const QString &text)
{
    return text.split(u'\n');
}

TEST_F(AgentInBackgroundTab, RunsAt80By24AndShowsTheAgentsRunsWhole)
{
    EXPECT_EQ(sendAndWait(QStringLiteral("stty size"), QStringLiteral("^\\d+ \\d+\\r?$")), QStringLiteral("24 80"));

    const Json run = agent->tool("run_command", Json{{"session_id", toStd(sessionId)}, {"command", "echo bg-$((6*7))"}});
    EXPECT_EQ(run.value("exit_code", Json()), 0) << run;
    EXPECT_EQ(run.value("stdout", std::string()), "bg-42\n");
    const QStringList shown = linesOf(screenText());
    for (const char *line : {"◆ AI 실행 echo bg-$((6*7))", "│ bg-42", "└ 종료 코드 0"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(line))) << line << "\n" << shown.join(u'\n').toStdString();

    // The emergency stop kills a run that outlasts its call.
    const Json slow = agent->tool("run_command",
                                  Json{{"session_id", toStd(sessionId)}, {"command", "sleep 600"}, {"timeout_seconds", 1}});
    ASSERT_EQ(slow.value("running", false), true) << slow;
    clickNamed(QStringLiteral("즉시 멈춤"), QStringLiteral("push button"));
    clickNamed(QStringLiteral("멈춰 있음 — 다시 허용"), QStringLiteral("push button"));
    const Json killed = agent->tool("wait_output", Json{{"session_id", toStd(sessionId)},
                                                        {"run_id", slow.value("run_id", std::string())},
                                                        {"timeout_seconds", 50}});
    EXPECT_TRUE(killed.contains("exit_code") && killed["exit_code"].is_null()) << killed;
    EXPECT_TRUE(waitUntil([&] { return linesOf(screenText()).contains(QStringLiteral("└ 종료 코드 모름")); }))
        << screenText().toStdString();
    EXPECT_TRUE(agentWinches().isEmpty()) << agentWinches().join(u',').toStdString();

    openAgentTab();
    const QStringList pane = linesOf(paneShowing(QStringLiteral("└ 종료 코드 모름")));
    for (const char *line : {"◆ AI 실행 echo bg-$((6*7))", "│ bg-42", "└ 종료 코드 0", "◆ AI 실행 sleep 600",
                             "└ 종료 코드 모름"})
        EXPECT_TRUE(pane.contains(QString::fromUtf8(line))) << line << "\n" << pane.join(u'\n').toStdString();
}

TEST_F(AgentInBackgroundTab, OpeningTheTabResizesOnceAndKeepsTheText)
{
    // More lines than the 24 rows, some as long as the 80 columns, and a run's block under them.
    sendAndWait(QStringLiteral("for i in $(seq 1 30); do printf 'row-%02d-%s|\\n' $i $(printf '%*s' 72 '' | tr ' ' x); done"),
                QStringLiteral("^row-30-x+\\|\\r?$"));
    const Json run = agent->tool("run_command", Json{{"session_id", toStd(sessionId)}, {"command", "echo bg-$((6*7))"}});
    ASSERT_EQ(run.value("exit_code", Json()), 0) << run;
    const QString before = screenText();
    ASSERT_TRUE(before.contains(QStringLiteral("└ 종료 코드 0"))) << before.toStdString();
    ASSERT_TRUE(agentWinches().isEmpty()) << agentWinches().join(u',').toStdString();

    openAgentTab();
    paneShowing(QStringLiteral("└ 종료 코드 0"));
    ASSERT_TRUE(waitUntil([&] { return !agentWinches().isEmpty(); })) << "opening the tab never resized the shell";

    // Every line the agent saw before is still there, whole and in order, once bash has redrawn
    // its prompt line for the new size (read too early, that line can be half drawn).
    const QStringList earlier = linesOf(before);
    QStringList after;
    const bool kept = waitUntil([&] {
        after = linesOf(terminals().at(0).text().value_or(QString()));
        const qsizetype at = after.indexOf(earlier.first());
        return at >= 0 && after.mid(at, earlier.size()) == earlier;
    });
    EXPECT_TRUE(kept) << "before:\n" << before.toStdString() << "\nafter:\n" << after.join(u'\n').toStdString();

    // The pane's size as the shell sees it now (the person's keys go nowhere while the agent
    // holds the input): the one resize gave it.
    const QString paneSize = sendAndWait(QStringLiteral("stty size"), QStringLiteral("^\\d+ \\d+\\r?$"));
    EXPECT_NE(paneSize, QStringLiteral("24 80"));
    EXPECT_EQ(agentWinches(), QStringList{paneSize}) << "the shell was resized other than once, to the pane's size";
}

} // namespace vt::e2e::background_session_test
