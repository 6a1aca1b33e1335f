#pragma once

#include <QString>

namespace vt::channels {

// The six native channels, in the order the runner creates them.
inline const QString window = QStringLiteral("app.velmar.term/window");
inline const QString drop = QStringLiteral("app.velmar.term/drop");
inline const QString notify = QStringLiteral("app.velmar.term/notify");
inline const QString menubar = QStringLiteral("app.velmar.term/menubar");
inline const QString mcp = QStringLiteral("app.velmar.term/mcp");
inline const QString link = QStringLiteral("app.velmar.term/link");

inline QStringList all()
{
    return {window, drop, notify, menubar, mcp, link};
}

} // namespace vt::channels
