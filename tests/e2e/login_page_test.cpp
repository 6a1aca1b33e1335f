// The login page, before any sign-in: the window's close button and ⌘Q end the app.
#include "e2e/e2e_fixture.h"

namespace vt::e2e::login_page_test {

class LoginPage : public E2eTest
{
};

TEST_F(LoginPage, CloseButtonEndsTheApp)
{
    startApp();
    // The wait makes sure the close button is clicked on a drawn login page, not while the app is
    // still starting.
    ui().waitFor(QStringLiteral("the login page"), named(QStringLiteral("브라우저로 로그인"), QStringLiteral("push button")));
    clickNamed(QStringLiteral("닫기"), QStringLiteral("push button"));
    // An empty result means the app outlived the 10 s, so it is asserted before the exit code is
    // read; a crash would fail the zero check.
    const std::optional<int> status = app().waitForExit(10s);
    ASSERT_TRUE(status.has_value()) << "the app still runs 10 s after its close button";
    EXPECT_EQ(*status, 0);
}

TEST_F(LoginPage, SuperQEndsTheApp)
{
    startApp();
    ui().waitFor(QStringLiteral("the login page"), named(QStringLiteral("브라우저로 로그인"), QStringLiteral("push button")));
    // No click or focus step comes first, so the shortcut has to work on the page as it opens.
    display().key(QStringLiteral("super+q"));
    const std::optional<int> status = app().waitForExit(10s);
    ASSERT_TRUE(status.has_value()) << "the app still runs 10 s after Super+Q";
    EXPECT_EQ(*status, 0);
}

} // namespace vt::e2e::login_page_test
