#include "platform/process/short_time_slices.h"

#include <cstdint>

#ifdef __linux__
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace vt {

namespace {

#ifdef __linux__
// The kernel's `struct sched_attr` (its first version); the C library has neither it nor a call.
struct SchedAttr {
    uint32_t size;
    uint32_t policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime; // for the normal policy: the slice asked for, in nanoseconds
    uint64_t deadline;
    uint64_t period;
    uint32_t utilMin;
    uint32_t utilMax;
};

// The shortest slice the kernel takes.
constexpr uint64_t sliceNs = 100'000;
#endif

} // namespace

bool preferShortTimeSlices()
{
#ifdef __linux__
    SchedAttr attr{};
    if (syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0 || attr.policy != SCHED_OTHER)
        return false;
    // The rest as it was: the policy, the nice value a person may have given the app.
    attr.size = sizeof attr;
    attr.flags = 0;
    attr.runtime = sliceNs;
    if (syscall(SYS_sched_setattr, 0, &attr, 0) != 0)
        return false;
    // A kernel before custom slices takes the call and ignores the slice.
    SchedAttr now{};
    return syscall(SYS_sched_getattr, 0, &now, sizeof now, 0) == 0 && now.runtime == sliceNs;
#else
    return false;
#endif
}

} // namespace vt
