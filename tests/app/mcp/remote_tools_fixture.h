#pragma once
// The file and secret tools against a real sshd: an app instance, the workspace with its AI
// sessions bridge, a work board and the tool set wired as start-up wires them.

#include "app/agents/work_board.h"
#include "app/hosts/host_book.h"
#include "app/logs/work_log_book.h"
#include "app/mcp/mcp_protocol.h"
#include "app/mcp/mcp_tools.h"
#include "app/mcp/remote_files.h"
#include "app/terminal/ssh_prompts.h"
#include "app/terminal/workspace_ai_sessions.h"
#include "data/local/io_local_files.h"
#include "support/app_instance.h"
#include "support/async.h"
#include "support/local_sshd.h"
#include "support/ssh_workspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace vt::remote_tools_test {

using namespace std::chrono_literals;
using test::LocalSshd;

// Trusts every new server; the host's saved password answers the login.
class TrustingPrompts final : public SshPrompts
{
public:
    QCoro::Task<std::optional<bool>> trustHostKey(Host, HostKeyInfo) override { co_return true; }
    QCoro::Task<> hostKeyChanged(Host, KnownHost, HostKeyInfo) override { co_return; }
    QCoro::Task<std::optional<bool>> confirmMovedPassword(Host) override { co_return true; }
    QCoro::Task<std::optional<SecretAnswer>> askSecret(Host, SecretKind, bool, std::optional<QString>) override
    {
        co_return std::nullopt;
    }
};

inline const QString kAi = QStringLiteral("ai-1");

class RemoteToolsTest : public test::AppInstanceTest
{
protected:
    void SetUp() override
    {
        test::AppInstanceTest::SetUp();
        sshd.emplace(QStringList{}, QString{}, world);
        VT_REQUIRE_SSHD(*sshd);
        a = std::make_unique<test::AppInstance>(service, browser, clock);
        a->signIn();
        a->createVault();
        a->waitRunning();
        ssh.emplace(*a, clock, prompts);
        sessions = std::make_unique<WorkspaceAiSessions>(*ssh->workspace);
        board = std::make_unique<WorkBoard>(clock, [] { return 30; });
        tools = std::make_unique<McpTools>(a->hosts.get(), sessions.get(), board.get());
        tools->parts.clock = &clock;
        tools->parts.logs = a->logs.get();
        tools->parts.secrets = a->secrets.get();
        tools->parts.localFiles = &localFiles;
        mcp::registerFileTools(*tools);
        mcp::registerSecretTools(*tools);
        ASSERT_TRUE(local.isValid());
    }

    void TearDown() override
    {
        tools.reset();
        board.reset();
        sessions.reset();
        ssh.reset();
        test::AppInstanceTest::TearDown();
    }

    void saveHost(ServerGrade grade = ServerGrade::development)
    {
        Host h;
        h.id = QStringLiteral("h1");
        h.name = QStringLiteral("web-1");
        h.address = QStringLiteral("127.0.0.1");
        h.port = sshd->port();
        h.username = LocalSshd::alice.name;
        h.password = LocalSshd::alice.password;
        h.grade = grade;
        test::await(a->hosts->saveHost(h));
    }

    // The agent's connected session on h1, holding input.
    mcp::SessionHandle openSession()
    {
        mcp::SessionHandle handle = sessions->open(kAi, true, QStringLiteral("h1"), false);
        clock.advance(300ms);
        EXPECT_TRUE(test::spinUntil([&] { return handle->state() != AiSessionState::connecting; })) << connectTrace();
        EXPECT_EQ(handle->state(), AiSessionState::connected);
        return handle;
    }

    // Where a connect that did not finish stands: the steps the link reported, the sync queue the
    // known host is saved through, and the server's own log.
    std::string connectTrace() const
    {
        QString out;
        for (const std::shared_ptr<PaneLeaf> &pane : ssh->workspace->panes()) {
            if (!pane->session)
                continue;
            out += QStringLiteral("session %1, waiting for %2\n")
                       .arg(int(pane->session->state()))
                       .arg(pane->session->waitingFor().value_or(QStringLiteral("nothing")));
            for (const ConnectLogEntry &entry : pane->session->connectLog())
                out += QStringLiteral("  step %1 %2\n").arg(int(entry.progress.step)).arg(entry.progress.detail.value_or(QString()));
        }
        out += QStringLiteral("sync busy %1, %2 pending, known host saved %3\nsshd: ")
                   .arg(a->items->busy())
                   .arg(a->items->pendingCount())
                   .arg(a->hosts->knownFor(QStringLiteral("127.0.0.1"), sshd->port()).has_value());
        out += sshd->log().right(3000);
        return out.toStdString();
    }

    Json call(const char *tool, Json arguments)
    {
        return test::await(tools->call(kAi, QString::fromLatin1(tool), std::move(arguments), AiState{true, false, true},
                                       QStringLiteral("Claude")));
    }
    static Json payload(const Json &result) { return result["structuredContent"]; }
    static QString code(const Json &result) { return toQString(result["structuredContent"].value("code", "")); }
    static QString error(const Json &result) { return toQString(result["structuredContent"].value("error", "")); }

    // Runs a command on the session's command channel and answers its output.
    QString onServer(const mcp::SessionHandle &handle, const QString &command)
    {
        return test::await(mcp::exec(*tools, handle, command)).output;
    }

    std::vector<WorkLogEvent> logged(WorkLogType type) { return test::loggedEvents(*a->logs, type); }
    // The entries once `count` of them have come back from the service (an upload pass may be
    // retried on a busy machine).
    std::vector<WorkLogEvent> logged(WorkLogType type, std::size_t count)
    {
        std::vector<WorkLogEvent> found;
        test::spinUntil([&] { return (found = logged(type)).size() >= count; });
        return found;
    }

    QString writeLocal(const QString &relative, const QByteArray &bytes)
    {
        const QString path = local.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QString root() const { return QFileInfo(local.path()).canonicalFilePath(); }
    QString remoteHome() const { return sshd->home(LocalSshd::alice); }

    // What the server's sessions see beyond the machine; a derived fixture sets it before SetUp.
    LocalSshd::SessionWorld world;
    std::optional<LocalSshd> sshd;
    TrustingPrompts prompts;
    IoLocalFiles localFiles;
    QTemporaryDir local;
    std::optional<test::SshWorkspace> ssh;
    std::unique_ptr<WorkspaceAiSessions> sessions;
    std::unique_ptr<WorkBoard> board;
    std::unique_ptr<McpTools> tools;
};

} // namespace vt::remote_tools_test
