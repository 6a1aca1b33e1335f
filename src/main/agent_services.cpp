/*
 * Assembles the services through which AI clients reach the app: a work board and its stop
 * control, then a hub over a transport and a pairing store, then the tools the hub is given. The
 * steps share state through members, so the board must exist before the stop control, and the hub
 * before the tools. Callbacks handed in are moved on to the services.
 */
#include "main/agent_services.h"

#include "app/agents/ai_stop.h"
#include "app/agents/work_board.h"
#include "app/mcp/mcp_hub.h"
#include "app/mcp/mcp_tools.h"
#include "app/mcp/remote_files.h"
#include "app/mcp/session_tools.h"
#include "app/terminal/workspace_ai_sessions.h"
#include "data/local/io_local_files.h"
#include "data/local/sql_paired_ai_store.h"
#include "features/ai/pairing_dialog.h"
#include "main/foundation.h"
#include "platform/runner/runner_mcp_transport.h"

namespace vt {

AgentServices::AgentServices(Foundation &foundation)
    : foundation(foundation)
{
}

AgentServices::~AgentServices() = default;

void AgentServices::buildWorkBoard(std::function<int()> defaultMinutes)
{
    work = std::make_unique<WorkBoard>(foundation.clock, std::move(defaultMinutes));
    foundation.trace.built(QStringLiteral("WorkBoard"));
}

void AgentServices::buildStop()
{
    // Dereferences the work board, so buildWorkBoard() has to run first.
    stop = std::make_unique<AiStop>(*work);
    foundation.trace.built(QStringLiteral("AiStop"));
}

void AgentServices::buildHub(std::function<McpHubState()> state, RootNavigatorKey &navigator)
{
    BuildTrace &trace = foundation.trace;
    transport = std::make_unique<RunnerMcpTransport>(foundation.messenger);
    trace.built(QStringLiteral("RunnerMcpTransport"));
    pairings = std::make_unique<SqlPairedAiStore>(*foundation.database);
    trace.built(QStringLiteral("SqlPairedAiStore"));
    hub = std::make_unique<McpHub>(*transport, *pairings, std::move(state));
    hub->clock = &foundation.clock;
    trace.built(QStringLiteral("McpHub"));
    pairingPrompt = std::make_unique<DialogPairingPrompt>(navigator);
    // The hub gets a plain pointer while `pairingPrompt` keeps ownership, so the prompt must stay
    // alive as long as the hub may use it.
    hub->prompt = pairingPrompt.get();
    trace.built(QStringLiteral("DialogPairingPrompt"));
}

void AgentServices::buildTools(HostBook &hosts, WorkspaceAiSessions &sessions, std::function<ServerGrade()> localGrade,
                               std::function<QString()> rules, std::function<int()> workDefaultMinutes)
{
    // `hosts` and `sessions` go in as addresses and stay owned by the caller. The board is passed
    // with get(), so a skipped buildWorkBoard() would hand over null here instead of failing at
    // this line.
    tools = std::make_unique<McpTools>(&hosts, &sessions, work.get(), std::move(localGrade), std::move(rules),
                                       std::move(workDefaultMinutes));
    tools->parts.clock = &foundation.clock;
    mcp::addHostCloudTools(*tools);
    mcp::registerFileTools(*tools);
    mcp::registerSecretTools(*tools);
    mcp::addSessionTools(*tools);
    mcp::registerWorkTools(*tools);
    mcp::registerDeployTools(*tools);
    foundation.trace.built(QStringLiteral("McpTools"));
    localFiles = std::make_unique<IoLocalFiles>();
    foundation.trace.built(QStringLiteral("IoLocalFiles"));
    // Set last, so the hub has no pointer to these tools until each group above has been
    // registered.
    hub->tools = tools.get();
}

} // namespace vt
