/*
 * Checks that the selection controls leave their state to the page: a tap calls back, with the
 * proposed value where the control has one, while the drawn state stays as last passed in. The
 * tests put controls in a shown ThemedHost window, send simulated clicks and collect the callbacks
 * in local lists or counters. They then compare the widget's own state with what its accessible
 * interface says. Where a test wants the selection to move, it calls setValue or setSelected, as a
 * page would after hearing a report.
 */
#include "kit_fixture.h"
#include "support/async.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_check.h"
#include "ui/kit/term_check_line.h"
#include "ui/kit/term_segmented.h"
#include "ui/kit/term_selection_bar.h"
#include "ui/kit/term_sub_tab.h"
#include "ui/kit/term_switch.h"

#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace vt {
namespace {

QAccessible::State stateOf(QWidget *w)
{
    return QAccessible::queryAccessibleInterface(w)->state();
}

// Clicks at a point in the widget's own coordinates, or at its centre when no point is given.
// QPoint counts (0, 0) as null, so an explicit tap on the top-left pixel would also land in the
// centre.
void tap(QWidget *w, QPoint at = {})
{
    QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
}

TEST(TermCheck, ClickReportsTheNextValueButNeverMixed)
{
    test::ThemedHost host;
    host.show();
    struct Case {
        const char *name;
        bool tristate;
        // nullopt means no value: it shows as mixed with tristate on and as clear with it off.
        std::optional<bool> value;
        bool reported;
        Qt::CheckState shown;
    };
    const Case cases[] = {
        {"mixed", true, std::nullopt, false, Qt::PartiallyChecked},
        {"set, tristate", true, true, false, Qt::Checked},
        {"clear, tristate", true, false, true, Qt::Unchecked},
        {"set", false, true, false, Qt::Checked},
        {"clear", false, false, true, Qt::Unchecked},
        {"absent without tristate shows clear", false, std::nullopt, true, Qt::Unchecked},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<bool> reports;
        TermCheck check(
            c.value, [&](bool v) { reports << v; }, c.tristate, &host.window);
        check.show();
        tap(&check);
        // A mixed box reports false, as a set one does, while an absent value without tristate
        // reports true, as a clear one does. Comparing the whole list also proves that one click
        // gives one report.
        EXPECT_EQ(reports, QList<bool>{c.reported});
        // The box shows what the page passes, not the click.
        EXPECT_EQ(check.checkState(), c.shown);
        EXPECT_EQ(stateOf(&check).checkStateMixed, c.shown == Qt::PartiallyChecked);
        EXPECT_EQ(stateOf(&check).checked, c.shown == Qt::Checked);
    }
}

TEST(TermCheckLine, TapOnLineOrBoxReportsTheOppositeOnce)
{
    test::ThemedHost host;
    host.show();
    QList<bool> reports;
    TermCheckLine line(
        true, QStringLiteral("모두 고르기"), [&](bool v) { reports << v; }, &host.window);
    line.adjustSize();
    line.show();
    tap(&line, QPoint(line.width() - 4, 16));
    tap(line.check());
    // Both taps report false because the line still holds true after the first. Had it toggled
    // itself, the second report would have been true.
    EXPECT_EQ(reports, (QList<bool>{false, false}));
    EXPECT_TRUE(line.check()->isChecked());
    EXPECT_TRUE(stateOf(&line).checked);
    EXPECT_EQ(line.height(), 32);
}

TEST(TermSegmented, SelectionFollowsEqualValuesAndEveryTapReports)
{
    test::ThemedHost host;
    host.show();
    QList<int> reports;
    auto report = [&](const int &v) { reports << v; };
    using Seg = TermSegmented<int>;
    // Two options share the value 1, so the checks can tell selection by value from selection by
    // index.
    const QList<Seg::Option> options{{1, QStringLiteral("하나")},
                                      {1, QStringLiteral("또 하나")}, {2, QStringLiteral("둘")}};

    // No option has the value 9, so nothing is selected, yet the segments can still be tapped.
    Seg none(9, options, report, false, &host.window);
    none.show();
    for (int i = 0; i < none.count(); ++i)
        EXPECT_FALSE(none.segment(i)->isChecked()) << i;
    tap(none.segment(2));
    EXPECT_EQ(reports, QList<int>{2});

    Seg twice(1, options, report, true, &host.window);
    twice.show();
    test::drainEvents();
    EXPECT_TRUE(twice.segment(0)->isChecked());
    EXPECT_TRUE(twice.segment(1)->isChecked());
    EXPECT_FALSE(twice.segment(2)->isChecked());
    EXPECT_TRUE(stateOf(twice.segment(0)).checked);
    EXPECT_FALSE(stateOf(twice.segment(2)).checked);
    // A tap on a selected segment still reports, and the selection stays with the page.
    tap(twice.segment(0));
    // Both controls append to the same list: 2 came from the tap on `none`, 1 from this one.
    EXPECT_EQ(reports, (QList<int>{2, 1}));
    EXPECT_TRUE(twice.segment(0)->isChecked());
    twice.setValue(2);
    EXPECT_FALSE(twice.segment(0)->isChecked());
    EXPECT_TRUE(twice.segment(2)->isChecked());

    // Sizes: 32 high segments in a frame of 1 + 2 each side; 28 when compact.
    EXPECT_EQ(none.segment(0)->height(), 32);
    // 32 for the segment plus 2 × (1 + 2) for the frame gives 38.
    EXPECT_EQ(none.height(), 38);
    EXPECT_EQ(twice.segment(0)->height(), 28);
}

TEST(TermSwitch, ShowsThePagesValueAndAnimatesToIt)
{
    test::ThemedHost host;
    host.show();
    QList<bool> reports;
    TermSwitch sw(
        true, [&](bool v) { reports << v; }, QStringLiteral("자동 잠금"), &host.window);
    sw.adjustSize();
    sw.show();
    // Anywhere on the line, label included.
    tap(&sw, QPoint(sw.width() - 3, sw.height() / 2));
    EXPECT_EQ(reports, QList<bool>{false});
    EXPECT_TRUE(sw.value());
    // The knob still rests at the "on" end, so the tap started no movement of its own.
    EXPECT_DOUBLE_EQ(sw.knobPosition(), 1.0);
    EXPECT_TRUE(stateOf(&sw).checked);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&sw)->text(QAccessible::Name), QStringLiteral("자동 잠금"));

    sw.setValue(false);
    EXPECT_FALSE(stateOf(&sw).checked);
    // The accessible state changes at once, but the knob gets there over time, so the test runs
    // the event loop until it arrives. The exact comparison needs the animation to end on 0.0
    // itself, not merely near it.
    EXPECT_TRUE(test::spinUntil([&] { return sw.knobPosition() == 0.0; }));
}

TEST(TermSubTab, CountLabelAndTaps)
{
    test::ThemedHost host;
    host.show();
    int taps = 0;
    // A count of 0 is still a count and is shown as "0"; nullopt is what leaves the label out and
    // makes the tab narrower.
    TermSubTab zero(
        QStringLiteral("호스트"), true, [&] { ++taps; }, 0, &host.window);
    TermSubTab plain(
        QStringLiteral("호스트"), true, [&] { ++taps; }, std::nullopt, &host.window);
    zero.show();
    EXPECT_EQ(zero.countText(), QStringLiteral("0"));
    EXPECT_TRUE(plain.countText().isEmpty());
    EXPECT_GT(zero.sizeHint().width(), plain.sizeHint().width() + 6);
    EXPECT_EQ(zero.height(), 40);
    tap(&zero);
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(zero.isSelected());
    EXPECT_TRUE(stateOf(&zero).checked);
    zero.setSelected(false);
    EXPECT_FALSE(stateOf(&zero).checked);
}

TEST(TermSelectionBar, ButtonsFromTheCatalogueCallTheirOwnCallbacks)
{
    test::ThemedHost host;
    host.show();
    int clears = 0, edits = 0;
    // The edit callback comes before the clear callback, and both have the same shape, so the
    // compiler would accept them swapped. Separate counters catch that: the first tap must raise
    // `clears` and leave `edits` at 0.
    auto *bar = new TermSelectionBar(
        host.catalogue.hostSelected(3), [&] { ++edits; }, [&] { ++clears; });
    // Once it has a parent, the window deletes the bar, which is why it is on the heap. The
    // controls built on the stack elsewhere are declared after the host, so they are destroyed
    // first and leave the window before it goes.
    bar->setParent(&host.window);
    bar->resize(600, bar->sizeHint().height());
    bar->show();
    EXPECT_EQ(bar->clearButton()->label(), QStringLiteral("고르기 풀기"));
    EXPECT_EQ(bar->batchEditButton()->label(), QStringLiteral("일괄 수정"));
    EXPECT_EQ(bar->batchEditButton()->resolvedKind(), TermButtonKind::primary);
    EXPECT_EQ(bar->text(), QStringLiteral("3개 골랐어요"));
    tap(bar->clearButton());
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(edits, 0);
    tap(bar->batchEditButton());
    EXPECT_EQ(edits, 1);
}

} // namespace
} // namespace vt
