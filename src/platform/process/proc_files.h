#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vt {

// At most `limit` bytes of a file, for the small files of /proc (a process's command name, command
// line, pid files): what another process wrote there is read no further than asked. None when the
// file cannot be opened or read.
std::optional<QByteArray> readBounded(const QString &path, qint64 limit);

} // namespace vt
