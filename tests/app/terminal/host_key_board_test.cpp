/*
 * Checks how a host key request moves from filing to a decision, and how a known-hosts style line
 * becomes a fingerprint. The board tests file lines through a shared fixture that records both the
 * signals and the request hook, then decide requests by id and ask whether an exact set of lines
 * is approved. The fingerprint tests first use fixed lines, then compare the result with OpenSSH's
 * own output for a key scanned from a temporary local server.
 */
#include "app/terminal/host_key_board.h"

#include "domain/rules/key_fingerprint.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vt {
namespace {

// Tests reorder, extend and cut this list to show that approval is tied to the exact sequence of
// lines.
const QStringList kLines{
    QStringLiteral("git.velmar.app ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl"),
                   QStringLiteral("git.velmar.app ecdsa-sha2-nistp256 AAAAE2VjZHNhLXNoYTItbmlzdHAyNTY=")};

// The board is declared first because the spy is built from its address. The lambdas capture this,
// so a Filed has to stay where it was constructed.
struct Filed {
    HostKeyBoard board;
    QSignalSpy changed{&board, &HostKeyBoard::changed};
    QStringList ids;
    QStringList hooked;
    Filed()
    {
        QObject::connect(&board, &HostKeyBoard::changes, [this](const QString &id) { ids << id; });
        board.onRequest = [this](const HostKeyRequest &r) { hooked << r.id; };
    }
    // Only the agent and the lines vary between calls; host, git host and port stay fixed. The
    // returned reference points into the board, so tests can compare addresses and see later state
    // changes through it.
    const HostKeyRequest &file(const QString &agent, const QStringList &lines = kLines)
    {
        return board.submit(agent, agent.toUpper(),
                            QStringLiteral("git.velmar.app"), QStringLiteral("h-1"), QStringLiteral("web"), lines, 22);
    }
};

TEST(HostKeyBoard, FilingTheSameLinesAgainWhilePendingGivesTheFirstRequest)
{
    Filed f;
    const HostKeyRequest &first = f.file(QStringLiteral("a"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^hk-[0-9a-f]{8}$")).match(first.id).hasMatch());
    // Comparing addresses proves that the stored request itself comes back, not an equal copy. The
    // checks below show that the repeat fires neither signal nor hook again.
    EXPECT_EQ(&f.file(QStringLiteral("a")), &first);
    EXPECT_EQ(f.ids, QStringList{first.id});
    EXPECT_EQ(f.hooked, QStringList{first.id});
    EXPECT_EQ(f.changed.count(), 1);

    const HostKeyRequest &other = f.file(QStringLiteral("b"));
    EXPECT_NE(other.id, first.id) << "another agent files its own";
    EXPECT_EQ(f.board.count(), 2);
    // Pending requests come in filing order, and the pointer to the first must survive the second
    // filing, so the board's storage may not move its elements.
    EXPECT_EQ(f.board.pending(), (std::vector<const HostKeyRequest *>{&first, &other}));
    EXPECT_EQ(f.board.byId(other.id), &other);
}

TEST(HostKeyBoard, DecisionsActOncePerPendingRequest)
{
    Filed f;
    const HostKeyRequest &a = f.file(QStringLiteral("a"));
    const HostKeyRequest &b = f.file(QStringLiteral("b"), {kLines[0]});
    // The two filings have already fired signals; clearing them lets the counts below cover
    // decisions alone.
    f.changed.clear();
    f.ids.clear();

    f.board.approve(a.id);
    EXPECT_EQ(a.state, HostKeyRequestState::approved);
    EXPECT_EQ(f.ids, QStringList{a.id});
    // One id is already decided and the other was never filed. Four calls follow, yet the count
    // stays at the 1 from the approval above.
    for (const QString &id : {a.id, QStringLiteral("hk-00000000")}) {
        f.board.reject(id);
        f.board.approve(id);
    }
    EXPECT_EQ(a.state, HostKeyRequestState::approved);
    EXPECT_EQ(f.changed.count(), 1) << "a decided or unknown id fires nothing";

    f.board.reject(b.id);
    EXPECT_EQ(b.state, HostKeyRequestState::rejected);
    // The count covers pending requests only: both are decided here, though a and b can still be
    // read through their references.
    EXPECT_EQ(f.board.count(), 0);
    const HostKeyRequest &again = f.file(QStringLiteral("b"), {kLines[0]});
    EXPECT_NE(again.id, b.id) << "a refusal does not hold the lines";
    EXPECT_EQ(again.state, HostKeyRequestState::pending);

    const QString host = QStringLiteral("h-1"), git = QStringLiteral("git.velmar.app");
    // No agent is passed, so what agent a had approved holds for the host, git host, port and
    // lines whoever asks.
    EXPECT_TRUE(f.board.approved(host, git, 22, kLines));
    EXPECT_FALSE(f.board.approved(host, git, 22, {kLines[1], kLines[0]})) << "another order";
    EXPECT_FALSE(f.board.approved(host, git, 22, kLines + QStringList{kLines[0]})) << "one line more";
    EXPECT_FALSE(f.board.approved(host, git, 2222, kLines));
    EXPECT_FALSE(f.board.approved(QStringLiteral("h-2"), git, 22, kLines));
    EXPECT_FALSE(f.board.approved(host, QStringLiteral("github.com"), 22, kLines));
    // This single line belongs to the approved pair, was rejected alone and is now pending again;
    // none of that amounts to approval.
    EXPECT_FALSE(f.board.approved(host, git, 22, {kLines[0]})) << "refused lines stay untrusted";
}

TEST(KeyFingerprint, LinesWithoutAUsableKeyHaveNone)
{
    // The failing cases are a missing key field, characters outside base64, data after padding and
    // an empty line. The last case shows that runs of spaces and tabs count as one separator and
    // that the key type leads the result.
    const struct {
        const char *line;
        std::optional<QString> fingerprint;
    } cases[] = {
        {"h ssh-ed25519", std::nullopt},
        {"h ssh-ed25519 not*base64", std::nullopt},
        {"h ssh-ed25519 QUJD=X", std::nullopt},
        {"", std::nullopt},
        // sha256("ABC") in base64 without padding
        {"  h \t ssh-rsa   QUJD  ", QStringLiteral("ssh-rsa SHA256:tdQEXD9Gb6kf4sxqvnkjKhpXzfEE96JucW4KHieJ33g")},
        };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(keyFingerprint(QString::fromUtf8(c.line)), c.fingerprint);
    }
    HostKeyRequest request;
    // The line without a key is skipped rather than yielding an empty entry, so two lines give one
    // fingerprint.
    request.lines = {QStringLiteral("h ssh-ed25519"), QStringLiteral("h ssh-rsa QUJD")};
    EXPECT_EQ(request.fingerprints(),
              QStringList{QStringLiteral("ssh-rsa SHA256:tdQEXD9Gb6kf4sxqvnkjKhpXzfEE96JucW4KHieJ33g")});
    request.port = 2222;
    request.gitHost = QStringLiteral("git.velmar.app");
    EXPECT_EQ(request.gitServer(), QStringLiteral("git.velmar.app:2222"));
}

// The fingerprint of what a real sshd presents equals what OpenSSH itself prints for it.
TEST(KeyFingerprint, MatchesOpenSshForAScannedKey)
{
    // The path is absolute because sshd refuses to start through a relative one.
    const QString sshd = QStringLiteral("/usr/sbin/sshd");
    if (!QFile::exists(sshd) || QStandardPaths::findExecutable(QStringLiteral("ssh-keyscan")).isEmpty())
        GTEST_SKIP() << "OpenSSH server tools are not installed";
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("host_ed25519"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("ssh-keygen"),
        {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                                                                    QStringLiteral("-N"), QString(),
                                                                                   QStringLiteral("-f"), key}),
                        0);
    // Listening without a port number makes the system pick a free one. The inner scope closes the
    // probe so that sshd can bind the same port.
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    QProcess server;
    // -D keeps sshd in the foreground, so this QProcess controls the real server, and -e sends its
    // log to the stderr printed on failure. The empty configuration and the options keep system
    // settings out of the test.
    server.start(
        sshd,
        {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"),
                                                         QStringLiteral("/dev/null"),
                                                             QStringLiteral("-h"), key,
                                                                 QStringLiteral("-p"), QString::number(port),
                                                                     QStringLiteral("-o"),
                                                                         QStringLiteral("ListenAddress=127.0.0.1"),
                                                                             QStringLiteral("-o"),
                                                                                 QStringLiteral("PidFile=none"),
                                                                                     QStringLiteral("-o"),
                                                                                         QStringLiteral("UsePAM=no")});
    ASSERT_TRUE(server.waitForStarted());
    QString line;
    // A started process may not be listening yet, so the scan is repeated up to 50 times, pausing
    // 100 ms after each empty result.
    for (int attempt = 0; attempt < 50 && line.isEmpty(); ++attempt) {
        QProcess scan;
        scan.start(QStringLiteral("ssh-keyscan"),
            {QStringLiteral("-T"), QStringLiteral("10"), QStringLiteral("-t"),
                                                            QStringLiteral("ed25519"),
                                                                           QStringLiteral("-p"), QString::number(port),
                                                                                          QStringLiteral("127.0.0.1")});
        // The 30 second wait outlasts the scanner's own 10 second timeout.
        scan.waitForFinished(30000);
        for (const QString &l : QString::fromUtf8(scan.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            if (!l.startsWith(QLatin1Char('#')) && !l.trimmed().isEmpty())
                line = l.trimmed();
        }
        if (line.isEmpty())
            QTest::qWait(100);
    }
    // The server is stopped before the assertion, which would otherwise leave the test early with
    // it still running.
    server.kill();
    server.waitForFinished();
    ASSERT_FALSE(line.isEmpty()) << server.readAllStandardError().toStdString();

    QFile scanned(dir.filePath(QStringLiteral("scanned")));
    ASSERT_TRUE(scanned.open(QIODevice::WriteOnly));
    scanned.write(line.toUtf8() + '\n');
    // Closing flushes the line to disk before ssh-keygen opens the file by name.
    scanned.close();
    QProcess print;
    print.start(QStringLiteral("ssh-keygen"),
        {QStringLiteral("-l"), QStringLiteral("-E"), QStringLiteral("sha256"), QStringLiteral("-f"),
                                                                                              scanned.fileName()});
    ASSERT_TRUE(print.waitForFinished());
    // "256 SHA256:<digest> [127.0.0.1]:port (ED25519)"
    const QStringList printed = QString::fromUtf8(print.readAllStandardOutput()).split(QLatin1Char(' '));
    ASSERT_GE(printed.size(), 2);
    // ssh-keygen's second field has only the digest, so the key type is put in front to match
    // keyFingerprint's format.
    EXPECT_EQ(keyFingerprint(line), QStringLiteral("ssh-ed25519 ") + printed[1]);
}

} // namespace
} // namespace vt
