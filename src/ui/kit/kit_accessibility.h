#pragma once

namespace vt {

// Installs, once per process, the accessibility of the kit controls that the toolkit cannot
// describe by itself (see the interfaces in the .cpp). Those controls call it when built. UI thread.
void ensureKitAccessibility();

} // namespace vt
