// A system tray on the test's session bus, found the way the runner finds one on a Linux desktop:
// the tray item shows in it, the app's menu bar learns of it over the runner's channel, and then
// closing the window may hide it ("트레이에 남기기" in the question and in the general settings).
#include "../features/shell/shell_fixture.h"
#include "engine/engine.h"
#include "features/settings/general_settings_page.h"
#include "platform/runner/runner_menu_bar.h"
#include "runner/menu_bar_bridge.h"
#include "status_notifier_watcher.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_dialog.h"
#include "ui/kit/term_segmented.h"

#include <QSystemTrayIcon>

namespace vt::system_tray_test {
namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

TEST(SystemTray, WithATrayTheWindowMayStayInItAndTheQuestionOffersSo)
{
    // The tray must be there before the process first looks for one.
    test::SessionBusTray tray;
    ASSERT_TRUE(tray.isServing()) << "no session bus of the test's own";
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());

    Engine engine;
    auto *native = new MethodChannel(engine.messenger(), channels::menubar, ChannelSide::native, &engine);
    auto *bridge = new MenuBarBridge(native, &engine);
    RunnerMenuBar menuBar(*engine.messenger());
    ASSERT_TRUE(test::spinUntil([&] { return menuBar.trayAvailable(); }));
    EXPECT_TRUE(bridge->trayAvailable());
    // The item is there for the person to come back through.
    EXPECT_TRUE(test::spinUntil([&] { return !tray.items().isEmpty(); }));

    test::ShellHost host;
    host.provideExtra = [&](Services &services) { services.lend<MenuBar>(&menuBar); };
    host.start();
    host.go(s("/settings/general"));
    auto *page = qobject_cast<GeneralSettingsPage *>(host.root->currentPage());
    ASSERT_TRUE(page);
    QStringList options;
    for (int i = 0; i < page->closeControl()->count(); ++i)
        options << page->closeControl()->segment(i)->label();
    EXPECT_EQ(options, QStringList({s("묻기"), s("트레이에 남기기"), s("끄기")}));

    // Closing the window asks, and staying in the tray hides it.
    host.windowSide.send(s("closeRequested"));
    TermDialog *dialog = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        dialog = host.root->findChild<TermDialog *>(s("closeDialog"));
        return dialog != nullptr;
    }));
    auto *keep = dialog->findChild<TermButton *>(s("closeKeep"));
    ASSERT_TRUE(keep);
    EXPECT_EQ(keep->label(), s("트레이에 남기기"));
    keep->click();
    EXPECT_TRUE(test::spinUntil([&] { return host.windowCalls.contains(s("hide")); }));
}

} // namespace
} // namespace vt::system_tray_test
