/*
 * Checks the building blocks for running coroutines one after another or unawaited. SerialChain
 * starts a step only once the one before it has ended, hands each result or exception to that
 * step's own caller, and may be destroyed while steps are pending. Completer wakes several waiters
 * from one outcome, and detach and guarded keep an exception from escaping where nobody awaits.
 * Gates hold steps open, so the order of events is fixed by the test and not by timing.
 */
#include "domain/async/serial_chain.h"

#include "domain/async/completer.h"
#include "domain/async/detached.h"
#include "support/async.h"

#include <QStringList>
#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

namespace vt {
namespace {

Q_LOGGING_CATEGORY(lcTest, "test.async")

TEST(SerialChain, RunsStepsInOrderAndAFailureStaysWithItsCaller)
{
    SerialChain chain;
    QStringList log;
    auto gate = std::make_shared<Completer<void>>();

    // This lambda is itself a coroutine and reads `log` and `gate` through its closure after
    // resuming, so the chain has to keep the closure until the step ends.
    auto first = chain.run<int>([&log, gate]() -> QCoro::Task<int> {
        log << QStringLiteral("first start");
        co_await gate->wait();
        log << QStringLiteral("first end");
        throw std::runtime_error("first failed");
    });
    auto second = chain.run<int>([&log]() -> QCoro::Task<int> {
        log << QStringLiteral("second");
        co_return 2;
    });
    EXPECT_TRUE(chain.isBusy());
    test::drainEvents();
    // The first step is parked at the gate, so the second must not have begun even after the event
    // loop ran.
    EXPECT_EQ(log, QStringList{QStringLiteral("first start")});

    gate->complete();
    // The failure goes to the first caller alone; the second step still runs and yields 2.
    EXPECT_THROW(test::await(std::move(first)), std::runtime_error);
    EXPECT_EQ(test::await(std::move(second)), 2);
    // The chain counts as idle only after the failed step and its successor are both done.
    test::await(chain.idle());
    EXPECT_FALSE(chain.isBusy());
    EXPECT_EQ(log, (QStringList{QStringLiteral("first start"), QStringLiteral("first end"), QStringLiteral("second")}));
}

QCoro::Task<int> gatedValue(std::shared_ptr<Completer<void>> gate, int value)
{
    auto waiting = gate->wait();
    co_await waiting;
    co_return value;
}

// Owners keep a chain as a member and may go first (a sign-in trail torn down mid-write): the step
// that is running and the one waiting its turn still finish, and touch nothing of the chain.
TEST(SerialChain, StepsRunToTheirEndAfterTheChainIsGone)
{
    auto chain = std::make_unique<SerialChain>();
    auto gate = std::make_shared<Completer<void>>();
    // A plain lambda that calls a coroutine: the gate and the value are copied into the frame of
    // gatedValue, so a running step does not read the closure.
    auto first = chain->run<int>([gate] { return gatedValue(gate, 1); });
    auto second = chain->run<int>([gate] { return gatedValue(gate, 2); });
    test::drainEvents();
    // At this point the first step waits at the gate and the second has not had its turn.
    chain.reset();
    gate->complete();
    EXPECT_EQ(test::await(std::move(first)), 1);
    EXPECT_EQ(test::await(std::move(second)), 2);
}

TEST(Completer, WakesEveryWaiterWithTheValueOrTheFailure)
{
    Completer<int> c;
    // Both waits begin before the outcome is set, so a single complete has to resume the two of
    // them.
    auto a = c.wait();
    auto b = c.wait();
    c.complete(7);
    EXPECT_EQ(test::await(std::move(a)), 7);
    EXPECT_EQ(test::await(std::move(b)), 7);

    Completer<void> f;
    auto w = f.wait();
    f.fail(std::make_exception_ptr(std::invalid_argument("no")));
    EXPECT_THROW(test::await(std::move(w)), std::invalid_argument);
}

TEST(Detached, AnExceptionFromAnUnawaitedTaskIsLoggedNotFatal)
{
    bool ran = false;
    // The flag is passed as an argument because the temporary closure dies with this statement,
    // while the coroutine is still asleep. Parameters live in the coroutine frame; a capture would
    // dangle.
    detach(
        [](bool *ran) -> QCoro::Task<> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            *ran = true;
            throw std::runtime_error("boom");
        }(&ran),
        lcTest(), QStringLiteral("실패: "));
    EXPECT_TRUE(test::spinUntil([&] { return ran; }));
    test::drainEvents();

    // The wrapper must catch what the callable throws, as an exception leaving a slot would
    // otherwise run into Qt's event dispatch.
    auto slot = guarded(lcTest(), QStringLiteral("실패: "), [](int) { throw std::runtime_error("slot"); });
    EXPECT_NO_THROW(slot(1));
}

} // namespace
} // namespace vt
