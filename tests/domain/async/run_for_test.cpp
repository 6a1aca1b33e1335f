/*
 * Checks how runFor ties the outcome of a coroutine to a QObject context. Each test holds a task
 * open with a Completer, lets runFor wait on it, then settles the Completer and drains the event
 * loop so that the continuation, failure handler or log line can show up. Deleting the context
 * before settling must silence all of these while the task itself still finishes. Log lines are
 * read through a LogCapture, which has to exist before the failure happens.
 */
#include "domain/async/completer.h"
#include "domain/async/detached.h"
#include "support/async.h"
#include "support/log_capture.h"

#include <QLoggingCategory>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace vt {
namespace {

Q_LOGGING_CATEGORY(lcRunFor, "test.runfor")

// A service task that ends when the test says so; `ended` shows that it ran to its end.
QCoro::Task<int> serviceTask(std::shared_ptr<Completer<int>> answer, bool *ended)
{
    // The parameter holds a share of the Completer for as long as the coroutine frame lives, so
    // the test may drop its own.
    QCoro::Task<int> waiting = answer->wait();
    // A failed answer is rethrown here, so the lines below are skipped and `ended` stays false.
    const int value = co_await waiting;
    *ended = true;
    co_return value;
}

TEST(RunFor, TheContinuationRunsOnlyWhileTheContextLives)
{
    // The flags choose what happens to the context, the task and the continuation; the two lists
    // are the exact continuation calls and log lines expected.
    struct Case {
        const char *name;
        bool contextGone; // the widget is deleted before the task ends
        bool fails;
        bool thenThrows;
        QStringList thens;
        QStringList logs;
    };
    // A failing task and a throwing continuation end in the same kind of line, prefix plus what().
    // With the widget gone, neither list may gain an entry.
    const Case cases[] = {
        {"value, widget alive", false, false, false, {QStringLiteral("then 7")}, {}},
         {"failure, widget alive: logged with the prefix", false, true, false, {}, {QStringLiteral("열기 실패: boom")}},
          {"throwing continuation: logged like a failure",
           false,
           false,
           true,
           {QStringLiteral("then 7")}, {QStringLiteral("열기 실패: then failed")}},
           {"value, widget gone: no continuation", true, false, false, {}, {}},
           {"failure, widget gone: nothing logged", true, true, false, {}, {}},
          };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto widget = std::make_unique<QWidget>();
        auto answer = std::make_shared<Completer<int>>();
        // The task writes through a pointer to this local, so it has to finish inside the loop
        // body; the second drain sees to that.
        bool ended = false;
        QStringList thens;
        test::LogCapture capture;

        runFor(
            widget.get(), serviceTask(answer, &ended),
            [&thens, throws = c.thenThrows](int value) {
                // Recorded before the throw, so the throwing row expects both the "then 7" entry
                // and its log line.
                thens.append(QStringLiteral("then %1").arg(value));
                if (throws)
                    throw std::runtime_error("then failed");
            },
            lcRunFor(), QStringLiteral("열기 실패: "));
        test::drainEvents();
        EXPECT_TRUE(thens.isEmpty()); // nothing before the task ends

        // The task is still suspended at this point, so the context disappears while runFor is
        // waiting.
        if (c.contextGone)
            widget.reset();
        if (c.fails)
            answer->fail(std::make_exception_ptr(std::runtime_error("boom")));
        else
            answer->complete(7);
        test::drainEvents();

        // False only in the failing rows, where the exception leaves serviceTask at its co_await;
        // a deleted widget makes no difference.
        EXPECT_EQ(ended, !c.fails); // the task itself always runs to its end
        EXPECT_EQ(thens, c.thens);
        EXPECT_EQ(capture.lines(), c.logs);
    }
}

TEST(RunFor, AFailureHandlerGetsTheExceptionItself)
{
    QObject context;
    auto answer = std::make_shared<Completer<int>>();
    bool ended = false;
    std::exception_ptr seen;
    // This form takes a handler in place of category and prefix. The handler gets an
    // exception_ptr, so the type survives and can be rethrown, where a log line would keep only
    // the text.
    runFor(
        &context, serviceTask(answer, &ended), [](int) { FAIL() << "no value expected"; },
        [&seen](std::exception_ptr error) { seen = error; });
    answer->fail(std::make_exception_ptr(std::invalid_argument("bad id")));
    test::drainEvents();
    // Must stop the test when nothing arrived, because rethrowing a null exception_ptr is
    // undefined.
    ASSERT_TRUE(seen);
    EXPECT_THROW(std::rethrow_exception(seen), std::invalid_argument);
}

TEST(RunFor, AVoidTaskOnlyLogsItsFailure)
{
    auto context = std::make_unique<QObject>();
    auto gate = std::make_shared<Completer<void>>();
    test::LogCapture capture;
    // A void task has no value to pass on, so this form takes no continuation, only where and how
    // to log.
    runFor(context.get(), gate->wait(), lcRunFor(), QStringLiteral("확인 실패: "));
    gate->fail(std::make_exception_ptr(std::runtime_error("offline")));
    test::drainEvents();
    EXPECT_EQ(capture.lines(), QStringList{QStringLiteral("확인 실패: offline")});

    // The same failure once the context is gone: silent.
    auto later = std::make_shared<Completer<void>>();
    // The context is still alive when runFor gets it and goes only afterwards, while the task
    // waits.
    runFor(context.get(), later->wait(), lcRunFor(), QStringLiteral("확인 실패: "));
    context.reset();
    later->fail(std::make_exception_ptr(std::runtime_error("offline")));
    test::drainEvents();
    // The capture still holds the first line, so finding exactly one line shows that the second
    // failure added none.
    EXPECT_EQ(capture.lines(), QStringList{QStringLiteral("확인 실패: offline")});
}

} // namespace
} // namespace vt
