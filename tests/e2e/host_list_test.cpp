// Ticking hosts in the list: the selection bar that comes with the first tick leaves the rows
// where they were, so a second click aimed at the next row's box ticks that one.
#include "e2e/e2e_fixture.h"

namespace vt::e2e::host_list_test {

class HostList : public E2eTest
{
protected:
    void saveHost(const QString &name)
    {
        fillNewHost(name, 22, QStringLiteral("alice"));
        clickNamed(QStringLiteral("개발"), QStringLiteral("check box"));
        clickNamed(QStringLiteral("저장"), QStringLiteral("push button"));
        ui().waitFor(QStringLiteral("the saved host's row"), named(name));
    }

    // The check box inside a host's row.
    Node checkOf(const QString &host)
    {
        const Node row = ui().waitFor(QStringLiteral("the row of ") + host, named(host));
        for (int i = 0; i < row.childCount(); ++i) {
            const Node child = row.child(i);
            if (child.role() == QLatin1String("check box"))
                return child;
        }
        fail(QStringLiteral("no check box in the row of %1:\n%2").arg(host, ui().dump()));
    }
};

TEST_F(HostList, ASecondTickLandsOnTheRowItWasAimedAt)
{
    startApp();
    signIn();
    createVault();
    openPage(QStringLiteral("호스트"));
    saveHost(QStringLiteral("e2e-a"));
    saveHost(QStringLiteral("e2e-b"));

    const QPoint second = checkOf(QStringLiteral("e2e-b")).centre();
    click(checkOf(QStringLiteral("e2e-a")));
    ui().waitFor(QStringLiteral("the selection bar"), named(QStringLiteral("일괄 수정"), QStringLiteral("push button")));
    ASSERT_TRUE(waitUntil([&] { return checkOf(QStringLiteral("e2e-a")).checked(); }));
    // Where the second box was before the first tick.
    display().click(second);
    EXPECT_TRUE(waitUntil([&] { return checkOf(QStringLiteral("e2e-b")).checked(); }))
        << "the click aimed at the second row's box missed it:\n" << ui().dump().toStdString();
    EXPECT_TRUE(checkOf(QStringLiteral("e2e-a")).checked()) << "the first row was unticked";
}

} // namespace vt::e2e::host_list_test
