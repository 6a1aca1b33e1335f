/*
 * Runs a real OpenSSH server on a free loopback port so that tests can sign in to accounts that
 * exist only in files below a temporary folder. The constructor calls tryStart, which writes the
 * account, password, PAM and server configuration files, then launches sshd with preloaded wrapper
 * libraries that make it believe those files and its own root rights. A start counts once the log
 * names the chosen port and a probe connection gets the SSH greeting; until then failures are kept
 * as text in m_reason. Afterwards the process tree under /proc is the only record of open
 * connections: children lists them from the listener's pid, and cut and the destructor end them.
 */
#include "support/local_sshd.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string_view>
#include <thread>

namespace vt::test {

// Both accounts exist in each server: tryStart gives them a home, a passwd and group entry and a
// line in the password file, with user ids 5001 and 5002.
const LocalSshd::User LocalSshd::alice{QStringLiteral("alice"), QStringLiteral("secret-a")};
const LocalSshd::User LocalSshd::bob{QStringLiteral("bob"), QStringLiteral("secret-b")};

namespace local_sshd {

// An absolute path is needed because sshd executes itself again for its connections and refuses to
// run under a bare name.
constexpr const char *sshdProgram = "/usr/sbin/sshd";

// The wrapper libraries by their Debian names, in the order they are preloaded.
std::optional<QString> findLibrary(const QString &name)
{
    // The first folder that holds the file wins. The name may carry a subfolder, as
    // "pam_wrapper/pam_matrix.so" does.
    for (const char *dir : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib64", "/usr/lib"}) {
        const QString path = QString::fromLatin1(dir) + QLatin1Char('/') + name;
        if (QFileInfo::exists(path))
            return path;
    }
    return std::nullopt;
}

bool writeText(const QString &path, const QString &text)
{
    QFile f(path);
    // Compares encoded bytes, not characters, so a short write counts as failure. An empty text
    // gives 0 == 0 and succeeds, leaving an empty file.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) == text.toUtf8().size();
}

// Whether a connection gets the server's greeting: sshd accepts, starts the connection's process
// and serves it. Under load the first one may take many seconds; a test must not be the one to wait.
bool greets(int port, std::chrono::milliseconds within)
{
    // One timer covers both connecting and reading: with 60000 ms allowed and 45000 spent on the
    // connection, the read loop has 15000 left.
    QElapsedTimer t;
    t.start();
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, quint16(port));
    if (!s.waitForConnected(int(within.count())))
        return false;
    QByteArray got;
    // The greeting may arrive in pieces, so it is gathered up to the first line end. A closed
    // connection or a timeout ends the loop as well, and the prefix check then decides on what
    // came.
    while (!got.contains('\n') && t.elapsed() < within.count() && s.waitForReadyRead(int(within.count() - t.elapsed())))
        got += s.readAll();
    return got.startsWith("SSH-2.0-");
}

// A server left behind by a test process that crashed would hold its port and files.
void sshdDiesWithParent()
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

// Gives -1 when the process has ended or its entry cannot be parsed, a value that matches no real
// parent.
qint64 parentOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // "pid (comm) state ppid …": the name may hold blanks, so read after its closing bracket.
    const QList<QByteArray> rest = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // For "42 (a) b) S 7 42" the text after the last bracket is "S 7 42", so index 0 is the state
    // and index 1 the parent, 7.
    return rest.size() > 1 ? rest.at(1).toLongLong() : -1;
}

// Finds direct children only, from one pass over /proc. Entries such as "self" fail the number
// conversion and are passed over, and a process that ends during the pass simply drops out.
QList<qint64> childrenOf(qint64 parent)
{
    QList<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number && parentOf(pid) == parent)
            found << pid;
    }
    return found;
}

} // namespace local_sshd

// Port 0 lets the kernel choose. The probe stops listening on return, so the number is a candidate
// and not a reservation; 0 means that listening failed.
int freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

LocalSshd::LocalSshd(QStringList configFirst, QString pamArguments, SessionWorld world,
                     std::optional<QString> secondQuestion)
    : m_world(std::move(world))
    , m_secondQuestion(std::move(secondQuestion))
    , m_dir(std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vt-sshd-XXXXXX")))
{
    const bool ci = !qEnvironmentVariableIsEmpty("CI");
    // True only for an ordinary user outside CI. With CI set to something, or when running as
    // root, a server that cannot start is not grounds for skipping.
    m_maySkip = !ci && ::geteuid() != 0;
    // The port is free when probed; another program may take it before sshd binds, so try again.
    for (int attempt = 0; attempt < 3 && !running(); ++attempt) {
        // Only a lost port is worth another round, since a missing library or program would fail
        // the same way again. Each round tries up to five ports itself, so at most fifteen are
        // tried.
        if (!tryStart(configFirst, pamArguments) && !m_reason.contains(QLatin1String("Address already in use")))
            break;
    }
}

// Each path that returns false sets m_reason first, and the constructor searches that text to
// decide on a retry. Calls may repeat in the same folder: the host key and authorized_keys are
// kept, the other files are rewritten.
bool LocalSshd::tryStart(const QStringList &configFirst, const QString &pamArguments)
{
    using namespace local_sshd;
    if (!m_dir->isValid()) {
        m_reason = QStringLiteral("no temporary folder");
        return false;
    }
    if (!QFileInfo::exists(QString::fromLatin1(sshdProgram))) {
        m_reason = QStringLiteral("/usr/sbin/sshd missing (openssh-server; scripts/setup installs it)");
        return false;
    }
    QStringList preload;
    for (const char *name : {"libuid_wrapper.so", "libnss_wrapper.so", "libpam_wrapper.so"}) {
        const std::optional<QString> path = findLibrary(QString::fromLatin1(name));
        if (!path) {
            m_reason = QString::fromLatin1(name)
                       + QStringLiteral(" missing (libuid-wrapper, libnss-wrapper, "
                                                                  "libpam-wrapper; scripts/setup installs them)");
            return false;
        }
        preload << *path;
    }
    // This module is not preloaded; its full path goes into the PAM service file below.
    const std::optional<QString> matrix = findLibrary(QStringLiteral("pam_wrapper/pam_matrix.so"));
    if (!matrix) {
        m_reason = QStringLiteral("pam_matrix.so missing (libpam-wrapper)");
        return false;
    }
    // sshd's unprivileged child is chrooted there; the package makes it at boot.
    if (!QFileInfo(QStringLiteral("/run/sshd")).isDir() && !QDir().mkpath(QStringLiteral("/run/sshd"))) {
        m_reason = QStringLiteral("/run/sshd is missing and cannot be made");
        return false;
    }

    const QString dir = m_dir->path();
    QDir().mkpath(dir + QStringLiteral("/pam"));
    // sshd looks up an account named "sshd" for its unprivileged child, so the replacement user
    // database must contain it next to the test accounts.
    QString passwd = QStringLiteral("root:x:0:0:root:/root:/bin/sh\n"
                                    "sshd:x:65534:65534:sshd:/run/sshd:/usr/sbin/nologin\n");
    QString group = QStringLiteral("root:x:0:\nnogroup:x:65534:\n");
    QString passdb;
    // Counts on through both loops, so service accounts begin at 5003. The same number serves as
    // user id and group id.
    int uid = 5001;
    for (const User *u : {&alice, &bob}) {
        QDir().mkpath(home(*u));
        // For alice this gives "alice:x:5001:5001:alice:<folder>/home/alice:/bin/sh", as each
        // marker is replaced wherever it occurs.
        passwd += QStringLiteral("%1:x:%2:%2:%1:%3:/bin/sh\n").arg(u->name).arg(uid).arg(home(*u));
        group += QStringLiteral("%1:x:%2:\n").arg(u->name).arg(uid);
        // The last field is the PAM service name and must match the file name pam/sshd. Service
        // accounts get no such line and so have no password here.
        passdb += u->name + QLatin1Char(':') + u->password + QStringLiteral(":sshd\n");
        ++uid;
    }
    for (const QString &name : m_world.serviceUsers) {
        const QString home = this->home(name);
        QDir().mkpath(home);
        passwd += QStringLiteral("%1:x:%2:%2:%1:%3:/bin/sh\n").arg(name).arg(uid).arg(home);
        group += QStringLiteral("%1:x:%2:\n").arg(name).arg(uid);
        // Only root can give a folder to another user; without root the homes stay with the user
        // running the test.
        if (::geteuid() == 0 && ::chown(QFile::encodeName(home).constData(), uid_t(uid), gid_t(uid)) != 0) {
            m_reason = QStringLiteral("cannot hand ") + home + QStringLiteral(" to its account");
            return false;
        }
        ++uid;
    }
    // QTemporaryDir creates its folder for the owner alone. The added execute bits (0711 in total)
    // let other users pass through to a known path without being able to list the folder.
    if (!m_world.serviceUsers.isEmpty()) {
        // Service accounts reach their homes through the folder.
        const auto passable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                              | QFileDevice::ExeGroup | QFileDevice::ExeOther;
        QFile::setPermissions(dir, passable);
        QFile::setPermissions(dir + QStringLiteral("/home"), passable);
    }
    QString hosts;
    for (const QString &name : m_world.loopbackNames)
        hosts += QStringLiteral("127.0.0.1 %1\n").arg(name);
    QString pam;
    for (const char *type : {"auth", "account", "password", "session"}) {
        pam +=
            QStringLiteral("%1 required %2 passdb=%3/passdb %4\n").arg(QLatin1String(type), *matrix, dir, pamArguments);
        // A second required auth line makes PAM ask again within the same sign-in, and both
        // answers have to be right. The string_view compares the characters; comparing two plain
        // pointers would compare addresses.
        if (m_secondQuestion && type == std::string_view("auth"))
            pam += QStringLiteral("auth required %1 passdb=%2/passdb %3\n").arg(*matrix, dir, *m_secondQuestion);
    }
    if (!QFileInfo::exists(dir + QStringLiteral("/authorized_keys")))
        writeText(dir + QStringLiteral("/authorized_keys"), QString());
    if (!writeText(dir + QStringLiteral("/passwd"), passwd)
                   || !writeText(dir + QStringLiteral("/group"), group)
                                 || !writeText(dir + QStringLiteral("/passdb"), passdb)
                                               || !writeText(dir + QStringLiteral("/pam/sshd"), pam)
                                                             || !writeText(dir + QStringLiteral("/hosts"), hosts)) {
        m_reason = QStringLiteral("cannot write the server's files");
        return false;
    }

    const QString hostKey = dir + QStringLiteral("/host_ed25519");
    // Made once and reused by later attempts, so the server keeps its identity when only the port
    // changes.
    if (!QFileInfo::exists(hostKey)) {
        QProcess keygen;
        keygen.start(QStringLiteral("ssh-keygen"),
            {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                                                                        QStringLiteral("-N"), QString(),
                                                                                       QStringLiteral("-f"), hostKey});
        if (!keygen.waitForFinished(30000) || keygen.exitCode() != 0) {
            m_reason = QStringLiteral("ssh-keygen failed: ") + QString::fromLocal8Bit(keygen.readAllStandardError());
            return false;
        }
    }

    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = freeLoopbackPort();
        // For most keywords sshd keeps the first value it reads, so the caller's lines come first
        // and override the defaults below: "PasswordAuthentication no" here beats the later "yes".
        // They must not end in a Match block, which would swallow the lines that follow.
        QStringList config = configFirst;
        config << QStringLiteral("ListenAddress 127.0.0.1:%1").arg(m_port)
            << QStringLiteral("HostKey ") + hostKey << QStringLiteral("PidFile %1/sshd.pid").arg(dir)
                   << QStringLiteral("UsePAM yes") << QStringLiteral("PasswordAuthentication yes") << QStringLiteral("KbdInteractiveAuthentication no")
                          << QStringLiteral("PubkeyAuthentication yes") << QStringLiteral("AuthorizedKeysFile %1/authorized_keys").arg(dir)
                                 << QStringLiteral("StrictModes no") << QStringLiteral("PermitRootLogin no")
                                        << QStringLiteral("UseDNS no") << QStringLiteral("PrintMotd no")
                                               << QStringLiteral("PrintLastLog no") << QStringLiteral("MaxStartups 100")
                                                      << QStringLiteral("Subsystem sftp internal-sftp")
                                                                        << QStringLiteral("LogLevel VERBOSE");
        // sshd does not hand its own environment to the sessions it starts, so their programs need
        // the name lookup wrapper set up again to see the made-up accounts and host names.
        if (!m_world.serviceUsers.isEmpty() || !m_world.loopbackNames.isEmpty()) {
            const std::optional<QString> nss = findLibrary(QStringLiteral("libnss_wrapper.so"));
            QStringList variables{
                QStringLiteral("LD_PRELOAD=") + nss.value_or(QString()),
                               QStringLiteral("NSS_WRAPPER_PASSWD=%1/passwd").arg(dir),
                                              QStringLiteral("NSS_WRAPPER_GROUP=%1/group").arg(dir),
                                                             QStringLiteral("NSS_WRAPPER_HOSTS=%1/hosts").arg(dir)};
            // The shells run as root then, so they get root's search path (runuser is in /usr/sbin)
            // rather than that of the account sshd thinks they belong to.
            if (::geteuid() == 0)
                variables << QStringLiteral("PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin");
            config << QStringLiteral("SetEnv ") + variables.join(QLatin1Char(' '));
        }
        if (!writeText(dir + QStringLiteral("/sshd_config"), config.join(QLatin1Char('\n')) + QLatin1Char('\n'))) {
            m_reason = QStringLiteral("cannot write sshd_config");
            return false;
        }

        // The wrappers are set in a copy of the environment given to sshd alone; the test process
        // itself keeps the real accounts and its real user id.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_PRELOAD"), preload.join(QLatin1Char(' ')));
        env.insert(QStringLiteral("UID_WRAPPER"), QStringLiteral("1"));
        env.insert(QStringLiteral("UID_WRAPPER_ROOT"), QStringLiteral("1"));
        env.insert(QStringLiteral("NSS_WRAPPER_PASSWD"), dir + QStringLiteral("/passwd"));
        env.insert(QStringLiteral("NSS_WRAPPER_GROUP"), dir + QStringLiteral("/group"));
        env.insert(QStringLiteral("PAM_WRAPPER"), QStringLiteral("1"));
        env.insert(QStringLiteral("PAM_WRAPPER_SERVICE_DIR"), dir + QStringLiteral("/pam"));
        m_process = std::make_unique<QProcess>();
        m_process->setProcessEnvironment(env);
        m_process->setChildProcessModifier(&sshdDiesWithParent);
        m_process->setStandardOutputFile(QProcess::nullDevice());
        // Appending keeps the lines of earlier attempts, so the check for readiness below has to
        // name the port and not just look for "listening".
        m_process->setStandardErrorFile(dir + QStringLiteral("/sshd.log"), QIODevice::Append);
        // With -D sshd stays in the foreground, so this process is the listener itself and its pid
        // is the parent of the connections. With -e it logs to the error stream, which is the file
        // polled below.
        m_process->start(
            QString::fromLatin1(sshdProgram),
            {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"), dir + QStringLiteral("/sshd_config")});
        if (!m_process->waitForStarted(30000)) {
            m_reason = QStringLiteral("sshd did not start: ") + m_process->errorString();
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (m_process->state() != QProcess::Running)
                break;
            // Another test's server may have taken the port between its choice and the bind: only a
            // server that says it listens there is ours.
            if (log().contains(QStringLiteral("Server listening on 127.0.0.1 port %1").arg(m_port))) {
                if (!greets(m_port, std::chrono::seconds(60))) {
                    m_reason = QStringLiteral("sshd did not greet: ") + log().right(2000);
                    m_process->kill();
                    m_process->waitForFinished(5000);
                    return false;
                }
                // Stored only after a successful greeting; children relies on it to find the
                // connections.
                m_pid = m_process->processId();
                return true;
            }
            QThread::msleep(20);
        }
        // An sshd that ended for another reason, or that runs but never announced its port within
        // the minute, leaves the loop and is reported as a failure.
        if (m_process->state() != QProcess::Running && log().contains(QStringLiteral("Address already in use")))
            continue; // the port went to someone else: choose another
        break;
    }
    // The end of the log becomes part of the reason, which is how "Address already in use" reaches
    // the constructor's retry check.
    m_reason = QStringLiteral("sshd did not listen: ") + log().right(2000);
    m_process->kill();
    m_process->waitForFinished(5000);
    return false;
}

LocalSshd::~LocalSshd()
{
    // No process object exists when tryStart failed before the launch, for example over a missing
    // library.
    if (!m_process)
        return;
    // Must be read before the listener ends: its connections then get another parent and can no
    // longer be found through m_pid. This all happens before the members are destroyed, so the
    // sessions end while their folder still exists.
    const QList<qint64> sessions = children();
    if (m_process->state() == QProcess::Running) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    // A connection's sshd outlives the listener; ending it hangs up its shell.
    for (const qint64 pid : sessions)
        cut(pid);
}

QString LocalSshd::folder() const
{
    return m_dir->path();
}

QString LocalSshd::home(const User &user) const
{
    return home(user.name);
}

// Only builds the path; the folder exists for the accounts that tryStart set up.
QString LocalSshd::home(const QString &account) const
{
    return m_dir->path() + QStringLiteral("/home/") + account;
}

// The server reads one authorized_keys file for whichever account signs in, so a key added here
// opens them all, without a restart. Trimming and then adding one line end keeps one key per line
// whether or not the caller's text ended in one.
void LocalSshd::authorize(const QString &publicLine) const
{
    QFile f(m_dir->path() + QStringLiteral("/authorized_keys"));
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write(publicLine.trimmed().toUtf8() + '\n');
}

// Reads the whole file afresh on each call, and gives an empty text while there is no log yet.
QString LocalSshd::log() const
{
    QFile f(m_dir->path() + QStringLiteral("/sshd.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

QList<qint64> LocalSshd::children() const
{
    // Without the check a pid of 0 would list the system's topmost processes, whose parent is 0,
    // and the destructor would pass them to cut.
    return m_pid > 0 ? local_sshd::childrenOf(m_pid) : QList<qint64>();
}

void LocalSshd::cut(qint64 child) const
{
    // The connection is held by the session's unprivileged child as well: it goes first.
    QList<qint64> ending = local_sshd::childrenOf(child);
    // The list is complete before the first kill, because the child's own children lose it as
    // their parent once it dies.
    ending << child;
    for (const qint64 pid : ending)
        ::kill(pid_t(pid), SIGKILL);
    // Ended (or a zombie): its end of the connection is closed. A kill is not instant, and a
    // caller cutting between two requests must not have the second still served.
    const auto gone = [](qint64 pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray text = stat.readAll();
        // Takes the one character after ") ", the state: "42 (sshd) Z 7" gives "Z". A zombie keeps
        // its /proc entry until its parent collects it, so waiting for the entry to vanish could
        // take needlessly long.
        return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
    };
    // Bounds the wait: after 30 seconds the call returns even if a process is still there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::all_of(ending.begin(), ending.end(), gone) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

} // namespace vt::test
