#pragma once

#include <QImage>
#include <QPoint>

class QWindow;

namespace vt {

// Whether `putWindowPixels` can draw here at all (Qt on X11). UI thread.
bool windowPixelsAvailable();

// Draws `source` of `image` (RGB32, or premultiplied ARGB32 as a see-through window takes it; in
// device pixels) straight onto `window`'s native window at `devicePosition`, past Qt's backing
// store and its paint pass: the display server has it at once, without Qt's shared-image
// bookkeeping. The caller still has Qt paint the same pixels later so that its backing store stays
// right. False, with nothing drawn, where that cannot be done: not X11, the window not yet made, a
// visual that is not 24-bit true colour, an image too large for one request. UI thread; the first
// call for a window asks the server for its depth and visual (one round trip).
bool putWindowPixels(const QWindow &window, const QImage &image, const QRect &source, QPoint devicePosition);

} // namespace vt
