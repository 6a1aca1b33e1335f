#include "e2e/desktop.h"

#include "e2e/accessible_tree.h"
#include "e2e/own_loopback.h"
#include "support/private_keyring.h"

#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <signal.h>
#include <sys/prctl.h>

#include <chrono>
#include <stdexcept>

namespace vt::e2e {
namespace desktop {

using namespace std::chrono_literals;

void dieWithParent()
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

QString busLauncher()
{
    for (const char *path : {"/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher"}) {
        if (QFileInfo(QString::fromLatin1(path)).isExecutable())
            return QString::fromLatin1(path);
    }
    fail(QStringLiteral("at-spi-bus-launcher is missing (at-spi2-core; scripts/setup installs it)"));
}

// The accessibility bus's address as the launcher tells it on the session bus; empty until it
// has claimed its name.
QString askBusAddress()
{
    const test::ProgramResult r = test::runProgram(
        QStringLiteral("dbus-send"),
        {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=org.a11y.Bus"),
         QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus.GetAddress")},
        {}, -1);
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("string \"([^\"]+)\"")).match(QString::fromUtf8(r.out));
    return r.exitCode == 0 && m.hasMatch() ? m.captured(1) : QString();
}

} // namespace desktop

using namespace desktop;

QString desktopBus()
{
    static const QString address = [] {
        test::PrivateKeyring::shared(); // the bus, exported to this process, with its keyring
        // Kept until the process ends (it dies with it), as the keyring is; held by a static so
        // that LeakSanitizer does not count it as lost at the exit.
        static QProcess *launcher = nullptr;
        launcher = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        launcher->setProcessEnvironment(env);
        launcher->setProgram(busLauncher());
        launcher->setArguments({QStringLiteral("--launch-immediately")});
        launcher->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        launcher->setStandardOutputFile(QProcess::nullDevice());
        launcher->setChildProcessModifier(&dieWithParent);
        launcher->start();
        if (!launcher->waitForStarted(30000))
            fail(QStringLiteral("at-spi-bus-launcher did not start: ") + launcher->errorString());
        QString a11y;
        if (!waitUntil([&] { return !(a11y = askBusAddress()).isEmpty(); }, 30s))
            fail(QStringLiteral("the accessibility bus never answered on the session bus"));
        qputenv("AT_SPI_BUS_ADDRESS", a11y.toUtf8());
        return qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    }();
    return address;
}

VirtualDisplay::VirtualDisplay(QSize screen)
{
    QStringList args{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                     QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()), QStringLiteral("-nolisten"),
                     QStringLiteral("tcp")};
    // In a network of its own the server listens on that network's abstract socket only. Its file
    // in /tmp/.X11-unix would be shared with every other X server on the machine (the other test
    // programs pick the same number in their own networks), and any of them starting or ending
    // replaces or removes it; when its last client leaves (the app quitting) this server then makes
    // the file anew, and the next client's connection is not served: the restarted app never shows.
    if (onOwnLoopback())
        args << QStringLiteral("-nolisten") << QStringLiteral("unix");
    m_server.setProgram(QStringLiteral("Xvfb"));
    m_server.setArguments(args);
    m_server.setChildProcessModifier(&dieWithParent);
    m_server.start();
    if (!m_server.waitForStarted(30000))
        fail(QStringLiteral("Xvfb did not start (xvfb; scripts/setup installs it): ") + m_server.errorString());
    while (!m_server.canReadLine()) {
        if (!m_server.waitForReadyRead(30000))
            fail(QStringLiteral("Xvfb named no display: ") + QString::fromUtf8(m_server.readAllStandardError()));
    }
    m_name = QLatin1Char(':') + QString::fromLatin1(m_server.readLine()).trimmed();
}

VirtualDisplay::~VirtualDisplay()
{
    m_server.terminate();
    if (!m_server.waitForFinished(10000))
        m_server.kill();
    m_server.waitForFinished();
}

QString VirtualDisplay::xdotool(const QStringList &args) const
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_name);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForStarted(30000))
        fail(QStringLiteral("xdotool did not start (scripts/setup installs it)"));
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        fail(QStringLiteral("xdotool %1 failed: %2").arg(args.join(QLatin1Char(' ')),
                                                         QString::fromUtf8(p.readAllStandardError())));
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

void VirtualDisplay::click(QPoint at) const
{
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()), QString::number(at.y()),
             QStringLiteral("click"), QStringLiteral("1")});
}

void VirtualDisplay::doubleClick(QPoint at) const
{
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()), QString::number(at.y()),
             QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
             QStringLiteral("80"), QStringLiteral("1")});
}

void VirtualDisplay::clicks(QPoint at, int count) const
{
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()), QString::number(at.y()),
             QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(count), QStringLiteral("--delay"),
             QStringLiteral("80"), QStringLiteral("1")});
}

void VirtualDisplay::key(const QString &keys) const
{
    xdotool({QStringLiteral("key"), keys});
}

void VirtualDisplay::type(const QString &text) const
{
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"), QStringLiteral("--"), text});
}

QString VirtualDisplay::windowOf(qint64 pid) const
{
    QString best;
    auto find = [&] {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_name);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid)});
        p.waitForFinished(60000);
        // The main window is the largest of the process's visible windows.
        qint64 bestArea = 0;
        for (const QString &id : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString geometry = xdotool({QStringLiteral("getwindowgeometry"), id});
            const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(geometry);
            const qint64 area = m.hasMatch() ? m.captured(1).toLongLong() * m.captured(2).toLongLong() : 0;
            if (area > bestArea) {
                bestArea = area;
                best = id;
            }
        }
        return !best.isEmpty();
    };
    if (!waitUntil(find, 60s))
        fail(QStringLiteral("no visible window of process %1 on %2").arg(pid).arg(m_name));
    return best;
}

void VirtualDisplay::resizeWindow(const QString &window, QSize size) const
{
    xdotool({QStringLiteral("windowsize"), window, QString::number(size.width()), QString::number(size.height())});
}

} // namespace vt::e2e
