// Renders the app shell and the auth shell offscreen in the sizes and looks a person meets them,
// as PNGs under the build folder ("snapshots/"), for a person to look at.
#include "shell_fixture.h"
#include "support/snapshot.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace vt {
namespace {

TEST(ShellSnapshots, AppShellAndAuthShellInBothLooks)
{
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        const QString look = mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        test::ShellHost host;
        host.settings->setThemeMode(mode);
        host.start({1280, 800});
        host.shell()->setOpenTabs(1);
        host.state.setWork(0, std::nullopt, 2);
        host.go(QStringLiteral("/hosts?host=0f8e&tab=known"));
        for (int width : {1280, 1000}) {
            const QString path = test::saveSnapshot(host.root.get(), QStringLiteral("shell_%1_%2").arg(width).arg(look),
                                                                                    QSize(width, 800));
            EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        }
        host.go(QStringLiteral("/login"));
        for (int width : {1280, 900}) {
            const QString path = test::saveSnapshot(
                host.root.get(), QStringLiteral("auth_shell_%1_%2").arg(width).arg(look), QSize(width, 800));
            EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        }
    }
}

} // namespace
} // namespace vt
