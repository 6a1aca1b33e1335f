/*
 * Checks that several asks made before the event loop runs end in one run, that `cancel` drops a
 * queued run but not later asks, and that a queued run is dropped with its owner.
 */
#include "ui/kit/coalesced_call.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace vt {
namespace {

TEST(CoalescedCall, RunsOnceCancelsAndDiesWithItsOwner)
{
    int runs = 0;
    {
        QObject owner;
        CoalescedCall call(&owner, [&runs] { ++runs; });
        call.schedule();
        call.schedule();
        call.schedule();
        EXPECT_EQ(runs, 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(runs, 1);

        // A direct run cancels the queued one; a later ask queues again.
        call.schedule();
        call.cancel();
        QCoreApplication::processEvents();
        EXPECT_EQ(runs, 1);
        call.schedule();
        QCoreApplication::processEvents();
        EXPECT_EQ(runs, 2);
    }
    auto owner = std::make_unique<QObject>();
    CoalescedCall call(owner.get(), [&runs] { ++runs; });
    call.schedule();
    // `call` itself is still alive here, so a run that survived the owner would raise `runs` to 3.
    owner.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 2);
}

} // namespace
} // namespace vt
