#pragma once
// Keys and pixels on an X display, straight through Xlib: keys sent with XTest and the screen read
// with MIT-SHM, so that the time from a key to the first changed pixel has no helper process in it.
// The X headers stay in the .cpp (their macros clash with Qt's names).

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace vt::e2e {

class ScreenProbe
{
public:
    // Opens `display` (":N"). Throws std::runtime_error when the display or XTest or MIT-SHM is missing.
    explicit ScreenProbe(const QString &display);
    ~ScreenProbe();
    ScreenProbe(const ScreenProbe &) = delete;
    ScreenProbe &operator=(const ScreenProbe &) = delete;

    // The pixels of a rectangle of the screen (4 bytes each, row by row).
    QByteArray grab(const QRect &area);
    // Whether the rectangle shows exactly `pixels` (a grab of the same rectangle).
    bool shows(const QRect &area, const QByteArray &pixels);
    // A key pressed and released (a keysym name: "x", "BackSpace", "Escape").
    void key(const char *keysym);
    // Sends `keysym` and polls the rectangle until it differs from `before`, pausing `pause`
    // between grabs; the time from just before the key was sent to the grab that saw the change,
    // or nullopt after `timeout`.
    std::optional<std::chrono::nanoseconds> timeToChange(const QRect &area, const QByteArray &before, const char *keysym,
                                                         std::chrono::milliseconds timeout,
                                                         std::chrono::microseconds pause = std::chrono::microseconds(200));
    // A top-level window's place on the screen.
    QRect windowRect(const QString &window);
    void moveWindow(const QString &window, QPoint to);
    // The pointer moved to `at` and the keyboard given to `window`, as a window manager would.
    void focus(const QString &window, QPoint at);

private:
    struct X;
    std::unique_ptr<X> m_x;
};

} // namespace vt::e2e
