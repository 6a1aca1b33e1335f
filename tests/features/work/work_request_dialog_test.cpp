// The person's side of the work board: the request and more-time cards of the AI panel, the
// active list and the work request dialog, over a real board on the fake clock. Local time is
// pinned to UTC so clock times read the same everywhere.
#include "features/work/work_request_dialog.h"

#include "app/agents/work_board.h"
#include "app/core/services.h"
#include "app/shell/shell_state.h"
#include "features/shell/ai_panel.h"
#include "features/shell/shell_context.h"
#include "features/shell/waiting_cards.h"
#include "features/work/work_hosts.h"
#include "support/async.h"
#include "support/fake_clock.h"
#include "support/pinned_zone.h"
#include "support/snapshot.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_segmented.h"
#include "ui/kit/term_text_input.h"
#include "ui/kit_fixture.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLineEdit>

#include <ctime>

#include <gtest/gtest.h>

namespace vt::work_request_dialog_test {
namespace {

using namespace std::chrono_literals;

QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The start of the fake clock. Times shown in the tests follow from it: work approved for 45
// minutes at once reads 09:00 ~ 09:45.
Instant nineOClock()
{
    return Instant::fromMillis(QDateTime(QDate(2026, 12, 15), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch());
}

// Labels of the buttons a person could see. isVisibleTo(in) asks whether a button would show if
// `in` were shown, so the window need not be on screen. The tests compare whole lists, which
// checks the order and the absence of other buttons too.
QStringList labelsOf(const QWidget *in)
{
    QStringList out;
    for (const TermButton *b : in->findChildren<TermButton *>()) {
        if (b->isVisibleTo(in))
            out << b->label();
    }
    return out;
}

// Takes every text, hidden ones included. A contains() on the result matches whole strings, not
// parts of them.
QStringList textsOf(const QWidget *in)
{
    QStringList out;
    for (const StyledText *t : in->findChildren<StyledText *>())
        out << t->text();
    return out;
}

// Skips hidden buttons of the same name and gives the first that would show, or null when there is
// none.
TermButton *button(const QWidget *in, const char *name)
{
    for (TermButton *b : in->findChildren<TermButton *>(QString::fromLatin1(name))) {
        if (b->isVisibleTo(in))
            return b;
    }
    return nullptr;
}

// A window with a real board behind it. Members are built in the order they are declared and
// destroyed in reverse: the board needs the clock, and the services point at the board without
// owning it, so both must come before what uses them.
struct Desk : test::ThemedHost {
    explicit Desk(Brightness brightness = Brightness::light)
        : ThemedHost(brightness, {1000, 760})
    {
        services.provide<WorkBoard>(QStringLiteral("WorkBoard"), &board, ProvisionForm::changeNotifying, true);
    }
    // Returns the board's own record, not a copy, so tests see later decisions through the same
    // reference. The request has two steps, which the card and the dialog both show.
    const WorkRequest &ask(int minutes, QStringList hosts = {QStringLiteral("local")})
    {
        return board.submit(QStringLiteral("ai-1"), QStringLiteral("Claude"), hosts, minutes,
                                                                   s("배포 스크립트의 경로 오류 고치기"),
                                                                   s("git revert 로 되돌려요"),
                                                                   {s("스크립트 고치기"), s("스테이징에 올려 보기")},
                                                                   QStringLiteral("/Users/me/site"));
    }
    // The dialog is handed to the window's route. The returned pointer is only for looking at it
    // and is no longer valid once the dialog has closed.
    WorkRequestDialog *open(const QString &id)
    {
        auto *dialog = new WorkRequestDialog(board, services, catalogue, id);
        DialogRoute::push(&window, dialog);
        test::drainEvents();
        return dialog;
    }

    test::PinnedZone utc{"UTC"}; // the dialog shows local times
    test::FakeClock clock{nineOClock()};
    WorkBoard board{clock, [] { return 30; }};
    Services services;
    ShellContext context{services, catalogue, {}};
};

TEST(WorkHosts, ThisMachineIsStagingAndAGoneHostIsProductionByItsId)
{
    // No host is provided to the services, so "h-gone" cannot be found. It falls back to the
    // production grade with its id as the name.
    Desk h;
    const WorkRequest &r = h.ask(30, {QStringLiteral("local"), QStringLiteral("h-gone")});
    EXPECT_EQ(workHosts(h.services, h.catalogue, r),
              (std::vector<WorkHost>{{ServerGrade::staging, s("이 기기")},
                                     {ServerGrade::production, QStringLiteral("h-gone")}}));
    // The desk above is still alive and keeps the zone at UTC, so this reads 09:05 on any machine.
    // Hours and minutes are both padded to two digits.
    EXPECT_EQ(workClock(Instant::fromMillis(QDateTime(QDate(2026, 1, 2), QTime(9, 5), Qt::UTC).toMSecsSinceEpoch())),
              QStringLiteral("09:05"));
}

// Follows one request through both kinds of card. A card goes once its question is answered, and
// the answer is read from the board's record.
TEST(WorkCards, RequestAndMoreTimeCardsDecideThroughTheBoard)
{
    Desk h;
    h.show();
    auto *cards = new WaitingCards(h.context, &h.window);
    cards->resize(340, 600);
    const WorkRequest &r = h.ask(45);
    test::drainEvents();
    ASSERT_EQ(cards->cardCount(), 1);
    EXPECT_TRUE(textsOf(cards).contains(s("작업 신청 · Claude")));
    EXPECT_TRUE(textsOf(cards).contains(s("단계 2 · 45분")));
    EXPECT_EQ(labelsOf(cards), QStringList({s("확인"), s("자세히"), s("거절")}));

    // "거절" only opens the dialog, where a reason can be written.
    button(cards, "workReject")->click();
    test::drainEvents();
    auto *dialog = h.window.findChild<WorkRequestDialog *>();
    ASSERT_TRUE(dialog);
    // Opening the dialog decides nothing: the request is still pending, so the card can approve it
    // after the dialog is closed.
    EXPECT_EQ(r.state, WorkState::pending);
    DialogRoute::pop(dialog);
    test::drainEvents();

    button(cards, "workApprove")->click();
    EXPECT_EQ(r.state, WorkState::active);
    // Approving from the card grants the minutes that were asked for, as there is no choice of
    // time on it.
    EXPECT_EQ(r.approvedMinutes, 45);
    test::drainEvents();
    EXPECT_EQ(cards->cardCount(), 0);

    h.board.askMoreTime(r.id, 15, s("테스트가 길어요"));
    test::drainEvents();
    ASSERT_EQ(cards->cardCount(), 1);
    EXPECT_TRUE(textsOf(cards).contains(s("Claude 가 15분 더 요청해요")));
    EXPECT_TRUE(textsOf(cards).contains(s("「테스트가 길어요」")));
    EXPECT_EQ(labelsOf(cards), QStringList({s("15분 늘리기"), s("안 늘림"), s("자세히")}));
    // A copy is needed, as the record changes in place when the time is extended.
    const Instant until = *r.until;
    button(cards, "workExtend")->click();
    EXPECT_EQ(r.until, until + 15min);
    // The request for more time stays on the record with its answer. The card goes because it has
    // been answered, not because it was removed.
    EXPECT_EQ(r.moreTime->granted, true);
    test::drainEvents();
    EXPECT_EQ(cards->cardCount(), 0);
}

TEST(WorkActiveList, ShowsRunningWorkAndTakesNoSpaceWithout)
{
    Desk h;
    h.show();
    auto *list = new WorkActiveList(h.context, &h.window);
    test::drainEvents();
    EXPECT_FALSE(list->isVisible());
    const WorkRequest &r = h.ask(45);
    h.board.approve(r.id);
    test::drainEvents();
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->rowCount(), 1);
    EXPECT_TRUE(textsOf(list).contains(s("◆ Claude · 작업 모드 · 45분 남음")));
    // 45 minutes less 61 seconds leaves 43:59, which is shown as 44. Cutting off the seconds would
    // show 43.
    h.clock.advance(61s);
    test::drainEvents();
    EXPECT_TRUE(textsOf(list).contains(s("◆ Claude · 작업 모드 · 44분 남음"))) << "follows the tick";
    list->findChild<QAbstractButton *>(QStringLiteral("workActiveRow"))->click();
    test::drainEvents();
    EXPECT_TRUE(h.window.findChild<WorkRequestDialog *>()) << "a row opens its request";
    h.board.end(r.id);
    test::drainEvents();
    EXPECT_FALSE(list->isVisible());
}

// The dialog lets the person grant another length than the one asked for. One request is approved
// after changing the choice and changing it back, a second is rejected with a reason.
TEST(WorkRequestDialog, OffersTheAskedMinutesAmongTheStandardChoices)
{
    // The standard choices are 10, 20, 30, 60 and 120. An asked length is put in at its sorted
    // place, 45 between 30 and 60 and 5 at the front, and 30 is not listed twice.
    const struct {
        int asked;
        QList<int> choices;
    } cases[] = {{45, {10, 20, 30, 45, 60, 120}}, {30, {10, 20, 30, 60, 120}}, {5, {5, 10, 20, 30, 60, 120}}};
    for (const auto &c : cases)
        EXPECT_EQ(WorkRequestDialog::minuteChoices(c.asked), c.choices) << c.asked;

    Desk h;
    h.show();
    const WorkRequest &r = h.ask(45);
    WorkRequestDialog *dialog = h.open(r.id);
    EXPECT_EQ(dialog->titleText()->text(), s("작업 신청 · ◆ Claude"));
    EXPECT_EQ(dialog->stateChip()->text(), s("확인 대기"));
    auto *choice = dialog->findChild<TermSegmentedBase *>(QStringLiteral("workMinutesChoice"));
    ASSERT_TRUE(choice);
    ASSERT_EQ(choice->count(), 6);
    // Index 3 is the asked 45 in the sorted list. It is marked as the requested one and chosen
    // from the start.
    EXPECT_EQ(choice->segment(3)->label(), s("45분 (신청)"));
    EXPECT_TRUE(choice->segment(3)->isChecked());
    EXPECT_EQ(labelsOf(dialog->actionRow()), QStringList({s("거절"), s("45분 동안 확인")}));
    // The steps are numbered from 1 and joined by line feeds into a single text, so they are
    // matched as one string.
    EXPECT_TRUE(textsOf(dialog).contains(s("1. 스크립트 고치기\n2. 스테이징에 올려 보기")));
    EXPECT_TRUE(textsOf(dialog).contains(QStringLiteral("/Users/me/site")));

    dialog->pick(20);
    test::drainEvents();
    // The button names the time it will grant, so it has to change with each pick.
    EXPECT_EQ(labelsOf(dialog->actionRow()), QStringList({s("거절"), s("20분 동안 확인")}));
    dialog->pick(45);
    test::drainEvents();
    button(dialog, "workDialogApprove")->click();
    // Closing takes more than one round of events, and the dialog must be gone before the search
    // below.
    test::settleEvents(3);
    EXPECT_EQ(r.approvedMinutes, 45);
    EXPECT_FALSE(h.window.findChild<WorkRequestDialog *>()) << "approving closes the dialog";

    // Rejecting sends the field's text, which the board trims.
    const WorkRequest &other = h.ask(30);
    dialog = h.open(other.id);
    dialog->reasonField()->findChild<QLineEdit *>()->setText(s("  범위가 넓어요 "));
    button(dialog, "workDialogReject")->click();
    test::drainEvents();
    EXPECT_EQ(other.state, WorkState::rejected);
    EXPECT_EQ(other.rejectReason, s("범위가 넓어요"));
}

// The dialog stays open while the board changes under it. Its state, times and buttons have to
// follow each change without being opened again.
TEST(WorkRequestDialog, FollowsTheBoardWhileOpen)
{
    Desk h;
    h.show();
    const WorkRequest &r = h.ask(45);
    h.board.approve(r.id);
    WorkRequestDialog *dialog = h.open(r.id);
    EXPECT_EQ(dialog->stateChip()->text(), s("작업 모드 · 45분 남음"));
    EXPECT_TRUE(textsOf(dialog).contains(s("09:00 ~ 09:45 · 45분 남음")));
    EXPECT_EQ(labelsOf(dialog->actionRow()), QStringList({s("10분 늘리기"), s("지금 끝내기")}));

    h.board.askMoreTime(r.id, 15, s("테스트가 길어요"));
    test::drainEvents();
    EXPECT_TRUE(textsOf(dialog).contains(s("15분 더 요청 — 테스트가 길어요")));
    EXPECT_EQ(labelsOf(dialog->actionRow()), QStringList({s("안 늘림"), s("15분 늘리기"), s("지금 끝내기")}));
    // While an extension is being asked for, granting it is the main action of the row.
    EXPECT_EQ(button(dialog, "workDialogExtend")->resolvedKind(), TermButtonKind::primary);
    button(dialog, "workDialogExtend")->click();
    test::drainEvents();
    // The clock has not moved, so 45 minutes plus the 15 granted leave 60, and the end goes from
    // 09:45 to 10:00.
    EXPECT_TRUE(textsOf(dialog).contains(s("09:00 ~ 10:00 · 60분 남음"))) << "the new end at once";
    // With the question answered, the row returns to the general 10 minute extension, and the
    // refusing button goes.
    EXPECT_EQ(labelsOf(dialog->actionRow()), QStringList({s("10분 늘리기"), s("지금 끝내기")}));

    h.board.endAll();
    test::drainEvents();
    EXPECT_EQ(dialog->stateChip()->text(), s("끝남"));
    // The 15 minutes added later are not part of this figure, which stays at the 45 first
    // approved.
    EXPECT_TRUE(textsOf(dialog).contains(s("45분"))) << "the granted minutes";
    EXPECT_EQ(labelsOf(dialog->actionRow()), QStringList{s("닫기")});
}

// Takes pictures of the panel and the dialog in both looks. The checks only make sure the files
// exist; how they look is for a person to judge.
TEST(WorkSnapshots, PanelCardsAndDialogInBothLooks)
{
    for (Brightness look : {Brightness::light, Brightness::dark}) {
        const QString name = look == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
        {
            Desk h(look);
            h.show();
            // One request left pending and one running with a question for more time fill the
            // panel with both kinds of card and a running row.
            h.ask(45, {QStringLiteral("local"), QStringLiteral("h-gone")});
            const WorkRequest &running = h.ask(20);
            h.board.approve(running.id);
            h.board.askMoreTime(running.id, 15, s("테스트가 생각보다 길어요"));
            installAppTermTheme(look); // as the root view does before it builds the panel
            ShellState state;          // the frame's summary, as start-up keeps it
            state.setWork(1, 20, 2);
            state.setConnectedAi({QStringLiteral("Claude")});
            h.services.provide<ShellState>(QStringLiteral("ShellState"), &state, ProvisionForm::changeNotifying, true);
            auto *panel = new AiPanel(h.context, &h.window);
            panel->resize(360, 760);
            panel->show();
            test::drainEvents();
            const QString path = test::saveSnapshot(panel, QStringLiteral("work_ai_panel_%1").arg(name), {360, 760});
            EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        }
        // Each state gets a desk of its own, so the dialog is pictured over a board that holds a
        // single request.
        for (const bool active : {false, true}) {
            Desk h(look);
            h.show();
            const WorkRequest &r = h.ask(45, {QStringLiteral("local"), QStringLiteral("h-gone")});
            // The active picture includes an open question for more time, so the row with the
            // extend and refuse buttons is captured too.
            if (active) {
                h.board.approve(r.id);
                h.board.askMoreTime(r.id, 15, s("테스트가 생각보다 길어요"));
            }
            h.open(r.id);
            const QString path = test::saveSnapshot(
                &h.window, QStringLiteral("work_dialog_%1_%2").arg(active ? "active" : "pending", name), {1000, 760});
            EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        }
    }
}

} // namespace
} // namespace vt::work_request_dialog_test
