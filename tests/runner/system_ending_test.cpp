// The system asks the app to end (SIGTERM, SIGHUP): the signals reach the event loop, the window
// runs the app's unasked ending instead of the quit question, and a deadline bounds it.
#include "runner/main_window.h"

#include "domain/async/completer.h"
#include "engine/engine.h"
#include "platform/process/termination_signals.h"
#include "support/async.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <vector>

namespace vt::system_ending_test {

using namespace std::chrono_literals;

struct Handler {
    int calls = 0;
    std::shared_ptr<Completer<ExitAnswer>> answer = std::make_shared<Completer<ExitAnswer>>();
};

QCoro::Task<ExitAnswer> answered(std::shared_ptr<Handler> handler)
{
    ++handler->calls;
    const std::shared_ptr<Completer<ExitAnswer>> answer = handler->answer;
    auto waiting = answer->wait();
    const ExitAnswer a = co_await waiting;
    co_return a;
}

// Bounds a failure only: without an ending the loop would run until this.
int runLoop()
{
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    watchdog.start(60s);
    return QCoreApplication::exec();
}

// A person's quit question is open when the signal comes: nobody answers it, the unasked ending
// runs once for two signals, and the loop ends with status 0 when it completes.
TEST(SystemEnding, ASignalEndsThroughTheUnaskedEndingEvenWithAQuestionOpen)
{
    Engine engine;
    MainWindow window(engine);
    window.setUp();
    auto question = std::make_shared<Handler>();
    auto unasked = std::make_shared<Handler>();
    engine.addExitHandler([question] { return answered(question); });
    engine.setUnaskedExit([unasked] { return answered(unasked); });
    int aborted = -1;
    window.setAbort([&](int status) { aborted = status; });

    QTimer::singleShot(0, &window, [&] {
        window.requestQuit();
        test::drainEvents();
        ASSERT_EQ(question->calls, 1);
        window.endForSignal(SIGTERM);
        window.endForSignal(SIGHUP);
        test::drainEvents();
        ASSERT_EQ(unasked->calls, 1);
        unasked->answer->complete(ExitAnswer::exit);
    });
    EXPECT_EQ(runLoop(), 0);
    EXPECT_EQ(question->calls, 1);
    EXPECT_EQ(aborted, -1);
}

TEST(SystemEnding, AnEndingPastItsDeadlineEndsWithStatusOne)
{
    Engine engine;
    MainWindow window(engine);
    window.setUp();
    auto unasked = std::make_shared<Handler>();
    engine.setUnaskedExit([unasked] { return answered(unasked); });
    window.setSignalDeadline(50ms);
    window.setAbort([](int status) { QCoreApplication::exit(100 + status); });
    QTimer::singleShot(0, &window, [&] { window.endForSignal(SIGTERM); });
    EXPECT_EQ(runLoop(), 101);
    EXPECT_EQ(unasked->calls, 1);
}

TEST(SystemEnding, SignalsArriveInTheEventLoopAndASecondEndsAtOnce)
{
    {
        TerminationSignals endings;
        ASSERT_TRUE(endings.installed());
        std::vector<int> received;
        QObject::connect(&endings, &TerminationSignals::received, [&](int s) { received.push_back(s); });
        ASSERT_EQ(::raise(SIGHUP), 0);
        ASSERT_TRUE(test::spinUntil([&] { return !received.empty(); }));
        EXPECT_EQ(received, std::vector<int>{SIGHUP});
    }
    // Gone: the default actions are back.
    struct sigaction now {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TerminationSignals endings;
            ::raise(SIGTERM);
            ::raise(SIGTERM);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "");
}

} // namespace vt::system_ending_test
