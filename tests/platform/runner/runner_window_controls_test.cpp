/*
 * Covers the window channel in both directions with a recording runner on the native side.
 * Operations of RunnerWindowControls become channel calls whose names and arguments are compared,
 * and errors from the runner pass on to the caller. Requests from the runner become signals. A
 * close request is special: when nobody is connected to its signal, the controls answer it by
 * sending "quit" back over the same channel.
 */
#include "platform/runner/runner_window_controls.h"

#include "engine/channel_names.h"
#include "engine/engine.h"
#include "support/async.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

// A stand-in for the runner's end of the window channel that records every call.
struct FakeRunnerWindow {
    explicit FakeRunnerWindow(BinaryMessenger *messenger)
        : channel(messenger, channels::window, ChannelSide::native)
    {
        // The lambda only forwards to the member coroutine, which uses this across its run, so the
        // object must outlive any call in progress.
        channel.setMethodCallHandler(
            [this](MethodCall call) -> QCoro::Task<QVariant> { return answer(std::move(call)); });
    }
    // Takes the call by value so that it lives in the coroutine's own frame. Recording comes
    // before the failure check, so failed calls are counted too.
    QCoro::Task<QVariant> answer(MethodCall call)
    {
        calls.append({call.method, call.arguments});
        if (fail)
            throw ChannelError::platform(QStringLiteral("boom"), QStringLiteral("runner failed"));
        co_return reply;
    }
    MethodChannel channel;
    QList<QPair<QString, QVariant>> calls;
    QVariant reply;
    bool fail = false;
};

TEST(RunnerWindowControls, SendsEachOperationWithItsArgument)
{
    BinaryMessenger messenger;
    FakeRunnerWindow runner(&messenger);
    RunnerWindowControls controls(&messenger);

    test::await(controls.startDrag());
    test::await(controls.titleBarDoubleClick());
    test::await(controls.hide());
    test::await(controls.show());
    test::await(controls.quit());
    test::await(controls.showUpdateMenu());
    // Set only for the last operation: the six before it completed with a null answer, and
    // printText alone reads its answer as a yes or no.
    runner.reply = true;
    EXPECT_TRUE(test::await(controls.printText(QStringLiteral("복구 키\nABCD"))));

    const QList<QPair<QString, QVariant>> expected{
        {QStringLiteral("startDrag"), QVariant()},
         {QStringLiteral("titleBarDoubleClick"), QVariant()},
          {QStringLiteral("hide"), QVariant()}, {QStringLiteral("show"), QVariant()},
                                                 {QStringLiteral("quit"), QVariant()},
                                                  {QStringLiteral("setUpdateMenu"), QStringLiteral("업데이트 확인…")},
                                                   {QStringLiteral("printText"), QStringLiteral("복구 키\nABCD")},
                                                  };
    // Has to stop the test on a mismatch, because the loop below indexes both lists with the same
    // counter.
    ASSERT_EQ(runner.calls.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].first.toStdString());
        EXPECT_EQ(runner.calls[i].first, expected[i].first);
        // Nullness is compared separately because a null QVariant and an empty text both turn into
        // an empty string.
        EXPECT_EQ(runner.calls[i].second.isNull(), expected[i].second.isNull());
        if (!expected[i].second.isNull()) {
            EXPECT_EQ(runner.calls[i].second.toString(), expected[i].second.toString());
        }
    }
}

TEST(RunnerWindowControls, PrintTextCountsAnAbsentAnswerAsNotPrinted)
{
    BinaryMessenger messenger;
    FakeRunnerWindow runner(&messenger);
    RunnerWindowControls controls(&messenger);
    // An absent answer and a plain false have the same outcome, so only a runner that says true
    // counts as having printed.
    runner.reply = QVariant();
    EXPECT_FALSE(test::await(controls.printText(QStringLiteral("x"))));
    runner.reply = false;
    EXPECT_FALSE(test::await(controls.printText(QStringLiteral("x"))));
}

TEST(RunnerWindowControls, RunnerFailuresAndAMissingRunnerReachTheCaller)
{
    BinaryMessenger messenger;
    RunnerWindowControls controls(&messenger);
    // Written as try and catch because the kind of the error matters, not just that one is thrown:
    // a missing runner and a failing one must stay distinguishable.
    try {
        test::await(controls.hide());
        ADD_FAILURE() << "no runner end, yet hide succeeded";
    } catch (const ChannelError &e) {
        EXPECT_EQ(e.kind(), ChannelError::Kind::missingEnd);
    }
    // Joins the messenger after the controls have already failed once; the next call finds it, so
    // the earlier failure is not remembered.
    FakeRunnerWindow runner(&messenger);
    runner.fail = true;
    try {
        test::await(controls.printText(QStringLiteral("x")));
        ADD_FAILURE() << "the runner failed, yet printText succeeded";
    } catch (const ChannelError &e) {
        EXPECT_EQ(e.kind(), ChannelError::Kind::platform);
        EXPECT_EQ(e.code(), QStringLiteral("boom"));
    }
}

// The choice is made anew for each request: the same controls quit on the first one and, once a
// listener is connected, only signal on the second.
TEST(RunnerWindowControls, CloseRequestGoesToTheListenerOrElseQuits)
{
    BinaryMessenger messenger;
    FakeRunnerWindow runner(&messenger);
    RunnerWindowControls controls(&messenger);

    // Nobody listens yet (sign-in screens): the request must not be lost, so the app quits.
    QVariant answer = test::await(runner.channel.invokeMethod(QStringLiteral("closeRequested")));
    EXPECT_TRUE(answer.isNull());
    ASSERT_EQ(runner.calls.size(), 1);
    EXPECT_EQ(runner.calls[0].first, QStringLiteral("quit"));

    int closeRequests = 0;
    QObject guard;
    // The guard is the context object of the connection, so the listener is disconnected when the
    // guard is destroyed.
    QObject::connect(&controls, &WindowControls::closeRequests, &guard, [&closeRequests] { ++closeRequests; });
    test::await(runner.channel.invokeMethod(QStringLiteral("closeRequested")));
    EXPECT_EQ(closeRequests, 1);
    // The single call is the "quit" from the first request, and the second request has added none.
    EXPECT_EQ(runner.calls.size(), 1) << "a listened close request must not quit";
}

TEST(RunnerWindowControls, UpdateRequestsReachListenersAndUnknownCallsChangeNothing)
{
    BinaryMessenger messenger;
    FakeRunnerWindow runner(&messenger);
    RunnerWindowControls controls(&messenger);

    // Without a listener the request is dropped (and nothing quits).
    test::await(runner.channel.invokeMethod(QStringLiteral("checkForUpdates")));
    int updates = 0;
    QObject::connect(&controls, &WindowControls::updateRequests, [&updates] { ++updates; });
    test::await(runner.channel.invokeMethod(QStringLiteral("checkForUpdates")));
    // The request sent before the connection is not kept for later, so the count is 1 and not 2.
    EXPECT_EQ(updates, 1);

    const QVariant answer = test::await(runner.channel.invokeMethod(QStringLiteral("somethingNew"), 42));
    EXPECT_TRUE(answer.isNull());
    EXPECT_EQ(updates, 1);
    // Covers all three requests in this test: neither the dropped update request nor the unknown
    // method sent anything back to the runner.
    EXPECT_TRUE(runner.calls.isEmpty());
}

} // namespace
} // namespace vt
