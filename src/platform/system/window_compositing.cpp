#include "platform/system/window_compositing.h"

#include "platform/system/x11_connection.h"

#include <QByteArray>
#include <QGuiApplication>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace vt {

#if QT_CONFIG(xcb)
namespace {

// The screen Qt connected to: the number after the dot of DISPLAY, 0 without one.
int displayScreen()
{
    char *host = nullptr;
    int display = 0;
    int screen = 0;
    if (!xcb_parse_display(nullptr, &host, &display, &screen))
        screen = 0;
    std::free(host);
    return screen;
}

// The selection's atom, or XCB_ATOM_NONE while no client has made it (then nobody owns it).
xcb_atom_t compositorSelection(xcb_connection_t *connection)
{
    // One connection per process: once the atom exists it keeps its number.
    static xcb_atom_t known = XCB_ATOM_NONE;
    if (known != XCB_ATOM_NONE)
        return known;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(displayScreen());
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.constData());
    if (xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr)) {
        known = reply->atom;
        std::free(reply);
    }
    return known;
}

} // namespace
#endif

bool windowsComposited()
{
#if QT_CONFIG(xcb)
    xcb_connection_t *connection = qtX11Connection();
    if (!connection || xcb_connection_has_error(connection))
        return true;
    const xcb_atom_t selection = compositorSelection(connection);
    if (selection == XCB_ATOM_NONE)
        return false;
    const xcb_get_selection_owner_cookie_t cookie = xcb_get_selection_owner(connection, selection);
    xcb_get_selection_owner_reply_t *reply = xcb_get_selection_owner_reply(connection, cookie, nullptr);
    if (!reply)
        return true; // the server did not answer: keep the usual look
    const bool owned = reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
#else
    return true;
#endif
}

} // namespace vt
