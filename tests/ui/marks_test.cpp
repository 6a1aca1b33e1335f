/*
 * Checks badges, tag chips and empty-state panels in a light themed window by their sizes, painted
 * pixels and handling of clicks. Each test declares its ThemedHost first and parents its stack
 * widgets beneath that window, so reverse destruction removes them before a parent could delete
 * them. The badge and empty-state tests render to an image, while the chip test shows the host and
 * sends clicks.
 */
#include "kit_fixture.h"
#include "support/async.h"
#include "support/snapshot.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/grade_badge.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/tag_chip.h"
#include "ui/kit/term_button.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace vt {
namespace {

TEST(GradeBadge, LabelsColoursAndTheCompactBar)
{
    test::ThemedHost host;
    const Sem &s = Sem::light();
    struct Case {
        ServerGrade grade;
        const char16_t *label;
        QColor color, background;
    };
    const Case cases[] = {
        {ServerGrade::production, u"운영", s.danger, s.dangerBg},
        {ServerGrade::staging, u"스테이징", s.warn, s.warnBg},
        {ServerGrade::development, u"개발", s.ok, s.okBg},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.grade));
        EXPECT_EQ(gradeLabel(host.catalogue, c.grade), QString::fromUtf16(c.label));
        EXPECT_EQ(gradeBackgroundIn(s, c.grade), c.background);

        GradeBadge compact(c.grade, true, &host.window);
        // At 3 by 12, the pixel read below at (1, 6) lies in the bar's middle column. rgb() drops
        // alpha, so only the colour channels are compared.
        EXPECT_EQ(compact.size(), QSize(3, 12));
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&compact);
        EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf16(c.label));
        const QImage bar = test::renderWidget(&compact);
        EXPECT_EQ(bar.pixelColor(1, 6).rgb(), c.color.rgb());

        GradeBadge pill(c.grade, false, &host.window);
        const QImage img = test::renderWidget(&pill);
        EXPECT_EQ(pill.height(), 20);
        EXPECT_EQ(img.pixelColor(pill.width() / 2, 1).rgb(), c.background.rgb());
    }
}

TEST(TagChip, TextAndTapTargets)
{
    test::ThemedHost host;
    host.show();
    int removes = 0, taps = 0;
    TagChip empty(QString(), {}, &host.window);
    EXPECT_EQ(empty.shownText(), QStringLiteral("#"));

    TagChip both(QStringLiteral("web"), {.onRemove = [&] { ++removes; }, .onTap = [&] { ++taps; }}, &host.window);
    both.adjustSize();
    both.show();
    ASSERT_TRUE(both.removeButton());
    QTest::mouseClick(both.removeButton(), Qt::LeftButton);
    EXPECT_EQ(removes, 1);
    EXPECT_EQ(taps, 0);
    // The point is in the chip's own coordinates, near its left end and clear of the remove
    // button, so this click must raise taps and leave removes at 1.
    QTest::mouseClick(&both, Qt::LeftButton, {}, QPoint(6, 11));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(removes, 1);

    // Without callbacks the chip takes no taps: the press reaches the row below it.
    struct Row : QWidget {
        int presses = 0;
        // Qt hands a mouse press that a widget ignores to its parent, so a count here shows that
        // the chip let the press through.
        void mousePressEvent(QMouseEvent *) override { ++presses; }
    } row;
    row.setParent(&host.window);
    row.resize(200, 40);
    row.show();
    TagChip plain(QStringLiteral("db"), {}, &row);
    plain.adjustSize();
    plain.show();
    EXPECT_FALSE(plain.removeButton());
    QTest::mouseClick(&plain, Qt::LeftButton, {}, QPoint(6, 11));
    EXPECT_EQ(row.presses, 1);
    // Room for the close icon only where it shows.
    TagChip removable(QStringLiteral("db"), {.onRemove = [] {}}, &host.window);
    // Both chips carry the same label, so its width cancels out and the callback alone must add 19
    // - 8 = 11 pixels.
    EXPECT_EQ(removable.sizeHint().width() - plain.sizeHint().width(), 3 + 12 + 4 - 8);
}

TEST(EmptyState, EndsWithTheHintOrTheAction)
{
    test::ThemedHost host;
    for (bool withAction : {false, true}) {
        SCOPED_TRACE(withAction);
        QWidget *action = withAction ? new TermButton(QStringLiteral("호스트 더하기"), {.onPressed = [] {}}) : nullptr;
        EmptyState state(
            QIcon(),
            QStringLiteral("호스트가 없어요"),
                QStringLiteral("호스트를 더하면 여기에서 바로 접속할 수 있어요. 긴 안내는 여러 줄로 이어져요."), action,
                               &host.window);
        (void)test::renderWidget(&state, {800, 500});
        QWidget *column = state.column();
        EXPECT_LE(column->width(), EmptyState::maxWidth);
        // QRect::center() rounds to whole pixels, hence the tolerance of 1 around 800 / 2 and,
        // below, 500 / 2.
        EXPECT_NEAR(column->geometry().center().x(), 400, 1);
        EXPECT_NEAR(column->geometry().center().y(), 250, 1);
        const QRect hint = state.hintText()->geometry();
        // QRect::bottom() is the last row inside the rectangle, so one more is subtracted: a hint
        // ending at 99 puts the action at 116.
        if (withAction)
            EXPECT_EQ(action->geometry().top() - hint.bottom() - 1, 16);
        else
            EXPECT_EQ(hint.bottom() + 1, column->height());

        // In a narrow split pane the text keeps clear of the edges, wrapping into more lines.
        (void)test::renderWidget(&state, {170, 500});
        EXPECT_EQ(column->geometry(), QRect(EmptyState::sideInset, column->y(), 170 - 2 * EmptyState::sideInset,
                                            column->height()));
        EXPECT_LE(state.hintText()->geometry().right(), column->width());
    }
}

} // namespace
} // namespace vt
