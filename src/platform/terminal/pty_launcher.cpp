#include "platform/terminal/pty_launcher.h"

#include "domain/async/completer.h"
#include "domain/async/lifetime.h"
#include "domain/ports/clock.h"
#include "platform/terminal/foreground_program.h"
#include "platform/terminal/pty_reader.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <pty.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstring>
#include <deque>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace vt {

namespace {

constexpr std::chrono::milliseconds hangUpWait{2000};
// Input bytes written to the terminal in one turn of the event loop at most.
constexpr qsizetype writePerTurn = 64 * 1024;

QString errnoText(const char *what, int error)
{
    return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

// A child that died with a signal reads as a shell reports it: 128 plus the signal.
int exitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

bool isExecutableFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QByteArray encoded = QFile::encodeName(path);
    struct stat st {};
    return ::stat(encoded.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(encoded.constData(), X_OK) == 0;
}

// A command beside the local shell, in a process group of its own: killing only the shell would
// leave what it started running.
class LocalRun final : public CommandRun
{
public:
    LocalRun(QString command, std::optional<QString> directory, QProcessEnvironment app)
        : m_command(std::move(command))
        , m_directory(std::move(directory))
        , m_app(std::move(app))
    {
        // Listeners connect after the run is returned; nothing may be emitted before.
        QTimer::singleShot(0, this, [this] { begin(); });
    }

    ~LocalRun() override
    {
        if (m_process && m_process->state() != QProcess::NotRunning) {
            killGroup();
            m_process->disconnect(this);
        }
    }

    void kill() override
    {
        m_killed = true;
        if (m_process && m_process->state() == QProcess::Running)
            killGroup();
    }

private:
    void begin()
    {
        if (m_killed) {
            finish(std::nullopt);
            return;
        }
        const QString shell = PtyLauncher::loginShell(m_app);
        QProcessEnvironment env = m_app;
        if (env.value(QStringLiteral("LANG")).isEmpty()) {
            const QString korean = QStringLiteral("ko_KR.UTF-8");
            env.insert(QStringLiteral("LANG"), PtyLauncher::localeInstalled(korean) ? korean : QStringLiteral("C.UTF-8"));
        }
        env.insert(QStringLiteral("TERM_PROGRAM"), QStringLiteral("VelmarTerm"));

        m_process = new QProcess(this);
        m_process->setProgram(shell);
        m_process->setArguments({QStringLiteral("-l"), QStringLiteral("-c"), m_command});
        m_process->setWorkingDirectory(
            m_directory && QFileInfo(*m_directory).isDir() ? *m_directory : m_app.value(QStringLiteral("HOME")));
        m_process->setProcessEnvironment(env);
        m_process->setStandardInputFile(QProcess::nullDevice());
        m_process->setChildProcessModifier([] { ::setpgid(0, 0); });
        connect(m_process, &QProcess::readyReadStandardOutput, this,
                [this] { Q_EMIT standardOutput(m_process->readAllStandardOutput()); });
        connect(m_process, &QProcess::readyReadStandardError, this,
                [this] { Q_EMIT standardError(m_process->readAllStandardError()); });
        connect(m_process, &QProcess::started, this, [this] {
            if (m_killed)
                killGroup();
        });
        connect(m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
            const QByteArray out = m_process->readAllStandardOutput();
            const QByteArray err = m_process->readAllStandardError();
            if (!out.isEmpty())
                Q_EMIT standardOutput(out);
            if (!err.isEmpty())
                Q_EMIT standardError(err);
            finish(status == QProcess::NormalExit ? std::optional<int>(code) : std::nullopt);
        });
        connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                finish(std::nullopt);
        });
        m_process->start();
    }

    void killGroup()
    {
        const qint64 pid = m_process->processId();
        if (pid > 0)
            ::kill(-pid_t(pid), SIGKILL);
    }

    const QString m_command;
    const std::optional<QString> m_directory;
    const QProcessEnvironment m_app;
    QProcess *m_process = nullptr;
    bool m_killed = false;
};

// The local shell in its pseudo-terminal. Owns the master side, its reader thread, the shell's
// pidfd and the notifiers on the pidfd and for writes; the shell is reaped here or, when this
// object goes first, killed and reaped on a thread of its own so that no zombie stays behind.
class LocalPty final : public PtyProcess, public CommandChannel
{
public:
    LocalPty(Clock &clock, QProcessEnvironment app, int master, pid_t pid, int pidfd)
        : m_clock(clock)
        , m_app(std::move(app))
        , m_master(master)
        , m_pid(pid)
        , m_pidfd(pidfd)
        , m_writer(master, QSocketNotifier::Write)
        , m_exitWatch(pidfd, QSocketNotifier::Read)
        , m_echoWatch(master, QSocketNotifier::Read)
    {
        m_writer.setEnabled(false);
        m_echoWatch.setEnabled(false);
        connect(&m_echoWatch, &QSocketNotifier::activated, this, [this] { readEcho(); });
        connect(&m_writer, &QSocketNotifier::activated, this, [this] { flushWrites(); });
        connect(&m_exitWatch, &QSocketNotifier::activated, this, [this] { exitSeen(); });
        // Posted from the reader's thread; it is joined before this object goes, and the posted
        // events go with the object. An echo jumps the queue: another session's posted turns of a
        // flood and the paints waiting behind them come after it.
        m_reader = std::make_unique<PtyReader>(master, [this](bool echo) {
            QCoreApplication::postEvent(this, new QEvent(deliverEvent()),
                                        echo ? Qt::HighEventPriority : Qt::NormalEventPriority);
        });
    }

    ~LocalPty() override
    {
        m_life.end();
        m_reader->stop();
        m_echoWatch.setEnabled(false);
        m_writer.setEnabled(false);
        m_exitWatch.setEnabled(false);
        if (m_master >= 0)
            ::close(m_master);
        if (!m_reaped) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == 0) {
                ::kill(m_pid, SIGKILL);
                const pid_t pid = m_pid;
                std::thread([pid] {
                    int ignored = 0;
                    ::waitpid(pid, &ignored, 0);
                }).detach();
            }
        }
        ::close(m_pidfd);
    }

    void write(const QString &text) override { writeBytes(text.toUtf8()); }

    void writeBytes(QByteArray bytes) override
    {
        if (hasExited() || m_master < 0 || bytes.isEmpty())
            return;
        // The echo, and what follows in small pieces, is read here as soon as it is there; a
        // burst goes back to the reader. Not once the shell ended: the reader then reads what is
        // left and says when it has.
        const bool readHere = !outputStopped() && !m_awaitingExit;
        m_reader->expectEcho(readHere);
        if (readHere)
            m_echoWatch.setEnabled(true);
        m_pending.push_back(std::move(bytes));
        // Behind what waits, the notifier's turn writes it.
        if (m_pending.size() == 1)
            flushWrites();
    }

    bool readsHiddenInput() const override
    {
        struct termios modes {};
        if (hasExited() || ::tcgetattr(m_master, &modes) != 0)
            return false;
        return (modes.c_lflag & ECHO) == 0 && (modes.c_lflag & ICANON) != 0;
    }

    // Read through the master side, which answers for the terminal while the shell lives.
    std::optional<ForegroundProgram> foregroundProgram() const override
    {
        if (hasExited() || m_master < 0)
            return std::nullopt;
        return foregroundProgramOf(m_master, m_pid);
    }

    void resize(int columns, int rows) override
    {
        if (hasExited() || columns <= 0 || rows <= 0)
            return;
        struct winsize size {};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        ::ioctl(m_master, TIOCSWINSZ, &size);
    }

    QCoro::Task<> terminate() override
    {
        if (hasExited())
            co_return;
        ::kill(m_pid, SIGHUP);
        // The line is hung up too, as a closing terminal does: a shell waiting for input may have
        // taken the signal just before it blocked in its read, and only the end of its input
        // wakes it then. What the shell still writes is not wanted any more.
        m_reader->stop();
        m_echoWatch.setEnabled(false);
        m_writer.setEnabled(false);
        m_pending.clear();
        m_written = 0;
        ::close(m_master);
        m_master = -1;
        if (m_awaitingExit) {
            // The exit was seen while output was still being read: it is reaped on the next turn.
            m_awaitingExit = false;
            m_exitWatch.setEnabled(true);
        }
        const RunToken run = m_life.token();
        auto gone = std::make_shared<Completer<void>>();
        const QMetaObject::Connection onExit =
            connect(this, &PtyProcess::exited, this, [gone](int) { gone->complete(); });
        const std::unique_ptr<ClockTimer> deadline = m_clock.schedule(hangUpWait, [gone] { gone->complete(); });
        QCoro::Task<> waiting = gone->wait();
        co_await waiting;
        if (!run)
            co_return; // gone meanwhile: its destructor killed the shell
        disconnect(onExit);
        if (!hasExited())
            ::kill(m_pid, SIGKILL);
    }

    std::optional<QString> currentDirectory() const override
    {
        if (hasExited())
            return std::nullopt;
        const QByteArray link = "/proc/" + QByteArray::number(m_pid) + "/cwd";
        std::vector<char> target(4096);
        const ssize_t n = ::readlink(link.constData(), target.data(), target.size());
        if (n <= 0 || size_t(n) >= target.size())
            return std::nullopt;
        return QString::fromLocal8Bit(target.data(), qsizetype(n));
    }

    std::shared_ptr<CommandRun> run(const QString &command) override
    {
        return startLocalRun(command, currentDirectory(), m_app);
    }

protected:
    // Held or paused alike, nothing is taken from the reader: it reads on into its bounded queue,
    // which fills, and then the shell blocks in its write.
    void outputFlowChanged() override
    {
        if (!outputStopped() && std::exchange(m_deliverHeld, false))
            QMetaObject::invokeMethod(this, [this] { deliver(); }, Qt::QueuedConnection);
    }

    bool event(QEvent *e) override
    {
        if (e->type() != deliverEvent())
            return PtyProcess::event(e);
        deliver();
        return true;
    }

private:
    static QEvent::Type deliverEvent()
    {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }

    // Output read on this thread, from the first after input on, while it comes in small pieces.
    void readEcho()
    {
        const QByteArray got = outputStopped() || m_master < 0 ? QByteArray() : m_reader->readNow();
        const bool handBack = got.isEmpty() || got.size() > PtyReader::burstBytes;
        if (handBack)
            m_echoWatch.setEnabled(false);
        const QPointer<LocalPty> self(this);
        if (!got.isEmpty())
            Q_EMIT output(got);
        // After the paint: the reader's wake is a core's too.
        if (self && handBack)
            m_reader->keepReading();
    }

    // Hands on what the reader queued, one chunk per turn of the event loop, then the end of the
    // output and the exit, each after everything read before it.
    void deliver()
    {
        if (outputStopped()) {
            m_deliverHeld = true; // the release delivers
            return;
        }
        PtyReader::Taken taken = m_reader->take();
        if (taken.more)
            QMetaObject::invokeMethod(this, [this] { deliver(); }, Qt::QueuedConnection);
        const QPointer<LocalPty> self(this);
        if (!taken.chunk.isEmpty()) {
            Q_EMIT output(taken.chunk);
            if (!self)
                return;
        }
        if (taken.ended && !m_outputEnded) {
            m_outputEnded = true;
            if (taken.error != 0)
                Q_EMIT outputFailed(errnoText("read", taken.error));
            if (!self)
                return;
            Q_EMIT outputEnded();
            if (!self)
                return;
        }
        if (taken.caughtUp && m_awaitingExit) {
            m_awaitingExit = false;
            reap();
        }
    }

    // Writes what the terminal takes now, at most `writePerTurn` bytes, then waits for the
    // notifier: a large paste goes in pieces between other events, never in one long loop.
    void flushWrites()
    {
        qsizetype budget = writePerTurn;
        while (!m_pending.empty() && budget > 0) {
            const QByteArray &front = m_pending.front();
            const qsizetype left = std::min(front.size() - m_written, budget);
            const ssize_t n = ::write(m_master, front.constData() + m_written, size_t(left));
            if (n > 0) {
                m_written += n;
                budget -= n;
                if (m_written == front.size()) {
                    m_pending.pop_front();
                    m_written = 0;
                }
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN)
                break; // the terminal's input is full: the rest goes when it has room, in order
            // The terminal is gone: nothing more can be delivered.
            m_pending.clear();
            m_written = 0;
            break;
        }
        m_writer.setEnabled(!m_pending.empty());
    }

    // What the shell wrote before it ended is delivered before its end: the reader first reads what
    // is ready, and the exit follows what it queued.
    void exitSeen()
    {
        m_exitWatch.setEnabled(false);
        m_echoWatch.setEnabled(false); // the reader reads the rest and tells when it has
        if (m_master < 0) {
            reap();
            return;
        }
        m_awaitingExit = true;
        m_reader->askCaughtUp();
    }

    void reap()
    {
        int status = 0;
        const pid_t got = ::waitpid(m_pid, &status, WNOHANG);
        if (got == 0) {
            m_exitWatch.setEnabled(true);
            return;
        }
        m_reaped = true;
        finish(got == m_pid ? exitCodeOf(status) : -1);
    }

    Clock &m_clock;
    const QProcessEnvironment m_app;
    int m_master;
    pid_t m_pid;
    int m_pidfd;
    bool m_reaped = false;
    std::deque<QByteArray> m_pending; // in order; each kept as it was handed in
    qsizetype m_written = 0;          // of the first
    bool m_awaitingExit = false; // the shell ended; its last output is still being read
    bool m_outputEnded = false;
    bool m_deliverHeld = false; // a delivery came while held
    QSocketNotifier m_writer;
    QSocketNotifier m_exitWatch;
    QSocketNotifier m_echoWatch; // on the master side while output is read here (`readEcho`)
    std::unique_ptr<PtyReader> m_reader; // after what its calls reach
    Lifetime m_life;
};

QByteArray nameValue(const QString &name, const QString &value)
{
    return (name + QLatin1Char('=') + value).toLocal8Bit();
}

} // namespace

std::shared_ptr<CommandRun> startLocalRun(const QString &command, const std::optional<QString> &directory,
                                          const QProcessEnvironment &app)
{
    return std::make_shared<LocalRun>(command, directory, app);
}

PtyLauncher::PtyLauncher(Clock &clock)
    : m_clock(clock)
{
}

PtyLauncher::PtyLauncher(Clock &clock, QProcessEnvironment environment)
    : m_clock(clock)
    , m_environment(std::move(environment))
{
}

QString PtyLauncher::loginShell(const QProcessEnvironment &app)
{
    const QString shell = app.value(QStringLiteral("SHELL"));
    if (isExecutableFile(shell))
        return shell;
    // Where SHELL is missing or names nothing runnable, the account's own login shell.
    if (const struct passwd *entry = ::getpwuid(::getuid()); entry && entry->pw_shell) {
        const QString account = QFile::decodeName(entry->pw_shell);
        if (isExecutableFile(account))
            return account;
    }
    return QStringLiteral("/bin/sh");
}

bool PtyLauncher::localeInstalled(const QString &name)
{
    const locale_t locale = ::newlocale(LC_ALL_MASK, name.toLocal8Bit().constData(), locale_t(nullptr));
    if (!locale)
        return false;
    ::freelocale(locale);
    return true;
}

QProcessEnvironment PtyLauncher::shellEnvironment(const QProcessEnvironment &app,
                                                  const std::function<bool(const QString &)> &installed)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    // The person's desktop session goes along, so ssh, git and desktop tools in a local tab reach
    // their agent, keyring and display.
    for (const char *name : {"LOGNAME", "USER", "DISPLAY", "LC_TYPE", "HOME", "PATH", "SSH_AUTH_SOCK",
                             "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "WAYLAND_DISPLAY", "XAUTHORITY"}) {
        const QString key = QString::fromLatin1(name);
        if (app.contains(key))
            env.insert(key, app.value(key));
    }
    const QString own = app.value(QStringLiteral("LANG"));
    if (own.isEmpty())
        env.insert(QStringLiteral("LANG"), QStringLiteral("ko_KR.UTF-8"));
    if (const QString lang = env.value(QStringLiteral("LANG")); installed && !installed(lang)) {
        const bool ownFits = own.contains(QLatin1String("UTF-8"), Qt::CaseInsensitive)
                             || own.contains(QLatin1String("utf8"), Qt::CaseInsensitive);
        env.insert(QStringLiteral("LANG"), ownFits && installed(own) ? own : QStringLiteral("C.UTF-8"));
    }
    env.insert(QStringLiteral("COLORTERM"), QStringLiteral("truecolor"));
    env.insert(QStringLiteral("TERM_PROGRAM"), QStringLiteral("VelmarTerm"));
    return env;
}

std::unique_ptr<PtyProcess> PtyLauncher::start(int columns, int rows,
                                               const std::optional<QString> &workingDirectory) const
{
    const QProcessEnvironment app = m_environment.value_or(QProcessEnvironment::systemEnvironment());
    const QByteArray shell = QFile::encodeName(loginShell(app));
    QByteArray folder;
    if (workingDirectory && QFileInfo(*workingDirectory).isDir())
        folder = workingDirectory->toLocal8Bit();
    else if (app.contains(QStringLiteral("HOME")))
        folder = app.value(QStringLiteral("HOME")).toLocal8Bit();

    // Everything the child uses is made before the fork: after it, only async-signal-safe calls.
    const QProcessEnvironment env = shellEnvironment(app);
    std::vector<QByteArray> envStrings;
    for (const QString &key : env.keys())
        envStrings.push_back(nameValue(key, env.value(key)));
    std::vector<char *> envp;
    for (QByteArray &s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    QByteArray loginFlag("-l");
    char *argv[] = {const_cast<char *>(shell.constData()), loginFlag.data(), nullptr};

    struct winsize size {};
    size.ws_col = static_cast<unsigned short>(std::max(columns, 1));
    size.ws_row = static_cast<unsigned short>(std::max(rows, 1));
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0)
        throw PtyError(errnoText("forkpty", errno).toStdString());
    if (pid == 0) {
        if (!folder.isEmpty())
            (void)::chdir(folder.constData());
        // The shell starts with default signal handling and none of the app's other descriptors.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s = 1; s < NSIG; ++s)
            ::signal(s, SIG_DFL);
        ::close_range(3, ~0U, 0);
        ::execve(shell.constData(), argv, envp.data());
        ::_exit(127);
    }
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    // A shell that cannot be watched or read goes again at once.
    const auto abandon = [&] {
        ::kill(pid, SIGKILL);
        int ignored = 0;
        ::waitpid(pid, &ignored, 0);
        ::close(master);
    };
    // Called directly: glibc 2.36's <sys/pidfd.h> declares it without C linkage.
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
        const int error = errno;
        abandon();
        throw PtyError(errnoText("pidfd_open", error).toStdString());
    }
    try {
        return std::make_unique<LocalPty>(m_clock, app, master, pid, pidfd);
    } catch (const std::system_error &e) { // no reader thread
        abandon();
        ::close(pidfd);
        throw PtyError(e.what());
    }
}

} // namespace vt
