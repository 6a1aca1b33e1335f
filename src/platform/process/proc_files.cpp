/*
 * Reads the start of a file in one bounded, unbuffered read.
 */
#include "platform/process/proc_files.h"

#include <QFile>

namespace vt {

std::optional<QByteArray> readBounded(const QString &path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    QByteArray bytes = file.read(limit);
    // An empty file gives a null array too; the error state tells it from a failure.
    if (bytes.isNull() && file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

} // namespace vt
