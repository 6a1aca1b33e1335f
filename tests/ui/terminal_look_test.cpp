/*
 * Checks what a TerminalLook derives from terminal preferences: colours, text style and cursor.
 * The tests start from default TerminalPrefs, apply a few changes through lookWith() and read the
 * look's accessors. Colours are compared with a literal table and font families in exact order, so
 * a deliberate change to either has to be repeated here.
 */
#include "ui/theme/terminal_look.h"

#include <QFontInfo>

#include <gtest/gtest.h>

namespace vt::terminal_look_test {
namespace {

// Fields left out of changes keep their TerminalPrefs defaults, so a test names just what it
// varies.
TerminalLook lookWith(const TerminalPrefs::Changes &changes)
{
    return TerminalLook(TerminalPrefs().copyWith(changes));
}

TEST(TerminalLook, NightAndDayDifferInEverySlotButBlackAndWhite)
{
    // The member pointer lets one loop read the same field from both colour sets; night and day
    // are 0xAARRGGBB values.
    struct Slot {
        const char *name;
        QColor TerminalColors::*color;
        quint32 night;
        quint32 day;
    };
    const Slot slots[] = {
        {"cursor", &TerminalColors::cursor, 0xFF8D90FF, 0xFF5B4DE5},
        {"selection", &TerminalColors::selection, 0x4D8D90FF, 0x2E5B4DE5},
        {"foreground", &TerminalColors::foreground, 0xFFDCDEE2, 0xFF202127},
        {"background", &TerminalColors::background, 0xFF0A0B0E, 0xFFFDFDFF},
        {"black", &TerminalColors::black, 0xFF1C1E23, 0xFF1C1E23},
        {"red", &TerminalColors::red, 0xFFFD736D, 0xFFC92F33},
        {"green", &TerminalColors::green, 0xFF61DA92, 0xFF007E46},
        {"yellow", &TerminalColors::yellow, 0xFFF8CA65, 0xFFA36E09},
        {"blue", &TerminalColors::blue, 0xFF6AB3FD, 0xFF006AC0},
        {"magenta", &TerminalColors::magenta, 0xFFC797FD, 0xFF8947C5},
        {"cyan", &TerminalColors::cyan, 0xFF57D4D4, 0xFF007F85},
        {"white", &TerminalColors::white, 0xFFDCDEE3, 0xFFDCDEE3},
        {"bright black", &TerminalColors::brightBlack, 0xFF52555D, 0xFF777A83},
        {"bright red", &TerminalColors::brightRed, 0xFFFF8E86, 0xFFE24947},
        {"bright green", &TerminalColors::brightGreen, 0xFF86EAAB, 0xFF2C965D},
        {"bright yellow", &TerminalColors::brightYellow, 0xFFFFDC8A, 0xFFB9832C},
        {"bright blue", &TerminalColors::brightBlue, 0xFF8CCAFF, 0xFF2784D5},
        {"bright magenta", &TerminalColors::brightMagenta, 0xFFD9B3FF, 0xFF9E66D7},
        {"bright cyan", &TerminalColors::brightCyan, 0xFF85E4E3, 0xFF1C989E},
        {"bright white", &TerminalColors::brightWhite, 0xFFF8F9FB, 0xFFFFFFFF},
        {"search hit background", &TerminalColors::searchHitBackground, 0x73442E09, 0xFFFFF2D0},
        {"current search hit background", &TerminalColors::searchHitBackgroundCurrent, 0xFFF5AE39, 0xFFB86B00},
        {"search hit foreground", &TerminalColors::searchHitForeground, 0xFFF2F3F6, 0xFF0A0B0E},
    };
    // Stops the build when a colour is added to TerminalColors without a row above. It compares
    // sizes, 23 rows against the struct's size in QColors, so each row must name a different
    // field.
    static_assert(sizeof(TerminalColors) == std::size(slots) * sizeof(QColor), "every slot is in the table");
    const TerminalColors night = lookWith({.theme = TerminalThemeName::night}).terminalTheme();
    const TerminalColors day = lookWith({.theme = TerminalThemeName::day}).terminalTheme();
    for (const Slot &slot : slots) {
        SCOPED_TRACE(slot.name);
        // rgba() includes alpha, which matters for the translucent slots: the night selection
        // 0x4D8D90FF has alpha 0x4D, or 77 of 255.
        EXPECT_EQ((night.*slot.color).rgba(), slot.night);
        EXPECT_EQ((day.*slot.color).rgba(), slot.day);
        // Wrapped in QByteArray so that == compares characters; on plain char pointers it would
        // compare addresses.
        const bool shared = QByteArray(slot.name) == "black" || QByteArray(slot.name) == "white";
        // Works in both directions: black and white must match between the sets, and another slot
        // that happened to match would fail.
        EXPECT_EQ(night.*slot.color == day.*slot.color, shared);
    }
    EXPECT_TRUE(lookWith({.theme = TerminalThemeName::night}).sem() == Sem::dark());
    EXPECT_TRUE(lookWith({.theme = TerminalThemeName::day}).palette() == TermPalette::day());
}

TEST(TerminalLook, TheStyleTriesTheChosenFamilyThenTheFallbacksInOrder)
{
    // The order matters, because Qt takes the first listed family it can find and turns to later
    // ones for missing glyphs.
    const QStringList fallbacks{
        QStringLiteral("D2Coding"),
            QStringLiteral("Symbols Nerd Font Mono"),
                QStringLiteral("JetBrainsMono NFM"),
                    QStringLiteral("JetBrainsMonoNL NFM"),
                        QStringLiteral("JetBrainsMono Nerd Font Mono"),
                            QStringLiteral("MesloLGS NF"),
                                QStringLiteral("MesloLGM Nerd Font Mono"),
                                    QStringLiteral("Hack Nerd Font Mono"),
                                                   QStringLiteral("FiraCode Nerd Font Mono"),
                                                                  QStringLiteral("Noto Sans CJK KR"),
                                                                                 QStringLiteral("Noto Color Emoji"),
                                                                  };
    EXPECT_EQ(TerminalLook::fallbackFamilies(), fallbacks);
    // Default preferences put no family in front, so the list is the fallbacks alone.
    const TextStyle standard = TerminalLook(TerminalPrefs()).style();
    EXPECT_EQ(standard.families, fallbacks);
    EXPECT_EQ(standard.size, 13.0);
    EXPECT_EQ(standard.height, 1.45);

    const TextStyle menlo =
        lookWith({.fontFamily = QStringLiteral("Menlo"), .fontSize = 16, .lineHeight = 1.2}).style();
    // The chosen family goes first and the 11 fallbacks stay behind it, 12 entries in all, so text
    // still has a font where the chosen one is not installed. QFontInfo below reports the family
    // really used, so that check depends on the fonts of the machine.
    EXPECT_EQ(menlo.families, QStringList{QStringLiteral("Menlo")} + fallbacks);
    EXPECT_EQ(menlo.size, 16.0);
    EXPECT_EQ(menlo.height, 1.2);
    // This machine has no Menlo: it draws with the next family.
    EXPECT_EQ(QFontInfo(menlo.font()).family(), QStringLiteral("D2Coding"));
}

TEST(TerminalLook, CursorShapesMapOneToOne)
{
    const std::pair<TerminalCursor, TerminalCursorShape> shapes[] = {
        {TerminalCursor::block, TerminalCursorShape::block},
        {TerminalCursor::underline, TerminalCursorShape::underline},
        {TerminalCursor::bar, TerminalCursorShape::verticalBar},
    };
    for (const auto &[cursor, shape] : shapes)
        EXPECT_EQ(lookWith({.cursor = cursor}).cursorShape(), shape);
    // Blinking has to be asked for; the default look keeps a steady cursor.
    EXPECT_TRUE(lookWith({.cursorBlink = true}).cursorBlinks());
    EXPECT_FALSE(TerminalLook(TerminalPrefs()).cursorBlinks());
}

} // namespace
} // namespace vt::terminal_look_test
