/*
 * Raises a desktop alert when a terminal bell rings; the window is looked up at each bell, as
 * `host` may have been reparented since.
 */
#include "features/terminal/bell_attention.h"

#include "app/terminal/terminal_workspace.h"

#include <QApplication>
#include <QWidget>

namespace vt {

void drawAttentionOnBells(TerminalWorkspace &workspace, QWidget *host)
{
    QObject::connect(&workspace, &TerminalWorkspace::rang, host, [host] {
        QWidget *top = host->window();
        if (top->isVisible() && !top->isActiveWindow())
            QApplication::alert(top);
    });
}

} // namespace vt
