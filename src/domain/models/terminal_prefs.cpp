/*
 * Converts the terminal preferences to and from JSON and keeps their numbers in range. fromJson
 * gathers the usable fields into a Changes value and applies it to default preferences through
 * copyWith, where clamping and rounding take place. Unusable texts and booleans fall back to the
 * default, while a mistyped font size or line height throws JsonReadError. The name tables serve
 * both directions and are indexed by enum value.
 */
#include "domain/models/terminal_prefs.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace vt {
namespace {

// Finds the text in the table and casts its index to the enum: "bar" stands at 2 in cursorNames
// and gives the enumerator with value 2. Matching is case-sensitive.
template<typename E, std::size_t N>
std::optional<E> byName(const QString &text, const std::array<const char *, N> &names)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (text == QLatin1String(names[i]))
            return static_cast<E>(i);
    }
    return std::nullopt;
}

// These tables must list the names in the order of their enums; swapping two entries would change
// the meaning of stored preferences without any error.
constexpr std::array<const char *, 2> themeNames{"night", "day"};
constexpr std::array<const char *, 3> cursorNames{"block", "underline", "bar"};
constexpr std::array<const char *, 3> bellNames{"off", "flash", "sound"};

const Json *member(const Json &object, const char *key)
{
    // A member set to null counts as missing, so both lead to the default. The returned pointer
    // leads into `object` and is valid only as long as that is alive and unchanged.
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<double> numberAt(const Json &object, const char *key)
{
    const Json *v = member(object, key);
    if (!v)
        return std::nullopt;
    // Stricter than textAt and boolAt, which treat a wrong type as missing: here "14" in quotes
    // makes the whole read fail.
    if (!v->is_number())
        throw JsonReadError(QStringLiteral("\"%1\" must be a number").arg(QLatin1String(key)));
    return v->get<double>();
}

std::optional<QString> textAt(const Json &object, const char *key)
{
    const Json *v = member(object, key);
    if (!v || !v->is_string())
        return std::nullopt;
    return QString::fromStdString(v->get<std::string>());
}

std::optional<bool> boolAt(const Json &object, const char *key)
{
    const Json *v = member(object, key);
    if (!v || !v->is_boolean())
        return std::nullopt;
    return v->get<bool>();
}

bool isScrollbackChoice(double value)
{
    // Compares as doubles, so a real matches only when it equals a choice exactly.
    return std::any_of(TerminalPrefs::scrollbackChoices.begin(), TerminalPrefs::scrollbackChoices.end(),
                       [value](std::int64_t c) { return static_cast<double>(c) == value; });
}

std::optional<std::int64_t> scrollbackAt(const Json &object)
{
    const Json *v = member(object, "scrollback");
    if (!v || !v->is_number())
        return std::nullopt;
    // Were 1000 among the choices, 1000.0 would throw, while 1000.5 would merely give none and so
    // the default.
    if (v->is_number_float()) {
        // A real that names an accepted value is a type fault, not an unknown value.
        if (isScrollbackChoice(v->get<double>()))
            throw JsonReadError(QStringLiteral("\"scrollback\" must be an integer"));
        return std::nullopt;
    }
    // Must precede the signed read below: an unsigned value above INT64_MAX does not fit and would
    // be converted to a different number.
    if (v->is_number_unsigned() && v->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    const std::int64_t n = v->get<std::int64_t>();
    // Only listed choices pass; an integer between two of them is dropped, not moved to the
    // nearest.
    if (std::find(TerminalPrefs::scrollbackChoices.begin(), TerminalPrefs::scrollbackChoices.end(), n)
        == TerminalPrefs::scrollbackChoices.end())
        return std::nullopt;
    return n;
}

} // namespace

QString terminalThemeNameText(TerminalThemeName value)
{
    // The index is not checked, so the value must be one of the enumerators.
    return QLatin1String(themeNames[static_cast<std::size_t>(value)]);
}
QString terminalCursorText(TerminalCursor value)
{
    return QLatin1String(cursorNames[static_cast<std::size_t>(value)]);
}
QString terminalBellText(TerminalBell value)
{
    return QLatin1String(bellNames[static_cast<std::size_t>(value)]);
}

QString toString(TerminalThemeName value)
{
    // Prefixes the stored name with the type name, giving for instance "TerminalThemeName.night";
    // the FromText readers do not accept this form.
    return QStringLiteral("TerminalThemeName.") + terminalThemeNameText(value);
}
QString toString(TerminalCursor value)
{
    return QStringLiteral("TerminalCursor.") + terminalCursorText(value);
}
QString toString(TerminalBell value)
{
    return QStringLiteral("TerminalBell.") + terminalBellText(value);
}

std::optional<TerminalThemeName> terminalThemeNameFromText(const QString &text)
{
    return byName<TerminalThemeName>(text, themeNames);
}
std::optional<TerminalCursor> terminalCursorFromText(const QString &text)
{
    return byName<TerminalCursor>(text, cursorNames);
}
std::optional<TerminalBell> terminalBellFromText(const QString &text)
{
    return byName<TerminalBell>(text, bellNames);
}

TerminalPrefs TerminalPrefs::copyWith(const Changes &c) const
{
    // Starts from the current values, so a field left unset in the changes is kept. An unset
    // boolean differs from false: only a set one overwrites.
    TerminalPrefs p = *this;
    if (c.fontFamily)
        p.m_fontFamily = *c.fontFamily;
    if (c.fontSize)
        p.m_fontSize = *c.fontSize;
    if (c.lineHeight)
        p.m_lineHeight = *c.lineHeight;
    if (c.theme)
        p.m_theme = *c.theme;
    if (c.scrollback)
        p.m_scrollback = *c.scrollback;
    if (c.cursor)
        p.m_cursor = *c.cursor;
    if (c.cursorBlink)
        p.m_cursorBlink = *c.cursorBlink;
    if (c.optionAsMeta)
        p.m_optionAsMeta = *c.optionAsMeta;
    if (c.bell)
        p.m_bell = *c.bell;
    if (c.confirmProductionPaste)
        p.m_confirmProductionPaste = *c.confirmProductionPaste;
    // Both limits are applied on every copy, even when neither number was changed, so the result
    // does not depend on which fields the caller set. The inner max raises to the minimum, the
    // outer min lowers to the maximum.
    p.m_fontSize = std::min(std::max(p.m_fontSize, minFontSize), maxFontSize);
    // std::round rounds half away from zero: 1.455 becomes 1.46.
    p.m_lineHeight = std::round(std::min(std::max(p.m_lineHeight, minLineHeight), maxLineHeight) * 100.0) / 100.0;
    return p;
}

TerminalPrefs TerminalPrefs::fromJson(const Json &object)
{
    if (!object.is_object())
        throw JsonReadError(QStringLiteral("terminal preferences must be an object"));
    Changes c;
    // A family outside fontFamilies is left unset here, which keeps the default; copyWith itself
    // does not check the family.
    if (auto family = textAt(object, "font_family"); family && fontFamilies.contains(*family))
        c.fontFamily = *family;
    // Only the type is checked at this point. A number out of range is not refused but brought to
    // the nearest limit by copyWith.
    c.fontSize = numberAt(object, "font_size");
    c.lineHeight = numberAt(object, "line_height");
    // An unknown name makes the lookup give none, so the field stays unset just as if it were
    // missing.
    if (auto t = textAt(object, "theme"))
        c.theme = terminalThemeNameFromText(*t);
    c.scrollback = scrollbackAt(object);
    if (auto t = textAt(object, "cursor"))
        c.cursor = terminalCursorFromText(*t);
    c.cursorBlink = boolAt(object, "cursor_blink");
    c.optionAsMeta = boolAt(object, "option_as_meta");
    if (auto t = textAt(object, "bell"))
        c.bell = terminalBellFromText(*t);
    c.confirmProductionPaste = boolAt(object, "confirm_production_paste");
    // Applying the changes to fresh defaults makes the result depend on `object` alone, not on
    // preferences in use before.
    return TerminalPrefs().copyWith(c);
}

Json TerminalPrefs::toJson() const
{
    Json j = Json::object();
    // Keys must match those fromJson looks up: a key renamed on one side only would read as
    // missing and quietly bring back the default.
    j["font_family"] = m_fontFamily.toStdString();
    j["font_size"] = m_fontSize;
    j["line_height"] = m_lineHeight;
    // Enums are stored by name, not number, so the stored text must stay in the table for old
    // preferences to remain readable.
    j["theme"] = terminalThemeNameText(m_theme).toStdString();
    j["scrollback"] = m_scrollback;
    j["cursor"] = terminalCursorText(m_cursor).toStdString();
    j["cursor_blink"] = m_cursorBlink;
    j["option_as_meta"] = m_optionAsMeta;
    j["bell"] = terminalBellText(m_bell).toStdString();
    j["confirm_production_paste"] = m_confirmProductionPaste;
    return j;
}

size_t qHash(const TerminalPrefs &prefs, size_t seed)
{
    // Equal preferences must give equal hashes, so hash only fields that equality compares too.
    // Enums go in as their integer positions.
    return qHashMulti(seed, prefs.fontFamily(), prefs.fontSize(), prefs.lineHeight(), int(prefs.theme()),
                      prefs.scrollback(), int(prefs.cursor()), prefs.cursorBlink(), prefs.optionAsMeta(),
                      int(prefs.bell()), prefs.confirmProductionPaste());
}

} // namespace vt
