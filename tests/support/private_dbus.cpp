/*
 * Writes a bus configuration into a temporary folder, runs dbus-daemon on it and keeps the address
 * the daemon prints. Each early return in the constructor leaves that address empty, which is how
 * isRunning() reports failure. Connections are recorded by name so that the destructor can close
 * them before it stops the daemon.
 */
#include "support/private_dbus.h"

#include <QFile>

#include <atomic>

namespace vt::test {

PrivateDBus::PrivateDBus()
{
    if (!m_dir.isValid())
        return;
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                                  .arg(m_dir.path())
                                  .toUtf8());
    file.close();
    // With --nofork the daemon stays this QProcess's direct child, so terminate() and kill() reach
    // it; the address goes to descriptor 1, its standard output.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                                  {QStringLiteral("--config-file=") + config,
                                                  QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(5000))
        return;
    // Test-only wait: the daemon prints its address once it listens.
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(5000)) {
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

PrivateDBus::~PrivateDBus()
{
    for (const QString &name : m_connections)
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(3000))
            m_daemon.kill();
        m_daemon.waitForFinished(3000);
    }
}

QDBusConnection PrivateDBus::connect()
{
    // Shared by all instances because Qt keeps connection names per process: reusing one would
    // return the existing connection, perhaps to another bus.
    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("vt-test-bus-%1").arg(++counter);
    m_connections << name;
    return QDBusConnection::connectToBus(m_address, name);
}

} // namespace vt::test
