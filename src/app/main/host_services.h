#pragma once

#include <memory>

namespace vt {

struct Foundation;
struct SyncServices;
class HostBook;
class SecretBook;
class OpenSshKeyTool;

// The hosts area: the host book and the secret book over item sync, and the SSH key tool. Built
// in the order of the start-up steps; owns its services; UI thread only.
struct HostServices {
    HostServices(Foundation &foundation, SyncServices &sync);
    ~HostServices();
    HostServices(const HostServices &) = delete;
    HostServices &operator=(const HostServices &) = delete;

    // Both books over item sync; every text the log book and the recorder keep passes the
    // secret book's mask.
    void buildBooks();
    void buildKeyTool();

    Foundation &foundation;
    SyncServices &sync;
    std::unique_ptr<HostBook> hosts;
    std::unique_ptr<SecretBook> secrets;
    std::unique_ptr<OpenSshKeyTool> keyTool;
};

} // namespace vt
