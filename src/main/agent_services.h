#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace vt {

struct Foundation;
class WorkBoard;
class AiStop;
class RunnerMcpTransport;
class SqlPairedAiStore;
class McpHub;
struct McpHubState;
class DialogPairingPrompt;
class McpTools;
class IoLocalFiles;
class RootNavigatorKey;
class HostBook;
class WorkspaceAiSessions;
enum class ServerGrade;

// The agents area: the work board and the emergency stop, the MCP transport, the paired-agent
// store, the hub with its pairing prompt, the tools and the local files they read. Built in the
// order of the start-up steps; owns its services; UI thread only.
struct AgentServices {
    explicit AgentServices(Foundation &foundation);
    ~AgentServices();
    AgentServices(const AgentServices &) = delete;
    AgentServices &operator=(const AgentServices &) = delete;

    void buildWorkBoard(std::function<int()> defaultMinutes);
    void buildStop();
    // The transport, the store over the database, the hub with `state` and its pairing prompt
    // over `navigator`.
    void buildHub(std::function<McpHubState()> state, RootNavigatorKey &navigator);
    // The tools, built exactly once, and the local files they are given with the rest (by the caller).
    void buildTools(HostBook &hosts, WorkspaceAiSessions &sessions, std::function<ServerGrade()> localGrade,
                    std::function<QString()> rules, std::function<int()> workDefaultMinutes);

    Foundation &foundation;
    std::unique_ptr<WorkBoard> work;
    std::unique_ptr<AiStop> stop;
    std::unique_ptr<RunnerMcpTransport> transport;
    std::unique_ptr<SqlPairedAiStore> pairings;
    std::unique_ptr<McpHub> hub;
    std::unique_ptr<DialogPairingPrompt> pairingPrompt;
    std::unique_ptr<McpTools> tools;
    std::unique_ptr<IoLocalFiles> localFiles;
};

} // namespace vt
