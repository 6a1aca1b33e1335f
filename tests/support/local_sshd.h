#pragma once
// A real OpenSSH server for tests, on a loopback port, touching no account or file of the machine.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QProcess;
class QTemporaryDir;

namespace vt::test {

// A 127.0.0.1 port that nothing listens on when asked.
int freeLoopbackPort();

// `sshd -D -e -f <dir>/sshd_config` on a free 127.0.0.1 port, with its own host key, authorized
// keys, pid file and log in a temporary folder. Its accounts come from nss_wrapper, their
// passwords from pam_wrapper's pam_matrix (`UsePAM yes`), and uid_wrapper lets it switch to them
// without being root, as libssh's own tests do. The sessions' shells run as the test process's
// own user with the account's home below the folder. Stopped (with every child) by its pid when
// destroyed. Test thread only.
class LocalSshd
{
public:
    struct User {
        QString name;
        QString password;
    };
    // Two accounts: the second stands for a separate login of the same host.
    static const User alice;
    static const User bob;

    // What the sessions' commands see beyond this machine, through nss_wrapper preloaded into
    // them: the server's user database with these accounts without a login (homes below the
    // folder owned by them when the test runs as root, so root can act as them with runuser),
    // and these host names leading to 127.0.0.1. Empty: the sessions see only the machine.
    struct SessionWorld {
        QStringList serviceUsers;
        QStringList loopbackNames;
    };

    // Lines first in sshd_config: sshd keeps the first value of a keyword, so these win over the
    // defaults (for instance "Ciphers aes128-ctr" or "LogLevel DEBUG3").
    // `pamArguments` go to pam_matrix (for instance "echo": the password is asked for with echo on).
    // `secondQuestion`: after the password the login asks again, a second pam_matrix with these
    // arguments (the password is its answer), as a one-time code would.
    explicit LocalSshd(QStringList configFirst = {}, QString pamArguments = {}, SessionWorld world = {},
                       std::optional<QString> secondQuestion = std::nullopt);
    ~LocalSshd();
    LocalSshd(const LocalSshd &) = delete;
    LocalSshd &operator=(const LocalSshd &) = delete;

    // Whether it listens; otherwise `reason()` says why it could not start.
    bool running() const { return m_pid > 0; }
    const QString &reason() const { return m_reason; }
    // Outside CI, as a normal user without the wrappers, a server that cannot start may skip.
    bool maySkip() const { return m_maySkip; }

    int port() const { return m_port; }
    qint64 pid() const { return m_pid; }
    QString folder() const;
    QString home(const User &user) const;
    QString home(const QString &account) const;
    // Appends the public line to the authorized keys of every account.
    void authorize(const QString &publicLine) const;
    // What sshd logged so far.
    QString log() const;
    // Process ids whose parent is the listening sshd (one per open connection).
    QList<qint64> children() const;
    // Kills one of them with its own children: the connection drops without a word. Returns once
    // they have ended. Any thread.
    void cut(qint64 child) const;

private:
    bool tryStart(const QStringList &configFirst, const QString &pamArguments);

    SessionWorld m_world;
    std::optional<QString> m_secondQuestion;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    qint64 m_pid = 0;
    QString m_reason;
    bool m_maySkip = false;
};

} // namespace vt::test

// Inside a test: the server must be running; otherwise the test fails with the reason, or skips
// with it where that is allowed.
#define VT_REQUIRE_SSHD(sshd)                                                                                          \
    do {                                                                                                               \
        if (!(sshd).running()) {                                                                                       \
            if ((sshd).maySkip())                                                                                      \
                GTEST_SKIP() << "sshd not started: " << (sshd).reason().toStdString();                                 \
            FAIL() << "sshd not started: " << (sshd).reason().toStdString();                                           \
        }                                                                                                              \
    } while (false)
