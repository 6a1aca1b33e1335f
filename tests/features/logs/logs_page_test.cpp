// The logs screen over a signed-in app instance's work-log book on the local account service.
#include "features/logs/logs_page.h"

#include "../../ui/kit_fixture.h"
#include "app/agents/ai_stop.h"
#include "app/agents/work_board.h"
#include "app/core/services.h"
#include "app/hosts/host_book.h"
#include "app/logs/output_recorder.h"
#include "app/logs/work_log_book.h"
#include "app/settings/app_settings.h"
#include "features/logs/date_range_dialog.h"
#include "features/logs/session_output_dialog.h"
#include "features/logs/work_detail_dialog.h"
#include "features/shell/shell_context.h"
#include "features/shell/shell_pages.h"
#include "support/app_instance.h"
#include "support/pinned_zone.h"
#include "support/snapshot.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_field_picker.h"
#include "ui/kit/term_text_input.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QPointer>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace vt::logs_page_test {
namespace {

using namespace std::chrono_literals;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

QString param(const test::RecordedRequest &request, const char *key)
{
    return QUrlQuery(QString::fromStdString(request.rawQuery)).queryItemValue(s(key), QUrl::FullyDecoded);
}

bool hasParam(const test::RecordedRequest &request, const char *key)
{
    return QUrlQuery(QString::fromStdString(request.rawQuery)).hasQueryItem(s(key));
}

class LogsPageTest : public test::AppInstanceTest
{
protected:
    void SetUp() override
    {
        AppInstanceTest::SetUp();
        a = std::make_unique<test::AppInstance>(service, browser, clock);
        a->signIn();
        a->createVault();
        a->waitRunning();
        services.provide<WorkLogBook>(s("WorkLogBook"), a->logs.get(), ProvisionForm::changeNotifying);
        services.provide<OutputRecorder>(s("OutputRecorder"), a->recorder.get(), ProvisionForm::changeNotifying);
        services.provide<HostBook>(s("HostBook"), a->hosts.get(), ProvisionForm::changeNotifying);
        services.provide<AppSettings>(s("AppSettings"), a->settings.get(), ProvisionForm::changeNotifying);
    }
    void TearDown() override
    {
        window.reset();
        AppInstanceTest::TearDown();
    }

    LogsPage *open(Brightness look = Brightness::light, std::optional<QString> request = std::nullopt)
    {
        window = std::make_unique<test::ThemedHost>(look, QSize(1280, 820));
        auto *column = new QVBoxLayout(&window->window);
        column->setContentsMargins(0, 0, 0, 0);
        auto *page = new LogsPage(context, std::move(request), clock);
        column->addWidget(page);
        window->show();
        settle(page);
        return page;
    }
    // Waits until the page's loads are done and drawn.
    void settle(LogsPage *page)
    {
        test::drainEvents(3);
        EXPECT_TRUE(test::spinUntil([&] { return !page->isLoading() && !page->isSyncing(); }));
        test::drainEvents(3);
    }
    std::vector<test::RecordedRequest> lineQueries() const { return service.requestsTo("GET", "/api/log-lines"); }
    // The last page query (not the probe for an account without any log).
    test::RecordedRequest lastPage() const
    {
        const auto all = lineQueries();
        const auto it = std::find_if(all.rbegin(), all.rend(),
                                     [](const test::RecordedRequest &r) { return param(r, "limit") == s("50"); });
        return it == all.rend() ? test::RecordedRequest{} : *it;
    }
    // Records `count` commands of the person, a second apart, and uploads them.
    void recordCommands(int count, const QString &host = s("local"))
    {
        for (int i = 0; i < count; ++i) {
            clock.advance(1s);
            a->logs->record(
                WorkLogType::command, WorkLogActor::person(),
                {.command = s("echo ") + QString::number(i), .exitCode = 0, .hostId = host, .hostName = s("dev box")});
        }
        test::await(a->logs->syncNow());
    }
    DateRangeDialog *rangeDialog() const { return window->window.findChild<DateRangeDialog *>(); }

    test::PinnedZone zone{"Asia/Seoul"};
    Services services;
    QList<QUrl> visited;
    AppLocalizationsKo catalogue;
    ShellContext context{services, catalogue, [this](const QUrl &to) { visited << to; }};
    std::unique_ptr<test::ThemedHost> window;
};

// The fake clock starts at 2023-11-15 07:13:20 in Seoul: today's midnight is 11-14 15:00 UTC.
TEST_F(LogsPageTest, PeriodsSendTheirLocalDayBoundsAndThePickerLabelsItsSpan)
{
    recordCommands(1);
    LogsPage *page = open();
    ASSERT_FALSE(lineQueries().empty());
    EXPECT_EQ(param(lastPage(), "since"), s("2023-11-14T15:00:00.000Z"));
    EXPECT_EQ(param(lastPage(), "limit"), s("50"));
    EXPECT_FALSE(hasParam(lastPage(), "until"));

    struct Case {
        LogPeriod period;
        const char *since;
    } cases[] = {{LogPeriod::week, "2023-11-08T15:00:00.000Z"}, {LogPeriod::month, "2023-10-16T15:00:00.000Z"}};
    for (const Case &c : cases) {
        page->choosePeriod(c.period);
        settle(page);
        EXPECT_EQ(param(lastPage(), "since"), s(c.since));
        EXPECT_FALSE(hasParam(lastPage(), "until"));
    }
    page->choosePeriod(LogPeriod::all);
    settle(page);
    EXPECT_FALSE(hasParam(lastPage(), "since"));

    // "기간…" opens on the last seven days; one day picked alone is that day, midnight to midnight.
    page->choosePeriod(LogPeriod::custom);
    test::drainEvents(3);
    DateRangeDialog *picker = rangeDialog();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->range(), (DayRange{QDate(2023, 11, 9), QDate(2023, 11, 15)}));
    EXPECT_EQ(picker->calendar()->minimumDate(), QDate(2022, 11, 15));
    test::saveSnapshot(picker, s("logs_range_picker_light"));
    picker->click(QDate(2023, 11, 4));
    EXPECT_EQ(picker->label(), s("11/4"));
    picker->apply();
    settle(page);
    EXPECT_EQ(page->period(), LogPeriod::custom);
    EXPECT_EQ(page->periodPicker()->currentLabel(), s("11/4"));
    EXPECT_EQ(param(lastPage(), "since"), s("2023-11-03T15:00:00.000Z"));
    EXPECT_EQ(param(lastPage(), "until"), s("2023-11-04T15:00:00.000Z"));

    // Reopened on the chosen span; clicks in either order make a span.
    page->choosePeriod(LogPeriod::custom);
    test::drainEvents(3);
    picker = rangeDialog();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->range(), (DayRange{QDate(2023, 11, 4), QDate(2023, 11, 4)}));
    picker->click(QDate(2023, 11, 9));
    picker->click(QDate(2023, 11, 4));
    EXPECT_EQ(picker->label(), s("11/4 ~ 11/9"));
    picker->apply();
    settle(page);
    EXPECT_EQ(page->periodPicker()->currentLabel(), s("11/4 ~ 11/9"));
    EXPECT_EQ(param(lastPage(), "until"), s("2023-11-09T15:00:00.000Z"));

    // Cancelling changes nothing and asks nothing.
    const std::size_t asked = lineQueries().size();
    page->choosePeriod(LogPeriod::custom);
    test::drainEvents(3);
    picker = rangeDialog();
    ASSERT_TRUE(picker);
    picker->click(QDate(2023, 11, 1));
    DialogRoute::pop(picker);
    settle(page);
    EXPECT_EQ(page->period(), LogPeriod::custom);
    EXPECT_EQ(page->range(), (DayRange{QDate(2023, 11, 4), QDate(2023, 11, 9)}));
    EXPECT_EQ(page->periodPicker()->currentLabel(), s("11/4 ~ 11/9"));
    EXPECT_EQ(lineQueries().size(), asked);
}

TEST_F(LogsPageTest, SearchWaitsForTheLastKeyOnTheClockAndReturnAppliesAtOnce)
{
    recordCommands(1);
    LogsPage *page = open();
    // Reloads may come at any time (the upload's signal); only the searching ones count here.
    const auto searches = [&] {
        std::vector<QString> words;
        for (const test::RecordedRequest &r : lineQueries()) {
            if (hasParam(r, "words"))
                words.push_back(param(r, "words"));
        }
        return words;
    };
    EXPECT_FALSE(lineQueries().empty());
    EXPECT_TRUE(searches().empty()); // an empty field searches nothing

    QTest::keyClicks(page->searchField()->lineEdit(), s("deploy api"));
    clock.advance(399ms);
    test::drainEvents(3);
    EXPECT_TRUE(searches().empty());
    clock.advance(1ms);
    settle(page);
    ASSERT_EQ(searches().size(), 1u);
    EXPECT_EQ(searches().back().split(QLatin1Char(',')).size(), 2);
    EXPECT_EQ(page->bodyNotice(), s("맞는 기록이 없어요"));
    EXPECT_FALSE(page->isWholeEmpty()); // the account has logs
    test::saveSnapshot(&window->window, s("logs_page_no_match_light"), window->window.size());

    QTest::keyClicks(page->searchField()->lineEdit(), s(" x"));
    QTest::keyClick(page->searchField()->lineEdit(), Qt::Key_Return);
    settle(page);
    ASSERT_EQ(searches().size(), 2u);
    EXPECT_EQ(searches().back().split(QLatin1Char(',')).size(), 3);
    clock.advance(1s); // Return dropped the pending search
    settle(page);
    EXPECT_EQ(searches().size(), 2u);
}

TEST_F(LogsPageTest, PagesFollowTheirCursorsAndASignalReloadsThePageBeingRead)
{
    recordCommands(55);
    LogsPage *page = open();
    page->choosePeriod(LogPeriod::all);
    settle(page);
    EXPECT_EQ(page->lines().size(), 50u);
    EXPECT_EQ(page->pagerText(), s("1–50줄"));
    EXPECT_FALSE(page->previousButton()->hasCallback());
    ASSERT_TRUE(page->nextButton()->hasCallback());
    test::saveSnapshot(&window->window, s("logs_page_light"), window->window.size());

    page->nextButton()->click();
    settle(page);
    EXPECT_EQ(page->page(), 1);
    EXPECT_EQ(param(lastPage(), "cursor"), s("50"));
    EXPECT_EQ(page->pagerText(), s("51–55줄"));
    EXPECT_TRUE(page->previousButton()->hasCallback());
    EXPECT_FALSE(page->nextButton()->hasCallback());

    const std::size_t before = lineQueries().size();
    ASSERT_FALSE(page->rows().isEmpty());
    const QPointer<LogRow> firstRow = page->rows().first();
    service.sendEvent("logs", {{"seq", 999}});
    ASSERT_TRUE(test::spinUntil([&] { return lineQueries().size() > before; }));
    settle(page);
    EXPECT_EQ(page->page(), 1);
    EXPECT_EQ(param(lastPage(), "cursor"), s("50"));
    EXPECT_TRUE(firstRow && page->rows().first() == firstRow); // the same lines keep their rows

    // Another host, or the same who again: back to the first page with the cursors reset.
    page->chooseWho(LogWho::all);
    settle(page);
    EXPECT_EQ(page->page(), 0);
    EXPECT_FALSE(hasParam(lastPage(), "cursor"));
    page->nextButton()->click();
    settle(page);
    page->chooseHost(s("local"));
    settle(page);
    EXPECT_EQ(page->page(), 0);
    EXPECT_EQ(param(lastPage(), "host_id"), s("local"));
    EXPECT_EQ(page->hostPicker()->currentLabel(), s("호스트: 이 기기"));
    EXPECT_EQ(page->hostPicker()->optionLabels().mid(0, 2), (QStringList{s("호스트: 전체"), s("호스트: 이 기기")}));
}

TEST_F(LogsPageTest, UnsentEventsShowOnTheFirstPageOnlyAndTheServiceBeingAwayIsSaid)
{
    recordCommands(55);
    LogsPage *page = open();
    page->choosePeriod(LogPeriod::all);
    settle(page);

    service.stop();
    for (int i = 0; i < 3; ++i)
        a->logs->record(WorkLogType::command, WorkLogActor::person(), {.command = s("ls"), .hostId = s("local")});
    test::drainEvents(3);
    // The unsent come first and the pager does not count them.
    EXPECT_EQ(page->lines().size(), 53u);
    EXPECT_EQ(page->lines().front().head().command, s("ls"));
    EXPECT_EQ(page->pagerText(), s("1–50줄"));
    EXPECT_EQ(page->statusLines(), QStringList{s("아직 못 올린 기록 3개 — 서버에 붙으면 올려요")});

    // Page 2 fails to load: the page keeps its last lines, without the unsent ones.
    page->nextButton()->click();
    settle(page);
    EXPECT_EQ(page->page(), 1);
    EXPECT_EQ(page->lines().size(), 50u);
    EXPECT_EQ(page->statusLines(),
              (QStringList{s("서버에 닿지 않아요"), s("아직 못 올린 기록 3개 — 서버에 붙으면 올려요")}));
    EXPECT_EQ(page->bodyNotice(), QString());
}

TEST_F(LogsPageTest, TheEmergencyStopAndItsReleaseShowAsThePersons)
{
    WorkBoard board(clock, [] { return 30; });
    AiStop stop(board);
    stop.logs = a->logs.get();
    clock.advance(1s);
    stop.stop();
    clock.advance(1s);
    stop.resume();
    test::await(a->logs->syncNow());

    LogsPage *page = open();
    page->choosePeriod(LogPeriod::all);
    settle(page);
    ASSERT_EQ(page->rows().size(), 2);
    QStringList shown;
    for (const LogRow *row : page->rows()) {
        EXPECT_EQ(row->texts().who, s("나"));
        EXPECT_FALSE(row->texts().whoIsAi);
        shown << row->texts().what;
    }
    EXPECT_EQ(shown, (QStringList{s("다시 허용"), s("즉시 멈춤")}));
}

TEST_F(LogsPageTest, WithNothingToShowTheScreenSaysWhy)
{
    // An account without any log: the whole screen, even with a filter set.
    LogsPage *page = open();
    EXPECT_TRUE(page->isWholeEmpty());
    const auto *empty = window->window.findChild<QWidget *>(s("logsWholeEmpty"));
    ASSERT_TRUE(empty && empty->isVisible());
    test::saveSnapshot(&window->window, s("logs_page_empty_light"), window->window.size());
    page->chooseWho(LogWho::ai);
    settle(page);
    EXPECT_TRUE(page->isWholeEmpty());

    // An unreachable service with nothing unsent: the table's body says so.
    service.stop();
    page->chooseWho(LogWho::all);
    settle(page);
    EXPECT_TRUE(page->hasError());
    EXPECT_FALSE(page->isWholeEmpty());
    EXPECT_EQ(page->bodyNotice(), s("서버에 닿지 않아요"));
    test::saveSnapshot(&window->window, s("logs_page_unreachable_light"), window->window.size());
}

TEST_F(LogsPageTest, OnlyTheNewestOfOverlappingLoadsIsShown)
{
    recordCommands(2);
    LogsPage *page = open();
    ASSERT_EQ(page->lines().size(), 2u);
    service.holdNext("GET", "/api/log-lines");
    page->chooseWho(LogWho::ai); // held: would show nothing
    ASSERT_TRUE(test::spinUntil([&] { return service.heldRequests() == 1; }));
    page->chooseWho(LogWho::all);
    ASSERT_TRUE(test::spinUntil([&] { return lineQueries().size() >= 2 && !page->isLoading(); }));
    service.releaseHeld();
    test::drainEvents(10);
    QTest::qWait(100);
    test::drainEvents(10);
    EXPECT_EQ(page->who(), LogWho::all);
    EXPECT_EQ(page->lines().size(), 2u);
    EXPECT_FALSE(page->isLoading());
}

TEST_F(LogsPageTest, RefreshIsBusyWhileItUploadsThenReloads)
{
    LogsPage *page = open();
    a->logs->record(WorkLogType::command, WorkLogActor::person(), {.command = s("make"), .hostId = s("local")});
    test::drainEvents(3);
    service.holdNext("POST", "/api/logs");
    const std::size_t before = lineQueries().size();
    page->refreshButton()->click();
    ASSERT_TRUE(test::spinUntil([&] { return service.heldRequests() == 1; }));
    EXPECT_TRUE(page->isSyncing());
    EXPECT_TRUE(page->refreshButton()->isBusy());
    EXPECT_FALSE(page->refreshButton()->hasCallback());
    service.releaseHeld();
    settle(page);
    EXPECT_FALSE(page->refreshButton()->isBusy());
    EXPECT_TRUE(page->refreshButton()->hasCallback());
    EXPECT_GT(lineQueries().size(), before);
    EXPECT_EQ(page->lines().size(), 1u);
    EXPECT_TRUE(page->statusLines().isEmpty());
}

TEST_F(LogsPageTest, TheRequestQueryOpensThatWorksStory)
{
    window = std::make_unique<test::ThemedHost>(Brightness::light, QSize(1280, 820));
    auto *column = new QVBoxLayout(&window->window);
    column->setContentsMargins(0, 0, 0, 0);
    QWidget *built = buildAppPage(RoutePage::logs, QUrl(s("/logs?request=wr-1234abcd")), context);
    column->addWidget(built);
    window->show();
    ASSERT_TRUE(qobject_cast<LogsPage *>(built));
    WorkDetailDialog *dialog = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        dialog = window->window.findChild<WorkDetailDialog *>();
        return dialog && dialog->form() != WorkDetailDialog::Form::pending;
    }));
    EXPECT_EQ(dialog->requestId(), s("wr-1234abcd"));
    EXPECT_EQ(dialog->form(), WorkDetailDialog::Form::missing);
    EXPECT_EQ(dialog->titleText()->text(), s("이 작업 기록이 없어요"));
    test::drainEvents(3);
    test::saveSnapshot(&window->window, s("logs_page_unknown_request_light"), window->window.size());
    DialogRoute::pop(dialog);
    test::drainEvents(4);
}

TEST_F(LogsPageTest, ADarkPageOfWorkAndCommands)
{
    for (int i = 0; i < 3; ++i) {
        clock.advance(1s);
        a->logs->record(i == 0 ? WorkLogType::request : WorkLogType::aiRun, WorkLogActor::ai(s("c1"), s("Claude")),
                        {.command = i == 0 ? std::nullopt : std::optional<QString>(s("kubectl get pods")),
                         .exitCode = i == 0 ? std::nullopt : std::optional<std::int64_t>(0),
                         .hostId = s("local"),
                         .hostName = s("dev box"),
                         .requestId = s("wr-1a2b3c4d"),
                         .sessionId = s("7c0e4a1b-2d3f-4a5b-9c8d-1e2f3a4b5c6d"),
                         .summary = i == 0 ? std::optional<QString>(s("파드 상태 보기")) : std::nullopt});
    }
    recordCommands(4);
    LogsPage *page = open(Brightness::dark);
    ASSERT_EQ(page->lines().size(), 5u);
    ASSERT_FALSE(page->rows().isEmpty());
    EXPECT_TRUE(page->lines().back().workRequest().has_value());
    test::saveSnapshot(&window->window, s("logs_page_dark"), window->window.size());

    page->openLine(int(page->lines().size()) - 1);
    WorkDetailDialog *dialog = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        dialog = window->window.findChild<WorkDetailDialog *>();
        return dialog && dialog->form() == WorkDetailDialog::Form::detail;
    }));
    EXPECT_EQ(dialog->events().size(), 3u);
    // "출력 보기" opens the session's replay over the dialog.
    ASSERT_EQ(dialog->outputLinks().value(0), s("7c0e4a1b-2d3f-4a5b-9c8d-1e2f3a4b5c6d"));
    dialog->openOutput(0);
    SessionOutputDialog *output = nullptr;
    ASSERT_TRUE(
        test::spinUntil([&] { return (output = window->window.findChild<SessionOutputDialog *>()) != nullptr; }));
    EXPECT_EQ(output->sessionId(), dialog->outputLinks().value(0));
    test::saveSnapshot(&window->window, s("logs_page_detail_output_dark"), window->window.size());
    DialogRoute::pop(output);
    DialogRoute::pop(dialog);
    test::drainEvents(4);
}

} // namespace
} // namespace vt::logs_page_test
