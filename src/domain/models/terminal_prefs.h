#pragma once

#include "domain/models/json.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

namespace vt {

// Enumerations in their fixed order (a value may be mapped by position).
enum class TerminalThemeName { night, day };
enum class TerminalCursor { block, underline, bar };
enum class TerminalBell { off, flash, sound };

QString terminalThemeNameText(TerminalThemeName value);
QString terminalCursorText(TerminalCursor value);
QString terminalBellText(TerminalBell value);
std::optional<TerminalThemeName> terminalThemeNameFromText(const QString &text);
std::optional<TerminalCursor> terminalCursorFromText(const QString &text);
std::optional<TerminalBell> terminalBellFromText(const QString &text);

// Text forms for logs and messages: the enumeration's name, a full stop and the value's name
// ("TerminalCursor.block").
QString toString(TerminalThemeName value);
QString toString(TerminalCursor value);
QString toString(TerminalBell value);

// The person's terminal settings. An immutable value held by the app settings under "terminal",
// in the local settings file and in the synchronised settings document; every change makes a new
// record through `copyWith`, which keeps font size and line height inside their ranges.
class TerminalPrefs
{
public:
    static inline const QStringList fontFamilies{QStringLiteral("D2Coding"), QStringLiteral("Menlo"),
                                                                                            QStringLiteral("Monaco")};
    static constexpr std::array<std::int64_t, 5> scrollbackChoices{1000, 5000, 10000, 50000, 100000};
    static constexpr double minFontSize = 10.0;
    static constexpr double maxFontSize = 24.0;
    static constexpr double minLineHeight = 1.0;
    static constexpr double maxLineHeight = 2.0;

    // Fields to replace; the others are kept.
    struct Changes {
        std::optional<QString> fontFamily;
        std::optional<double> fontSize;
        std::optional<double> lineHeight;
        std::optional<TerminalThemeName> theme;
        std::optional<std::int64_t> scrollback;
        std::optional<TerminalCursor> cursor;
        std::optional<bool> cursorBlink;
        std::optional<bool> optionAsMeta;
        std::optional<TerminalBell> bell;
        std::optional<bool> confirmProductionPaste;
    };

    TerminalPrefs() = default;

    const QString &fontFamily() const { return m_fontFamily; }
    double fontSize() const { return m_fontSize; }
    double lineHeight() const { return m_lineHeight; }
    TerminalThemeName theme() const { return m_theme; }
    std::int64_t scrollback() const { return m_scrollback; }
    TerminalCursor cursor() const { return m_cursor; }
    bool cursorBlink() const { return m_cursorBlink; }
    bool optionAsMeta() const { return m_optionAsMeta; }
    TerminalBell bell() const { return m_bell; }
    bool confirmProductionPaste() const { return m_confirmProductionPaste; }

    // Font size and line height are clamped (the line height also rounded to two decimals) on
    // every call, whether given or kept. The scrollback is not checked here.
    TerminalPrefs copyWith(const Changes &changes) const;

    // Lenient reader: unknown or missing values become defaults. Throws JsonReadError when
    // "font_size" or "line_height" is present but not a number, when "scrollback" names an
    // accepted value written as a real (5000.0), or when `object` is not an object.
    static TerminalPrefs fromJson(const Json &object);
    // The ten keys in their fixed order.
    Json toJson() const;

    friend bool operator==(const TerminalPrefs &, const TerminalPrefs &) = default;

private:
    QString m_fontFamily = QStringLiteral("D2Coding");
    double m_fontSize = 13.0;
    double m_lineHeight = 1.45;
    TerminalThemeName m_theme = TerminalThemeName::night;
    std::int64_t m_scrollback = 10000;
    TerminalCursor m_cursor = TerminalCursor::block;
    bool m_cursorBlink = false;
    bool m_optionAsMeta = false;
    TerminalBell m_bell = TerminalBell::flash;
    bool m_confirmProductionPaste = true;
};

// Combines the ten fields in the order of their equality.
size_t qHash(const TerminalPrefs &prefs, size_t seed = 0);

} // namespace vt
