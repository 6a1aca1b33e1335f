#pragma once
// A menu bar whose system tray a test turns on and off; states go nowhere.

#include "domain/ports/menu_bar.h"

namespace vt::test {

class TrayMenuBar final : public MenuBar
{
public:
    explicit TrayMenuBar(bool tray = false) { setTrayAvailable(tray); }
    QCoro::Task<> update(MenuBarState) override { co_return; }
    void setTray(bool available) { setTrayAvailable(available); }
};

} // namespace vt::test
