/*
 * Checks the theme layer from its constants up to painted pixels. buildTermTheme() combines a Sem
 * and a TermPalette for one brightness, installTermTheme() attaches a theme to a widget and what
 * lies below it, and Tokens::c() finds the nearest one for a widget. installAppTermTheme() acts on
 * the whole application, and the test that calls it does not undo it. The shadow test paints the
 * same shadow in two ways and compares the images.
 */
#include "ui/theme/fonts.h"
#include "ui/theme/painting.h"
#include "ui/theme/sem.h"
#include "ui/theme/term_theme.h"

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QWidget>

#include <gtest/gtest.h>

namespace vt {
namespace {

// fromRgba() keeps the alpha byte, which the QColor constructor taking a QRgb would ignore:
// 0x0F14161B must stay at alpha 15 and not become opaque.
QColor argb(quint32 v)
{
    return QColor::fromRgba(v);
}

TEST(ThemeTokens, SetsHoldTheirConstants)
{
    struct Case {
        const char *name;
        QColor actual;
        quint32 expected;
    };
    const Sem &l = Sem::light();
    const Sem &d = Sem::dark();
    const TermPalette &n = TermPalette::night();
    const TermPalette &y = TermPalette::day();
    const Case cases[] = {
        {"light.bg", l.bg, 0xFFF8F9FB},
        {"dark.bg", d.bg, 0xFF060608},
        {"light.hover", l.hover, 0x0F616369},
        {"dark.line", d.line, 0x17ECEEF5},
        {"light.lineStrong", l.lineStrong, 0x33616369},
        {"light.accent", l.accent, 0xFF5B4DE5},
        {"dark.accent", d.accent, 0xFF8D90FF},
        {"dark.accentBg", d.accentBg, 0x73272755},
        {"dark.accentLine", d.accentLine, 0x994A4B96},
        {"dark.onAccent", d.onAccent, 0xFF060608},
        {"light.danger", l.danger, 0xFFD02B31},
        {"light.tealBg", l.tealBg, 0xFFDEFAF8},
        {"dark.focusRing", d.focusRing, 0x738D90FF},
        {"light.scrim", l.scrim, 0x5214161B},
        {"dark.scrim", d.scrim, 0x8C000000},
        {"night.bg", n.bg, 0xFF0A0B0E},
        {"day.fg", y.fg, 0xFF202127},
        {"night.red", n.red, 0xFFFD736D},
        {"day.brightCyan", y.brightCyan, 0xFF1C989E},
        {"night.selection", n.selection, 0x4D8D90FF},
        {"day.selection", y.selection, 0x2E5B4DE5},
        {"night.cursor", n.cursor, 0xFF8D90FF},
        {"day.brightWhite", y.brightWhite, 0xFFFFFFFF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual.rgba(), c.expected);
    }
    EXPECT_FALSE(l.isDark);
    EXPECT_TRUE(d.isDark);
    // Black and white are shared; the cursor is the matching set's accent.
    EXPECT_EQ(n.black, y.black);
    EXPECT_EQ(n.white, y.white);
    EXPECT_EQ(n.cursor, d.accent);
    EXPECT_EQ(y.cursor, l.accent);
    // Indices 0 to 7 are the normal colours and 8 to 15 the bright ones in the same order, so 9 is
    // 8 + 1, bright red.
    EXPECT_EQ(n.ansi(0), n.black);
    EXPECT_EQ(n.ansi(9), n.brightRed);
    EXPECT_EQ(y.ansi(15), y.brightWhite);
}

TEST(ThemeTokens, ShadowsAreListsOfBoxShadows)
{
    // The fields are colour, offset, blur and spread. The first shadow has alpha 0x1F, is moved 4
    // down, blurred by 16 and drawn in by 4 through its negative spread.
    const QList<BoxShadow> lightMd{{argb(0x1F14161B), {0, 4}, 16, -4}, {argb(0x0F14161B), {0, 1}, 3, 0}};
    EXPECT_EQ(Sem::light().shadowMd, lightMd);
    // Stops the test on a wrong size, because the next checks index both entries.
    ASSERT_EQ(Sem::dark().shadowLg.size(), 2);
    EXPECT_EQ(Sem::dark().shadowLg[0], (BoxShadow{argb(0xBF000000), {0, 28}, 72, -16}));
    // The dark set closes its large shadows with an unblurred light outline.
    EXPECT_EQ(Sem::dark().shadowLg[1], (BoxShadow{argb(0x0FFFFFFF), {0, 0}, 0, 1}));
    EXPECT_EQ(Sem::light().shadowSm, (QList<BoxShadow>{{argb(0x0F14161B), {0, 1}, 2, 0}}));
}

TEST(ThemeTokens, TerminalColoursFollowIsDark)
{
    EXPECT_EQ(Sem::dark().termFg().rgba(), 0xFFDCDEE2u);
    EXPECT_EQ(Sem::light().termFg().rgba(), 0xFF202127u);
    EXPECT_EQ(Sem::dark().termBg(), TermPalette::night().bg);
    EXPECT_EQ(Sem::light().termBg(), TermPalette::day().bg);
    EXPECT_EQ(Sem::dark().termDim(), TermPalette::night().dim);
    EXPECT_EQ(Sem::light().termDim(), TermPalette::day().dim);

    // Only isDark picks the palette.
    Sem odd = Sem::light();
    // odd is a copy, so the shared light set stays as it is. Its other tokens are still the light
    // ones, yet termFg() must come from night.
    odd.isDark = true;
    EXPECT_EQ(odd.termFg(), TermPalette::night().fg);
}

TEST(AppTheme, BrightnessSelectsSetsAndSchemeRoles)
{
    const TermTheme dark = buildTermTheme(Brightness::dark);
    const TermTheme light = buildTermTheme(Brightness::light);
    EXPECT_EQ(dark.sem, Sem::dark());
    EXPECT_EQ(dark.termPalette, TermPalette::night());
    EXPECT_EQ(light.sem, Sem::light());
    EXPECT_EQ(light.termPalette, TermPalette::day());
    EXPECT_EQ(buildTermTheme(Brightness::dark), dark);

    // onError is white even in the dark theme, unlike onPrimary, which is the near-black
    // 0xFF060608 there.
    EXPECT_EQ(dark.colorScheme.onError, QColor(Qt::white));
    EXPECT_EQ(dark.colorScheme.onPrimary, Sem::dark().onAccent);
    EXPECT_EQ(light.colorScheme.primary, Sem::light().accent);
    EXPECT_EQ(light.colorScheme.tertiary, Sem::light().ai);
    EXPECT_EQ(light.colorScheme.outlineVariant, Sem::light().line);
    EXPECT_EQ(light.colorScheme.surfaceTint.alpha(), 0);
    EXPECT_EQ(light.scaffoldBackground, Sem::light().bg);

    EXPECT_EQ(light.fontFamily, QStringLiteral("Pretendard"));
    EXPECT_EQ(light.textTheme.bodyMedium.size, 14);
    EXPECT_DOUBLE_EQ(light.textTheme.bodyMedium.height, 1.45);
    EXPECT_EQ(light.textTheme.bodySmall.size, 12);
    EXPECT_EQ(light.textTheme.bodySmall.color, Sem::light().muted);
    EXPECT_EQ(dark.textTheme.displayLarge.color, Sem::dark().text);

    // The tooltip inverts the theme: the text colour becomes its background and the page
    // background its text.
    EXPECT_EQ(dark.tooltip.background, Sem::dark().text);
    EXPECT_EQ(dark.tooltip.text.color, Sem::dark().bg);
    EXPECT_EQ(dark.tooltip.radius, 6);
    EXPECT_EQ(dark.tooltip.text.size, 12);
    EXPECT_EQ(dark.tooltip.waitMs, 400);
    EXPECT_FALSE(dark.inkSplash);
}

TEST(AppTheme, TokensReadTheNearestThemedArea)
{
    // page sits in app, terminalArea in page and inTerminal in terminalArea. With themes on app
    // and terminalArea, page must resolve to the first and inTerminal to the second. Deleting app
    // deletes the rest through their parents.
    QWidget app;
    auto *page = new QWidget(&app);
    auto *terminalArea = new QWidget(page);
    auto *inTerminal = new QWidget(terminalArea);
    installTermTheme(&app, Brightness::light);
    installTermTheme(terminalArea, Brightness::dark);

    // Comparing addresses shows that Tokens::c() hands out the shared theme's own Sem and not a
    // copy.
    EXPECT_EQ(&Tokens::c(page), &termTheme(Brightness::light).sem);
    EXPECT_EQ(Tokens::c(inTerminal), Sem::dark());
    EXPECT_EQ(inTerminal->palette().color(QPalette::Window), Sem::dark().bg);

    // Switching the app's theme leaves the separately themed area alone.
    installTermTheme(&app, Brightness::dark);
    // Both areas have now changed sides, so the answers below are the reverse of those above, and
    // a stale lookup would show.
    installTermTheme(terminalArea, Brightness::light);
    EXPECT_EQ(Tokens::c(page), Sem::dark());
    EXPECT_EQ(Tokens::c(inTerminal), Sem::light());
    EXPECT_EQ(page->palette().color(QPalette::Window), Sem::dark().bg);
}

TEST(AppTheme, AppThemeSetsTheTooltipDelay)
{
    // Has to come before both checks: it sets the style hint, and it supplies the tokens for
    // orphan, which has no themed ancestor.
    installAppTermTheme(Brightness::light);
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 400);
    QWidget orphan;
    EXPECT_EQ(Tokens::c(&orphan), Sem::light());
}

TEST(Fonts, BundledFamiliesAreRegisteredOrFallBack)
{
    fonts::ensureLoaded();
    QFont ui;
    ui.setFamilies(fonts::uiFamilies());
    ui.setPixelSize(13);
    const QString resolved = QFontInfo(ui).family();
    EXPECT_FALSE(resolved.isEmpty());
    if (fonts::uiFamilyAvailable()) {
        EXPECT_EQ(resolved, QStringLiteral("Pretendard"));
    }
    QFont mono;
    mono.setFamilies(fonts::monoFamilies());
    EXPECT_FALSE(QFontInfo(mono).family().isEmpty());
}

// A large box's shadow is drawn from a small one's corners and stretched edges; the pixels are
// those of the whole shadow rendered at the box's size. Small boxes, and boxes off the pixel grid,
// are drawn whole.
TEST(BoxShadows, ALargeBoxsShadowIsDrawnInSlicesWithTheWholeShadowsPixels)
{
    struct Case {
        QSizeF box;
        qreal radius;
        BoxShadow shadow;
    };
    // The third case has square corners, an offset to the right and up, and an outward spread, so
    // mixed-up signs or axes change its pixels.
    const Case cases[] = {
        {{900, 600}, 12, Sem::light().shadowSm[0]},  // a page card
        {{700, 500}, 16, Sem::dark().shadowLg[0]},   // a dialog in the dark theme: a wide blur, a spread inwards
        {{301, 203}, 0, {QColor(20, 30, 40, 90), {3, -2}, 10, 4}},
        {{40, 30}, 6, {QColor(0, 0, 0, 60), {0, 2}, 8, 0}}, // smaller than its corners: whole
        {{120.5, 80}, 6, {QColor(0, 0, 0, 60), {0, 2}, 8, 0}}, // off the grid: whole
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.box.width()).arg(c.box.height()).toStdString());
        // The margin on each side must hold the whole shadow: its extent rounded up, plus one
        // spare pixel.
        const int extent = int(std::ceil(shadowExtent({c.shadow}))) + 1;
        // The last pixel makes room for a fractional box: 120.5 wide with an extent of 20 gives
        // 160.5, rounded to 161, then 162.
        const QSize canvas = (c.box + QSizeF(2 * extent, 2 * extent)).toSize() + QSize(1, 1);
        QImage drawn(canvas, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        QImage whole = drawn;
        {
            QPainter p(&drawn);
            paintBoxShadows(p, QRectF(QPointF(extent, extent), c.box), c.radius, {c.shadow});
        }
        {
            QPointF origin;
            // Renders the shadow in one piece and stores in origin where its top-left corner lies
            // relative to the box, hence the sum with extent when it is drawn.
            const QImage shadow = boxShadowImage(c.box, c.radius, c.shadow, &origin);
            QPainter p(&whole);
            p.drawImage(QPointF(extent, extent) + origin, shadow);
        }
        // QImage equality has no tolerance, so a seam or a rounding difference between the slices
        // fails the case.
        EXPECT_EQ(drawn, whole);
    }
}

} // namespace
} // namespace vt
