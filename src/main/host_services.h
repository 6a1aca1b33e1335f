#pragma once

#include <memory>

namespace vt {

struct Foundation;
struct SyncServices;
class HostBook;
class OpenSshKeyTool;
class SshConfigFiles;
class SocketSshAgent;

// The hosts area: the host book over item sync and the SSH key tool (the secret book is an area of
// its own). Built in the order of the start-up steps; owns its services; UI thread only.
struct HostServices {
    HostServices(Foundation &foundation, SyncServices &sync);
    ~HostServices();
    HostServices(const HostServices &) = delete;
    HostServices &operator=(const HostServices &) = delete;

    // The host book over item sync.
    void buildBooks();
    void buildKeyTool();
    // ~/.ssh/config for the host book's import.
    void buildSshConfig();
    // The desktop session's ssh-agent, for logins with an encrypted key.
    void buildSshAgent();

    Foundation &foundation;
    SyncServices &sync;
    std::unique_ptr<HostBook> hosts;
    std::unique_ptr<OpenSshKeyTool> keyTool;
    std::unique_ptr<SshConfigFiles> sshConfig;
    std::unique_ptr<SocketSshAgent> sshAgent;
};

} // namespace vt
