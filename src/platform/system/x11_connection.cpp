#include "platform/system/x11_connection.h"

#include <QGuiApplication>

namespace vt {

xcb_connection_t *qtX11Connection()
{
#if QT_CONFIG(xcb)
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
#else
    return nullptr;
#endif
}

} // namespace vt
