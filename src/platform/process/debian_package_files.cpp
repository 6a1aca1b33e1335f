#include "platform/process/debian_package_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace vt {

namespace {

// What an answer depends on: the file (its inode, size, times, owner and mode) and the info
// folder, whose time changes whenever a package's lists are written.
std::optional<QByteArray> stampOf(const QString &realPath, const QString &infoDir)
{
    struct stat file {};
    struct stat dir {};
    if (::stat(QFile::encodeName(realPath).constData(), &file) != 0
        || ::stat(QFile::encodeName(infoDir).constData(), &dir) != 0)
        return std::nullopt;
    QByteArray stamp;
    for (const qint64 part :
         {qint64(file.st_ino), qint64(file.st_size), qint64(file.st_mtim.tv_sec), qint64(file.st_mtim.tv_nsec),
          qint64(file.st_ctim.tv_sec), qint64(file.st_ctim.tv_nsec), qint64(file.st_uid), qint64(file.st_mode),
          qint64(dir.st_mtim.tv_sec), qint64(dir.st_mtim.tv_nsec)})
        stamp += QByteArray::number(part) + ':';
    return stamp;
}

// Root's regular executable that nobody else may change.
bool isSealedExecutable(const QString &realPath)
{
    struct stat st {};
    return ::stat(QFile::encodeName(realPath).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0
           && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

// The names a package list may give the file: its own, and on a merged /usr the name outside /usr
// that resolves to it.
QList<QByteArray> listedNames(const QString &realPath)
{
    QList<QByteArray> names{QFile::encodeName(realPath)};
    for (const char *top : {"/usr/bin/", "/usr/sbin/", "/usr/lib/", "/usr/lib32/", "/usr/lib64/", "/usr/libx32/"}) {
        if (!realPath.startsWith(QLatin1String(top)))
            continue;
        const QString outside = realPath.mid(4);
        if (QFileInfo(outside).canonicalFilePath() == realPath)
            names << QFile::encodeName(outside);
    }
    return names;
}

std::optional<QByteArray> md5Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return std::nullopt;
    return hash.result().toHex();
}

// The MD5 sum the package recorded for `name` (an absolute path; the sums list it without the
// leading "/").
std::optional<QByteArray> recordedMd5(const QString &sumsPath, const QByteArray &name)
{
    QFile sums(sumsPath);
    if (!sums.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray relative = name.mid(1);
    while (!sums.atEnd()) {
        const QByteArray line = sums.readLine().trimmed();
        const qsizetype gap = line.indexOf("  ");
        if (gap == 32 && line.mid(gap + 2) == relative)
            return line.left(32).toLower();
    }
    return std::nullopt;
}

} // namespace

DebianPackageFiles::DebianPackageFiles(QString infoDir)
    : m_infoDir(std::move(infoDir))
{
}

std::optional<QString> DebianPackageFiles::ownerOf(const QString &path)
{
    const QString realPath = QFileInfo(path).canonicalFilePath();
    if (realPath.isEmpty())
        return std::nullopt;
    const std::optional<QByteArray> stamp = stampOf(realPath, m_infoDir);
    if (!stamp)
        return std::nullopt;
    if (const auto known = m_known.constFind(realPath); known != m_known.cend() && known->stamp == *stamp)
        return known->package;
    std::optional<QString> package = isSealedExecutable(realPath) ? lookUp(realPath) : std::nullopt;
    m_known.insert(realPath, Known{*stamp, package});
    return package;
}

std::optional<QString> DebianPackageFiles::lookUp(const QString &realPath) const
{
    const QList<QByteArray> names = listedNames(realPath);
    std::optional<QByteArray> actual;
    const QDir info(m_infoDir);
    const QStringList lists = info.entryList({QStringLiteral("*.list")}, QDir::Files, QDir::Name);
    for (const QString &listName : lists) {
        QFile list(info.filePath(listName));
        if (!list.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = QByteArray(1, '\n') + list.readAll() + '\n';
        for (const QByteArray &name : names) {
            const QByteArray line = QByteArray(1, '\n') + name + '\n';
            if (!text.contains(line))
                continue;
            const QString base = listName.chopped(5); // ".list"
            const std::optional<QByteArray> recorded = recordedMd5(info.filePath(base + QStringLiteral(".md5sums")), name);
            if (!recorded)
                continue;
            if (!actual)
                actual = md5Of(realPath);
            // Another package may list it too (a diversion): keep looking on a mismatch.
            if (actual && *actual == *recorded)
                return base.section(QLatin1Char(':'), 0, 0);
        }
    }
    return std::nullopt;
}

} // namespace vt
