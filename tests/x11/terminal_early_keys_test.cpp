// Keys pressed on a real X server (through XTest, as a keyboard would): a printable key reaches the
// focused terminal from the server's event, ahead of Qt's delivery, and exactly once; every other
// key, and every key for another widget, takes Qt's way, in the order the keys came.
#include "features/terminal/terminal_view.h"
#include "platform/system/x11_early_keys.h"
#include "platform/terminal/terminal_emulator.h"
#include "support/async.h"
#include "ui/theme/terminal_look.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// Xlib's macros that Qt's names share.
#undef KeyPress
#undef KeyRelease
#undef FocusIn
#undef FocusOut
#undef None
#undef Bool
#undef Status
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>

namespace vt::terminal_early_keys_test {
namespace {

// A keyboard of its own: a second client of the display, as the person's keyboard is to Qt.
class Keyboard
{
public:
    Keyboard()
        : m_display(XOpenDisplay(nullptr), &XCloseDisplay)
    {
    }
    bool open() const { return m_display != nullptr; }

    // Each key down and up, a modifier held around it where asked; all in one flush, so that Qt
    // may read several in one go.
    void type(std::initializer_list<std::pair<KeySym, KeySym>> keys)
    {
        for (const auto &[modifier, key] : keys) {
            if (modifier != NoSymbol)
                fake(modifier, true);
            fake(key, true);
            fake(key, false);
            if (modifier != NoSymbol)
                fake(modifier, false);
        }
        XFlush(m_display.get());
    }

    // One key down or up, sent at once.
    void press(KeySym sym, bool down)
    {
        fake(sym, down);
        XFlush(m_display.get());
    }

    // A spare key code given `sym` (as `xdotool type` does for a character the layout lacks);
    // the server tells every client of the change before the key that follows it.
    void remap(KeyCode code, KeySym sym)
    {
        XChangeKeyboardMapping(m_display.get(), code, 1, &sym, 1);
        XSync(m_display.get(), False);
    }
    // A key code the layout leaves without a symbol.
    KeyCode spareCode()
    {
        int low = 0, high = 0, perCode = 0;
        XDisplayKeycodes(m_display.get(), &low, &high);
        std::unique_ptr<KeySym, decltype(&XFree)> map(
            XGetKeyboardMapping(m_display.get(), KeyCode(low), high - low + 1, &perCode), &XFree);
        for (int code = high; code >= low; --code) {
            bool empty = true;
            for (int i = 0; i < perCode; ++i)
                empty = empty && map.get()[(code - low) * perCode + i] == NoSymbol;
            if (empty)
                return KeyCode(code);
        }
        return 0;
    }
    void pressCode(KeyCode code, bool down)
    {
        XTestFakeKeyEvent(m_display.get(), code, down ? True : False, CurrentTime);
        XFlush(m_display.get());
    }

    // Key presses on `window` reach this client too (as a second listener, beside Qt).
    void watch(Window window)
    {
        XSelectInput(m_display.get(), window, KeyPressMask);
        XSync(m_display.get(), False);
    }
    // The server's time of the next key press on a watched window; 0 until one came.
    Time pressedAt()
    {
        while (XPending(m_display.get()) > 0) {
            XEvent event;
            XNextEvent(m_display.get(), &event);
            if (event.type == 2) // a key press (Xlib's name is undefined above)
                return event.xkey.time;
        }
        return 0;
    }
    // The user time a window manager reads off `window`; 0 where it has none.
    Time userTime(Window window) { return property(window, "_NET_WM_USER_TIME", XA_CARDINAL); }
    // The window that `window` names to hold its user time; 0 where it names none.
    Window userTimeWindow(Window window) { return property(window, "_NET_WM_USER_TIME_WINDOW", XA_WINDOW); }

    // Says, as a window manager would on the root window, that windows may keep their user time
    // on a window of their own (or, with false, takes that back).
    void announceUserTimeWindows(bool supported = true)
    {
        const Window root = DefaultRootWindow(m_display.get());
        const Atom list = XInternAtom(m_display.get(), "_NET_SUPPORTED", False);
        if (supported) {
            const long atom = long(XInternAtom(m_display.get(), "_NET_WM_USER_TIME_WINDOW", False));
            XChangeProperty(m_display.get(), root, list, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(&atom), 1);
        } else {
            XDeleteProperty(m_display.get(), root, list);
        }
        XSync(m_display.get(), False);
    }

private:
    unsigned long property(Window window, const char *name, Atom type)
    {
        const Atom atom = XInternAtom(m_display.get(), name, False);
        Atom gotType = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(m_display.get(), window, atom, 0, 1, False, type, &gotType, &format, &count, &after,
                               &data)
                != Success
            || !data)
            return 0;
        // Xlib hands 32-bit items out as longs.
        const unsigned long value = count == 1 && format == 32 ? *reinterpret_cast<unsigned long *>(data) : 0;
        XFree(data);
        return value;
    }

    void fake(KeySym sym, bool down)
    {
        XTestFakeKeyEvent(m_display.get(), XKeysymToKeycode(m_display.get(), sym), down ? True : False, CurrentTime);
    }

    std::unique_ptr<Display, decltype(&XCloseDisplay)> m_display;
};

constexpr KeySym none = NoSymbol; // no modifier

// Key presses and releases delivered anywhere in the application.
class Delivered : public QObject
{
public:
    Delivered() { qApp->installEventFilter(this); }
    int presses = 0;
    int releases = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress)
            ++presses;
        else if (e->type() == QEvent::KeyRelease && !static_cast<QKeyEvent *>(e)->isAutoRepeat())
            ++releases;
        return false;
    }
};

struct Pane {
    TerminalEmulator emulator{80, 24, 100};
    QWidget window;
    TerminalView *view = nullptr;
    QLineEdit *field = nullptr;
    QByteArray sent; // what the terminal would write to its program
    Delivered delivered;

    Pane()
    {
        emulator.onOutput = [this](const QByteArray &bytes) { sent += bytes; };
        auto *column = new QVBoxLayout(&window);
        view = new TerminalView(emulator, nullptr, TerminalLook(TerminalPrefs()));
        field = new QLineEdit;
        column->addWidget(view, 1);
        column->addWidget(field);
        window.resize(640, 400);
    }

    // As a person types: each key down and up once the application has the one before, a
    // modifier held around it.
    bool type(Keyboard &keyboard, KeySym modifier, KeySym key)
    {
        const auto step = [&](KeySym sym, bool down) {
            const int had = down ? delivered.presses : delivered.releases;
            keyboard.press(sym, down);
            return test::spinUntil([&] { return (down ? delivered.presses : delivered.releases) > had; });
        };
        return (modifier == NoSymbol || step(modifier, true)) && step(key, true) && step(key, false)
               && (modifier == NoSymbol || step(modifier, false));
    }

    bool shown()
    {
        window.show();
        window.activateWindow();
        view->setFocus();
        return test::spinUntil([&] {
            return window.windowHandle()->isExposed() && QGuiApplication::focusWindow() == window.windowHandle()
                   && view->hasFocus() && x11EarlyKeys::ready();
        });
    }
};

TEST(TerminalEarlyKeysTest, PrintableKeysReachTheFocusedTerminalOnceAndTheRestTakeQtsWayInOrder)
{
    Keyboard keyboard;
    ASSERT_TRUE(keyboard.open());
    Pane pane;
    ASSERT_TRUE(pane.shown());

    // Letters, Shift, a space, digits and punctuation: each written once, from the server's event.
    const quint64 before = x11EarlyKeys::taken();
    for (const auto &[modifier, key] :
         {std::pair{none, XK_a}, {XK_Shift_L, XK_z}, {none, XK_space}, {none, XK_1}, {XK_Shift_L, XK_grave}})
        ASSERT_TRUE(pane.type(keyboard, modifier, key));
    ASSERT_TRUE(test::runPosted());
    EXPECT_EQ(pane.sent, QByteArray("aZ 1~"));
    EXPECT_EQ(x11EarlyKeys::taken() - before, 5u) << "the keys took Qt's way";

    // A spare key given one character and then another: each typed as the key then was.
    const KeyCode spare = keyboard.spareCode();
    ASSERT_NE(spare, 0);
    for (const auto &[sym, typed] : {std::pair{KeySym(0x1000000 + 0xd55c), "한"}, {KeySym(XK_eacute), "é"}}) {
        pane.sent.clear();
        keyboard.remap(spare, sym);
        const quint64 taken = x11EarlyKeys::taken();
        const int pressed = pane.delivered.presses;
        keyboard.pressCode(spare, true);
        keyboard.pressCode(spare, false);
        ASSERT_TRUE(test::spinUntil([&] { return pane.delivered.presses > pressed && !pane.sent.isEmpty(); }));
        ASSERT_TRUE(test::runPosted());
        EXPECT_EQ(pane.sent, QByteArray(typed));
        EXPECT_EQ(x11EarlyKeys::taken(), taken + 1) << "the new map was not read";
    }

    // A dead key and the letter after it are the compose input method's to join: é, not e.
    keyboard.remap(spare, XK_dead_acute);
    pane.sent.clear();
    const quint64 beforeDead = x11EarlyKeys::taken();
    const int released = pane.delivered.releases;
    keyboard.pressCode(spare, true);
    keyboard.pressCode(spare, false);
    ASSERT_TRUE(test::spinUntil([&] { return pane.delivered.releases > released; }));
    keyboard.press(XK_e, true);
    keyboard.press(XK_e, false);
    ASSERT_TRUE(test::spinUntil([&] { return pane.delivered.releases > released + 1 && !pane.sent.isEmpty(); }));
    ASSERT_TRUE(test::runPosted());
    EXPECT_EQ(pane.sent, QByteArray("é"));
    EXPECT_EQ(x11EarlyKeys::taken(), beforeDead);
    keyboard.remap(spare, NoSymbol);

    // Control combinations and Return are Qt's; a letter read together with them waits its turn.
    pane.sent.clear();
    keyboard.type({{none, XK_x}, {XK_Control_L, XK_u}, {none, XK_Return}, {none, XK_y}, {none, XK_BackSpace}});
    ASSERT_TRUE(test::spinUntil([&] { return pane.sent.size() >= 5; }));
    ASSERT_TRUE(test::runPosted());
    EXPECT_EQ(pane.sent, QByteArray("x\x15\ry\x7f"));

    // Alt is Meta, as shells and editors read it (Alt-B, Alt-.), with Shift too.
    pane.sent.clear();
    keyboard.type({{XK_Alt_L, XK_b}, {XK_Alt_L, XK_period}, {none, XK_c}});
    ASSERT_TRUE(test::spinUntil([&] { return pane.sent.endsWith('c'); }));
    ASSERT_TRUE(pane.type(keyboard, XK_Shift_L, XK_f) && pane.type(keyboard, XK_Alt_L, XK_f));
    ASSERT_TRUE(test::runPosted());
    EXPECT_EQ(pane.sent, QByteArray("\x1b" "b\x1b.cF\x1b" "f"));

    // Another widget with the keyboard gets its keys from Qt, and the terminal none.
    pane.sent.clear();
    pane.field->setFocus();
    ASSERT_TRUE(test::spinUntil([&] { return pane.field->hasFocus(); }));
    const quint64 beforeField = x11EarlyKeys::taken();
    ASSERT_TRUE(pane.type(keyboard, none, XK_q));
    ASSERT_TRUE(pane.type(keyboard, XK_Shift_L, XK_w));
    EXPECT_EQ(pane.field->text(), QLatin1String("qW"));
    EXPECT_TRUE(pane.sent.isEmpty());
    EXPECT_EQ(x11EarlyKeys::taken(), beforeField);

    // Back in the terminal, with its input turned off (an agent's turn), a key goes nowhere; the
    // next one, once input is back, comes once.
    pane.view->setFocus();
    ASSERT_TRUE(test::spinUntil([&] { return pane.view->hasFocus(); }));
    pane.view->setInputEnabled(false);
    ASSERT_TRUE(pane.type(keyboard, none, XK_k));
    EXPECT_EQ(x11EarlyKeys::taken(), beforeField);
    pane.view->setInputEnabled(true);
    ASSERT_TRUE(pane.type(keyboard, none, XK_m));
    ASSERT_TRUE(test::runPosted());
    EXPECT_EQ(pane.sent, QByteArray("m"));
    EXPECT_EQ(pane.field->text(), QLatin1String("qW"));
}

// A key Qt never saw still marks the person's last action on the window, for a window manager's
// focus stealing prevention: the window's user time becomes the key's own time. With no window
// manager Qt keeps it on the window itself; where the window manager supports it, on a window of
// its own that the window names.
TEST(TerminalEarlyKeysTest, ATakenKeyStillSetsTheWindowsUserTime)
{
    Keyboard keyboard;
    ASSERT_TRUE(keyboard.open());
    // The root is as it was for the tests after this one, whatever this one ends in.
    const std::unique_ptr<Keyboard, void (*)(Keyboard *)> announced(
        &keyboard, [](Keyboard *k) { k->announceUserTimeWindows(false); });
    for (const bool holder : {false, true}) {
        SCOPED_TRACE(holder ? "a window of its own" : "on the window");
        if (holder)
            keyboard.announceUserTimeWindows();
        Pane pane;
        ASSERT_TRUE(pane.shown());
        const auto window = Window(pane.window.windowHandle()->winId());
        const Window marked = holder ? keyboard.userTimeWindow(window) : window;
        ASSERT_NE(marked, holder ? window : 0);
        keyboard.watch(window);
        const Time before = keyboard.userTime(marked);
        const quint64 taken = x11EarlyKeys::taken();
        ASSERT_TRUE(pane.type(keyboard, none, XK_a));
        ASSERT_EQ(x11EarlyKeys::taken(), taken + 1);
        Time pressed = 0;
        ASSERT_TRUE(test::spinUntil([&] { return (pressed = keyboard.pressedAt()) != 0; }));
        EXPECT_GT(pressed, before);
        EXPECT_TRUE(test::spinUntil([&] { return keyboard.userTime(marked) == pressed; }))
            << "user time " << keyboard.userTime(marked) << ", the key's " << pressed;
    }
}

// Run with XCOMPOSEFILE naming compose-jk.txt (its own ctest entry): j and k make Ω.
TEST(TerminalEarlyKeysTest, AComposeSequenceThatStartsOnAPlainLetterIsComposed)
{
    if (!qEnvironmentVariable("XCOMPOSEFILE").endsWith(QLatin1String("compose-jk.txt")))
        GTEST_SKIP() << "needs XCOMPOSEFILE=tests/x11/compose-jk.txt";
    Keyboard keyboard;
    ASSERT_TRUE(keyboard.open());
    Pane pane;
    ASSERT_TRUE(pane.shown());
    const quint64 before = x11EarlyKeys::taken();
    const int released = pane.delivered.releases;
    for (const KeySym key : {XK_j, XK_k}) {
        keyboard.press(key, true);
        keyboard.press(key, false);
    }
    ASSERT_TRUE(test::spinUntil([&] { return pane.delivered.releases >= released + 2 && !pane.sent.isEmpty(); }));
    ASSERT_TRUE(test::runPosted());
    EXPECT_EQ(pane.sent, QByteArray("Ω"));
    EXPECT_EQ(x11EarlyKeys::taken(), before);
    // A letter that starts no sequence is taken again.
    ASSERT_TRUE(pane.type(keyboard, none, XK_a));
    EXPECT_EQ(pane.sent, QByteArray("Ωa"));
}

} // namespace
} // namespace vt::terminal_early_keys_test
