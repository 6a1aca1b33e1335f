// The SSH connector against a real OpenSSH server on a loopback port (tests/support/local_sshd).
#include "data/ssh/client_ssh_connector.h"

#include "data/ssh/open_ssh_key_tool.h"
#include "domain/async/completer.h"
#include "domain/ports/file_channel.h"
#include "support/async.h"
#include "support/local_sshd.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vt {

void PrintTo(SshFailure failure, std::ostream *os)
{
    *os << sshFailureName(failure).toStdString();
}

namespace client_ssh_connector_test {
namespace {

using test::LocalSshd;

QString stepName(SshStep step)
{
    switch (step) {
    case SshStep::connecting:
        return QStringLiteral("connecting");
    case SshStep::connected:
        return QStringLiteral("connected");
    case SshStep::hostKey:
        return QStringLiteral("hostKey");
    case SshStep::authenticating:
        return QStringLiteral("authenticating");
    case SshStep::authenticated:
        return QStringLiteral("authenticated");
    case SshStep::shell:
        return QStringLiteral("shell");
    }
    return {};
}

SshLogin passwordLogin(const LocalSshd &sshd, const LocalSshd::User &user = LocalSshd::alice)
{
    SshLogin login;
    login.host = QStringLiteral("127.0.0.1");
    login.port = sshd.port();
    login.user = user.name;
    login.password = user.password;
    return login;
}

QCoro::Task<bool> acceptKey(HostKeyInfo)
{
    co_return true;
}

QCoro::Task<bool> refuseKey(HostKeyInfo)
{
    co_return false;
}

// Waits for an answer that never comes; the attempt is cancelled meanwhile. Holds only the wait,
// so the frame ends when the test drops the completer.
QCoro::Task<bool> neverAnswer(QCoro::Task<bool> waiting, HostKeyInfo)
{
    const bool answer = co_await waiting;
    co_return answer;
}

// The person's answers to a server's questions, each round seen kept in `seen`.
QCoro::Task<std::optional<QStringList>> answerWith(std::optional<QStringList> answers,
                                                   std::shared_ptr<std::vector<SshQuestions>> seen,
                                                   SshQuestions questions)
{
    seen->push_back(std::move(questions));
    co_return answers;
}

// One attempt: its connect log ("step detail" lines), the host key shown, and the shell or failure.
struct Attempt {
    explicit Attempt(std::chrono::milliseconds keepAlive = std::chrono::seconds(15),
                     std::chrono::milliseconds connectTimeout = std::chrono::seconds(10))
        : connector(connectTimeout, keepAlive)
    {
    }

    std::unique_ptr<PtyProcess> open(const SshLogin &login, int columns = 80, int rows = 24)
    {
        SshAttempt attempt = connector.start(
            login, columns, rows,
            [this](const SshProgress &p) {
                log << stepName(p.step) + (p.detail ? QLatin1Char(' ') + *p.detail : QString());
            },
            [this](HostKeyInfo info) {
                shown = info;
                return verify(std::move(info));
            },
            answer);
        cancel = attempt.cancel;
        return test::await(std::move(attempt.process));
    }

    // The failure of an attempt that must fail.
    SshError failure(const SshLogin &login)
    {
        try {
            open(login);
        } catch (const SshError &e) {
            return e;
        }
        ADD_FAILURE() << "the attempt did not fail";
        return SshError(SshFailure::cancelled, QStringLiteral("none"));
    }

    // A shell on `sshd`, which must let the login in: when it does not, its log says why.
    std::unique_ptr<PtyProcess> openOn(const LocalSshd &sshd)
    {
        try {
            return open(passwordLogin(sshd));
        } catch (const SshError &) {
            ADD_FAILURE() << "sshd let go of the login; its log:\n" << sshd.log().right(4000).toStdString();
            throw;
        }
    }

    ClientSshConnector connector;
    std::function<QCoro::Task<bool>(HostKeyInfo)> verify = acceptKey;
    SshQuestionAnswerer answer;
    std::function<void()> cancel;
    QStringList log;
    std::optional<HostKeyInfo> shown;
};

// What a remote shell printed, and its end.
class Shell
{
public:
    explicit Shell(std::unique_ptr<PtyProcess> p)
        : process(std::move(p))
    {
        QObject::connect(process.get(), &PtyProcess::output, [this](const QByteArray &chunk) { text += chunk; });
        QObject::connect(process.get(), &PtyProcess::outputEnded, [this] { ended = true; });
        QObject::connect(process.get(), &PtyProcess::exited, [this](int c) { code = c; });
    }

    // Sends the line and waits until the output holds `expected`.
    bool run(const QString &line, const QString &expected)
    {
        process->write(line + QLatin1Char('\n'));
        return waitFor(expected);
    }
    bool waitFor(const QString &expected)
    {
        return test::spinUntil([&] { return QString::fromUtf8(text).contains(expected); });
    }
    bool waitForExit()
    {
        return test::spinUntil([&] { return code.has_value(); });
    }

    std::unique_ptr<PtyProcess> process;
    QByteArray text;
    bool ended = false;
    std::optional<int> code;
};

QString runProgram(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

class SshConnectorTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { sshd = new LocalSshd(); }
    static void TearDownTestSuite()
    {
        delete sshd;
        sshd = nullptr;
    }
    void SetUp() override { VT_REQUIRE_SSHD(*sshd); }

    static LocalSshd *sshd;
};

LocalSshd *SshConnectorTest::sshd = nullptr;

TEST_F(SshConnectorTest, PasswordLoginOpensAShellOfTheGivenSize)
{
    Attempt a;
    Shell shell(a.open(passwordLogin(*sshd), 90, 33));

    ASSERT_EQ(a.log.size(), 6) << a.log.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(a.log[0], QStringLiteral("connecting 127.0.0.1:%1").arg(sshd->port()));
    EXPECT_EQ(a.log[1], QStringLiteral("connected"));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^hostKey ssh-ed25519 SHA256:[A-Za-z0-9+/]{43}$")).match(a.log[2]).hasMatch())
        << a.log[2].toStdString();
    EXPECT_EQ(a.log.mid(3), (QStringList{QStringLiteral("authenticating password"),
                                                        QStringLiteral("authenticated"), QStringLiteral("shell")}));
    ASSERT_TRUE(a.shown);
    EXPECT_EQ(QStringLiteral("hostKey ") + a.shown->keyType + QLatin1Char(' ') + a.shown->fingerprint, a.log[2]);
    // The fingerprint is OpenSSH's own.
    const QString keygen = runProgram(
        QStringLiteral("ssh-keygen"), {QStringLiteral("-lf"), sshd->folder() + QStringLiteral("/host_ed25519.pub")});
    EXPECT_TRUE(keygen.contains(a.shown->fingerprint)) << keygen.toStdString();

    EXPECT_TRUE(shell.run(QStringLiteral("echo \"T=$TERM\""), QStringLiteral("T=xterm-256color")));
    EXPECT_TRUE(shell.run(QStringLiteral("echo \"S=$(stty size)\""), QStringLiteral("S=33 90")));
    shell.process->resize(100, 30);
    EXPECT_TRUE(shell.run(QStringLiteral("echo \"R=$(stty size)\""), QStringLiteral("R=30 100")));
    shell.process->write(QStringLiteral("exit 3\n"));
    ASSERT_TRUE(shell.waitForExit());
    EXPECT_EQ(shell.code, 3);
    EXPECT_TRUE(shell.ended);
}

TEST_F(SshConnectorTest, ALostConnectionEndsWithMinusOne)
{
    Attempt a;
    Shell shell(a.open(passwordLogin(*sshd, LocalSshd::bob)));
    ASSERT_TRUE(shell.run(QStringLiteral("echo \"U=$USER\""), QStringLiteral("U=bob")));
    // Connections of earlier tests may still be on their way out.
    ASSERT_TRUE(test::spinUntil([&] { return sshd->children().size() == 1; }));
    sshd->cut(sshd->children().first());
    ASSERT_TRUE(shell.waitForExit());
    EXPECT_EQ(shell.code, -1);
    EXPECT_TRUE(shell.ended);
}

// Closing a lost connection closes its socket once: a second close would take whatever file this
// process opened under the freed number meanwhile (the app's database, a pane's pty). The files
// opened here while the links end must all stay open.
TEST_F(SshConnectorTest, ALinkEndingClosesOnlyItsOwnSocket)
{
    int lost = 0;
    const auto openFiles = [] {
        return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size();
    };
    const qsizetype before = openFiles();
    std::vector<int> held;
    // Held all the time but for a moment, renewed so that they take the numbers freed meanwhile.
    const auto renew = [&] {
        for (const int fd : held) {
            if (::fcntl(fd, F_GETFD) == -1)
                ++lost;
            else
                ::close(fd);
        }
        held.clear();
        for (int i = 0; i < 16; ++i)
            held.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    };
    for (int round = 0; round < 30; ++round) {
        Attempt a;
        Shell shell(a.open(passwordLogin(*sshd, LocalSshd::bob)));
        ASSERT_TRUE(shell.run(QStringLiteral("echo \"U=$USER\""), QStringLiteral("U=bob")));
        ASSERT_TRUE(test::spinUntil([&] { return sshd->children().size() == 1; }));
        renew();
        sshd->cut(sshd->children().first());
        ASSERT_TRUE(test::spinUntil([&] {
            for (int i = 0; i < 200; ++i)
                renew();
            return shell.code.has_value();
        }));
        renew();
    }
    for (const int fd : held)
        ::close(fd);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(openFiles(), before); // nor does libssh's copy stay open
}

TEST_F(SshConnectorTest, KeyLoginAndKeysThatDoNotOpen)
{
    const GeneratedKey key = OpenSshKeyTool::makeEd25519(QStringLiteral("c"), QStringLiteral("pw"));
    sshd->authorize(key.publicKey);

    SshLogin login = passwordLogin(*sshd);
    login.password.reset();
    login.privateKeyPem = QStringLiteral("\n  ") + key.privateKey + QStringLiteral("\n");
    login.passphrase = QStringLiteral("pw");
    {
        Attempt a;
        Shell shell(a.open(login));
        EXPECT_EQ(a.log.mid(3), (QStringList{QStringLiteral("authenticating key"),
                                                            QStringLiteral("authenticated"), QStringLiteral("shell")}));
        EXPECT_TRUE(shell.run(QStringLiteral("echo \"K=$USER\""), QStringLiteral("K=alice")));
    }

    const struct {
        const char *name;
        QString pem;
        QString passphrase;
    } cases[] = {
        {"wrong passphrase", key.privateKey, QStringLiteral("x")},
         {"no key at all", QStringLiteral("hello, not a key"), QStringLiteral("pw")},
         };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        login.privateKeyPem = c.pem;
        login.passphrase = c.passphrase;
        Attempt a;
        const SshError e = a.failure(login);
        EXPECT_EQ(e.failure, SshFailure::passphrase);
        EXPECT_TRUE(a.log.isEmpty()) << a.log.join(QLatin1Char('|')).toStdString();
    }
}

TEST_F(SshConnectorTest, FailuresAreClassified)
{
    {
        SCOPED_TRACE("closed port");
        SshLogin login = passwordLogin(*sshd);
        login.port = test::freeLoopbackPort();
        Attempt a;
        const SshError e = a.failure(login);
        EXPECT_EQ(e.failure, SshFailure::unreachable);
        EXPECT_EQ(e.detail, QStringLiteral("Connection refused"));
    }
    {
        SCOPED_TRACE("host key refused");
        Attempt a;
        a.verify = refuseKey;
        EXPECT_EQ(a.failure(passwordLogin(*sshd)).failure, SshFailure::hostKey);
        ASSERT_EQ(a.log.size(), 3);
        EXPECT_EQ(a.log[1], QStringLiteral("connected"));
        EXPECT_TRUE(a.log[2].startsWith(QStringLiteral("hostKey ")));
    }
    {
        SCOPED_TRACE("wrong password");
        SshLogin login = passwordLogin(*sshd);
        login.password = QStringLiteral("wrong");
        Attempt a;
        EXPECT_EQ(a.failure(login).failure, SshFailure::auth);
    }
    {
        SCOPED_TRACE("cancelled while the host key is asked about");
        Attempt a;
        auto pending = std::make_shared<Completer<bool>>();
        a.verify = [&a, pending](HostKeyInfo info) {
            QTimer::singleShot(0, [&a] { a.cancel(); });
            return neverAnswer(pending->wait(), std::move(info));
        };
        const SshError e = a.failure(passwordLogin(*sshd));
        EXPECT_EQ(e.failure, SshFailure::cancelled);
        EXPECT_FALSE(e.detail);
        EXPECT_EQ(a.log.size(), 3); // nothing is reported after the cancel
    }
}

// A loopback port that never answers: its accept queue is full, so new connection requests are
// dropped and the connect waits.
class SilentPort
{
public:
    SilentPort()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), size) != 0 || ::listen(m_listener, 0) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return;
        port = ntohs(address.sin_port);
        ::connect(m_filler, reinterpret_cast<sockaddr *>(&address), size);
        pollfd fd{m_filler, POLLOUT, 0};
        ::poll(&fd, 1, 2000);
    }
    ~SilentPort()
    {
        ::close(m_filler);
        ::close(m_listener);
    }
    int port = 0;

private:
    int m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int m_filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
};

TEST(SshConnectorConnect, AnUnansweredConnectEndsAtItsTimeLimitOrWhenCancelled)
{
    SilentPort silent;
    ASSERT_NE(silent.port, 0);
    SshLogin login;
    login.host = QStringLiteral("127.0.0.1");
    login.port = silent.port;
    login.user = QStringLiteral("alice");
    login.password = QStringLiteral("x");
    {
        SCOPED_TRACE("time limit");
        Attempt a(std::chrono::seconds(15), std::chrono::milliseconds(300));
        const SshError e = a.failure(login);
        EXPECT_EQ(e.failure, SshFailure::unreachable);
        EXPECT_EQ(e.detail, QStringLiteral("Connection timed out"));
        EXPECT_EQ(a.log, QStringList{QStringLiteral("connecting 127.0.0.1:%1").arg(silent.port)});
    }
    {
        SCOPED_TRACE("cancelled before the 10 s are up");
        Attempt a;
        QTimer::singleShot(100, [&a] { a.cancel(); });
        EXPECT_EQ(a.failure(login).failure, SshFailure::cancelled);
    }
}

// Relays each connection to a port, but only `delay` after it came: a server whose greeting and
// key exchange come late, as a busy one's do.
class LateRelay : public QObject
{
public:
    LateRelay(int target, std::chrono::milliseconds delay)
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this, target, delay] {
            while (QTcpSocket *in = m_server.nextPendingConnection())
                relay(in, target, delay);
        });
    }
    int port() const { return m_server.serverPort(); }

private:
    static void relay(QTcpSocket *in, int target, std::chrono::milliseconds delay)
    {
        auto *out = new QTcpSocket(in);
        const auto pass = [in, out] {
            if (out->state() == QAbstractSocket::ConnectedState)
                out->write(in->readAll());
        };
        connect(in, &QTcpSocket::readyRead, out, pass);
        connect(out, &QTcpSocket::connected, out, pass);
        connect(out, &QTcpSocket::readyRead, in, [in, out] { in->write(out->readAll()); });
        connect(out, &QTcpSocket::disconnected, in, &QTcpSocket::disconnectFromHost);
        connect(in, &QTcpSocket::disconnected, in, &QObject::deleteLater);
        QTimer::singleShot(delay, out, [out, target] { out->connectToHost(QHostAddress::LocalHost, quint16(target)); });
    }

    QTcpServer m_server;
};

TEST_F(SshConnectorTest, AServerThatAnswersAfterTenSecondsIsWaitedFor)
{
    // Past libssh's own default: nothing but the TCP connect is bounded.
    LateRelay late(sshd->port(), std::chrono::seconds(11));
    SshLogin login = passwordLogin(*sshd);
    login.port = late.port();
    Attempt a;
    Shell shell(a.open(login));
    EXPECT_TRUE(shell.run(QStringLiteral("echo \"L=$((6*7))\""), QStringLiteral("L=42")));
}

TEST(SshConnectorAlgorithms, ServersOfferingOtherAlgorithmsAndMethods)
{
    const QStringList keyboardOnly{QStringLiteral("KbdInteractiveAuthentication yes"),
                                                  QStringLiteral("PasswordAuthentication no")};
    const struct {
        const char *name;
        QStringList config;
        QString pam;
        std::optional<SshFailure> failure; // none: the shell opens
    } cases[] = {
        {"AES-CTR with HMAC-SHA1 only",
         {QStringLiteral("Ciphers aes128-ctr"), QStringLiteral("MACs hmac-sha1")}, {}, {}},
         {"keyboard-interactive only", keyboardOnly, {}, {}},
         // The stored password is no answer to a question that echoes.
         {"keyboard-interactive asking with echo", keyboardOnly, QStringLiteral("echo"), SshFailure::auth},
          {"group1 key exchange only",
           {QStringLiteral("KexAlgorithms diffie-hellman-group1-sha1")}, {}, SshFailure::unreachable},
         };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LocalSshd sshd(c.config, c.pam);
        VT_REQUIRE_SSHD(sshd);
        Attempt a;
        if (!c.failure) {
            Shell shell(a.openOn(sshd));
            EXPECT_TRUE(shell.run(QStringLiteral("echo \"A=$USER\""), QStringLiteral("A=alice")));
        } else {
            // When a login goes through that must not, the server's log says what it asked.
            EXPECT_EQ(a.failure(passwordLogin(sshd)).failure, *c.failure) << sshd.log().right(4000).toStdString();
        }
    }
}

// A login that asks more than the password (a second factor): the person answers what the stored
// password may not.
TEST(SshConnectorQuestions, TheServersFurtherQuestionsGoToThePerson)
{
    LocalSshd sshd({QStringLiteral("KbdInteractiveAuthentication yes"), QStringLiteral("PasswordAuthentication no")},
                   {}, {}, QStringLiteral("echo"));
    VT_REQUIRE_SSHD(sshd);
    const QString password = LocalSshd::alice.password;
    {
        Attempt a;
        auto seen = std::make_shared<std::vector<SshQuestions>>();
        a.answer = std::bind_front(answerWith, QStringList{password}, seen);
        Shell shell(a.openOn(sshd));
        EXPECT_TRUE(shell.run(QStringLiteral("echo \"Q=$USER\""), QStringLiteral("Q=alice")));
        // The first round took the stored password; only the second, which echoes, was asked.
        ASSERT_EQ(seen->size(), 1u);
        ASSERT_EQ(seen->front().questions.size(), 1u);
        EXPECT_TRUE(seen->front().questions[0].echo);
        EXPECT_FALSE(seen->front().questions[0].prompt.trimmed().isEmpty());
    }
    const struct {
        const char *name;
        bool asker;
        std::optional<QStringList> answers;
    } refused[] = {
        {"nobody to ask", false, {}},
        {"dismissed", true, std::nullopt},
        {"a wrong answer", true, QStringList{QStringLiteral("000000")}},
        {"answers for other questions", true, QStringList{password, password}},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        Attempt a;
        auto seen = std::make_shared<std::vector<SshQuestions>>();
        if (c.asker)
            a.answer = std::bind_front(answerWith, c.answers, seen);
        EXPECT_EQ(a.failure(passwordLogin(sshd)).failure, SshFailure::auth) << sshd.log().right(4000).toStdString();
        EXPECT_EQ(seen->size(), c.asker ? 1u : 0u);
    }
}

// A server that wants a key and then a password typed in (two methods): the key opens the way and
// the person answers the server's question.
TEST(SshConnectorQuestions, AKeyThenTheServersQuestion)
{
    LocalSshd sshd({QStringLiteral("KbdInteractiveAuthentication yes"),
                    QStringLiteral("AuthenticationMethods publickey,keyboard-interactive")});
    VT_REQUIRE_SSHD(sshd);
    const GeneratedKey key = OpenSshKeyTool::makeEd25519(QStringLiteral("q"), QString());
    sshd.authorize(key.publicKey);
    SshLogin login = passwordLogin(sshd);
    login.password.reset();
    login.privateKeyPem = key.privateKey;

    Attempt a;
    auto seen = std::make_shared<std::vector<SshQuestions>>();
    a.answer = std::bind_front(answerWith, QStringList{LocalSshd::alice.password}, seen);
    Shell shell(a.open(login));
    EXPECT_TRUE(shell.run(QStringLiteral("echo \"T=$USER\""), QStringLiteral("T=alice")));
    ASSERT_EQ(seen->size(), 1u);
    ASSERT_EQ(seen->front().questions.size(), 1u);
    EXPECT_FALSE(seen->front().questions[0].echo);

    // Without an answer the key alone is not enough.
    Attempt b;
    EXPECT_EQ(b.failure(login).failure, SshFailure::auth);
}

// The notice a server shows before its login ("authorized use only") comes first on the screen,
// as ssh shows it, only as text: its escape sequences never reach the terminal.
TEST(SshConnectorBanner, TheServersNoticeComesFirstAsPlainText)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile notice(dir.filePath(QStringLiteral("banner")));
    ASSERT_TRUE(notice.open(QIODevice::WriteOnly));
    notice.write("Authorized use only.\n\x1b[2J\x1b]0;owned\x07Monitored \xe2\x80\xae\xec\x84\x9c\xeb\xb2\x84\n");
    notice.close();
    LocalSshd sshd({QStringLiteral("Banner ") + notice.fileName()});
    VT_REQUIRE_SSHD(sshd);
    Attempt a;
    Shell shell(a.openOn(sshd));
    EXPECT_TRUE(shell.run(QStringLiteral("echo \"B=$((6*7))\""), QStringLiteral("B=42")));
    EXPECT_TRUE(shell.text.startsWith("Authorized use only.\r\n[2J]0;ownedMonitored \xec\x84\x9c\xeb\xb2\x84\r\n"))
        << shell.text.left(200).toStdString();
    EXPECT_FALSE(shell.text.left(120).contains('\x1b'));

    // Without one, the shell's own output is all there is.
    LocalSshd plain;
    VT_REQUIRE_SSHD(plain);
    Attempt b;
    Shell quiet(b.openOn(plain));
    EXPECT_TRUE(quiet.run(QStringLiteral("echo \"N=$((6*7))\""), QStringLiteral("N=42")));
    EXPECT_FALSE(quiet.text.contains("Authorized"));
}

TEST(SshConnectorRekey, AShellGoesOnThroughTheServersKeyExchanges)
{
    LocalSshd sshd({QStringLiteral("RekeyLimit 32K"), QStringLiteral("LogLevel DEBUG")});
    VT_REQUIRE_SSHD(sshd);
    Attempt a;
    Shell shell(a.openOn(sshd));
    EXPECT_TRUE(shell.run(QStringLiteral("head -c 300000 /dev/zero | tr '\\0' a; echo; echo \"D=$((6*7))\""),
                                         QStringLiteral("D=42")));
    EXPECT_GE(sshd.log().count(QStringLiteral("SSH2_MSG_NEWKEYS received")), 3);
    shell.process->write(QStringLiteral("exit 5\n"));
    ASSERT_TRUE(shell.waitForExit());
    EXPECT_EQ(shell.code, 5);
}

TEST(SshConnectorKeepAlive, AnIdleSessionSendsAnIgnoreMessageEachInterval)
{
    LocalSshd sshd({QStringLiteral("LogLevel DEBUG3")});
    VT_REQUIRE_SSHD(sshd);
    Attempt a(std::chrono::seconds(1));
    Shell shell(a.openOn(sshd));
    // SSH_MSG_IGNORE; sshd ends its lines with CR LF on standard error.
    const QRegularExpression ignore(QStringLiteral("receive packet: type 2\r?\n"));
    const auto ignores = [&] { return sshd.log().count(ignore); };
    const qsizetype before = ignores();
    QElapsedTimer idle;
    idle.start();
    ASSERT_TRUE(test::spinUntil([&] { return ignores() - before >= 2; }));
    // Not more often than each interval (a busy machine may make them late, never early).
    EXPECT_LE(ignores() - before, idle.elapsed() / 1000 + 1);
}

// CPU seconds spent so far by this process's threads other than the calling one.
double otherThreadsCpu()
{
    const QString self = QString::number(::gettid());
    const long tick = ::sysconf(_SC_CLK_TCK);
    double sum = 0;
    for (const QString &tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (tid == self)
            continue;
        QFile f(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = f.readAll();
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            sum += double(fields[11].toLongLong() + fields[12].toLongLong()) / double(tick);
    }
    return sum;
}

TEST(SshConnectorKeepAlive, AnIdleSessionWaitsWithoutSpinning)
{
    LocalSshd sshd({QStringLiteral("LogLevel DEBUG3")});
    VT_REQUIRE_SSHD(sshd);
    Attempt a(std::chrono::seconds(1));
    Shell shell(a.openOn(sshd));
    ASSERT_TRUE(shell.run(QStringLiteral("echo \"I=$((6*7))\""), QStringLiteral("I=42")));
    const QRegularExpression ignore(QStringLiteral("receive packet: type 2\r?\n"));
    const auto ignores = [&] { return sshd.log().count(ignore); };
    // Idle through two keep-alives: the connection's thread should sleep in between.
    const qsizetype before = ignores();
    QElapsedTimer idle;
    idle.start();
    const double cpuBefore = otherThreadsCpu();
    ASSERT_TRUE(test::spinUntil([&] { return ignores() - before >= 2; }));
    const double cpu = otherThreadsCpu() - cpuBefore;
    const double wall = double(idle.elapsed()) / 1000;
    EXPECT_LT(cpu, 0.1 * wall) << cpu << " s of CPU in " << wall << " s of an idle session";
    EXPECT_TRUE(shell.run(QStringLiteral("echo \"J=$((6*8))\""), QStringLiteral("J=48")));
}

TEST_F(SshConnectorTest, WriteFileReplacesTheFileWholeAndLeavesNothingBehind)
{
    Attempt a;
    Shell shell(a.open(passwordLogin(*sshd)));
    auto *files = dynamic_cast<FileChannel *>(shell.process.get());
    ASSERT_TRUE(files);

    const QString dir = sshd->folder() + QStringLiteral("/files");
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/folder")));
    const QString target = dir + QStringLiteral("/a.txt");
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old content");
        QFile inFolder(dir + QStringLiteral("/folder/x"));
        ASSERT_TRUE(inFolder.open(QIODevice::WriteOnly));
    }
    QByteArray bytes(1 << 20, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    test::await(files->writeFile(target, bytes, 0640));

    EXPECT_EQ(runProgram(QStringLiteral("stat"), {QStringLiteral("-c"), QStringLiteral("%a"), target}),
                                        QStringLiteral("640"));
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll() == bytes);

    EXPECT_THROW(test::await(files->writeFile(dir + QStringLiteral("/folder"), QByteArray("x"), 0600)),
                             RemoteFileError);
    const QStringList left = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    EXPECT_EQ(left, (QStringList{QStringLiteral("a.txt"), QStringLiteral("folder")}));
    EXPECT_EQ(QDir(dir + QStringLiteral("/folder")).entryList(QDir::Files), QStringList{QStringLiteral("x")});

    // A write still under way when its shell is closed fails; it does not wait for good.
    QCoro::Task<> writing = files->writeFile(dir + QStringLiteral("/b.txt"), bytes, 0600);
    shell.process.reset();
    EXPECT_THROW(test::await(std::move(writing)), RemoteFileError);
}

// A replace that loses its connection between its two renames still holds both contents whole:
// the old one under the aside name, the new one in the temporary file. Cut after the second rename,
// the new one holds the name and the write counts as done.
TEST_F(SshConnectorTest, AReplaceCutBetweenItsRenamesLosesNeitherFile)
{
    const QString dir = sshd->folder() + QStringLiteral("/cut");
    ASSERT_TRUE(QDir().mkpath(dir));
    const QByteArray fresh(100000, 'n');
    for (const char *step : {"aside", "replaced"}) {
        SCOPED_TRACE(step);
        const QString name = QString::fromLatin1(step) + QStringLiteral(".txt");
        const QString target = dir + u'/' + name;
        {
            QFile old(target);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old content");
        }
        Attempt a;
        a.connector.fileStep = [step](const char *now) {
            if (qstrcmp(now, step) == 0) {
                for (const qint64 child : sshd->children())
                    sshd->cut(child);
            }
        };
        Shell shell(a.open(passwordLogin(*sshd)));
        auto *files = dynamic_cast<FileChannel *>(shell.process.get());
        ASSERT_TRUE(files);
        QCoro::Task<> writing = files->writeFile(target, fresh, 0600);
        const auto contents = [&] {
            QMap<QString, QByteArray> found;
            for (const QString &entry : QDir(dir).entryList({name + u'*'}, QDir::Files | QDir::Hidden)) {
                QFile f(dir + u'/' + entry);
                found.insert(entry == name ? QStringLiteral("target")
                             : entry.endsWith(QStringLiteral(".old")) ? QStringLiteral("aside")
                                                                      : QStringLiteral("temporary"),
                             f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
            }
            return found;
        };
        if (qstrcmp(step, "aside") == 0) {
            EXPECT_THROW(test::await(std::move(writing)), RemoteFileError);
            const QMap<QString, QByteArray> left = contents();
            EXPECT_EQ(left, (QMap<QString, QByteArray>{{QStringLiteral("aside"), "old content"},
                                                      {QStringLiteral("temporary"), fresh}}))
                << left.keys().join(u' ').toStdString() << " in " << QDir(dir).entryList().join(u' ').toStdString();
        } else {
            test::await(std::move(writing));
            EXPECT_EQ(contents(), (QMap<QString, QByteArray>{{QStringLiteral("target"), fresh},
                                                            {QStringLiteral("aside"), "old content"}}));
        }
    }
}

TEST_F(SshConnectorTest, ClosingEndsPromptlyAndLeavesNoServerProcess)
{
    {
        Attempt a;
        Shell shell(a.open(passwordLogin(*sshd)));
        shell.process->write(QStringLiteral("yes\n"));
        ASSERT_TRUE(test::spinUntil([&] { return shell.text.size() > (1 << 20); }));
        QElapsedTimer t;
        t.start();
        test::await(shell.process->terminate());
        shell.process.reset();
        // `yes` never stops: a close that waited for its output would not end at all. The bound
        // only tells a hang from the link's half-second grace on any machine, busy ones included.
        EXPECT_LT(t.elapsed(), 20000);
    }
    for (int i = 0; i < 20; ++i) {
        Attempt a;
        std::unique_ptr<PtyProcess> process = a.open(passwordLogin(*sshd));
        if (i % 2 == 0)
            test::await(process->terminate());
        process.reset(); // or closed by its owner going away
    }
    EXPECT_TRUE(test::spinUntil([&] { return sshd->children().isEmpty(); }))
        << sshd->children().size() << " left";
}

// A process of this machine waits in a write to its terminal, whose buffer is full.
bool blockedInTerminalWrite(const QString &pid)
{
    QFile wchan(QStringLiteral("/proc/%1/wchan").arg(pid));
    if (!wchan.open(QIODevice::ReadOnly))
        return false;
    const QByteArray where = wchan.readAll();
    return where == "wait_woken" || where == "n_tty_write";
}

TEST_F(SshConnectorTest, HeldOutputStopsTheServersWriterAndComesWholeAfterTheRelease)
{
    Attempt a;
    Shell shell(a.open(passwordLogin(*sshd)));
    ASSERT_TRUE(shell.run(QStringLiteral("echo R$((1+1))R"), QStringLiteral("R2R")));
    QByteArray expected;
    int n = 0;
    while (expected.size() < (24 << 20))
        expected += QByteArray::number(++n) + "\r\n";
    const QString pidFile = sshd->home(LocalSshd::alice) + QStringLiteral("/shell.pid");
    QFile::remove(pidFile);

    shell.process->holdOutput(true);
    const qsizetype before = shell.text.size();
    // Input still goes while held.
    shell.process->write(QStringLiteral("echo $$ > ~/shell.pid; seq 1 %1; exit 7\n").arg(n));
    QString seq;
    ASSERT_TRUE(test::spinUntil([&] {
        QFile pid(pidFile);
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid.open(QIODevice::ReadOnly) ? pid.readAll().trimmed() : "0"));
        seq = children.open(QIODevice::ReadOnly) ? QString::fromLatin1(children.readAll().trimmed()) : QString();
        return !seq.isEmpty();
    }));
    // The link reads nothing, the server's window closes, and `seq` waits for its terminal; what
    // came meanwhile was read before the hold.
    ASSERT_TRUE(test::spinUntil([&] { return blockedInTerminalWrite(seq); }));
    EXPECT_EQ(shell.text.size(), before);
    EXPECT_FALSE(shell.code.has_value());

    shell.process->holdOutput(false);
    ASSERT_TRUE(shell.waitForExit());
    EXPECT_EQ(shell.code, 7);
    EXPECT_TRUE(shell.ended);
    EXPECT_TRUE(shell.text.contains(expected)) << shell.text.size() << " bytes";
}

// A paste far larger than the channel's window while the shell does not read: the output still
// flows meanwhile (the link is not stuck in one blocking write), and once the shell reads, every
// byte arrives in order.
TEST_F(SshConnectorTest, ALargeWriteWaitsForTheWindowWhileOutputStillFlows)
{
    Attempt a;
    Shell shell(a.open(passwordLogin(*sshd)));
    const QString pidFile = sshd->home(LocalSshd::alice) + QStringLiteral("/paste.pid");
    const QString gotFile = sshd->home(LocalSshd::alice) + QStringLiteral("/got");
    QFile::remove(pidFile);
    QByteArray sent;
    for (int i = 0; sent.size() < (8 << 20); ++i)
        sent += "줄 " + QByteArray::number(i) + ",";
    // Raw: the terminal passes every byte; it reads only after USR1, until then it ticks. A tick is
    // "tick-6", which the echoed command line does not hold: the loop (and the raw mode) runs.
    ASSERT_TRUE(shell.run(QStringLiteral("stty raw -echo; trap 'head -c %1 > ~/got; exit 4' USR1; "
                                         "echo $$ > ~/paste.pid; while :; do echo tick-$((2*3)); sleep 0.05; done")
                              .arg(sent.size()),
                          QStringLiteral("tick-6")));
    shell.process->writeBytes(sent);
    const auto ticks = [&] { return shell.text.count("tick-6"); };
    const qsizetype before = ticks();
    ASSERT_TRUE(test::spinUntil([&] { return ticks() >= before + 5; }))
        << "no output came while the write waited for the shell";
    QFile pid(pidFile);
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    ASSERT_EQ(::kill(pid_t(pid.readAll().trimmed().toInt()), SIGUSR1), 0);
    ASSERT_TRUE(shell.waitForExit()) << QFileInfo(gotFile).size() << " of " << sent.size()
                                     << " bytes arrived; the shell's last output: "
                                     << shell.text.right(200).toStdString();
    EXPECT_EQ(shell.code, 4);
    QFile got(gotFile);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_TRUE(got.readAll() == sent);
}

} // namespace
} // namespace client_ssh_connector_test
} // namespace vt
