#pragma once
// The tools with which an agent opens, lists, types into, reads and closes terminal sessions.

#include "app/mcp/session_steps.h"

#include <QString>

#include <optional>

namespace vt::mcp {

// Registers open_session, list_sessions, send_input, send_keys, close_session, read_output and
// wait_output.
void addSessionTools(McpTools &tools);

// The map that describes one session to the agent.
Json sessionRow(const McpTools &tools, const QString &aiId, const AiSessionHandle &handle);
// None when the agent may read the session's output, else the answer to give.
std::optional<Json> readGate(const McpTools &tools, const QString &aiId, const AiSessionHandle *handle,
                             const AiState &state);
// "max_chars": 20000 when absent, at most 40000; below 1 is bad input.
qint64 maxChars(const Json &arguments);
// The bytes of the `send_keys` names, in order; throws bad input for an empty list or unknown names.
QString keyBytes(const QStringList &names);
// Whether the unfinished line asks for a secret ("Password:", "[sudo] password for x:", "암호:").
bool asksForSecret(const QString &line);

} // namespace vt::mcp
