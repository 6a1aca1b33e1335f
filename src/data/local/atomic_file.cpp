/*
 * Writes files by replacing them whole and reads them back with two different ideas of failure. A
 * write first makes the parent folders, then fills a sibling temporary file, flushes it and
 * renames it over the target; the error branches unlink that temporary file before they throw. The
 * async form runs the same function on a worker. Of the readers, readFileIfExists throws when an
 * existing file cannot be opened, while readTextFile gives nullopt for each failure it checks.
 */
#include "data/local/atomic_file.h"

#include "domain/async/off_thread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vt {
namespace {

// Reads the global errno, so call it before any cleanup: close and unlink may overwrite the value.
// That is why the error branches below keep the text in `err` first.
QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

FileWriteError::FileWriteError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

// Recurses up to the nearest folder that exists, then creates downwards on the way back. With only
// /a present, /a/b/c makes /a/b first and /a/b/c second.
bool makePrivateFolders(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    const QString parent = info.absolutePath();
    // The root is its own parent, so this comparison ends the recursion there.
    if (parent != info.absoluteFilePath() && !makePrivateFolders(parent))
        return false;
    const QByteArray name = QFile::encodeName(info.absoluteFilePath());
    // The umask can take bits away from the mode given to mkdir, so chmod sets it again.
    if (::mkdir(name.constData(), 0700) == 0)
        return ::chmod(name.constData(), 0700) == 0;
    // Another process may have made the folder since the check above, which counts as success; a
    // plain file under that name does not.
    return errno == EEXIST && QFileInfo(path).isDir();
}

void writeFileAtomically(const QString &path, const QByteArray &bytes, int mode)
{
    const QFileInfo info(path);
    if (!makePrivateFolders(info.absolutePath()))
        throw FileWriteError(QStringLiteral("cannot create folder %1").arg(info.absolutePath()));

    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    // The temporary file sits in the target's folder because rename cannot cross file systems.
    const QByteArray tmp = target + ".tmp";
    // A leftover temporary file goes first, and the new one must be new and no link: in a shared
    // folder a link planted under this name would otherwise send the bytes to its target.
    if (::unlink(tmp.constData()) != 0 && errno != ENOENT)
        throw FileWriteError(QStringLiteral("cannot remove %1: %2").arg(QFile::decodeName(tmp), errnoText()));
    const int fd =
        ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0)
        throw FileWriteError(QStringLiteral("cannot open %1: %2").arg(QFile::decodeName(tmp), errnoText()));
    // The mode whatever the umask.
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
        const QString err = errnoText();
        ::close(fd);
        ::unlink(tmp.constData());
        throw FileWriteError(QStringLiteral("cannot set mode of %1: %2").arg(QFile::decodeName(tmp), err));
    }
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; a call
    // interrupted by a signal is simply repeated.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const QString err = errnoText();
            ::close(fd);
            ::unlink(tmp.constData());
            throw FileWriteError(QStringLiteral("cannot write %1: %2").arg(QFile::decodeName(tmp), err));
        }
        p += n;
        left -= n;
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const QString err = errnoText();
        ::unlink(tmp.constData());
        throw FileWriteError(QStringLiteral("cannot flush %1: %2").arg(QFile::decodeName(tmp), err));
    }
    if (::rename(tmp.constData(), target.constData()) != 0) {
        const QString err = errnoText();
        ::unlink(tmp.constData());
        throw FileWriteError(QStringLiteral("cannot replace %1: %2").arg(path, err));
    }
}

QCoro::Task<> writeFileAtomicallyAsync(QString path, QByteArray bytes, int mode)
{
    // Captures copies, so the work does not depend on the caller's arguments while it runs on the
    // other thread.
    auto work = [path, bytes, mode] { writeFileAtomically(path, bytes, mode); };
    QCoro::Task<> pending = runOffThread(std::move(work));
    co_await pending;
}

std::optional<QByteArray> readFileIfExists(const QString &path)
{
    QFile f(path);
    if (!f.exists())
        return std::nullopt;
    if (!f.open(QIODevice::ReadOnly))
        throw FileWriteError(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
    return f.readAll();
}

std::optional<QString> readTextFile(const QString &path, qint64 limit)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The extra byte tells a file of exactly `limit` bytes from a longer one: with limit 10, a
    // 10-byte file reads 10 and passes, a 50-byte file reads 11 and is refused.
    const QByteArray bytes = file.read(limit + 1);
    if (bytes.size() > limit)
        return std::nullopt;
    // Stateless makes a character cut off at the end an error instead of something held for a next
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion happens on assignment to `text`, so hasError means something only after this
    // line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace vt
