// The terminal settings page over real settings in a temporary settings file.
#include "../shell/shell_fixture.h"
#include "app/settings/app_settings.h"
#include "features/settings/terminal_settings_page.h"
#include "features/terminal/terminal_preview.h"
#include "features/terminal/terminal_view.h"
#include "support/app_instance.h"
#include "support/snapshot.h"
#include "ui/kit/tap_target.h"
#include "ui/kit/term_field_picker.h"
#include "ui/kit/term_field_stepper.h"
#include "ui/kit/term_segmented.h"
#include "ui/kit/term_switch.h"

#include <QFileInfo>
#include <QLayout>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace vt::terminal_settings_test {
namespace {

// Decodes the literal as UTF-8, so Korean labels compare as characters, not bytes.
QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Joins a shell to its settings page for one test. The settings can be used before the shell is
// started, which the snapshot test needs to set a theme mode ahead of the first window.
struct PageHost {
    test::ShellHost host;

    // The first call starts the shell; later calls only resize its window and go to the page
    // again, so settings changed in between stay in force. The result is null when no page was
    // built, hence the assertion after each call.
    TerminalSettingsPage *open(QSize size = {1280, 800})
    {
        if (!host.root)
            host.start(size);
        else
            host.root->resize(size);
        host.go(QStringLiteral("/settings/terminal"));
        test::drainEvents(5);
        return host.root->findChild<TerminalSettingsPage *>();
    }
    QString settingsFile() const { return host.dir.filePath(QStringLiteral("settings.json")); }
    // Settings are written asynchronously, so a test has to wait here before it looks at the file.
    void saved() { test::await(host.settings->pendingSave()); }
};

// The preview's screen colour away from the text, in window pixels.
QRgb previewBackground(TerminalSettingsPage *page)
{
    TerminalView *view = page->preview()->terminalView();
    // The grab holds device pixels, so the offset of 20 is taken from the image's own size, not
    // the widget's. On a display scaled by 2 it lies 10 logical pixels in from the corner.
    const QImage shot = view->grab().toImage();
    return shot.pixel(shot.width() - 20, shot.height() - 20);
}

TEST(TerminalSettings, ThemeCardsSwitchThePreviewAndAnEqualChoiceSavesNothing)
{
    PageHost h;
    TerminalSettingsPage *page = h.open();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->themeCard(TerminalThemeName::night)->title(), s("Velmar 밤"));
    EXPECT_EQ(page->themeCard(TerminalThemeName::day)->title(), s("Velmar 낮"));
    EXPECT_TRUE(page->themeCard(TerminalThemeName::night)->isSelected());
    // A QRgb reads as alpha, red, green, blue, so the leading FF also demands an opaque
    // background.
    EXPECT_EQ(previewBackground(page), 0xFF0A0B0Eu);

    page->themeCard(TerminalThemeName::day)->click();
    // The first save must be finished before the file time is taken below. A late write of this
    // choice would otherwise look like one caused by the repeated click.
    h.saved();
    test::drainEvents(3);
    EXPECT_EQ(h.host.settings->terminal().theme(), TerminalThemeName::day);
    EXPECT_TRUE(page->themeCard(TerminalThemeName::day)->isSelected());
    EXPECT_FALSE(page->themeCard(TerminalThemeName::night)->isSelected());
    EXPECT_EQ(previewBackground(page), 0xFFFDFDFFu);

    const QDateTime before = QFileInfo(h.settingsFile()).lastModified();
    int changes = 0;
    // Connected after the real change, so the counter sees only what the second click on the same
    // card causes.
    QObject::connect(h.host.settings.get(), &AppSettings::changed, [&] { ++changes; });
    QTest::qWait(20); // a new save would carry a later time
    page->themeCard(TerminalThemeName::day)->click();
    h.saved();
    // The two checks cover different halves: no listener is told of a change, and nothing reaches
    // the disk.
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(QFileInfo(h.settingsFile()).lastModified(), before);
}

TEST(TerminalSettings, SteppersStopAtTheirBounds)
{
    PageHost h;
    TerminalSettingsPage *page = h.open();
    ASSERT_TRUE(page);
    TermFieldStepper *size = page->sizeStepper();
    EXPECT_EQ(size->text(), QStringLiteral("13"));
    // From 13 to 24 takes 11 clicks at one point each. The other 9 land on a button that is
    // already at its bound and must not push the size further.
    for (int i = 0; i < 20; ++i)
        size->plusButton()->click();
    EXPECT_EQ(size->text(), QStringLiteral("24"));
    EXPECT_TRUE(size->plusButton()->isInert());
    EXPECT_FALSE(size->minusButton()->isInert());
    // Going down from 24 to 10 uses 14 of the clicks, so 6 test the lower bound.
    for (int i = 0; i < 20; ++i)
        size->minusButton()->click();
    EXPECT_EQ(size->text(), QStringLiteral("10"));
    EXPECT_TRUE(size->minusButton()->isInert());
    // The text could stop at the bound while the stored value ran on, so the setting is checked as
    // well.
    EXPECT_DOUBLE_EQ(h.host.settings->terminal().fontSize(), 10.0);

    TermFieldStepper *height = page->lineHeightStepper();
    EXPECT_EQ(height->text(), QStringLiteral("1.45"));
    QStringList shown;
    // Each click adds 0.05 to 1.45. The first gives 1.5, the tenth 1.95 and the eleventh 2.0,
    // which are entries 0, 9 and 10 of the list.
    for (int i = 0; i < 11; ++i) {
        height->plusButton()->click();
        shown << height->text();
    }
    EXPECT_EQ(shown[9], QStringLiteral("1.95"));
    EXPECT_EQ(shown[10], QStringLiteral("2.0"));
    EXPECT_TRUE(height->plusButton()->isInert());
    // Steps of 0.05 have no exact binary form, so a raw sum could show a long tail of digits. Four
    // characters are enough for a value such as 1.95.
    for (const QString &text : shown)
        EXPECT_LE(text.size(), 4) << text.toStdString();
    // Ends only when the button turns inert, so the lower bound is what stops this loop. From 2.0
    // to 1.0 it takes 20 clicks.
    while (!height->minusButton()->isInert())
        height->minusButton()->click();
    EXPECT_EQ(height->text(), QStringLiteral("1.0"));
    EXPECT_DOUBLE_EQ(h.host.settings->terminal().lineHeight(), 1.0);
}

// A person's click holds the button down across frames; the preview, which takes the focus back
// after each frame drawn without it, waits for the release instead of cancelling the click.
TEST(TerminalSettings, ClicksHeldAcrossFramesEachCount)
{
    PageHost h;
    TerminalSettingsPage *page = h.open();
    ASSERT_TRUE(page);
    TerminalView *preview = page->preview()->terminalView();
    // The preview must own the keyboard before the first press; otherwise there would be no focus
    // for it to take back and the case would not be tested.
    ASSERT_TRUE(test::spinUntil([&] { return preview->hasFocus(); }));
    TapTarget *plus = page->sizeStepper()->plusButton();
    for (int i = 0; i < 3; ++i) {
        QTest::mousePress(plus, Qt::LeftButton);
        test::drainEvents(5); // the preview repaints without the focus and asks for it
        QTest::mouseRelease(plus, Qt::LeftButton);
    }
    // Three held clicks from 13 make 16. One cancelled click would leave 15.
    EXPECT_DOUBLE_EQ(h.host.settings->terminal().fontSize(), 16.0);
    EXPECT_EQ(page->sizeStepper()->text(), QStringLiteral("16"));
    // Released, the preview has the keyboard again.
    EXPECT_TRUE(test::spinUntil([&] { return preview->hasFocus(); }));
}

TEST(TerminalSettings, LineHeightText)
{
    // Up to two decimals are shown and a trailing zero is dropped, but one decimal stays: 1.5 is
    // not "1.50" and 2.0 is not "2". The zero inside 1.05 has to survive.
    const std::pair<double, const char *> cases[] = {{1.45, "1.45"}, {1.5, "1.5"}, {1.0, "1.0"},
                                                     {2.0, "2.0"},   {1.1, "1.1"}, {1.05, "1.05"}};
    for (const auto &[value, text] : cases)
        EXPECT_EQ(TerminalSettingsPage::lineHeightText(value), QString::fromLatin1(text)) << value;
}

TEST(TerminalSettings, PickersSegmentsAndSwitchesChangeOneFieldEach)
{
    PageHost h;
    TerminalSettingsPage *page = h.open();
    ASSERT_TRUE(page);
    // The order matters as well as the wording, because the menus below are driven by index into
    // these lists.
    EXPECT_EQ(page->scrollbackPicker()->optionLabels(),
              QStringList({s("1,000 줄"), s("5,000 줄"), s("10,000 줄"), s("50,000 줄"), s("100,000 줄")}));
    EXPECT_EQ(page->scrollbackPicker()->currentLabel(), s("10,000 줄"));
    EXPECT_EQ(page->fontPicker()->optionLabels(),
              QStringList({QStringLiteral("D2Coding"), QStringLiteral("Menlo"), QStringLiteral("Monaco")}));

    page->scrollbackPicker()->openMenu();
    // The menu is asked for only after openMenu, and checked before it is used.
    ASSERT_TRUE(page->scrollbackPicker()->menu());
    // Index 4 is the fifth option, 100,000 lines; index 2 in the font menu is Monaco.
    page->scrollbackPicker()->menu()->choose(4);
    page->fontPicker()->openMenu();
    ASSERT_TRUE(page->fontPicker()->menu());
    page->fontPicker()->menu()->choose(2);
    page->cursorControl()->segment(2)->click();
    page->bellControl()->segment(0)->click();
    // A click flips a switch from its default. Blinking and the meta key go from off to on, while
    // the paste confirmation goes from on to off.
    page->blinkSwitch()->click();
    page->metaSwitch()->click();
    page->pasteSwitch()->click();
    test::drainEvents(3);

    // Built from the defaults with just the seven touched fields replaced. Comparing whole values
    // therefore also shows that no control disturbed another field, such as the font size or the
    // theme.
    const TerminalPrefs expected = TerminalPrefs().copyWith(
        {.fontFamily = QStringLiteral("Monaco"), .scrollback = 100000, .cursor = TerminalCursor::bar,
                                      .cursorBlink = true, .optionAsMeta = true, .bell = TerminalBell::off,
                                      .confirmProductionPaste = false});
    EXPECT_EQ(h.host.settings->terminal(), expected);
    EXPECT_EQ(page->scrollbackPicker()->currentLabel(), s("100,000 줄"));
    EXPECT_EQ(page->fontPicker()->currentLabel(), QStringLiteral("Monaco"));
    EXPECT_EQ(page->cursorControl()->value(), TerminalCursor::bar);
    EXPECT_EQ(page->bellControl()->segment(0)->label(), s("끔"));
    EXPECT_TRUE(page->blinkSwitch()->value());
    EXPECT_FALSE(page->pasteSwitch()->value());
}

TEST(TerminalSettings, ARemoteDocumentShowsAtOnceAndAnEqualOneChangesNothing)
{
    PageHost h;
    TerminalSettingsPage *page = h.open();
    ASSERT_TRUE(page);
    const qreal cellBefore = page->preview()->terminalView()->cellSize().width();
    // Starts from the complete current document, so the font size is the one value that differs
    // when it is applied.
    Json document = h.host.settings->toJson();
    document["terminal"]["font_size"] = 18;
    h.host.settings->applyRemote(document);
    test::drainEvents(3);
    EXPECT_EQ(page->sizeStepper()->text(), QStringLiteral("18"));
    // A wider cell shows that the preview was really laid out with the larger font, not just that
    // the stepper's text changed.
    EXPECT_GT(page->preview()->terminalView()->cellSize().width(), cellBefore);
    // Lets the save from the first document finish before changes are counted for the second.
    h.saved();

    int changes = 0;
    QObject::connect(h.host.settings.get(), &AppSettings::changed, [&] { ++changes; });
    // The same document again: its values already match the settings, so the signal must stay
    // silent.
    h.host.settings->applyRemote(document);
    EXPECT_EQ(changes, 0);
}

TEST(TerminalSettings, ColumnsSideBySideFrom816PixelsElsePreviewBelow)
{
    PageHost h;
    TerminalSettingsPage *page = h.open();
    ASSERT_TRUE(page);
    // Resizes the page itself, not the window, because the breakpoint depends on the page's width.
    // Activating the layout applies pending geometry, so the rectangles read afterwards are not
    // stale.
    const auto place = [&](int pageWidth) {
        page->resize(pageWidth, 700);
        test::drainEvents(3);
        page->settingsPane()->parentWidget()->layout()->activate();
    };
    place(816);
    const QRect settings = page->settingsPane()->geometry();
    const QRect preview = page->previewPane()->geometry();
    EXPECT_EQ(settings.width(), TerminalSettingsPage::columnWidth);
    // QRect::right() is the last pixel inside the rectangle, so one more is subtracted to get the
    // free gap. A column 100 wide at x 0 has its right at 99; a neighbour at 128 gives 128 - 99 -
    // 1 = 28.
    EXPECT_EQ(preview.left() - settings.right() - 1, 28);
    EXPECT_EQ(preview.top(), settings.top());
    EXPECT_EQ(page->preview()->height(), 300);

    // One pixel narrower is enough to stack the panes. The vertical gap is then measured by the
    // same rule, since bottom() is also the last pixel inside.
    place(815);
    const QRect settingsNarrow = page->settingsPane()->geometry();
    const QRect previewNarrow = page->previewPane()->geometry();
    EXPECT_EQ(previewNarrow.top() - settingsNarrow.bottom() - 1, 24);
    EXPECT_EQ(previewNarrow.left(), settingsNarrow.left());
}

TEST(TerminalSettings, Snapshots)
{
    // One host serves both modes; open() reuses the shell, so each picture also shows a live
    // change of settings after the first.
    PageHost h;
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        h.host.settings->setThemeMode(mode);
        const QString look = mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (TerminalThemeName theme : {TerminalThemeName::night, TerminalThemeName::day}) {
            // The copy keeps the other terminal settings and replaces the theme alone. Each mode
            // gets a wide picture per terminal theme.
            h.host.settings->updateTerminal([theme](const TerminalPrefs &p) { return p.copyWith({.theme = theme}); });
            const QString name = look + QLatin1Char('_') + terminalThemeNameText(theme);
            // The window at which the page passes 816 pixels.
            ASSERT_TRUE(h.open({1440, 900}));
            EXPECT_TRUE(QFileInfo::exists(
                test::saveSnapshot(h.host.root.get(), QStringLiteral("terminal_settings_wide_") + name, {1440, 900})));
        }
        // Runs after the inner loop, so the narrow picture shows the day terminal theme in both
        // modes.
        ASSERT_TRUE(h.open({1280, 1100}));
        EXPECT_TRUE(QFileInfo::exists(
            test::saveSnapshot(h.host.root.get(), QStringLiteral("terminal_settings_narrow_") + look, {1280, 1100})));
    }
}

} // namespace
} // namespace vt::terminal_settings_test
