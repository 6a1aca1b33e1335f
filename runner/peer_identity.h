#pragma once

#include "platform/process/debian_package_files.h"

#include <QHash>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <optional>

namespace vt {

// How a process is looked up: its executable and its parent. The default reads /proc.
struct ProcessLookup {
    // The executable's path ("/proc/<pid>/exe", " (deleted)" dropped, bad UTF-8 as U+FFFD); none
    // when it cannot be read.
    std::function<std::optional<QString>(qint32 pid)> path;
    // The parent's id (field 4 of "/proc/<pid>/stat"); none when it cannot be read.
    std::function<std::optional<qint32>(qint32 pid)> parent;

    static ProcessLookup proc();
};

// What makes an executable the app's own helper: where it sits (symbolic links resolved) and the
// SHA-256 that the build pinned into the runner after linking it.
struct HelperPin {
    QString path;
    QString sha256;
};

// Where the helper sits next to the runner, links resolved; and the digest the build pinned.
QString helperPath();
QString pinnedHelperDigest();

// Describes the processes on the other end of the MCP socket and judges whether the connecting
// one is the app's own helper. There is no code signing here: an executable counts as signed and
// valid when it is the pinned helper file, unaltered and writable by its owner alone, or when an
// installed Debian package owns it unaltered (`DebianPackageFiles`; its team is the package's
// name). Owned by the
// socket server's worker and used on its thread only (the hash counter may be read anywhere).
class PeerIdentity
{
public:
    explicit PeerIdentity(HelperPin pin, ProcessLookup processes = ProcessLookup::proc(),
                          DebianPackageFiles packages = DebianPackageFiles());

    // The peer map of a connection: "helper", "helperOk" and "parent" (empty unless the helper is ours).
    QVariantMap peerMap(qint32 pid);

    // "pid", and when the executable is known "path", the signature keys and "sha256".
    QVariantMap processInfo(qint32 pid);
    bool isOurHelper(const QVariantMap &helper) const;
    // Climbs past at most three shells above `pid`.
    qint32 walkPastShells(qint32 pid) const;
    QVariantMap signInfo(const QString &path);
    // The file's digest, from the cache while its modification time and size are unchanged; none
    // when it cannot be read to its end.
    std::optional<QString> sha256(const QString &path);

    // How many files were read whole for a digest.
    int hashReads() const { return m_hashReads.load(); }

private:
    struct Hashed {
        qint64 modifiedNs = 0;
        qint64 size = 0;
        QString digest;
    };

    bool isShell(const QString &path) const;

    HelperPin m_pin;
    ProcessLookup m_processes;
    DebianPackageFiles m_packages;
    QStringList m_shells;
    QHash<QString, Hashed> m_hashCache;
    std::atomic<int> m_hashReads{0};
};

} // namespace vt
