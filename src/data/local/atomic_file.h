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
// file or the new one, never a torn one. Creates missing parent folders (see makePrivateFolders).
// `mode` is set on the file before anything is written to it, whatever the umask. Throws
// FileWriteError.
void writeFileAtomically(const QString &path, const QByteArray &bytes, int mode = 0600);

// The same on a worker thread, awaited from the UI thread.
QCoro::Task<> writeFileAtomicallyAsync(QString path, QByteArray bytes, int mode = 0600);

// Creates the folder and any missing parents, each new one 0700 whatever the umask; folders that
// exist keep their mode. False when a folder cannot be made.
bool makePrivateFolders(const QString &path);

// Whole file, or nullopt when it does not exist; other read failures throw FileWriteError.
std::optional<QByteArray> readFileIfExists(const QString &path);

// A regular file's text of at most `limit` bytes of UTF-8, for files the person keeps (tool
// configs); none when it is missing, not a regular file (a folder, a FIFO is never opened),
// unreadable, longer or not UTF-8.
std::optional<QString> readTextFile(const QString &path, qint64 limit);

} // namespace vt
