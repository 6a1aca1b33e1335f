// The menu-bar state sync over the real Cloudflare link, previews and tunnel, pushed through the
// menu-bar channel to the runner's tray bridge, and a pick in the tray menu coming back.
#include "app/tunnel/menu_bar_sync.h"
#include "app/tunnel/preview_fixture.h"
#include "domain/ports/window_controls.h"
#include "engine/channel_names.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "l10n/app_localizations.h"
#include "platform/runner/runner_menu_bar.h"
#include "runner/menu_bar_bridge.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

namespace vt::menu_bar_tray_test {
namespace {

using namespace test::previews;
using test::previews::s;

// Counts the calls to show() so that a test can tell whether a pick brought the window up. The
// other calls finish at once without effect, and printText answers false.
class ShowingWindow final : public WindowControls
{
public:
    QCoro::Task<> startDrag() override { co_return; }
    QCoro::Task<> titleBarDoubleClick() override { co_return; }
    QCoro::Task<bool> printText(QString) override { co_return false; }
    QCoro::Task<> hide() override { co_return; }
    QCoro::Task<> show() override
    {
        ++shown;
        co_return;
    }
    QCoro::Task<> quit() override { co_return; }
    QCoro::Task<> showUpdateMenu() override { co_return; }
    int shown = 0;
};

class MenuBarTrayTest : public PreviewBookTest
{
protected:
    // The base fixture goes first because the sync is built from its connection, book and tunnel.
    // The bridge is listening before the port and the sync exist, so the first pushed state finds
    // a receiver.
    void SetUp() override
    {
        PreviewBookTest::SetUp();
        native = new MethodChannel(engine.messenger(), channels::menubar, ChannelSide::native, &engine);
        bridge = new MenuBarBridge(native, &engine);
        port = std::make_unique<RunnerMenuBar>(*engine.messenger());
        sync = std::make_unique<MenuBarSync>(
            *connection, *l10n, *port, [this](bool cloudflare) { opened << cloudflare; }, [](const QString &) {}, *book,
            *tunnel, window);
    }
    void TearDown() override
    {
        // The sync was built on the port, and both on things the base owns or the engine provides,
        // so they are taken down in the reverse order of their creation.
        sync.reset();
        port.reset();
        PreviewBookTest::TearDown();
    }
    // Flattens the menu into one string per item so a whole menu compares at once. A separator
    // becomes "-", and a disabled item gets " (off)" after its text.
    QStringList menuTexts() const
    {
        QStringList out;
        for (const QAction *a : bridge->menu()->actions())
            out << (a->isSeparator() ? s("-") : a->text() + (a->isEnabled() ? QString() : s(" (off)")));
        return out;
    }

    std::unique_ptr<AppLocalizations> l10n = lookupAppLocalizations(QLocale(QLocale::Korean));
    Engine engine;
    MethodChannel *native = nullptr;
    MenuBarBridge *bridge = nullptr;
    std::unique_ptr<RunnerMenuBar> port;
    ShowingWindow window;
    QList<bool> opened;
    std::unique_ptr<MenuBarSync> sync;
};

TEST_F(MenuBarTrayTest, WithoutALinkTheTrayOffersToConnectAndAPickComesBack)
{
    // The sync pushes its first state by itself, with no update call from the test, so the test
    // waits for items to appear.
    ASSERT_TRUE(test::spinUntil([&] { return !bridge->menu()->actions().isEmpty(); }));
    EXPECT_EQ(menuTexts(), (QStringList{s("터널 — Cloudflare 연결 전 (off)"), s("Cloudflare 연결하기…"), s("-"),
                                        s("Velmar 터미널 창 열기")}));
    // The zero belongs to the tooltip text itself. With no count the title is empty and nothing is
    // appended.
    EXPECT_EQ(bridge->toolTip(), s("Velmar 터미널 — 켜진 터널링 0"));
    EXPECT_TRUE(bridge->appearsDisabled());
    EXPECT_EQ(bridge->title(), QString());

    // Index 1 is the connect entry. Picking it must both show the window and call the open
    // callback with true.
    bridge->menu()->actions().at(1)->trigger();
    ASSERT_TRUE(test::spinUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(window.shown, 1);
    EXPECT_EQ(opened, QList<bool>{true});

    // Linked: the tray follows at once.
    link();
    // The menu without a link has four items, so a size of seven can only come from a new push.
    ASSERT_TRUE(test::spinUntil([&] { return bridge->menu()->actions().size() == 7; }));
    EXPECT_EQ(menuTexts().first(), s("터널 — 켜진 터널링 없음 (off)"));
}

TEST_F(MenuBarTrayTest, TheAppLearnsWhetherTheDesktopHasASystemTray)
{
    // Here, as on a desktop without one, Qt finds no system tray: the item stays hidden.
    EXPECT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    EXPECT_FALSE(bridge->trayAvailable());
    EXPECT_FALSE(bridge->item()->isVisible());
    // Lets a message from the bridge reach the port first, so the false below is not read too
    // early.
    test::drainEvents();
    EXPECT_FALSE(port->trayAvailable());

    // A tray that comes later is told at once, and so is one that goes.
    QList<bool> told;
    QObject::connect(port.get(), &MenuBar::trayAvailabilityChanged, [&](bool available) { told << available; });
    bool tray = true;
    // The check reads the local flag through a reference, so flipping it changes the answer the
    // next recheck gets.
    bridge->setTrayCheck([&] { return tray; });
    bridge->recheckTray();
    ASSERT_TRUE(test::spinUntil([&] { return port->trayAvailable(); }));
    EXPECT_TRUE(bridge->item()->isVisible());
    tray = false;
    bridge->recheckTray();
    bridge->recheckTray(); // no change, nothing told
    ASSERT_TRUE(test::spinUntil([&] { return !port->trayAvailable(); }));
    // The loop runs once more so that a repeated report from the second recheck would land in the
    // list and break the comparison.
    test::drainEvents();
    EXPECT_EQ(told, (QList<bool>{true, false}));
}

} // namespace
} // namespace vt::menu_bar_tray_test
