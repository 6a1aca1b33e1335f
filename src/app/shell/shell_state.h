#pragma once

#include <QObject>
#include <QStringList>

#include <optional>

namespace vt {

// The shell's shared UI state: the agents and work that the frame shows at a glance, whether the
// side navigation and the AI panel are open, and a pending request to open the host picker.
// Every change notifies once through `changed()`; nothing is stored across starts.
// Built once by start-up and provided to every screen; lives for the process. UI thread only.
class ShellState : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Number of connected, paired agents: always the length of `connectedAis`.
    int aiCount() const { return int(m_connectedAis.size()); }
    const QStringList &connectedAis() const { return m_connectedAis; }
    int workActive() const { return m_workActive; }
    // Whole minutes left of the active work that ends first; none while no work is active.
    std::optional<int> workMinutesLeft() const { return m_workMinutesLeft; }
    // Requests of every kind that wait for a person.
    int waiting() const { return m_waiting; }
    bool hostPickerRequested() const { return m_hostPickerRequested; }
    bool sideHidden() const { return m_sideHidden; }
    bool aiPanelOpen() const { return m_aiPanelOpen; }

    // Nothing when all three equal what is stored.
    void setWork(int active, std::optional<int> minutes, int waiting);
    // Nothing when `names` equals the stored list element by element (order counts).
    void setConnectedAi(const QStringList &names);
    // Nothing when the panel is already open.
    void openAiPanel();
    void toggleAiPanel();
    void toggleSide();
    // Notifies also when a request is already pending.
    void requestHostPicker();
    // The pending request, cleared; never notifies.
    bool takeHostPicker();

Q_SIGNALS:
    void changed();

private:
    QStringList m_connectedAis;
    int m_workActive = 0;
    std::optional<int> m_workMinutesLeft;
    int m_waiting = 0;
    bool m_hostPickerRequested = false;
    bool m_sideHidden = false;
    bool m_aiPanelOpen = true;
};

} // namespace vt
