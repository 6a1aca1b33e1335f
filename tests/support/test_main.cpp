// Test entry shared by every test program: Qt offscreen, a fixed time zone, and a private HOME and
// XDG_DATA_HOME so no test reads or writes the developer's own files.
#include "support/async.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// After each test (its fixture already destroyed) the event loop gets to run what that test's
// objects queued on their way out, as the app's loop would: a wait cancelled by its owner ends
// there, instead of staying suspended into the next test or past the end of the process.
class SettleAfterEachTest final : public ::testing::EmptyTestEventListener
{
    void OnTestEnd(const ::testing::TestInfo &) override { vt::test::settleEvents(); }
};

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", "UTC");
    tzset();
#ifdef VT_TEST_SOURCE_DIR_DEFAULT
    if (qEnvironmentVariableIsEmpty("VT_TEST_SOURCE_DIR"))
        qputenv("VT_TEST_SOURCE_DIR", VT_TEST_SOURCE_DIR_DEFAULT);
    if (qEnvironmentVariableIsEmpty("VT_TEST_BINARY_DIR"))
        qputenv("VT_TEST_BINARY_DIR", VT_TEST_BINARY_DIR_DEFAULT);
#endif

    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/vt-test-home-XXXXXX"));
    if (!home.isValid())
        return 2;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/.cache")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", home.path().toLocal8Bit());

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::UnitTest::GetInstance()->listeners().Append(new SettleAfterEachTest);
    return RUN_ALL_TESTS();
}
