// Ticking hosts in the list: the selection bar that comes with the first tick leaves the rows
// where they were, so a second click aimed at the next row's box ticks that one.
#include "e2e/e2e_fixture.h"

namespace vt::e2e::host_list_test {

class HostList : public E2eTest
{
protected:
    void saveHost(const QString &name)
    {
        saveDevHost(name, 22, QStringLiteral("alice"));
    }

    // A host's row: a list item that is checked while its box is ticked.
    Node checkOf(const QString &host)
    {
        return ui().waitFor(QStringLiteral("the row of ") + host, named(host, QStringLiteral("list item")));
    }
    // The box at the start of the row, where the person clicks to tick it.
    static QPoint boxOf(const Node &row) { return {row.extents().left() + 26, row.centre().y()}; }
};

TEST_F(HostList, ASecondTickLandsOnTheRowItWasAimedAt)
{
    startApp();
    signIn();
    createVault();
    openPage(QStringLiteral("호스트"));
    saveHost(QStringLiteral("e2e-a"));
    saveHost(QStringLiteral("e2e-b"));

    const QPoint second = boxOf(checkOf(QStringLiteral("e2e-b")));
    display().click(boxOf(checkOf(QStringLiteral("e2e-a"))));
    ui().waitFor(QStringLiteral("the selection bar"), named(QStringLiteral("일괄 수정"), QStringLiteral("push button")));
    ASSERT_TRUE(waitUntil([&] { return checkOf(QStringLiteral("e2e-a")).checked(); }));
    // Where the second box was before the first tick.
    display().click(second);
    EXPECT_TRUE(waitUntil([&] { return checkOf(QStringLiteral("e2e-b")).checked(); }))
        << "the click aimed at the second row's box missed it:\n" << ui().dump().toStdString();
    EXPECT_TRUE(checkOf(QStringLiteral("e2e-a")).checked()) << "the first row was unticked";
}

} // namespace vt::e2e::host_list_test
