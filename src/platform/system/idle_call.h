#pragma once

#include <QObject>

#include <functional>

namespace vt {

// Calls `call` from the UI thread's event loop once nothing more urgent waits there: input, paints,
// timers, posted events and socket activity go first. Work done in turns that give the loop back
// (a flood fed to a terminal) then never holds a key back by more than the turn in progress; a
// posted call would run ahead of the key, which reaches the widgets only on the loop's next pass.
// Where the loop cannot rank its work (not GLib's, or not the UI thread) it is a posted call. Not
// called once `context` is gone.
void callWhenIdle(QObject *context, std::function<void()> call);

} // namespace vt
