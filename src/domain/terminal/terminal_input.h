#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vt {

// Keys whose encoding depends on the terminal's modes (cursor-key and keypad modes), so the
// emulator encodes them; characters are encoded by `encodeCharacter`.
enum class TerminalKey {
    none,
    enter,
    tab,
    backspace,
    escape,
    up,
    down,
    left,
    right,
    insert,
    del,
    home,
    end,
    pageUp,
    pageDown,
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    f11,
    f12,
    keypadEnter,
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

// A key as a program that turned on the keyboard protocol's disambiguation ("CSI > 1 u": editors,
// shells and agents' CLIs that read Shift-Enter or Control-I apart) reads it: Escape, and a
// character key (`c`, as the key's unshifted character) with Control or Alt, as "CSI code ;
// modifiers u"; Enter, Tab and Backspace so only with a modifier, so that "reset" can still be
// typed after a program that died with the protocol on. None for what stays as it is: text, text
// with Shift, and the cursor, editing and function keys, whose forms are unambiguous already.
std::optional<QByteArray> disambiguatedKey(TerminalKey key, char32_t c, int modifiers);

} // namespace vt
