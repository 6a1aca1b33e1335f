#pragma once

#include "app/shell/app_menu.h"

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace vt {

// The outline icons of the app frame, drawn by code on a 24-unit grid so they stay crisp at any
// size and take any colour.
enum class ShellIcon {
    dashboard,
    terminal,
    hosts,
    cloud,
    agent, // marks AI agents wherever they show (side navigation, top bar, rail, panel)
    logs,
    settings,
    sidePanel, // the side navigation toggle
    check,
    plus,
    warning,  // a triangle with an exclamation mark
    download, // save to a file
    printer,
    copy,
    file, // a page with a folded corner
    search,
    sync,    // two arrows round a circle
    syncOff, // a cloud struck through
    globe,   // published previews
    timer,   // work mode
    close,
    keyboard,
    person,
    lock,    // secrets
    history, // a clock face with an arrow turning back
    trash,
    more,      // three dots in a row
    eye,       // shown
    eyeOff,    // hidden
    clipboard, // paste
    key,
};

void paintShellIcon(QPainter &painter, ShellIcon icon, const QRectF &box, const QColor &color);

// The icon as a QIcon (black on transparent; controls tint it), for controls that take one.
QIcon shellIcon(ShellIcon icon);

// The icon each place of the side navigation carries.
ShellIcon iconOf(AppMenu menu);

} // namespace vt
