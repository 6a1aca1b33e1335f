// The session view of host panes against a real sshd: the connect log of a real login, and the
// ending banner of a shell that exits, of a closed port and of a connection that is cut.
#include "app/hosts/host_book.h"
#include "app/terminal/ssh_prompts.h"
#include "data/ssh/client_ssh_connector.h"
#include "features/terminal/close_question.h"
#include "features/terminal/connect_log.h"
#include "support/app_instance.h"
#include "support/local_sshd.h"
#include "terminal_fixture.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_dialog.h"

#include <QTcpServer>

#include <csignal>

namespace vt::ssh_session_view_test {
namespace {

using namespace std::chrono_literals;
using test::LocalSshd;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Stands in for the user and agrees to everything, so an unknown host key does not stop a login.
// The one thing it never supplies is a secret: the login has to succeed with the password saved in
// the host.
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

// Wires a terminal workspace to the hosts of a running app instance and to a real connector, so
// that open() makes an actual SSH connection. The pane member follows the host opened last.
class SshSessionViewTest : public test::AppInstanceTest
{
protected:
    void SetUp() override
    {
        test::AppInstanceTest::SetUp();
        sshd.emplace();
        VT_REQUIRE_SSHD(*sshd);
        a = std::make_unique<test::AppInstance>(service, browser, clock);
        // The app instance is brought up completely before the workspace is built on its settings
        // and hosts.
        a->signIn();
        a->createVault();
        a->waitRunning();
        launcher.emplace(clock);
        workspace = std::make_unique<TerminalWorkspace>(
            *a->foundation.settings, layouts,
            TerminalSessionSupport{clock,
                                   [this](int columns, int rows, const std::optional<QString> &folder) {
                                       // Starts local shells; panes of a host go through the
                                       // connector set below.
                                       return launcher->start(columns, rows, folder);
                                   },
                                   *l10n});
        workspace->setHosts(a->hosts.get());
        // The workspace gets plain pointers to the connector and the prompts. Both are fixture
        // members declared before it, so they outlive it.
        workspace->connector = &connector;
        workspace->prompts = &prompts;
        window = std::make_unique<QWidget>();
        AppLocalizations::install(window.get(), l10n.get());
        new QHBoxLayout(window.get());
        window->layout()->setContentsMargins(0, 0, 0, 0);
    }
    void TearDown() override
    {
        // The views refer to the workspace, so the window goes first. The connections are then
        // closed and waited for while the workspace still exists, and the base class comes last
        // because the workspace uses its app instance.
        window.reset();
        // Covers a SetUp that stopped before it had built the workspace.
        if (workspace)
            test::await(workspace->disconnectAll());
        workspace.reset();
        test::AppInstanceTest::TearDown();
    }

    // The host on `port` in a new tab, its view in the window, once the attempt has ended one way
    // or the other.
    SessionView *open(int port)
    {
        Host h;
        // The id follows from the port, "h2200" for port 2200, so opening the same port again
        // saves the same host instead of adding another.
        h.id = s("h") + QString::number(port);
        h.name = s("web-1");
        h.address = s("127.0.0.1");
        h.port = port;
        h.username = LocalSshd::alice.name;
        h.password = LocalSshd::alice.password;
        // openHost() is given nothing but the id, so the host must have been saved by then.
        test::await(a->hosts->saveHost(h));
        workspace->openHost(h.id);
        pane = workspace->current()->active;
        auto *view = new SessionView(pane, TerminalLook(a->foundation.settings->terminal()), {},
                                     SessionViewServices{*workspace, a->foundation.settings.get()});
        window->layout()->addWidget(view);
        window->resize(720, 420);
        window->show();
        test::drainEvents(3);
        // The sessions run on the fixture's clock, which is moved by hand; the network is real and
        // is waited for just below.
        clock.advance(300ms);
        // Running and ended both satisfy this, so each test must check for itself which one it
        // got.
        EXPECT_TRUE(test::spinUntil([&] { return pane->session->state() != SessionState::connecting; }));
        test::drainEvents();
        return view;
    }
    static QStringList rows(SessionView *view, const char *layer)
    {
        // The layer's name decides which log is read: "sessionConnecting" for the attempt,
        // "sessionFrozenLog" for the one kept after a failure.
        return view->findChild<QWidget *>(QString::fromLatin1(layer))->findChild<ConnectLog *>()->rowTexts();
    }
    // The processes below `pid`, children first.
    static QList<qint64> descendants(qint64 pid)
    {
        // Walks the process tree through /proc, so it needs Linux. Each child comes right before
        // its own descendants: if 10 has children 11 and 12, and 11 has 13, the result for 10 is
        // 11, 13, 12.
        QList<qint64> out;
        QFile children(s("/proc/%1/task/%1/children").arg(pid));
        // A process that has already gone counts as having no children.
        if (!children.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray &child : children.readAll().simplified().split(' ')) {
            // Splitting an empty list still gives one empty item. It would turn into pid 0, and
            // kill() with 0 signals the caller's own process group, this test included.
            if (child.isEmpty())
                continue;
            out << child.toLongLong();
            out << descendants(child.toLongLong());
        }
        return out;
    }
    // Waits for the end instead of just looking; false means that it did not come in time.
    bool ended()
    {
        return test::spinUntil([&] { return pane->session->state() == SessionState::ended; });
    }

    std::optional<LocalSshd> sshd;
    std::optional<PtyLauncher> launcher;
    std::unique_ptr<AppLocalizations> l10n = lookupAppLocalizations(QLocale(QLocale::Korean));
    test::NoLayouts layouts;
    ClientSshConnector connector;
    TrustingPrompts prompts;
    std::unique_ptr<TerminalWorkspace> workspace;
    std::unique_ptr<QWidget> window;
    std::shared_ptr<PaneLeaf> pane;
};

TEST_F(SshSessionViewTest, ARealLoginLogsEachStepAndAnExitEndsWithItsCode)
{
    SessionView *view = open(sshd->port());
    ASSERT_EQ(pane->session->state(), SessionState::running);
    // The layer is hidden once the shell runs, but its log can still be read.
    EXPECT_FALSE(view->connectingLayer()->isVisible());
    const QStringList steps = rows(view, "sessionConnecting");
    ASSERT_EQ(steps.size(), 6) << steps.join(u'|').toStdString();
    EXPECT_EQ(steps[0], s("127.0.0.1:%1 에 붙는 중…").arg(sshd->port()));
    EXPECT_EQ(steps[1], s("붙었어요"));
    // The rest of the line depends on the server's own key, so the beginning is all that is
    // compared.
    EXPECT_TRUE(steps[2].startsWith(s("서버 지문 ssh-ed25519 SHA256:"))) << steps[2].toStdString();
    EXPECT_EQ(steps[3], s("비밀번호로 로그인 중…"));
    EXPECT_EQ(steps[4], s("로그인됐어요"));
    EXPECT_EQ(steps[5], s("셸 여는 중…"));

    pane->session->process()->write(s("exit 0\n"));
    ASSERT_TRUE(ended());
    test::drainEvents();
    EXPECT_EQ(view->endedText(), s("세션이 끝났어요 · 종료 코드 0"));
    EXPECT_FALSE(view->frozenLayer()->isVisible()); // no failure: the terminal stays in sight
}

TEST_F(SshSessionViewTest, AClosedPortFreezesTheLogAndACutConnectionSaysSo)
{
    // Listening without naming a port lets the system pick a free one. Once the probe is closed
    // nothing listens there, and the connection is refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const int closed = probe.serverPort();
    probe.close();
    SessionView *view = open(closed);
    EXPECT_EQ(pane->session->failure(), SshFailure::unreachable);
    EXPECT_EQ(view->endedText(), s("서버에 닿지 않아요 (주소 · 포트 · 네트워크를 확인하세요)"));
    EXPECT_TRUE(view->frozenLayer()->isVisible());
    // A failed attempt keeps its log, and the step it stopped at, the last row, gets the marker
    // added.
    EXPECT_EQ(rows(view, "sessionFrozenLog").last(), s("127.0.0.1:%1 에 붙는 중…  ← 여기서 멈췄어요").arg(closed));

    // The session's own sshd process killed: the connection drops.
    SessionView *live = open(sshd->port());
    ASSERT_EQ(pane->session->state(), SessionState::running);
    // The list holds the processes below the server and not the server itself, so killing them
    // cuts the session while the server lives on.
    const QList<qint64> pids = descendants(sshd->pid());
    ASSERT_FALSE(pids.isEmpty());
    for (const qint64 pid : pids)
        ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(ended());
    test::drainEvents();
    EXPECT_EQ(live->endedText(), s("연결이 끊겼어요 · 자동으로 다시 붙지 않아요"));
}

// The server's terminal is out of sight: an open shell asks before it closes, naming the host
// whose connection ends; once the shell has ended its tab closes at once.
TEST_F(SshSessionViewTest, ClosingAnOpenShellAsksNamingTheHost)
{
    SessionView *view = open(sshd->port());
    ASSERT_EQ(pane->session->state(), SessionState::running);
    // A copy, so that the tab can still be looked for after the workspace has dropped it.
    const auto tab = workspace->tabs().back();
    const auto question = [&]() -> TermDialog * {
        for (DialogRoute *route : window->findChildren<DialogRoute *>())
            if (!route->isClosed())
                return qobject_cast<TermDialog *>(route->dialog());
        return nullptr;
    };
    const auto press = [&](const char *button) {
        // Takes for granted that a question is open, so wait for question() before calling this.
        question()->findChild<TermButton *>(QString::fromLatin1(button))->click();
        test::drainEvents();
    };
    const auto tabOpen = [&] {
        return std::find(workspace->tabs().begin(), workspace->tabs().end(), tab) != workspace->tabs().end();
    };

    // The task is held and not awaited yet: it cannot finish until a button is pressed, and
    // waiting here would block the press.
    QCoro::Task<> kept = closeTabAsking(view, *workspace, tab);
    ASSERT_TRUE(test::spinUntil([&] { return question() != nullptr; }));
    EXPECT_EQ(question()->bodyText()->text(), s("「web-1」 에 접속해 있어요. 닫으면 연결이 끝나요."));
    press("closeRunningCancel");
    test::await(std::move(kept));
    EXPECT_TRUE(tabOpen());
    EXPECT_EQ(pane->session->state(), SessionState::running);

    QCoro::Task<> closed = closePaneAsking(view, *workspace, pane);
    ASSERT_TRUE(test::spinUntil([&] { return question() != nullptr; }));
    press("closeRunningOk");
    test::await(std::move(closed));
    // The tab had this one pane, so closing the pane takes the tab with it.
    EXPECT_FALSE(tabOpen());

    // An ended shell: nothing to ask.
    SessionView *again = open(sshd->port());
    pane->session->process()->write(s("exit 0\n"));
    ASSERT_TRUE(ended());
    // Awaited directly, because with the shell ended the task must finish without a button being
    // pressed.
    test::await(closeTabAsking(again, *workspace, workspace->tabs().back()));
    EXPECT_EQ(question(), nullptr);
    EXPECT_TRUE(workspace->tabs().empty());
}

} // namespace
} // namespace vt::ssh_session_view_test
