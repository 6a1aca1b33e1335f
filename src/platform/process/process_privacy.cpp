/*
 * Clears the process's dumpable flag and reports whether the kernel agreed.
 */
#include "platform/process/process_privacy.h"

#include <sys/prctl.h>

namespace vt {

bool keepProcessMemoryPrivate()
{
    return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
}

} // namespace vt
