// A bell in a terminal while the app's window is in the background asks the window manager, over a
// real X server, to mark the window as wanting attention; in the foreground it does not.
#include "../features/terminal/terminal_fixture.h"
#include "features/terminal/bell_attention.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace vt::bell_attention_test {
namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Another client on the display that hears what windows ask of the window manager: the
// `_NET_WM_STATE` messages sent to the root.
class WindowManagerEar
{
public:
    WindowManagerEar()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        // Such messages go to the clients that hear the root's structure or redirect its children.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        m_state = atom("_NET_WM_STATE");
        m_attention = atom("_NET_WM_STATE_DEMANDS_ATTENTION");
        xcb_flush(m_connection);
    }
    ~WindowManagerEar() { xcb_disconnect(m_connection); }

    bool ready() const { return !xcb_connection_has_error(m_connection) && m_state && m_attention; }

    // Windows that asked to be marked as wanting attention since the last call.
    QList<xcb_window_t> askedForAttention()
    {
        QList<xcb_window_t> asked;
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
            if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
                continue;
            const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
            // Add (1) the state, named in the first or the second of its two places.
            if (message->type == m_state && message->data.data32[0] == 1
                && (message->data.data32[1] == m_attention || message->data.data32[2] == m_attention))
                asked << message->window;
        }
        return asked;
    }

private:
    xcb_atom_t atom(const char *name)
    {
        const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(m_connection, 0, uint16_t(strlen(name)), name);
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(m_connection, cookie, nullptr), &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_state = XCB_ATOM_NONE;
    xcb_atom_t m_attention = XCB_ATOM_NONE;
};

class BellAttentionTest : public test::TerminalFixture
{
};

TEST_F(BellAttentionTest, ABellInTheBackgroundMarksTheWindowAndInTheForegroundDoesNot)
{
    WindowManagerEar ear;
    ASSERT_TRUE(ear.ready()) << "not on an X server";
    workspace->openLocal();
    const std::shared_ptr<PaneLeaf> pane = workspace->current()->active;
    viewOf(pane);
    drawAttentionOnBells(*workspace, window.get());
    show();
    ASSERT_TRUE(window->isActiveWindow());
    const auto top = xcb_window_t(window->winId());
    int rings = 0;
    QObject::connect(workspace.get(), &TerminalWorkspace::rang, [&] { ++rings; });

    // In the foreground: the bell flashes, and nothing is asked of the window manager.
    run(pane, s("printf '\\a'; echo o\"\"ne"), s("one"));
    ASSERT_TRUE(test::spinUntil([&] { return rings == 1; }));
    test::drainEvents();
    EXPECT_FALSE(ear.askedForAttention().contains(top));

    // Another window takes the keyboard; a bell then marks ours.
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(test::spinUntil([&] { return !window->isActiveWindow(); }));
    (void)ear.askedForAttention();
    run(pane, s("printf '\\a'; echo t\"\"wo"), s("two"));
    QList<xcb_window_t> asked;
    EXPECT_TRUE(test::spinUntil([&] {
        asked += ear.askedForAttention();
        return asked.contains(top);
    })) << "asked for " << asked.size() << " windows";
}

} // namespace
} // namespace vt::bell_attention_test
