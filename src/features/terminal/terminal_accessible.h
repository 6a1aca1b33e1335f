#pragma once

namespace vt {

// Assistive technology reads a terminal view as a terminal with the text it shows (the lines as a
// program wrote them, one a line: the screen, or the earlier lines while the view is scrolled
// back), and where each character stands on screen. Installed once, before the first view is shown.
void installTerminalAccessible();

} // namespace vt
