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

Q_SIGNALS:
    // The id of every action the person chose (empty when the runner sent none). Never closes.
    void actions(const QString &id);
};

} // namespace vt
