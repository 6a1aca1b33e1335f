/*
 * Checks the conversion of mac modifier glyphs in a label into written key names, with other text
 * left untouched, and then the glyph table itself.
 */
#include "platform/keys/key_caps.h"

#include <gtest/gtest.h>

namespace vt::key_caps_test {
namespace {

TEST(KeyCaps, TheCapsReadAsThisDesktopsKeys)
{
    // A plus follows a name only when a key stands right after the glyph: "⌥⌘ ←" becomes
    // "Alt+Super ←" with no plus before the space, and a lone "⌘" becomes just "Super".
    const struct {
        const char *caps;
        const char *shown;
    } cases[] = {
        {"⌘T", "Super+T"},
        {"⇧⌘D", "Shift+Super+D"},
        {"⌘[ · ⌘]", "Super+[ · Super+]"},
        {"⌘1 ~ ⌘9", "Super+1 ~ Super+9"},
        {"⌥⌘ ← → ↑ ↓", "Alt+Super ← → ↑ ↓"},
        {"⌘= · ⌘-", "Super+= · Super+-"},
        {"⌘C · ⌃⇧C", "Super+C · Ctrl+Shift+C"},
        {"⇧⌘.", "Shift+Super+."},
        {"이전 (⇧Enter)", "이전 (Shift+Enter)"},
        {"옆 메뉴 보이기 · 숨기기 (⌃⌘S)", "옆 메뉴 보이기 · 숨기기 (Ctrl+Super+S)"},
        {"⌥ 키를 Meta 로 (⌥B · ⌥F 단어 이동 등)", "Alt 키를 Meta 로 (Alt+B · Alt+F 단어 이동 등)"},
        {"그 번째 탭 (⌘9 는 마지막 탭)", "그 번째 탭 (Super+9 는 마지막 탭)"},
        {"⌘", "Super"},
        {"", ""},
        {"키 없음", "키 없음"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(platformKeys(QString::fromUtf8(c.caps)), QString::fromUtf8(c.shown)) << c.caps;
    // One table: Super for ⌘, Alt for ⌥.
    QStringList table;
    for (const KeyCapName &entry : keyCapNames())
        table << QString(entry.glyph) + u'=' + QString::fromLatin1(entry.name);
    // The list comparison is order-sensitive, so this pins the sequence of the table as well as
    // its four names.
    EXPECT_EQ(table, QStringList({QStringLiteral("⌃=Ctrl"), QStringLiteral("⌥=Alt"), QStringLiteral("⇧=Shift"),
                                  QStringLiteral("⌘=Super")}));
}

} // namespace
} // namespace vt::key_caps_test
