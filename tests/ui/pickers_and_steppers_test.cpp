#include "kit_fixture.h"
#include "support/async.h"
#include "support/snapshot.h"
#include "ui/kit/tap_target.h"
#include "ui/kit/term_field_picker.h"
#include "ui/kit/term_field_stepper.h"
#include "ui/kit/term_stepper.h"

#include <QAccessible>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace vt {
namespace {

// Renders at 4× so that thin strokes have pixels in their exact colour.
QImage renderLarge(QWidget *w)
{
    QImage img(w->size() * 4, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.scale(4, 4);
    w->render(&p);
    return img;
}

int countColour(const QImage &img, const QColor &c)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += img.pixelColor(x, y).rgb() == c.rgb();
    return n;
}

TEST(TermStepper, MarksOnlyACurrentStepInRange)
{
    test::ThemedHost host;
    const QStringList steps{QStringLiteral("계정"), QStringLiteral("권한"), QStringLiteral("확인")};
    struct Case {
        int current, marked;
    };
    for (const Case &c : {Case{-1, -1}, Case{0, 0}, Case{2, 2}, Case{3, -1}, Case{99, -1}}) {
        SCOPED_TRACE(c.current);
        TermStepper stepper(steps, c.current, &host.window);
        EXPECT_EQ(stepper.markedStep(), c.marked);
        const QImage img = test::renderWidget(&stepper);
        // The accent circle is what marks a step.
        EXPECT_EQ(countColour(img, Sem::light().accent) > 0, c.marked >= 0);
    }
}

TEST(TermFieldStepper, IconsAndTapsFollowTheCallbacks)
{
    test::ThemedHost host;
    host.show();
    const Sem &s = Sem::light();
    TermFieldStepper inert(QStringLiteral("30분"), {.minusTip = QStringLiteral("줄이기"), .plusTip = QStringLiteral("늘리기")}, &host.window);
    inert.resize(160, 36);
    inert.show();
    QTest::mouseClick(inert.minusButton(), Qt::LeftButton);
    QTest::mouseClick(inert.plusButton(), Qt::LeftButton);
    const QImage faint = renderLarge(&inert);
    EXPECT_GT(countColour(faint, s.faint), 0);
    EXPECT_EQ(countColour(faint, s.textSub), 0);
    EXPECT_EQ(inert.minusButton()->toolTip(), QStringLiteral("줄이기"));
    EXPECT_EQ(inert.plusButton()->toolTip(), QStringLiteral("늘리기"));
    EXPECT_EQ(inert.minusButton()->focusPolicy(), Qt::NoFocus);

    QStringList calls;
    TermFieldStepper live(QStringLiteral("30분"), {.onMinus = [&] { calls << QStringLiteral("-"); }, .onPlus = [&] { calls << QStringLiteral("+"); }},
        &host.window);
    live.resize(160, 36);
    live.show();
    QTest::mouseClick(live.minusButton(), Qt::LeftButton);
    QTest::mouseClick(live.plusButton(), Qt::LeftButton);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("-"), QStringLiteral("+")}));
    const QImage active = renderLarge(&live);
    EXPECT_GT(countColour(active, s.textSub), 0);
    // A page withdraws a callback at a bound.
    live.setOnPlus(nullptr);
    QTest::mouseClick(live.plusButton(), Qt::LeftButton);
    EXPECT_EQ(calls.size(), 2);
    EXPECT_EQ(live.minusButton()->geometry(), QRect(4, 4, 28, 28));
    EXPECT_EQ(live.plusButton()->geometry(), QRect(160 - 32, 4, 28, 28));
}

struct Region {
    QString name;
    bool operator==(const Region &) const = default;
};

TEST(TermFieldPicker, MenuHighlightAndChoice)
{
    test::ThemedHost host;
    host.show();
    const QList<Region> options{{QStringLiteral("seoul")}, {QStringLiteral("tokyo")}, {QStringLiteral("seoul")}};
    auto labelOf = [](const Region &r) -> QString { return QStringLiteral("ap-") + r.name; };
    QList<Region> reports;
    auto report = [&](const Region &r) { reports << r; };

    // A value outside the options still shows its label; the menu opens with nothing highlighted.
    TermFieldPicker<Region> outside(Region{QStringLiteral("paris")}, options, report, labelOf, &host.window);
    outside.resize(220, 36);
    outside.show();
    EXPECT_EQ(outside.currentLabel(), QStringLiteral("ap-paris"));
    EXPECT_EQ(outside.selectedIndex(), -1);
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&outside);
    EXPECT_EQ(a->role(), QAccessible::Button);
    EXPECT_EQ(a->text(QAccessible::Value), QStringLiteral("ap-paris"));
    QTest::mouseClick(&outside, Qt::LeftButton);
    ASSERT_TRUE(outside.menu());
    EXPECT_EQ(outside.menu()->highlighted(), -1);
    EXPECT_EQ(outside.menu()->rowRect(0).height(), TermPickerMenu::rowHeight);
    // The card lies under the field and is at least as wide.
    const QRect card = outside.menu()->card().translated(outside.menu()->pos());
    EXPECT_GE(card.top(), outside.mapToGlobal(QPoint(0, outside.height())).y());
    EXPECT_GE(card.width(), outside.width());
    QTest::keyClick(outside.menu(), Qt::Key_Escape);
    test::drainEvents();
    EXPECT_FALSE(outside.menu());
    EXPECT_TRUE(reports.isEmpty());

    // Equal options: the first is highlighted; choosing reports that option.
    TermFieldPicker<Region> inside(Region{QStringLiteral("seoul")}, options, report, labelOf, &host.window);
    inside.resize(220, 36);
    inside.show();
    inside.openMenu();
    ASSERT_TRUE(inside.menu());
    EXPECT_EQ(inside.menu()->highlighted(), 0);
    QTest::keyClick(inside.menu(), Qt::Key_Down);
    QTest::keyClick(inside.menu(), Qt::Key_Return);
    EXPECT_EQ(reports, QList<Region>{Region{QStringLiteral("tokyo")}});
    // The field shows what the page passes back.
    EXPECT_EQ(inside.currentLabel(), QStringLiteral("ap-seoul"));
    inside.setValue(Region{QStringLiteral("tokyo")});
    EXPECT_EQ(inside.currentLabel(), QStringLiteral("ap-tokyo"));
    EXPECT_EQ(inside.selectedIndex(), 1);
}

} // namespace
} // namespace vt
