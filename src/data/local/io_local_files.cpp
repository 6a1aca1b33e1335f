#include "data/local/io_local_files.h"

#include <QFile>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

namespace vt {

namespace {

struct Resolved {
    QString path;
    qint64 size;
};

// The kind check follows links (stat), then realpath resolves every link of the path. A path
// that changes between the two answers for what realpath found, checked again.
std::optional<Resolved> resolved(const QString &path, mode_t kind)
{
    if (path.isEmpty())
        return std::nullopt;
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0 || (st.st_mode & S_IFMT) != kind)
        return std::nullopt;
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(native.constData(), nullptr), &std::free);
    if (!real || ::stat(real.get(), &st) != 0 || (st.st_mode & S_IFMT) != kind)
        return std::nullopt;
    return Resolved{QFile::decodeName(real.get()), qint64(st.st_size)};
}

} // namespace

std::optional<RealFile> IoLocalFiles::realFile(const QString &path) const
{
    const std::optional<Resolved> real = resolved(path, S_IFREG);
    if (!real)
        return std::nullopt;
    return RealFile{real->path, real->size};
}

std::optional<QString> IoLocalFiles::realDir(const QString &path) const
{
    const std::optional<Resolved> real = resolved(path, S_IFDIR);
    if (!real)
        return std::nullopt;
    return real->path;
}

QString IoLocalFiles::home() const
{
    const char *home = std::getenv("HOME");
    return home ? QFile::decodeName(home) : QString();
}

} // namespace vt
