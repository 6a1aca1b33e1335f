/*
 * Decides which links may be opened: web and mail addresses by their form, local files by what is
 * really on disk. mayOpenMarkedLink parses the text and sends it to one of the two checks by its
 * scheme.
 */
#include "platform/system/link_targets.h"

#include <QFileInfo>
#include <QSysInfo>

#include <sys/stat.h>

namespace vt {

bool isWebOrMailAddress(const QUrl &uri)
{
    if (!uri.isValid())
        return false;
    const QString scheme = uri.scheme().toLower();
    // A mail address sits in the path and has no host, so a bare "mailto:" is refused.
    if (scheme == QLatin1String("mailto"))
        return !uri.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !uri.host().isEmpty();
}

std::optional<QString> openableLocalFile(const QUrl &uri)
{
    if (!uri.isValid() || uri.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QString host = uri.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0
        && host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // The path alone: a host has been checked above, and toLocalFile would read it as a share.
    const QString path = uri.path(QUrl::FullyDecoded);
    // Decoding turns %00 into a NUL, which would cut the path short in the C call below.
    if (!path.startsWith(u'/') || path.contains(QChar(0)))
        return std::nullopt;
    // Links are resolved here, so the checks below judge the final target; a path that does not
    // exist gives an empty string.
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty())
        return std::nullopt;
    struct stat st {};
    if (::stat(QFile::encodeName(real).constData(), &st) != 0)
        return std::nullopt;
    if (S_ISDIR(st.st_mode))
        return real;
    const auto isDesktopEntry = [](const QString &name) {
        return name.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive);
    };
    // Mode 0644 passes and 0755 does not. Both names are tested, so a link notes.txt to a.desktop
    // is refused, and so is a.desktop pointing to notes.txt.
    if (!S_ISREG(st.st_mode) || (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0 || isDesktopEntry(real)
        || isDesktopEntry(path))
        return std::nullopt;
    return real;
}

bool mayOpenMarkedLink(const QString &uri, bool localShell)
{
    // Strict parsing rejects malformed text instead of repairing it.
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    // File links need a local shell because their path is looked up on this machine.
    if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0)
        return localShell && openableLocalFile(url).has_value();
    return isWebOrMailAddress(url);
}

} // namespace vt
