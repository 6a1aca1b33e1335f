/*
 * Drives a whole mounted root view through ShellHost. Each test builds a host, may adjust its
 * settings, calls start() to provide the services and show the root, then navigates or sends input
 * and reads back the location, the current page and the widgets. ShellHost::go() settles queued
 * work and page deletion before it returns, so checks can follow it directly; after a resize,
 * click or key press the tests drain or settle themselves. Placeholder pages act as probes, since
 * each reports the location it was given.
 */
#include "features/settings/settings_layout.h"
#include "features/shell/placeholder_page.h"
#include "features/shell/right_rail.h"
#include "features/shell/side_nav.h"
#include "features/shell/top_bar.h"
#include "shell_fixture.h"
#include "support/snapshot.h"
#include "ui/theme/sem.h"

#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace vt {
namespace {

using test::ShellHost;

// `fg` drawn over the opaque `bg`.
QRgb over(const QColor &fg, const QColor &bg)
{
    // Plain alpha blending per channel: 200 at alpha 0.25 over 100 gives 200 * 0.25 + 100 * 0.75 =
    // 125. qRgb makes the result opaque, like QColor::rgb(), so the two can be compared.
    const qreal a = fg.alphaF();
    auto mix = [a](int f, int b) { return qRound(f * a + b * (1 - a)); };
    return qRgb(mix(fg.red(), bg.red()), mix(fg.green(), bg.green()), mix(fg.blue(), bg.blue()));
}

// Allows 2 steps per channel for rounding differences between over() and the painter: 100 matches
// 102 but not 103. Alpha is not compared.
bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2
           && std::abs(qBlue(a) - qBlue(b)) <= 2;
}

// Null when the current page is of another type, so the loops below assert on it before they read
// its location.
PlaceholderPage *placeholder(const ShellHost &host)
{
    return qobject_cast<PlaceholderPage *>(host.root->currentPage());
}

TEST(RootView, StartsOnTheDashboardOrTheTerminalByTheStartScreen)
{
    // A stored start screen wins over the had_cloudflare flag; without one the flag decides, true
    // giving the dashboard and false the terminal.
    const struct {
        const char *file;
        const char *start;
    } cases[] = {
        {R"({"had_cloudflare": true})", "/dashboard"},
        {R"({"had_cloudflare": false})", "/terminal"},
        {R"({"start_screen": "terminal", "had_cloudflare": true})", "/terminal"},
        {R"({"start_screen": "terminal", "had_cloudflare": false})", "/terminal"},
        {R"({"start_screen": "dashboard", "had_cloudflare": false})", "/dashboard"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        // A fresh host per case, because the JSON must be on disk before the constructor loads the
        // settings.
        ShellHost host(QByteArray(c.file));
        host.start();
        EXPECT_EQ(host.location(), QLatin1String(c.start));
        ASSERT_TRUE(placeholder(host));
        // The router's location and the page's own are checked separately, so a page built with a
        // stale location would fail here.
        EXPECT_EQ(locationText(placeholder(host)->location()), QLatin1String(c.start));
    }
}

TEST(RootView, RedirectsAndKeysPagesByPathOrByTheWholeLocation)
{
    ShellHost host;
    // Every page a placeholder, the settings pages too: this is about where the router goes.
    host.start({1280, 800}, [](RoutePage, const QUrl &location, const ShellContext &) -> QWidget * {
        return new PlaceholderPage(QString(), QString(), location, false);
    });
    // A redirect may add a query as well as change the path, and the page must be built with the
    // target location, not the requested one.
    const struct {
        const char *go;
        const char *shown;
    } redirects[] = {
        {"/settings", "/settings/general"},
        {"/settings/devices", "/settings/account"},
        {"/tunnel", "/cloud?tab=tunnel"},
    };
    for (const auto &r : redirects) {
        SCOPED_TRACE(r.go);
        host.go(QString::fromLatin1(r.go));
        EXPECT_EQ(host.location(), QLatin1String(r.shown));
        ASSERT_TRUE(placeholder(host));
        EXPECT_EQ(locationText(placeholder(host)->location()), QLatin1String(r.shown));
    }

    // Keyed by the whole location: another query builds the page anew.
    host.go(QStringLiteral("/hosts?host=a"));
    // Kept for its address only: go() runs the deferred deletion of the page it leaves, so this
    // pointer must not be dereferenced afterwards.
    QWidget *hostsA = host.root->currentPage();
    const int built = host.shell()->pages()->builtCount();
    host.go(QStringLiteral("/hosts?host=b"));
    EXPECT_NE(host.root->currentPage(), hostsA);
    EXPECT_EQ(host.shell()->pages()->builtCount(), built + 1);
    EXPECT_EQ(placeholder(host)->locationLines(),
              (QStringList{QStringLiteral("/hosts?host=b"), QStringLiteral("host = b")}));

    // Keyed by the path: the terminal keeps its page and hears the new location.
    host.go(QStringLiteral("/terminal"));
    // Unlike the hosts page, the same widget must still be current after the query changes, so the
    // new location has to reach it in place.
    QWidget *terminal = host.root->currentPage();
    host.go(QStringLiteral("/terminal?tab=2"));
    EXPECT_EQ(host.root->currentPage(), terminal);
    EXPECT_EQ(locationText(placeholder(host)->location()), QStringLiteral("/terminal?tab=2"));

    // The settings frame stays across its sections, which change in its own navigator.
    host.go(QStringLiteral("/settings/general"));
    // The outer stack's page is the settings frame, while currentPage() looks through it to the
    // section inside. The frame is a SettingsLayout although the factory above makes only
    // placeholders, so it does not come from that factory.
    auto *frame = qobject_cast<SettingsLayout *>(host.shell()->pages()->page());
    ASSERT_TRUE(frame);
    host.go(QStringLiteral("/settings/vault"));
    EXPECT_EQ(host.shell()->pages()->page(), frame);
    EXPECT_EQ(frame->section(), SettingsSection::vault);
    EXPECT_EQ(frame->pages()->page(), host.root->currentPage());
    // The app shell itself survives every one of these.
    EXPECT_EQ(host.root->findChildren<AppShell *>().size(), 1);
}

TEST(RootView, SideNavigationFollowsTheWidthTheRouteAndTheShellState)
{
    ShellHost host;
    // One point below the width where the navigation turns wide. The narrow form moves the label
    // into the tooltip; at 1280 the tooltip must be empty again.
    host.start({1279, 800});
    SideNav *nav = host.shell()->sideNav();
    EXPECT_EQ(nav->width(), SideNav::narrowWidth);
    EXPECT_EQ(nav->item(AppMenu::hosts)->toolTip(), QStringLiteral("호스트"));
    host.root->resize(1280, 800);
    test::drainEvents(2);
    EXPECT_EQ(nav->width(), SideNav::wideWidth);
    EXPECT_TRUE(nav->item(AppMenu::hosts)->toolTip().isEmpty());
    EXPECT_EQ(nav->item(AppMenu::hosts)->label(), QStringLiteral("호스트"));

    // Counts of open tabs, shown from 1.
    host.shell()->setOpenTabs(1);
    EXPECT_EQ(nav->item(AppMenu::terminal)->countText(), QStringLiteral("1"));
    EXPECT_EQ(nav->item(AppMenu::terminal)->accessibleDescription(), QStringLiteral("1"));
    // Zero clears both the count and its description instead of showing "0".
    host.shell()->setOpenTabs(0);
    EXPECT_EQ(nav->item(AppMenu::terminal)->countText(), QString());
    EXPECT_EQ(nav->item(AppMenu::terminal)->accessibleDescription(), QString());

    // Requests waiting for a person: a pill when wide, a dot when narrow; named either way.
    SideNavItem *ai = nav->item(AppMenu::ai);
    EXPECT_EQ(ai->signal(), std::nullopt);
    EXPECT_EQ(ai->accessibleName(), QStringLiteral("AI"));
    host.state.setWork(0, std::nullopt, 2);
    EXPECT_EQ(ai->signal(), 2);
    EXPECT_EQ(ai->accessibleName(), QStringLiteral("AI (2)"));
    // Rendered before the resize below, since this same widget then turns narrow and the pill is
    // gone.
    const QImage wide = test::renderWidget(ai, ai->size());
    host.root->resize(1000, 800);
    test::drainEvents(2);
    EXPECT_FALSE(ai->isWide());
    EXPECT_EQ(ai->accessibleName(), QStringLiteral("AI (2)"));
    // Pixels: the pill's fill at the wide row's right end; the dot's `warn` at the narrow icon's corner.
    const Sem &sem = Tokens::c(ai);
    // Samples 12 points in from the right edge. The expected colour is warnBg blended over the
    // background, hence near() rather than equality.
    EXPECT_TRUE(
        near(wide.pixelColor(int(wide.width() / wide.devicePixelRatio()) - 8 - 4, 16).rgb(), over(sem.warnBg, sem.bg)));
    const QImage narrow = test::renderWidget(ai, ai->size());
    // The icon is 16 points square and centred: an item of 48 by 40 would put its right edge at
    // (48 + 16) / 2 = 32 and its top at (40 - 16) / 2 = 12.
    const int iconRight = (ai->width() + 16) / 2, iconTop = (ai->height() - 16) / 2;
    EXPECT_EQ(narrow.pixelColor(iconRight, iconTop).rgb(), sem.warn.rgb());

    // On the settings pages only the bottom entry is selected.
    host.go(QStringLiteral("/settings/account"));
    for (AppMenu::Value m : AppMenu::all) {
        SCOPED_TRACE(int(m));
        EXPECT_EQ(nav->item(m)->isSelected(), m == AppMenu::settings);
        EXPECT_EQ(nav->item(m)->isChecked(), m == AppMenu::settings);
    }
    // A tap goes to the entry's route.
    QTest::mouseClick(nav->item(AppMenu::logs), Qt::LeftButton);
    test::drainEvents(2);
    EXPECT_EQ(host.location(), QStringLiteral("/logs"));
    EXPECT_TRUE(nav->item(AppMenu::logs)->isChecked());
}

// Records every key that reaches it, as the terminal would.
class KeyRecorder : public QLineEdit
{
public:
    QList<QKeyCombination> keys;

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        // Recorded before QLineEdit handles the key, so the list does not depend on what the
        // editor does with it.
        keys << e->keyCombination();
        QLineEdit::keyPressEvent(e);
    }
};

TEST(RootView, ShellShortcutsActWhileFocusIsInThePageAndLeaveCtrlKeysToIt)
{
    ShellHost host;
    // A QPointer turns null when the page is deleted, which the last check of this test relies on;
    // a raw pointer would dangle.
    QPointer<KeyRecorder> recorder;
    host.start({1280, 800}, [&recorder](RoutePage page, const QUrl &location, const ShellContext &context) {
        if (page != RoutePage::hosts)
            return buildAppPage(page, location, context);
        recorder = new KeyRecorder;
        // Both returns of the lambda must have the same type for its return type to be deduced,
        // hence the cast to QWidget *.
        return static_cast<QWidget *>(recorder.data());
    });
    host.go(QStringLiteral("/hosts"));
    ASSERT_TRUE(recorder);
    recorder->setFocus();
    test::drainEvents(2);

    QTest::keyClick(recorder, Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(recorder->keys.contains(Qt::ControlModifier | Qt::Key_T));
    EXPECT_EQ(host.location(), QStringLiteral("/hosts"));

    // Ctrl+Meta+S hides the navigation; the card gains its 8-point left margin.
    PageCard *card = host.shell()->card();
    // With the navigation shown, the card starts right at its edge, with no margin of its own on
    // the left.
    EXPECT_EQ(card->mapTo(host.shell(), QPoint(0, 0)).x(), SideNav::wideWidth);
    QTest::keyClick(recorder, Qt::Key_S, Qt::ControlModifier | Qt::MetaModifier);
    test::drainEvents(2);
    EXPECT_TRUE(host.state.sideHidden());
    EXPECT_FALSE(host.shell()->sideNav()->isVisible());
    EXPECT_EQ(card->mapTo(host.shell(), QPoint(0, 0)), QPoint(8, TopBar::barHeight + 8));
    // The 16 is the 8-point margin on each side; the freed navigation width goes to the card.
    EXPECT_EQ(card->width(), 1280 - 16 - RightRail::railWidth);

    // Meta+Shift+. has nothing to stop yet and changes nothing.
    QTest::keyClick(recorder, Qt::Key_Period, Qt::MetaModifier | Qt::ShiftModifier);
    EXPECT_EQ(host.location(), QStringLiteral("/hosts"));

    // Meta+T asks for the host picker and opens the terminal.
    QTest::keyClick(recorder, Qt::Key_T, Qt::MetaModifier);
    // The key press bypasses go(), so settle() is called here to run the navigation and then the
    // deferred deletion of the hosts page.
    host.settle();
    EXPECT_TRUE(host.state.hostPickerRequested());
    EXPECT_EQ(host.location(), QStringLiteral("/terminal"));
    EXPECT_FALSE(recorder) << "the hosts page went with the navigation";
}

TEST(RootView, ShortcutsActWhenNoControlOfThePageHasTheFocus)
{
    // Super+T, or Ctrl+Shift+T as Linux terminals open a tab.
    for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::MetaModifier),
                                                  Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)}) {
        // A new host for each combination, as the picker request left by the first would let the
        // second pass without doing anything.
        ShellHost host;
        host.start();
        host.go(QStringLiteral("/dashboard"));
        ASSERT_EQ(QApplication::focusWidget(), host.shell()) << "the shell holds the focus for its shortcuts";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_T, modifiers);
        host.settle();
        EXPECT_EQ(host.location(), QStringLiteral("/terminal"));
        EXPECT_TRUE(host.state.hostPickerRequested());
    }
}

TEST(RootView, TheAiPanelPlaceShowsOnlyOnTheTerminalPageWhileTheStateKeepsItOpen)
{
    ShellHost host;
    host.start();
    QWidget *place = host.shell()->card()->aiPanelPlace();
    // The layout gives the widget to `place` as its parent, which then owns and deletes it.
    place->layout()->addWidget(new QWidget); // stands in for the panel
    host.go(QStringLiteral("/hosts"));
    EXPECT_FALSE(place->isVisible());
    host.go(QStringLiteral("/terminal"));
    // Visible without any toggle, so the state starts with the panel open and the single toggle
    // below closes it.
    EXPECT_TRUE(place->isVisible());
    host.state.toggleAiPanel();
    EXPECT_FALSE(place->isVisible());
    host.go(QStringLiteral("/hosts"));
    host.go(QStringLiteral("/terminal"));
    EXPECT_FALSE(place->isVisible()) << "closed stays closed across pages";
}

TEST(RootView, TheThemeFollowsTheThemeModeSettingAtOnce)
{
    ShellHost host;
    // Set before start() to cover the first look; the later change to dark covers a switch while
    // the view is on screen.
    host.settings->setThemeMode(ThemeMode::light);
    host.start();
    const QPoint inTopBar(600, 20);
    EXPECT_EQ(test::renderWidget(host.root.get(), host.root->size()).pixelColor(inTopBar).rgb(), Sem::light().bg.rgb());
    host.settings->setThemeMode(ThemeMode::dark);
    // Read with no events drained in between, so the change has to apply within the setter call.
    EXPECT_EQ(host.root->brightness(), Brightness::dark);
    EXPECT_EQ(test::renderWidget(host.root.get(), host.root->size()).pixelColor(inTopBar).rgb(), Sem::dark().bg.rgb());
}

TEST(RootView, TheMountedRootViewIsTheRootNavigator)
{
    // The key is shared by the whole process, so a root view left over from an earlier test would
    // show up here.
    EXPECT_EQ(rootNavigatorKey().current(), nullptr);
    {
        ShellHost host;
        host.start();
        ASSERT_EQ(rootNavigatorKey().current(), host.root.get());
        // Navigates through the key instead of the host, and the location is read without
        // settling, so it must change within the call.
        rootNavigatorKey().current()->go(locationOf(QStringLiteral("/ai?tab=guide")));
        EXPECT_EQ(host.location(), QStringLiteral("/ai?tab=guide"));
    }
    // Leaving the scope destroyed the host and its root view, which must clear the key rather than
    // leave a dangling pointer.
    EXPECT_EQ(rootNavigatorKey().current(), nullptr);
}

} // namespace
} // namespace vt
