// Quick clicks on a settings stepper each count: the preview beside it, which takes the keyboard
// back after every frame drawn without it, waits for a click's release instead of cancelling it.
#include "e2e/e2e_fixture.h"

namespace vt::e2e::settings_stepper_test {

class SettingsStepper : public E2eTest
{
};

TEST_F(SettingsStepper, ThreeQuickClicksAddThree)
{
    startApp();
    signIn();
    createVault();
    openPage(QStringLiteral("설정"));
    clickNamed(QStringLiteral("터미널"), QStringLiteral("push button"));
    // The font size's stepper comes first; its value is its name.
    ui().waitFor(QStringLiteral("the font size 13"), named(QStringLiteral("13")));
    const std::vector<Node> more = ui().findAll(named(QStringLiteral("늘리기"), QStringLiteral("push button")));
    ASSERT_FALSE(more.empty()) << ui().dump().toStdString();
    const QPoint plus = more.front().centre();
    // A person's quick clicks: 150 ms apart, the second one a double click to the window system.
    display().xdotool({QStringLiteral("mousemove"), QString::number(plus.x()), QString::number(plus.y()),
                       QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("3"),
                       QStringLiteral("--delay"), QStringLiteral("150"), QStringLiteral("1")});
    ui().waitFor(QStringLiteral("the font size 16"), named(QStringLiteral("16")));
    EXPECT_FALSE(ui().find(named(QStringLiteral("17"))));
}

} // namespace vt::e2e::settings_stepper_test
