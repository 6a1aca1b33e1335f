// The side navigation's terminal entry: the count of open tabs, the page's shortcuts right after a
// click on the entry, and typing into the pane after a click on it while the page is shown.
#include "e2e/e2e_fixture.h"

namespace vt::e2e::side_nav_test {

class SideNav : public E2eTest
{
protected:
    int shells() { return int(readFile(homePath(QStringLiteral("shells"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size()); }
};

TEST_F(SideNav, TerminalEntryTakesThePageShortcutsAndCountsTabs)
{
    startApp();
    signIn();
    createVault();

    // Chosen from the side navigation, the empty terminal page answers ⌘D with a local tab.
    openPage(QStringLiteral("터미널"));
    display().key(QStringLiteral("super+d"));
    EXPECT_TRUE(waitUntil([&] { return shells() == 1 && terminals().size() == 1; }, 30s))
        << "Super+D after a click on 터미널 opened no local tab; the app shows:\n" << ui().dump().toStdString();

    while (shells() < 2)
        openLocalTab();
    const Node entry = ui().waitFor(QStringLiteral("the terminal entry"), named(QStringLiteral("터미널"), QStringLiteral("check box")));
    EXPECT_TRUE(waitUntil([&] { return entry.description() == QLatin1String("2"); }, 30s))
        << "with two tabs open the terminal entry shows \"" << entry.description().toStdString() << "\"";

    // On the terminal page already, a click on its entry hands the keyboard back to the pane: what
    // is typed next runs there.
    click(entry);
    typeLine(QStringLiteral("echo typed-after-entry > %1").arg(homePath(QStringLiteral("after-entry"))));
    EXPECT_EQ(waitForFile(homePath(QStringLiteral("after-entry"))), QStringLiteral("typed-after-entry"));
}

} // namespace vt::e2e::side_nav_test
