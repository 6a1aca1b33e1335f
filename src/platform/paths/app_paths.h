#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace vt {

// The app's support folder: "$XDG_DATA_HOME/velmar-term" (by default ~/.local/share/velmar-term),
// created on first use, mode 0700 (an existing folder is tightened to it). Its run files live below
// it.
QString appSupportDir();
QCoro::Task<QString> appSupportDirAsync();

// This machine's host name as the operating system reports it.
QString machineHostName();

// Folder of the running executable (where helper executables and bundled tools sit).
QString appExecutableDir();

} // namespace vt
