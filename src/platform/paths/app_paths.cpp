/*
 * Works out the folders and names the app takes from the system. appSupportDir() also creates its
 * folder on each call if it is absent, and the async form runs that same code without suspending.
 */
#include "platform/paths/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QSysInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace vt {

QString appSupportDir()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored just like an empty one.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    const QString dir = base + QStringLiteral("/velmar-term");
    QDir().mkpath(base);
    // Private whatever the umask: created 0700, and an older, more open folder is tightened.
    const QByteArray path = QFile::encodeName(dir);
    ::mkdir(path.constData(), 0700);
    // The mask takes in the setuid, setgid and sticky bits, so 01700 is reset too.
    struct stat st {};
    if (::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 07777) != 0700)
        ::chmod(path.constData(), 0700);
    return dir;
}

QCoro::Task<QString> appSupportDirAsync()
{
    co_return appSupportDir();
}

QString machineHostName()
{
    // One zero byte more than gethostname may fill keeps a cut-off name terminated.
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) == 0 && buf[0] != '\0')
        return QString::fromLocal8Bit(buf);
    return QSysInfo::machineHostName();
}

QString appExecutableDir()
{
    return QCoreApplication::applicationDirPath();
}

} // namespace vt
