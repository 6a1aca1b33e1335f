#pragma once

#include <QString>

#include <optional>

namespace vt {

// A regular file as the file system resolves it.
struct RealFile {
    QString path; // absolute, every symbolic link resolved
    qint64 size = 0;
    friend bool operator==(const RealFile &, const RealFile &) = default;
};

// Resolves local paths for the agents' tools that upload files from this machine. A path the file
// system cannot resolve (missing, no permission, a loop) gives nothing. Constant; any thread.
class LocalFiles
{
public:
    virtual ~LocalFiles() = default;
    // A regular file (links followed): its resolved path and size; nothing for anything else.
    virtual std::optional<RealFile> realFile(const QString &path) const = 0;
    // A directory (links followed): its resolved path; nothing for anything else.
    virtual std::optional<QString> realDir(const QString &path) const = 0;
    // $HOME, or "" when it is not set.
    virtual QString home() const = 0;
};

} // namespace vt
