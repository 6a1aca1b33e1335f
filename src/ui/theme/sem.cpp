/*
 * Holds the colours and shadows of the light and dark themes and of the two terminal palettes.
 * Each set is built on first use and kept as a function-local static, handed out by const
 * reference. isDark joins the two groups: termFg, termBg and termDim read it to choose the night
 * or day palette.
 */
#include "ui/theme/sem.h"

namespace vt {

namespace {

QColor argb(quint32 v)
{
    // Values are written as 0xAARRGGBB. fromRgba keeps the alpha, which the QColor constructor
    // taking a QRgb ignores, so 0x33616369 is a grey at 51 of 255, or 20 % opacity.
    return QColor::fromRgba(v);
}

Sem makeLight()
{
    Sem s;
    s.isDark = false;
    s.bg = argb(0xFFF8F9FB);
    s.surface = argb(0xFFFDFDFF);
    s.sunken = argb(0xFFF2F3F6);
    // hover, fill, line and lineStrong are one grey at rising alpha (15, 26, 31 and 51 of 255), so
    // they tint whatever lies beneath them.
    s.hover = argb(0x0F616369);
    s.fill = argb(0x1A616369);
    s.line = argb(0x1F616369);
    s.lineStrong = argb(0x33616369);
    s.text = argb(0xFF0A0B0E);
    s.textSub = argb(0xFF303339);
    s.muted = argb(0xFF777A83);
    s.faint = argb(0xFFA1A4AC);
    s.accent = argb(0xFF5B4DE5);
    s.accentStrong = argb(0xFF4A3CC2);
    s.accentBg = argb(0xFFF4F6FF);
    s.accentLine = argb(0xFFCDD3FF);
    s.onAccent = argb(0xFFFFFFFF);
    s.ok = argb(0xFF007E46);
    s.okBg = argb(0xFFDEFAE6);
    s.warn = argb(0xFFB86B00);
    s.warnBg = argb(0xFFFFF2D0);
    s.danger = argb(0xFFD02B31);
    s.dangerBg = argb(0xFFFFECE9);
    s.info = argb(0xFF0071C7);
    s.infoBg = argb(0xFFE3F6FF);
    s.ai = argb(0xFF914AD0);
    s.aiBg = argb(0xFFF9EEFF);
    s.teal = argb(0xFF00817B);
    s.tealBg = argb(0xFFDEFAF8);
    s.focusRing = argb(0x596E67F8);
    s.scrim = argb(0x5214161B);
    s.shadowSm = {{argb(0x0F14161B), {0, 1}, 2, 0}};
    // Each entry gives colour, offset, blur radius and spread, with the rearmost shadow first. The
    // first one here moves down by 4, blurs by 16 and shrinks by 4 on each side, so it shows
    // mainly below the box.
    s.shadowMd = {{argb(0x1F14161B), {0, 4}, 16, -4}, {argb(0x0F14161B), {0, 1}, 3, 0}};
    s.shadowLg = {{argb(0x4714161B), {0, 24}, 64, -16}, {argb(0x1414161B), {0, 2}, 8, 0}};
    return s;
}

Sem makeDark()
{
    Sem s;
    s.isDark = true;
    s.bg = argb(0xFF060608);
    s.surface = argb(0xFF0A0B0E);
    s.sunken = argb(0xFF07080A);
    // The overlays use a near-white here, so they lighten the ground. hover and fill keep the
    // alphas of the light set, while line and lineStrong use lower ones, 23 and 41.
    s.hover = argb(0x0FECEEF5);
    s.fill = argb(0x1AECEEF5);
    s.line = argb(0x17ECEEF5);
    s.lineStrong = argb(0x29ECEEF5);
    s.text = argb(0xFFF2F3F6);
    s.textSub = argb(0xFFC8CAD1);
    s.muted = argb(0xFFA1A4AC);
    s.faint = argb(0xFF52555D);
    s.accent = argb(0xFF8D90FF);
    s.accentStrong = argb(0xFFCDD3FF);
    // The tinted backgrounds of this set are translucent, with alpha 0x73 or about 45 %, so their
    // final colour depends on what they are painted over; in the light set they are opaque.
    s.accentBg = argb(0x73272755);
    s.accentLine = argb(0x994A4B96);
    s.onAccent = argb(0xFF060608);
    s.ok = argb(0xFF32B36E);
    s.okBg = argb(0x730F3620);
    s.warn = argb(0xFFF5AE39);
    s.warnBg = argb(0x73442E09);
    s.danger = argb(0xFFF75D59);
    s.dangerBg = argb(0x734F1A18);
    s.info = argb(0xFF46A6EF);
    s.infoBg = argb(0x730F304A);
    s.ai = argb(0xFFB77FF2);
    s.aiBg = argb(0x7337214D);
    s.teal = argb(0xFF39BAB4);
    s.tealBg = argb(0x73033633);
    s.focusRing = argb(0x738D90FF);
    s.scrim = argb(0x8C000000);
    s.shadowSm = {{argb(0x66000000), {0, 1}, 2, 0}};
    // The larger dark shadows end with a one-pixel unblurred light outline.
    s.shadowMd = {{argb(0x99000000), {0, 6}, 20, -6}, {argb(0x0AFFFFFF), {0, 0}, 0, 1}};
    s.shadowLg = {{argb(0xBF000000), {0, 28}, 72, -16}, {argb(0x0FFFFFFF), {0, 0}, 0, 1}};
    return s;
}

TermPalette makeNight()
{
    TermPalette p;
    p.bg = argb(0xFF0A0B0E);
    p.fg = argb(0xFFDCDEE2);
    p.dim = argb(0xFF83868E);
    p.black = argb(0xFF1C1E23);
    p.red = argb(0xFFFD736D);
    p.green = argb(0xFF61DA92);
    p.yellow = argb(0xFFF8CA65);
    p.blue = argb(0xFF6AB3FD);
    p.magenta = argb(0xFFC797FD);
    p.cyan = argb(0xFF57D4D4);
    p.white = argb(0xFFDCDEE3);
    p.brightBlack = argb(0xFF52555D);
    p.brightRed = argb(0xFFFF8E86);
    p.brightGreen = argb(0xFF86EAAB);
    p.brightYellow = argb(0xFFFFDC8A);
    p.brightBlue = argb(0xFF8CCAFF);
    p.brightMagenta = argb(0xFFD9B3FF);
    p.brightCyan = argb(0xFF85E4E3);
    p.brightWhite = argb(0xFFF8F9FB);
    p.cursor = argb(0xFF8D90FF);
    // The cursor's colour at about 30 % opacity; the day palette does the same at 18 %.
    p.selection = argb(0x4D8D90FF);
    return p;
}

TermPalette makeDay()
{
    TermPalette p;
    p.bg = argb(0xFFFDFDFF);
    p.fg = argb(0xFF202127);
    p.dim = argb(0xFF777A83);
    // black and white have the same values in both palettes, while the six normal colours between
    // them are darker here than at night.
    p.black = argb(0xFF1C1E23);
    p.red = argb(0xFFC92F33);
    p.green = argb(0xFF007E46);
    p.yellow = argb(0xFFA36E09);
    p.blue = argb(0xFF006AC0);
    p.magenta = argb(0xFF8947C5);
    p.cyan = argb(0xFF007F85);
    p.white = argb(0xFFDCDEE3);
    p.brightBlack = argb(0xFF777A83);
    p.brightRed = argb(0xFFE24947);
    p.brightGreen = argb(0xFF2C965D);
    p.brightYellow = argb(0xFFB9832C);
    p.brightBlue = argb(0xFF2784D5);
    p.brightMagenta = argb(0xFF9E66D7);
    p.brightCyan = argb(0xFF1C989E);
    p.brightWhite = argb(0xFFFFFFFF);
    p.cursor = argb(0xFF5B4DE5);
    p.selection = argb(0x2E5B4DE5);
    return p;
}

} // namespace

const Sem &Sem::light()
{
    // The initialiser runs once, even if several threads make the first call, and later calls
    // return the same object.
    static const Sem s = makeLight();
    return s;
}

const Sem &Sem::dark()
{
    static const Sem s = makeDark();
    return s;
}

// The palette follows the set in use where it is read, so a separately themed area gets its own.
QColor Sem::termFg() const
{
    return (isDark ? TermPalette::night() : TermPalette::day()).fg;
}

QColor Sem::termBg() const
{
    return (isDark ? TermPalette::night() : TermPalette::day()).bg;
}

QColor Sem::termDim() const
{
    return (isDark ? TermPalette::night() : TermPalette::day()).dim;
}

const TermPalette &TermPalette::night()
{
    static const TermPalette p = makeNight();
    return p;
}

const TermPalette &TermPalette::day()
{
    static const TermPalette p = makeDay();
    return p;
}

QColor TermPalette::ansi(int index) const
{
    // Pointers to members in the standard ANSI order, 0 to 7 normal and 8 to 15 bright, so index 9
    // is brightRed. Changing the order would change the colours terminal programs get.
    const QColor TermPalette::*const order[16] = {
        &TermPalette::black,       &TermPalette::red,           &TermPalette::green,       &TermPalette::yellow,
        &TermPalette::blue,        &TermPalette::magenta,       &TermPalette::cyan,        &TermPalette::white,
        &TermPalette::brightBlack, &TermPalette::brightRed,     &TermPalette::brightGreen, &TermPalette::brightYellow,
        &TermPalette::brightBlue,  &TermPalette::brightMagenta, &TermPalette::brightCyan,  &TermPalette::brightWhite,
    };
    // A number outside 0 to 15 gives the plain text colour, so -1 and 16 both return fg.
    return (index >= 0 && index < 16) ? this->*order[index] : fg;
}

} // namespace vt
