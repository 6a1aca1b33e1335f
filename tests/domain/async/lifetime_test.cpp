#include "domain/async/lifetime.h"

#include <gtest/gtest.h>

#include <optional>

namespace vt {
namespace {

TEST(Lifetime, ATokenIsCurrentUntilARestartAndAliveUntilTheEnd)
{
    std::optional<Lifetime> life(std::in_place);
    const RunToken first = life->token();
    EXPECT_TRUE(first);
    EXPECT_TRUE(first.alive());

    const RunToken second = life->restart();
    EXPECT_FALSE(first); // stale: a stop or a newer start came
    EXPECT_TRUE(first.alive());
    EXPECT_TRUE(second);
    EXPECT_TRUE(life->token()); // taken again within the same run

    life.reset(); // the owner's destructor
    EXPECT_FALSE(second);
    EXPECT_FALSE(second.alive());
    EXPECT_FALSE(first.alive());

    EXPECT_FALSE(RunToken());
    EXPECT_FALSE(RunToken().alive());
}

} // namespace
} // namespace vt
