#pragma once
// The terminal's ⌘ shortcuts: one table that the terminal page and every session view bind keys
// from and the shortcuts settings page lists. ⌘ is the Super key (`platformKeys` shows the caps);
// a combination matches only with exactly its modifiers, so Ctrl combinations stay terminal input,
// but for the Ctrl+Shift copy and paste and the Ctrl tab keys of Linux terminals.

#include "features/terminal/session_view.h"

#include <QKeyCombination>
#include <QString>

#include <functional>
#include <vector>

namespace vt {

class AppLocalizations;
class AppSettings;
class TerminalWorkspace;

// What a shortcut may do; the terminal page builds it. Actions may be empty (nothing happens).
struct TermShortcutContext {
    std::function<void()> onStopAll;
    std::function<void()> onTakeOver;
    std::function<void()> onPickHost;
    TerminalWorkspace &workspace;
    AppSettings *settings = nullptr;
    std::function<void()> onFind;
    std::function<void()> onPaste;
    std::function<void()> onClear;
    // ⌘W: the active pane's close, asking first when something runs in it.
    std::function<void()> onClosePane;
};

using TermShortcutAction = std::function<void(const TermShortcutContext &)>;

// One row of the table: the keys as shown, what it does, and the combinations that run it (none
// where the terminal view itself answers the keys).
struct TermShortcut {
    QString keys;
    std::function<QString(const AppLocalizations &)> label;
    std::vector<std::pair<QKeyCombination, TermShortcutAction>> bindings;
};

// ⌘ with `key`, optionally with Shift and Option.
QKeyCombination cmd(Qt::Key key, bool shift = false, bool alt = false);

// The terminal font `steps` points larger (or smaller below 0), within the settings' bounds.
void stepFontSize(AppSettings *settings, int steps);

// The rows in their fixed order, built once: the sixteen ⌘ rows, then the Ctrl tab keys and the
// Shift scrollback keys of Linux terminals.
const std::vector<TermShortcut> &terminalShortcuts();

// Every combination of the table in row order, each calling its row's action with `context`.
std::vector<TerminalBinding> terminalBindings(const TermShortcutContext &context);

} // namespace vt
