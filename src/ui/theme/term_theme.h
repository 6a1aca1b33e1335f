#pragma once

#include "ui/theme/sem.h"
#include "ui/theme/text_style.h"

#include <QPalette>
#include <QString>

class QWidget;

namespace vt {

enum class Brightness { light, dark };

// Colour roles of the toolkit's scheme, all derived from one `Sem` set.
struct ColorScheme {
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary;
    QColor tertiary, onTertiary;
    QColor error, onError, errorContainer;
    QColor surface, onSurface, onSurfaceVariant;
    QColor outline, outlineVariant;
    QColor surfaceTint;

    bool operator==(const ColorScheme &) const = default;
};

// The type scale (Material 3, 2021, English-like set) in the app's family.
struct TextTheme {
    TextStyle displayLarge, displayMedium, displaySmall;
    TextStyle headlineLarge, headlineMedium, headlineSmall;
    TextStyle titleLarge, titleMedium, titleSmall;
    TextStyle bodyLarge, bodyMedium, bodySmall;
    TextStyle labelLarge, labelMedium, labelSmall;

    bool operator==(const TextTheme &) const = default;
};

struct TooltipTheme {
    QColor background; // drawn inverted against the page
    qreal radius = 6;
    TextStyle text;
    int waitMs = 400; // the pointer rests this long before a tooltip shows

    bool operator==(const TooltipTheme &) const = default;
};

// The complete UI theme of one brightness. It carries exactly two extensions, in this order: the
// `Sem` set and the `TermPalette` of its brightness. A pure value: two builds of the same
// brightness are equal.
struct TermTheme {
    Brightness brightness = Brightness::light;
    bool useMaterial3 = true;
    ColorScheme colorScheme;
    QColor scaffoldBackground;
    QString fontFamily;
    TextTheme textTheme;
    TooltipTheme tooltip;
    bool inkSplash = false; // taps show no splash; hover and highlight colours stay

    Sem sem;
    TermPalette termPalette;

    // The Qt palette that stock widgets inside a themed area draw with.
    QPalette palette() const;
    // The default font of a themed area (body medium).
    QFont defaultFont() const { return textTheme.bodyMedium.font(); }

    bool operator==(const TermTheme &) const = default;
};

// Dark selects `Sem::dark()` and `TermPalette::night()`; light selects the light set and the day
// palette.
TermTheme buildTermTheme(Brightness brightness);

// The shared, built-once theme of a brightness.
const TermTheme &termTheme(Brightness brightness);

// Themes `area` and everything below it (the root view for the app's look; the terminal area
// for its own night or day setting). Switching is immediate: the palette change repaints the
// area's widgets. UI thread.
void installTermTheme(QWidget *area, Brightness brightness);

// Sets the application-wide theme: the fallback for widgets outside any themed area (windows of
// their own), the tooltip look and the tooltip delay. UI thread.
void installAppTermTheme(Brightness brightness);

// The theme of the nearest themed area above `widget`, else the application's. A widget with no
// theme at all is a program error: throws std::logic_error.
const TermTheme &termThemeOf(const QWidget *widget);

// Brightness of the nearest themed area, for copying a theme onto a detached view (dialogs).
Brightness brightnessOf(const QWidget *widget);

struct Tokens {
    // The `Sem` set in use where `widget` is.
    static const Sem &c(const QWidget *widget) { return termThemeOf(widget).sem; }
};

} // namespace vt
