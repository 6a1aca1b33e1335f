/*
 * Pins how terminal preferences are read, adjusted, written and hashed. The reader replaces many
 * unusable values with defaults and brings sizes into range, but some type faults make it throw
 * for the whole record. Changes go through copyWith, which returns a new record and applies the
 * limits for font size and line height again, though not the scrollback rule. Written records must
 * read back equal and with the same hash.
 */
#include "domain/models/terminal_prefs.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

// One input with the fields it is meant to show; an empty optional means the field is not
// compared. The designated initialisers below have to follow the order of declaration, so a new
// field must be placed with that in mind.
struct ReadCase {
    const char *json;
    // Expected fields after reading (only those checked by the case).
    std::optional<QString> fontFamily;
    std::optional<double> fontSize;
    std::optional<double> lineHeight;
    std::optional<std::int64_t> scrollback;
    std::optional<bool> cursorBlink;
    std::optional<bool> confirmPaste;
    std::optional<TerminalThemeName> theme;
    std::optional<TerminalCursor> cursor;
    std::optional<TerminalBell> bell;
};

TEST(TerminalPrefs, ReadsLenientlyWithDefaultsAndClamps)
{
    // Three outcomes are mixed here. Numbers out of range go to the nearest limit, as font size 30
    // to 24 and 9 to 10. Line heights are also rounded to two decimals, 1.234 to 1.23, while font
    // size 13.7 stays as it is. Unknown names and unsupported scrollback sizes give the default,
    // as 20000 gives 10000 and "dusk" gives night.
    const ReadCase cases[] = {
        {.json = R"({"font_family":"Courier"})", .fontFamily = QStringLiteral("D2Coding")},
         {.json = R"({"font_family":"Menlo"})", .fontFamily = QStringLiteral("Menlo")},
          {.json = R"({"scrollback":20000})", .scrollback = 10000},
          {.json = R"({"scrollback":5000})", .scrollback = 5000},
          {.json = R"({"scrollback":20000.0})", .scrollback = 10000},
          {.json = R"({"scrollback":"5000"})", .scrollback = 10000},
          {.json = R"({"font_size":30})", .fontSize = 24.0},
          {.json = R"({"font_size":9})", .fontSize = 10.0},
          {.json = R"({"font_size":14})", .fontSize = 14.0},
          {.json = R"({"font_size":13.7})", .fontSize = 13.7},
          {.json = R"({"font_size":null})", .fontSize = 13.0},
          {.json = R"({"line_height":3})", .lineHeight = 2.0},
          {.json = R"({"line_height":0.5})", .lineHeight = 1.0},
          {.json = R"({"line_height":1.234})", .lineHeight = 1.23},
          {.json = R"({"line_height":1.455})", .lineHeight = 1.46},
          {.json = R"({"confirm_production_paste":"yes"})", .confirmPaste = true},
          {.json = R"({"confirm_production_paste":false})", .confirmPaste = false},
          {.json = R"({"cursor_blink":1})", .cursorBlink = false},
          {.json = R"({"cursor_blink":true})", .cursorBlink = true},
          {.json = R"({"theme":"day","cursor":"bar","bell":"sound"})",
           .theme = TerminalThemeName::day,
           .cursor = TerminalCursor::bar,
           .bell = TerminalBell::sound},
          {.json = R"({"theme":"dusk","cursor":"beam","bell":7})",
           .theme = TerminalThemeName::night,
           .cursor = TerminalCursor::block,
           .bell = TerminalBell::flash},
        };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.json);
        // Each case goes through the JSON parser, so the difference between 20000 and 20000.0
        // reaches the reader as it would from stored text.
        const TerminalPrefs p = TerminalPrefs::fromJson(parseJson(QByteArray(c.json)));
        if (c.fontFamily) {
            EXPECT_EQ(p.fontFamily(), *c.fontFamily);
        }
        if (c.fontSize) {
            // Compared with a tolerance of a few units in the last place, since clamping and
            // rounding work on binary fractions.
            EXPECT_DOUBLE_EQ(p.fontSize(), *c.fontSize);
        }
        if (c.lineHeight) {
            EXPECT_DOUBLE_EQ(p.lineHeight(), *c.lineHeight);
        }
        if (c.scrollback) {
            EXPECT_EQ(p.scrollback(), *c.scrollback);
        }
        if (c.cursorBlink) {
            EXPECT_EQ(p.cursorBlink(), *c.cursorBlink);
        }
        if (c.confirmPaste) {
            EXPECT_EQ(p.confirmProductionPaste(), *c.confirmPaste);
        }
        if (c.theme) {
            EXPECT_EQ(p.theme(), *c.theme);
        }
        if (c.cursor) {
            EXPECT_EQ(p.cursor(), *c.cursor);
        }
        if (c.bell) {
            EXPECT_EQ(p.bell(), *c.bell);
        }
    }
}

TEST(TerminalPrefs, EmptyObjectIsTheDefaultRecordWrittenInKeyOrder)
{
    const TerminalPrefs p = TerminalPrefs::fromJson(Json::object());
    EXPECT_EQ(p, TerminalPrefs());
    // The exact text fixes the defaults, the key order and the number form: font_size is written
    // as 13.0, not 13, and so stays a floating-point number in the JSON.
    EXPECT_EQ(dumpJson(p.toJson()),
              QByteArray(R"({"font_family":"D2Coding","font_size":13.0,"line_height":1.45,"theme":"night",)"
                         R"("scrollback":10000,"cursor":"block","cursor_blink":false,"option_as_meta":false,)"
                         R"("bell":"flash","confirm_production_paste":true})"));
}

TEST(TerminalPrefs, TypeFaultsFailTheWholeRead)
{
    // These differ from near neighbours that read leniently: a null font size gives 13 but a text
    // throws, and 20000.0 gives 10000 but 5000.0 and 100000.0 throw. The top level must be an
    // object too, so an empty array is not taken as an empty record.
    for (const char *json : {R"({"font_size":"big"})", R"({"line_height":true})", R"({"scrollback":5000.0})",
                             R"({"scrollback":100000.0})", R"([])"}) {
        SCOPED_TRACE(json);
        EXPECT_THROW(TerminalPrefs::fromJson(parseJson(QByteArray(json))), JsonReadError);
    }
}

TEST(TerminalPrefs, WritesAndReadsBackEqual)
{
    // Each field differs from its default, so one that is not written or not read shows up as a
    // difference. The numbers lie within the limits and 1.7 needs no rounding; otherwise the
    // reader would alter them and the records could not be equal.
    const TerminalPrefs p = TerminalPrefs().copyWith(
        {.fontFamily = QStringLiteral("Monaco"), .fontSize = 15.5, .lineHeight = 1.7, .theme = TerminalThemeName::day,
                                      .scrollback = 50000, .cursor = TerminalCursor::underline, .cursorBlink = true,
                                      .optionAsMeta = true, .bell = TerminalBell::off,
                                      .confirmProductionPaste = false});
    const TerminalPrefs back = TerminalPrefs::fromJson(parseJson(dumpJson(p.toJson())));
    EXPECT_EQ(back, p);
    EXPECT_EQ(qHash(back), qHash(p));
    // Each field takes part in the hash, so records differing in one field land apart in a set.
    const TerminalPrefs base;
    // Each record changes one field of the default. A new field needs an entry here as well, or
    // leaving it out of equality or the hash would go unnoticed.
    const TerminalPrefs oneOff[] = {
        base.copyWith({.fontFamily = QStringLiteral("Menlo")}), base.copyWith({.fontSize = 14}),
        base.copyWith({.lineHeight = 1.5}),   base.copyWith({.theme = TerminalThemeName::day}),
        base.copyWith({.scrollback = 5000}), base.copyWith({.cursor = TerminalCursor::bar}),
        base.copyWith({.cursorBlink = true}), base.copyWith({.optionAsMeta = true}),
        base.copyWith({.bell = TerminalBell::sound}), base.copyWith({.confirmProductionPaste = false})};
    for (const TerminalPrefs &other : oneOff) {
        EXPECT_NE(other, base);
        // Hash sets tolerate collisions, so this asks for more than correctness does: a field
        // missing from qHash would give exactly the hash of base. The JSON in the message tells
        // which field it was.
        EXPECT_NE(qHash(other), qHash(base)) << dumpJson(other.toJson()).toStdString();
    }
}

TEST(TerminalPrefs, EnumerationTextForms)
{
    // This form carries the type name and is not the one stored: the JSON has plain "day".
    EXPECT_EQ(toString(TerminalThemeName::day), QStringLiteral("TerminalThemeName.day"));
    EXPECT_EQ(toString(TerminalCursor::block), QStringLiteral("TerminalCursor.block"));
    EXPECT_EQ(toString(TerminalBell::off), QStringLiteral("TerminalBell.off"));
}

TEST(TerminalPrefs, CopyWithClampsEveryCall)
{
    const TerminalPrefs base;
    // One step up from the default: 1.45 + 0.05 gives 1.5. The step down from 1.0 would be 0.95
    // and has to stop at 1.0, so repeated steps cannot leave the range.
    EXPECT_DOUBLE_EQ(base.copyWith({.lineHeight = base.lineHeight() + 0.05}).lineHeight(), 1.5);
    const TerminalPrefs low = base.copyWith({.lineHeight = 1.0});
    EXPECT_DOUBLE_EQ(low.copyWith({.lineHeight = low.lineHeight() - 0.05}).lineHeight(), 1.0);
    EXPECT_DOUBLE_EQ(base.copyWith({.lineHeight = 2.3}).lineHeight(), 2.0);
    EXPECT_DOUBLE_EQ(base.copyWith({.fontSize = 40}).fontSize(), 24.0);
    // The scrollback is restricted only by the reader.
    EXPECT_EQ(base.copyWith({.scrollback = 1234}).scrollback(), 1234);
}

} // namespace
} // namespace vt
