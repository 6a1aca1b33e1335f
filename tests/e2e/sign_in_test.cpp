// The browser sign-in of a new person: through the stand-in browser it reaches the new vault; on a
// desktop without a browser the login page shows the address to open by hand, and the sign-in
// still completes when it is opened.
#include "e2e/e2e_fixture.h"

#include "domain/build_config.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

namespace vt::e2e::sign_in_test {

// The field with the sign-in address to copy, once it holds the authorization address.
bool isAddressField(const Node &n)
{
    static const QString authorize = QString::fromLatin1(buildconfig::authOrigin) + QStringLiteral("/oauth/authorize?");
    return n.role() == QLatin1String("text") && n.name() == QStringLiteral("로그인 주소")
           && n.text().value_or(QString()).startsWith(authorize);
}

class SignIn : public E2eTest
{
protected:
    // The clipboard of the test's display.
    QString clipboard() const
    {
        QProcess xclip;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display().name());
        xclip.setProcessEnvironment(env);
        xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")});
        return xclip.waitForFinished(30000) ? QString::fromUtf8(xclip.readAllStandardOutput()) : QString();
    }
};

// The path every new person takes; repeated under load it shows a sign-in that stalls.
TEST_F(SignIn, TheBrowserSignInReachesTheNewVault)
{
    startApp();
    signIn();
    ui().waitFor(QStringLiteral("the vault creation page"), named(QStringLiteral("파일로 저장"), QStringLiteral("push button")));
}

TEST_F(SignIn, WithoutABrowserTheAddressShowsAndOpensByHand)
{
    m_browserDir = failingBrowser();
    startApp();
    signIn();
    // Shown once the opener has failed (at once here); how soon is a figure to measure, not a
    // bound for a test that must pass on a busy machine: the time is only recorded.
    QElapsedTimer since;
    since.start();
    const Node field = ui().waitFor(QStringLiteral("the sign-in address"), isAddressField);
    RecordProperty("address_shown_ms", int(since.elapsed()));
    const QString address = field.text().value_or(QString());
    ui().waitFor(QStringLiteral("the note that the browser did not open"), [](const Node &n) {
        return n.name().startsWith(QStringLiteral("브라우저를 열지 못했어요."));
    });
    // Still waiting: cancel is there.
    ui().waitFor(QStringLiteral("the cancel button"), named(QStringLiteral("취소"), QStringLiteral("push button")));

    clickNamed(QStringLiteral("복사"), QStringLiteral("push button"));
    ui().waitFor(QStringLiteral("the copied mark"), named(QStringLiteral("복사했어요"), QStringLiteral("push button")));
    EXPECT_EQ(clipboard(), address);

    // The person opens it in a browser of their own: the waiting sign-in completes.
    const int opened = QProcess::execute(qEnvironmentVariable("VT_TEST_SOURCE_DIR") + QStringLiteral("/scripts/dev-browser/xdg-open"),
                                         {address});
    ASSERT_EQ(opened, 0);
    ui().waitFor(QStringLiteral("the vault creation page"), named(QStringLiteral("파일로 저장"), QStringLiteral("push button")));
}

} // namespace vt::e2e::sign_in_test
