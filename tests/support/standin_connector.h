#pragma once
// The stand-in connector program (tests/standins) installed as "cloudflared" in a temporary
// folder, with its side file and control FIFO named in this process's environment while the object
// lives. Tests drive it with `command` and read what it saw with `sideOf`.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace vt::test {

class StandInConnector
{
public:
    // `standIn`: the built stand-in program (VT_CLOUDFLARED_STANDIN).
    explicit StandInConnector(QString standIn);
    ~StandInConnector();
    StandInConnector(const StandInConnector &) = delete;
    StandInConnector &operator=(const StandInConnector &) = delete;

    // Copies the program in as "cloudflared", mode 0755.
    bool install();

    QString bin() const { return m_dir.filePath(QStringLiteral("bin")); }
    QString program() const { return bin() + QStringLiteral("/cloudflared"); }
    QString versionFile() const { return m_dir.filePath(QStringLiteral("Resources/cloudflared-version")); }
    QString pidFile() const { return m_dir.filePath(QStringLiteral("support/run/cloudflared.pid")); }
    QString side() const { return m_dir.filePath(QStringLiteral("side")); }
    QString fifo() const { return m_dir.filePath(QStringLiteral("control")); }

    // One command line to whichever stand-in listens (it must have written its pid file).
    bool command(const QByteArray &text) const;
    // The side file's lines of one process, without the leading pid.
    QStringList sideOf(qint64 pid) const;
    // Every side-file line, with pids.
    QStringList sideLines() const;
    // The pid in the pid file once it differs from `previous` (0 when none came).
    qint64 waitForPid(qint64 previous = 0) const;

private:
    QString m_standIn;
    QTemporaryDir m_dir;
};

} // namespace vt::test
