#pragma once

#include <QString>

namespace vt {

// Where the runner listens for MCP helpers: "<home>/.local/share/velmar-term/run/mcp.sock", <home>
// being HOME when it is set and absolute, else the user database's home folder. No XDG variable is
// read: MCP clients start the helper with a reduced environment, and runner and helper must agree.
// Compiled into the helper as well (Qt Core only).
QString mcpSocketPath();

} // namespace vt
