// The layers a session view puts over its terminal: the connecting screen with its live connect
// log, the log frozen where a failed attempt stopped, and the ending banner with its texts.
#include "app/hosts/host_book.h"
#include "domain/async/completer.h"
#include "domain/ports/ssh_openings.h"
#include "features/terminal/connect_log.h"
#include "support/app_instance.h"
#include "terminal_fixture.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"

namespace vt::session_layers_test {
namespace {

using namespace std::chrono_literals;

// The expected texts are Korean, so the literals are read as UTF-8; Latin-1 would garble them and
// no comparison could match.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// An attempt that waits until the clock reaches `after`, then fails; a failure at once for zero.
QCoro::Task<std::unique_ptr<PtyProcess>> failLater(Clock &clock, std::chrono::milliseconds after, SshFailure failure)
{
    // A zero wait skips the sleep, so the failure needs no clock step once the attempt has begun.
    // The coroutine keeps `clock` by reference while it is suspended, so the clock has to outlive
    // it.
    if (after > 0ms) {
        QCoro::Task<> waiting = clock.sleep(after);
        co_await waiting;
    }
    // Thrown inside a coroutine, the error is kept in the task and reaches whoever awaits it, not
    // the code that called `failLater`.
    throw SshError(failure);
}

TEST(SessionEndingText, EachWayASessionEndsHasItsText)
{
    // The locale is fixed, so the texts do not depend on the language of the machine running the
    // test.
    const auto l10n = lookupAppLocalizations(QLocale(QLocale::Korean));
    using F = SshFailure;
    // The endings are filled by position, so a field added or moved in `SessionEnding` shifts the
    // meaning of these rows. The first three belong together: with port 2222 known, a reason from
    // a failed opening replaces the offer to open the port, and without a port such a reason is
    // ignored and the plain unreachable text stands. A session that ended without an exit code is
    // shown as code -1.
    const struct {
        SessionEnding ending;
        const char *text;
    } cases[] = {
        {{F::unreachable, false, false, {}, 2222, s("열지 못했어요 — 이유")}, "열지 못했어요 — 이유"},
        {{F::unreachable, false, false, {}, 2222, {}},
         "SSH 포트(2222번)가 닫혀 있는 것 같아요 — 내 IP 로 열고 다시 접속할까요? 세션이 모두 닫히면 바로, 늦어도 "
         "2시간 뒤 닫혀요."},
        {{F::unreachable, false, false, {}, {}, s("남은 말")},
         "서버에 닿지 않아요 (주소 · 포트 · 네트워크를 확인하세요)"},
        {{F::unreachable, false, false, {}, {}, {}, true}, "이 호스트는 지워졌어요 · 이력에서 되살리면 다시 연결할 수 있어요"},
        {{F::auth, false, false, 0, {}, {}}, "로그인하지 못했어요 (사용자 · 비밀번호 · 키를 확인하세요)"},
        {{F::passphrase, false, false, {}, {}, {}}, "키 암호가 맞지 않아 키를 쓸 수 없어요"},
        {{F::hostKey, true, false, {}, {}, {}},
         "서버 지문이 저장된 것과 달라 연결하지 않았어요 — 지문 목록에서 그 줄을 지운 뒤 다시 연결하세요"},
        {{F::hostKey, false, false, {}, {}, {}}, "서버 지문을 신뢰하지 않아 연결하지 않았어요"},
        {{F::cancelled, false, true, {}, {}, {}}, "접속을 취소했어요"},
        {{{}, false, true, -1, {}, {}}, "연결이 끊겼어요 · 자동으로 다시 붙지 않아요"},
        {{{}, false, false, 0, {}, {}}, "세션이 끝났어요 · 종료 코드 0"},
        {{{}, false, false, {}, {}, {}}, "세션이 끝났어요 · 종료 코드 -1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(endingText(c.ending, *l10n), s(c.text));
}

// Runs the real workspace and views over scripted attempts instead of a network. Opening or
// reconnecting a host goes through `connectHost`, which starts a session whose attempt waits
// `attemptFor` on the test clock and then fails with `attemptEnds`. Log lines do not come from the
// attempt; the tests write them into the session themselves.
class SessionLayersTest : public test::TerminalFixture
{
protected:
    void SetUp() override
    {
        TerminalFixture::SetUp();
        // Has to be in place before a host is opened, since opening calls it to fill the pane.
        workspace->connectHost = [this](const std::shared_ptr<PaneLeaf> &pane, bool) {
            TerminalSessionSupport support{clock, {}, *l10n};
            auto session = std::make_shared<TerminalSession>(pane->sessionId, 100, support);
            // Both settings are read when the attempt starts, not when the session is made, so a
            // test sets them before it opens or reconnects.
            session->startRemote([this](int, int) { return failLater(clock, attemptFor, attemptEnds); },
                                 [this] { ++cancels; });
            // The pane holds the new session before `changed` goes out, so whatever reacts to the
            // signal finds it there.
            pane->session = std::move(session);
            Q_EMIT workspace->changed();
        };
    }

    void TearDown() override
    {
        // Attempts still waiting on the clock end now, so none is left suspended past the test.
        clock.advance(attemptFor);
        // Lets the attempts woken by the clock run to their end while the session objects they
        // report to still exist.
        test::drainEvents();
        TerminalFixture::TearDown();
    }

    // Names the pane by hand, because the connecting title is built from that name.
    std::shared_ptr<PaneLeaf> openHost()
    {
        workspace->openHost(s("h1"));
        auto pane = workspace->current()->active;
        pane->hostName = s("web-1");
        return pane;
    }
    // Qt reports a widget as visible only when its ancestors are shown too, so the visibility
    // checks need this call first.
    void showWindow(QSize size = {720, 420})
    {
        window->resize(size);
        window->show();
        test::drainEvents(5);
    }
    // The connecting and the frozen layer each hold a `ConnectLog`, so the search starts from the
    // layer's object name. `layer` must name an existing widget, as the lookup is not checked.
    static QStringList rows(SessionView *view, const char *layer)
    {
        auto *log = view->findChild<QWidget *>(QString::fromLatin1(layer))->findChild<ConnectLog *>();
        return log->rowTexts();
    }

    // A picture in the day theme; the view goes back to night afterwards.
    void snapshotDay(SessionView *view, const char *name)
    {
        // Night comes second on purpose: that pass takes no picture and just puts the theme back
        // for the checks that follow.
        for (const TerminalThemeName theme : {TerminalThemeName::day, TerminalThemeName::night}) {
            setPrefs([theme](const TerminalPrefs &p) { return p.copyWith({.theme = theme}); });
            view->setLook(TerminalLook(settings->terminal()));
            test::drainEvents();
            if (theme == TerminalThemeName::day)
                test::saveSnapshot(window.get(), QString::fromLatin1(name), window->size());
        }
    }

    // An hour outlasts the clock steps of a test, so by default an attempt stays connecting.
    // `TearDown` advances by the value held then, so lowering it after a longer attempt has begun
    // could leave that one waiting.
    std::chrono::milliseconds attemptFor = 1h;
    SshFailure attemptEnds = SshFailure::unreachable;
    // How often a session called the cancel function it got from `startRemote`.
    int cancels = 0;
};

TEST_F(SessionLayersTest, TheConnectingScreenCountsTheWaitAndACancelFreezesTheLog)
{
    const auto pane = openHost();
    SessionView *view = viewOf(pane);
    showWindow();
    TerminalSession &session = *pane->session;
    ASSERT_EQ(session.state(), SessionState::connecting);
    EXPECT_TRUE(view->connectingLayer()->isVisible());
    EXPECT_FALSE(view->endedBanner()->isVisible());
    EXPECT_EQ(view->findChild<StyledText *>(s("sessionConnectingTitle"))->text(), s("web-1 에 접속 중…"));
    // The scripted attempt logs nothing, so the log is empty until the test writes to it.
    EXPECT_TRUE(rows(view, "sessionConnecting").isEmpty());

    session.logConnect({SshStep::connecting, s("127.0.0.1:2222")});
    clock.advance(400ms);
    session.logConnect({SshStep::connected, {}});
    session.logConnect({SshStep::hostKey, s("ssh-ed25519 SHA256:abc")});
    clock.advance(100ms);
    session.logConnect({SshStep::authenticating, s("key")});
    session.logConnect({SshStep::authenticated, {}});
    session.logConnect({SshStep::shell, {}});
    const QStringList steps{s("127.0.0.1:2222 에 붙는 중…"),
                            s("붙었어요"),
                            s("서버 지문 ssh-ed25519 SHA256:abc"),
                            s("키로 로그인 중…"),
                            s("로그인됐어요"),
                            s("셸 여는 중…")};
    EXPECT_EQ(rows(view, "sessionConnecting"), steps);
    // Entry 2 is the host key line, written after the single step of 400 ms, hence 0.4s since the
    // start.
    EXPECT_EQ(ConnectLog::secondsSince((session.connectLog()[2].at - *session.connectStartedAt()).count()), s("0.4s"));

    // The last row waits in silence for two whole seconds, then counts them.
    clock.advance(1999ms);
    EXPECT_EQ(rows(view, "sessionConnecting").last(), s("셸 여는 중…"));
    clock.advance(1ms);
    EXPECT_EQ(rows(view, "sessionConnecting").last(), s("셸 여는 중…  2초째 기다리는 중"));
    // 1999 + 1 + 1500 ms make 3.5 s of waiting, shown as 3: part seconds are dropped, not rounded.
    clock.advance(1500ms);
    EXPECT_EQ(rows(view, "sessionConnecting").last(), s("셸 여는 중…  3초째 기다리는 중"));
    test::saveSnapshot(window.get(), s("session-connecting-night"), window->size());
    snapshotDay(view, "session-connecting-day");

    QTest::mouseClick(view->findChild<TermButton *>(s("sessionCancel")), Qt::LeftButton);
    test::drainEvents();
    // The cancel function just counts and the attempt still has most of its hour to go, so the
    // ended state below comes from the session itself, not from the attempt failing.
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(session.state(), SessionState::ended);
    EXPECT_FALSE(view->connectingLayer()->isVisible());
    EXPECT_TRUE(view->frozenLayer()->isVisible());
    EXPECT_TRUE(view->endedBanner()->isVisible());
    EXPECT_EQ(view->endedText(), s("접속을 취소했어요"));
    // The mark for where it stopped takes the place of the waiting count on the last row.
    EXPECT_EQ(rows(view, "sessionFrozenLog").last(), s("셸 여는 중…  ← 여기서 멈췄어요"));
    EXPECT_FALSE(view->findChild<TermButton *>(s("sessionOpenAndRetry"))->isVisible());
    test::saveSnapshot(window.get(), s("session-frozen-night"), window->size());
    setPrefs([](const TerminalPrefs &p) { return p.copyWith({.theme = TerminalThemeName::day}); });
    view->setLook(TerminalLook(settings->terminal()));
    test::drainEvents();
    test::saveSnapshot(window.get(), s("session-frozen-day"), window->size());
}

TEST_F(SessionLayersTest, AnUnreachableHostEndsWithItsTextAndReconnectsOnRequest)
{
    // Set before opening, so the attempt fails as soon as it starts.
    attemptFor = 0ms;
    const auto pane = openHost();
    // Written while the session is still connecting, which gives the frozen log a row to mark.
    pane->session->logConnect({SshStep::connecting, s("127.0.0.1:9")});
    SessionView *view = viewOf(pane);
    showWindow();
    clock.advance(300ms); // the attempt starts at the latest now
    ASSERT_TRUE(test::spinUntil([&] { return pane->session->state() == SessionState::ended; }));
    EXPECT_EQ(view->endedText(), s("서버에 닿지 않아요 (주소 · 포트 · 네트워크를 확인하세요)"));
    EXPECT_EQ(rows(view, "sessionFrozenLog"), QStringList{s("127.0.0.1:9 에 붙는 중…  ← 여기서 멈췄어요")});
    // Without an EC2 source only "다시 연결" is offered.
    EXPECT_FALSE(view->findChild<TermButton *>(s("sessionOpenAndRetry"))->isVisible());
    auto *reconnect = view->findChild<TermButton *>(s("sessionReconnect"));
    EXPECT_EQ(reconnect->label(), s("다시 연결"));
    // Kept for comparing addresses; the old session may be gone after the click, so it must not be
    // dereferenced.
    TerminalSession *before = pane->session.get();
    // With the zero wait still set, the new attempt could fail again before the connecting layer
    // is checked.
    attemptFor = 1h;
    QTest::mouseClick(reconnect, Qt::LeftButton);
    test::drainEvents();
    EXPECT_NE(pane->session.get(), before);
    EXPECT_EQ(view->session(), pane->session.get());
    EXPECT_TRUE(view->connectingLayer()->isVisible());
    EXPECT_FALSE(view->frozenLayer()->isVisible());
    EXPECT_FALSE(view->endedBanner()->isVisible());
}

// Openings that wait for the test to answer.
class FakeOpenings final : public SshOpenings
{
public:
    // Notes each question as host/group, with "-" for no group, as in "h1/-" and later "h1/sg-b".
    // Each call replaces `answer`, so a test answers the latest question, and only after a click
    // has asked it.
    QCoro::Task<SshOpenResult> openForHost(Host host, std::optional<QString> groupId) override
    {
        asked << host.id + u'/' + groupId.value_or(QStringLiteral("-"));
        answer = std::make_unique<Completer<SshOpenResult>>();
        return answer->wait();
    }
    // The made-up prefix shows that the banner's reason came through this call.
    QString why(const AwsFailure &failure) const override { return QStringLiteral("왜 ") + toString(failure.kind); }

    QStringList asked;
    std::unique_ptr<Completer<SshOpenResult>> answer;
};

// Adds a signed-in app with a real host book, where the view can look up a host's EC2 source,
// while connecting stays scripted by the base class. Opening the port and picking a group are
// answered by the test.
class Ec2RetryTest : public SessionLayersTest
{
protected:
    void SetUp() override
    {
        SessionLayersTest::SetUp();
        ASSERT_TRUE(service.start());
        app = std::make_unique<test::AppInstance>(service, browser, clock);
        app->startWithNewVault();
        // Each host opened from here on fails at once, which brings up the ending banner these
        // tests work with.
        attemptFor = 0ms;
    }
    void TearDown() override
    {
        // The window owns the views, and those point into the app's host book, so it goes first.
        // The app follows before the base class advances the clock they share.
        window.reset();
        app.reset();
        SessionLayersTest::TearDown();
    }

    // Saves the host, opens it and returns its view once the first attempt has failed. The view is
    // built here rather than by `viewOf`, because it needs the host book, the openings and the
    // group picker. A null `source` makes a host that did not come from EC2.
    SessionView *ec2View(const char *id, std::optional<HostSource> source)
    {
        Host host;
        host.id = s(id);
        host.name = s("ec2-web");
        host.address = s("127.0.0.1");
        host.port = 2222;
        host.source = std::move(source);
        test::await(app->hosts->saveHost(host));
        workspace->openHost(host.id);
        const auto pane = workspace->current()->active;
        pane->hostName = host.name;
        SessionViewServices services{*workspace, &*settings, &drops, &links};
        services.hosts = app->hosts.get();
        services.openings = &openings;
        // The map hands out its keys sorted, so the note reads the same whatever order the groups
        // came in: "ec2-web:sg-a,sg-b".
        services.pickGroup = [this](QWidget *, QString name, QMap<QString, QString> groups) {
            picked << name + u':' + QStringList(groups.keys()).join(u',');
            pick = std::make_unique<Completer<std::optional<QString>>>();
            return pick->wait();
        };
        auto *view = new SessionView(pane, TerminalLook(settings->terminal()), {}, services);
        // Adding the view to the layout makes the window its parent and so its owner.
        window->layout()->addWidget(view);
        showWindow();
        clock.advance(300ms);
        // `ASSERT_TRUE` needs a function returning void, so a timeout here is recorded and the
        // test goes on.
        EXPECT_TRUE(test::spinUntil([&] { return pane->session->state() == SessionState::ended; }));
        test::drainEvents();
        return view;
    }
    void answer(SshOpenResult result)
    {
        openings.answer->complete(std::move(result));
        test::drainEvents();
    }

    test::LocalAccountService service;
    test::FakeBrowser browser;
    std::unique_ptr<test::AppInstance> app;
    FakeOpenings openings;
    // Made anew each time the picker opens; completing it with no value stands for a dismissed
    // picker.
    std::unique_ptr<Completer<std::optional<QString>>> pick;
    QStringList picked;
};

TEST_F(Ec2RetryTest, TheBannerOpensThePortForThisMachineAndReconnectsWhenItOpened)
{
    SessionView *view = ec2View("h1", HostSource{s("123456789012"), s("ap-northeast-2"), s("i-0abc"), {}});
    const QString portClosed = s("SSH 포트(2222번)가 닫혀 있는 것 같아요 — 내 IP 로 열고 다시 접속할까요? 세션이 모두 "
                                 "닫히면 바로, 늦어도 2시간 뒤 닫혀요.");
    EXPECT_EQ(view->endedText(), portClosed);
    auto *retry = view->findChild<TermButton *>(s("sessionOpenAndRetry"));
    ASSERT_TRUE(retry->isVisible());
    EXPECT_EQ(retry->label(), s("내 IP 로 열고 다시 접속"));
    test::saveSnapshot(window.get(), s("session-ec2-night"), window->size());
    snapshotDay(view, "session-ec2-day");
    TerminalSession *first = view->session();

    // Several groups and the picker dismissed: the port text stays, nothing reconnects.
    QTest::mouseClick(retry, Qt::LeftButton);
    EXPECT_TRUE(view->isOpening());
    EXPECT_TRUE(retry->isBusy());
    // While an opening runs the button has no callback, so a second click cannot ask again.
    EXPECT_FALSE(retry->hasCallback());
    EXPECT_EQ(openings.asked, QStringList{s("h1/-")});
    answer({SshOpenOutcome::needGroup, {}, {{s("sg-a"), s("web")}, {s("sg-b"), s("db")}}});
    EXPECT_EQ(picked, QStringList{s("ec2-web:sg-a,sg-b")});
    pick->complete(std::nullopt);
    test::drainEvents();
    EXPECT_FALSE(view->isOpening());
    EXPECT_EQ(view->endedText(), portClosed);
    EXPECT_EQ(view->session(), first);

    // A failed opening says why, and the button works again.
    QTest::mouseClick(retry, Qt::LeftButton);
    answer({SshOpenOutcome::failed, AwsFailure(AwsFailureKind::offline), {}});
    EXPECT_EQ(view->endedText(), s("열지 못했어요 — 왜 AwsFailureKind.offline"));
    EXPECT_TRUE(retry->hasCallback());
    QTest::mouseClick(retry, Qt::LeftButton);
    // This outcome carries no failure to explain, so the banner falls back to a fixed text.
    answer({SshOpenOutcome::unavailable, {}, {}});
    EXPECT_EQ(view->endedText(), s("열 수 없어요 — 공개 IP · 보안 그룹 · AWS 계정을 찾지 못했어요."));

    // A picked group is asked for again; opened, the pane connects anew.
    QTest::mouseClick(retry, Qt::LeftButton);
    answer({SshOpenOutcome::needGroup, {}, {{s("sg-a"), s("web")}, {s("sg-b"), s("db")}}});
    // Raised before the group is picked, so that the reconnect that follows the opening stays
    // connecting for the last check.
    attemptFor = 1h;
    pick->complete(std::optional<QString>(s("sg-b")));
    test::drainEvents();
    EXPECT_EQ(openings.asked.last(), s("h1/sg-b"));
    answer({SshOpenOutcome::opened, {}, {}});
    EXPECT_NE(view->session(), first);
    EXPECT_EQ(view->session()->state(), SessionState::connecting);
}

// Same address, port and failure as the host above, so the missing source alone accounts for the
// plain text and the hidden button.
TEST_F(Ec2RetryTest, AHostWithoutAnEc2SourceOffersOnlyReconnect)
{
    SessionView *view = ec2View("h2", std::nullopt);
    EXPECT_EQ(view->endedText(), s("서버에 닿지 않아요 (주소 · 포트 · 네트워크를 확인하세요)"));
    EXPECT_FALSE(view->findChild<TermButton *>(s("sessionOpenAndRetry"))->isVisible());
    EXPECT_TRUE(openings.asked.isEmpty());
}

} // namespace
} // namespace vt::session_layers_test
