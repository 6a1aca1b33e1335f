#include "ui/theme/term_theme.h"

#include "ui/theme/fonts.h"

#include <QApplication>
#include <QProxyStyle>
#include <QToolTip>
#include <QVariant>
#include <QWidget>

#include <optional>
#include <stdexcept>

namespace vt {

namespace {

constexpr const char *themeProperty = "_vt_theme";

std::optional<Brightness> g_appBrightness;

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
        if (hint == SH_ToolTip_WakeUpDelay)
            return termTheme(g_appBrightness.value_or(Brightness::light)).tooltip.waitMs;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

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
    t.tooltip = TooltipTheme{s.text, 6, TextStyle{fonts::uiFamilies(), 12, 400, 0, 0, s.bg}, 400};
    t.inkSplash = false;

    t.sem = s;
    t.termPalette = dark ? TermPalette::night() : TermPalette::day();
    return t;
}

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
    area->setProperty(themeProperty, int(brightness));
    area->setFont(theme.defaultFont());
    // A palette change reaches every widget below that does not carry its own theme.
    area->setPalette(theme.palette());
    area->update();
}

void installAppTermTheme(Brightness brightness)
{
    g_appBrightness = brightness;
    const TermTheme &theme = termTheme(brightness);
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        if (!dynamic_cast<TermStyle *>(QApplication::style()))
            QApplication::setStyle(new TermStyle(QApplication::style()->name()));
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
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(themeProperty);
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
