// Popups on a real X server: see-through with their shadows only while a compositing manager owns
// the selection "_NET_WM_CM_S<screen>", opaque and square without one. The test plays the manager
// from an X connection of its own, as a compositor does.
#include "../ui/kit_fixture.h"
#include "platform/system/window_compositing.h"
#include "support/snapshot.h"
#include "ui/kit/popup_card.h"
#include "ui/kit/term_field_picker.h"

#include <QDir>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace vt::popup_compositing_test {
namespace {

template<typename Reply>
using XReply = std::unique_ptr<Reply, decltype(&std::free)>;

// A second client of the display that owns the compositor selection through a window of its own
// while it lives.
class CompositorStandIn
{
public:
    CompositorStandIn()
    {
        int screenNumber = 0;
        m_connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(m_connection))
            return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, it.data->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screenNumber);
        XReply<xcb_intern_atom_reply_t> atom(
            xcb_intern_atom_reply(m_connection,
                                  xcb_intern_atom(m_connection, 0, uint16_t(name.size()), name.constData()), nullptr),
            &std::free);
        if (!atom)
            return;
        m_selection = atom->atom;
        setOwner(m_window);
    }
    ~CompositorStandIn()
    {
        if (m_selection != XCB_ATOM_NONE)
            setOwner(XCB_WINDOW_NONE);
        xcb_disconnect(m_connection);
    }
    CompositorStandIn(const CompositorStandIn &) = delete;
    CompositorStandIn &operator=(const CompositorStandIn &) = delete;

    bool owns() const { return m_owns; }

private:
    // Sets the owner and asks back, so the server has done it before anyone else asks.
    void setOwner(xcb_window_t owner)
    {
        xcb_set_selection_owner(m_connection, owner, m_selection, XCB_CURRENT_TIME);
        XReply<xcb_get_selection_owner_reply_t> reply(
            xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, m_selection), nullptr),
            &std::free);
        m_owns = reply && owner != XCB_WINDOW_NONE && reply->owner == owner;
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    bool m_owns = false;
};

struct Look {
    bool translucent;
    QRect card;
    QColor corner;
};

// A picker's menu as it opens now, drawn into an image (also written for a person to look at).
Look menuLook(QWidget *field, const QString &snapshot)
{
    TermPickerMenu menu({QStringLiteral("ap-seoul"), QStringLiteral("ap-tokyo")}, {true, false}, -1, field);
    const QImage image = menu.grab().toImage();
    QDir().mkpath(test::snapshotDir());
    image.save(test::snapshotDir() + QStringLiteral("/") + snapshot + QStringLiteral(".png"));
    return {isTranslucentPopup(&menu), menu.card(), image.pixelColor(0, 0)};
}

TEST(PopupCompositing, OpaqueWithoutAManagerAndSeeThroughWhileOneRuns)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "not on an X server";
    test::ThemedHost host;
    host.show();
    QWidget field(&host.window);
    field.setGeometry(40, 40, 200, 36);
    field.show();
    const Sem &sem = Sem::light();

    // A bare X server: nobody owns the selection.
    EXPECT_FALSE(windowsComposited());
    Look look = menuLook(&field, QStringLiteral("popup_menu_opaque"));
    EXPECT_FALSE(look.translucent);
    EXPECT_EQ(look.card.topLeft(), QPoint(0, 0)) << "no shadow margin";
    // A square card with its 1-px border fills the window.
    EXPECT_EQ(look.corner.alpha(), 255);
    EXPECT_NE(look.corner.rgb(), sem.surface.rgb()) << "the border is drawn in the corner";

    {
        CompositorStandIn compositor;
        ASSERT_TRUE(compositor.owns());
        EXPECT_TRUE(windowsComposited());
        look = menuLook(&field, QStringLiteral("popup_menu_translucent"));
        EXPECT_TRUE(look.translucent);
        EXPECT_GT(look.card.left(), 0) << "the shadows have their margin";
        EXPECT_EQ(look.corner.alpha(), 0) << "the margin's corner shows what lies below";
    }

    // The manager went away: the next popup is opaque again.
    EXPECT_FALSE(windowsComposited());
    EXPECT_FALSE(menuLook(&field, QStringLiteral("popup_menu_opaque")).translucent);
}

} // namespace
} // namespace vt::popup_compositing_test
