/*
 * Builds the socket path from HOME, or from the user database when HOME is empty or relative, and
 * normalises the folder so that equal homes give equal text.
 */
#include "platform/paths/mcp_socket_path.h"

#include <QDir>
#include <QFile>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace vt {

namespace {

QString userDatabaseHome()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no size.
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd pw {};
    struct passwd *found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_dir)
        return {};
    return QFile::decodeName(found->pw_dir);
}

} // namespace

QString mcpSocketPath()
{
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty() || !QDir::isAbsolutePath(home))
        home = userDatabaseHome();
    // "/home/u//" becomes "/home/u"; the root folder "/" becomes empty, so the result starts with
    // a single slash.
    while (home.size() > 1 && home.endsWith(QLatin1Char('/')))
        home.chop(1);
    if (home == QLatin1String("/"))
        home.clear();
    return home + QStringLiteral("/.local/share/velmar-term/run/mcp.sock");
}

} // namespace vt
