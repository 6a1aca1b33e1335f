#include "app/standins/terminal_workspace.h"

#include <algorithm>

namespace vt {

TerminalWorkspace::TerminalWorkspace(AppSettings &settings, SqlTabLayoutStore &layouts, QObject *parent)
    : NotifyingService(parent)
    , m_settings(settings)
    , m_layouts(layouts)
{
}

QCoro::Task<> TerminalWorkspace::restore()
{
    // No tabs to bring back until the workspace keeps them.
    Q_EMIT changed();
    co_return;
}

QCoro::Task<> TerminalWorkspace::disconnectAll()
{
    ++m_disconnectAllCalls;
    for (TerminalPane &pane : m_panes)
        pane.session.reset();
    Q_EMIT changed();
    co_return;
}

QCoro::Task<> TerminalWorkspace::connect(const QString &)
{
    co_return;
}

int TerminalWorkspace::runningSessionCount() const
{
    return int(std::count_if(m_panes.begin(), m_panes.end(), [](const TerminalPane &pane) {
        return pane.session && pane.session->state != SessionState::ended;
    }));
}

void WorkspaceAiSessions::grantInput(const QString &agentId, const QStringList &hostIds)
{
    // No pane of an agent exists yet to give input on.
    m_lastGrant = QStringList{agentId} + hostIds;
}

} // namespace vt
