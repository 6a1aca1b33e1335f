// The full top bar, the right rail with the sync status, the AI panel and the notifications-off
// note, in the app shell over the services they read.
#include "app/agents/ai_stop.h"
#include "app/agents/work_board.h"
#include "app/notify/notify_access_watch.h"
#include "app/terminal/host_key_board.h"
#include "app/terminal/terminal_workspace.h"
#include "app/terminal/workspace_ai_sessions.h"
#include "app/tunnel/cloudflare_connection.h"
#include "app/tunnel/preview_book.h"
#include "app/tunnel/this_machine_tunnel.h"
#include "data/local/sql_preview_store.h"
#include "data/local/sql_tunnel_store.h"
#include "data/remote/cloudflare_client.h"
#include "data/secure/secret_service_tunnel_token_store.h"
#include "domain/models/tunnel.h"
#include "features/shell/ai_panel.h"
#include "features/shell/notify_off_note.h"
#include "features/shell/right_rail.h"
#include "features/shell/sync_view.h"
#include "features/shell/top_bar.h"
#include "features/shell/top_bar_parts.h"
#include "features/shell/waiting_cards.h"
#include "features/sync/conflict_dialog.h"
#include "l10n/app_localizations_ko.h"
#include "platform/system/bundled_cloudflared.h"
#include "shell_fixture.h"
#include "support/app_instance.h"
#include "support/fake_clock.h"
#include "support/snapshot.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/kestrow_icon_button.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_note.h"
#include "ui/kit/text_link.h"

#include <QDateTime>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace vt::rail_test {
namespace {

// Decodes a UTF-8 literal, so the Korean texts can be written as plain strings and compared with
// the QString values the widgets return.
QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Handed straight to SyncView::from and tooltip, which lets the first test check texts without
// building a widget.
const AppLocalizationsKo ko;

// A notifier that answers the access it is set to.
class FixedNotifier : public Notifier
{
public:
    explicit FixedNotifier(NotifyAccess access)
        : m_access(access)
    {
    }
    QCoro::Task<QString> post(QString, QString, QString) override { co_return QStringLiteral("sent"); }
    QCoro::Task<NotifyAccess> access() override
    {
        // The answer comes from a coroutine, so a caller may get it only after the event loop has
        // run. That is why tests with a watch drain events before they look at its state.
        const NotifyAccess answer = m_access;
        co_return answer;
    }
    QCoro::Task<> openSystemSettings() override
    {
        // Counts the calls, so a test can tell that a click on the settings link reached the
        // notifier exactly once.
        ++opened;
        co_return;
    }
    int opened = 0;

private:
    // Set in the constructor and not changed afterwards; a test that needs another access builds a
    // new notifier, as ShowsOnlyForOff does for each value.
    NotifyAccess m_access;
};

// 09:05 today, local time.
Instant localNineOhFive()
{
    // The expected texts contain the wall-clock time 09:05. Building the instant from local time
    // keeps them right in whatever time zone the test machine runs.
    return Instant::fromMillis(QDateTime(QDate::currentDate(), QTime(9, 5), Qt::LocalTime).toMSecsSinceEpoch());
}

// Runs SyncView::from over a table of sources and compares every part of the result. Where several
// conditions hold at once, the rows also fix which one wins: a refused local write beats offline
// and failing uploads, while signed out or a locked vault hides even the counts.
TEST(SyncView, TextColourAndCountsFromTheSources)
{
    const QString name = QStringLiteral("김하늘");
    struct Case {
        const char *name;
        // Filled by position, so the values in each row must follow the field order of
        // SyncSources. A field inserted in the middle of that struct would shift the meaning of
        // the rows after it.
        SyncSources sources;
        QString text;
        // A role of the theme rather than a concrete colour, so the same expectation holds for the
        // light and the dark look.
        SemRole color;
        int conflicts;
        // Conflicting items are taken out of the waiting item changes, then the other waiting
        // uploads are added. Offline with 2 conflicts and 4 changes gives 2; 3 conflicts, 3
        // changes and 1 other upload give 1. While online, item changes alone give 0, but 5
        // changes with 1 work-log event give 6, and failing uploads bring the 2 changes back into
        // the count.
        int pending;
        QString tooltip;
    } cases[] = {
        {"signed out: nothing counts",
         {std::nullopt, SyncStatus::offline, 3, 9, localNineOhFive(), false, 4, 2},
         s("로그인 전"),
         &Sem::faint,
         0,
         0,
         s("로그인 전")},
        {"signed in with the vault locked", {name, SyncStatus::stopped, 0, 5}, name, &Sem::ok, 0, 0, name},
        {"signed in without item sync", {name, std::nullopt}, name, &Sem::ok, 0, 0, name},
        {"offline since 09:05 with conflicts",
         {name, SyncStatus::offline, 2, 4, localNineOhFive()},
         s("끊김 · 다시 시도 중 · 마지막 09:05"),
         &Sem::warn,
         2,
         2,
         s("끊김 · 다시 시도 중 · 마지막 09:05 · 충돌 2 · 올릴 것 2")},
        {"offline before the first pull",
         {name, SyncStatus::offline},
         s("끊김 · 다시 시도 중"),
         &Sem::warn,
         0,
         0,
         s("끊김 · 다시 시도 중")},
        {"online: item changes alone are not worth a badge",
         {name, SyncStatus::connected, 0, 5, localNineOhFive()},
         s("동기화됨 · 09:05"),
         &Sem::ok,
         0,
         0,
         s("동기화됨 · 09:05")},
        {"online with a work-log event waiting",
         {name, SyncStatus::connected, 0, 5, localNineOhFive(), false, 1},
         s("동기화됨 · 09:05"),
         &Sem::ok,
         0,
         6,
         s("동기화됨 · 09:05 · 올릴 것 6")},
        {"conflicts leave the pending count",
         {name, SyncStatus::connected, 3, 3, {}, false, 0, 1},
         s("연결됨"),
         &Sem::ok,
         3,
         1,
         s("연결됨 · 충돌 3 · 올릴 것 1")},
        {"online while item uploads fail, also during the retry: the failure form with the count",
         {name, SyncStatus::connected, 0, 2, localNineOhFive(), true, 0, 0, 0, std::nullopt, true},
         s("올리지 못함 · 다시 시도 중"),
         &Sem::warn,
         0,
         2,
         s("올리지 못함 · 다시 시도 중 · 올릴 것 2")},
        {"local writes refused for want of space, above offline and failing uploads",
         {name, SyncStatus::offline, 0, 2, localNineOhFive(), false, 0, 0, 0, std::nullopt, true, StoreRefusal::space},
         s("저장하지 못함 · 디스크 공간 부족"),
         &Sem::danger,
         0,
         2,
         s("저장하지 못함 · 디스크 공간 부족 · 올릴 것 2")},
        {"local writes refused: no access",
         {name, SyncStatus::connected, 0, 0, localNineOhFive(), true, 0, 0, 0, std::nullopt, false, StoreRefusal::access},
         s("저장하지 못함 · 데이터 폴더에 쓸 수 없음"),
         &Sem::danger,
         0,
         0,
         s("저장하지 못함 · 데이터 폴더에 쓸 수 없음")},
        {"local writes refused: damaged file",
         {name, SyncStatus::connected, 0, 0, {}, false, 0, 0, 0, std::nullopt, false, StoreRefusal::damaged},
         s("저장하지 못함 · 데이터베이스 손상"),
         &Sem::danger,
         0,
         0,
         s("저장하지 못함 · 데이터베이스 손상")},
        {"local writes refused: another cause",
         {name, SyncStatus::connected, 0, 0, {}, false, 0, 0, 0, std::nullopt, false, StoreRefusal::other},
         s("저장하지 못함 · 다시 시도 중"),
         &Sem::danger,
         0,
         0,
         s("저장하지 못함 · 다시 시도 중")},
        {"signed in with the vault locked: nothing is recorded, whatever was refused",
         {name, SyncStatus::stopped, 0, 0, {}, false, 0, 0, 0, std::nullopt, false, StoreRefusal::space},
         name,
         &Sem::ok,
         0,
         0,
         name},
        {"connecting", {name, SyncStatus::connecting}, s("연결 중…"), &Sem::faint, 0, 0, s("연결 중…")},
        {"busy",
         {name, SyncStatus::connected, 0, 0, localNineOhFive(), true},
         s("동기화 중…"),
         &Sem::ok,
         0,
         0,
         s("동기화 중…")},
    };
    for (const Case &c : cases) {
        // Adds the row's name to a failure message; without it, a failed comparison in the loop
        // would not tell which row it belongs to.
        SCOPED_TRACE(c.name);
        const SyncView view = SyncView::from(c.sources, ko);
        EXPECT_EQ(view.text, c.text);
        EXPECT_TRUE(view.color == c.color);
        EXPECT_EQ(view.conflicts, c.conflicts);
        EXPECT_EQ(view.pending, c.pending);
        // The tooltip is the text followed by the counts that are not zero. With 2 conflicts and 2
        // uploads both parts are added; with both at 0 it equals the text.
        EXPECT_EQ(view.tooltip(ko), c.tooltip);
        EXPECT_EQ(view.account, c.sources.name);
    }
    // Only the tunnel state is filled in, so the check also shows that tunnel trouble is reported
    // without a signed-in account or a sync status.
    SyncSources tunnel;
    for (auto [state, trouble] :
         {std::pair{TunnelState::reconnecting, true}, {TunnelState::failed, true}, {TunnelState::connected, false}}) {
        tunnel.tunnel = state;
        EXPECT_EQ(SyncView::from(tunnel, ko).tunnelTrouble, trouble) << int(state);
    }
    EXPECT_FALSE(SyncView::from(SyncSources{}, ko).tunnelTrouble) << "no tunnel is no trouble";
}

// The shell with the work board, the emergency stop and the notification watch provided.
struct AgentsHost {
    // Builds the services first and then starts the shell over them. The access has to be chosen
    // here because the notifier keeps it for its whole life.
    explicit AgentsHost(NotifyAccess access = NotifyAccess::allowed, QSize size = {1280, 800})
        : notifier(access)
    {
        // Set before start, because the shell's widgets look these services up when they are
        // built. The lambda keeps a pointer to this object, so an AgentsHost must stay where it
        // was constructed and must not be copied or moved.
        host.provideExtra = [this](Services &services) {
            services.provide<WorkBoard>(QStringLiteral("WorkBoard"), &board, ProvisionForm::changeNotifying, true);
            services.provide<AiStop>(QStringLiteral("AiStop"), &stop, ProvisionForm::changeNotifying, true);
            services.provide<NotifyAccessWatch>(QStringLiteral("NotifyAccessWatch"), &watch,
                                                               ProvisionForm::changeNotifying, true);
        };
        // Gives work queued while the services were constructed a turn before the shell is built
        // over them.
        test::drainEvents();
        host.start(size);
    }
    TopBar *bar() const { return host.shell()->topBar(); }
    AiPanel *panel() const { return host.shell()->aiPanel(); }
    RightRail *rail() const { return host.shell()->rightRail(); }
    void resize(int width)
    {
        // The height stays at 800, so a test that calls this varies the width alone. Draining
        // afterwards lets the layout and the compact forms settle before anything is checked.
        host.root->resize(width, 800);
        test::drainEvents();
    }

    test::FakeClock clock;
    FixedNotifier notifier;
    // Holds a reference to the notifier, which therefore has to be declared above it. The stop
    // depends on the board below in the same way.
    NotifyAccessWatch watch{notifier};
    WorkBoard board{clock, [] { return 30; }};
    AiStop stop{board};
    // Declared last so that it is destroyed first: the shell's widgets go away while the board,
    // the stop and the watch they read still exist.
    test::ShellHost host;
};

TEST(TopBarAiArea, ShowsAgentsAndWorkByWidth)
{
    AgentsHost h;
    TopBarAiArea *area = h.bar()->aiArea();
    EXPECT_FALSE(area->isVisible()) << "no agent, no work, no stop";

    // The arguments are the number of running work modes, the minutes left and the number of
    // waiting requests. Here that is one work mode with 12 minutes and nothing waiting.
    h.host.state.setWork(1, 12, 0);
    EXPECT_TRUE(area->isVisible());
    EXPECT_FALSE(area->pill()->isVisible()) << "work without an agent shows only the stop button";
    EXPECT_TRUE(area->stopButton()->isVisible());

    // Connected agents are what bring the pill up; the work set above was not enough for it.
    h.host.state.setConnectedAi({QStringLiteral("Claude"), QStringLiteral("Codex"), QStringLiteral("Gemini")});
    h.host.state.setWork(2, 7, 0);
    // The same state is shown at two widths. At 1280 the pill has the mode, the count 2 and 7
    // minutes; at 1000 only the minutes remain and the stop button turns compact.
    struct Case {
        int width;
        QString work;
        bool compact;
    } cases[] = {{1280, s("작업 모드 2 · 7분"), false}, {1000, s("7분"), true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        h.resize(c.width);
        EXPECT_TRUE(area->pill()->isVisible());
        EXPECT_EQ(area->pill()->aiText(), s("AI 3"));
        EXPECT_EQ(area->pill()->workText(), c.work);
        EXPECT_EQ(area->pill()->toolTip(), s("Claude · Codex · Gemini"));
        EXPECT_EQ(area->stopButton()->isCompact(), c.compact);
        // A compact button has no room for its label, so the tooltip carries it. In the wide form
        // the label is visible and the tooltip stays empty.
        EXPECT_EQ(area->stopButton()->toolTip(), c.compact ? s("즉시 멈춤") : QString());
    }
    // The agents are still connected, so the pill remains and only its work part becomes empty.
    h.host.state.setWork(0, std::nullopt, 0);
    EXPECT_EQ(area->pill()->workText(), QString()) << "no work: the pill shows only the agents";
}

TEST(TopBarAiArea, TheStopButtonStopsAndResumes)
{
    // Starts at the narrow width, so the button is compact at first and its change to the full
    // form after the stop can be seen.
    AgentsHost h(NotifyAccess::allowed, {1000, 800});
    h.host.state.setWork(1, 20, 0);
    StopButton *button = h.bar()->aiArea()->stopButton();
    EXPECT_TRUE(button->isCompact());
    EXPECT_EQ(button->shortcutKeys(), s("Shift+Super+."));
    // One button does both jobs: this click stops, and the same button clicked again while stopped
    // resumes.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(h.stop.stopped());
    EXPECT_EQ(button->label(), s("멈춰 있음 — 다시 허용"));
    EXPECT_FALSE(button->isCompact()) << "the stopped label shows in full at every width";
    h.host.state.setWork(0, std::nullopt, 0);
    EXPECT_TRUE(button->isVisible()) << "the stop holds without work";
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(h.stop.stopped());
    // With no agent, no work and no stop left, nothing keeps the area on screen, which is the
    // state the previous test starts from.
    EXPECT_FALSE(h.bar()->aiArea()->isVisible());
}

TEST(TopBar, HostSearchAndAccountButton)
{
    test::ShellHost host;
    host.start();
    // Starts away from the terminal page, so the move there after the click on the search is a
    // real change of page.
    host.go(QStringLiteral("/hosts"));
    HostSearchButton *search = host.shell()->topBar()->hostSearch();
    EXPECT_EQ(search->accessibleName(), s("호스트 열기"));
    EXPECT_EQ(search->width(), HostSearchButton::wideWidth);
    QTest::mouseClick(search, Qt::LeftButton);
    host.settle();
    // The bar also serves as the handle for dragging the window. A call recorded here would mean
    // the click had passed through the button to the bar.
    EXPECT_TRUE(host.windowCalls.isEmpty()) << host.windowCalls.join(u',').toStdString();
    // The button does not open the picker itself: it leaves a request in the shell state and moves
    // to the terminal page.
    EXPECT_TRUE(host.state.hostPickerRequested());
    EXPECT_EQ(host.location(), QStringLiteral("/terminal"));

    AccountButton *account = host.shell()->topBar()->accountButton();
    EXPECT_EQ(account->name(), s("로그인 전"));
    // With nobody signed in, the avatar takes its initial from the placeholder text, so it is the
    // first syllable of that text.
    EXPECT_EQ(account->avatar()->initial(), s("로"));
    EXPECT_EQ(account->toolTip(), s("로그인 전"));
    // The dot uses the same role that SyncView gives to the signed-out state.
    EXPECT_EQ(account->dotColor(), Tokens::c(account).faint);
    QTest::mouseClick(account, Qt::LeftButton);
    host.settle();
    EXPECT_EQ(host.location(), QStringLiteral("/settings/account"));
    EXPECT_TRUE(host.windowCalls.isEmpty()) << "no click on the bar's controls starts a drag";

    host.root->resize(1000, 800);
    test::drainEvents();
    EXPECT_EQ(search->width(), HostSearchButton::narrowWidth);
}

TEST(AiPanel, NothingWaitingThenCardsWithTheNotificationsNote)
{
    // Access is off from the start, so the note's appearance later in the test depends on requests
    // waiting and not on a change of access.
    AgentsHost h(NotifyAccess::off);
    h.host.go(QStringLiteral("/terminal"));
    AiPanel *panel = h.panel();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->waitingHeading()->countText(), QStringLiteral("0"));
    EXPECT_FALSE(panel->waitingHeading()->isHighlighted());
    EXPECT_TRUE(panel->nothingWaiting()->isVisible());
    EXPECT_EQ(panel->nothingWaiting()->text(), s("확인할 것이 없어요"));
    EXPECT_FALSE(panel->notifyNote()->isVisible()) << "no note while nothing waits, even with access off";
    EXPECT_EQ(panel->agentsHeading()->countText(), QStringLiteral("0"));
    EXPECT_TRUE(panel->noAgent()->isVisible());

    // Submitting fills the board, from which the cards are made. The counts and agent names are
    // put into the shell state separately below, so this test has to keep both sides at two
    // requests by hand.
    h.board.submit(QStringLiteral("c1"), QStringLiteral("Claude"), {QStringLiteral("local")}, 15,
                                                                    QStringLiteral("배포 스크립트 고치기"));
    h.board.submit(QStringLiteral("c2"), QStringLiteral("Codex"), {QStringLiteral("local")}, std::nullopt,
                                                                   QStringLiteral("로그 보기"));
    h.host.state.setWork(0, std::nullopt, 2);
    h.host.state.setConnectedAi({QStringLiteral("Claude"), QStringLiteral("Codex")});
    EXPECT_EQ(panel->waitingHeading()->countText(), QStringLiteral("2"));
    EXPECT_TRUE(panel->waitingHeading()->isHighlighted());
    EXPECT_FALSE(panel->nothingWaiting()->isVisible());
    ASSERT_TRUE(panel->notifyNote()->isVisible());
    EXPECT_EQ(panel->notifyNote()->findChild<StyledText *>(
        QStringLiteral("notifyOffText"))->text(),
        s("데스크톱 알림이 꺼져 있어 알림 띠가 오지 않아요. 데스크톱의 알림 설정에서 켜 주세요."));
    // The y values are relative to each widget's parent, so the comparison means something only
    // while the note and the cards share one parent.
    EXPECT_LT(panel->notifyNote()->y(), panel->cards()->y()) << "the note comes before the cards";
    EXPECT_EQ(panel->cards()->cardCount(), 2);
    // The click has to travel from the link through the watch to
    // FixedNotifier::openSystemSettings, which is a coroutine. Events are drained before its
    // counter is read.
    QTest::mouseClick(panel->notifyNote()->settingsLink(), Qt::LeftButton);
    test::drainEvents();
    EXPECT_EQ(h.notifier.opened, 1);
    EXPECT_EQ(panel->agentNames(), QStringList({QStringLiteral("Claude"), QStringLiteral("Codex")}));
    EXPECT_FALSE(panel->noAgent()->isVisible());

    // A card's button decides on its request.
    auto *approve = panel->cards()->findChild<TermButton *>(QStringLiteral("workApprove"));
    // Both cards have a button with this object name, and findChild returns one of them. The
    // checks below look only at counts, so it does not matter which request gets approved.
    ASSERT_TRUE(approve);
    EXPECT_EQ(approve->label(), s("확인"));
    approve->click();
    test::drainEvents();
    // Approving moves a request from waiting to running: the cards go from 2 to 1 and the list of
    // active work from 0 to 1.
    EXPECT_EQ(panel->cards()->cardCount(), 1);
    EXPECT_EQ(panel->activeWork()->rowCount(), 1);
}

TEST(AiPanel, StopNoteGuideLinkAndClosing)
{
    AgentsHost h;
    h.host.go(QStringLiteral("/terminal"));
    AiPanel *panel = h.panel();
    EXPECT_FALSE(panel->stopNote()->isVisible());
    // Stops through the service instead of the button, so the note has to follow the notification
    // from AiStop and not a click in the panel.
    h.stop.stop();
    EXPECT_TRUE(panel->stopNote()->isVisible());
    EXPECT_EQ(panel->stopNote()->text(), s("AI 입력이 모두 멈춰 있어요. 작업 모드도 끝났어요."));
    EXPECT_EQ(panel->stopNote()->kind(), TermNoteKind::error);
    h.stop.resume();
    EXPECT_FALSE(panel->stopNote()->isVisible());

    QTest::mouseClick(panel->closeButton(), Qt::LeftButton);
    // The open flag lives in the shell state. The panel's visibility and the rail button's active
    // look both follow it, so all three are checked after one click.
    EXPECT_FALSE(h.host.state.aiPanelOpen());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(h.rail()->aiButton()->isActive());
    h.host.go(QStringLiteral("/hosts"));
    h.host.go(QStringLiteral("/terminal"));
    // The panel is looked up again after the page changes, so the check does not rely on the
    // earlier widget having survived them.
    EXPECT_FALSE(h.panel()->isVisible()) << "closed stays closed across pages";
    // On the terminal page the rail's button is a toggle: this click opens the panel, and the next
    // one closes it again.
    h.rail()->aiButton()->click();
    EXPECT_TRUE(h.panel()->isVisible());
    EXPECT_TRUE(h.rail()->aiButton()->isActive());

    // Elsewhere the rail's button opens the panel on the terminal page.
    h.rail()->aiButton()->click();
    // The click just before closed the panel. Leaving the terminal page in that state makes the
    // later click prove that it opens the panel as well as changing the page.
    h.host.go(QStringLiteral("/logs"));
    EXPECT_TRUE(h.rail()->logsButton()->isActive());
    h.rail()->aiButton()->click();
    h.host.settle();
    EXPECT_EQ(h.host.location(), QStringLiteral("/terminal"));
    EXPECT_TRUE(h.host.state.aiPanelOpen());

    QTest::mouseClick(h.panel()->guideLink(), Qt::LeftButton);
    h.host.settle();
    EXPECT_EQ(h.host.location(), QStringLiteral("/ai?tab=guide"));
}

TEST(NotifyOffNote, ShowsOnlyForOff)
{
    // Covers not asked and unknown besides allowed, because an undecided access could easily be
    // mistaken for a refused one.
    for (NotifyAccess access :
         {NotifyAccess::allowed, NotifyAccess::notAsked, NotifyAccess::unknown, NotifyAccess::off}) {
        SCOPED_TRACE(int(access));
        AgentsHost h(access);
        test::drainEvents();
        // Reads the note's own flag instead of its visibility. Nothing is waiting in this shell,
        // so the panel would keep the note hidden even with access off.
        EXPECT_EQ(h.panel()->notifyNote()->accessOff(), access == NotifyAccess::off);
    }
}

// Two machines of one account with a real conflict on the second, whose services the shell reads,
// with the tunnel and previews of the cloud area.
class RailWithSync : public ::testing::Test
{
protected:
    // Signs in two machines and builds the cloud services over the second one. The shell is not
    // started here; each test does that itself, so it can prepare data first.
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        test::startTwoMachines(service, browser, clock, a, b);
        // A fatal failure inside the helper leaves only the helper. Without this check the setup
        // would go on and dereference a second machine that may not exist.
        if (HasFatalFailure())
            return;
        connection = std::make_unique<CloudflareConnection>(*b->items, cloudflare, clock);
        tunnelStore = std::make_unique<SqlTunnelStore>(*b->foundation.database);
        tokens = std::make_unique<SecretServiceTunnelTokenStore>(*b->storage);
        previewStore = std::make_unique<SqlPreviewStore>(*b->foundation.database);
        // Answers with the same account the test previews are stored under, so the preview book
        // and the stored rows agree on whose previews they are.
        const AccountIdSource accountId = [] { return std::optional<QString>(test::kAppAccount); };
        tunnel = std::make_unique<ThisMachineTunnel>(
            accountId, cloudflare, cloudflared, *connection, []() -> QCoro::Task<QString> { co_return QString(); },
            QStringLiteral("dev box"), *tunnelStore, *tokens, clock);
        // Takes the connection and the tunnel by reference, so both must be built before it and
        // destroyed after it.
        previews = std::make_unique<PreviewBook>(accountId, cloudflare, *connection, QStringLiteral("dev box"),
                                                 *b->logs, *previewStore, *tunnel, clock);
        // Only stored for now and run when a test starts the shell. It hands out plain pointers,
        // while the fixture and the second machine keep ownership.
        agents.host.provideExtra = [this](Services &services) {
            provideAgents(services);
            services.provide<AuthSession>(QStringLiteral("AuthSession"), b->auth.get(), ProvisionForm::changeNotifying);
            services.provide<ItemSync>(QStringLiteral("ItemSync"), b->items.get(), ProvisionForm::changeNotifying);
            services.provide<WorkLogBook>(QStringLiteral("WorkLogBook"), b->logs.get(), ProvisionForm::changeNotifying,
                                                         true);
            services.provide<OutputRecorder>(QStringLiteral("OutputRecorder"), b->recorder.get(),
                                                            ProvisionForm::changeNotifying, true);
            services.provide<ThisMachineTunnel>(QStringLiteral("ThisMachineTunnel"), tunnel.get(),
                                                           ProvisionForm::changeNotifying);
            services.provide<PreviewBook>(QStringLiteral("PreviewBook"), previews.get(),
                                                         ProvisionForm::changeNotifying);
            services.provide<HostKeyBoard>(QStringLiteral("HostKeyBoard"), &hostKeys, ProvisionForm::changeNotifying,
                                                          true);
        };
    }
    // Takes things down from the user to the used: first the widgets, then the previews, the
    // tunnel, the connection and finally the machines. GoogleTest calls this even after a setup
    // that stopped early, and resetting an empty pointer does nothing.
    void TearDown() override
    {
        agents.host.root.reset();
        // Events the closing shell left behind run now, while the services they may touch still
        // exist.
        test::drainEvents();
        previews.reset();
        tunnel.reset();
        connection.reset();
        b.reset();
        a.reset();
    }
    void provideAgents(Services &services)
    {
        services.provide<WorkBoard>(QStringLiteral("WorkBoard"), &board, ProvisionForm::changeNotifying, true);
        services.provide<AiStop>(QStringLiteral("AiStop"), &stop, ProvisionForm::changeNotifying, true);
        services.provide<NotifyAccessWatch>(QStringLiteral("NotifyAccessWatch"), &watch, ProvisionForm::changeNotifying,
                                                           true);
    }
    RightRail *rail() const { return agents.host.shell()->rightRail(); }
    // Stored previews (id, switched on) that the book then loads.
    void showPreviews(const std::vector<std::pair<const char *, bool>> &list)
    {
        // Gives each preview a time one microsecond after the one before: p1 gets +1, p2 +2 and p3
        // +3. No two share a time, so their order is definite.
        std::int64_t n = 0;
        for (const auto &[id, on] : list) {
            const Preview preview{QString::fromUtf8(id), QString::fromUtf8(id), QStringLiteral("Z"),
                                  QStringLiteral("example.com"), 3000, true, false, on, std::nullopt,
                                  clock.now() + std::chrono::microseconds(++n)};
            test::await(previewStore->put(test::kAppAccount, preview));
        }
        // Putting rows into the store does not go through the book, so the book has to load them
        // before the rail can count them.
        test::await(previews->load());
    }

    test::LocalAccountService service;
    test::FakeBrowser browser;
    test::FakeClock clock;
    std::unique_ptr<test::AppInstance> a;
    std::unique_ptr<test::AppInstance> b;
    CloudflareClient cloudflare;
    BundledCloudflared cloudflared{QStringLiteral("cloudflared.pid")};
    std::unique_ptr<CloudflareConnection> connection;
    std::unique_ptr<SqlTunnelStore> tunnelStore;
    std::unique_ptr<SecretServiceTunnelTokenStore> tokens;
    std::unique_ptr<SqlPreviewStore> previewStore;
    std::unique_ptr<ThisMachineTunnel> tunnel;
    std::unique_ptr<PreviewBook> previews;
    HostKeyBoard hostKeys;
    // Access is off so that the snapshots, which have requests waiting, also include the
    // notifications note.
    FixedNotifier notifier{NotifyAccess::off};
    NotifyAccessWatch watch{notifier};
    WorkBoard board{clock, [] { return 30; }};
    AiStop stop{board};
    // The last member, so the shell host is destroyed before the board, the stop and the watch
    // declared above it.
    struct Shell {
        test::ShellHost host;
    } agents;
};

// One host item whose copies differ only in the address, so a conflict built from three of them is
// about that single field.
Json hostCopy(const char *address)
{
    return Json{{"name", "web"}, {"address", address}, {"port", 22}, {"username", "deploy"}};
}

TEST_F(RailWithSync, TheSyncButtonOpensTheConflictDialogOnlyWithConflicts)
{
    agents.host.start();
    KestrowIconButton *sync = rail()->syncButton();
    // Without conflicts there is no dot at all, as opposed to a dot that shows 0.
    EXPECT_FALSE(sync->countDot());
    // Only the start is compared, because the time that follows depends on when the machine last
    // synced.
    EXPECT_TRUE(sync->toolTip().startsWith(s("동기화됨 · "))) << sync->toolTip().toStdString();
    EXPECT_EQ(agents.host.shell()->topBar()->accountButton()->name(), QStringLiteral("Velmar Dev"));
    EXPECT_EQ(agents.host.shell()->topBar()->accountButton()->dotColor(), Tokens::c(sync).ok);
    sync->click();
    agents.host.settle();
    EXPECT_EQ(agents.host.location(), QStringLiteral("/settings/account"));
    EXPECT_FALSE(agents.host.root->findChild<ConflictDialog *>());

    // Goes back to the terminal page, so the later check can tell that the dialog opened in place
    // instead of moving to the account settings.
    agents.host.go(QStringLiteral("/terminal"));
    test::conflictOnSecond(service, *a, *b,
                           {{QStringLiteral("h1"), hostCopy("10.0.0.1"), hostCopy("10.0.0.2"), hostCopy("10.0.0.3")}});
    if (HasFatalFailure())
        return;
    test::drainEvents();
    // An assertion and not an expectation, because the next line dereferences the dot.
    ASSERT_TRUE(sync->countDot());
    EXPECT_EQ(sync->countDot()->count(), 1);
    EXPECT_TRUE(sync->toolTip().contains(s(" · 충돌 1"))) << sync->toolTip().toStdString();
    sync->click();
    test::drainEvents();
    auto *dialog = agents.host.root->findChild<ConflictDialog *>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(agents.host.location(), QStringLiteral("/terminal"));
    // Closes through the dialog's route and drains events, so the dialog is not still open when
    // the fixture takes the shell down.
    DialogRoute::of(dialog)->close();
    test::drainEvents();
}

TEST_F(RailWithSync, TunnelTroubleColoursThePreviewsBadge)
{
    agents.host.start();
    KestrowIconButton *button = rail()->tunnelButton();
    EXPECT_EQ(button->toolTip(), s("켜진 터널링 0개 — 누르면 터널"));
    EXPECT_FALSE(button->countDot());
    // Two of the three are switched on, so the badge has to show 2: the count is of active
    // previews, not of stored ones.
    showPreviews({{"p1", true}, {"p2", true}, {"p3", false}});
    ASSERT_TRUE(button->countDot());
    EXPECT_EQ(button->countDot()->count(), 2);
    const Sem &sem = Tokens::c(button);
    // One pixel stands for the dot's fill, so it has to lie inside the dot and clear of the digit.
    // A change to the dot's size or number could require another point.
    EXPECT_EQ(test::renderWidget(button->countDot()).pixelColor(3, 9).rgb(), sem.ok.rgb());
    // Without a Cloudflare link the tunnel cannot start: it fails, and the badge says so.
    test::await(tunnel->start());
    ASSERT_EQ(tunnel->state(), TunnelState::failed);
    // The count has not changed; only the tunnel's failure turns the fill from the ok role to the
    // warning role.
    EXPECT_EQ(test::renderWidget(button->countDot()).pixelColor(3, 9).rgb(), sem.warn.rgb());
    button->click();
    agents.host.settle();
    EXPECT_EQ(agents.host.location(), QStringLiteral("/cloud?tab=tunnel"));
}

TEST_F(RailWithSync, SnapshotsOfTheFullShell)
{
    board.hostName = [](const QString &) { return QStringLiteral("dev box"); };
    board.submit(QStringLiteral("c1"), QStringLiteral("Claude"), {QStringLiteral("local")}, 15,
                                                                  QStringLiteral("배포 스크립트의 경로 오류 고치기"));
    // Goes to a different board than the work requests, so the waiting list in the pictures mixes
    // two kinds of card.
    hostKeys.submit(QStringLiteral("c2"), QStringLiteral("Codex"), QStringLiteral("github.com"),
                    QStringLiteral("web-prod"), QStringLiteral("web-prod"),
                    {QStringLiteral("github.com ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl")}, 22);
    const WorkRequest &running = board.submit(
        QStringLiteral("c2"), QStringLiteral("Codex"), {QStringLiteral("local")}, 20, QStringLiteral("테스트 돌리기"));
    // Approved at once, so this request appears as running work while the first one stays a
    // waiting card.
    board.approve(running.id);
    agents.host.state.setConnectedAi({QStringLiteral("Claude"), QStringLiteral("Codex")});
    // Mirrors the boards by hand: one approved work mode of 20 minutes, and two waiting requests,
    // the work request and the host key.
    agents.host.state.setWork(1, 20, 2);
    showPreviews({{"p1", true}});
    // Made before the shell starts, so the first picture already has the conflict on the sync
    // button.
    test::conflictOnSecond(service, *a, *b,
                           {{QStringLiteral("h1"), hostCopy("10.0.0.1"), hostCopy("10.0.0.2"), hostCopy("10.0.0.3")}});
    if (HasFatalFailure())
        return;
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        const QString look = mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        agents.host.settings->setThemeMode(mode);
        // The root is empty on the first pass only. The shell thus starts once, in the light look,
        // and the second pass switches the running shell to dark.
        if (!agents.host.root)
            agents.host.start();
        agents.host.go(QStringLiteral("/terminal"));
        // Two widths in two looks give four pictures, with names such as shell_full_1280_light.
        for (int width : {1280, 1000}) {
            const QString path = test::saveSnapshot(
                agents.host.root.get(), QStringLiteral("shell_full_%1_%2").arg(width).arg(look), QSize(width, 800));
            // Checks that the picture was written, not what it shows; the test does not compare
            // pixels.
            EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        }
    }
}

} // namespace
} // namespace vt::rail_test
