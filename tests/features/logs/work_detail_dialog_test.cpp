// The work detail dialog: merging a request's events with the stops and hand-overs of its time,
// the detail texts, and its four forms over a signed-in instance on the local account service.
#include "features/logs/work_detail_dialog.h"

#include "../../ui/kit_fixture.h"
#include "app/hosts/host_book.h"
#include "app/logs/output_recorder.h"
#include "app/logs/work_log_book.h"
#include "support/app_instance.h"
#include "support/pinned_zone.h"
#include "support/snapshot.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/grade_badge.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/text_link.h"

#include <QPointer>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace vt::work_detail_test {
namespace {

using namespace std::chrono_literals;

// Lets the tables below hold plain C strings, read as UTF-8 so that the Korean texts come through
// whole.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

const WorkLogActor kAgent = WorkLogActor::ai(s("c1"), s("Claude"));
// Base time for the merge test. ev() counts in seconds from here, so an event at 50 occurs at kT0
// + 50 s.
const Instant kT0 = Instant::fromMillis(1'700'000'000'000);

// Builds an event on host h1 with no request unless told otherwise.
WorkLogEvent ev(const char *id, WorkLogType type, int second, std::optional<QString> host = s("h1"),
                std::optional<QString> request = std::nullopt)
{
    WorkLogEvent e;
    e.id = s(id);
    e.type = type;
    e.occurredAt = kT0 + std::chrono::seconds(second);
    // An event that names a request is the agent's, and one without a request is a person's, as
    // with the stops and hand-overs below.
    e.actor = request ? kAgent : WorkLogActor::person();
    e.hostId = std::move(host);
    e.requestId = std::move(request);
    return e;
}

// Keeps the order of the events, so comparing ids checks the sorting as well as the choice of
// events.
QStringList idsOf(const std::vector<WorkLogEvent> &events)
{
    QStringList out;
    for (const WorkLogEvent &e : events)
        out << e.id;
    return out;
}

// The work's own events set the span, here from second 10 to second 50, and the hosts, here only
// h1. The events around it are then let in by time, kind, host and request, and the result runs
// oldest first.
TEST(WorkDetailMerge, KeepsTheStopsOfAnyHostAndTheHandOversOfItsHostsInsideItsSpan)
{
    const QString req = s("wr-1");
    WorkEvents work;
    // Newest first, as the book gives them.
    work.mine = {ev("end", WorkLogType::end, 50, s("h1"), req), ev("run", WorkLogType::aiRun, 20, s("h1"), req),
                 ev("ask", WorkLogType::request, 10, s("h1"), req)};
    work.around = {
        ev("before", WorkLogType::stop, 5),                         // before the start
        ev("stopOther", WorkLogType::stop, 15, s("h9")),            // any host: in
        ev("takeHere", WorkLogType::takeover, 25, s("h1")),         // the work's host: in
        ev("takeOther", WorkLogType::takeover, 26, s("h9")),        // another host: out
        ev("otherWork", WorkLogType::stop, 30, s("h1"), s("wr-2")), // another request's: out
        ev("run", WorkLogType::aiRun, 20, s("h1"), req),            // already mine: once
        ev("open", WorkLogType::sessionOpen, 31, s("h1")),          // another kind: out
        ev("resumeEnd", WorkLogType::resume, 50),                   // at the end: in
        ev("after", WorkLogType::giveback, 60, s("h1")),            // after the end: out
    };
    // The end event closes the span at 50, so a "now" of 100 has no effect. "end" and "resumeEnd"
    // share second 50, and the work's own event comes first.
    EXPECT_EQ(idsOf(mergeWorkEvents(work, kT0 + 100s)),
              (QStringList{s("ask"), s("stopOther"), s("run"), s("takeHere"), s("end"), s("resumeEnd")}));

    // Still running: everything up to now.
    work.mine.erase(work.mine.begin());
    // The list is newest first, so erasing its first element removed "end". The span now reaches
    // to second 100, which lets in the giveback at 60.
    EXPECT_EQ(idsOf(mergeWorkEvents(work, kT0 + 100s)),
              (QStringList{s("ask"), s("stopOther"), s("run"), s("takeHere"), s("resumeEnd"), s("after")}));
    // With now at second 22 the run at 20 is still inside, and the takeover at 25 is not.
    EXPECT_EQ(idsOf(mergeWorkEvents(work, kT0 + 22s)), (QStringList{s("ask"), s("stopOther"), s("run")}));
    EXPECT_TRUE(mergeWorkEvents(WorkEvents{work.around, {}}, kT0 + 100s).empty());
}

TEST(WorkDetailMerge, DetailTextsFollowTheEventKind)
{
    AppLocalizationsKo l10n;
    // Copies just the four fields that these cases set, so each row of the table can name only
    // what matters to it.
    const auto with = [](WorkLogType type, WorkLogActor actor, WorkLogFields f) {
        WorkLogEvent e;
        e.type = type;
        e.actor = std::move(actor);
        e.command = f.command;
        e.exitCode = f.exitCode;
        e.minutes = f.minutes;
        e.summary = f.summary;
        return e;
    };
    // One row per rule. A command is trimmed, and one of blanks alone becomes empty. Summary and
    // minutes are joined as "파드 보기 · 30분". An exit code of 2 is told, while a run without a code
    // gives no text. The flag for another machine adds a remark after the person.
    struct Case {
        WorkLogEvent event;
        bool otherMachine;
        const char *text;
        const char *command;
    } cases[] = {
        {with(WorkLogType::request, kAgent,
              {.command = s("  kubectl get pods \n"), .minutes = 30, .summary = s("파드 보기")}),
         false, "파드 보기 · 30분", "kubectl get pods"},
        {with(WorkLogType::request, kAgent, {.command = s("   ")}), false, "", ""},
        {with(WorkLogType::aiRun, kAgent, {.command = s("ls"), .exitCode = 2}), false, "종료 2", "ls"},
        {with(WorkLogType::aiRun, kAgent, {.command = s("ls")}), false, "", "ls"},
        {with(WorkLogType::command, WorkLogActor::person(), {.command = s("top")}), true, "나 (다른 기기)", "top"},
        {with(WorkLogType::approve, WorkLogActor::person(), {.minutes = 15}), false, "나 · 15분", ""},
        {with(WorkLogType::extend, kAgent, {}), false, "◆ Claude", ""},
        {with(WorkLogType::result, kAgent, {.summary = s("다 됐어요")}), false, "다 됐어요", ""},
        {with(WorkLogType::end, kAgent, {}), false, "", ""},
        {with(WorkLogType::stop, WorkLogActor::person(), {.summary = s("모두 멈춤")}), false, "나 · 모두 멈춤", ""},
    };
    for (const Case &c : cases) {
        const WorkEventDetail detail = workEventDetail(l10n, c.event, c.otherMachine);
        // The streamed text names the failing row, since all rows share this line.
        EXPECT_EQ(detail.text, s(c.text)) << c.text;
        EXPECT_EQ(detail.command, s(c.command)) << c.command;
    }
}

// Fixture with one signed-in instance and one saved host. Tests write a work into the log with
// recordWork(), then open() shows it, and the dialog's outward calls are collected in `visited`
// and `opened`.
class WorkDetailDialogTest : public test::AppInstanceTest
{
protected:
    void SetUp() override
    {
        AppInstanceTest::SetUp();
        a = std::make_unique<test::AppInstance>(service, browser, clock);
        a->signIn();
        a->createVault();
        a->waitRunning();
        Host h;
        h.id = s("h1");
        h.name = s("web-1");
        h.address = s("10.0.0.1");
        h.username = s("root");
        // The production grade differs from the staging grade expected for this machine, so the
        // badge tests can tell that it came from the saved host.
        h.grade = ServerGrade::production;
        test::await(a->hosts->saveHost(h));
    }
    void TearDown() override
    {
        // The dialog holds callbacks into this fixture and was given plain pointers into the app
        // instance, so its window goes first.
        window.reset();
        AppInstanceTest::TearDown();
    }
    // Each event gets its own second. The merge works by time, so this is what puts a stop clearly
    // inside the work or after its end.
    void record(WorkLogType type, WorkLogFields fields, WorkLogActor actor = kAgent)
    {
        clock.advance(1s);
        a->logs->record(type, std::move(actor), std::move(fields));
    }
    // Replaces the window, which ends the dialog of an earlier call, and returns once the form has
    // left `pending`. It therefore cannot serve a dialog that is meant to stay pending. Without a
    // recorder the dialog gets a null pointer in its place.
    WorkDetailDialog *open(const QString &request, Brightness look = Brightness::light, bool withRecorder = true)
    {
        window = std::make_unique<test::ThemedHost>(look, QSize(1100, 760));
        window->show();
        // The two callbacks only note where the dialog wanted to go and which session it wanted to
        // show, so no page or second dialog opens.
        WorkDetailSources sources{a->logs.get(),
                                  withRecorder ? a->recorder.get() : nullptr,
                                  a->settings.get(),
                                  a->hosts.get(),
                                  &clock,
                                  [this](const QUrl &to) { visited << to; },
                                  [this](const QString &id) { opened << id; }};
        auto *dialog = new WorkDetailDialog(sources, window->catalogue, request);
        DialogRoute::push(&window->window, dialog);
        EXPECT_TRUE(test::spinUntil([&] { return dialog->form() != WorkDetailDialog::Form::pending; }));
        test::drainEvents(3);
        return dialog;
    }
    // A work on `host` in two sessions: three runs in the first, one in the second.
    void recordWork(const QString &request, const QString &host, const QString &hostName)
    {
        const auto f = [&](std::optional<QString> command, std::optional<QString> session) {
            // A std::optional that was moved from still counts as holding a value, so the exit
            // code line can ask `command` after this one. A given command gets exit code 0, and
            // none gets no code.
            return WorkLogFields{.command = std::move(command),
                                 .exitCode = command ? std::optional<std::int64_t>(0) : std::nullopt,
                                 .hostId = host,
                                 .hostName = hostName,
                                 .requestId = request,
                                 .sessionId = std::move(session)};
        };
        WorkLogFields ask = f(s("systemctl restart api"), std::nullopt);
        // A request only asks for a command and nothing has run yet, so the exit code that f()
        // filled in is taken out again.
        ask.exitCode = std::nullopt;
        ask.minutes = 30;
        ask.summary = s("API 다시 띄우기");
        record(WorkLogType::request, ask);
        record(WorkLogType::approve, {.hostId = host, .minutes = 30, .requestId = request}, WorkLogActor::person());
        record(WorkLogType::aiRun, f(s("systemctl status api"), s("s-1")));
        // Carries no request id, so it can join this work only through its time, between the
        // request and the end.
        record(WorkLogType::stop, {.hostId = host, .summary = s("모두 멈춤")}, WorkLogActor::person());
        record(WorkLogType::aiRun, f(s("systemctl restart api"), s("s-1")));
        record(WorkLogType::aiRun, f(s("journalctl -u api -n 20"), s("s-1")));
        record(WorkLogType::aiRun, f(s("curl -s localhost:8080/health"), s("s-2")));
        record(WorkLogType::result, {.hostId = host, .requestId = request, .summary = s("다시 띄웠고 응답해요")});
        record(WorkLogType::end, {.hostId = host, .requestId = request});
        record(WorkLogType::stop, {.hostId = host}, WorkLogActor::person()); // after the end
        // The log is uploaded before a test opens the dialog on this work.
        test::await(a->logs->syncNow());
    }

    test::PinnedZone zone{"Asia/Seoul"};
    std::unique_ptr<test::ThemedHost> window;
    QList<QUrl> visited;
    QStringList opened;
};

TEST_F(WorkDetailDialogTest, AHostsWorkTellsItsStoryWithOneOutputLinkPerSessionAndTheWayToItsHost)
{
    recordWork(s("wr-a1"), s("h1"), s("web-1"));
    WorkDetailDialog *dialog = open(s("wr-a1"));
    ASSERT_EQ(dialog->form(), WorkDetailDialog::Form::detail);
    EXPECT_EQ(dialog->titleText()->text(), s("작업 · ◆ Claude · web-1"));
    EXPECT_EQ(dialog->subtitle(), s("출력 원문은 기록에 없어요 — 명령 · 종료 코드 · AI 의 한 줄 보고만."));
    ASSERT_TRUE(dialog->gradeBadge()->isVisibleTo(dialog));
    EXPECT_EQ(dialog->gradeBadge()->grade(), ServerGrade::production);
    // Ten events were recorded. The last stop comes a second after the end and falls outside the
    // span, which leaves nine.
    EXPECT_EQ(dialog->events().size(), 9u); // the stop after the end is not shown
    // The order is request, approval, first run, stop, so the stop without a request id lands at
    // index 3.
    EXPECT_EQ(dialog->events()[3].type, WorkLogType::stop);
    // Only the first run of a session carries its link. Session s-1 starts at index 2, so its runs
    // at 4 and 5 have none, and s-2 starts at index 6.
    EXPECT_EQ(dialog->outputLinks(), (QStringList{{}, {}, s("s-1"), {}, {}, {}, s("s-2"), {}, {}}));
    test::saveSnapshot(dialog, s("work_detail_light"));

    // Takes the index of an event, not of a link: event 6 is the run in s-2.
    dialog->openOutput(6);
    EXPECT_EQ(opened, QStringList{s("s-2")});
    ASSERT_TRUE(dialog->hostLink());
    EXPECT_EQ(dialog->hostLink()->text(), s("web-1 — 호스트 화면에서 보기 ›"));
    // The click may close the route and delete it while events drain. The QPointer turns null in
    // that case, and the last check accepts either a deleted or a closed route.
    QPointer<DialogRoute> route = DialogRoute::of(dialog);
    dialog->hostLink()->click();
    test::drainEvents(4);
    EXPECT_EQ(visited, QList<QUrl>{QUrl(s("/hosts?host=h1"))});
    EXPECT_TRUE(!route || route->isClosed());
}

// The id holds "&" and "=", which separate the parts of a query. Put in unescaped, "h2&tab=known"
// would read as host "h2" plus a second item "tab".
TEST_F(WorkDetailDialogTest, AHostIdGoesToTheHostsPageAsOneQueryValue)
{
    Host odd;
    odd.id = s("h2&tab=known");
    odd.name = s("db");
    odd.address = s("10.0.0.2");
    odd.username = s("root");
    test::await(a->hosts->saveHost(odd));
    recordWork(s("wr-b2"), odd.id, s("db"));
    WorkDetailDialog *dialog = open(s("wr-b2"));
    ASSERT_TRUE(dialog->hostLink());
    dialog->hostLink()->click();
    test::drainEvents(4);
    ASSERT_EQ(visited.size(), 1);
    const QUrlQuery query(visited[0]);
    // Decoding the value must give back the id exactly, and the check after it makes sure that no
    // extra item was split off.
    EXPECT_EQ(query.queryItemValue(s("host"), QUrl::FullyDecoded), odd.id);
    EXPECT_FALSE(query.hasQueryItem(s("tab")));
}

// Covers two absences in one dialog: the host id "local" gives no link to a host page, and the
// null recorder gives no output links.
TEST_F(WorkDetailDialogTest, AWorkOnThisMachineHasNoHostLinkAndWithoutARecorderNoOutputLinks)
{
    recordWork(s("wr-l1"), s("local"), s("이 기기"));
    WorkDetailDialog *dialog = open(s("wr-l1"), Brightness::dark, false);
    ASSERT_EQ(dialog->form(), WorkDetailDialog::Form::detail);
    EXPECT_FALSE(dialog->hostLink());
    EXPECT_EQ(dialog->gradeBadge()->grade(), ServerGrade::staging);
    // recordWork() gave all four runs a session id, so the empty links come from the recorder
    // being left out. The list still has one entry per event, each an empty string.
    EXPECT_TRUE(std::all_of(dialog->outputLinks().begin(), dialog->outputLinks().end(),
                            [](const QString &id) { return id.isEmpty(); }));
    test::saveSnapshot(dialog, s("work_detail_dark"));
}

// Separates a service that answers without any record from one that does not answer at all.
TEST_F(WorkDetailDialogTest, AnUnknownRequestAndAnUnreachableServiceEachHaveTheirForm)
{
    WorkDetailDialog *dialog = open(s("wr-n0ne0001"));
    EXPECT_EQ(dialog->form(), WorkDetailDialog::Form::missing);
    EXPECT_EQ(dialog->titleText()->text(), s("이 작업 기록이 없어요"));
    EXPECT_TRUE(dialog->actionRow()->isVisibleTo(dialog));
    test::saveSnapshot(dialog, s("work_detail_missing"));
    // The first dialog is closed and its events drained while the service still runs, so that only
    // the next dialog meets the stopped one.
    DialogRoute::pop(dialog);
    test::drainEvents(3);

    service.stop();
    // This test never recorded "wr-a1" either. The stopped service alone makes the form `failed`
    // and not `missing`.
    dialog = open(s("wr-a1"));
    EXPECT_EQ(dialog->form(), WorkDetailDialog::Form::failed);
    EXPECT_EQ(dialog->titleText()->text(), s("서버에 닿지 않아요"));
    test::saveSnapshot(dialog, s("work_detail_unreachable"));
}

TEST_F(WorkDetailDialogTest, WithoutABookItStaysPendingWithoutButtons)
{
    window = std::make_unique<test::ThemedHost>(Brightness::light, QSize(900, 600));
    window->show();
    // Only the clock is set, so the log pointer is null and there is nothing to load from. The
    // dialog is built by hand because open() waits for the form to leave `pending`.
    auto *dialog = new WorkDetailDialog(WorkDetailSources{.clock = &clock}, window->catalogue, s("wr-1"));
    DialogRoute::push(&window->window, dialog);
    // There is no change to wait for, so a few rounds of events give the form the chance to move
    // before it is checked.
    test::drainEvents(3);
    EXPECT_EQ(dialog->form(), WorkDetailDialog::Form::pending);
    EXPECT_EQ(dialog->titleText()->text(), s("…"));
    // Unlike the missing form above, which shows its action row, the pending one keeps it hidden.
    EXPECT_FALSE(dialog->actionRow()->isVisibleTo(dialog));
    test::saveSnapshot(dialog, s("work_detail_pending"));
}

} // namespace
} // namespace vt::work_detail_test
