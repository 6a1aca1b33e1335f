/*
 * Controls a separate connector process through files in one temporary folder. The constructor
 * makes the FIFO and exports the paths, so construct the object before starting the program, which
 * inherits them. Commands go in through the FIFO, while the side file and the pid file are read
 * afresh on each call.
 */
#include "support/standin_connector.h"

#include "support/async.h"

#include <QDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vt::test {

StandInConnector::StandInConnector(QString standIn)
    : m_standIn(std::move(standIn))
{
    QDir().mkpath(bin());
    ::mkfifo(QFile::encodeName(fifo()).constData(), 0600);
    qputenv("VT_STANDIN_SIDE", QFile::encodeName(side()));
    qputenv("VT_STANDIN_FIFO", QFile::encodeName(fifo()));
    qputenv("VT_STANDIN_MARK", "mine");
}

StandInConnector::~StandInConnector()
{
    qunsetenv("VT_STANDIN_SIDE");
    qunsetenv("VT_STANDIN_FIFO");
    qunsetenv("VT_STANDIN_MARK");
}

bool StandInConnector::install()
{
    // QFile::copy does not overwrite, so a second install in the same folder returns false.
    return QFile::copy(m_standIn, program()) && ::chmod(QFile::encodeName(program()).constData(), 0755) == 0;
}

bool StandInConnector::command(const QByteArray &text) const
{
    // With O_NONBLOCK, opening a FIFO that has no reader fails at once instead of hanging the
    // test; the caller gets false.
    const int fd = ::open(QFile::encodeName(fifo()).constData(), O_WRONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    const QByteArray line = text + '\n';
    const bool written = ::write(fd, line.constData(), size_t(line.size())) == line.size();
    ::close(fd);
    return written;
}

QStringList StandInConnector::sideLines() const
{
    QFile file(side());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList StandInConnector::sideOf(qint64 pid) const
{
    // The space ends the number, so pid 12 does not match a line of pid 123.
    const QString prefix = QString::number(pid) + QLatin1Char(' ');
    QStringList out;
    for (const QString &line : sideLines()) {
        if (line.startsWith(prefix))
            out << line.mid(prefix.size());
    }
    return out;
}

qint64 StandInConnector::waitForPid(qint64 previous) const
{
    qint64 pid = 0;
    const bool came = spinUntil([&] {
        QFile file(pidFile());
        // A missing file or text that is no number gives 0, which keeps the wait going.
        pid = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
        return pid > 0 && pid != previous;
    });
    return came ? pid : 0;
}

} // namespace vt::test
