// Log lines, their five-column rows and the small text helpers beside them.
#include "../../ui/kit_fixture.h"
#include "features/logs/log_labels.h"
#include "features/logs/logs_page.h"
#include "support/pinned_zone.h"
#include "support/snapshot.h"
#include "ui/kit/grade_badge.h"

#include <QDateTime>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace vt {
namespace {

Instant seoul(int y, int mo, int d, int h, int mi)
{
    return Instant::fromMillis(QDateTime(QDate(y, mo, d), QTime(h, mi)).toMSecsSinceEpoch());
}

WorkLogEvent event(WorkLogType type, Instant at, WorkLogActor actor = WorkLogActor::person())
{
    WorkLogEvent e;
    e.id = QStringLiteral("e") + QString::number(at.millis());
    e.type = type;
    e.occurredAt = at;
    e.actor = std::move(actor);
    return e;
}

const WorkLogActor kAgent = WorkLogActor::ai(QStringLiteral("c1"), QStringLiteral("Claude"));

LogLine lineOf(std::vector<WorkLogEvent> events, std::optional<QString> request = std::nullopt)
{
    return *LogLine::from(LogLineEvents{std::move(request), std::move(events)});
}

class LogRowsTest : public ::testing::Test
{
protected:
    test::PinnedZone zone{"Asia/Seoul"};
    AppLocalizationsKo l10n;
    Instant now = seoul(2025, 3, 5, 10, 0);
};

TEST_F(LogRowsTest, TimesAreShortOnTheDayAndCarryMonthAndDayOtherwise)
{
    struct Case {
        Instant at;
        const char *text;
    } cases[] = {
        {seoul(2025, 3, 5, 9, 5), "09:05"},
        {seoul(2025, 3, 4, 23, 50), "03-04 23:50"},
        {seoul(2024, 3, 5, 9, 5), "03-05 09:05"}, // same month and day, another year
        {seoul(2025, 3, 5, 0, 0), "00:00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(logTime(c.at, now), QString::fromUtf8(c.text));
    EXPECT_EQ(two(7), QStringLiteral("07"));
    EXPECT_EQ(two(12), QStringLiteral("12"));
    EXPECT_EQ(two(0), QStringLiteral("00"));
}

TEST_F(LogRowsTest, EveryKindHasItsLabel)
{
    const char *labels[] = {"기록 읽기",
                            "명령",
                            "입력",
                            "세션 열기",
                            "세션 닫기",
                            "작업 신청",
                            "작업 확인",
                            "작업 거절",
                            "작업 늘리기",
                            "작업 끝",
                            "즉시 멈춤",
                            "다시 허용",
                            "가로채기",
                            "AI 에게 돌려주기",
                            "짝 맺기",
                            "짝 풀기",
                            "결과 보고",
                            "서버 지문 저장",
                            "터널링 켬",
                            "터널링 끔",
                            "내 IP 로 SSH 열기",
                            "내 IP 로 연 SSH 닫기",
                            "DNS 레코드 만들기",
                            "DNS 레코드 고치기",
                            "DNS 레코드 지우기",
                            "캐시 지우기",
                            "공격 대응 모드 켬",
                            "공격 대응 모드 끔",
                            "IP 규칙 만들기",
                            "IP 규칙 지우기",
                            "Kestrow 짝",
                            "비밀 값 만들기",
                            "비밀 파일 쓰기",
                            "파일 올리기",
                            "배포 키"};
    static_assert(std::size(labels) == kWorkLogTypeCount);
    for (int i = 0; i < kWorkLogTypeCount; ++i)
        EXPECT_EQ(logTypeLabel(l10n, WorkLogType(i)), QString::fromUtf8(labels[i])) << i;
}

TEST_F(LogRowsTest, AWorkLineSumsUpItsRequestCommandsAndResult)
{
    const QString req = QStringLiteral("r1");
    auto at = [](int minute) { return seoul(2025, 3, 5, 9, minute); };
    WorkLogEvent request = event(WorkLogType::request, at(12), kAgent);
    request.summary = QStringLiteral("nginx 재시작");
    WorkLogEvent result = event(WorkLogType::result, at(38), kAgent);
    result.summary = QStringLiteral("끝났어요");
    std::vector<WorkLogEvent> events{event(WorkLogType::end, at(40)), result, event(WorkLogType::aiRun, at(30), kAgent),
                                     event(WorkLogType::aiRun, at(20), kAgent), request};
    for (auto &e : events)
        e.requestId = req;

    const LogRowTexts done = logRowTexts(l10n, lineOf(events, req), false, now);
    EXPECT_EQ(done.time, QStringLiteral("09:12~09:40"));
    EXPECT_EQ(done.who, QStringLiteral("◆ Claude")); // the person's end does not take the line
    EXPECT_TRUE(done.whoIsAi);
    EXPECT_EQ(done.what, QStringLiteral("작업 · nginx 재시작 · 명령 2"));
    EXPECT_EQ(done.result, QStringLiteral("작업 끝 · 「끝났어요」"));

    events.erase(events.begin());
    events.erase(events.begin()); // no end, no result
    const LogRowTexts running = logRowTexts(l10n, lineOf(events, req), false, now);
    EXPECT_EQ(running.result, QStringLiteral("작업 모드 진행 중"));
    EXPECT_EQ(running.time, QStringLiteral("09:12~09:30"));

    // A span from yesterday, and one whose ends share an instant.
    const LogLine overnight = lineOf({event(WorkLogType::end, seoul(2025, 3, 5, 0, 10), kAgent),
                                      event(WorkLogType::request, seoul(2025, 3, 4, 23, 50), kAgent)});
    EXPECT_EQ(logRowTexts(l10n, overnight, false, now).time, QStringLiteral("03-04 23:50~00:10"));
    EXPECT_EQ(logRowTexts(l10n, overnight, false, now).what, QStringLiteral("작업 · —"));
    const LogLine instant =
        lineOf({event(WorkLogType::end, at(7), kAgent), event(WorkLogType::request, at(7), kAgent)});
    EXPECT_EQ(logRowTexts(l10n, instant, false, now).time, QStringLiteral("09:07"));
}

TEST_F(LogRowsTest, SingleEventsByKind)
{
    const Instant at = seoul(2025, 3, 5, 9, 5);
    auto with = [&](WorkLogType type, auto fill, WorkLogActor actor = WorkLogActor::person()) {
        WorkLogEvent e = event(type, at, std::move(actor));
        fill(e);
        return logRowTexts(l10n, lineOf({e}), false, now);
    };
    const LogRowTexts run = with(
        WorkLogType::aiRun,
        [](WorkLogEvent &e) {
            e.command = QStringLiteral("ls -la");
            e.exitCode = 0;
        },
        kAgent);
    EXPECT_EQ(run.what, QStringLiteral("ls -la"));
    EXPECT_EQ(run.whatCommand, QStringLiteral("ls -la")); // drawn in the terminal font
    EXPECT_EQ(run.result, QStringLiteral("종료 0"));
    EXPECT_EQ(run.time, QStringLiteral("09:05"));

    const LogRowTexts typed = with(WorkLogType::command, [](WorkLogEvent &e) { e.command = QStringLiteral("top"); });
    EXPECT_EQ(typed.what, QStringLiteral("입력 · top"));
    EXPECT_EQ(typed.whatCommand, QStringLiteral("top"));
    EXPECT_EQ(typed.who, QStringLiteral("나"));

    // A person's approve under a request id is a single event, with its minutes.
    const LogRowTexts approve = with(WorkLogType::approve, [](WorkLogEvent &e) {
        e.minutes = 30;
        e.requestId = QStringLiteral("r1");
    });
    EXPECT_EQ(approve.what, QStringLiteral("작업 확인 (30분)"));
    EXPECT_EQ(approve.result, QString());

    const LogRowTexts stop = with(WorkLogType::stop, [](WorkLogEvent &e) { e.summary = QStringLiteral("모두 멈춤"); });
    EXPECT_EQ(stop.what, QStringLiteral("즉시 멈춤 · 모두 멈춤"));
    const LogRowTexts result =
        with(WorkLogType::result, [](WorkLogEvent &e) { e.summary = QStringLiteral("다 됐어요"); });
    EXPECT_EQ(result.what, QStringLiteral("결과 보고"));
    EXPECT_EQ(result.result, QStringLiteral("다 됐어요"));
    EXPECT_EQ(with(
                  WorkLogType::aiRun, [](WorkLogEvent &) {}, kAgent)
                  .what,
              QStringLiteral("명령"));

    // One agent event under a request id is a work line.
    WorkLogEvent lone = event(WorkLogType::aiRun, at, kAgent);
    lone.requestId = QStringLiteral("r1");
    EXPECT_TRUE(lineOf({lone}).isWork());
    EXPECT_EQ(logRowTexts(l10n, lineOf({lone}), false, now).what, QStringLiteral("작업 · — · 명령 1"));
}

TEST_F(LogRowsTest, LinesWithoutEventsAreLeftOutAndOtherMacsCountOnlyTheActorsKind)
{
    EXPECT_FALSE(LogLine::from(LogLineEvents{QStringLiteral("r1"), {}}));

    const Instant at = seoul(2025, 3, 5, 9, 5);
    WorkLogEvent mine = event(WorkLogType::aiRun, at, kAgent);
    WorkLogEvent person = event(WorkLogType::approve, at);
    person.deviceId = QStringLiteral("other-mac");
    auto otherMachine = [](const WorkLogEvent &e) { return e.deviceId == QStringLiteral("other-mac"); };
    // The line is the agent's; only the person's event came from elsewhere.
    EXPECT_FALSE(fromOtherMachine(lineOf({person, mine}), otherMachine));
    mine.deviceId = QStringLiteral("other-mac");
    EXPECT_TRUE(fromOtherMachine(lineOf({person, mine}), otherMachine));
    person.deviceId.reset();
    EXPECT_FALSE(fromOtherMachine(lineOf({person}), otherMachine));
}

TEST_F(LogRowsTest, HostGradesAndTheRowsDrawn)
{
    // "local" on a machine without a stored grade is staging; no host id and an unknown host give none.
    EXPECT_EQ(logHostGrade(nullptr, nullptr, QStringLiteral("local")), ServerGrade::staging);
    EXPECT_EQ(logHostGrade(nullptr, nullptr, std::nullopt), std::nullopt);
    EXPECT_EQ(logHostGrade(nullptr, nullptr, QStringLiteral("gone")), std::nullopt);

    auto at = [](int minute) { return seoul(2025, 3, 5, 9, minute); };
    WorkLogEvent run = event(WorkLogType::aiRun, at(30), kAgent);
    run.command = QStringLiteral("systemctl restart nginx && journalctl -u nginx --since '5 min ago'");
    run.exitCode = 0;
    run.hostId = QStringLiteral("local");
    run.hostName = QStringLiteral("이 기기");
    WorkLogEvent approve = event(WorkLogType::approve, at(10));
    approve.minutes = 30;
    approve.requestId = QStringLiteral("r1");
    approve.hostName = QStringLiteral("web-1");
    approve.hostId = QStringLiteral("deleted");
    WorkLogEvent request = event(WorkLogType::request, at(2), kAgent);
    request.summary = QStringLiteral("로그 정리");
    WorkLogEvent end = event(WorkLogType::end, at(9), kAgent);

    for (Brightness look : {Brightness::light, Brightness::dark}) {
        test::ThemedHost host(look, QSize(980, 200));
        auto *layout = new QVBoxLayout(&host.window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        int opened = 0;
        auto *first =
            new LogRow(l10n, lineOf({run}), true, now, logHostGrade(nullptr, nullptr, run.hostId), [&] { ++opened; });
        layout->addWidget(first);
        auto *second = new LogRow(l10n, lineOf({approve}), false, now, logHostGrade(nullptr, nullptr, approve.hostId));
        layout->addWidget(second);
        layout->addWidget(new LogRow(l10n, lineOf({end, request}), false, now, std::nullopt, [] {}));
        layout->addStretch(1);
        test::saveSnapshot(&host.window, QStringLiteral("log_rows_") + (look == Brightness::dark ? "dark" : "light"),
                                                        QSize(980, 200));

        ASSERT_TRUE(first->gradeBar());
        EXPECT_EQ(first->gradeBar()->grade(), ServerGrade::staging);
        EXPECT_FALSE(second->gradeBar()); // a deleted host draws no bar
        EXPECT_EQ(first->texts().whoOtherMachine, QStringLiteral(" · 다른 기기"));
        QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(400, 10));
        QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(400, 10));
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(second->cursor().shape(), Qt::ArrowCursor);
        EXPECT_EQ(first->cursor().shape(), Qt::PointingHandCursor);
    }
}

} // namespace
} // namespace vt
