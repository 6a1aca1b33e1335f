#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace vt {

// The Linux stand-in for a valid code signature: an executable that an installed Debian package
// put in place, unaltered since. A file counts when, with every symbolic link resolved, it is a
// regular executable file owned by root and writable by its owner alone, a package's file list
// ("<package>.list" in dpkg's info folder) names it, and its bytes match that package's recorded
// MD5 sum ("<package>.md5sums"). On a merged /usr a package may list "/bin/x" for "/usr/bin/x":
// both names are looked up. Answers are kept while the file and the info folder are unchanged.
// Not thread-safe: one owner, one thread.
class DebianPackageFiles
{
public:
    static constexpr const char *dpkgInfoDir = "/var/lib/dpkg/info";

    explicit DebianPackageFiles(QString infoDir = QString::fromLatin1(dpkgInfoDir));

    // The owning package's name (without an architecture qualifier), or none.
    std::optional<QString> ownerOf(const QString &path);

private:
    struct Known {
        QByteArray stamp;
        std::optional<QString> package;
    };

    std::optional<QString> lookUp(const QString &realPath) const;

    QString m_infoDir;
    QHash<QString, Known> m_known;
};

} // namespace vt
