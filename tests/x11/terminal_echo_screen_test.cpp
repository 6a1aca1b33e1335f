// A key's echo on a real X server: the view puts its cells on the window itself and into Qt's
// backing store, before Qt's paint pass, and Qt's paint that follows leaves exactly the same
// pixels; where another widget lies over the cells the view leaves them to Qt, which keeps that
// widget on top.
#include "features/terminal/terminal_view.h"
#include "platform/system/x11_connection.h"
#include "platform/terminal/terminal_emulator.h"
#include "support/async.h"
#include "ui/theme/terminal_look.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace vt::terminal_echo_screen_test {
namespace {

// What the X server holds in `box` of the view's window now: asked over Qt's own connection, so
// every request Qt and the view sent before is done.
QImage onScreen(const TerminalView &view, const QRect &logical)
{
    xcb_connection_t *connection = qtX11Connection();
    // In device pixels: the suite also runs with QT_SCALE_FACTOR=2.
    const int ratio = int(view.devicePixelRatio());
    const QPoint at = view.mapTo(view.window(), logical.topLeft()) * ratio;
    const QRect box(logical.topLeft() * ratio, logical.size() * ratio);
    const xcb_get_image_cookie_t cookie =
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, xcb_window_t(view.window()->winId()), int16_t(at.x()),
                      int16_t(at.y()), uint16_t(box.width()), uint16_t(box.height()), ~0u);
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(xcb_get_image_reply(connection, cookie, nullptr),
                                                                       &std::free);
    if (!reply || xcb_get_image_data_length(reply.get()) != box.width() * box.height() * 4)
        return {};
    QImage image(box.size(), QImage::Format_RGB32);
    std::memcpy(image.bits(), xcb_get_image_data(reply.get()), image.sizeInBytes());
    // The byte X leaves above 24 bits is undefined.
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] |= 0xff000000u;
    }
    return image;
}

// What Qt's backing store of the view's window holds in `logical`, as `onScreen` reads it.
QImage stored(const TerminalView &view, const QRect &logical)
{
    QBackingStore *store = view.window()->backingStore();
    const QPaintDevice *device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return {};
    const int ratio = int(view.devicePixelRatio());
    const QPoint at = view.mapTo(view.window(), logical.topLeft()) * ratio;
    QImage image = static_cast<const QImage *>(device)->copy(QRect(at, logical.size() * ratio));
    image.setDevicePixelRatio(1);
    image = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] |= 0xff000000u;
    }
    return image;
}

// A window with a terminal view inside it and a plain widget that can be shown over the view.
struct Screen {
    TerminalEmulator emulator{100, 60, 8};
    QWidget window;
    TerminalView *view = nullptr;
    QWidget *cover = nullptr;

    explicit Screen(TerminalCursor cursor = TerminalCursor::block)
    {
        window.resize(640, 240);
        TerminalPrefs::Changes changes;
        changes.cursor = cursor;
        view = new TerminalView(emulator, nullptr, TerminalLook(TerminalPrefs().copyWith(changes)), &window);
        view->setGeometry(10, 10, 600, 200);
        cover = new QWidget(&window);
        cover->setAutoFillBackground(true);
        QPalette palette = cover->palette();
        palette.setColor(QPalette::Window, QColor(0x12, 0x80, 0x34));
        cover->setPalette(palette);
        cover->hide();
    }

    bool shown()
    {
        window.show();
        window.activateWindow();
        view->setFocus();
        return test::spinUntil(
            [&] { return window.windowHandle()->isExposed() && view->hasFocus() && view->paintCount() > 0; });
    }

    // Plain output, painted by Qt, so the next change after a key counts as its echo.
    bool settledAfter(const char *output)
    {
        const int paints = view->paintCount();
        emulator.write(QString::fromUtf8(output));
        return test::spinUntil([&] { return view->paintCount() > paints; }) && test::runPosted();
    }

    // The cells of the cursor's row from its start to a few cells past the cursor.
    QRect cursorRow() const
    {
        const QRectF cell = view->cellRect(emulator.lineCount() - emulator.rows() + emulator.cursorRow(), 0);
        return QRectF(cell.left(), cell.top(), cell.width() * (emulator.cursorColumn() + 4), cell.height())
            .toAlignedRect();
    }
};

class TerminalEchoOnScreenTest : public testing::TestWithParam<TerminalCursor>
{};

TEST_P(TerminalEchoOnScreenTest, AnEchoIsOnScreenBeforeQtPaintsAndQtsPaintMatchesIt)
{
    Screen screen(GetParam());
    ASSERT_TRUE(screen.shown());
    ASSERT_TRUE(screen.settledAfter("$ "));
    TerminalView &view = *screen.view;

    // Letters plain and in colours (copied from cell tiles), the cursor onto a coloured cell, an
    // italic letter and an underlined one, a wide syllable, and BackSpace's erase of a letter.
    const int tiledBefore = view.tiledEchoCount();
    for (const char *echo : {"a", "b", "\x1b[41mc\x1b[0m", "\x1b[1;32md\x1b[0m", "\x1b[7me\x1b[27m", "\x1b[44mh\x1b[0m",
                             "\x1b[D", " ", "\x1b[3mf\x1b[23m", "\x1b[4mg\x1b[24m", "한", "\b \b"}) {
        const QRect box = screen.cursorRow();
        const QImage before = onScreen(view, box);
        ASSERT_FALSE(before.isNull());
        const int paints = view.paintCount();
        QTest::keyClick(&view, Qt::Key_A);
        screen.emulator.write(QString::fromUtf8(echo));
        // No event has run since: what the screen shows now the view put there itself.
        EXPECT_EQ(view.paintCount(), paints);
        const QImage direct = onScreen(view, box);
        EXPECT_NE(direct, before) << "the echo of \"" << echo << "\" is not on screen yet";
        // Qt's backing store holds it too, before Qt's own paint: an exposure meanwhile shows it.
        EXPECT_EQ(stored(view, box), direct) << "the backing store lacks the echo of \"" << echo << "\"";
        ASSERT_TRUE(test::spinUntil([&] { return view.paintCount() > paints; }));
        EXPECT_EQ(onScreen(view, box), direct) << "Qt painted the echo of \"" << echo << "\" differently";
    }
    EXPECT_GE(view.tiledEchoCount() - tiledBefore, 5) << "plain and coloured letters should come from tiles";
}

INSTANTIATE_TEST_SUITE_P(EachCursor, TerminalEchoOnScreenTest,
                         testing::Values(TerminalCursor::block, TerminalCursor::bar, TerminalCursor::underline));

TEST(TerminalEchoScreenTest, AnEchoUnderAnotherWidgetIsLeftToQtWhichKeepsThatWidgetOnTop)
{
    Screen screen;
    ASSERT_TRUE(screen.shown());
    ASSERT_TRUE(screen.settledAfter("$ "));
    TerminalView &view = *screen.view;
    // Over the view's first row, where the echo lands.
    const QRect box = screen.cursorRow();
    screen.cover->setGeometry(QRect(view.mapTo(&screen.window, box.topLeft()), box.size()));
    screen.cover->show();
    ASSERT_TRUE(test::spinUntil([&] {
        return onScreen(view, box).pixel(box.width() / 2 * int(view.devicePixelRatio()), 2) == qRgb(0x12, 0x80, 0x34);
    }));
    const QImage covered = onScreen(view, box);

    QTest::keyClick(&view, Qt::Key_A);
    screen.emulator.write(QStringLiteral("a"));
    ASSERT_TRUE(test::runPosted());
    EXPECT_EQ(onScreen(view, box), covered) << "the echo was drawn over the widget above it";

    // Uncovered, the next echo goes straight to the screen again.
    screen.cover->hide();
    ASSERT_TRUE(test::spinUntil([&] { return onScreen(view, box) != covered; }));
    ASSERT_TRUE(test::runPosted());
    const QImage before = onScreen(view, box);
    QTest::keyClick(&view, Qt::Key_B);
    screen.emulator.write(QStringLiteral("b"));
    EXPECT_NE(onScreen(view, box), before);
}

} // namespace
} // namespace vt::terminal_echo_screen_test
