#pragma once
// The steps every tool that works in a terminal session shares: which sessions an agent may name,
// the session a file or command tool works in, waiting on a session, and the input gate.

#include "app/mcp/mcp_tools.h"
#include "domain/ports/ai_sessions.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vt::mcp {

using SessionHandle = std::shared_ptr<AiSessionHandle>;

// The sessions the agent opened or may see, in the bridge's order; empty without sessions.
std::vector<SessionHandle> mine(const McpTools &tools, const QString &aiId);
// The agent's session named by the required "session_id", or null.
SessionHandle findSession(const McpTools &tools, const QString &aiId, const Json &arguments);
// The open session the agent opened on `hostId` that a file or command tool works in: the one
// named by the optional "session_id", else the first where the agent holds input, else the first.
SessionHandle sessionOn(const McpTools &tools, const QString &aiId, const QString &hostId, const Json &arguments);

// "local" for a pane on this machine.
QString hostKeyOf(const AiSessionHandle &handle);
Target targetOf(const AiSessionHandle &handle);
std::optional<WorkMode> modeOf(const McpTools &tools, const QString &aiId, const AiSessionHandle &handle);
// The session ended on a closed SSH port and a port request for it waits for the person.
bool portWaiting(const McpTools &tools, const AiSessionHandle &handle);
AiSessionState stateOf(const McpTools &tools, const AiSessionHandle &handle);
std::optional<QString> waitingForOf(const McpTools &tools, const AiSessionHandle &handle);

// Waits until `condition` holds, testing it on every change of the session and every 200 ms;
// gives up silently after `limit`.
QCoro::Task<> until(SessionHandle handle, std::function<bool()> condition, std::chrono::milliseconds limit);

// None when the agent may type into the session now, else the answer to give: the session is
// missing, refused by the permission rules, waits for the person, or is closed.
QCoro::Task<std::optional<Json>> inputGate(const McpTools &tools, QString aiId, SessionHandle handle, AiState state);

} // namespace vt::mcp
