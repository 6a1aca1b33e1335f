#pragma once

#include <QString>
#include <QStringList>

namespace vt::fonts {

// Family of all UI text.
inline QString uiFamily()
{
    return QStringLiteral("Pretendard");
}
// Monospaced family: key caps, counts, codes and terminal-like boxes.
inline QString monoFamily()
{
    return QStringLiteral("D2Coding");
}

// Families to ask for, in order: the app's family first, then fallbacks that carry Korean glyphs
// for machines where it is missing.
QStringList uiFamilies();
QStringList monoFamilies();

// Registers the bundled "Pretendard" files once per process. They are looked for in $VT_FONT_DIR,
// in the library's resources (":/vt/fonts", present when the build found them), in a "fonts"
// folder next to the executable and in "third_party/fonts" of the source tree above it; when none
// is found the fallbacks take over. Needs a QGuiApplication. UI thread.
void ensureLoaded();

// True when the bundled UI family was registered (or is installed on the system).
bool uiFamilyAvailable();

} // namespace vt::fonts
