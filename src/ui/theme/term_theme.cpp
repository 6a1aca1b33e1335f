/*
 * Builds the light and dark UI themes from the `Sem` sets and terminal palettes, and puts them
 * onto widgets or the whole application. `termTheme` keeps one shared instance per brightness, so
 * installing a theme on an area only stamps the widget with a brightness and hands Qt the matching
 * font and palette. Lookups run the other way: `brightnessOf` climbs from a widget to the nearest
 * stamp, then falls back to the application's brightness, and throws when neither exists.
 * `TermStyle` wraps the platform style and resolves its scroll bar colours through that same
 * lookup while painting.
 */
#include "ui/theme/term_theme.h"

#include "ui/theme/fonts.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionSlider>
#include <QToolTip>
#include <QVariant>
#include <QWidget>

#include <optional>
#include <stdexcept>

namespace vt {

namespace {

// Dynamic property holding a `Brightness` as an int; `installTermTheme` writes it and
// `brightnessOf` reads it, so both must use this one key.
constexpr const char *themeProperty = "_vt_theme";

// Empty until `installAppTermTheme` runs. Emptiness matters: it makes `brightnessOf` throw, while
// the tooltip delay falls back to light.
std::optional<Brightness> g_appBrightness;

// Turns a line height in pixels into the multiple of the size that `TextStyle` stores: 20 px at
// size 14 becomes about 1.43. `size` must not be 0.
TextStyle style(qreal size, qreal lineHeightPx, int weight, qreal letterSpacing, QColor color)
{
    return TextStyle{fonts::uiFamilies(), size, weight, lineHeightPx / size, letterSpacing, color};
}

TextTheme textThemeFor(const Sem &s)
{
    // Material 3 (2021) sizes, line heights and spacing; body and display colours are `text`.
    TextTheme t;
    t.displayLarge = style(57, 64, 400, -0.25, s.text);
    t.displayMedium = style(45, 52, 400, 0, s.text);
    t.displaySmall = style(36, 44, 400, 0, s.text);
    t.headlineLarge = style(32, 40, 400, 0, s.text);
    t.headlineMedium = style(28, 36, 400, 0, s.text);
    t.headlineSmall = style(24, 32, 400, 0, s.text);
    t.titleLarge = style(22, 28, 400, 0, s.text);
    t.titleMedium = style(16, 24, 500, 0.15, s.text);
    t.titleSmall = style(14, 20, 500, 0.1, s.text);
    t.bodyLarge = style(16, 24, 400, 0.5, s.text);
    t.bodyMedium = style(14, 20, 400, 0.25, s.text);
    t.bodySmall = style(12, 16, 400, 0.4, s.text);
    t.labelLarge = style(14, 20, 500, 0.1, s.text);
    t.labelMedium = style(12, 16, 500, 0.5, s.text);
    t.labelSmall = style(11, 16, 500, 0.5, s.text);
    // The app's own body sizes.
    t.bodyMedium.size = 14;
    // Replaces the 20 / 14 ratio set above, so a body line is 14 × 1.45 = 20.3 px high. This style
    // also supplies the default font of themed areas.
    t.bodyMedium.height = 1.45;
    t.bodySmall.size = 12;
    t.bodySmall.color = s.muted;
    return t;
}

// Tooltip delay of the theme; everything else is the platform style's.
class TermStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *ret) const override
    {
        // Follows the application's theme, not that of `widget`, so an area with its own
        // brightness does not change the delay.
        if (hint == SH_ToolTip_WakeUpDelay)
            return termTheme(g_appBrightness.value_or(Brightness::light)).tooltip.waitMs;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }

    // Scroll bars: a thin rounded thumb in the theme's colours over a clear track, no arrows.
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_ScrollBarExtent)
            return kScrollExtent;
        if (metric == PM_ScrollBarSliderMin)
            return 28;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    // Lays out the scroll bar along its long side: the part before the thumb, the thumb and the
    // part after it share the whole length, without gaps. `drawComplexControl` takes the thumb
    // from here, which keeps the painted thumb and the reported one identical.
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                         const QWidget *widget) const override
    {
        if (control != CC_ScrollBar)
            return QProxyStyle::subControlRect(control, option, sub, widget);
        // The cast gives null for a missing option or one of another type; the base style then
        // answers.
        const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
        if (!bar)
            return QProxyStyle::subControlRect(control, option, sub, widget);
        const QRect r = bar->rect;
        const bool horizontal = bar->orientation == Qt::Horizontal;
        const int length = horizontal ? r.width() : r.height();
        const int range = bar->maximum - bar->minimum;
        int thumb = length;
        if (range > 0) {
            // The thumb's share of the bar is page / (page + range). With length 200, page 100 and
            // range 300 it is 200 × 100 / 400 = 50. A page of at least 1 keeps the divisor
            // positive, and 64 bits keep the product from overflowing on long documents.
            const qint64 page = std::max(1, bar->pageStep);
            thumb = int(qint64(length) * page / (page + range));
            // With range 9900 the share would be 2 px, so it is raised to 28. On a bar shorter
            // than 28 the lower bound shrinks to the length, because `std::clamp` needs its bounds
            // in order.
            thumb = std::clamp(thumb, std::min(length, 28), length);
        }
        // Maps the position onto the free length left beside the thumb. In the example of 200 and
        // 50, position 150 of 0 to 300 lands at 75, so the three parts cover 0 to 75, 75 to 125
        // and 125 to 200. With no range the thumb fills the bar from 0.
        const int start = range > 0 ? sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                                               length - thumb, bar->upsideDown)
                                    : 0;
        auto along = [&](int from, int size) {
            return horizontal ? QRect(r.x() + from, r.y(), size, r.height())
                              : QRect(r.x(), r.y() + from, r.width(), size);
        };
        switch (sub) {
        case SC_ScrollBarSlider:
            return along(start, thumb);
        case SC_ScrollBarSubPage:
            return along(0, start);
        case SC_ScrollBarAddPage:
            return along(start + thumb, length - start - thumb);
        case SC_ScrollBarGroove:
            return r;
        case SC_ScrollBarAddLine:
        case SC_ScrollBarSubLine:
        case SC_ScrollBarFirst:
        case SC_ScrollBarLast:
            // Empty rectangles give the arrows and the end areas no room, which is why the thumb
            // and the page parts can use the full length.
            return {};
        default:
            return QProxyStyle::subControlRect(control, option, sub, widget);
        }
    }
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override
    {
        const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
        if (control != CC_ScrollBar || !bar) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        // With nothing to scroll, not even a thumb is painted.
        if (bar->maximum <= bar->minimum)
            return;
        // Also the choice for a null `widget`. The lookup below throws when there is neither a
        // themed area nor an application theme, and that must not escape from painting.
        const Sem *sem = &Sem::light();
        try {
            if (widget)
                sem = &Tokens::c(widget);
        } catch (const std::logic_error &) {
            // A scroll bar outside any themed area keeps the light colours.
        }
        const bool horizontal = bar->orientation == Qt::Horizontal;
        const bool active = (bar->activeSubControls & SC_ScrollBarSlider) || (bar->state & State_Sunken);
        QRectF thumb = subControlRect(control, option, SC_ScrollBarSlider, widget);
        // Across a bar 10 px thick the thumb is 4 px at rest and 6 px when hovered or pressed.
        const qreal inset = active ? 2 : 3;
        thumb = horizontal ? thumb.adjusted(1, inset, -1, -inset) : thumb.adjusted(inset, 1, -inset, -1);
        // A copy, because the alpha set next must not reach the shared `Sem`.
        QColor fill = sem->faint;
        fill.setAlphaF(active ? 0.85 : 0.55);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        // Half the thickness makes the ends full half circles.
        const qreal radius = (horizontal ? thumb.height() : thumb.width()) / 2;
        painter->drawRoundedRect(thumb, radius, radius);
        painter->restore();
    }
    static constexpr int kScrollExtent = 10;
};

void useTermStyle()
{
    // Needs a widget application. The type check keeps repeated installs from wrapping one
    // `TermStyle` in another. The base style is created afresh from its name, since `setStyle`
    // deletes the old style object.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()) && !dynamic_cast<TermStyle *>(QApplication::style()))
        QApplication::setStyle(new TermStyle(QApplication::style()->name()));
}

} // namespace

TermTheme buildTermTheme(Brightness brightness)
{
    const bool dark = brightness == Brightness::dark;
    const Sem &s = dark ? Sem::dark() : Sem::light();

    TermTheme t;
    t.brightness = brightness;
    t.useMaterial3 = true;

    ColorScheme &c = t.colorScheme;
    c.primary = s.accent;
    c.secondary = s.accent;
    c.onPrimary = s.onAccent;
    c.onSecondary = s.onAccent;
    c.onTertiary = s.onAccent;
    c.primaryContainer = s.accentBg;
    c.onPrimaryContainer = s.accent;
    c.tertiary = s.ai;
    c.error = s.danger;
    c.onError = QColor(Qt::white);
    c.errorContainer = s.dangerBg;
    c.surface = s.surface;
    c.onSurface = s.text;
    c.onSurfaceVariant = s.textSub;
    c.outline = s.lineStrong;
    c.outlineVariant = s.line;
    c.surfaceTint = QColor(Qt::transparent);

    t.scaffoldBackground = s.bg;
    t.fontFamily = fonts::uiFamily();
    t.textTheme = textThemeFor(s);
    // The two zeros are line height, meaning the font's own, and letter spacing; the last 400 is
    // the delay in milliseconds, the first the weight.
    t.tooltip = TooltipTheme{s.text, 6, TextStyle{fonts::uiFamilies(), 12, 400, 0, 0, s.bg}, 400};
    t.inkSplash = false;

    t.sem = s;
    t.termPalette = dark ? TermPalette::night() : TermPalette::day();
    return t;
}

// Both themes are built on the first call and live until the program ends, so callers may keep the
// reference.
const TermTheme &termTheme(Brightness brightness)
{
    static const TermTheme light = buildTermTheme(Brightness::light);
    static const TermTheme dark = buildTermTheme(Brightness::dark);
    return brightness == Brightness::dark ? dark : light;
}

QPalette TermTheme::palette() const
{
    const Sem &s = sem;
    QPalette p;
    // The disabled group differs only in its three text roles, which turn `faint`; the other roles
    // are the same in all groups.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        p.setColor(group, QPalette::Window, scaffoldBackground);
        p.setColor(group, QPalette::WindowText, disabled ? s.faint : s.text);
        p.setColor(group, QPalette::Base, s.surface);
        p.setColor(group, QPalette::AlternateBase, s.sunken);
        p.setColor(group, QPalette::Text, disabled ? s.faint : s.text);
        p.setColor(group, QPalette::PlaceholderText, s.faint);
        p.setColor(group, QPalette::Button, s.surface);
        p.setColor(group, QPalette::ButtonText, disabled ? s.faint : s.text);
        p.setColor(group, QPalette::BrightText, QColor(Qt::white));
        p.setColor(group, QPalette::Highlight, s.accent);
        p.setColor(group, QPalette::HighlightedText, s.onAccent);
        p.setColor(group, QPalette::Link, s.accent);
        p.setColor(group, QPalette::LinkVisited, s.accentStrong);
        p.setColor(group, QPalette::ToolTipBase, tooltip.background);
        p.setColor(group, QPalette::ToolTipText, tooltip.text.color);
        p.setColor(group, QPalette::Light, s.surface);
        p.setColor(group, QPalette::Midlight, s.sunken);
        p.setColor(group, QPalette::Mid, s.lineStrong);
        p.setColor(group, QPalette::Dark, s.lineStrong);
        p.setColor(group, QPalette::Shadow, QColor(0, 0, 0, 60));
    }
    return p;
}

void installTermTheme(QWidget *area, Brightness brightness)
{
    const TermTheme &theme = termTheme(brightness);
    useTermStyle();
    // Stamped before the font and palette are set, because those calls send change events at once
    // and a handler that looks up its theme must already find the new brightness. `area` must not
    // be null.
    area->setProperty(themeProperty, int(brightness));
    area->setFont(theme.defaultFont());
    // A palette change reaches every widget below that does not carry its own theme.
    area->setPalette(theme.palette());
    area->update();
}

void installAppTermTheme(Brightness brightness)
{
    // Stored before the palette goes out, for the same reason as the stamp in `installTermTheme`,
    // and kept even when no widget application exists. Areas with their own stamp are not touched.
    g_appBrightness = brightness;
    const TermTheme &theme = termTheme(brightness);
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        useTermStyle();
        QApplication::setPalette(theme.palette());
        QApplication::setFont(theme.defaultFont());
        QPalette tip = theme.palette();
        QToolTip::setPalette(tip);
        QToolTip::setFont(theme.tooltip.text.font());
        Q_UNUSED(app);
    }
}

Brightness brightnessOf(const QWidget *widget)
{
    // Starts at the widget itself, so its own stamp wins. A dialog with a parent widget continues
    // into that parent's window; a null widget goes straight to the application's brightness.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(themeProperty);
        // Tests for presence, not value: light is stored as 0 and must still stop the climb.
        if (v.isValid())
            return Brightness(v.toInt());
    }
    if (g_appBrightness)
        return *g_appBrightness;
    throw std::logic_error("no theme is installed above this widget");
}

const TermTheme &termThemeOf(const QWidget *widget)
{
    return termTheme(brightnessOf(widget));
}

} // namespace vt
