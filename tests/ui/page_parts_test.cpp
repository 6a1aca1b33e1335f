/*
 * Checks the building blocks of a page, from padding and text styles to headers, notes, tables and
 * overlays, mostly through exact pixel geometry. Apart from the pure padding test, each test
 * builds a ThemedHost first, since colours and fonts are looked up through its window, and then
 * places widgets in it. Where a layout decides positions, the test sizes or shows the widgets and
 * drains events before reading geometry. Two event filters count paint events to check how often a
 * widget repaints.
 */
#include "kit_fixture.h"
#include "support/async.h"
#include "ui/kit/kestrow_icon_button.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/page_header.h"
#include "ui/kit/page_notes.h"
#include "ui/kit/panel.h"
#include "ui/kit/rounded_corners.h"
#include "ui/kit/styled_text.h"

#include <QLabel>
#include <QPixmap>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vt {
namespace {

// A solid 17 by 17 icon. The fill is needed because a new QPixmap holds undefined pixels, and the
// QApplication must already exist when this is called.
QIcon dotIcon()
{
    QPixmap pm(17, 17);
    pm.fill(Qt::black);
    return QIcon(pm);
}

TEST(PageParts, PagePaddingBreakpoints)
{
    struct Case {
        int width, side, top;
    };
    // The widths sit on both sides of two breakpoints: the sides grow from 20 to 32 at 768, the
    // top from 24 to 32 at 1024. The bottom stays at 32 throughout.
    for (const Case &c : {Case{767, 20, 24}, Case{768, 32, 24}, Case{1023, 32, 24}, Case{1024, 32, 32}}) {
        SCOPED_TRACE(c.width);
        const QMargins m = pagePadding(c.width);
        EXPECT_EQ(m.left(), c.side);
        EXPECT_EQ(m.right(), c.side);
        EXPECT_EQ(m.top(), c.top);
        EXPECT_EQ(m.bottom(), 32);
    }
}

TEST(PageParts, TextStylesAndGradeColours)
{
    // The dark theme is installed on the window, so a lookup that ignored the window and fell back
    // to light colours would fail wherever the two palettes differ.
    test::ThemedHost host(Brightness::dark);
    // Letter spacing changes in a step between sizes 20 and 21. Passing true as the last argument
    // switches to the D2Coding family and sets the spacing to 0, even at size 27.
    EXPECT_DOUBLE_EQ(kestrowText(&host.window, 20).letterSpacing, -0.07);
    EXPECT_DOUBLE_EQ(kestrowText(&host.window, 21).letterSpacing, -0.4);
    EXPECT_DOUBLE_EQ(kestrowText(&host.window, 27, {}, true).letterSpacing, 0);
    const TextStyle body = kestrowText(&host.window, 13);
    EXPECT_EQ(body.color, Sem::dark().text);
    EXPECT_EQ(body.families.first(), QStringLiteral("Pretendard"));
    EXPECT_DOUBLE_EQ(body.height, 1.45);
    EXPECT_EQ(body.weight, 400);
    EXPECT_EQ(kestrowText(&host.window, 12, {}, true).families.first(), QStringLiteral("D2Coding"));
    const TextStyle head = kestrowTableHead(&host.window);
    EXPECT_EQ(head.size, 12);
    EXPECT_EQ(head.weight, 500);
    EXPECT_EQ(head.color, Sem::dark().muted);

    EXPECT_EQ(gradeColorOf(&host.window, ServerGrade::production), Sem::dark().danger);
    EXPECT_EQ(gradeColorOf(&host.window, ServerGrade::staging), Sem::dark().warn);
    EXPECT_EQ(gradeColorOf(&host.window, ServerGrade::development), Sem::dark().ok);
    GradeBar bar(ServerGrade::staging, 14, &host.window);
    EXPECT_EQ(bar.size(), QSize(3, 14));
}

TEST(PageParts, CountDotAvatarAndKbd)
{
    test::ThemedHost host;
    EXPECT_EQ(CountDot::textFor(99), QStringLiteral("99"));
    EXPECT_EQ(CountDot::textFor(100), QStringLiteral("99+"));
    EXPECT_EQ(CountDot::textFor(2500), QStringLiteral("99+"));
    CountDot one(1, {}, &host.window);
    EXPECT_EQ(one.sizeHint(), QSize(18, 18));
    CountDot many(150, {}, &host.window);
    // 150 is shown as "99+", so the dot grows sideways only and keeps its height of 18.
    EXPECT_GT(many.sizeHint().width(), 18);
    EXPECT_EQ(many.sizeHint().height(), 18);
    EXPECT_TRUE(one.testAttribute(Qt::WA_TransparentForMouseEvents));

    EXPECT_EQ(Avatar::initialOf(QString()), QStringLiteral("?"));
    EXPECT_EQ(Avatar::initialOf(QStringLiteral("한지민")), QStringLiteral("한"));
    // A decomposed syllable and a combining accent stay whole.
    EXPECT_EQ(Avatar::initialOf(QString::fromUtf8("\xe1\x84\x92\xe1\x85\xa1\xe1\x86\xab\xe1\x84\x80")),
              QString::fromUtf8("\xe1\x84\x92\xe1\x85\xa1\xe1\x86\xab"));
    // The initial is a whole user-perceived character, not the first QChar: here the letter and
    // its accent are two units that must come back together.
    EXPECT_EQ(Avatar::initialOf(QString::fromUtf8("e\xcc\x81mile")), QString::fromUtf8("e\xcc\x81"));
    // Each four-byte UTF-8 sequence becomes a surrogate pair in a QString, so the expected initial
    // spans four units. Cutting after one unit would leave half a character.
    EXPECT_EQ(Avatar::initialOf(QString::fromUtf8("\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd ok")),
              QString::fromUtf8("\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd"));
    Avatar avatar(QStringLiteral("kim"), 28, &host.window);
    EXPECT_EQ(avatar.size(), QSize(28, 28));

    Kbd kbd(QStringLiteral("⌘K"), &host.window);
    // 12 * 1.4 + 2 is 18.8, which rounds to 19.
    EXPECT_EQ(kbd.sizeHint().height(), qRound(12 * 1.4 + 2));
}

// Paints of one widget, and the count each showed.
class CountDotPaints : public QObject
{
public:
    explicit CountDotPaints(CountDot &dot)
        : m_dot(dot)
    {
        dot.installEventFilter(this);
    }
    // One entry for each paint event. The filter runs before the dot handles the event, so an
    // entry is the count held at the moment of painting.
    std::vector<int> shown;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &m_dot && event->type() == QEvent::Paint)
            shown.push_back(m_dot.count());
        // Returning false passes the event on; returning true would stop the dot from painting at
        // all.
        return false;
    }

private:
    CountDot &m_dot;
};

TEST(PageParts, CountDotRepaintsAMovingCountAtAPaceAndEndsOnTheLatest)
{
    test::ThemedHost host;
    CountDot dot(0, {}, &host.window);
    host.show();
    ASSERT_TRUE(test::spinUntil([&] { return dot.isVisible(); }));
    CountDotPaints paints(dot);
    // A count that moves on every pass of the event loop, as uploads pending during a flood do.
    for (int count = 1; count <= 60; ++count) {
        // count() must change at once even when the repaint is held back. A dot that repainted on
        // each pass would log about 60 paints here, against the limit of 30 below.
        dot.setCount(count);
        EXPECT_EQ(dot.count(), count);
        QCoreApplication::processEvents();
    }
    // The last count may still be waiting for its paint when the loop ends, so this spins until 60
    // has been painted. The empty check comes first because back() on an empty vector is
    // undefined.
    ASSERT_TRUE(test::spinUntil([&] { return !paints.shown.empty() && paints.shown.back() == 60; }));
    EXPECT_LT(paints.shown.size(), 30u);
}

TEST(PageParts, IconButtonBadge)
{
    test::ThemedHost host;
    int taps = 0;
    auto *button = new KestrowIconButton(
        dotIcon(), QStringLiteral("알림"), [&] { ++taps; }, true, 36, 17, &host.window);
    button->move(100, 50);
    host.show();
    EXPECT_EQ(button->size(), QSize(36, 36));
    EXPECT_EQ(button->toolTip(), QStringLiteral("알림"));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("알림"));
    EXPECT_EQ(button->countDot(), nullptr);

    // A badge of 0 behaves like no badge: the dot is absent, not shown with a zero.
    button->setBadge(0);
    EXPECT_EQ(button->countDot(), nullptr);
    button->setBadge(7);
    CountDot *dot = button->countDot();
    ASSERT_TRUE(dot);
    // Both geometries are compared directly, so the dot shares the button's parent and may
    // overhang it. With the button at (100, 50) and 36 wide, its right is 135 and the dot's is
    // 138, with the dot's top at 47.
    EXPECT_EQ(dot->geometry().right(), button->geometry().right() + 3);
    EXPECT_EQ(dot->geometry().top(), button->geometry().top() - 3);
    EXPECT_EQ(dot->shownText(), QStringLiteral("7"));

    // The dot follows the button and takes no taps.
    button->move(200, 80);
    // The pointer fetched before the move is used again, so moving must carry the same dot along:
    // 80 - 3 = 77.
    EXPECT_EQ(dot->geometry().top(), 77);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    button->setBadge(std::nullopt);
    EXPECT_EQ(button->countDot(), nullptr);
}

TEST(PageParts, StopButtonContent)
{
    test::ThemedHost host;
    StopButton live(
        QStringLiteral("즉시 멈춤"), [] {}, false, false, &host.window);
    StopButton stopped(
        QStringLiteral("즉시 멈춤"), [] {}, true, false, &host.window);
    StopButton compact(
        QStringLiteral("즉시 멈춤"), [] {}, false, true, &host.window);
    // All three get the same keys, so the width differences below come from the flags alone. The
    // widths are read without running the event loop, so the buttons must resize themselves at
    // once.
    for (StopButton *b : {&live, &stopped, &compact})
        b->setShortcutKeys(QStringLiteral("Shift+Super+."));
    EXPECT_EQ(live.height(), 32);
    // The key cap shows only while agents may act.
    EXPECT_EQ(live.width() - stopped.width(), qRound(8 + Kbd::capSize(live.shortcutKeys()).width()));
    EXPECT_TRUE(live.toolTip().isEmpty());
    EXPECT_EQ(compact.toolTip(), QStringLiteral("즉시 멈춤"));
    EXPECT_EQ(compact.accessibleName(), QStringLiteral("즉시 멈춤"));
    EXPECT_LT(compact.width(), live.width());
}

TEST(PageParts, PageNotesWithoutNotesTakeNoSpace)
{
    test::ThemedHost host;
    auto *column = new QVBoxLayout(&host.window);
    // Margins and spacing are cleared so that nothing but the widgets takes up height, and `after`
    // lands at exactly 50 if both empty notes add nothing.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *top = new QWidget;
    top->setFixedHeight(50);
    column->addWidget(top);
    auto *empty = new PageNotes({}, QStringLiteral("도움말"), false);
    auto *emptyInset = new PageNotes({}, QStringLiteral("도움말"), true);
    column->addWidget(empty);
    column->addWidget(emptyInset);
    auto *after = new QWidget;
    after->setFixedHeight(10);
    column->addWidget(after);
    column->addStretch(1);
    host.show();
    // Showing a window also shows its children unless they were hidden explicitly, so false here
    // means that the empty notes hid themselves.
    EXPECT_FALSE(empty->isVisible());
    EXPECT_FALSE(emptyInset->isVisible());
    EXPECT_EQ(after->geometry().top(), 50);
}

TEST(PageParts, PageNotesLayout)
{
    test::ThemedHost host;
    PageNotes notes({QStringLiteral("첫째 도움말"), QStringLiteral("둘째 도움말")},
                     QStringLiteral("도움말"), false, &host.window);
    // No layout manages the notes, so the test gives them the height they ask for at this width
    // before it measures the positions inside.
    notes.resize(600, notes.heightForWidth(600));
    host.show();
    test::drainEvents();
    const auto texts = notes.findChildren<StyledText *>(QStringLiteral("pageNote"));
    ASSERT_EQ(texts.size(), 2);
    auto *title = notes.findChild<StyledText *>(QStringLiteral("pageNotesTitle"));
    ASSERT_TRUE(title);
    // 32 of margin, the rule, 16, then the heading.
    EXPECT_EQ(title->mapTo(&notes, QPoint()).y(), 32 + 1 + 16);
    EXPECT_EQ(texts[1]->mapTo(&notes, QPoint()).y() - texts[0]->mapTo(&notes, QPoint()).y() - texts[0]->height(), 4);

    PageNotes inset({QStringLiteral("한 줄")}, QStringLiteral("도움말"), true, &host.window);
    EXPECT_LT(inset.heightForWidth(600), notes.heightForWidth(600) - 32);
}

TEST(PageParts, PageHeaderNarrowAndWide)
{
    test::ThemedHost host({}, {1200, 400});
    const QString subtitle = QStringLiteral("호스트 · 키 · 서버 지문을 한곳에서 다뤄요. 저장한 것은 보관함에 암호화돼 다른 맥에도 따라가요.");
    PageHeader header(QStringLiteral("호스트"), subtitle, nullptr, &host.window);
    host.show();

    // 759 and 760 straddle the breakpoint. Below it the subtitle sits under the title with up to
    // four lines; from 760 on it stands 12 pixels to the right of the title with at most two.
    header.resize(759, header.heightForWidth(759));
    test::drainEvents();
    EXPECT_TRUE(header.isNarrowAt(759));
    EXPECT_EQ(header.subtitleText()->maxLineCount(), 4);
    EXPECT_GT(header.subtitleText()->geometry().top(), header.titleText()->geometry().bottom());
    EXPECT_EQ(header.subtitleText()->geometry().left(), 0);

    header.resize(760, header.heightForWidth(760));
    test::drainEvents();
    EXPECT_FALSE(header.isNarrowAt(760));
    EXPECT_EQ(header.subtitleText()->maxLineCount(), 2);
    EXPECT_EQ(header.subtitleText()->geometry().left(), header.titleText()->geometry().right() + 1 + 12);
    // Without a bottom view: 16 between the title block and the rule on the last row.
    const int blockBottom =
        std::max(header.titleText()->geometry().bottom(), header.subtitleText()->geometry().bottom());
    // The rule takes the last pixel row. With the text block ending at row 59, the first free row
    // is 60, so the rule is at 76 and the header is 77 high.
    EXPECT_EQ(header.height() - 1 - (blockBottom + 1), 16);

    // A bottom view sits directly on the rule.
    auto *tabs = new QWidget;
    tabs->setFixedHeight(40);
    PageHeader withTabs(QStringLiteral("클라우드"), QStringLiteral("AWS · Cloudflare"), tabs, &host.window);
    withTabs.resize(1000, withTabs.heightForWidth(1000));
    // The host is already visible, and a child added to a visible parent stays hidden until it is
    // shown itself.
    withTabs.show();
    test::drainEvents();
    EXPECT_EQ(tabs->geometry().bottom() + 1, withTabs.height() - 1);
}

TEST(PageParts, SubtitleIsCutAfterItsLineLimit)
{
    test::ThemedHost host;
    StyledText text(QStringLiteral("하나 둘 셋 넷 다섯 여섯 일곱 여덟 아홉 열 하나 둘 셋 넷 다섯 여섯 일곱 여덟 아홉 열"), &host.window);
    text.size(13).wrap().maxLines(2);
    EXPECT_EQ(text.shownLines(80), 2);
    EXPECT_TRUE(text.isElided(80));
    EXPECT_FALSE(text.isElided(2000));
    // The height follows the two-line limit, not the full text: 2 * 13 * 1.45 is 37.7, rounded up
    // to 38.
    EXPECT_EQ(text.heightForWidth(80), qCeil(2 * 13 * 1.45));
    // Markup is shown as it is.
    StyledText markup(QStringLiteral("<b>web</b>"), &host.window);
    EXPECT_EQ(markup.text(), QStringLiteral("<b>web</b>"));
    // The tags are drawn as characters, so this text must be wider than "web" alone.
    EXPECT_GT(markup.sizeHint().width(), StyledText(QStringLiteral("web"), &host.window).sizeHint().width());
}

// The corners lie over live content (a terminal, a flood): a change inside the box repaints the
// content alone, a change at a corner or an edge repaints them too, and they still cover it there.
TEST(PageParts, RoundedCornersRepaintOnlyWhereTheyDraw)
{
    test::ThemedHost host(Brightness::light, {400, 300});
    const QColor ink(200, 30, 30);
    // The content is created before the corners, and later siblings stack on top, so the corners
    // end up over it.
    auto *content = new QWidget(&host.window);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, ink);
    content->setPalette(palette);
    content->setAutoFillBackground(true);
    content->setGeometry(host.window.rect());
    auto *corners = new RoundedCorners(12, false, &host.window);
    corners->setGeometry(host.window.rect());
    host.show();
    int paints = 0;
    struct Counter : QObject {
        int &count;
        explicit Counter(int &c) : count(c) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            count += e->type() == QEvent::Paint;
            return false;
        }
    } counter(paints);
    corners->installEventFilter(&counter);

    // The rectangles rely on the 400 by 300 window. The second leaves a band of 20 pixels free on
    // every side; the later ones touch two opposite corners, the top row and the last column, 399.
    const struct {
        QRect changed;
        bool repaints;
    } cases[] = {{{150, 100, 100, 100}, false}, {{20, 20, 360, 260}, false}, {{0, 0, 6, 6}, true},
                 {{394, 294, 6, 6}, true},      {{200, 0, 10, 1}, true},     {{399, 150, 1, 1}, true}};
    for (const auto &c : cases) {
        // Paints from showing the window or from the previous case must not count. repaint()
        // paints before it returns, so the counter can be read straight afterwards.
        paints = 0;
        content->repaint(c.changed);
        EXPECT_EQ(paints > 0, c.repaints) << c.changed.x() << "," << c.changed.y();
    }
    const QImage shot = host.window.grab().toImage();
    EXPECT_EQ(shot.pixelColor(0, 0), Tokens::c(&host.window).bg); // outside the rounding
    EXPECT_EQ(shot.pixelColor(200, 150), ink);
    EXPECT_NE(shot.pixelColor(200, 0), ink); // the hairline
}

TEST(PageParts, TableRowsAndRules)
{
    test::ThemedHost host;
    auto *head = new QLabel(QStringLiteral("이름"));
    QList<QWidget *> rows;
    for (int i = 0; i < 3; ++i)
        rows.append(new QLabel(QStringLiteral("row %1").arg(i)));
    KestrowTable table(head, rows, &host.window);
    table.resize(500, table.sizeHint().height());
    host.show();
    test::drainEvents();
    EXPECT_EQ(table.rowCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_GE(table.rowBox(i)->height(), 36);
    // mapTo() needs its target to be an ancestor, so the table must have placed each cell inside
    // its row box.
    EXPECT_EQ(rows[0]->mapTo(table.rowBox(0), QPoint()).x(), 16);
    EXPECT_EQ(head->mapTo(table.headBox(), QPoint()).y(), 9);
    // One rule under the head and one between each pair of rows.
    EXPECT_EQ(table.findChildren<HRule *>().size(), 1 + 2);
    // One pixel row remains below the last row: in a table 150 high, that row ends at 148.
    EXPECT_EQ(table.rowBox(2)->geometry().bottom() + 1, table.height() - 1);
}

TEST(PageParts, DashedBoxTaps)
{
    test::ThemedHost host;
    int taps = 0;
    DashedBox box(
        new QLabel(QStringLiteral("호스트 더하기")), [&] { ++taps; }, 168, &host.window);
    host.show();
    box.resize(400, 168);
    EXPECT_EQ(box.height(), 168);
    // Without a position, mouseClick() aims at the widget's centre and sends the event to the box
    // itself, not to the label inside it.
    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
}

} // namespace
} // namespace vt
