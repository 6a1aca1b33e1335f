#include "platform/system/window_pixels.h"

#include "platform/system/x11_connection.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSysInfo>
#include <QWindow>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <vector>
#endif

namespace vt {

#if QT_CONFIG(xcb)
namespace {

// One request carries the image; an echo's cells are a few kilobytes, and anything near this is
// better left to the shared-memory path of Qt's own flush.
constexpr std::size_t kMaxImageBytes = 256 * 1024;

xcb_connection_t *x11Connection()
{
    xcb_connection_t *connection = qtX11Connection();
    return connection && !xcb_connection_has_error(connection) ? connection : nullptr;
}

// Whether the server takes a Z-pixmap of this depth as 32-bit little-endian words, one per pixel,
// rows padded to 32 bits: exactly a 32-bit QImage's memory on this machine.
bool takesQImageRows(const xcb_setup_t *setup, uint8_t depth)
{
    if (setup->image_byte_order
        != (QSysInfo::ByteOrder == QSysInfo::LittleEndian ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST))
        return false;
    for (xcb_format_iterator_t it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        if (it.data->depth == depth)
            return it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32;
    }
    return false;
}

// Whether `visual` keeps red, green and blue in the bytes a QImage's RGB32 and ARGB32 keep them.
bool rgbVisual(const xcb_setup_t *setup, xcb_visualid_t visual)
{
    for (xcb_screen_iterator_t s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s)) {
        for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d)) {
            for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
                if (v.data->visual_id != visual)
                    continue;
                return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xff0000
                       && v.data->green_mask == 0x00ff00 && v.data->blue_mask == 0x0000ff;
            }
        }
    }
    return false;
}

// What the last window drawn on was found to take, and the graphics context made for its depth.
struct Target {
    // Both: a window can be made anew under one object, and X may hand a number out again.
    QPointer<QWindow> owner;
    xcb_window_t window = XCB_WINDOW_NONE;
    bool usable = false;
    uint8_t depth = 0;
    xcb_gcontext_t gc = 0;
    uint8_t gcDepth = 0;
};

bool prepare(xcb_connection_t *connection, const QWindow &owner, xcb_window_t window, Target &target)
{
    if (target.owner == &owner && target.window == window)
        return target.usable;
    target.owner = const_cast<QWindow *>(&owner);
    target.window = window;
    target.usable = false;
    const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(connection, window);
    const xcb_get_window_attributes_cookie_t attributesCookie = xcb_get_window_attributes(connection, window);
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(connection, geometryCookie, nullptr);
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(connection, attributesCookie, nullptr);
    if (geometry && attributes) {
        const xcb_setup_t *setup = xcb_get_setup(connection);
        target.depth = geometry->depth;
        target.usable = (target.depth == 24 || target.depth == 32) && takesQImageRows(setup, target.depth)
                        && rgbVisual(setup, attributes->visual);
    }
    std::free(geometry);
    std::free(attributes);
    if (!target.usable)
        return false;
    if (target.gc == 0 || target.gcDepth != target.depth) {
        // A context serves every drawable of its root and depth, so one is kept across windows.
        if (target.gc != 0)
            xcb_free_gc(connection, target.gc);
        target.gc = xcb_generate_id(connection);
        const uint32_t noExposures = 0;
        xcb_create_gc(connection, target.gc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
        target.gcDepth = target.depth;
    }
    return true;
}

} // namespace
#endif

bool windowPixelsAvailable()
{
#if QT_CONFIG(xcb)
    static const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    return x11 && x11Connection();
#else
    return false;
#endif
}

bool putWindowPixels(const QWindow &window, const QImage &image, const QRect &source, QPoint devicePosition)
{
#if QT_CONFIG(xcb)
    const bool words = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied;
    if (!windowPixelsAvailable() || !words || source.isEmpty() || !image.rect().contains(source))
        return false;
    const std::size_t rowBytes = std::size_t(source.width()) * 4;
    const std::size_t bytes = rowBytes * std::size_t(source.height());
    xcb_connection_t *connection = x11Connection();
    // The server's bound is in 4-byte units and counts the request's own 24 bytes.
    const std::size_t limit = std::size_t(xcb_get_maximum_request_length(connection)) * 4 - 64;
    if (bytes > std::min(kMaxImageBytes, limit) || devicePosition.x() < -32768 || devicePosition.y() < -32768
        || devicePosition.x() > 32767 || devicePosition.y() > 32767 || source.width() > 65535
        || source.height() > 65535)
        return false;
    const WId id = window.handle() ? window.winId() : 0;
    if (id == 0)
        return false;
    static Target target;
    if (!prepare(connection, window, xcb_window_t(id), target))
        return false;
    // The request takes rows back to back; a part of a wider image is gathered first.
    const uchar *data = image.constScanLine(source.top()) + std::size_t(source.left()) * 4;
    static std::vector<uchar> gathered;
    if (std::size_t(image.bytesPerLine()) != rowBytes) {
        gathered.resize(bytes);
        for (int y = 0; y < source.height(); ++y)
            std::memcpy(gathered.data() + std::size_t(y) * rowBytes, data + std::size_t(y) * image.bytesPerLine(),
                        rowBytes);
        data = gathered.data();
    }
    xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, target.window, target.gc, uint16_t(source.width()),
                  uint16_t(source.height()), int16_t(devicePosition.x()), int16_t(devicePosition.y()), 0, target.depth,
                  uint32_t(bytes), data);
    xcb_flush(connection);
    return true;
#else
    Q_UNUSED(window);
    Q_UNUSED(image);
    Q_UNUSED(source);
    Q_UNUSED(devicePosition);
    return false;
#endif
}

} // namespace vt
