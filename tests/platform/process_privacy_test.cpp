#include "platform/process/process_privacy.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vt {
namespace {

TEST(ProcessPrivacy, TheProcessIsNoLongerDumpableAndProgramsItStartsAre)
{
    // In a child of its own, so this test program stays as it was.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::prctl(PR_GET_DUMPABLE) != 1 || !keepProcessMemoryPrivate() || ::prctl(PR_GET_DUMPABLE) != 0)
            ::_exit(1);
        // A program started afterwards is dumpable again: it exits 0 when it is.
        ::execl("/bin/sh", "sh", "-c",
                "exec python3 -c 'import ctypes,sys; sys.exit(ctypes.CDLL(None).prctl(3,0,0,0,0) != 1)'",
                static_cast<char *>(nullptr));
        ::_exit(2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace vt
