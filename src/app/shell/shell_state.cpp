/*
 * Stores the shell's shared state and emits `changed()` only after the new values are in place, so
 * a slot can read them at once.
 */
#include "app/shell/shell_state.h"

namespace vt {

void ShellState::setWork(int active, std::optional<int> minutes, int waiting)
{
    // The three values are compared and stored together, so one update gives one signal and no
    // slot sees a half-made mix.
    if (active == m_workActive && minutes == m_workMinutesLeft && waiting == m_waiting)
        return;
    m_workActive = active;
    m_workMinutesLeft = minutes;
    m_waiting = waiting;
    Q_EMIT changed();
}

void ShellState::setConnectedAi(const QStringList &names)
{
    if (names == m_connectedAis)
        return;
    m_connectedAis = names;
    Q_EMIT changed();
}

void ShellState::openAiPanel()
{
    if (m_aiPanelOpen)
        return;
    m_aiPanelOpen = true;
    Q_EMIT changed();
}

void ShellState::toggleAiPanel()
{
    m_aiPanelOpen = !m_aiPanelOpen;
    Q_EMIT changed();
}

void ShellState::toggleSide()
{
    m_sideHidden = !m_sideHidden;
    Q_EMIT changed();
}

void ShellState::requestHostPicker()
{
    m_hostPickerRequested = true;
    Q_EMIT changed();
}

bool ShellState::takeHostPicker()
{
    // Read before it is cleared, so a request is handed out once; the next call gives false until
    // `requestHostPicker` runs again.
    const bool requested = m_hostPickerRequested;
    m_hostPickerRequested = false;
    return requested;
}

} // namespace vt
