/*
 * Finds the cloudflared program, runs it as a child process and reports its output and end through
 * signals. A start first ends a connector left from an earlier run, then prepares the pid file's
 * folder, checks the program and launches it. The returned run owns the process: it splits the
 * output into lines, emits exited once after the remaining lines, and linesEnded a moment later.
 * Destroying the run kills a process that is still going.
 */
#include "platform/system/bundled_cloudflared.h"

#include "domain/rules/output_lines.h"
#include "platform/paths/app_paths.h"
#include "platform/process/proc_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <qcoro/qcoroprocess.h>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

namespace vt {

Q_LOGGING_CATEGORY(lcCloudflared, "vt.platform.cloudflared")

namespace {

// Delay between exited and linesEnded.
constexpr std::chrono::milliseconds kLinesGrace{50};

// One started connector: both output streams through one pipe, so lines keep the order in which
// the program wrote them.
class ProcessRun final : public CloudflaredRun
{
public:
    ProcessRun()
        : m_process(new QProcess(this))
    {
        QObject::connect(m_process, &QProcess::readyRead, this, [this] { deliver(m_process->readAll()); });
        QObject::connect(m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
            // The code of a crash is negated to set it apart from an ordinary exit: 9 with
            // CrashExit is passed on as -9.
            ended(status == QProcess::CrashExit ? -code : code);
        });
    }
    ~ProcessRun() override
    {
        // Disconnected first, so that no output or finish signal calls into a half-destroyed run.
        m_process->disconnect(this);
        if (m_process->state() == QProcess::NotRunning)
            return;
        // Never wait here: the process is killed and reaped on its own.
        QProcess *orphan = m_process;
        orphan->setParent(nullptr);
        // Without a parent the process object must delete itself, which it does once the kill has
        // taken effect.
        QObject::connect(orphan, &QProcess::finished, orphan, &QObject::deleteLater);
        orphan->kill();
    }

    QProcess *process() const { return m_process; }

    bool stop() override
    {
        // Outside the Running state processId is 0, and a kill on pid 0 would signal the app's own
        // process group.
        if (m_ended || m_process->state() != QProcess::Running)
            return false;
        return ::kill(pid_t(m_process->processId()), SIGTERM) == 0;
    }

    bool kill() override
    {
        if (m_ended || m_process->state() != QProcess::Running)
            return false;
        return ::kill(pid_t(m_process->processId()), SIGKILL) == 0;
    }

private:
    // False when a listener dropped the run meanwhile.
    bool emitLines(const QStringList &lines)
    {
        // A slot connected to line may delete this run, so the guard is looked at after each emit,
        // before any member is touched again.
        const QPointer<ProcessRun> self(this);
        for (const QString &text : lines) {
            Q_EMIT line(text);
            if (!self)
                return false;
        }
        return true;
    }
    void deliver(const QByteArray &bytes) { emitLines(m_lines.feed(bytes)); }
    void ended(int code)
    {
        if (m_ended)
            return;
        m_ended = true;
        // What is still in the pipe is read first, then finish hands over what the line splitter
        // still holds, so these lines come before exited. Either step ends the method if a
        // listener deleted the run.
        if (!emitLines(m_lines.feed(m_process->readAll())) || !emitLines(m_lines.finish()))
            return;
        const QPointer<ProcessRun> self(this);
        Q_EMIT exited(code);
        // The timer is bound to this run, so linesEnded is not emitted if the run is destroyed
        // during the delay.
        if (self)
            QTimer::singleShot(kLinesGrace, this, [this] { Q_EMIT linesEnded(); });
    }

    QProcess *m_process;
    OutputLines m_lines;
    bool m_ended = false;
};

void prepare(QProcess *process, const QString &program, const QString &pidFile, const QString &token)
{
    process->setProgram(program);
    process->setArguments({QStringLiteral("tunnel"), QStringLiteral("--no-autoupdate"), QStringLiteral("--pidfile"), pidFile, QStringLiteral("run")});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TUNNEL_TOKEN"), token); // never on the command line
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::MergedChannels);
    // A crashed app leaves no connector behind.
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// The pid file's folder, private to the person (explicit mode: the umask is theirs).
void makeRunFolder(const QString &pidFile)
{
    const QString folder = QFileInfo(pidFile).absolutePath();
    if (!QDir().mkpath(folder))
        throw std::runtime_error("run folder cannot be made: " + folder.toStdString());
    if (::chmod(QFile::encodeName(folder).constData(), 0700) != 0)
        throw std::runtime_error("run folder cannot be made private: " + folder.toStdString());
}

// The program path of a live process; empty when /proc does not tell.
QString exeOf(pid_t pid)
{
    return QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
}

// Compares the owner of the /proc entry with the app's real user; a process that has vanished
// fails the stat and counts as not ours.
bool ownedByUs(pid_t pid)
{
    struct stat st {};
    return ::stat(QStringLiteral("/proc/%1").arg(pid).toLocal8Bit().constData(), &st) == 0 && st.st_uid == ::getuid();
}

bool namesPidFile(pid_t pid, const QString &pidFile)
{
    // The kernel separates the arguments with NUL bytes. An unreadable file becomes one empty
    // argument and matches nothing.
    const QList<QByteArray> args = readBounded(QStringLiteral("/proc/%1/cmdline").arg(pid), 64 * 1024).value_or(QByteArray()).split('\0');
    const QByteArray wanted = QFile::encodeName(pidFile);
    // The flag and its value must be neighbours: in "cloudflared tunnel --no-autoupdate --pidfile
    // /run/a.pid run" the match is at i = 3, with the path at 4. The bound keeps i + 1 inside the
    // list when the flag comes last.
    for (qsizetype i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--pidfile" && args[i + 1] == wanted)
            return true;
    }
    return false;
}

} // namespace

BundledCloudflared::BundledCloudflared(QString pidFile, QString programDir)
    : m_pidFile(std::move(pidFile))
{
    // With /opt/app/bin as the folder, the version file becomes
    // /opt/app/Resources/cloudflared-version.
    const QString dir = programDir.isEmpty() ? appExecutableDir() : programDir;
    m_program = dir + QStringLiteral("/cloudflared");
    m_versionFile = QDir::cleanPath(dir + QStringLiteral("/../Resources/cloudflared-version"));
}

QString BundledCloudflared::usableProgram() const
{
    // stat follows symbolic links, so type and mode are those of the target.
    struct stat st {};
    if (::stat(QFile::encodeName(m_program).constData(), &st) != 0)
        return {};
    if (!S_ISREG(st.st_mode)) {
        qCWarning(lcCloudflared).noquote() << QStringLiteral("cloudflared 무시 — 일반 파일이 아님: ") + m_program;
        return {};
    }
    // Mode 0755 passes; 0775 is refused for its group write bit.
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        qCWarning(lcCloudflared).noquote()
            << QStringLiteral("cloudflared 무시 — 다른 사용자가 쓸 수 있음: ") + m_program;
        return {};
    }
    return m_program;
}

std::optional<QString> BundledCloudflared::version() const
{
    // No value means there is no usable program; "?" means the program is there but its version
    // text cannot be read.
    if (usableProgram().isEmpty())
        return std::nullopt;
    QFile file(m_versionFile);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    const QByteArray bytes = file.read(4096);
    if (file.error() != QFileDevice::NoError)
        return QStringLiteral("?");
    return QString::fromUtf8(bytes).trimmed();
}

void BundledCloudflared::endLeftover() const
{
    if (!QFileInfo::exists(m_pidFile))
        return;
    bool ok = false;
    const qint64 pid = readBounded(m_pidFile, 64).value_or(QByteArray()).trimmed().toLongLong(&ok);
    // Removed before the checks, so a stale or malformed file is not met again at the next start.
    QFile::remove(m_pidFile);
    if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return;
    // A handle on the process first, so the checks and the signal are about the same process even
    // if its number is reused meanwhile.
    const int handle = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (handle < 0)
        return; // gone
    // The /proc exe link names the resolved file, so the program path is resolved as well before
    // the two are compared. An empty result means the program does not exist, and then nothing is
    // signalled.
    const QString program = QFileInfo(m_program).canonicalFilePath();
    const bool ours = !program.isEmpty() && exeOf(pid_t(pid)) == program && ownedByUs(pid_t(pid))
                      && namesPidFile(pid_t(pid), m_pidFile);
    if (ours && ::syscall(SYS_pidfd_send_signal, handle, SIGTERM, nullptr, 0) == 0)
        qCInfo(lcCloudflared).noquote() << QStringLiteral("남은 cloudflared 끝냄 (pid %1)").arg(pid);
    else if (!ours)
        qCInfo(lcCloudflared).noquote() << QStringLiteral("pid %1 은 남은 cloudflared가 아님 — 그대로 둠").arg(pid);
    ::close(handle);
}

QCoro::Task<std::unique_ptr<CloudflaredRun>> BundledCloudflared::start(QString token)
{
    // This must come before the launch: it removes the pid file, which the new connector writes at
    // the same path.
    endLeftover();
    makeRunFolder(m_pidFile);
    const QString program = usableProgram();
    if (program.isEmpty())
        throw std::runtime_error("cloudflared is missing: " + m_program.toStdString());
    // The run owns the process from here on, so a throw below also cleans up the process object.
    auto run = std::make_unique<ProcessRun>();
    QProcess *process = run->process();
    prepare(process, program, m_pidFile, token);
    auto starting = qCoro(process).start();
    const bool started = co_await starting;
    if (!started)
        throw std::runtime_error("cloudflared did not start: " + process->errorString().toStdString());
    std::unique_ptr<CloudflaredRun> result = std::move(run);
    co_return result;
}

} // namespace vt
