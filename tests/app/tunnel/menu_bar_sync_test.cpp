// The menu-bar state and its actions over the real preview book, tunnel and Cloudflare link (fake
// Cloudflare API, stand-in connector), a recording menu-bar port and window.
#include "app/tunnel/menu_bar_sync.h"

#include "domain/ports/menu_bar.h"
#include "domain/ports/window_controls.h"
#include "l10n/app_localizations.h"
#include "preview_fixture.h"
#include "support/async.h"
#include "support/log_capture.h"

#include <QClipboard>
#include <QGuiApplication>

namespace vt::menu_bar_sync_test {
namespace {

using namespace test::previews;

// Keeps every pushed state in order, so a test can look at the latest and also count the pushes.
class RecordingMenuBar final : public MenuBar
{
public:
    QCoro::Task<> update(MenuBarState state) override
    {
        states.push_back(std::move(state));
        co_return;
    }
    // Takes the place of a click in the menu: the port reports the chosen entry by its id alone.
    void pick(const QString &id) { Q_EMIT actions(id); }
    std::vector<MenuBarState> states;
};

// Records show() and nothing else, as bringing the window forward is the one effect the tests look
// for.
class RecordingWindow final : public WindowControls
{
public:
    QCoro::Task<> startDrag() override { co_return; }
    QCoro::Task<> titleBarDoubleClick() override { co_return; }
    QCoro::Task<bool> printText(QString) override { co_return false; }
    QCoro::Task<> hide() override { co_return; }
    QCoro::Task<> show() override
    {
        calls->append(s("show"));
        co_return;
    }
    QCoro::Task<> quit() override { co_return; }
    QCoro::Task<> showUpdateMenu() override { co_return; }
    std::shared_ptr<QStringList> calls = std::make_shared<QStringList>();
};

// Entries as lines: "h:label", "a:id|label|checked|enabled", "-", "m:label[children]".
QStringList lines(const MenuBarState &state)
{
    QStringList out;
    const auto action = [](const MenuBarAction &a) -> QString {
        // The third field is empty when unchecked and the fourth appears only when disabled. A
        // plain entry therefore ends in a bar, as in "connect|…|", and a disabled one in "||off".
        return a.id + QLatin1Char('|') + a.label + (a.checked ? s("|on") : s("|")) + (a.enabled ? s("") : s("|off"));
    };
    for (const MenuBarEntry &entry : state.items) {
        if (const auto *h = std::get_if<MenuBarHeader>(&entry)) {
            out << s("h:") + h->label;
        } else if (const auto *a = std::get_if<MenuBarAction>(&entry)) {
            out << s("a:") + action(*a);
        } else if (std::holds_alternative<MenuBarSeparator>(entry)) {
            out << s("-");
        } else if (const auto *m = std::get_if<MenuBarSubmenu>(&entry)) {
            // Children are written without the "a:" of top-level actions. A submenu with no
            // entries gives "m:label[]", so it can be told from a missing one.
            QStringList children;
            for (const MenuBarAction &child : m->children)
                children << action(child);
            out << s("m:") + m->label + QLatin1Char('[') + children.join(s(", ")) + QLatin1Char(']');
        }
    }
    return out;
}

class MenuBarSyncTest : public PreviewBookTest
{
protected:
    void SetUp() override
    {
        // The base comes first because it makes the connection, book and tunnel that the sync
        // below is built over.
        PreviewBookTest::SetUp();
        // The locale is fixed, so the expected labels do not depend on the machine running the
        // tests.
        l10n = lookupAppLocalizations(QLocale(QLocale::Korean));
        // Both hooks only note their argument. Asking for a turn-on therefore never switches a
        // preview on by itself in these tests.
        sync = std::make_unique<MenuBarSync>(
            *connection, *l10n, menuBar, [this](bool cloudflare) { opened << cloudflare; },
            [this](const QString &id) { turnedOn << id; }, *book, *tunnel, window);
    }
    void TearDown() override
    {
        // The sync goes before the base tears down the objects it was built over.
        sync.reset();
        PreviewBookTest::TearDown();
    }
    // Needs at least one pushed state, which holds from SetUp on because building the sync pushes
    // one.
    const MenuBarState &pushed() const { return menuBar.states.back(); }

    std::unique_ptr<AppLocalizations> l10n;
    RecordingMenuBar menuBar;
    RecordingWindow window;
    QList<bool> opened;
    QStringList turnedOn;
    std::unique_ptr<MenuBarSync> sync;
};

TEST_F(MenuBarSyncTest, WithoutALinkOnlyConnectAndTheWindowAreOffered)
{
    ASSERT_EQ(menuBar.states.size(), 1u) << "pushed at once";
    EXPECT_EQ(pushed(), sync->state());
    EXPECT_EQ(pushed().mode, MenuBarMode::off);
    EXPECT_EQ(pushed().count, 0);
    EXPECT_EQ(pushed().tooltip, s("Velmar 터미널 — 켜진 터널링 0"));
    EXPECT_EQ(lines(pushed()), (QStringList{s("h:터널 — Cloudflare 연결 전"), s("a:connect|Cloudflare 연결하기…|"),
                                            s("-"), s("a:open_window|Velmar 터미널 창 열기|")}));

    menuBar.pick(s("connect"));
    // The action runs asynchronously. Waiting for the open hook is enough for both checks, since
    // the window has been shown by the time the hook is called.
    ASSERT_TRUE(test::spinUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(*window.calls, QStringList{s("show")});
    // True asks for the Cloudflare connection; the tunnel screen is opened with false.
    EXPECT_EQ(opened, QList<bool>{true});
}

TEST_F(MenuBarSyncTest, LinkedTheMenuFollowsThePreviewsAndTheTunnel)
{
    link();
    // With no previews the copy submenu stays in place but empty, and switching all off is shown
    // disabled.
    EXPECT_EQ(lines(pushed()),
              (QStringList{s("h:터널 — 켜진 터널링 없음"), s("-"), s("m:주소 복사[]"), s("a:all_off|모두 끄기||off"),
                           s("-"), s("a:open_tunnel|터널 화면 열기|"), s("a:open_window|Velmar 터미널 창 열기|")}));

    const Preview dev = create("dev");
    const Preview api = create("api", 8080);
    test::await(book->enable(dev));
    ASSERT_GT(connector.waitForPid(), 0);
    connectTunnel();
    EXPECT_EQ(pushed().mode, MenuBarMode::on);
    // The log line reports that connection 0 is lost, and that alone moves the tunnel to
    // reconnecting.
    ASSERT_TRUE(connector.command("err 2024-05-01T10:00:03Z INF Unregistered tunnel connection connIndex=0"));
    ASSERT_TRUE(test::spinUntil([&] { return tunnel->state() == TunnelState::reconnecting; }));
    EXPECT_EQ(pushed().mode, MenuBarMode::warn);
    // The count is of previews switched on, so a lost connection changes the mode and leaves the
    // count alone.
    EXPECT_EQ(pushed().count, 1);
    EXPECT_EQ(pushed().tooltip, s("Velmar 터미널 — 켜진 터널링 1"));
    // Both previews can be toggled, but only dev is checked, and only dev has an address to copy
    // because api is off. The id sits inside the action id, as in "toggle:" plus dev.id.
    EXPECT_EQ(lines(pushed()),
              (QStringList{s("h:터널 — 이 기기 연결이 끊겨 다시 붙는 중"),
                           s("a:toggle:") + dev.id + s("|dev.example.com  → :3000|on"),
                           s("a:toggle:") + api.id + s("|api.example.com  → :8080|"), s("-"),
                           s("m:주소 복사[copy:") + dev.id + s("|https://dev.example.com|]"), s("a:all_off|모두 끄기|"),
                           s("-"), s("a:open_tunnel|터널 화면 열기|"), s("a:open_window|Velmar 터미널 창 열기|")}));
    EXPECT_EQ(pushed(), sync->state()) << "every change pushes the whole state";
}

TEST_F(MenuBarSyncTest, PickedActionsSwitchCopyAndOpen)
{
    link();
    const Preview dev = create("dev");
    const Preview api = create("api", 8080);
    test::await(book->enable(dev));

    menuBar.pick(s("copy:") + dev.id);
    // Copying is finished when pick returns, so there is no wait.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), s("https://dev.example.com"));

    menuBar.pick(s("toggle:") + api.id); // off: the turn-on hook asks the person first
    EXPECT_EQ(turnedOn, QStringList{api.id});
    menuBar.pick(s("toggle:") + dev.id); // on: switched off by the person
    ASSERT_TRUE(test::spinUntil([&] { return !current(dev.id).enabled; }));
    // The preview already reads as off while the book may still be working. Waiting until it is
    // idle lets the log entry be written.
    test::await(book->idle());
    EXPECT_EQ(logged(WorkLogType::previewOff).at(0).actor, WorkLogActor::person());

    {
        test::LogCapture log;
        // The first two name a known action with a preview that does not exist, the third an
        // unknown action. All are logged the same way, with just the part before the colon.
        for (const char *id : {"toggle:gone", "copy:gone", "frobnicate"})
            menuBar.pick(s(id));
        test::drainEvents(5);
        EXPECT_EQ(log.startingWith(s("트레이: ")),
                  (QStringList{s("트레이: 모르는 동작 toggle"), s("트레이: 모르는 동작 copy"),
                               s("트레이: 모르는 동작 frobnicate")}));
    }
    // Still the one from api: the toggle with an unknown id never reached the hook.
    EXPECT_EQ(turnedOn.size(), 1);

    menuBar.pick(s("open_tunnel"));
    ASSERT_TRUE(test::spinUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QList<bool>{false});
    EXPECT_EQ(*window.calls, QStringList{s("show")});

    // The previews are read again with current(), since dev as created and the stored dev have
    // differed since the switches above.
    test::await(book->enable(current(dev.id)));
    test::await(book->enable(current(api.id)));
    ASSERT_EQ(book->onCount(), 2);
    menuBar.pick(s("all_off"));
    ASSERT_TRUE(test::spinUntil([&] { return book->onCount() == 0; }));
    EXPECT_EQ(pushed().mode, MenuBarMode::off);
}

} // namespace
} // namespace vt::menu_bar_sync_test
