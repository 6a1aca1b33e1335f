/*
 * Pins down how TermButton turns its options into size, behaviour and paint. One table maps
 * options to the resolved kind and the measurements that follow from it; other tests click and
 * type on buttons, compare size hints to learn what stands before the label, and sample a pixel of
 * the painted box. Activity depends on two things together: a button needs a callback to be
 * enabled at all, and while busy it stays enabled but ignores input. Tests that click or grab
 * pixels show the host first, while those that only measure do not need to.
 */
#include "ui/kit/term_button.h"

#include "kit_fixture.h"
#include "support/async.h"

#include <QPainter>
#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

namespace vt {
namespace {

// The size hint checks need an icon that is not null; what it depicts plays no part in them.
QIcon squareIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::black);
    return QIcon(pm);
}

TEST(TermButton, SizesAndPaddingFollowSizeAndResolvedKind)
{
    test::ThemedHost host;
    struct Case {
        const char *name;
        TermButton::Options options;
        TermButtonKind kind;
        int height, padding, labelSize, weight;
    };
    // Normal padding is 12, or 16 for a primary button, and small brings it down to 10. Wide beats
    // small for height, label size and weight but not for padding, so "wide and small" expects 40,
    // 15 and 600 together with 10. An explicit kind beats the primary flag, which also takes away
    // the wider padding.
    const Case cases[] = {
        {"normal", {}, TermButtonKind::normal, 36, 12, 13, 500},
        {"primary flag", {.primary = true}, TermButtonKind::primary, 36, 16, 13, 500},
        {"primary kind", {.kind = TermButtonKind::primary}, TermButtonKind::primary, 36, 16, 13, 500},
        {"kind overrides primary",
         {.primary = true, .kind = TermButtonKind::danger},
         TermButtonKind::danger,
         36,
         12,
         13,
         500},
        {"danger filled", {.kind = TermButtonKind::dangerFilled}, TermButtonKind::dangerFilled, 36, 12, 13, 500},
        {"small primary", {.primary = true, .small = true}, TermButtonKind::primary, 28, 10, 12, 500},
        {"wide", {.wide = true}, TermButtonKind::normal, 40, 12, 15, 600},
        {"wide and small", {.wide = true, .small = true}, TermButtonKind::normal, 40, 10, 15, 600},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TermButton b(QStringLiteral("저장"), c.options, &host.window);
        EXPECT_EQ(b.resolvedKind(), c.kind);
        EXPECT_EQ(b.sizeHint().height(), c.height);
        // The button has been neither shown nor laid out, so the height has to come from the
        // button itself, already set when the constructor returns.
        EXPECT_EQ(b.height(), c.height);
        EXPECT_EQ(b.horizontalPadding(), c.padding);
        EXPECT_EQ(b.labelSize(), c.labelSize);
        EXPECT_EQ(b.labelWeight(), c.weight);
        EXPECT_EQ(b.sizePolicy().horizontalPolicy(), c.options.wide ? QSizePolicy::Expanding : QSizePolicy::Fixed);
    }
}

TEST(TermButton, CallbackBusyAndOpacity)
{
    test::ThemedHost host;
    host.show();
    // Shared by `enabled` and `busy`, so a press that wrongly gets through on either one upsets
    // the next count. The expected course is 1 after the click, still 1 after the busy attempts, 2
    // after the space key and 3 once `busy` is released.
    int presses = 0;
    TermButton enabled(QStringLiteral("확인"), {.onPressed = [&] { ++presses; }}, &host.window);
    TermButton noCallback(QStringLiteral("확인"), {}, &host.window);
    TermButton busy(QStringLiteral("확인"), {.onPressed = [&] { ++presses; }, .busy = true}, &host.window);
    for (auto *b : {&enabled, &noCallback, &busy}) {
        // No layout manages these buttons, so they must size themselves. They overlap in the
        // window's corner, which does no harm because QTest sends its events to the widget it is
        // given.
        b->adjustSize();
        b->show();
    }

    QTest::mouseClick(&enabled, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
    EXPECT_DOUBLE_EQ(enabled.drawnOpacity(), 1.0);

    // Busy: full opacity, still focusable, taps and keys ignored.
    QTest::mouseClick(&busy, Qt::LeftButton);
    busy.setFocus();
    QTest::keyClick(&busy, Qt::Key_Space);
    EXPECT_EQ(presses, 1);
    EXPECT_DOUBLE_EQ(busy.drawnOpacity(), 1.0);
    EXPECT_TRUE(busy.isEnabled());

    // Without a callback: dimmed and inert, busy or not.
    QTest::mouseClick(&noCallback, Qt::LeftButton);
    EXPECT_FALSE(noCallback.isEnabled());
    EXPECT_DOUBLE_EQ(noCallback.drawnOpacity(), 0.5);
    noCallback.setBusy(true);
    // A missing callback outranks the busy state: `busy` above keeps full opacity, while this
    // button stays at 0.5.
    EXPECT_DOUBLE_EQ(noCallback.drawnOpacity(), 0.5);

    // Keyboard activation of an enabled button.
    enabled.setFocus();
    QTest::keyClick(&enabled, Qt::Key_Space);
    EXPECT_EQ(presses, 2);

    // Once the work ends, taps count again.
    busy.setBusy(false);
    // The callback given at construction was kept while the button was busy, so clearing the flag
    // is enough to make it work again.
    QTest::mouseClick(&busy, Qt::LeftButton);
    EXPECT_EQ(presses, 3);
}

TEST(TermButton, SpinnerReplacesTheIcon)
{
    test::ThemedHost host;
    // All three carry the same label and padding, so the differences in width below come from the
    // icon or spinner and its gap alone.
    TermButton plain(QStringLiteral("내보내기"), {.onPressed = [] {}}, &host.window);
    TermButton withIcon(QStringLiteral("내보내기"), {.onPressed = [] {}, .icon = squareIcon()}, &host.window);
    TermButton busyWithIcon(QStringLiteral("내보내기"), {.onPressed = [] {}, .icon = squareIcon(), .busy = true},
                                           &host.window);
    EXPECT_EQ(plain.lead(), TermButton::Lead::none);
    EXPECT_EQ(withIcon.lead(), TermButton::Lead::icon);
    EXPECT_EQ(busyWithIcon.lead(), TermButton::Lead::spinner);
    // Icon 15 + gap 6 versus spinner 13 + gap 8: same room, only one of them.
    EXPECT_EQ(withIcon.sizeHint().width() - plain.sizeHint().width(), 21);
    EXPECT_EQ(busyWithIcon.sizeHint().width() - plain.sizeHint().width(), 21);
    TermButton smallIcon(QStringLiteral("내보내기"), {.onPressed = [] {}, .icon = squareIcon(), .small = true},
                                        &host.window);
    TermButton smallPlain(QStringLiteral("내보내기"), {.onPressed = [] {}, .small = true}, &host.window);
    // At the small size the icon shrinks from 15 to 13 while the gap stays 6, so the difference is
    // 19 instead of 21.
    EXPECT_EQ(smallIcon.sizeHint().width() - smallPlain.sizeHint().width(), 13 + 6);
}

TEST(TermButton, KindsPaintTheirColours)
{
    test::ThemedHost host;
    host.show();
    // The host is created with its default look, and these expected colours hold only while that
    // default is the light one.
    const Sem &s = Sem::light();
    struct Case {
        TermButtonKind kind;
        QColor background;
    };
    for (const Case &c : {Case{TermButtonKind::normal, s.surface}, Case{TermButtonKind::primary, s.accent},
                          Case{TermButtonKind::dangerFilled, s.danger}}) {
        TermButton b(QStringLiteral("버튼"), {.onPressed = [] {}, .kind = c.kind}, &host.window);
        b.adjustSize();
        b.show();
        b.move(20, 20);
        // Keep the pointer off the button so no hover overlay tints it.
        b.setAttribute(Qt::WA_UnderMouse, false);
        test::drainEvents();
        // Grabbing the button's rectangle from the window puts the button's top-left corner at (0,
        // 0) of the image, wherever it was moved to. At x = 4 the sample is past the border and
        // still inside the horizontal padding, which is at least 12 at this size.
        QImage img = host.window.grab(b.geometry()).toImage();
        // A point inside the box, clear of border and label.
        EXPECT_EQ(img.pixelColor(4, b.height() / 2).rgb(), c.background.rgb()) << int(c.kind);
    }
}

} // namespace
} // namespace vt
