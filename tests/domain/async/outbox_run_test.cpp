// Settling an upload pass and ending a stop: nothing of a run that has ended is touched.
#include "domain/async/outbox_run.h"

#include "domain/async/completer.h"
#include "domain/async/upload_retry.h"
#include "support/async.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vt::outbox_run_test {

// Passed to settleUploadPass for its failure line, since a failing pass is settled there and its
// exception does not reach the test.
Q_LOGGING_CATEGORY(lcOutboxTest, "test.outbox")

QCoro::Task<> gatedStep(std::shared_ptr<Completer<void>> gate, bool fails)
{
    // The gate arrives by value, so the suspended coroutine holds its own share of it and the
    // caller may let go of theirs.
    auto waiting = gate->wait();
    co_await waiting;
    if (fails)
        throw std::runtime_error("offline");
}

TEST(OutboxRun, APassSettlesTheBackOffOnlyWhileItsRunLasts)
{
    // Every row starts with a back-off already running, so a reset shows as delay 0 with nothing
    // scheduled, and an ignored outcome shows as both left as they were.
    const struct {
        const char *what;
        bool fails;
        bool restarted;
        bool reset;    // the back-off series starts again
        int scheduled; // calls of `again`
    } cases[] = {
        {"went up", false, false, true, 0},
        {"failed", true, false, false, 1},
        {"went up after a restart", false, true, false, 0},
        {"failed after a restart", true, true, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeClock clock;
        UploadRetry retry(clock);
        // Arms the series once, so the delay read on the next line is the value that rows without
        // a reset must still show.
        retry.schedule([] {});
        const auto backoff = retry.backoff();
        Lifetime life;
        auto gate = std::make_shared<Completer<void>>();
        int again = 0;
        // The token is taken here, before any restart; in the restarted rows it is stale by the
        // time the pass ends.
        auto settling = settleUploadPass(life.token(), gatedStep(gate, c.fails), retry, lcOutboxTest(),
                                         QStringLiteral("failed: "), [&again] { ++again; });
        if (c.restarted)
            life.restart();
        // Opening the gate only now puts the restart between the start of the pass and its
        // outcome.
        gate->complete();
        test::await(std::move(settling));
        // A failure in a live run leaves the delay to whoever handles `again`: the second row
        // counts one call while the back-off itself stays unchanged.
        EXPECT_EQ(retry.backoff(), c.reset ? std::chrono::milliseconds(0) : backoff);
        EXPECT_EQ(retry.isScheduled(), !c.reset);
        EXPECT_EQ(again, c.scheduled);
    }
}

struct GatedStore {
    std::shared_ptr<Completer<void>> gate = std::make_shared<Completer<void>>();
    bool fails = false;
    QStringList cleared;

    // Not a coroutine itself: the id is noted at the call, so `cleared` is filled even when the
    // returned task later fails.
    QCoro::Task<> clear(QString accountId)
    {
        cleared << accountId;
        return gatedStep(gate, fails);
    }
};

TEST(OutboxRun, AStopTellsListenersWhateverTheClearingDidUnlessTheOwnerIsGone)
{
    const struct {
        const char *what;
        bool forget;
        bool fails;
        bool ownerGone;
        int told;
    } cases[] = {
        {"keeps the rows", false, false, false, 1},
        {"forgets", true, false, false, 1},
        {"forgetting fails", true, true, false, 1},
        {"owner gone while forgetting", true, false, true, 0},
        {"owner gone and forgetting fails", true, true, true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto life = std::make_unique<Lifetime>();
        GatedStore store;
        store.fails = c.fails;
        int told = 0;
        // An empty optional means the rows are kept, so clear is not called and the gate plays no
        // part in that row.
        auto ending = forgetThenTell(life->token(), store,
                                     c.forget ? std::optional<QString>(QStringLiteral("acc-1")) : std::nullopt,
                                     [&told] { ++told; });
        // In the forgetting rows the clearing is still suspended at the gate, so the owner goes in
        // the middle of it.
        if (c.ownerGone)
            life.reset();
        store.gate->complete();
        // The clearing's exception reaches the awaiter with or without the owner. While the owner
        // lives the listener is told as well, so a failure must not skip that call.
        if (c.fails)
            EXPECT_THROW(test::await(std::move(ending)), std::runtime_error);
        else
            test::await(std::move(ending));
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(store.cleared, c.forget ? QStringList{QStringLiteral("acc-1")} : QStringList{});
    }
}

} // namespace vt::outbox_run_test
