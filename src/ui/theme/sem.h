#pragma once

#include <QColor>
#include <QList>
#include <QPointF>

namespace vt {

// One box shadow: colour, offset, blur radius and spread radius, in logical pixels.
struct BoxShadow {
    QColor color;
    QPointF offset;
    qreal blurRadius = 0;
    qreal spreadRadius = 0;

    bool operator==(const BoxShadow &) const = default;
};

// The app's semantic colour set. Two constant sets exist, `light()` and `dark()`; switching the
// look means switching sets, never changing one. Screens read the set in use through `Tokens::c`
// and pick fields by role; they build no chrome colours of their own. Immutable.
struct Sem {
    bool isDark = false;
    QColor bg;         // page background; tooltip text; the ring around a count dot
    QColor surface;    // panels, dialogs, fields, menus, segmented control
    QColor sunken;     // key caps, inset help notes, snippet boxes
    QColor hover;      // hover overlay of neutral controls
    QColor fill;       // switch track when off, tag chip, step circle not current
    QColor line;       // hairlines: dividers, panel, table and dialog borders
    QColor lineStrong; // borders of fields and neutral buttons, check box outline, dashed outline
    QColor text;       // main text
    QColor textSub;    // field labels, dialog body, unselected segments
    QColor muted;      // subtitles, hints, table heads, small body text
    QColor faint;      // placeholders, disabled stepper icons, key caps, counts
    QColor accent;     // focus border, cursor, selected segment, switch on, active tab underline
    QColor accentStrong;
    QColor accentBg;   // selection bar, empty-state tile, active chip, avatar
    QColor accentLine; // border on a soft accent background
    QColor onAccent;   // text and marks drawn on the accent
    QColor ok;         // success; development grade
    QColor okBg;
    QColor warn; // warning; staging grade
    QColor warnBg;
    QColor danger; // danger and errors; production grade
    QColor dangerBg;
    QColor info;
    QColor infoBg;
    QColor ai; // marks of AI agents
    QColor aiBg;
    QColor teal;
    QColor tealBg;
    QColor focusRing; // ring around a focused text field
    QColor scrim;
    QList<BoxShadow> shadowSm;
    QList<BoxShadow> shadowMd;
    QList<BoxShadow> shadowLg;

    static const Sem &light();
    static const Sem &dark();

    // Colours of boxes drawn in terminal style (connection log, fingerprints, recovery key):
    // the night palette's when this set is dark, else the day palette's.
    QColor termFg() const;
    QColor termBg() const;
    QColor termDim() const;

    bool operator==(const Sem &) const = default;
};

// The terminal's colours: background, foreground, dim text, the sixteen ANSI colours in their
// standard order, cursor and selection. Two constant palettes, `night()` and `day()`. Immutable.
struct TermPalette {
    QColor bg;
    QColor fg;
    QColor dim;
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
    QColor cursor;
    QColor selection;

    static const TermPalette &night();
    static const TermPalette &day();

    // The sixteen ANSI colours, index 0 (black) to 15 (bright white).
    QColor ansi(int index) const;

    bool operator==(const TermPalette &) const = default;
};

} // namespace vt
