#pragma once

#include "app/standins/notifying_service.h"
#include "app/terminal/host_key_board.h"
#include "app/terminal/terminal_workspace.h"
#include "data/ssh/client_ssh_connector.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace vt {

class AppSettings;
class HostBook;
class LocalDatabase;
class OutputRecorder;
class RootNavigatorKey;
class WorkLogBook;

// The bridge between agents and the panes they open. Built once by start-up over the workspace.
class WorkspaceAiSessions
{
public:
    explicit WorkspaceAiSessions(TerminalWorkspace &workspace)
        : m_workspace(workspace)
    {
    }
    // Gives input to the agent on the panes it opened on those hosts that nobody holds yet.
    void grantInput(const QString &agentId, const QStringList &hostIds);
    // What the last grant asked for (agent id, then the host ids).
    const QStringList &lastGrant() const { return m_lastGrant; }

private:
    TerminalWorkspace &m_workspace;
    QStringList m_lastGrant;
};

} // namespace vt
