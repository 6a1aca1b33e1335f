/*
 * Checks the runner's main window over a real Engine: its size on different screens, its own
 * window buttons, the channels it offers and the ways of leaving it. Apart from the table of
 * sizes, each test builds an Engine first and a MainWindow over it second, so the window is
 * destroyed before the engine. setUp() has to run before the channels answer, and one test leaves
 * it out to reach the path without them. A close attempt becomes a message to the app's end of the
 * window channel, while a quit is a question to the engine's exit handlers.
 */
#include "runner/main_window.h"

#include "domain/async/completer.h"
#include "engine/channel_names.h"
#include "engine/engine.h"
#include "support/async.h"

#include <QCloseEvent>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

namespace vt {
namespace {

TEST(MainWindow, OpensWithTitleSizesAndTheSixChannelsInOrder)
{
    Engine engine;
    MainWindow window(engine);
    window.setUp();
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Velmar 터미널"));
    // The expected sizes are worked out from the screen the window is really on, so this holds on
    // any display; the next test pins the numbers themselves.
    const auto [size, minimum] = MainWindow::fittedSizes(window.screen()->availableGeometry());
    EXPECT_EQ(window.size(), size);
    EXPECT_EQ(window.minimumSize(), minimum);
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(engine.messenger()->channelNames(), channels::all());
    EXPECT_EQ(window.centralWidget(), engine.view());
}

TEST(MainWindow, StartsAt1280By800WithinTheScreensFreeArea)
{
    // Each side is the smaller of the wanted and the free length: 1366 x 741 gives min(1280, 1366)
    // = 1280 and min(800, 741) = 741. The minimum is capped the same way, so a height of 552
    // lowers 600 to 552. An empty rectangle must skip the cap, or both sizes would shrink to
    // nothing.
    const struct {
        QRect available;
        QSize size, minimum;
    } cases[] = {
        {QRect(0, 0, 1920, 1050), QSize(1280, 800), QSize(900, 600)},
        {QRect(0, 27, 1366, 741), QSize(1280, 741), QSize(900, 600)},   // a laptop under its panel
        {QRect(0, 0, 1066, 666), QSize(1066, 666), QSize(900, 600)},    // 1600 x 1000 at 150 %
        {QRect(0, 0, 1024, 552), QSize(1024, 552), QSize(900, 552)},    // smaller than the minimum
        {QRect(), QSize(1280, 800), QSize(900, 600)},                   // no screen known
    };
    for (const auto &c : cases) {
        const auto [size, minimum] = MainWindow::fittedSizes(c.available);
        EXPECT_EQ(size, c.size) << c.available.width() << "x" << c.available.height();
        EXPECT_EQ(minimum, c.minimum) << c.available.width() << "x" << c.available.height();
    }
}

TEST(MainWindow, PlacesTheWindowButtonsInTheTopBandAfterResize)
{
    Engine engine;
    MainWindow window(engine);
    window.setUp();
    window.show();
    window.resize(1000, 700);
    const WindowButton::Role roles[] = {WindowButton::Role::close, WindowButton::Role::minimise,
                                        WindowButton::Role::zoom};
    // Same order as roles. The step of 20 leaves 4 points between buttons 16 wide: the first ends
    // at 14 + 16 = 30 and the next begins at 34.
    const int xs[] = {14, 34, 54};
    for (int i = 0; i < 3; ++i) {
        WindowButton *b = window.button(roles[i]);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->x(), xs[i]);
        // Centred in the 40-point band: a 16-point button spans 12..28.
        EXPECT_EQ(b->y() + b->height() / 2, 20);
        EXPECT_TRUE(b->isVisible());
    }
}

TEST(MainWindow, CloseAttemptSendsCloseRequestedOnceAndTheWindowStays)
{
    Engine engine;
    MainWindow window(engine);
    window.setUp();
    window.show();
    // The test takes the app's end of the channel, so it receives what the window sends.
    MethodChannel app(engine.messenger(), channels::window, ChannelSide::app);
    QStringList received;
    app.setMethodCallHandler([&received](MethodCall call) -> QCoro::Task<QVariant> {
        received << call.method;
        co_return QVariant();
    });
    // close() returns false because the window refuses the close event. The message reaches the
    // handler through the event loop, hence the draining before the list is read.
    EXPECT_FALSE(window.close());
    test::drainEvents(20);
    EXPECT_EQ(received, QStringList{QStringLiteral("closeRequested")});
    EXPECT_TRUE(window.isVisible());

    // The close button takes the same road.
    QTest::mouseClick(window.button(WindowButton::Role::close), Qt::LeftButton);
    test::drainEvents(20);
    EXPECT_EQ(received.size(), 2);
    EXPECT_TRUE(window.isVisible());
}

TEST(MainWindow, CloseAttemptWithoutWindowChannelQuits)
{
    Engine engine;
    MainWindow window(engine); // not set up: no channels
    int terminations = 0;
    // Puts a counter in place of the real ending, so the test can see the decision to quit without
    // a running event loop.
    window.setTerminate([&terminations] { ++terminations; });
    QCloseEvent event;
    QCoreApplication::sendEvent(&window, &event);
    // A QCloseEvent starts out accepted, so false here means the window refused it even though it
    // is quitting.
    EXPECT_FALSE(event.isAccepted());
    EXPECT_EQ(terminations, 1);
}

TEST(MainWindow, UnknownMethodsOnTheWindowChannelAreNotImplemented)
{
    Engine engine;
    MainWindow window(engine);
    window.setUp();
    MethodChannel app(engine.messenger(), channels::window, ChannelSide::app);
    try {
        test::await(app.invokeMethod(QStringLiteral("noSuchMethod")));
        ADD_FAILURE();
    } catch (const ChannelError &e) {
        EXPECT_EQ(e.kind(), ChannelError::Kind::notImplemented);
    }
    // The drop channel answers with a different kind of error, so the two kinds must stay
    // distinct.
    MethodChannel drop(engine.messenger(), channels::drop, ChannelSide::app);
    try {
        test::await(drop.invokeMethod(QStringLiteral("anything")));
        ADD_FAILURE();
    } catch (const ChannelError &e) {
        EXPECT_EQ(e.kind(), ChannelError::Kind::missingEnd);
    }
}

namespace quit_test {

// Shared by the test and the exit handler: one completer is kept for each question, and the test
// answers the latest through answers.back().
struct Asked {
    int asks = 0;
    std::vector<std::shared_ptr<Completer<ExitAnswer>>> answers;
};

// The shared pointer is taken by value so that the suspended coroutine keeps the record alive
// until its answer comes.
QCoro::Task<ExitAnswer> ask(std::shared_ptr<Asked> asked)
{
    ++asked->asks;
    auto answer = std::make_shared<Completer<ExitAnswer>>();
    asked->answers.push_back(answer);
    auto waiting = answer->wait();
    const ExitAnswer a = co_await waiting;
    co_return a;
}

} // namespace quit_test

// The runner's own ending, not a stand-in: the window refuses every close, and a confirmed quit
// still ends the event loop with status 0. A request while one is being answered asks nothing more
// (the shutdown behind the answer runs once); a cancelled one lets the next ask again.
TEST(MainWindow, AConfirmedQuitEndsTheEventLoopWithStatusZeroAndAsksOnceAtATime)
{
    Engine engine;
    MainWindow window(engine);
    window.setUp();
    window.show();
    auto asked = std::make_shared<quit_test::Asked>();
    engine.addExitHandler([asked] { return quit_test::ask(asked); });

    // The steps run from inside exec(), since exit() has no effect on a loop that has not started.
    // A failed ASSERT leaves only this lambda; no exit answer is then given and the watchdog ends
    // the loop with 7.
    QTimer::singleShot(0, &window, [&] {
        window.requestQuit();
        window.requestQuit();
        test::drainEvents();
        ASSERT_EQ(asked->asks, 1);
        asked->answers.back()->complete(ExitAnswer::cancel);
        test::drainEvents();
        window.requestQuit();
        test::drainEvents();
        ASSERT_EQ(asked->asks, 2);
        asked->answers.back()->complete(ExitAnswer::exit);
    });
    // Bounds a failure only: without a real exit the loop would run until this.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    watchdog.start(std::chrono::seconds(60));
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(asked->asks, 2);
}

} // namespace
} // namespace vt
