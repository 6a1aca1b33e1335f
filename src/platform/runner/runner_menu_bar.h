#pragma once

#include "domain/ports/menu_bar.h"

#include <QPointer>

namespace vt {

class BinaryMessenger;
class MethodChannel;

// The app's end of the runner's menu-bar channel: sends whole states and turns the runner's
// "action" events into `actions`. Whether a system tray shows the item it asks the runner once
// ("trayAvailable") and then follows the runner's "tray" events. Where no runner draws a menu
// (no native end) updates still complete and there is no tray, so the app runs without one. Built
// once by the composition root; UI thread only.
class RunnerMenuBar : public MenuBar
{
    Q_OBJECT
public:
    explicit RunnerMenuBar(BinaryMessenger &messenger, QObject *parent = nullptr);
    ~RunnerMenuBar() override;

    QCoro::Task<> update(MenuBarState state) override;

private:
    static QCoro::Task<> askTray(QPointer<RunnerMenuBar> self);

    QPointer<MethodChannel> m_channel;
};

} // namespace vt
