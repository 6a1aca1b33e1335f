#include "kit_fixture.h"
#include "support/async.h"
#include "support/snapshot.h"
#include "ui/kit/tap_target.h"
#include "ui/kit/term_field_picker.h"
#include "ui/kit/term_field_stepper.h"
#include "ui/kit/term_stepper.h"

#include <QAccessible>
#include <QApplication>
#include <QInputMethodEvent>
#include <QScreen>
#include <QWheelEvent>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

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

TEST(TermFieldStepper, IconsAndTapsFollowTheCallbackAndTheBounds)
{
    test::ThemedHost host;
    host.show();
    const Sem &s = Sem::light();
    const auto minutes = [](double v) -> QString { return QString::number(v) + QStringLiteral("분"); };
    TermFieldStepper inert(30, {.minimum = 5, .maximum = 120, .step = 5, .textOf = minutes,
                                .minusTip = QStringLiteral("줄이기"), .plusTip = QStringLiteral("늘리기")},
                           &host.window);
    inert.resize(160, 36);
    inert.show();
    QTest::mouseClick(inert.minusButton(), Qt::LeftButton);
    QTest::mouseClick(inert.plusButton(), Qt::LeftButton);
    EXPECT_EQ(inert.text(), QStringLiteral("30분"));
    const QImage faint = renderLarge(&inert);
    EXPECT_GT(countColour(faint, s.faint), 0);
    EXPECT_EQ(countColour(faint, s.textSub), 0);
    EXPECT_EQ(inert.minusButton()->toolTip(), QStringLiteral("줄이기"));
    EXPECT_EQ(inert.plusButton()->toolTip(), QStringLiteral("늘리기"));
    EXPECT_EQ(inert.minusButton()->focusPolicy(), Qt::NoFocus);

    // The owner answers each report at once.
    QList<double> reports;
    TermFieldStepper *live = nullptr;
    live = new TermFieldStepper(10, {.minimum = 5, .maximum = 20, .step = 5, .textOf = minutes,
                                     .onChanged = [&](double v) {
                                         reports << v;
                                         live->setValue(v);
                                     }},
                                &host.window);
    live->resize(160, 36);
    live->show();
    QTest::mouseClick(live->minusButton(), Qt::LeftButton);
    EXPECT_TRUE(live->minusButton()->isInert()); // at the lower bound
    QTest::mouseClick(live->minusButton(), Qt::LeftButton);
    for (int i = 0; i < 4; ++i)
        QTest::mouseClick(live->plusButton(), Qt::LeftButton);
    EXPECT_EQ(reports, (QList<double>{5, 10, 15, 20}));
    EXPECT_EQ(live->text(), QStringLiteral("20분"));
    EXPECT_TRUE(live->plusButton()->isInert());
    EXPECT_GT(countColour(renderLarge(live), s.textSub), 0);
    EXPECT_EQ(live->minusButton()->geometry(), QRect(4, 4, 28, 28));
    EXPECT_EQ(live->plusButton()->geometry(), QRect(160 - 32, 4, 28, 28));
}

// Taps quicker than the owner's answers add up from the value last reported, and the answers of
// the earlier taps do not pull the shown value back.
TEST(TermFieldStepper, QuickTapsAddUpBeforeTheOwnerAnswers)
{
    test::ThemedHost host;
    host.show();
    struct Case {
        double from;
        double step, minimum, maximum;
        int taps;
        QList<double> reports;
    };
    const Case cases[] = {
        {13, 1, 10, 24, 3, {14, 15, 16}},
        {23, 1, 10, 24, 3, {24}},                 // stops at the bound
        {1.45, 0.05, 1.0, 2.0, 3, {1.5, 1.55, 1.6}}, // a fractional step
        {1.9, 0.05, 1.0, 2.0, 3, {1.95, 2.0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from);
        QList<double> reports;
        TermFieldStepper stepper(c.from, {.minimum = c.minimum, .maximum = c.maximum, .step = c.step,
                                          .onChanged = [&](double v) { reports << v; }},
                                 &host.window);
        stepper.resize(160, 36);
        stepper.show();
        for (int i = 0; i < c.taps; ++i)
            QTest::mouseClick(stepper.plusButton(), Qt::LeftButton);
        ASSERT_EQ(reports.size(), c.reports.size());
        for (qsizetype i = 0; i < reports.size(); ++i)
            EXPECT_NEAR(reports[i], c.reports[i], 1e-9) << i;
        EXPECT_NEAR(stepper.value(), c.reports.last(), 1e-9);

        // The owner catches up one answer at a time (rounded, as settings store them): the shown
        // value stays on the last tap until its own answer comes.
        stepper.setValue(c.from);
        EXPECT_NEAR(stepper.value(), c.reports.last(), 1e-9);
        for (double answer : c.reports) {
            stepper.setValue(std::round(answer * 100) / 100);
            EXPECT_NEAR(stepper.value(), c.reports.last(), 1e-9);
        }
        // Caught up: a change made elsewhere shows at once, and taps count from it.
        stepper.setValue(c.minimum + c.step);
        EXPECT_NEAR(stepper.value(), c.minimum + c.step, 1e-9);
        reports.clear();
        QTest::mouseClick(stepper.minusButton(), Qt::LeftButton);
        EXPECT_EQ(reports, QList<double>{c.minimum});
        EXPECT_TRUE(stepper.minusButton()->isInert());
    }
}

// While taps wait, a value that none of them reported (a change made elsewhere) replaces them.
TEST(TermFieldStepper, AValueFromElsewhereEndsTheWait)
{
    test::ThemedHost host;
    QList<double> reports;
    TermFieldStepper stepper(13, {.minimum = 10, .maximum = 24, .step = 1, .onChanged = [&](double v) { reports << v; }},
                             &host.window);
    stepper.plusButton()->click();
    stepper.plusButton()->click();
    stepper.setValue(20);
    EXPECT_EQ(stepper.value(), 20);
    stepper.plusButton()->click();
    EXPECT_EQ(reports, (QList<double>{14, 15, 21}));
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

// A book of a thousand hosts: the menu keeps to the screen, scrolls to what the keys or the wheel
// reach, and finds by typed text (an input method's too), reporting the option's own index.
TEST(TermFieldPicker, ALongMenuKeepsToTheScreenScrollsAndFinds)
{
    test::ThemedHost host;
    host.show();
    QList<int> options;
    for (int i = 0; i < 1000; ++i)
        options << i;
    auto labelOf = [](int i) { return i == 512 ? QStringLiteral("웹-서버") : QStringLiteral("Host-%1").arg(i, 4, 10, QChar(u'0')); };
    QList<int> reports;
    TermFieldPicker<int> picker(700, options, [&](int i) { reports << i; }, labelOf, &host.window);
    picker.resize(220, 36);
    picker.show();
    picker.openMenu();
    TermPickerMenu *menu = picker.menu();
    ASSERT_TRUE(menu);
    const QRect screen = picker.screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(menu->card().translated(menu->pos()))) << "the card runs off the screen";
    ASSERT_TRUE(menu->findable());
    EXPECT_LE(menu->visibleRows(), TermPickerMenu::maxRows);
    EXPECT_GE(menu->visibleRows(), 3);
    // It opens on the chosen option, in view.
    EXPECT_EQ(menu->highlighted(), 700);
    EXPECT_FALSE(menu->rowRect(700).isEmpty());
    EXPECT_TRUE(menu->rowRect(0).isEmpty());

    // PgDn and the arrows keep the highlight in view; the wheel scrolls without moving it.
    QTest::keyClick(menu, Qt::Key_PageDown);
    EXPECT_EQ(menu->highlighted(), 700 + menu->visibleRows());
    EXPECT_FALSE(menu->rowRect(menu->highlighted()).isEmpty());
    QTest::keyClick(menu, Qt::Key_End);
    EXPECT_EQ(menu->highlighted(), 999);
    EXPECT_FALSE(menu->rowRect(999).isEmpty());
    const QPoint inside = menu->card().center();
    QWheelEvent up(inside, menu->mapToGlobal(inside), {}, QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                   false);
    QApplication::sendEvent(menu, &up);
    EXPECT_EQ(menu->highlighted(), 999);
    EXPECT_FALSE(menu->rowRect(999 - 3).isEmpty());
    EXPECT_TRUE(menu->rowRect(999).isEmpty());

    // Typed text keeps the rows that hold it, in either case; Backspace takes a character back.
    // The highlight moves to the first row found, and stays on its row while that is found.
    QTest::keyClicks(menu, QStringLiteral("host-009"));
    EXPECT_EQ(menu->shown().size(), 10);
    EXPECT_EQ(menu->highlighted(), 90);
    EXPECT_FALSE(menu->rowRect(90).isEmpty());
    QTest::keyClick(menu, Qt::Key_Backspace);
    EXPECT_EQ(menu->findText(), QStringLiteral("host-00"));
    EXPECT_EQ(menu->shown().size(), 100);
    EXPECT_EQ(menu->highlighted(), 90);
    QTest::keyClicks(menu, QStringLiteral("zz"));
    EXPECT_TRUE(menu->shown().isEmpty());
    EXPECT_EQ(menu->highlighted(), -1);
    QTest::keyClick(menu, Qt::Key_Return); // nothing to choose
    EXPECT_TRUE(picker.menu());
    // Escape clears the find line first.
    QTest::keyClick(menu, Qt::Key_Escape);
    EXPECT_TRUE(menu->findText().isEmpty());
    EXPECT_EQ(menu->shown().size(), 1000);
    ASSERT_TRUE(picker.menu());

    // Hangul through an input method: the text being composed shows, the committed text finds.
    QInputMethodEvent composing(QStringLiteral("ㅇ"), {});
    QApplication::sendEvent(menu, &composing);
    EXPECT_TRUE(menu->findText().isEmpty());
    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("웹"));
    QApplication::sendEvent(menu, &committed);
    EXPECT_EQ(menu->shown(), QList<int>{512});
    EXPECT_EQ(menu->highlighted(), 512);
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_EQ(reports, QList<int>{512});
    test::drainEvents();
    EXPECT_FALSE(picker.menu());
}

TEST(TermFieldPicker, AShortMenuShowsEveryRowAndTakesNoTypedText)
{
    test::ThemedHost host;
    host.show();
    QList<int> reports;
    TermFieldPicker<int> picker(0, {0, 1, 2}, [&](int i) { reports << i; }, [](int i) { return QString::number(i); },
                                &host.window);
    picker.resize(220, 36);
    picker.show();
    picker.openMenu();
    TermPickerMenu *menu = picker.menu();
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->findable());
    EXPECT_EQ(menu->visibleRows(), 3);
    EXPECT_EQ(menu->card().height(), 3 * TermPickerMenu::rowHeight + 8);
    QTest::keyClicks(menu, QStringLiteral("2"));
    EXPECT_TRUE(menu->findText().isEmpty());
    EXPECT_EQ(menu->shown().size(), 3);
    QTest::keyClick(menu, Qt::Key_Space);
    EXPECT_EQ(reports, QList<int>{0});
}

} // namespace
} // namespace vt
