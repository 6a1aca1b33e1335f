/*
 * Watches the screen of an X display and acts on it, so a caller can time how long a key takes to
 * change pixels. One connection and one shared memory segment, both set up by the constructor,
 * serve the whole life of a probe. Each read has the server copy an area of the root window into
 * that segment, overwriting the previous read; from there the pixels are either packed into a byte
 * array for the caller or compared in place with an earlier one. Keys go in through XTest, as if
 * typed, to whatever has the keyboard focus.
 */
#include "screen_probe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>
#include <stdexcept>
#include <thread>

namespace vt::e2e {

struct ScreenProbe::X {
    Display *display = nullptr;
    Window root = 0;
    XShmSegmentInfo shm{};
    size_t shmBytes = 0;
    XImage *image = nullptr; // over the shared segment, remade when the size asked changes
    QSize imageSize;

    // Consecutive reads of one size reuse the same header, so a polling loop over a fixed area
    // allocates nothing. Only the size matters: moving the area keeps the image.
    XImage *imageOf(QSize size)
    {
        if (image && imageSize == size)
            return image;
        if (image) {
            image->data = nullptr; // the segment is not the image's to free
            XDestroyImage(image);
        }
        const int screen = DefaultScreen(display);
        image = XShmCreateImage(display, DefaultVisual(display, screen), unsigned(DefaultDepth(display, screen)), ZPixmap,
                                nullptr, &shm, unsigned(size.width()), unsigned(size.height()));
        if (!image || size_t(image->bytes_per_line) * size_t(size.height()) > shmBytes)
            throw std::runtime_error("screen probe: the area is larger than the screen");
        image->data = shm.shmaddr;
        imageSize = size;
        return image;
    }

    // Reads the area into the shared segment; its bytes per row.
    int read(const QRect &area)
    {
        XImage *img = imageOf(area.size());
        if (!XShmGetImage(display, root, img, area.x(), area.y(), AllPlanes))
            throw std::runtime_error("screen probe: XShmGetImage failed");
        return img->bytes_per_line;
    }

    // Compares without copying the pixels out, which keeps polling cheap. The pixels must come
    // from a grab of the same size: for a 40 x 10 area a row is 160 bytes and the whole 1600, and
    // any other length counts as different. Padding beyond the row's pixels is left out.
    bool equals(const QRect &area, const QByteArray &pixels)
    {
        const int stride = read(area);
        const size_t row = size_t(area.width()) * 4;
        if (size_t(pixels.size()) != row * size_t(area.height()))
            return false;
        for (int y = 0; y < area.height(); ++y) {
            if (std::memcmp(shm.shmaddr + size_t(y) * size_t(stride), pixels.constData() + size_t(y) * row, row) != 0)
                return false;
        }
        return true;
    }
};

ScreenProbe::ScreenProbe(const QString &display)
    : m_x(std::make_unique<X>())
{
    m_x->display = XOpenDisplay(display.toLocal8Bit().constData());
    if (!m_x->display)
        throw std::runtime_error("screen probe: cannot open the display");
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(m_x->display, &event, &error, &major, &minor) || !XShmQueryExtension(m_x->display))
        throw std::runtime_error("screen probe: the display has no XTest or no MIT-SHM");
    const int screen = DefaultScreen(m_x->display);
    m_x->root = RootWindow(m_x->display, screen);
    // Room for the whole screen at 4 bytes a pixel (1000 x 500 would take 2,000,000), so the
    // server attaches once and every later area shares the segment.
    m_x->shmBytes = size_t(DisplayWidth(m_x->display, screen)) * size_t(DisplayHeight(m_x->display, screen)) * 4;
    m_x->shm.shmid = shmget(IPC_PRIVATE, m_x->shmBytes, IPC_CREAT | 0600);
    if (m_x->shm.shmid < 0)
        throw std::runtime_error("screen probe: shmget failed");
    // Attached before the removal mark below, since a marked segment with no attachment is
    // destroyed at once. Linux still lets the server attach to a marked one by its id.
    m_x->shm.shmaddr = static_cast<char *>(shmat(m_x->shm.shmid, nullptr, 0));
    shmctl(m_x->shm.shmid, IPC_RMID, nullptr); // gone once both sides let go
    m_x->shm.readOnly = False;
    if (m_x->shm.shmaddr == reinterpret_cast<char *>(-1) || !XShmAttach(m_x->display, &m_x->shm))
        throw std::runtime_error("screen probe: cannot share memory with the display");
    // Waits until the server has handled the attach, so it is in place before the first read.
    XSync(m_x->display, False);
}

ScreenProbe::~ScreenProbe()
{
    // The pixels belong to the segment, so the image must forget them before it is destroyed. The
    // server's attachment is then dropped while the connection is still open, and this process's
    // own comes last.
    if (m_x->image) {
        m_x->image->data = nullptr;
        XDestroyImage(m_x->image);
    }
    if (m_x->display) {
        XShmDetach(m_x->display, &m_x->shm);
        XCloseDisplay(m_x->display);
    }
    if (m_x->shm.shmaddr && m_x->shm.shmaddr != reinterpret_cast<char *>(-1))
        shmdt(m_x->shm.shmaddr);
}

// The rows are packed without the image's padding, so pixel (x, y) is at index y * width + x when
// read as 32-bit values, as echoRegion does.
QByteArray ScreenProbe::grab(const QRect &area)
{
    const int stride = m_x->read(area);
    const qsizetype row = qsizetype(area.width()) * 4;
    QByteArray out(row * area.height(), Qt::Uninitialized);
    for (int y = 0; y < area.height(); ++y)
        std::memcpy(out.data() + y * row, m_x->shm.shmaddr + size_t(y) * size_t(stride), size_t(row));
    return out;
}

bool ScreenProbe::shows(const QRect &area, const QByteArray &pixels)
{
    return m_x->equals(area, pixels);
}

// Returns once the events are sent, without waiting for their effect. No modifier is pressed, so a
// keysym that needs Shift gives its key's unshifted character.
void ScreenProbe::key(const char *keysym)
{
    const KeyCode code = XKeysymToKeycode(m_x->display, XStringToKeysym(keysym));
    XTestFakeKeyEvent(m_x->display, code, True, CurrentTime);
    XTestFakeKeyEvent(m_x->display, code, False, CurrentTime);
    XFlush(m_x->display);
}

// The result runs from just before the key is queued to the end of the first grab that differs, so
// it includes that grab and up to one pause.
std::optional<std::chrono::nanoseconds> ScreenProbe::timeToChange(const QRect &area, const QByteArray &before,
                                                                  const char *keysym, std::chrono::milliseconds timeout,
                                                                  std::chrono::microseconds pause)
{
    // Looked up before the clock starts, to keep its cost out of the sample.
    const KeyCode code = XKeysymToKeycode(m_x->display, XStringToKeysym(keysym));
    const auto start = std::chrono::steady_clock::now();
    XTestFakeKeyEvent(m_x->display, code, True, CurrentTime);
    XTestFakeKeyEvent(m_x->display, code, False, CurrentTime);
    XFlush(m_x->display);
    // A grab of a few cells is a few microseconds of the server's; a pause between grabs leaves it
    // free for the terminal's own drawing while still looking often (by default every quarter of a
    // millisecond).
    for (;;) {
        const bool same = m_x->equals(area, before);
        const auto now = std::chrono::steady_clock::now();
        if (!same)
            return now - start;
        // Checked after the comparison, so a change found by the last grab still counts even when
        // that grab ends past the timeout.
        if (now - start > timeout)
            return std::nullopt;
        std::this_thread::sleep_for(pause);
    }
}

QRect ScreenProbe::windowRect(const QString &window)
{
    const Window w = Window(window.toULong());
    XWindowAttributes a{};
    if (!XGetWindowAttributes(m_x->display, w, &a))
        return {};
    int x = 0, y = 0;
    Window child = 0;
    // A window's own x and y are relative to its parent, which may be a window manager's frame;
    // translating its origin gives the root coordinates that the reads use.
    XTranslateCoordinates(m_x->display, w, m_x->root, 0, 0, &x, &y, &child);
    return QRect(x, y, a.width, a.height);
}

void ScreenProbe::moveWindow(const QString &window, QPoint to)
{
    XMoveWindow(m_x->display, Window(window.toULong()), to.x(), to.y());
    XSync(m_x->display, False);
}

// The point is in root coordinates. The window must be viewable by now, or the server answers the
// focus request with an error.
void ScreenProbe::focus(const QString &window, QPoint at)
{
    XWarpPointer(m_x->display, 0, m_x->root, 0, 0, 0, 0, at.x(), at.y());
    XSetInputFocus(m_x->display, Window(window.toULong()), RevertToPointerRoot, CurrentTime);
    XSync(m_x->display, False);
}

} // namespace vt::e2e
