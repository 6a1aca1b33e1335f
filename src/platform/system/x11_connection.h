#pragma once

struct xcb_connection_t;

namespace vt {

// Qt's own connection to the X server; null when Qt does not run on X11 (Wayland, offscreen) or
// before the application object exists. Requests on it take their place among Qt's.
xcb_connection_t *qtX11Connection();

} // namespace vt
