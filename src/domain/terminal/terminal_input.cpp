/*
 * Turns key presses into what the terminal side needs. `terminalKeyFromQt` sorts out the keys that
 * type no character, `encodeCharacter` gives the plain bytes of those that do, and
 * `disambiguatedKey` gives the escape sequence form, or nothing when the key keeps its usual
 * bytes. The functions share no state.
 */
#include "domain/terminal/terminal_input.h"

#include <Qt>

namespace vt {

TerminalKey terminalKeyFromQt(int qtKey, bool keypad)
{
    switch (qtKey) {
    case Qt::Key_Return:
        return TerminalKey::enter;
    case Qt::Key_Enter:
        return keypad ? TerminalKey::keypadEnter : TerminalKey::enter;
    case Qt::Key_Tab:
        return TerminalKey::tab;
    case Qt::Key_Backtab:
        return TerminalKey::tab; // Shift+Tab; the modifier picks the back form
    case Qt::Key_Backspace:
        return TerminalKey::backspace;
    case Qt::Key_Escape:
        return TerminalKey::escape;
    case Qt::Key_Up:
        return TerminalKey::up;
    case Qt::Key_Down:
        return TerminalKey::down;
    case Qt::Key_Left:
        return TerminalKey::left;
    case Qt::Key_Right:
        return TerminalKey::right;
    case Qt::Key_Insert:
        return TerminalKey::insert;
    case Qt::Key_Delete:
        return TerminalKey::del;
    case Qt::Key_Home:
        return TerminalKey::home;
    case Qt::Key_End:
        return TerminalKey::end;
    case Qt::Key_PageUp:
        return TerminalKey::pageUp;
    case Qt::Key_PageDown:
        return TerminalKey::pageDown;
    default:
        break;
    }
    // Relies on F1 to F12 being consecutive in both enumerations: F5 is 4 past `Qt::Key_F1` and so
    // 4 past `f1`.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return TerminalKey(int(TerminalKey::f1) + (qtKey - Qt::Key_F1));
    return TerminalKey::none;
}

namespace {

// The control code Control makes of a character, or -1 when it makes none.
int controlCode(char32_t c)
{
    // Both cases give the same code: c and C are the third letter, so 3.
    if (c >= 'a' && c <= 'z')
        return int(c - 'a' + 1);
    if (c >= 'A' && c <= 'Z')
        return int(c - 'A' + 1);
    switch (c) {
    case '@':
    case ' ':
    case '2':
    case '`':
        return 0;
    case '[':
    case '3':
    case '{':
        return 0x1b;
    case '\\':
    case '4':
    case '|':
        return 0x1c;
    case ']':
    case '5':
    case '}':
        return 0x1d;
    case '^':
    case '6':
    case '~':
        return 0x1e;
    case '_':
    case '7':
    case '/':
    case '-':
        return 0x1f;
    case '8':
    case '?':
        return 0x7f;
    default:
        // Not 0, which is a real control code (Control with @ or space).
        return -1;
    }
}

} // namespace

std::optional<QByteArray> disambiguatedKey(TerminalKey key, char32_t c, int modifiers)
{
    // Other bits would spoil the modifier number in the sequence.
    modifiers &= KeyShift | KeyAlt | KeyCtrl;
    int code = 0;
    switch (key) {
    case TerminalKey::escape:
        code = 27;
        break;
    case TerminalKey::enter:
    case TerminalKey::keypadEnter:
        code = modifiers ? 13 : 0;
        break;
    case TerminalKey::tab:
        code = modifiers ? 9 : 0;
        break;
    case TerminalKey::backspace:
        code = modifiers ? 127 : 0;
        break;
    case TerminalKey::none:
        // Shift alone does not count here, as the shifted character is sent as text.
        code = (modifiers & (KeyAlt | KeyCtrl)) && c >= 0x20 ? int(c) : 0;
        break;
    default:
        break;
    }
    // 0 stands for a key without a form of its own here.
    if (code == 0)
        return std::nullopt;
    QByteArray out = "\x1b[" + QByteArray::number(code);
    // The number is one more than the bits: Shift+Enter gives ESC [13;2u, Control+Shift+i gives
    // ESC [105;6u, and Escape alone ESC [27u.
    if (modifiers)
        out += ';' + QByteArray::number(1 + modifiers);
    out += 'u';
    return out;
}

QByteArray encodeCharacter(char32_t c, int modifiers)
{
    QByteArray out;
    // The prefix goes first so that it also precedes a control code: Control+Alt+c sends 0x1b
    // 0x03.
    if (modifiers & KeyAlt)
        out.append('\x1b');
    if (modifiers & KeyCtrl) {
        const int code = controlCode(c);
        // Without a control code the character goes out as it is: Control+1 sends "1".
        if (code >= 0) {
            out.append(char(code));
            return out;
        }
    }
    out.append(QString::fromUcs4(&c, 1).toUtf8());
    return out;
}

} // namespace vt
