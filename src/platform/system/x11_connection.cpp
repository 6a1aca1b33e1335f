#include "platform/system/x11_connection.h"

#include <QGuiApplication>
#include <QPointer>

namespace vt {

xcb_connection_t *qtX11Connection()
{
#if QT_CONFIG(xcb)
    // Qt finds its native interface by name and a dynamic cast: too slow for an echo's way. The
    // connection lives as long as the application object, so it is asked once per such object.
    static QPointer<QGuiApplication> owner;
    static xcb_connection_t *connection = nullptr;
    if (!qGuiApp)
        return nullptr;
    if (owner.data() != qGuiApp || !connection) {
        const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        connection = x11 ? x11->connection() : nullptr;
        owner = qGuiApp;
    }
    return connection;
#else
    return nullptr;
#endif
}

} // namespace vt
