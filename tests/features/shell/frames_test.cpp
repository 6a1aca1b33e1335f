/*
 * Drives the shell's outer frames with synthetic mouse events and checks what they send or where
 * they place their parts. Each test starts a ShellHost, goes to a location and finds the widgets
 * in its tree. Drags and double clicks on the top bar are read back from the host's list of window
 * calls, which must be cleared before each gesture and read after events are drained. The side
 * toggle is read back from the shell state, and the sign-in frame from its geometry on both sides
 * of its width limit.
 */
#include "features/shell/auth_shell.h"
#include "features/shell/brand_mark.h"
#include "features/shell/top_bar.h"
#include "l10n/app_localizations.h"
#include "shell_fixture.h"
#include "ui/kit/kestrow_icon_button.h"
#include "ui/kit/styled_text.h"

#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace vt {
namespace {

using test::ShellHost;

void press(QWidget *w, QPoint at)
{
    QTest::mousePress(w, Qt::LeftButton, {}, at);
}

// A move event has no button of its own; the left button appears only in the set of held buttons,
// which is what makes this a drag and not a hover. sendEvent delivers before it returns, so the
// event can live on the stack.
void moveHeld(QWidget *w, QPoint to)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(w->mapToGlobal(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

void release(QWidget *w, QPoint at)
{
    QTest::mouseRelease(w, Qt::LeftButton, {}, at);
}

TEST(TopBar, DragRegionsMoveAndZoomTheWindowThroughTheRunner)
{
    ShellHost host;
    host.start();
    // The full bar comes first, then the same host goes to the sign-in page for the minimal one.
    // The names in the trace tell which bar and region failed.
    for (bool minimal : {false, true}) {
        SCOPED_TRACE(minimal ? "minimal" : "full");
        if (minimal)
            host.go(QStringLiteral("/login"));
        auto *bar =
            host.root->findChild<TopBar *>(minimal ? QStringLiteral("minimalTopBar") : QStringLiteral("topBar"));
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->height(), TopBar::barHeight);
        // The region stops one pixel short of the bar's height, leaving the bottom row outside it.
        EXPECT_EQ(bar->cornerRegion()->geometry(), QRect(0, 0, TopBar::cornerWidth, TopBar::barHeight - 1));
        // Only the full bar has a toggle for the side navigation.
        EXPECT_EQ(bar->sideToggle() != nullptr, !minimal);

        for (DragRegion *region : {bar->cornerRegion(), bar->titleRegion()}) {
            SCOPED_TRACE(region->objectName().toStdString());
            host.windowCalls.clear();
            // A press that moves drags once, however far it goes.
            press(region, {10, 20});
            moveHeld(region, {11, 20});
            // Events are drained before the list is found empty, so a call sent late would still
            // be caught.
            test::drainEvents(2);
            EXPECT_TRUE(host.windowCalls.isEmpty()) << "one point is not yet a drag";
            // Now 4 right and 2 down from the press at (10, 20), which has to count as a drag. The
            // longer move after it must not start a second one.
            moveHeld(region, {14, 22});
            moveHeld(region, {40, 30});
            release(region, {40, 30});
            test::drainEvents(3);
            EXPECT_EQ(host.windowCalls, QStringList{QStringLiteral("startDrag")});

            host.windowCalls.clear();
            // The list must hold this one entry, so the presses inside a double click may not
            // start a drag too.
            QTest::mouseDClick(region, Qt::LeftButton, {}, {10, 20});
            test::drainEvents(3);
            EXPECT_EQ(host.windowCalls, QStringList{QStringLiteral("titleBarDoubleClick")});
        }

        // The title is not a drag region: a click there sends nothing.
        host.windowCalls.clear();
        QTest::mouseClick(bar->title(), Qt::LeftButton);
        press(bar->title(), {4, 4});
        moveHeld(bar->title(), {30, 10});
        release(bar->title(), {30, 10});
        test::drainEvents(3);
        EXPECT_TRUE(host.windowCalls.isEmpty());
        EXPECT_EQ(bar->title()->text(), QStringLiteral("Velmar 터미널"));
    }
}

TEST(TopBar, TheToggleShowsAndHidesTheSideNavigation)
{
    ShellHost host;
    host.start();
    KestrowIconButton *toggle = host.shell()->topBar()->sideToggle();
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("옆 메뉴 보이기 · 숨기기 (Ctrl+Super+S)"));
    // Two clicks are needed: the first hides the navigation, and the second shows that the same
    // button brings it back.
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(host.state.sideHidden());
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(host.state.sideHidden());
}

// A page taller than any window.
class TallPage : public QWidget
{
public:
    // At 1600 high it cannot fit a window of 700, so the content area has to scroll. The width
    // matches the 400 column it is placed in.
    QSize sizeHint() const override { return {400, 1600}; }
};

TEST(AuthShell, TheBrandPanelShowsFromAWidthOf1000AndStaysWhileTheContentScrolls)
{
    ShellHost host;
    // Swaps the sign-in page for a frame around the tall page and leaves other pages to the usual
    // builder.
    host.start({999, 700}, [](RoutePage page, const QUrl &location, const ShellContext &context) -> QWidget * {
        if (page == RoutePage::login)
            return new AuthShell(new TallPage, 400, context);
        return buildAppPage(page, location, context);
    });
    host.go(QStringLiteral("/login"));
    auto *shell = host.root->findChild<AuthShell *>();
    ASSERT_TRUE(shell);
    // 999 is the last width without the panel; the resize to 1000 below crosses the limit.
    EXPECT_FALSE(shell->brandPanel()->isVisible());
    QWidget *content = shell->column()->child();
    EXPECT_EQ(content->width(), 400);
    // Centred in the content area's view (beside its scroll bar).
    QWidget *view = shell->contentArea()->viewport();
    EXPECT_EQ(view->mapTo(shell, QPoint(0, 0)).x(), 0);
    // Centred by whole pixels in the viewport: a view 985 wide would put the content at (985 -
    // 400) / 2 = 292.
    EXPECT_EQ(content->mapTo(view, QPoint(0, 0)).x(), (view->width() - 400) / 2);

    host.root->resize(1000, 700);
    test::drainEvents(2);
    QWidget *panel = shell->brandPanel();
    ASSERT_TRUE(panel->isVisible());
    // The panel starts under the top bar and takes the rest of the window's height.
    EXPECT_EQ(panel->geometry(), QRect(0, TopBar::barHeight, 520, 700 - TopBar::barHeight));
    auto *headline = panel->findChild<StyledText *>(QStringLiteral("authBrandTitle"));
    ASSERT_TRUE(headline);
    EXPECT_EQ(headline->text(), QStringLiteral("AI 가 조종하고 사람이 지켜보는 서버 터미널"));
    QStringList lines;
    for (QWidget *line : panel->findChildren<QWidget *>(QStringLiteral("authBrandLine")))
        lines << line->findChild<StyledText *>()->text();
    EXPECT_EQ(
        lines,
        (QStringList{QStringLiteral("저장한 SSH 서버 · 이 기기 · AWS · Cloudflare 를 한 창에서"),
            QStringLiteral("AI 는 이 기기의 MCP 로 붙고, 사람은 언제든 멈추거나 가로채요"),
                           QStringLiteral("호스트 · 키 · 기록은 이 기기에서 잠근 채 올라가요 — 서버는 내용을 몰라요")}));
    EXPECT_EQ(panel->findChild<BrandMark *>()->markSize(), 56);
    // The content centres in the area beside the panel.
    EXPECT_EQ(view->mapTo(shell, QPoint(0, 0)).x(), 520);
    EXPECT_EQ(content->mapTo(view, QPoint(0, 0)).x(), (view->width() - 400) / 2);

    // Tall content scrolls inside its area; the panel does not move.
    QScrollBar *bar = shell->contentArea()->verticalScrollBar();
    // The scroll range is what does not fit: the page's 1600 and 64 more pixels of content height,
    // less the view's height.
    EXPECT_EQ(bar->maximum(), 1600 + 64 - (700 - TopBar::barHeight));
    const QPoint before = content->mapTo(shell, QPoint(0, 0));
    // 300 lies well inside that range, so it is not clamped and the content must move up by
    // exactly that much.
    bar->setValue(300);
    test::drainEvents(2);
    EXPECT_EQ(content->mapTo(shell, QPoint(0, 0)), before - QPoint(0, 300));
    EXPECT_EQ(panel->geometry(), QRect(0, TopBar::barHeight, 520, 700 - TopBar::barHeight));
}

} // namespace
} // namespace vt
