#pragma once

namespace vt {

// Assistive technology reads a terminal view as a terminal with the text of its screen (the
// lines as a program wrote them, one a line). Installed once, before the first view is shown.
void installTerminalAccessible();

} // namespace vt
