/*
 * Exercises dialogs from opening to result: a TermDialog is the card, a DialogRoute lays it over
 * the window with a dark barrier, and showConfirmation wraps both in a coroutine. A route ends
 * through a button, through Escape or a barrier click if it is dismissible, or through close(),
 * and then emits `finished` with the result, which is an invalid QVariant when it was dismissed.
 * The remaining tests check the barrier colour, the card's size and inner order, and how keyboard
 * focus moves into the dialog and back out. The host must be visible before focus or clicks are
 * tested.
 */
#include "ui/kit/term_dialog.h"

#include "kit_fixture.h"
#include "support/async.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"

#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace vt {
namespace {

// `done` is kept apart from `result` because an empty result is a real answer, the one Escape
// gives, and could not be told from a confirmation that is still running.
struct ConfirmRun {
    bool done = false;
    std::optional<bool> result;
};

// Starts a confirmation and records its result when it ends.
QCoro::Task<> runConfirmation(QWidget *host, ConfirmRun *run)
{
    // The coroutine runs as far as the co_await before its caller continues, so the route is
    // already open when runConfirmation returns. It writes through `run` later, so that object
    // must live until `done` is set.
    auto t = showConfirmation(
        host, Confirmation{QStringLiteral("web-1 을(를) 지울까요?"),
                                          QStringLiteral("되돌릴 수 없어요."), QStringLiteral("지우기"),
                                                                                              TermButtonKind::danger});
    run->result = co_await t;
    run->done = true;
}

// Gives the first route found below the window, or null when no dialog is open.
DialogRoute *openRoute(QWidget *window)
{
    return window->findChild<DialogRoute *>();
}

TEST(Confirmation, ButtonsAndEscapeGiveTheirResults)
{
    test::ThemedHost host;
    host.show();

    { // Escape: no result, which the page treats as no.
        ConfirmRun run;
        auto task = runConfirmation(&host.window, &run);
        DialogRoute *route = openRoute(&host.window);
        ASSERT_TRUE(route);
        // The key goes to whatever has focus, so this also relies on the dialog taking the focus
        // when it opens.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(test::spinUntil([&] { return run.done; }));
        EXPECT_FALSE(run.result.has_value());
    }
    { // "취소" closes with false.
        ConfirmRun run;
        auto task = runConfirmation(&host.window, &run);
        DialogRoute *route = openRoute(&host.window);
        auto *cancel = route->findChild<TermButton *>(QStringLiteral("confirmCancel"));
        ASSERT_TRUE(cancel);
        EXPECT_EQ(cancel->label(), QStringLiteral("취소"));
        EXPECT_EQ(cancel->resolvedKind(), TermButtonKind::normal);
        QTest::mouseClick(cancel, Qt::LeftButton);
        ASSERT_TRUE(test::spinUntil([&] { return run.done; }));
        EXPECT_EQ(run.result, std::optional<bool>(false));
    }
    { // The confirming button comes after "취소" and closes with true.
        ConfirmRun run;
        auto task = runConfirmation(&host.window, &run);
        DialogRoute *route = openRoute(&host.window);
        auto *ok = route->findChild<TermButton *>(QStringLiteral("confirmOk"));
        auto *cancel = route->findChild<TermButton *>(QStringLiteral("confirmCancel"));
        ASSERT_TRUE(ok);
        EXPECT_EQ(ok->resolvedKind(), TermButtonKind::danger);
        // Both positions are mapped to the route, because the buttons' own x values mean something
        // only within their direct parents.
        EXPECT_GT(ok->mapTo(route, QPoint()).x(), cancel->mapTo(route, QPoint()).x());
        QTest::mouseClick(ok, Qt::LeftButton);
        ASSERT_TRUE(test::spinUntil([&] { return run.done; }));
        EXPECT_EQ(run.result, std::optional<bool>(true));
    }
    // Closed routes may still be waiting for deletion; after the events have run, none may be left
    // under the window.
    test::drainEvents();
    EXPECT_FALSE(openRoute(&host.window));
}

TEST(DialogRoute, BarrierAndEscapeCloseOnlyDismissibleRoutes)
{
    test::ThemedHost host;
    host.show();

    auto *field = new QLineEdit;
    // The route may be deleted after it closes, and a QPointer turns null then instead of
    // dangling. The last argument, false, makes this route ignore Escape and barrier clicks.
    QPointer<DialogRoute> fixed =
        DialogRoute::push(&host.window, new TermDialog(QStringLiteral("SSH 비밀번호"), {.content = field}), false);
    bool fixedFinished = false;
    QObject::connect(fixed, &DialogRoute::finished, [&] { fixedFinished = true; });
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClick(field, Qt::Key_Escape);
    QTest::mouseClick(fixed, Qt::LeftButton, {}, QPoint(5, 5));
    test::drainEvents();
    EXPECT_FALSE(fixedFinished);
    // Code can still close a route that the user cannot dismiss. The flag is checked with no event
    // loop in between, so `finished` has to be emitted from within close().
    fixed->close(QStringLiteral("secret-ok"));
    EXPECT_TRUE(fixedFinished);

    QPointer<DialogRoute> open = DialogRoute::push(&host.window, new TermDialog(QStringLiteral("도움말")), true);
    // A start value that no close would deliver separates three cases: still "unset" means not
    // finished, an invalid variant means dismissed, and anything else is a result.
    QVariant got = QStringLiteral("unset");
    QObject::connect(open, &DialogRoute::finished, [&](const QVariant &r) { got = r; });
    // A click on the card does nothing; a click on the barrier closes with no result.
    QTest::mouseClick(open, Qt::LeftButton, {}, open->dialog()->geometry().center());
    EXPECT_EQ(got, QVariant(QStringLiteral("unset")));
    QTest::mouseClick(open, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(got.isValid());
}

TEST(DialogRoute, BarrierIsBlackAtThirtyFivePercentAndTheCardIsCentred)
{
    test::ThemedHost host(Brightness::light, {800, 600});
    host.window.setPalette(QPalette(Qt::white));
    host.show();
    DialogRoute *route =
        DialogRoute::push(&host.window, new TermDialog(QStringLiteral("확인"), {.maxWidth = 440}), true);
    test::drainEvents();
    EXPECT_EQ(route->geometry(), host.window.rect());
    const QRect card = route->dialog()->geometry();
    EXPECT_EQ(card.width(), 440);
    EXPECT_NEAR(card.center().x(), 400, 2);
    EXPECT_NEAR(card.center().y(), 300, 2);

    const QImage img = host.window.grab().toImage();
    const QColor corner = img.pixelColor(2, 2);
    // White under 35% black gives 255 × 0.65 = 165.75, hence 166. The window's palette was set to
    // white above so that this sum holds.
    EXPECT_NEAR(corner.red(), 166, 2);
    EXPECT_EQ(corner.red(), corner.blue());

    // A narrow window keeps 40 on each side.
    host.window.resize(400, 600);
    test::drainEvents();
    // 400 less 40 on each side leaves 320, which is below the maximum of 440 and therefore decides
    // the width.
    EXPECT_EQ(route->dialog()->width(), 320);
    route->close();
}

TEST(TermDialog, LayoutOrderAndEmptyActionRow)
{
    test::ThemedHost host;
    auto *content = new QLineEdit;
    auto *dialog = new TermDialog(QStringLiteral("제목"), {.body = QStringLiteral("설명"), .content = content});
    dialog->setParent(&host.window);
    // No route sizes the card here, so the test does it. The height depends on the width because
    // text may wrap.
    dialog->resize(440, dialog->heightForWidth(440));
    host.show();
    test::drainEvents();

    // Content first, then the body, then the rule and the action row.
    const int titleY = dialog->titleText()->geometry().top();
    const int contentY = content->geometry().top();
    const int bodyY = dialog->bodyText()->geometry().top();
    EXPECT_LT(titleY, contentY);
    EXPECT_LT(contentY, bodyY);
    // QRect::bottom() is the last row inside the rectangle, not the one after it, hence the extra
    // 1. A title at top 20 with height 18 has bottom 37; content at 50 then gives 50 - 37 - 1 =
    // 12.
    EXPECT_EQ(contentY - dialog->titleText()->geometry().bottom() - 1, 12);
    EXPECT_EQ(bodyY - content->geometry().bottom() - 1, 8);
    EXPECT_LT(dialog->bodyText()->geometry().bottom(), dialog->actionRule()->geometry().top());

    // No actions: the rule and the (empty) row are still there.
    auto *bare = new TermDialog(QStringLiteral("제목만"));
    bare->setParent(&host.window);
    bare->resize(440, bare->heightForWidth(440));
    // Unlike the first dialog, which appeared together with the host, this one joins a window that
    // is already visible and stays hidden until it is shown.
    bare->show();
    test::drainEvents();
    EXPECT_TRUE(bare->actionRule()->isVisible());
    EXPECT_EQ(bare->actionRule()->height(), 1);
    EXPECT_TRUE(bare->actionRow()->isVisible());
    EXPECT_GT(bare->actionRow()->height(), 0);
    EXPECT_EQ(bare->bodyText(), nullptr);
    EXPECT_EQ(bare->actionRow()->geometry().top(), bare->actionRule()->geometry().bottom() + 1);
}

TEST(DialogRoute, TabStaysInsideTheDialog)
{
    test::ThemedHost host;
    auto *outside = new QLineEdit(&host.window);
    host.show();
    // Focus is placed before the push, so the route has a widget to give it back to. The field
    // also tempts the Tab key: without a closed loop, Tab from the last button could land here.
    outside->setFocus();
    // The empty callbacks keep the buttons enabled; disabled ones could not take focus, and there
    // would be nothing to tab between.
    auto *a = new TermButton(QStringLiteral("하나"), {.onPressed = [] {}});
    auto *b = new TermButton(QStringLiteral("둘"), {.onPressed = [] {}});
    DialogRoute *route =
        DialogRoute::push(&host.window, new TermDialog(QStringLiteral("탭"), {.actions = {a, b}}), true);
    EXPECT_EQ(QApplication::focusWidget(), a);
    QTest::keyClick(a, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), b);
    QTest::keyClick(b, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), a);
    route->close();
    // Focus returns to where it was.
    EXPECT_EQ(QApplication::focusWidget(), outside);
}

} // namespace
} // namespace vt
