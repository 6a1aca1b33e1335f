// Renders a sheet of the kit's form, selection and marking controls in their states, in both
// looks, under the build folder ("snapshots/kit-controls-<look>.png") for a person to look at.
#include "kit_fixture.h"
#include "support/async.h"
#include "support/snapshot.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/grade_badge.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/tag_chip.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_check.h"
#include "ui/kit/term_check_line.h"
#include "ui/kit/term_field_picker.h"
#include "ui/kit/term_field_stepper.h"
#include "ui/kit/term_label.h"
#include "ui/kit/term_note.h"
#include "ui/kit/term_segmented.h"
#include "ui/kit/term_selection_bar.h"
#include "ui/kit/term_stepper.h"
#include "ui/kit/term_sub_tab.h"
#include "ui/kit/term_switch.h"
#include "ui/kit/term_text_input.h"

#include <QDir>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vt {
namespace {

// The setters are chained on a reference, so the address is taken again to hand back the widget.
// It has no parent until a layout adopts it.
QWidget *heading(const QString &text)
{
    return &(new StyledText(text))->size(12).weight(600).role(&Sem::faint);
}

// Stacks the label directly on the control, with no gap added by the layout. The returned widget
// owns both, so the caller only has to place that one.
QWidget *field(const QString &label, QWidget *control)
{
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(new TermLabel(label));
    l->addWidget(control);
    return w;
}

QHBoxLayout *row(const QList<QWidget *> &widgets, int spacing = 10)
{
    auto *l = new QHBoxLayout;
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    for (QWidget *w : widgets)
        l->addWidget(w, 0, Qt::AlignVCenter);
    // The stretch at the end takes up the spare width, so the widgets stay together at the left
    // instead of spreading over the column.
    l->addStretch(1);
    return l;
}

QVBoxLayout *column(QHBoxLayout *parent)
{
    auto *c = new QVBoxLayout;
    c->setSpacing(14);
    // Equal stretch factors share out the width: 1280 less 64 for the margins and 80 for the two
    // gaps leaves 1136, about 378 for each of the three columns, unless a column's contents need
    // more.
    parent->addLayout(c, 1);
    return c;
}

// What the test needs again after the sheet is built. The pointers own nothing: the widgets belong
// to the parent given to `buildSheet` and die with it. The picker is held by its base type, so the
// test need not know its value type.
struct Sheet {
    QWidget *root = nullptr;
    TermTextInput *focused = nullptr;
    TermFieldPickerBase *openPicker = nullptr;
};

// Fills three columns (forms, selection, marks) with controls in fixed states. Controls are
// created without a parent and pass to `root` through the layouts. The callbacks do nothing,
// because the sheet is only looked at. The caller still has to put `root` into a layout of its
// own.
Sheet buildSheet(QWidget *parent, const AppLocalizations &l10n)
{
    Sheet sheet;
    sheet.root = new QWidget(parent);
    auto *columns = new QHBoxLayout(sheet.root);
    columns->setContentsMargins(32, 32, 32, 32);
    columns->setSpacing(40);

    // Forms
    QVBoxLayout *forms = column(columns);
    forms->addWidget(heading(QStringLiteral("텍스트 필드")));
    forms->addWidget(
        field(QStringLiteral("호스트 이름"), new TermTextInput({.hint = QStringLiteral("예: api-prod-1")})));
    auto *address = new TermTextInput;
    address->setText(QStringLiteral("10.0.4.12"));
    forms->addWidget(field(QStringLiteral("주소"), address));
    auto *secret = new TermTextInput({.obscure = true});
    secret->setText(QStringLiteral("hunter22"));
    forms->addWidget(field(QStringLiteral("비밀번호"), secret));
    // The text uses up the limit of 5 characters and, as a port, lies above the 65535 that the
    // note below gives as the highest. The test focuses this field later and checks its border
    // colour.
    sheet.focused = new TermTextInput({.error = true, .maxLength = 5});
    sheet.focused->setText(QStringLiteral("70000"));
    auto *port = new QWidget;
    auto *portColumn = new QVBoxLayout(port);
    portColumn->setContentsMargins(0, 0, 0, 0);
    portColumn->setSpacing(8);
    portColumn->addWidget(field(QStringLiteral("포트 (고칠 것, 포커스)"), sheet.focused));
    portColumn->addWidget(new TermNote(QStringLiteral("포트는 1에서 65535 사이여야 해요."), TermNoteKind::error,
                                                      kitIcon(KitIcon::close)));
    forms->addWidget(port);
    // The error look again, on a field that is not given focus, so that both states can be
    // compared in one picture.
    auto *errorIdle = new TermTextInput({.error = true});
    errorIdle->setText(QStringLiteral("dev box"));
    forms->addWidget(field(QStringLiteral("이름 (고칠 것)"), errorIdle));

    forms->addSpacing(6);
    forms->addWidget(heading(QStringLiteral("스테퍼")));
    const QStringList steps{QStringLiteral("계정"), QStringLiteral("권한"), QStringLiteral("확인")};
    forms->addLayout(row({new TermStepper(steps, 1)}));
    // The list has the indexes 0 to 2, so -1 points at no step, unlike the 1 in the row above.
    forms->addLayout(row({new TermStepper(steps, -1)}));
    // Whole numbers come out without decimals: 30 gives "30분".
    const auto minutesText = [](double v) -> QString { return QString::number(v) + QStringLiteral("분"); };
    auto *minutes = new TermFieldStepper(30, {.minimum = 5, .maximum = 120, .step = 5, .textOf = minutesText,
                                              .onChanged = [](double) {}, .minusTip = l10n.stepperLess(),
                                              .plusTip = l10n.stepperMore()});
    // Starts on its minimum, whereas the one before, at 30, has room both ways between 5 and 120.
    auto *bound = new TermFieldStepper(5, {.minimum = 5, .maximum = 120, .step = 5, .textOf = minutesText,
                                           .onChanged = [](double) {}, .minusTip = l10n.stepperLess(),
                                           .plusTip = l10n.stepperMore()});
    // Default options: no callback, no text function and no tips.
    auto *inert = new TermFieldStepper(120, {});
    // Three widths of 120 and two gaps of 10 make 380, so this row sets the least width of the
    // forms column.
    for (auto *s : {minutes, bound, inert})
        s->setFixedWidth(120);
    forms->addLayout(row({minutes, bound, inert}));

    forms->addStretch(1);

    // Selection
    QVBoxLayout *selection = column(columns);
    selection->addWidget(heading(QStringLiteral("세그먼트")));
    using Seg = TermSegmented<int>;
    const QList<Seg::Option> looks{{0, QStringLiteral("시스템")},
                                    {1, QStringLiteral("밝게")}, {2, QStringLiteral("어둡게")}};
    selection->addLayout(row({new Seg(1, looks, [](const int &) {})}));
    // The second control's value 9 matches none of the options 0 to 2, which shows the control
    // with nothing to select.
    selection->addLayout(row({new Seg(
                                  2, looks, [](const int &) {}, true),
                              new Seg(
                                  9, looks, [](const int &) {}, true)}));
    selection->addSpacing(6);
    selection->addWidget(heading(QStringLiteral("스위치 · 체크")));
    selection->addLayout(row({new TermSwitch(
        true, [](bool) {}, QStringLiteral("자동 잠금")),
        new TermSwitch(
            false, [](bool) {}, QStringLiteral("알림 받기"))},
                              24));
    // The third check gets `std::nullopt`, the value that is neither on nor off.
    selection->addLayout(row({new TermCheck(false, [](bool) {}), new TermCheck(true, [](bool) {}),
                              new TermCheck(
                                  std::nullopt, [](bool) {}, true)},
                             14));
    selection->addLayout(row({new TermCheckLine(true, QStringLiteral("키로 접속"), [](bool) {}),
                                                new TermCheckLine(false, QStringLiteral("에이전트 허용"), [](bool) {})},
                              20));
    selection->addSpacing(6);
    selection->addWidget(heading(QStringLiteral("하위 탭")));
    auto *tabs = new QWidget;
    auto *tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->setSpacing(4);
    // The last argument is 12 here, 0 for the next tab and left out for the third, so the three
    // cases stand side by side.
    tabRow->addWidget(new TermSubTab(
        QStringLiteral("호스트"), true, [] {}, 12));
    tabRow->addWidget(new TermSubTab(
        QStringLiteral("키"), false, [] {}, 0));
    tabRow->addWidget(new TermSubTab(QStringLiteral("서버 지문"), false, [] {}));
    tabRow->addStretch(1);
    selection->addWidget(tabs);
    selection->addSpacing(6);
    selection->addWidget(heading(QStringLiteral("선택 막대")));
    selection->addWidget(new TermSelectionBar(
        l10n.hostSelected(3), [] {}, [] {}));
    selection->addSpacing(6);
    selection->addWidget(heading(QStringLiteral("알림")));
    selection->addWidget(
        new TermNote(QStringLiteral("이 맥의 등급은 개발이에요. AI 는 확인 없이 명령을 실행할 수 있어요."),
                                    TermNoteKind::info, kitIcon(KitIcon::help)));
    // Has no icon on purpose: its text says that a warning without one starts at the inner edge of
    // the box, and the picture should show just that.
    selection->addWidget(new TermNote(QStringLiteral("아이콘이 없는 경고는 글자가 상자 안쪽 가장자리에서 시작해요."),
                                                     TermNoteKind::warn));
    selection->addStretch(1);

    // Marks
    QVBoxLayout *marks = column(columns);
    marks->addWidget(heading(QStringLiteral("고르기 필드")));
    const QList<QString> regions{QStringLiteral("서울 (ap-northeast-2)"), QStringLiteral("도쿄 (ap-northeast-1)"), QStringLiteral("버지니아 (us-east-1)")};
    // The options are plain strings that serve as their own display text, so the function returns
    // its input.
    auto same = [](const QString &s) { return s; };
    auto *picker = new TermFieldPicker<QString>(
        regions[0], regions, [](const QString &) {}, same);
    // The value is not among `regions`: the field has to show a choice that its own list does not
    // offer.
    auto *outside = new TermFieldPicker<QString>(
        QStringLiteral("프랑크푸르트 (eu-central-1)"), regions, [](const QString &) {}, same);
    sheet.openPicker = picker;
    auto *pickers = new QHBoxLayout;
    pickers->setSpacing(10);
    pickers->addWidget(field(QStringLiteral("지역"), picker));
    pickers->addWidget(field(QStringLiteral("목록 밖의 값"), outside));
    marks->addLayout(pickers);
    // Room for the open menu, which hangs below the field.
    marks->addSpacing(118);
    marks->addSpacing(6);
    marks->addWidget(heading(QStringLiteral("서버 등급")));
    marks->addLayout(row({new GradeBadge(ServerGrade::production), new GradeBadge(ServerGrade::staging),
                          new GradeBadge(ServerGrade::development)},
                         8));
    for (auto [grade, name] : {std::pair{ServerGrade::production, QStringLiteral("api-prod-1")},
                                         std::pair{ServerGrade::staging, QStringLiteral("staging-web")},
                                                   std::pair{ServerGrade::development, QStringLiteral("dev-box")}}) {
        marks->addLayout(row({new GradeBadge(grade, true), &(new StyledText(name))->size(13)}, 8));
    }
    marks->addSpacing(6);
    marks->addWidget(heading(QStringLiteral("태그")));
    // The chips differ in one thing each: plain, active, with a remove callback, with a tap
    // callback, and with an empty text.
    marks->addLayout(row({new TagChip(QStringLiteral("web")),
                                      new TagChip(QStringLiteral("db"), {.active = true}),
                                                  new TagChip(QStringLiteral("seoul"), {.onRemove = [] {}}),
                                                              new TagChip(QStringLiteral("batch"), {.onTap = [] {}}),
                                                                          new TagChip(QString())},
                                                  6));
    marks->addSpacing(6);
    marks->addWidget(heading(QStringLiteral("빈 목록")));
    auto *empty = new EmptyState(
        kitIcon(KitIcon::plus),
        QStringLiteral("저장한 호스트가 없어요"),
            QStringLiteral("호스트를 더하면 여기에서 바로 접속할 수 있어요. 키와 비밀번호는 보관함에 암호화돼요."),
                new TermButton(QStringLiteral("호스트 더하기"),
                                              {.onPressed = [] {}, .primary = true, .icon = kitIcon(KitIcon::plus)}));
    marks->addWidget(empty);
    marks->addSpacing(20);
    // Built without the action button that the empty state above has, so both forms are on the
    // sheet.
    marks->addWidget(
        new EmptyState(kitIcon(KitIcon::check), QStringLiteral("확인할 것이 없어요"),
                                                               QStringLiteral("행동이 없는 빈 목록은 안내로 끝나요.")));
    marks->addStretch(1);
    return sheet;
}

class ControlsSheet : public ::testing::TestWithParam<Brightness>
{};

// Saves one picture per look and then checks two of its pixels. The window and the open menu are
// rendered separately and combined, since the focused field and the open menu cannot be had at the
// same time.
TEST_P(ControlsSheet, RendersEveryControl)
{
    const Brightness brightness = GetParam();
    const QString look = brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
    const Sem &sem = brightness == Brightness::dark ? Sem::dark() : Sem::light();
    const QSize size(1280, 940);
    test::ThemedHost host(brightness, size);
    auto *layout = new QVBoxLayout(&host.window);
    layout->setContentsMargins(0, 0, 0, 0);
    Sheet sheet = buildSheet(&host.window, host.catalogue);
    layout->addWidget(sheet.root);
    host.show();
    // The menu is a window of its own and takes focus while open: render it first, then the sheet
    // with the focused field, and draw the menu where it opened.
    sheet.openPicker->openMenu();
    // Fatal, because the lines below dereference the menu.
    ASSERT_TRUE(sheet.openPicker->menu());
    TermPickerMenu *menu = sheet.openPicker->menu();
    // Passing the menu's current size keeps `renderWidget` from resizing it to its size hint. The
    // image and the card's position are both taken before the menu closes.
    const QImage menuImage = test::renderWidget(menu, menu->size());
    // Where it opens on a screen with room below the field (the offscreen screen is small).
    const QPoint menuPos =
        sheet.openPicker->mapTo(&host.window, QPoint(0, sheet.openPicker->height() + 4)) - menu->card().topLeft();
    menu->close();
    sheet.focused->setFocus(Qt::OtherFocusReason);
    // Lets the events of the closing menu and the focus change run before the window is rendered.
    test::drainEvents();
    QImage image = test::renderWidget(&host.window, size);
    {
        QPainter p(&image);
        // `menuPos` has the card's offset inside the menu taken off. With a card at (10, 10), the
        // image starts 10 pixels further left and up, so the card's corner lands at the field's
        // left edge, 4 pixels below it.
        p.drawImage(menuPos, menuImage);
    }
    // `saveSnapshot` would render the window again without the menu, so the combined image is
    // saved directly, in the same folder.
    const QString path = QDir(test::snapshotDir()).filePath(QStringLiteral("kit-controls-%1.png").arg(look));
    // Written before the colours are checked, so a wrong colour still leaves the picture to look
    // at.
    ASSERT_TRUE(image.save(path));
    // The point (5, 5) lies inside the sheet's margin of 32, where no control covers the
    // background.
    EXPECT_EQ(image.pixelColor(5, 5).rgb(), sem.bg.rgb());
    // The focused field in the error look: `danger` border.
    const QPoint top = sheet.focused->mapTo(&host.window, QPoint(sheet.focused->width() / 2, 0));
    // Reads the topmost pixel row at half the field's width, away from the corners. Widget
    // coordinates serve as image pixels here, which holds at a device pixel ratio of 1.
    EXPECT_EQ(image.pixelColor(top).rgb(), sem.danger.rgb());
}

INSTANTIATE_TEST_SUITE_P(Looks, ControlsSheet, ::testing::Values(Brightness::light, Brightness::dark),
                         [](const auto &info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must differ. The tests end in "/Light" and "/Dark".
                             return info.param == Brightness::dark ? std::string("Dark") : std::string("Light");
                         });

} // namespace
} // namespace vt
