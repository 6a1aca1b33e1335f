#include "platform/paths/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcessEnvironment>
#include <QSysInfo>

#include <unistd.h>

namespace vt {

QString appSupportDir()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    const QString dir = base + QStringLiteral("/velmar-term");
    QDir().mkpath(dir);
    return dir;
}

QCoro::Task<QString> appSupportDirAsync() { co_return appSupportDir(); }

QString machineHostName()
{
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) == 0 && buf[0] != '\0')
        return QString::fromLocal8Bit(buf);
    return QSysInfo::machineHostName();
}

QString appExecutableDir() { return QCoreApplication::applicationDirPath(); }

} // namespace vt
