/*
 * Describes a connecting process from its id and decides whether it is the app's own helper. The
 * peer map is built in order: path, signature keys and digest are gathered, the result is judged,
 * and the parent is looked up only for an accepted helper. The signature check and the description
 * share one digest cache, so an unchanged file is read once for both. That cache has no lock,
 * which is why calls must stay on one thread.
 */
#include "runner/peer_identity.h"

#include "platform/paths/app_paths.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace vt {

namespace {

const QString helperName = QStringLiteral("velmar-term-mcp");
constexpr qint64 hashPiece = 1024 * 1024;

std::optional<QString> procExePath(qint32 pid)
{
    if (pid <= 0)
        return std::nullopt;
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
    std::array<char, 4096> buf{};
    const ssize_t n = ::readlink(link.constData(), buf.data(), buf.size());
    // readlink cuts a long path without an error, so a result that fills the buffer may be
    // incomplete and is refused; the longest accepted path is 4095 bytes.
    if (n <= 0 || static_cast<size_t>(n) >= buf.size())
        return std::nullopt;
    QByteArray bytes(buf.data(), n);
    // The executable was replaced or removed since the process started.
    static const QByteArray deleted = " (deleted)";
    if (bytes.endsWith(deleted))
        bytes.chop(deleted.size());
    return QString::fromUtf8(bytes);
}

std::optional<qint32> procParent(qint32 pid)
{
    if (pid <= 0)
        return std::nullopt;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = stat.read(4096);
    // The command name may hold spaces and parentheses; the fields after it start past the last ")".
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    // For "12 (my (odd) app) S 77 1" the text after the last ")" splits into "S", "77", "1", so
    // the parent is at index 1.
    const QList<QByteArray> fields = text.mid(close + 1).simplified().split(' ');
    if (fields.size() < 2)
        return std::nullopt;
    bool ok = false;
    const qint32 parent = fields[1].toInt(&ok);
    if (!ok || parent < 0)
        return std::nullopt;
    return parent;
}

// A path that does not exist has no canonical form and comes back unchanged, so callers still have
// a text to compare.
QString resolvedPath(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

} // namespace

ProcessLookup ProcessLookup::proc()
{
    return ProcessLookup{procExePath, procParent};
}

QString helperPath()
{
    return resolvedPath(appExecutableDir() + QLatin1Char('/') + helperName);
}

// The pin's path must already be resolved, as `helperPath` returns it: later comparisons resolve
// the other side only.
PeerIdentity::PeerIdentity(HelperPin pin, ProcessLookup processes, DebianPackageFiles packages)
    : m_pin(std::move(pin))
    , m_processes(std::move(processes))
    , m_packages(std::move(packages))
{
    // Shells are known by their resolved paths too: "/bin/sh" is "/usr/bin/dash" on Debian.
    for (const char *shell : {"/bin/sh", "/bin/zsh", "/bin/bash", "/bin/dash"}) {
        const QString path = QString::fromLatin1(shell);
        m_shells << path;
        const QString real = resolvedPath(path);
        if (!m_shells.contains(real))
            m_shells << real;
    }
}

bool PeerIdentity::isShell(const QString &path) const
{
    return m_shells.contains(path);
}

QVariantMap PeerIdentity::peerMap(qint32 pid)
{
    QVariantMap helper = processInfo(pid);
    bool ok = isOurHelper(helper);
    // The id must still name the executable that was judged.
    if (ok && m_processes.path(pid) != helper.value(QStringLiteral("path")).toString())
        ok = false;
    QVariantMap parent;
    if (ok) {
        if (const std::optional<qint32> parentId = m_processes.parent(pid))
            parent = processInfo(walkPastShells(*parentId));
    }
    return QVariantMap{{QStringLiteral("helper"), helper}, {QStringLiteral("helperOk"), ok},
                                                            {QStringLiteral("parent"), parent}};
}

QVariantMap PeerIdentity::processInfo(qint32 pid)
{
    QVariantMap info{{QStringLiteral("pid"), pid}};
    const std::optional<QString> path = pid > 0 ? m_processes.path(pid) : std::nullopt;
    if (!path)
        return info;
    info.insert(QStringLiteral("path"), *path);
    const QVariantMap sign = signInfo(*path);
    for (auto it = sign.begin(); it != sign.end(); ++it)
        info.insert(it.key(), it.value());
    if (const std::optional<QString> digest = sha256(*path))
        info.insert(QStringLiteral("sha256"), *digest);
    return info;
}

// Judges the map alone, with strict types: an unsigned executable has no "valid" key and fails. An
// empty pinned path refuses every process.
bool PeerIdentity::isOurHelper(const QVariantMap &helper) const
{
    const QVariant path = helper.value(QStringLiteral("path"));
    if (path.typeId() != QMetaType::QString)
        return false;
    if (m_pin.path.isEmpty() || resolvedPath(path.toString()) != m_pin.path)
        return false;
    const QVariant valid = helper.value(QStringLiteral("valid"));
    // No signing team exists here, so a valid helper at the helper path is ours.
    return valid.typeId() == QMetaType::Bool && valid.toBool();
}

// With an editor 50 that started bash 60 that started sh 70, a start at 70 gives 50. A shell whose
// parent is 0, 1 or unknown is returned itself, and in a chain of four shells the fourth is the
// answer.
qint32 PeerIdentity::walkPastShells(qint32 pid) const
{
    qint32 current = pid;
    for (int step = 0; step < 3; ++step) {
        const std::optional<QString> path = m_processes.path(current);
        if (!path || !isShell(*path))
            break;
        const std::optional<qint32> parent = m_processes.parent(current);
        if (!parent || *parent == 0 || *parent == 1)
            break;
        current = *parent;
    }
    return current;
}

// The pinned file is judged by mode and digest and does not fall back to the package check; other
// files, or all files when the pin is incomplete, are judged by package alone. Mode 0755 passes
// here, 0775 does not.
QVariantMap PeerIdentity::signInfo(const QString &path)
{
    const QVariantMap unsigned_{{QStringLiteral("signed"), false}};
    if (m_pin.path.isEmpty() || m_pin.sha256.isEmpty() || resolvedPath(path) != m_pin.path) {
        if (const std::optional<QString> package = m_packages.ownerOf(path))
            return QVariantMap{{QStringLiteral("signed"), true}, {QStringLiteral("valid"), true},
                               {QStringLiteral("team"), *package}};
        return unsigned_;
    }
    struct stat st {};
    if (::stat(QFile::encodeName(m_pin.path).constData(), &st) != 0 || !S_ISREG(st.st_mode)
        || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return unsigned_;
    const std::optional<QString> digest = sha256(path);
    // The comparison is exact and digests are made in lowercase hex, so the pin must be lowercase
    // too.
    if (!digest || *digest != m_pin.sha256)
        return unsigned_;
    return QVariantMap{{QStringLiteral("signed"), true}, {QStringLiteral("valid"), true}};
}

std::optional<QString> PeerIdentity::sha256(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat st {};
    if (::stat(encoded.constData(), &st) != 0)
        return std::nullopt;
    // Taken before the file is read: if the file changes during the read, the entry keeps the
    // earlier time and size, and a later call that sees other values reads it again.
    const qint64 modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    const qint64 size = st.st_size;
    const auto cached = m_hashCache.constFind(path);
    if (cached != m_hashCache.cend() && cached->modifiedNs == modifiedNs && cached->size == size)
        return cached->digest;

    const int fd = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // Counted once the file is open, so a read that fails later counts as well, while a cache hit
    // does not.
    m_hashReads.fetch_add(1);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray piece(hashPiece, Qt::Uninitialized);
    bool failed = false;
    while (true) {
        const ssize_t n = ::read(fd, piece.data(), static_cast<size_t>(piece.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // A digest of part of the file would be a wrong answer kept for good.
            failed = true;
            break;
        }
        if (n == 0)
            break;
        hash.addData(QByteArrayView(piece.constData(), n));
    }
    ::close(fd);
    if (failed)
        return std::nullopt;
    const QString digest = QString::fromLatin1(hash.result().toHex());
    m_hashCache.insert(path, Hashed{modifiedNs, size, digest});
    return digest;
}

} // namespace vt
