#pragma once

#include <QAccessible>

namespace vt {

// Installs `factory` once per process: the accessibility of a kit control that the toolkit cannot
// describe by itself. Each such control calls it with its own factory when built. UI thread.
void ensureAccessible(QAccessible::InterfaceFactory factory);

} // namespace vt
