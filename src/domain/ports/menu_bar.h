#pragma once

#include "domain/models/menu_bar_state.h"

#include <QObject>
#include <qcoro/qcorotask.h>

namespace vt {

// The app's item in the system menu bar (a tray item here). Implemented over the runner's menu-bar
// channel; tests use fakes. UI thread only.
class MenuBar : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Sends the whole state; completes when the runner has applied it. States apply in send order.
    virtual QCoro::Task<> update(MenuBarState state) = 0;

    // Whether the desktop shows a system tray now, where the item appears. A hidden window comes
    // back only through the tray or a new launch, so without one nothing hides it. False until
    // told otherwise.
    bool trayAvailable() const { return m_trayAvailable; }

Q_SIGNALS:
    // The id of every action the person chose (empty when the runner sent none). Never closes.
    void actions(const QString &id);
    // The system tray came or went.
    void trayAvailabilityChanged(bool available);

protected:
    void setTrayAvailable(bool available)
    {
        if (available == m_trayAvailable)
            return;
        m_trayAvailable = available;
        Q_EMIT trayAvailabilityChanged(available);
    }

private:
    bool m_trayAvailable = false;
};

} // namespace vt
