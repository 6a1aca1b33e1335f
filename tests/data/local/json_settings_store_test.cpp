/*
 * Saves and loads settings through JsonSettingsStore and compares both the loaded values and the
 * exact bytes on disk. The fixture's write() and read() reach the file directly, so tests can
 * plant contents the store would not write itself and see what it leaves behind. Loading gives
 * nullopt for an absent or unusable file, whereas a failed save throws.
 */
#include "data/local/json_settings_store.h"

#include "support/async.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vt {
namespace {

// GoogleTest builds a new fixture for each test, so each starts with an empty folder and no
// settings file.
class JsonSettingsStoreTest : public ::testing::Test
{
protected:
    QString path() const { return m_dir.path() + QStringLiteral("/settings.json"); }
    void write(const QByteArray &bytes)
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // A file that cannot be opened reads as empty, which makes a missing file look the same as an
    // empty one here.
    QByteArray read() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir m_dir;
};

TEST_F(JsonSettingsStoreTest, WritesOneCompactLineInKeyOrderAndReadsItBack)
{
    JsonSettingsStore store(path());
    // Nothing has been saved yet: a missing file is no error, just no settings.
    EXPECT_EQ(test::await(store.load()), std::nullopt);

    const SavedSettings saved{QStringLiteral("light"), TerminalPrefs().copyWith({.fontSize = 15}),
                                             QStringLiteral("terminal"), true};
    test::await(store.save(saved));
    // Compared byte for byte, so a changed default, key order or number format fails here. The
    // font size 15 is written as 15.0, while the scrollback stays a plain integer.
    EXPECT_EQ(read(),
              QByteArray(R"({"theme_mode":"light","terminal":{"font_family":"D2Coding","font_size":15.0,)"
                         R"("line_height":1.45,"theme":"night","scrollback":10000,"cursor":"block",)"
                         R"("cursor_blink":false,"option_as_meta":false,"bell":"flash",)"
                         R"("confirm_production_paste":true},"start_screen":"terminal","had_cloudflare":true})"));
    // No temporary file may remain beside the settings once the save has finished.
    EXPECT_FALSE(QFile::exists(path() + QStringLiteral(".tmp")));
    EXPECT_EQ(test::await(store.load()), saved);

    // Without a start screen the key is left out.
    test::await(store.save(SavedSettings{QStringLiteral("dark"), TerminalPrefs(), std::nullopt, false}));
    EXPECT_FALSE(read().contains("start_screen"));
}

TEST_F(JsonSettingsStoreTest, ReadsMissingKeysAsDefaultsAndIgnoresAFileWithAnyWrongType)
{
    struct Case {
        const char *file;
        std::optional<SavedSettings> expected;
    };
    const SavedSettings defaults{QStringLiteral("dark"), TerminalPrefs(), std::nullopt, false};
    // Only types are checked, so the unknown names "sepia" and "moon" pass through. One value of
    // the wrong type discards the whole file, and 5000.0 counts as wrong for the integer
    // scrollback. A stored font_family is not taken over: "Courier" still loads as the default
    // font.
    const Case cases[] = {
        {"{}", defaults},
        {R"({"theme_mode":"sepia","start_screen":"moon"})",
         SavedSettings{QStringLiteral("sepia"), TerminalPrefs(), QStringLiteral("moon"), false}},
         {R"({"terminal":{"scrollback":5000,"font_family":"Courier"}})",
          SavedSettings{QStringLiteral("dark"), TerminalPrefs().copyWith({.scrollback = 5000}), std::nullopt, false}},
          {R"({"terminal":{"font_size":"big"}})", std::nullopt},
          {R"({"terminal":{"scrollback":5000.0}})", std::nullopt}, {R"({"terminal":[]})", std::nullopt},
          {R"({"theme_mode":1})", std::nullopt}, {R"({"start_screen":false})", std::nullopt},
          {R"({"had_cloudflare":"yes"})", std::nullopt}, {R"([1])", std::nullopt}, {"not json", std::nullopt},
          {"", std::nullopt}, {"\xff\xfe{}", std::nullopt},
        };
    JsonSettingsStore store(path());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        write(QByteArray(c.file));
        EXPECT_EQ(test::await(store.load()), c.expected);
        // An ignored file is left where it is.
        EXPECT_EQ(read(), QByteArray(c.file));
    }
}

TEST_F(JsonSettingsStoreTest, AFailedSaveReportsItsFailure)
{
    const QString blocker = m_dir.path() + QStringLiteral("/blocker");
    // The temporary QFile creates an empty plain file and closes it at once. A path below a plain
    // file cannot be created, whatever rights the process has.
    QFile(blocker).open(QIODevice::WriteOnly);
    JsonSettingsStore store(blocker + QStringLiteral("/settings.json"));
    EXPECT_THROW(test::await(store.save(SavedSettings{})), std::runtime_error);
}

} // namespace
} // namespace vt
