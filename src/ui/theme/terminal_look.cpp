/*
 * Translates one set of terminal preferences into what an emulator view draws with. The night or
 * day choice becomes a `Brightness`, which selects a shared theme; the semantic colours and
 * terminal palette are read from that theme, and `terminalTheme` merges them into one flat colour
 * set. Text style and cursor shape come straight from the preferences.
 */
#include "ui/theme/terminal_look.h"

namespace vt {

TerminalLook::TerminalLook(TerminalPrefs prefs)
    : m_prefs(std::move(prefs))
{
}

Brightness TerminalLook::brightness() const
{
    return m_prefs.theme() == TerminalThemeName::night ? Brightness::dark : Brightness::light;
}

const TermTheme &TerminalLook::theme() const
{
    return termTheme(brightness());
}

const Sem &TerminalLook::sem() const
{
    // Refers into the shared theme, not into this object, so the reference outlives the
    // `TerminalLook`.
    return theme().sem;
}

const TermPalette &TerminalLook::palette() const
{
    return theme().termPalette;
}

TerminalColors TerminalLook::terminalTheme() const
{
    const TermPalette &p = palette();
    const Sem &s = sem();
    // Filled by position, so the order must match the members of `TerminalColors`, which differs
    // from that of `TermPalette`. Every member is a `QColor`, so a swapped pair would still
    // compile. The last three are the find colours: other hits, current hit, hit text.
    return TerminalColors{
        p.cursor,      p.selection,   p.fg,          p.bg,           p.black,      p.red,
        p.green,       p.yellow,      p.blue,        p.magenta,      p.cyan,       p.white,
        p.brightBlack, p.brightRed,   p.brightGreen, p.brightYellow, p.brightBlue, p.brightMagenta,
        p.brightCyan,  p.brightWhite, s.warnBg,      s.warn,         s.text,
    };
}

const QStringList &TerminalLook::fallbackFamilies()
{
    // This machine's Korean and emoji families stand where the list names another platform's ones.
    static const QStringList families{
        QStringLiteral("D2Coding"),
            QStringLiteral("Symbols Nerd Font Mono"),
                QStringLiteral("JetBrainsMono NFM"),
                    QStringLiteral("JetBrainsMonoNL NFM"),
                        QStringLiteral("JetBrainsMono Nerd Font Mono"),
                            QStringLiteral("MesloLGS NF"),
                                QStringLiteral("MesloLGM Nerd Font Mono"),
                                    QStringLiteral("Hack Nerd Font Mono"),
                                                   QStringLiteral("FiraCode Nerd Font Mono"),
                                                                  QStringLiteral("Noto Sans CJK KR"),
                                                                                 QStringLiteral("Noto Color Emoji"),
                                                                  };
    return families;
}

TextStyle TerminalLook::style() const
{
    TextStyle style;
    style.families = QStringList{m_prefs.fontFamily()} + fallbackFamilies();
    // Keeps the first occurrence: choosing "Hack Nerd Font Mono" leaves it in front and drops its
    // later fallback entry.
    style.families.removeDuplicates();
    style.size = m_prefs.fontSize();
    style.height = m_prefs.lineHeight();
    // Weight and letter spacing stay at their defaults, and the colour stays unset.
    return style;
}

TerminalCursorShape TerminalLook::cursorShape() const
{
    switch (m_prefs.cursor()) {
    case TerminalCursor::block:
        return TerminalCursorShape::block;
    case TerminalCursor::underline:
        return TerminalCursorShape::underline;
    case TerminalCursor::bar:
        return TerminalCursorShape::verticalBar;
    }
    // Reached for a value that matches no case above.
    return TerminalCursorShape::block;
}

} // namespace vt
