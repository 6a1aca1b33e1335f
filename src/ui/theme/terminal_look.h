#pragma once

#include "domain/models/terminal_prefs.h"
#include "ui/theme/term_theme.h"

#include <QColor>
#include <QStringList>

namespace vt {

// The emulator view's colours of one theme.
struct TerminalColors {
    QColor cursor;
    QColor selection;
    QColor foreground;
    QColor background;
    QColor black;
    QColor red;
    QColor green;
    QColor yellow;
    QColor blue;
    QColor magenta;
    QColor cyan;
    QColor white;
    QColor brightBlack;
    QColor brightRed;
    QColor brightGreen;
    QColor brightYellow;
    QColor brightBlue;
    QColor brightMagenta;
    QColor brightCyan;
    QColor brightWhite;
    QColor searchHitBackground;
    QColor searchHitBackgroundCurrent;
    QColor searchHitForeground;

    bool operator==(const TerminalColors &) const = default;
};

enum class TerminalCursorShape { block, underline, verticalBar };

// What the emulator views (sessions, the session output dialog, the settings preview) take from
// one `TerminalPrefs`: the colour theme, the text style and the cursor. A cheap value, made
// afresh wherever a view needs it.
class TerminalLook
{
public:
    explicit TerminalLook(TerminalPrefs prefs);

    const TerminalPrefs &prefs() const { return m_prefs; }
    // Night is the dark app theme, day the light one.
    Brightness brightness() const;
    const TermTheme &theme() const;
    const Sem &sem() const;
    const TermPalette &palette() const;

    // The terminal palette of the theme, then the find colours from its semantic set.
    TerminalColors terminalTheme() const;
    // The chosen family, then `fallbackFamilies` (a family the machine lacks is passed over when
    // drawing, so "Menlo" and "Monaco" draw as "D2Coding"); the size and the line height of the
    // settings.
    TextStyle style() const;
    TerminalCursorShape cursorShape() const;
    bool cursorBlinks() const { return m_prefs.cursorBlink(); }

    // Families for powerline and icon symbols, Korean and emoji, in the order they are tried.
    static const QStringList &fallbackFamilies();

private:
    TerminalPrefs m_prefs;
};

} // namespace vt
