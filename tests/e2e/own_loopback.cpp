#include "e2e/own_loopback.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace vt::e2e {
namespace own_loopback {

bool bringUpLoopback()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags |= IFF_UP | IFF_RUNNING;
        up = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    ::close(fd);
    return up;
}

// Before main, while the process has a single thread: with the right to (root), the whole test
// program and everything it starts get a network of their own with only a loopback, so the
// build's fixed account-service port is free whatever else runs on the machine.
const bool ownNetwork = [] {
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNET) != 0)
        return false;
    return bringUpLoopback();
}();

} // namespace own_loopback

bool onOwnLoopback()
{
    return own_loopback::ownNetwork;
}

} // namespace vt::e2e
