/*
 * Passes an agent's input grant to the workspace and remembers what it asked for.
 */
#include "app/standins/terminal_workspace.h"

namespace vt {

void WorkspaceAiSessions::grantInput(const QString &agentId, const QStringList &hostIds)
{
    m_lastGrant = QStringList{agentId} + hostIds;
    m_workspace.grantInput(agentId, hostIds);
}

} // namespace vt
