#pragma once

#include <memory>

namespace vt {

struct Foundation;
struct SyncServices;
class HostBook;
class OpenSshKeyTool;

// The hosts area: the host book over the item sync and the key tool. Built at its start-up step;
// fixtures call the same step. Owns its services; UI thread only.
struct HostServices {
    HostServices(Foundation &foundation, SyncServices &sync);
    ~HostServices();
    HostServices(const HostServices &) = delete;
    HostServices &operator=(const HostServices &) = delete;

    // The host book over the item sync (needs the item sync built).
    void buildHostBook();

    Foundation &foundation;
    SyncServices &sync;
    // A constant without state: exists from the start and is never traced as built.
    const std::unique_ptr<OpenSshKeyTool> keyTool;
    std::unique_ptr<HostBook> book;
};

} // namespace vt
