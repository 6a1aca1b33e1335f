/*
 * Gives tests a real gnome-keyring on a D-Bus session bus of their own, and reaches it through
 * command line tools. PrivateBus starts the daemon and exports its address into the environment;
 * runProgram() copies that environment into each tool it starts, which is how they find the bus.
 * PrivateKeyring::shared() starts everything on first use, and start() returns only once the
 * default collection has a path. Failures surface as std::runtime_error.
 */
#include "support/private_keyring.h"

#include "support/async.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>
#include <sys/prctl.h>

#include <stdexcept>

namespace vt::test {
namespace {

// Applies to each wait separately, not to a whole start. The timeout message in runProgram()
// spells out 30 s, so the two change together.
constexpr int kWaitMs = 30'000;
const QByteArray kKeyringPassword = "vt-test-keyring-password";

[[noreturn]] void fail(const QString &what)
{
    throw std::runtime_error(what.toStdString());
}

QString requireProgram(const QString &name)
{
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        fail(QStringLiteral("%1 is not installed (scripts/setup installs it)").arg(name));
    return path;
}

// A child that gets SIGTERM when the test process ends, however it ends.
void dieWithParent()
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

// PrivateBus::start() puts its temporary folder in place of %1, and the daemon creates its socket
// there.
const char *kBusConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

} // namespace

// Runs a program to its end and returns its exit code and output. An expectedCode of -1 accepts
// every ending; otherwise a different code throws with both outputs in the message. A missing
// program, a failed start or a timeout throws in either case.
ProgramResult runProgram(const QString &program, const QStringList &args, const QByteArray &input, int expectedCode)
{
    QProcess p;
    p.setProgram(requireProgram(program));
    p.setArguments(args);
    p.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    p.start();
    if (!p.waitForStarted(kWaitMs))
        fail(QStringLiteral("%1 did not start: %2").arg(program, p.errorString()));
    // A null input writes nothing, but the channel is closed below regardless: a program that
    // reads standard input to its end would otherwise wait until the timeout.
    if (!input.isNull())
        p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(kWaitMs)) {
        p.kill();
        // Waits for the killed process to be gone before the throw destroys its QProcess.
        p.waitForFinished();
        fail(QStringLiteral("%1 %2 did not finish within 30 s").arg(program, args.join(QLatin1Char(' '))));
    }
    // A crash has no exit code of its own and counts as -1, so a caller that expects 0 gets an
    // exception for it.
    ProgramResult r{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
                    p.readAllStandardError()};
    if (expectedCode != -1 && r.exitCode != expectedCode) {
        fail(QStringLiteral("%1 %2 ended with %3: %4%5") .arg(program, args.join(QLatin1Char(' ')),
                                                              QString::number(r.exitCode), QString::fromUtf8(r.err),
                                                              QString::fromUtf8(r.out)));
    }
    return r;
}

PrivateBus::PrivateBus() = default;

PrivateBus::~PrivateBus()
{
    // m_daemon is null when start() was never called or threw before creating it.
    if (m_daemon && m_daemon->state() != QProcess::NotRunning) {
        m_daemon->terminate();
        if (!m_daemon->waitForFinished(kWaitMs))
            m_daemon->kill();
        m_daemon->waitForFinished();
    }
}

void PrivateBus::start()
{
    // A short folder of its own: Unix socket paths are limited to 108 bytes.
    m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/vt-bus-XXXXXX"));
    if (!m_dir->isValid())
        fail(QStringLiteral("private D-Bus: no temporary folder: %1").arg(m_dir->errorString()));
    const QString config = m_dir->filePath(QStringLiteral("bus.conf"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly) || f.write(QString::fromLatin1(kBusConfig).arg(m_dir->path()).toUtf8()) < 0)
        fail(QStringLiteral("private D-Bus: cannot write %1").arg(config));
    f.close();

    m_daemon = std::make_unique<QProcess>();
    m_daemon->setProgram(requireProgram(QStringLiteral("dbus-daemon")));
    // Without --nofork the daemon would move to a forked process, which neither terminate() nor
    // the parent-death signal would reach.
    m_daemon->setArguments({QStringLiteral("--config-file=") + config,
        QStringLiteral("--nofork"), QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    // Runs in the child between fork and exec, and the setting survives the exec. Linux ties the
    // signal to the thread that started the child, so that thread must live as long as the bus is
    // needed.
    m_daemon->setChildProcessModifier(&dieWithParent);
    m_daemon->start();
    if (!m_daemon->waitForStarted(kWaitMs))
        fail(QStringLiteral("private D-Bus: dbus-daemon did not start: %1").arg(m_daemon->errorString()));
    // Output may arrive in parts, so this waits for a complete line, not just for some bytes. A
    // daemon that exits early ends the wait and its error output goes into the exception.
    while (!m_daemon->canReadLine()) {
        if (!m_daemon->waitForReadyRead(kWaitMs)) {
            fail(QStringLiteral("private D-Bus: dbus-daemon printed no address: %1") .arg(
                QString::fromUtf8(m_daemon->readAllStandardError())));
        }
    }
    m_address = QString::fromUtf8(m_daemon->readLine()).trimmed();
    if (m_address.isEmpty())
        fail(QStringLiteral("private D-Bus: empty address"));
}

void PrivateBus::exportAddress() const
{
    // Changes the environment of the whole test process, so programs started later use this bus
    // too.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
}

namespace {
// Never destroyed: the bus daemon ends with the process (it is told to die with its parent), and
// the keyring daemon leaves when its bus goes.
PrivateKeyring *sharedKeyring = nullptr;
} // namespace

bool PrivateKeyring::isShared()
{
    // Only asks, starting nothing; it stays false after a failed start.
    return sharedKeyring != nullptr;
}

PrivateKeyring &PrivateKeyring::shared()
{
    PrivateKeyring *&keyring = sharedKeyring;
    // A failed start is remembered, so later calls throw the same text at once and don't go
    // through the long waits again.
    static std::optional<std::string> startError;
    if (startError)
        throw std::runtime_error(*startError);
    if (!keyring) {
        auto *k = new PrivateKeyring();
        try {
            k->start();
        } catch (const std::exception &e) {
            startError = std::string("private gnome-keyring could not start: ") + e.what();
            throw std::runtime_error(*startError);
        }
        // Set only after start() succeeded, so neither isShared() nor a later call sees a
        // half-started keyring.
        keyring = k;
    }
    return *keyring;
}

void PrivateKeyring::start()
{
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString dataDir = qEnvironmentVariable("XDG_DATA_HOME");
    if (runtimeDir.isEmpty() || dataDir.isEmpty() || !QDir().mkpath(dataDir))
        fail(QStringLiteral("XDG_RUNTIME_DIR and XDG_DATA_HOME must name the test's private folders"));

    // The address must be exported before the first keyring command, because runProgram() copies
    // the environment when it launches a program.
    m_bus.start();
    m_bus.exportAddress();

    // Creates the "login" keyring with the password on stdin (or unlocks it) and leaves the
    // daemon running; the second call brings up its Secret Service component.
    runProgram(QStringLiteral("gnome-keyring-daemon"),
                              {QStringLiteral("--unlock"), QStringLiteral("--components=secrets")}, kKeyringPassword);
    runProgram(QStringLiteral("gnome-keyring-daemon"),
                              {QStringLiteral("--start"), QStringLiteral("--components=secrets")});

    // The daemon names its default collection a moment after it answers (later on a loaded
    // machine), so the alias is asked for until it is set.
    const QRegularExpression pathRe(QStringLiteral("object path \"([^\"]+)\""));
    QElapsedTimer waited;
    waited.start();
    QRegularExpressionMatch m;
    QString answer;
    for (;;) {
        const ProgramResult alias = runProgram(QStringLiteral("dbus-send"),
                                               {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                                QStringLiteral("--dest=org.freedesktop.secrets"),
                                                QStringLiteral("/org/freedesktop/secrets"),
                                                QStringLiteral("org.freedesktop.Secret.Service.ReadAlias"),
                                                QStringLiteral("string:default")});
        answer = QString::fromUtf8(alias.out);
        m = pathRe.match(answer);
        // The path "/" is how the service says that the alias has no collection yet, so it counts
        // as no answer.
        if (m.hasMatch() && m.captured(1) != QLatin1String("/"))
            break;
        if (waited.elapsed() > std::chrono::milliseconds(patience).count())
            fail(QStringLiteral("the keyring has no default collection: %1").arg(answer));
        QThread::msleep(100);
    }
    // countInDefaultCollection() uses this as the object path it calls.
    m_defaultCollection = m.captured(1);
}

// Accepts every exit code, so a missing item gives nullopt and no exception. The output is
// returned untrimmed.
std::optional<QString> PrivateKeyring::lookup(const QString &key, const QString &service) const
{
    const ProgramResult r = runProgram(QStringLiteral("secret-tool"),
        {QStringLiteral("lookup"), QStringLiteral("service"), service, QStringLiteral("account"), key}, {}, -1);
    if (r.exitCode != 0)
        return std::nullopt;
    return QString::fromUtf8(r.out);
}

void PrivateKeyring::store(const QString &key, const QString &value, const QString &service) const
{
    // secret-tool reads the secret from standard input, so the value does not appear among its
    // arguments.
    runProgram(QStringLiteral("secret-tool"),
                              {QStringLiteral("store"), QStringLiteral("--label=test item"),
                                                                       QStringLiteral("service"), service,
                                                                                      QStringLiteral("account"), key},
                                                                       value.toUtf8());
}

int PrivateKeyring::countInDefaultCollection(const QString &key, const QString &service) const
{
    // dbus-send splits the dictionary at commas: service s and key k become service,s,account,k.
    // Neither may therefore contain a comma.
    const ProgramResult r = runProgram(QStringLiteral("dbus-send"),
        {QStringLiteral("--session"),
            QStringLiteral("--print-reply"),
                           QStringLiteral("--dest=org.freedesktop.secrets"), m_defaultCollection,
                                          QStringLiteral("org.freedesktop.Secret.Collection.SearchItems"),
                                                         QStringLiteral("dict:string:string:service,%1,account,%2").arg(
                                                             service, key)});
    // The reply prints one "object path" for each item found, so two matching items give 2 and
    // none gives 0.
    return static_cast<int>(QString::fromUtf8(r.out).count(QStringLiteral("object path")));
}

void PrivateKeyring::clear(const QString &service) const
{
    // Matches by service alone, whatever the account. Every exit code is accepted, so having
    // nothing to clear does not throw.
    runProgram(QStringLiteral("secret-tool"), {QStringLiteral("clear"), QStringLiteral("service"), service}, {}, -1);
}

} // namespace vt::test
