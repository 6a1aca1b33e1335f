#pragma once

class QWidget;

namespace vt {

class TerminalWorkspace;

// A bell that rings while the window holding `host` is in the background asks the desktop to draw
// the person's eye to the window (its taskbar entry marked until it is brought forward), as
// terminals do: a long command that rang when it was done. For as long as `host` lives.
void drawAttentionOnBells(TerminalWorkspace &workspace, QWidget *host);

} // namespace vt
