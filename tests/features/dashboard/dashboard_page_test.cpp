// The dashboard page over the real zone book, the connection, the zone dashboard and the fake
// Cloudflare API (REST and GraphQL), on the fake clock (2023-11-14T22:13:20Z, a Tuesday).
#include "features/dashboard/dashboard_page.h"

#include "../../app/cloud/cloudflare_zones_fixture.h"
#include "../../ui/kit_fixture.h"
#include "app/cloud/cf_dashboard.h"
#include "app/core/services.h"
#include "features/dashboard/dashboard_parts.h"
#include "features/shell/shell_pages.h"
#include "support/async.h"
#include "support/pinned_zone.h"
#include "support/snapshot.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/themed_calendar.h"

#include <QDateTime>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

namespace vt::dashboard_page_test {
namespace {

using namespace std::chrono_literals;
using dashboard::SparkChart;
using dashboard::ZoneCard;
using test::FakeCloudflare;
using OJson = FakeCloudflare::Json;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// One bucket of request figures as the analytics API sums it.
struct Bucket {
    // The order of the fields matters: tests fill them by position, so {3} means three requests
    // and zero for the rest.
    long long requests = 0;
    long long cached = 0;
    long long bytes = 0;
    long long threats = 0;
    long long e4xx = 0;
    long long e5xx = 0;
};

// An hourly answer whose buckets start at 2023-11-13T23:00Z, one hour apart.
test::CannedAnswer hourGroups(const std::vector<Bucket> &buckets)
{
    OJson groups = OJson::array();
    // With the clock at 22:13 on the 14th, this is the first whole hour of the last 24. Bucket 23
    // then starts at 22:00 on the 14th, the hour still running.
    QDateTime at(QDate(2023, 11, 13), QTime(23, 0), Qt::UTC);
    for (const Bucket &b : buckets) {
        OJson statuses = OJson::array();
        // Errors of a class go under a single status, 404 here and 502 below. A zero count leaves
        // its entry out of the map instead of listing it with 0.
        if (b.e4xx)
            statuses.push_back(OJson{{"edgeResponseStatus", 404}, {"requests", b.e4xx}});
        if (b.e5xx)
            statuses.push_back(OJson{{"edgeResponseStatus", 502}, {"requests", b.e5xx}});
        // Qt::ISODate on a UTC time ends in "Z", so the first bucket reads 2023-11-13T23:00:00Z.
        groups.push_back(OJson{{"dimensions", {{"datetime", at.toString(Qt::ISODate).toStdString()}}},
                               {"sum",
                                {{"requests", b.requests},
                                 {"cachedRequests", b.cached},
                                 {"bytes", b.bytes},
                                 {"cachedBytes", 0},
                                 {"threats", b.threats},
                                 {"responseStatusMap", statuses}}}});
        at = at.addSecs(3600);
    }
    return FakeCloudflare::graphqlData(
        OJson{{"viewer", {{"zones", OJson::array({OJson{{"httpRequests1hGroups", groups}}})}}}});
}

// A day's traffic shaped like a working day, scaled.
std::vector<Bucket> workingDay(long long scale, long long threats = 0, long long e5xx = 0)
{
    // Relative weights by bucket, not by clock hour: passed through hourGroups, index 0 is 23:00Z
    // and the peak of 70 at index 14 is 13:00Z.
    static const int shape[24] = {12, 9,  7,  6,  6,  8,  14, 26, 41, 55, 62, 66,
                                  60, 64, 70, 68, 61, 52, 44, 38, 33, 27, 20, 15};
    std::vector<Bucket> out;
    for (int i = 0; i < 24; ++i) {
        const long long r = shape[i] * scale;
        // Integer arithmetic rounds down: scale 410 at index 14 gives 28700 requests, 20090 cached
        // and 717 answers with 4xx. Bytes need 64 bits, as scale 2900 reaches 203000 * 41000, over
        // eight thousand million. Threats and 5xx sit in one bucket, so the day's sum equals the
        // number passed in.
        out.push_back({r, r * 7 / 10, r * 41'000, i == 14 ? threats : 0, r / 40, i == 9 ? e5xx : 0});
    }
    return out;
}

// The dashboard outlives the pages: SetUp makes one per test, while open() may build several
// windows over it. open() returns once the page is shown, which is before its figures have
// arrived; a test that reads figures calls waitIdle() first. Request counts and `visited` run on
// over the whole test.
class DashboardPageTest : public test::CloudflareZonesFixture
{
protected:
    void SetUp() override
    {
        CloudflareZonesFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so without this
        // check the next lines would dereference objects that may not have been made.
        if (HasFatalFailure())
            return;
        dashboard = std::make_unique<CfDashboard>(*zones, *client, clock);
        constexpr ProvisionForm notifying = ProvisionForm::changeNotifying;
        // Services receives raw pointers; the fixtures keep ownership, so the page has to go
        // before what it looks up here.
        services.provide<CloudflareConnection>(s("CloudflareConnection"), connection.get(), notifying);
        services.provide<CfZoneBook>(s("CfZoneBook"), zones.get(), notifying);
        services.provide<CfDashboard>(s("CfDashboard"), dashboard.get(), notifying);
        services.lend<Clock>(&clock);
        // Covers the zones linked in this file except the pending Q1, which is not expected to be
        // read.
        serveAnalytics({"Z", "Y", "W", "B1", "C1", "D1"}, "2023-11-09");
    }
    void TearDown() override
    {
        // Clearing drops the pointer without deleting; the page is a child of the window and dies
        // with it on the next line.
        page.clear();
        window.reset();
        // Requests still under way end while the dashboard that started them is alive. The
        // dashboard then goes before the base fixture takes down the zone book and client it was
        // built on.
        letRequestsLand();
        dashboard.reset();
        CloudflareZonesFixture::TearDown();
    }

    // Links account `id` with one active zone.
    QString linkWith(const char *token, const char *id, const char *zoneId, const char *zoneName)
    {
        // The last value marks the zone as active; the test with a pending zone passes false
        // there.
        return link(token, checkWith(id, {{s(zoneId), s(zoneName), {}, true}}));
    }

    // Shows "/dashboard" as the shell builds it, in a new window.
    DashboardPage *open(QSize size = {1200, 800}, Brightness look = Brightness::light)
    {
        page.clear();
        // The old window, and the page in it, goes before `context` is replaced below, so a page
        // does not outlive the context it was built from.
        window.reset();
        window = std::make_unique<test::ThemedHost>(look, size);
        // Navigation is recorded instead of carried out. The list is not emptied between calls to
        // open(), so tests compare it with what the whole test has visited.
        context = std::make_unique<ShellContext>(
            ShellContext{services, window->catalogue, [this](const QUrl &to) { visited << to.toString(); }});
        page = qobject_cast<DashboardPage *>(buildAppPage(RoutePage::dashboard, QUrl(s("/dashboard")), *context));
        // ASSERT_TRUE cannot be used in a function that returns a value, so a wrong page type is
        // reported here without leaving the function.
        EXPECT_TRUE(page);
        auto *column = new QVBoxLayout(&window->window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(page);
        window->show();
        settle();
        return page;
    }
    static void settle() { test::drainEvents(12); }
    void waitIdle()
    {
        // Returns at once when nothing is loading, so a test must be sure its refresh has begun
        // before calling this. A timeout ends this helper, not the test that called it. The
        // settle() after it lets the cards take up the new figures.
        ASSERT_TRUE(test::spinUntil([&] { return !dashboard->loading(); }));
        settle();
    }
    std::size_t asked(const QString &query) const
    {
        std::size_t n = 0;
        // A request counts when its body carries exactly this query text; the comparison adds 0 or
        // 1. Zones are asked one by one, so a refresh with two zones adds 2.
        for (const test::RecordedRequest &r : fake.requestsTo("POST", "graphql"))
            n += OJson::parse(r.body)["query"] == query.toStdString();
        return n;
    }
    ZoneCard *card(const char *zoneId) const
    {
        for (ZoneCard *c : page->cards()) {
            if (c->zoneId() == s(zoneId))
                return c;
        }
        // Null for a zone without a card; figure() dereferences the result, so call it for zones
        // known to be shown.
        return nullptr;
    }
    QStringList cardIds() const
    {
        QStringList out;
        for (ZoneCard *c : page->cards())
            out << c->zoneId();
        return out;
    }
    QString figure(const char *zoneId, const char *label) const
    {
        for (const auto &[l, v] : card(zoneId)->figures()) {
            if (l == s(label))
                return v;
        }
        // An unknown label gives an empty string, which fails the comparison in the test instead
        // of crashing it.
        return {};
    }
    dashboard::DayPickerDialog *picker() const
    {
        for (DialogRoute *route : window->window.findChildren<DialogRoute *>()) {
            // A closed route can remain a child of the window until it is deleted, so it is
            // skipped to reach the one on screen.
            if (!route->isClosed())
                return qobject_cast<dashboard::DayPickerDialog *>(route->dialog());
        }
        return nullptr;
    }
    void snapshot(const QString &name) { test::saveSnapshot(&window->window, name, window->window.size()); }

    // The member shares its name with a namespace. Before "::" the compiler looks up namespaces
    // and types alone, so dashboard::DayPickerDialog still finds the namespace.
    std::unique_ptr<CfDashboard> dashboard;
    Services services;
    std::unique_ptr<test::ThemedHost> window;
    std::unique_ptr<ShellContext> context;
    // The window owns the page, and one test deletes it directly; the QPointer becomes null in
    // both cases.
    QPointer<DashboardPage> page;
    QStringList visited;
};

TEST_F(DashboardPageTest, WithoutALinkItInvitesLinkingWithGhostCardsByWidthAndNeverRefreshes)
{
    test::await(connection->disconnect(linkA));
    // Content width is the window less 32 on each side.
    const struct {
        // The second ghost card needs 924 pixels of content: a window of 987 leaves 923 and shows
        // one, 988 leaves 924 and shows two.
        int window;
        int ghosts;
    } widths[] = {{640, 1}, {987, 1}, {988, 2}, {1400, 2}};
    for (const auto &w : widths) {
        SCOPED_TRACE(w.window);
        open({w.window, 700});
        EXPECT_EQ(page->emptyDashboard()->ghostCount(), w.ghosts);
        EXPECT_FALSE(page->controls()->isVisible());
    }
    // A whole interval passes, so a running timer would have fired; the checks below look for its
    // request and its time stamp.
    clock.advance(DashboardPage::refreshEvery);
    settle();
    EXPECT_TRUE(fake.requestsTo("POST", "graphql").empty());
    EXPECT_FALSE(dashboard->updatedAt()) << "no refresh ran";

    open({1200, 720});
    snapshot(s("dashboard_empty_light"));
    open({1200, 720}, Brightness::dark);
    snapshot(s("dashboard_empty_dark"));
    // The earlier windows of this test navigated nowhere, so this click has to be the single entry
    // in `visited`.
    QTest::mouseClick(page->emptyDashboard()->connectBox(), Qt::LeftButton);
    EXPECT_EQ(visited, QStringList{s("/cloud?tab=accounts&add=cloudflare")});

    // A link whose only zone is still pending: the dashboard, with nothing to show.
    link("tok-q", checkWith("Q", {{s("Q1"), s("pending.io"), {}, false}}));
    // The page stays open while the link is added: it has to swap the invitation for the dashboard
    // by itself.
    waitIdle();
    EXPECT_FALSE(page->emptyDashboard()->isVisible());
    EXPECT_TRUE(page->controls()->isVisible());
    EXPECT_EQ(page->bodyMessage(), s("쓸 수 있는 존이 없어요."));
    EXPECT_TRUE(dashboard->updatedAt()) << "the first link starts the refresh the page never had";
}

TEST_F(DashboardPageTest, RefreshesAfterTheFirstFrameThenEveryFiveMinutesWhileShown)
{
    open();
    waitIdle();
    // One hourly request for each of the two zones; the counts below add up from here.
    EXPECT_EQ(asked(CloudflareClient::hourlyQuery), 2u);
    EXPECT_EQ(cardIds(), (QStringList{s("Y"), s("Z")}));
    EXPECT_EQ(page->refreshedText()->text(), s("갱신 22:13 · 5분마다"));

    clock.advance(DashboardPage::refreshEvery);
    waitIdle();
    EXPECT_EQ(asked(CloudflareClient::hourlyQuery), 4u);

    // Hides the window, not the page: the page has to notice that it is no longer visible although
    // it was not hidden itself.
    window->window.hide();
    clock.advance(DashboardPage::refreshEvery);
    waitIdle();
    EXPECT_EQ(asked(CloudflareClient::hourlyQuery), 4u) << "not while hidden";

    // Closed: the timer goes with the page.
    window->show();
    // The window stays, so this shows that the page itself ends the refreshes. Its QPointer turns
    // null, which keeps TearDown from deleting it twice.
    delete page.data();
    clock.advance(DashboardPage::refreshEvery);
    waitIdle();
    EXPECT_EQ(asked(CloudflareClient::hourlyQuery), 4u);
}

TEST_F(DashboardPageTest, WhileARefreshRunsTheButtonSpinsAndIgnoresPresses)
{
    open();
    waitIdle();
    // A new period has no figures yet; its first read waits at the fake.
    fake.holdNext("POST", "graphql");
    // The hold has to be set before this click, because the click starts the read immediately, as
    // the next line requires.
    QTest::mouseClick(page->periodSwitch()->segment(1), Qt::LeftButton);
    ASSERT_TRUE(dashboard->loading());
    settle();
    TermButton *refresh = page->refreshButton();
    EXPECT_TRUE(refresh->isBusy());
    EXPECT_EQ(card("Z")->noteText(), s("…"));
    // Pressed while busy: if either press got through, the count below would be above one request
    // for each of the two zones.
    QTest::mouseClick(refresh, Qt::LeftButton);
    QTest::mouseClick(refresh, Qt::LeftButton);
    fake.releaseHeld();
    waitIdle();
    EXPECT_FALSE(refresh->isBusy());
    EXPECT_EQ(asked(CloudflareClient::dailyQuery), 2u) << "one refresh only";

    // The same button works again once idle, so the ignored presses were due to the running
    // refresh.
    QTest::mouseClick(refresh, Qt::LeftButton);
    waitIdle();
    EXPECT_EQ(asked(CloudflareClient::dailyQuery), 4u);
}

TEST_F(DashboardPageTest, FourLinksShowTheAccountSwitchAndNamesOnCardsThreeShowNeither)
{
    // The base fixture's link A is the first, so these two make three, the largest number that
    // shows no switch.
    linkWith("tok-b", "B", "B1", "b-shop.com");
    const QString linkC = linkWith("tok-c", "C", "C1", "c-blog.net");
    open();
    waitIdle();
    ASSERT_EQ(connection->links().size(), 3u);
    EXPECT_FALSE(page->accountSwitch()->isVisible());
    for (ZoneCard *c : page->cards())
        EXPECT_FALSE(c->accountText()->isVisible()) << c->zoneId().toStdString();

    // Added while the page is open, which has to grow the switch without being rebuilt.
    const QString linkD = linkWith("tok-d", "D", "D1", "d-docs.io");
    settle();
    ASSERT_TRUE(page->accountSwitch()->isVisible());
    QStringList labels;
    for (int i = 0; i < page->accountSwitch()->count(); ++i)
        labels << page->accountSwitch()->segment(i)->label();
    EXPECT_EQ(labels, (QStringList{s("전체"), s("A Inc"), s("B Inc"), s("C Inc"), s("D Inc")}));
    EXPECT_TRUE(page->accountSwitch()->segment(0)->isChecked());
    // Checked before waitIdle(), so the switch and the names do not depend on the new zone's
    // figures having arrived.
    EXPECT_EQ(card("D1")->accountText()->text(), s("D Inc"));
    EXPECT_TRUE(card("D1")->accountText()->isVisible());
    waitIdle();
    snapshot(s("dashboard_accounts_light"));

    // Segment 0 stands for all accounts and the links follow in order, so segment 4 is D.
    QTest::mouseClick(page->accountSwitch()->segment(4), Qt::LeftButton);
    waitIdle();
    EXPECT_EQ(dashboard->account(), linkD);
    EXPECT_EQ(cardIds(), QStringList{s("D1")});
    EXPECT_TRUE(page->accountSwitch()->segment(4)->isChecked());

    // Back to three links: the switch goes, and so does its filter, or zones would stay hidden.
    test::await(connection->disconnect(linkC));
    // The account that was filtered on, D, is still linked here; the filter goes because the
    // switch is gone, not because its account is.
    waitIdle();
    EXPECT_FALSE(page->accountSwitch()->isVisible());
    EXPECT_EQ(dashboard->account(), std::nullopt);
    // Cards follow the order of the links, with A's two zones first.
    EXPECT_EQ(cardIds(), (QStringList{s("Y"), s("Z"), s("B1"), s("D1")}));
}

TEST_F(DashboardPageTest, CardsShowFiguresOrSayWhyNotAndTakeTheTapToTheirZone)
{
    // Both routes are set before open(), since the page's first refresh already reads them.
    fake.routeGraphqlFor(CloudflareClient::hourlyQuery.toStdString(), "Y",
                         FakeCloudflare::graphqlError("not authorized for that account"));
    fake.routeGraphqlFor(CloudflareClient::hourlyQuery.toStdString(), "Z", hourGroups({{0}, {0}}));
    open();
    waitIdle();
    EXPECT_EQ(card("Y")->noteText(), s("토큰에 Analytics · Read 권한이 없어요 — 클라우드 › 계정에서 권한을 더해요."));
    EXPECT_TRUE(card("Y")->figures().isEmpty());
    // Both buckets hold zero requests, so the ratio would be 0 / 0; the card has to show 0.0% for
    // it.
    EXPECT_EQ(figure("Z", "캐시 비율"), s("0.0%"));
    EXPECT_EQ(figure("Z", "요청"), s("0"));
    // Z's buckets count no threats, so the pill does not come from the request figures.
    EXPECT_TRUE(card("Z")->attackPill()->isVisible());
    EXPECT_FALSE(card("Y")->attackPill()->isVisible());

    // Another failure reads through the common texts.
    fake.routeGraphqlFor(CloudflareClient::hourlyQuery.toStdString(), "Y", FakeCloudflare::graphqlError("boom"));
    QTest::mouseClick(page->refreshButton(), Qt::LeftButton);
    waitIdle();
    // The rest of the sentence comes from the common error texts, so the check stops at the card's
    // own beginning.
    EXPECT_TRUE(card("Y")->noteText().startsWith(s("지표를 읽지 못했어요 — "))) << card("Y")->noteText().toStdString();

    // A year is beyond the plan.
    QTest::mouseClick(page->periodSwitch()->segment(4), Qt::LeftButton);
    waitIdle();
    EXPECT_EQ(dashboard->period(), CfPeriod::year);
    EXPECT_EQ(card("Z")->noteText(), s("이 기간은 요금제에서 볼 수 없어요 — 다른 기간을 골라요."));
    snapshot(s("dashboard_card_notes_light"));

    // QTest clicks the centre by default; this point near the corner hits the card itself and not
    // something laid out in its middle.
    QTest::mouseClick(card("Z"), Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_EQ(visited, QStringList{s("/cloud?tab=cloudflare&zone=Z")});
}

TEST_F(DashboardPageTest, AChosenDayTurnsThePeriodsOffAndAPeriodClearsIt)
{
    open();
    // Checked before waitIdle(): until the limits have been read there is no range to offer, so
    // the button has no callback.
    EXPECT_FALSE(page->dayButton()->hasCallback()) << "no plan limits known yet";
    waitIdle();
    TermButton *day = page->dayButton();
    ASSERT_TRUE(day->hasCallback());
    EXPECT_EQ(day->label(), s("날짜…"));
    EXPECT_TRUE(page->periodSwitch()->segment(0)->isChecked());

    // Cancelling changes nothing; the calendar reaches from the oldest kept day to today.
    QTest::mouseClick(day, Qt::LeftButton);
    settle();
    ASSERT_TRUE(picker());
    EXPECT_EQ(picker()->calendar()->minimumDate(), *dashboard->oldestDay());
    EXPECT_EQ(picker()->calendar()->maximumDate(), QDate(2023, 11, 14));
    EXPECT_EQ(picker()->calendar()->selectedDate(), QDate(2023, 11, 14));
    // Popped without a result, which is how cancelling reaches the page.
    DialogRoute::pop(picker());
    settle();
    EXPECT_EQ(dashboard->day(), std::nullopt);

    // Five days back lies beyond the hourly records: one daily bucket, no chart.
    QTest::mouseClick(day, Qt::LeftButton);
    settle();
    ASSERT_TRUE(picker());
    picker()->pick(QDate(2023, 11, 9));
    // The choice travels back through the event loop, so the day is not set when pick() returns.
    // Calling waitIdle() straight away could find nothing loading yet and pass too early.
    ASSERT_TRUE(test::spinUntil([&] { return dashboard->day().has_value(); }));
    waitIdle();
    EXPECT_EQ(dashboard->day(), QDate(2023, 11, 9));
    EXPECT_EQ(page->dayButton()->label(), s("11월 9일 (목)"));
    EXPECT_EQ(page->dayButton()->resolvedKind(), TermButtonKind::primary);
    // A chosen day and a period exclude each other, so no segment may stay checked while the day
    // is set.
    for (int i = 0; i < page->periodSwitch()->count(); ++i)
        EXPECT_FALSE(page->periodSwitch()->segment(i)->isChecked());
    ASSERT_TRUE(card("Y")->chart());
    ASSERT_TRUE(card("Y")->chart()->dayTotalText());
    EXPECT_EQ(card("Y")->chart()->dayTotalText()->text(), s("그날 합계 — 시간별 그래프는 보관 기간 밖이에요"));
    // The total line stands in place of the curve, as a single bucket has no course to draw.
    EXPECT_FALSE(card("Y")->chart()->spark());

    // One press has to do both: clear the day and set the period.
    QTest::mouseClick(page->periodSwitch()->segment(1), Qt::LeftButton);
    waitIdle();
    EXPECT_EQ(dashboard->day(), std::nullopt);
    EXPECT_EQ(dashboard->period(), CfPeriod::week);
    EXPECT_EQ(page->dayButton()->label(), s("날짜…"));
    EXPECT_TRUE(page->periodSwitch()->segment(1)->isChecked());
}

TEST(DashboardSpark, PlacesTheTopOneBelowTheTopAndZeroOneAboveTheBottom)
{
    // With height 44 the curve runs from 43 for zero up to 1 for the largest value, a span of 42.
    // Half of the largest, 5 of 10, lies at 43 - 21 = 22. Three values over a width of 100 are 50
    // apart.
    const QList<QPointF> points = dashboard::sparkPoints({0, 10, 5}, QSizeF(100, 44));
    EXPECT_EQ(points, (QList<QPointF>{{0, 43}, {50, 1}, {100, 22}}));
    // All zero: the largest counts as 1, so the line lies along the bottom.
    EXPECT_EQ(dashboard::sparkPoints({0, 0}, QSizeF(10, 44)), (QList<QPointF>{{0, 43}, {10, 43}}));
    // One value makes no line, and a spacing of width / (count - 1) would divide by zero.
    EXPECT_TRUE(dashboard::sparkPoints({7}, QSizeF(10, 44)).isEmpty());
}

TEST(DashboardSpark, TheBucketUnderThePointerIsRoundedAndKeptInside)
{
    // The bucket is x * (count - 1) / 100, rounded and clamped. With 3 buckets, 24 gives 0.48 and
    // so 0, while 25 gives 0.5 and so 1; with 24 buckets, 99 gives 22.77 and so 23. Positions of
    // -5 and 150 are pulled to the first and last bucket, and fewer than two buckets give none.
    const struct {
        qreal x;
        int count;
        std::optional<int> bucket;
    } cases[] = {
        {0, 3, 0},   {24, 3, 0},   {25, 3, 1}, {100, 3, 2},           {-5, 3, 0},
        {150, 3, 2}, {99, 24, 23}, {50, 2, 1}, {10, 1, std::nullopt}, {10, 0, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " of " << c.count);
        EXPECT_EQ(dashboard::bucketAt(c.x, 100, c.count), c.bucket);
    }
}

TEST_F(DashboardPageTest, HoveringTheChartShowsTheBucketsLocalHourAndCount)
{
    // Seoul is nine hours ahead of UTC, so the buckets of 21:00Z and 22:00Z on the 14th read 6 and
    // 7 o'clock on the 15th. The pin lasts as long as this object.
    test::PinnedZone seoul("Asia/Seoul");
    open();
    waitIdle();
    SparkChart *chart = card("Y")->chart();
    ASSERT_TRUE(chart && chart->spark());
    EXPECT_EQ(chart->headerText()->text(), s("요청 수 · 시간별"));
    EXPECT_EQ(chart->maxText()->text(), s("최대 7"));
    EXPECT_EQ(chart->edgeTimes(), (QStringList{s("11/15 6시"), s("11/15 7시")}));

    dashboard::Spark *spark = chart->spark();
    const auto moveTo = [spark](int x) {
        // The event is built by hand and sent straight to the widget, so the test does not depend
        // on where the real pointer is.
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 20), spark->mapToGlobal(QPointF(x, 20)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(spark, &move);
    };
    // With two buckets the right edge is nearest to the second, index 1.
    moveTo(spark->width() - 1);
    EXPECT_EQ(spark->hovered(), 1);
    EXPECT_EQ(chart->headerText()->text(), s("11/15 7시 · 7"));
    moveTo(0);
    EXPECT_EQ(chart->headerText()->text(), s("11/15 6시 · 5"));
    // Leaving has to undo the hover, or the header would go on showing one bucket's count.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(spark, &leave);
    EXPECT_EQ(spark->hovered(), std::nullopt);
    EXPECT_EQ(chart->headerText()->text(), s("요청 수 · 시간별"));

    // A single hourly bucket keeps the header and an empty chart.
    fake.routeGraphqlFor(CloudflareClient::hourlyQuery.toStdString(), "Y", hourGroups({{3}}));
    QTest::mouseClick(page->refreshButton(), Qt::LeftButton);
    waitIdle();
    // Fetched again after the refresh, because the old pointer may belong to a chart that has been
    // replaced.
    chart = card("Y")->chart();
    ASSERT_TRUE(chart && chart->spark());
    EXPECT_EQ(chart->headerText()->text(), s("요청 수 · 시간별"));
    EXPECT_TRUE(chart->edgeTimes().isEmpty());
}

TEST_F(DashboardPageTest, ThreeCardsLookFinishedInBothLooks)
{
    // The chart's hour labels are in local time; pinning the zone keeps the snapshots the same on
    // differently set machines.
    test::PinnedZone seoul("Asia/Seoul");
    linkWith("tok-w", "W", "W", "shop.dev");
    fake.routeGraphqlFor(CloudflareClient::hourlyQuery.toStdString(), "Y", hourGroups(workingDay(410)));
    fake.routeGraphqlFor(CloudflareClient::hourlyQuery.toStdString(), "Z", hourGroups(workingDay(2900, 37, 4)));
    fake.routeGraphqlFor(CloudflareClient::hourlyQuery.toStdString(), "W", hourGroups(workingDay(23)));
    for (Brightness look : {Brightness::light, Brightness::dark}) {
        open({1100, 820}, look);
        waitIdle();
        ASSERT_EQ(cardIds(), (QStringList{s("Y"), s("Z"), s("W")}));
        EXPECT_EQ(figure("Z", "막은 위협"), s("37"));
        EXPECT_EQ(figure("Z", "5xx 응답"), s("4"));
        // Index 14 is the peak of the working day: 70 * 410 = 28700 requests, at 22 o'clock in
        // Seoul.
        card("Y")->chart()->hover(14);
        snapshot(look == Brightness::light ? s("dashboard_cards_light") : s("dashboard_cards_dark"));
    }
}

} // namespace
} // namespace vt::dashboard_page_test
