// Renders the kit's page parts and dialogs offscreen in both looks and writes them as PNGs under
// the build folder ("snapshots/"), so a person can look at them; a few pixels are checked here.
#include "kit_fixture.h"
#include "support/async.h"
#include "support/snapshot.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/kestrow_icon_button.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/page_header.h"
#include "ui/kit/page_notes.h"
#include "ui/kit/panel.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_dialog.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vt {
namespace {

// Draws two strokes that cross at (16, 16), the middle of the pixmap, on a transparent ground.
// Without the fill the pixmap's pixels would start out undefined.
QIcon plusIcon()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(16, 6, 16, 26);
    p.drawLine(6, 16, 26, 16);
    return QIcon(pm);
}

QIcon bellIcon()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 2.5));
    // The corner radius of 8 is half the width of 16, so the top closes into a half circle. The
    // line at y = 24 runs along the lower edge of this shape and sticks out 3 on either side.
    p.drawRoundedRect(QRectF(8, 6, 16, 18), 8, 8);
    p.drawLine(5, 24, 27, 24);
    p.drawEllipse(QPointF(16, 27), 2, 2);
    return QIcon(pm);
}

// Makes one table cell. With `head` set the cell is 12 px, weight 500 and muted, and the `role`
// argument is ignored; otherwise it is 13 px, weight 400 and takes the role.
StyledText *cell(const QString &text, QWidget *parent, int width, SemRole role = &Sem::text, bool head = false)
{
    auto *t = new StyledText(text, parent);
    t->size(head ? 12 : 13).weight(head ? 500 : 400).role(head ? &Sem::muted : role);
    // The header and the rows are separate layouts that know nothing of each other, so equal fixed
    // widths are what keep their columns in line.
    t->setFixedWidth(width);
    return t;
}

QWidget *tableRow(const QList<QWidget *> &cells)
{
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    for (QWidget *c : cells)
        l->addWidget(c);
    // The stretch takes the spare width, so the cells stay together at the left instead of
    // spreading out.
    l->addStretch(1);
    return w;
}

// The widths 150, 190 and 120 must match those of the header cells in buildPage, or the titles
// drift away from their columns.
QWidget *hostRow(const QString &name, const QString &address, ServerGrade grade, const QString &state)
{
    auto *w = new QWidget;
    auto *bar = new GradeBar(grade, 14);
    auto *n = cell(name, w, 150);
    auto *a = cell(address, w, 190, &Sem::textSub);
    a->mono();
    auto *s = cell(state, w, 120, &Sem::muted);
    // The cells were created with `w` as parent, but adding them to this row's layout moves them
    // into the inner widget. `w` then holds just that one child.
    auto *inner = tableRow({bar, n, a, s});
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(inner);
    return w;
}

// A page built only from the kit: header, buttons, a panel with a table, notes.
QWidget *buildPage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    // 1100 is the window width that the test uses, so the padding fits the size at which the page
    // is rendered.
    column->setContentsMargins(pagePadding(1100));
    column->setSpacing(20);

    auto *tabs = new QWidget;
    auto *tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(0, 0, 0, 10);
    tabRow->setSpacing(18);
    // The setters return a reference to the same widget, and the leading & applies to the whole
    // chain, turning that reference back into the pointer that addWidget needs.
    tabRow->addWidget(&(new StyledText(QStringLiteral("호스트")))->size(13).weight(600));
    tabRow->addWidget(&(new StyledText(QStringLiteral("키")))->size(13).role(&Sem::muted));
    tabRow->addWidget(&(new StyledText(QStringLiteral("서버 지문")))->size(13).role(&Sem::muted));
    tabRow->addStretch(1);
    column->addWidget(new PageHeader(QStringLiteral("호스트"),
        QStringLiteral("서버 · 키 · 지문을 한곳에서 다뤄요. 저장한 것은 보관함에 암호화돼 다른 맥에도 따라가요."),
                       tabs));

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // The empty callback matters: a TermButton without one is disabled and drawn at half opacity.
    // "내보내기" below gets no options at all and so shows that dimmed look beside the active ones.
    buttons->addWidget(
        new TermButton(QStringLiteral("호스트 더하기"), {.onPressed = [] {}, .primary = true, .icon = plusIcon()}));
    buttons->addWidget(new TermButton(QStringLiteral("가져오기"), {.onPressed = [] {}}));
    buttons->addWidget(new TermButton(QStringLiteral("지우기"), {.onPressed = [] {}, .kind = TermButtonKind::danger}));
    buttons->addWidget(
        new TermButton(QStringLiteral("모두 지우기"), {.onPressed = [] {}, .kind = TermButtonKind::dangerFilled}));
    buttons->addWidget(new TermButton(QStringLiteral("확인 중"), {.onPressed = [] {}, .busy = true}));
    buttons->addWidget(new TermButton(QStringLiteral("내보내기"), {}));
    buttons->addWidget(new TermButton(QStringLiteral("작게"), {.onPressed = [] {}, .small = true}));
    buttons->addStretch(1);
    auto *bell = new KestrowIconButton(
        bellIcon(), QStringLiteral("알림"), [] {}, false, 36, 17);
    buttons->addWidget(bell);
    buttons->addSpacing(6);
    buttons->addWidget(new KestrowIconButton(
        plusIcon(), QStringLiteral("새 탭"), [] {}, true, 36, 17));
    buttons->addSpacing(6);
    buttons->addWidget(new StopButton(QStringLiteral("즉시 멈춤"), [] {}));
    buttons->addSpacing(6);
    buttons->addWidget(new Avatar(QStringLiteral("한지민")));
    column->addLayout(buttons);

    auto *panelBody = new QWidget;
    auto *panelColumn = new QVBoxLayout(panelBody);
    panelColumn->setContentsMargins(0, 0, 0, 0);
    panelColumn->setSpacing(14);
    panelColumn->addWidget(new PanelTitle(
        QStringLiteral("저장한 호스트"), QStringLiteral("등급 · 주소 · 상태를 한눈에"), new Kbd(QStringLiteral("⌘K"))));
    auto *head = new QWidget;
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->setSpacing(12);
    // Leaves room for the grade bar that opens each host row, 3 for the bar and 12 for the gap
    // after it, so that the first title starts where the host names start.
    headRow->addSpacing(3 + 12);
    headRow->addWidget(cell(QStringLiteral("이름"), head, 150, &Sem::muted, true));
    headRow->addWidget(cell(QStringLiteral("주소"), head, 190, &Sem::muted, true));
    headRow->addWidget(cell(QStringLiteral("상태"), head, 120, &Sem::muted, true));
    headRow->addStretch(1);
    panelColumn->addWidget(new KestrowTable(
        head, {hostRow(QStringLiteral("api-prod-1"), QStringLiteral("10.0.4.12:22"), ServerGrade::production, QStringLiteral("연결됨")),
                  hostRow(QStringLiteral("staging-web"), QStringLiteral("10.0.8.3:2222"), ServerGrade::staging, QStringLiteral("쉬는 중")),
                      hostRow(QStringLiteral("dev-box"), QStringLiteral("192.168.0.20:22"), ServerGrade::development,
                                                                        QStringLiteral("처음 봐요"))}));
    column->addWidget(new Panel(panelBody, QMargins(20, 18, 20, 20)));

    auto *dashed = new DashedBox(
        &(new StyledText(QStringLiteral("+ 그룹 만들기")))->size(13).role(&Sem::muted), [] {}, 72);
    column->addWidget(dashed);

    column->addWidget(
        new PageNotes({QStringLiteral("지문이 바뀐 서버는 접속이 막혀요."),
                                      QStringLiteral("서버를 다시 설치한 것이 확실하면 그 줄을 지운 뒤 다시 접속해 새 지문을 확인하세요. 긴 도움말은 여러 줄로 이어져요.")},
                       QStringLiteral("도움말"), false));
    column->addWidget(
        new PageNotes({QStringLiteral("안에 들인 도움말은 옅은 바탕 위에 놓여요.")}, QStringLiteral("도움말"), true));
    // Takes up the height left over, so the parts keep their natural size at the top of the page.
    column->addStretch(1);
    bell->setBadge(3);
    return page;
}

class Snapshots : public ::testing::TestWithParam<Brightness>
{};

// Runs once per look. The page is saved and sampled before the dialog is pushed, because from then
// on the barrier darkens the page colours.
TEST_P(Snapshots, PageAndDialog)
{
    const Brightness brightness = GetParam();
    // The look becomes part of the file name; without it the second run would overwrite the
    // pictures of the first.
    const QString look = brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
    // The expected colours must come from the same look as the host, since the pixel checks
    // compare against them exactly.
    const Sem &sem = brightness == Brightness::dark ? Sem::dark() : Sem::light();
    test::ThemedHost host(brightness, {1100, 900});
    auto *column = new QVBoxLayout(&host.window);
    // With no margins here the page starts at the window's corner, so pixel (5, 5) falls in the
    // page's own padding and shows bare background.
    column->setContentsMargins(0, 0, 0, 0);
    QWidget *page = buildPage(&host.window);
    column->addWidget(page);
    host.show();

    const QString pagePath = test::saveSnapshot(&host.window, QStringLiteral("kit-page-") + look, {1100, 900});
    EXPECT_TRUE(QFileInfo::exists(pagePath));
    const QImage pageImage = test::renderWidget(&host.window, {1100, 900});
    // The page background and a panel's surface.
    EXPECT_EQ(pageImage.pixelColor(5, 5).rgb(), sem.bg.rgb());
    auto *panel = page->findChild<Panel *>();
    ASSERT_TRUE(panel);
    // 8 px in from the left edge lies within the panel's left margin of 20, so the sample hits the
    // surface and not a table cell. mapTo turns the point into window coordinates, which are those
    // of the image.
    const QPoint inPanel = panel->mapTo(&host.window, QPoint(8, panel->height() / 2));
    EXPECT_EQ(pageImage.pixelColor(inPanel).rgb(), sem.surface.rgb());

    auto *cancel = new TermButton(QStringLiteral("취소"));
    auto *remove = new TermButton(QStringLiteral("지우기"), {.kind = TermButtonKind::danger});
    // The callbacks capture the button's own pointer, so they can be set only once the button
    // exists. Passed in the constructor's options, they would copy the pointer before it had a
    // value.
    cancel->setOnPressed([cancel] { DialogRoute::pop(cancel, false); });
    remove->setOnPressed([remove] { DialogRoute::pop(remove, true); });
    auto *field = new QWidget;
    auto *fieldColumn = new QVBoxLayout(field);
    fieldColumn->setContentsMargins(0, 0, 0, 0);
    fieldColumn->addWidget(&(new StyledText(QStringLiteral("SHA256:q3Rl8pN0uZ1m1q+Hc3rZJt0b0QF0kXrQ6o1W1S2pD4E")))
                                 ->size(12)
                                 .mono()
                                 .color(sem.termFg()));
    DialogRoute *route = DialogRoute::push(
        page,
        new TermDialog(QStringLiteral("api-prod-1 을(를) 지울까요?"),
            {.body = QStringLiteral("지우면 이 호스트로 접속할 수 없어요. 저장된 비밀번호와 작업 기록의 연결도 끊겨요."),
                 .actions = {cancel, remove}, .leading = new GradeBar(ServerGrade::production, 18), .content = field}),
                       true);
    // Lets pending layout and paint events run, so that the dialog has its final geometry before
    // it is rendered and measured.
    test::drainEvents();
    const QString dialogPath = test::saveSnapshot(&host.window, QStringLiteral("kit-dialog-") + look, {1100, 900});
    EXPECT_TRUE(QFileInfo::exists(dialogPath));
    const QImage dialogImage = test::renderWidget(&host.window, {1100, 900});
    // Barrier over the page background; the card's surface inside the dialog.
    QColor expectedBarrier = sem.bg;
    // Black at 35% leaves 65% of each background channel: a channel of 255 becomes about 166. The
    // check below allows a difference of 2 because blending may round differently from this
    // calculation.
    expectedBarrier.setRgbF(sem.bg.redF() * 0.65f, sem.bg.greenF() * 0.65f, sem.bg.blueF() * 0.65f);
    EXPECT_NEAR(dialogImage.pixelColor(3, 3).red(), expectedBarrier.red(), 2);
    const QRect card = route->dialog()->geometry();
    // The geometry is relative to the card's parent, so using it directly on the window image
    // relies on that parent starting at the window's top-left corner. The point is 10 px inside
    // the left edge, at half height, to stay clear of the border and the text.
    EXPECT_EQ(dialogImage.pixelColor(card.left() + 10, card.top() + card.height() / 2).rgb(), sem.surface.rgb());
    route->close();
}

INSTANTIATE_TEST_SUITE_P(Looks, Snapshots, ::testing::Values(Brightness::light, Brightness::dark),
                         [](const auto &info) {
                             // The returned text becomes the end of the test name, as in
                             // Looks/Snapshots.PageAndDialog/Dark, in place of a bare index. Names
                             // must be unique within the suite and may hold only letters, digits
                             // and underscores.
                             return info.param == Brightness::dark ? std::string("Dark") : std::string("Light");
                         });

} // namespace
} // namespace vt
