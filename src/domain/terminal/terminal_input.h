#pragma once

#include <QByteArray>
#include <QString>

namespace vt {

// Keys whose encoding depends on the terminal's modes (cursor-key and keypad modes), so the
// emulator encodes them; characters are encoded by `encodeCharacter`.
enum class TerminalKey {
    None,
    Enter,
    Tab,
    Backspace,
    Escape,
    Up,
    Down,
    Left,
    Right,
    Insert,
    Delete,
    Home,
    End,
    PageUp,
    PageDown,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    KeypadEnter,
};

// Modifier bits as the terminal sees them.
enum KeyModifier : int {
    KeyNoModifier = 0,
    KeyShift = 1,
    KeyAlt = 2,
    KeyCtrl = 4,
};

// The terminal key of a Qt key code (Qt::Key), or None for keys that type characters.
TerminalKey terminalKeyFromQt(int qtKey, bool keypad = false);

// Bytes a character key sends with the given modifiers, as xterm sends them: Control turns
// letters and the symbols @ [ \ ] ^ _ (and the digit keys 2..8 standing for them) into control
// codes; Alt adds an escape prefix; Shift is already in the character.
QByteArray encodeCharacter(char32_t c, int modifiers);

} // namespace vt
