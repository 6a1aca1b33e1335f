/*
 * Feeds a stream before and after listen and checks that values arrive later, from the event loop,
 * in the order added.
 */
#include "domain/async/single_subscription_stream.h"

#include "support/async.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

TEST(SingleSubscriptionStream, DeliversFromTheEventLoopInOrderAndSurvivesAFailingListener)
{
    SingleSubscriptionStream<int> stream;
    stream.add(1);
    stream.add(2);
    QList<int> seen;
    QObject context;
    stream.listen(&context, [&seen](const int &v) {
        seen << v;
        // Only the first value makes the listener throw; 2 and 3 must still arrive, so one failure
        // does not end the subscription.
        if (v == 1)
            throw std::runtime_error("listener failed");
    });
    EXPECT_TRUE(seen.isEmpty()) << "nothing is delivered inside listen";
    stream.add(3);
    EXPECT_TRUE(seen.isEmpty()) << "nothing is delivered inside add";
    ASSERT_TRUE(test::spinUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen, (QList<int>{1, 2, 3}));
}

} // namespace
} // namespace vt
