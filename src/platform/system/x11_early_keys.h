#pragma once

#include <QtGlobal>

#include <functional>

class QKeyEvent;

namespace vt {

// A printable key pressed on an X11 display, taken from the server's event as soon as Qt reads it,
// in place of Qt's own handling of it: its keyboard lookup, the window's user-time property and
// the flush of it (which the server answers, waking Qt's reader thread again), then its queue of
// window events. For a terminal that is most of the way from the key to the program, and what Qt
// would still do after the key was written would delay the program's answer on the same core.
//
// The handler gets the key event Qt would make (key, Shift, text, native codes, time) and returns
// whether it took it. A taken key never reaches Qt, so it acts once, where the keyboard focus was
// when it came; what Qt notes of a key is noted for it (the connection's times at once, the
// window's user-time property a moment later, past the echo). A key is offered only when Qt's way
// could not order or change it differently:
// - no window event of Qt's is still waiting to be delivered (a click, a focus change, a key);
// - no input method other than the plain compose one, and no compose sequence under way (a dead
//   key, Multi_key or any key that starts a sequence of the compose table), nor just ended;
// - it types one printable character, off the keypad, with Shift and the locks its only modifiers,
//   and no mouse button held.
// Every other key takes Qt's way. UI thread.
namespace x11EarlyKeys {

using Handler = std::function<bool(QKeyEvent &)>;

// Offers keys to `handler` from now on, in place of any earlier one, for as long as the
// application object lives. False where Qt does not run on X11 or an input method may take keys.
bool install(Handler handler);

// Keys a handler took since the start (tests).
quint64 taken();

// Whether keys can be taken now: the compose table is read on a pool thread after `install`.
bool ready();

} // namespace x11EarlyKeys

} // namespace vt
