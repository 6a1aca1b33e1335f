#pragma once
// File writes over a process's own connection (the SSH shell's SFTP). Callers that need it ask
// the `PtyProcess` they hold whether it is one (`dynamic_cast`).

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <stdexcept>

namespace vt {

// A file write that did not complete; the message names the step and the server's reason.
class RemoteFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class FileChannel
{
public:
    virtual ~FileChannel() = default;
    // Writes `bytes` to `path` with the permission bits `mode`, replacing what is there; the file
    // appears whole or not at all, and nothing of a failed write stays behind. Throws RemoteFileError.
    virtual QCoro::Task<> writeFile(QString path, QByteArray bytes, int mode) = 0;
};

} // namespace vt
