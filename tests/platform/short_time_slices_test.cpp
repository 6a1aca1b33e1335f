#include "platform/process/short_time_slices.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <thread>

namespace vt {
namespace {

// The kernel's `struct sched_attr`, first version.
struct Attr {
    uint32_t size, policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime, deadline, period;
    uint32_t utilMin, utilMax;
};

// On a thread of its own, niced as a person may nice the app: the slice is asked for (where the
// kernel has them) and the policy and nice value stay.
TEST(ShortTimeSlices, TheThreadKeepsItsPolicyAndNiceValue)
{
    bool shortened = false;
    Attr after{};
    int niceAfter = 0;
    std::thread([&] {
        ASSERT_EQ(::setpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)), 5), 0);
        shortened = preferShortTimeSlices();
        ASSERT_EQ(::syscall(SYS_sched_getattr, 0, &after, sizeof after, 0), 0);
        niceAfter = ::getpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)));
    }).join();
    EXPECT_EQ(after.policy, uint32_t(SCHED_OTHER));
    EXPECT_EQ(niceAfter, 5);
    if (shortened)
        EXPECT_EQ(after.runtime, 100'000u);
    else
        RecordProperty("short slices", "not on this kernel");
}

} // namespace
} // namespace vt
