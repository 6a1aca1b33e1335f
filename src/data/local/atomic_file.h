#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

namespace vt {

class FileWriteError : public std::runtime_error
{
public:
    explicit FileWriteError(const QString &message);
};

// Replaces `path` with `bytes` through "<path>.tmp", fsync and rename, so a reader sees the old
// file or the new one, never a torn one. Creates missing parent folders. `mode` (e.g. 0600) is
// applied to the file before it is renamed into place. Throws FileWriteError.
void writeFileAtomically(const QString &path, const QByteArray &bytes, std::optional<int> mode = std::nullopt);

// The same on a worker thread, awaited from the UI thread.
QCoro::Task<> writeFileAtomicallyAsync(QString path, QByteArray bytes, std::optional<int> mode = std::nullopt);

// Whole file, or nullopt when it does not exist; other read failures throw FileWriteError.
std::optional<QByteArray> readFileIfExists(const QString &path);

} // namespace vt
