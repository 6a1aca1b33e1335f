#pragma once

namespace vt {

// Whether a compositing manager blends this desktop's windows now, so that a see-through window
// shows what lies below it instead of black. On X11 the manager of screen N owns the selection
// "_NET_WM_CM_S<N>" (N from DISPLAY, as Qt connects); every call asks the server again (one
// round trip), so a manager started or stopped meanwhile counts from the next call. Elsewhere
// (Wayland, which always composites; offscreen) the answer is yes. UI thread, after the
// application object exists.
bool windowsComposited();

} // namespace vt
