#include "platform/system/x11_early_keys.h"

#include "platform/system/x11_connection.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>

#if QT_CONFIG(xcb)
// Qt's platform layer: whether window events wait in its queue, and which input method it loaded.
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatforminputcontext.h>
#include <qpa/qplatformintegration.h>
#include <qpa/qplatformnativeinterface.h>
#include <qpa/qwindowsysteminterface.h>

#include <xcb/xcb.h>
// The header names a field `explicit`, a C++ keyword.
#define explicit dont_use_cxx_explicit
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#endif

namespace vt::x11EarlyKeys {

namespace {

quint64 takenCount = 0;

#if QT_CONFIG(xcb)

// Key presses left to Qt after one that starts or continues a compose sequence (a dead key,
// Multi_key): more than any sequence of the usual compose tables, which end on their third key or
// sooner.
constexpr int composeKeys = 8;
// How long after a taken key the window's user-time property is written: past the echo, so that
// neither the request nor the server's answer to it comes between the key and its echo.
constexpr int userTimeDelayMs = 2;
// Modifiers a taken key may carry: Shift, Caps Lock, Num Lock (Mod2) and the layout group.
constexpr uint16_t plainState = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2 | 0x6000;

bool startsCompose(xkb_keysym_t sym)
{
    return sym == XKB_KEY_Multi_key || (sym >= XKB_KEY_dead_grave && sym <= XKB_KEY_dead_longsolidusoverlay);
}

// The locale whose compose table applies, found as the compose input context finds it.
const char *composeLocale()
{
    for (const char *name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char *value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return "C";
}

// The compose table, read on a pool thread: parsing it takes a few milliseconds, which the first
// terminal's opening would otherwise wait for. Whoever holds it last lets go of a table not taken.
struct ComposeLoad {
    std::atomic<bool> done{false};
    std::atomic<xkb_compose_table *> table{nullptr};
    ~ComposeLoad() { xkb_compose_table_unref(table.load()); }
};

using SetTime = void (*)(QScreen *, xcb_timestamp_t);

// Qt's setter of one of its connection's times ("setapptime", "setappusertime"), or null.
SetTime connectionTimeSetter(const char *name)
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    if (!native)
        return nullptr;
    // Qt hands every such function out under one type; this one's own is known by its name.
    return reinterpret_cast<SetTime>(reinterpret_cast<void (*)()>(native->nativeResourceFunctionForScreen(name)));
}

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Whether keys reach the application only through Qt's own compose input context or none: any
// other input method (IBus, Fcitx) may turn a key into something else, or into nothing.
bool plainInput()
{
    const QPlatformIntegration *integration = QGuiApplicationPrivate::platformIntegration();
    const QPlatformInputContext *context = integration ? integration->inputContext() : nullptr;
    return !context || std::strcmp(context->metaObject()->className(), "QComposeInputContext") == 0;
}

class EarlyKeys final : public QObject, public QAbstractNativeEventFilter
{
public:
    EarlyKeys(xcb_connection_t *connection, Handler handler)
        : QObject(qApp)
        , m_connection(connection)
        , m_handler(std::move(handler))
        , m_setAppTime(connectionTimeSetter("setapptime"))
        , m_setAppUserTime(connectionTimeSetter("setappusertime"))
        , m_userTimeAtom(internAtom(connection, "_NET_WM_USER_TIME"))
        , m_userTimeWindowAtom(internAtom(connection, "_NET_WM_USER_TIME_WINDOW"))
    {
        m_userTimeTimer.setSingleShot(true);
        m_userTimeTimer.setInterval(userTimeDelayMs);
        connect(&m_userTimeTimer, &QTimer::timeout, this, [this] { writeUserTime(); });
        const xcb_query_extension_reply_t *xkb = xcb_get_extension_data(connection, &xcb_xkb_id);
        m_xkbEvent = xkb && xkb->present ? xkb->first_event : 0;
        m_context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        keymapReady(); // now rather than at the first key
        // The compose table the input context reads (the person's ~/.XCompose among them), so that
        // a sequence that starts on a plain key is seen too. With a context of its own: a context
        // is not shared between threads.
        QThreadPool::globalInstance()->start([load = m_composeLoad, locale = QByteArray(composeLocale())] {
            xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
            if (context) {
                // The table keeps the context as long as it needs it.
                load->table.store(
                    xkb_compose_table_new_from_locale(context, locale.constData(), XKB_COMPOSE_COMPILE_NO_FLAGS));
                xkb_context_unref(context);
            }
            load->done.store(true);
        });
        qApp->installNativeEventFilter(this);
    }

    ~EarlyKeys() override
    {
        if (qApp)
            qApp->removeNativeEventFilter(this);
        xkb_compose_state_unref(m_compose);
        xkb_compose_table_unref(m_composeTable);
        xkb_state_unref(m_state);
        xkb_keymap_unref(m_keymap);
        xkb_context_unref(m_context);
    }

    void setHandler(Handler handler) { m_handler = std::move(handler); }

    // Whether the compose table was read (or found missing: nothing composes then but dead keys
    // and Multi_key, which the hold covers).
    bool composeReady()
    {
        if (m_composeChecked)
            return true;
        if (!m_composeLoad->done.load())
            return false;
        m_composeChecked = true;
        m_composeTable = m_composeLoad->table.exchange(nullptr);
        m_compose = m_composeTable ? xkb_compose_state_new(m_composeTable, XKB_COMPOSE_STATE_NO_FLAGS) : nullptr;
        return true;
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        // A key another client sent (the send-event bit) takes Qt's way. A taken one Qt never sees.
        if (event->response_type == XCB_KEY_PRESS)
            return offer(*reinterpret_cast<const xcb_key_press_event_t *>(event));
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto *change = reinterpret_cast<const xcb_property_notify_event_t *>(event);
            if (change->window == m_userTimeTop && change->atom == m_userTimeWindowAtom)
                m_userTimeTop = XCB_WINDOW_NONE; // Qt gave the window another holder of its user time
        } else if ((event->response_type & 0x7f) == XCB_MAPPING_NOTIFY) {
            m_mapStale = true; // a key given a new symbol (as `xdotool type` does for a rare one)
        } else if (m_xkbEvent != 0 && (event->response_type & 0x7f) == m_xkbEvent) {
            // Every keyboard event starts with its kind; the map is read again at the next key.
            const uint8_t kind = reinterpret_cast<const xcb_xkb_map_notify_event_t *>(event)->xkbType;
            if (kind == XCB_XKB_NEW_KEYBOARD_NOTIFY || kind == XCB_XKB_MAP_NOTIFY)
                m_mapStale = true;
        }
        return false;
    }

private:
    // The keyboard's map as the server has it, read once after each change of it. False while
    // there is none (no keyboard extension, a failed read): an old map would give wrong keys.
    bool keymapReady()
    {
        if (!m_mapStale)
            return m_state != nullptr;
        m_mapStale = false;
        xkb_state_unref(std::exchange(m_state, nullptr));
        xkb_keymap_unref(std::exchange(m_keymap, nullptr));
        if (!m_context)
            return false;
        if (m_device < 0
            && xkb_x11_setup_xkb_extension(m_connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                           XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
            m_device = xkb_x11_get_core_keyboard_device_id(m_connection);
        if (m_device < 0)
            return false;
        m_keymap = xkb_x11_keymap_new_from_device(m_context, m_connection, m_device, XKB_KEYMAP_COMPILE_NO_FLAGS);
        m_state = m_keymap ? xkb_state_new(m_keymap) : nullptr;
        return m_state != nullptr;
    }

    // Whether the key was taken.
    bool offer(const xcb_key_press_event_t &press)
    {
        if (!m_handler || !keymapReady())
            return false;
        // The event carries the modifiers and the layout group in effect for this key.
        xkb_state_update_mask(m_state, press.state & 0xff, 0, 0, 0, 0, (press.state >> 13) & 3);
        const xkb_keysym_t sym = xkb_state_key_get_one_sym(m_state, press.detail);
        // Every press goes through the table as through the input context, which may join it
        // with the next keys.
        const bool tableIn = composeReady();
        const bool composing = tableIn && m_compose
                               && xkb_compose_state_feed(m_compose, sym) == XKB_COMPOSE_FEED_ACCEPTED
                               && xkb_compose_state_get_status(m_compose) != XKB_COMPOSE_NOTHING;
        if (composing || startsCompose(sym)) {
            m_composeHold = composeKeys;
            return false;
        }
        if (m_composeHold > 0) {
            --m_composeHold;
            return false;
        }
        // Until the table is read no key is known to start no sequence.
        if (!tableIn)
            return false;
        // Function keys and the keypad (whose digits a program may ask to tell apart) included.
        if ((press.state & ~plainState) != 0 || (sym >= 0xff00 && sym <= 0xffff))
            return false;
        const char32_t c = xkb_state_key_get_utf32(m_state, press.detail);
        if (c < 0x20 || (c >= 0x7f && c < 0xa0) || c > 0x10ffff)
            return false;
        // Delivered in order: nothing Qt read before this key may still be on its way.
        if (QWindowSystemInterface::windowSystemEventsQueued() != 0)
            return false;
        const QWindow *focus = QGuiApplication::focusWindow();
        if (!focus || !focus->handle() || focus->winId() != press.event)
            return false;
        const Qt::KeyboardModifiers modifiers = (press.state & XCB_MOD_MASK_SHIFT) ? Qt::ShiftModifier : Qt::NoModifier;
        // Qt names a character's key by its upper case.
        QKeyEvent key(QEvent::KeyPress, int(QChar::toUpper(c)), modifiers, press.detail, sym, press.state,
                      QString::fromUcs4(&c, 1));
        key.setTimestamp(press.time);
        if (!m_handler(key))
            return false;
        ++takenCount;
        noteUserTime(press.time, focus);
        return true;
    }

    // What Qt notes of every key it handles: the connection's times (a selection's ownership, a
    // focus request, the user time of a window it maps) at once; the window's user-time property,
    // which a window manager's focus stealing prevention reads, a moment later.
    void noteUserTime(xcb_timestamp_t time, const QWindow *window)
    {
        QScreen *screen = window->screen();
        if (screen && m_setAppTime && m_setAppUserTime) {
            m_setAppTime(screen, time);
            m_setAppUserTime(screen, time);
        }
        m_userTime = time;
        m_userTimeWindow = window;
        if (!m_userTimeTimer.isActive())
            m_userTimeTimer.start();
    }

    // On the window Qt keeps it on: its own, or the one the window names for it (as Qt does where
    // the window manager supports that).
    void writeUserTime()
    {
        const QWindow *window = m_userTimeWindow;
        if (!window || !window->handle() || m_userTimeAtom == XCB_ATOM_NONE)
            return;
        const auto top = xcb_window_t(window->winId());
        if (top != m_userTimeTop) {
            m_userTimeTop = top;
            m_userTimeHolder = top;
            const xcb_get_property_cookie_t cookie =
                xcb_get_property(m_connection, 0, top, m_userTimeWindowAtom, XCB_ATOM_WINDOW, 0, 1);
            std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
                xcb_get_property_reply(m_connection, cookie, nullptr), &std::free);
            if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32
                && xcb_get_property_value_length(reply.get()) == 4) {
                const auto holder = *static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
                if (holder != XCB_WINDOW_NONE)
                    m_userTimeHolder = holder;
            }
        }
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_userTimeHolder, m_userTimeAtom, XCB_ATOM_CARDINAL,
                            32, 1, &m_userTime);
        xcb_flush(m_connection);
    }

    xcb_connection_t *const m_connection;
    Handler m_handler;
    uint8_t m_xkbEvent = 0;
    int32_t m_device = -1;
    xkb_context *m_context = nullptr;
    xkb_keymap *m_keymap = nullptr;
    xkb_state *m_state = nullptr;
    const std::shared_ptr<ComposeLoad> m_composeLoad = std::make_shared<ComposeLoad>();
    bool m_composeChecked = false;
    xkb_compose_table *m_composeTable = nullptr;
    xkb_compose_state *m_compose = nullptr;
    bool m_mapStale = true;
    int m_composeHold = 0;
    const SetTime m_setAppTime;
    const SetTime m_setAppUserTime;
    const xcb_atom_t m_userTimeAtom;
    const xcb_atom_t m_userTimeWindowAtom;
    QTimer m_userTimeTimer;
    xcb_timestamp_t m_userTime = 0;
    QPointer<const QWindow> m_userTimeWindow;
    xcb_window_t m_userTimeTop = XCB_WINDOW_NONE;    // the window whose holder is known
    xcb_window_t m_userTimeHolder = XCB_WINDOW_NONE; // and that holder
};

QPointer<EarlyKeys> current;

#endif

} // namespace

bool install(Handler handler)
{
#if QT_CONFIG(xcb)
    if (current) {
        current->setHandler(std::move(handler));
        return true;
    }
    xcb_connection_t *connection = qtX11Connection();
    if (!connection || xcb_connection_has_error(connection) || !plainInput())
        return false;
    current = new EarlyKeys(connection, std::move(handler));
    return true;
#else
    Q_UNUSED(handler);
    return false;
#endif
}

quint64 taken()
{
    return takenCount;
}

bool ready()
{
#if QT_CONFIG(xcb)
    return current && current->composeReady();
#else
    return false;
#endif
}

} // namespace vt::x11EarlyKeys
