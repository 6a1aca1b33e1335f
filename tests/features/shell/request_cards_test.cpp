// The tunnel, DNS and port request cards of the AI panel's waiting list over their real boards:
// the preview and zone books in front of the fake Cloudflare API, a real host book, and a scripted
// opener for the SSH port. Writes the list as PNGs in both looks.
#include "features/shell/request_cards.h"

#include "app/cloud/dns_request_board.h"
#include "app/core/services.h"
#include "app/cloud/port_request_board.h"
#include "app/tunnel/preview_fixture.h"
#include "app/tunnel/tunnel_request_board.h"
#include "features/shell/waiting_cards.h"
#include "l10n/app_localizations.h"
#include "support/snapshot.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_note.h"
#include "ui/theme/term_theme.h"

#include <QTest>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include <deque>

namespace vt::request_cards_test {
namespace {

using namespace test::previews;
using test::previews::s;

// Answers the scripted results in order; holds an attempt while `holding` until `release`.
class ScriptedOpenings final : public SshOpenings
{
public:
    QCoro::Task<SshOpenResult> openForHost(Host host, std::optional<QString>) override
    {
        // Noted before any holding, so an attempt that is still held already counts as asked.
        asked << host.id;
        // Read once when an attempt begins. Clearing the flag later lets new attempts through but
        // does not free one that is already held; only release does.
        if (holding) {
            auto released = qCoro(&gate, &QObject::objectNameChanged);
            co_await released;
        }
        // The result is taken after the hold, so a held attempt gets whatever is queued when it is
        // released. With nothing queued it ends with a default result.
        const SshOpenResult result = results.empty() ? SshOpenResult{} : results.front();
        if (!results.empty())
            results.pop_front();
        co_return result;
    }
    QString why(const AwsFailure &) const override { return {}; }
    // Qt emits objectNameChanged only when the name really changes, so a character is appended
    // each time. This lets release work more than once.
    void release() { gate.setObjectName(gate.objectName() + s("+")); }

    std::deque<SshOpenResult> results;
    bool holding = false;
    QStringList asked;
    QObject gate;
};

class RequestCardsTest : public PreviewBookTest
{
protected:
    // The base setup comes first because the boards are built over its book, connection and host
    // book. The services, theme and texts must also be in place before WaitingCards is created.
    void SetUp() override
    {
        PreviewBookTest::SetUp();
        zones = std::make_unique<CfZoneBook>(*connection, *client, *a->logs, clock);
        tunnels = std::make_unique<TunnelRequestBoard>(*book);
        dns = std::make_unique<DnsRequestBoard>(*zones);
        ports = std::make_unique<PortRequestBoard>(opener, *a->hosts);
        services.provide<TunnelRequestBoard>(s("TunnelRequestBoard"), tunnels.get(), ProvisionForm::changeNotifying,
                                             true);
        services.provide<DnsRequestBoard>(s("DnsRequestBoard"), dns.get(), ProvisionForm::changeNotifying, true);
        services.provide<PortRequestBoard>(s("PortRequestBoard"), ports.get(), ProvisionForm::changeNotifying, true);
        services.provide<HostBook>(s("HostBook"), a->hosts.get(), ProvisionForm::changeNotifying, true);
        installTermTheme(&frame, Brightness::dark);
        AppLocalizations::install(&frame, l10n.get());
        auto *column = new QVBoxLayout(&frame);
        list = new WaitingCards(context);
        column->addWidget(list);
        column->addStretch();
        frame.resize(360, 1100);
        frame.show();
    }
    void TearDown() override
    {
        // The list goes first because it reads the boards, and the boards go before the books they
        // refer to. Deleting the list also takes it out of its parent, so the frame does not
        // delete it again.
        delete list;
        ports.reset();
        dns.reset();
        tunnels.reset();
        zones.reset();
        PreviewBookTest::TearDown();
    }
    static void settle()
    {
        test::drainEvents();
        // Widgets removed with deleteLater may outlive an ordinary event pass. Sending the
        // deferred deletes clears decided cards, which would otherwise still be found and shift
        // the card indexes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    template<typename T = StyledText>
    QStringList texts(const char *group) const
    {
        QStringList out;
        for (const T *t : list->findChild<QWidget *>(s(group))->findChildren<T *>()) {
            // Asks whether the text would show if the frame were shown, so hidden parts of a card
            // are left out of the list.
            if (t->isVisibleTo(&frame))
                out << t->text();
        }
        return out;
    }
    TermButton *button(const char *group, const char *name, int card = 0) const
    {
        // An index past the last card gives a null pointer instead of an assertion, since value
        // returns a default. The group itself must exist.
        return list->findChild<QWidget *>(s(group))->findChildren<TermButton *>(s(name)).value(card);
    }
    Host ec2Host()
    {
        Host host;
        host.id = s("h-1");
        host.name = s("web-staging");
        host.address = s("3.3.3.3");
        host.port = 2222;
        host.username = s("ec2-user");
        host.grade = ServerGrade::staging;
        // The region and the port above come back in the port card's text, as Seoul and 2222.
        host.source = HostSource{s("123456789012"), s("ap-northeast-2"), s("i-0abc"), std::nullopt};
        test::await(a->hosts->saveHost(host));
        return host;
    }

    std::unique_ptr<AppLocalizations> l10n = lookupAppLocalizations(QLocale(QLocale::Korean));
    std::unique_ptr<CfZoneBook> zones;
    std::unique_ptr<TunnelRequestBoard> tunnels;
    std::unique_ptr<DnsRequestBoard> dns;
    ScriptedOpenings opener;
    std::unique_ptr<PortRequestBoard> ports;
    Services services;
    ShellContext context{services, *l10n, [](const QUrl &) {}};
    QWidget frame;
    WaitingCards *list = nullptr;
};

TEST_F(RequestCardsTest, EachBoardsCardShowsItsRequestAndDecidesIt)
{
    link();
    const CfZoneTarget zone{connection->links().at(0), CfZone{s("Z"), s("example.com")}};
    const CfDnsRecord www{s("r1"), s("A"), s("www.example.com"), s("1.2.3.4"), {}, 1, true};
    CfDnsRecord moved = www;
    // Differs from the old record in content and TTL, so the new line ends with TTL 300 while the
    // old one has no TTL part.
    moved.content = s("5.6.7.8");
    moved.ttl = 300;
    const Host host = ec2Host();
    EXPECT_FALSE(list->findChild<QWidget *>(s("tunnelWaitingCards"))->isVisibleTo(&frame));

    tunnels->submit(s("ai-1"), s("Claude"), s("dev.example.com"), false, 3000, std::nullopt, s("데모 보여 주기"),
                    s("dev"), CfZone{s("Z"), s("example.com")});
    // The records given decide the kind of change: old and new make an update, no old one a
    // create, and no new one a delete.
    dns->submit(s("ai-1"), s("Claude"), www, s("이사"), zone, moved);
    dns->submit(s("ai-1"), s("Claude"), std::nullopt, QString(), zone, www);
    dns->submit(s("ai-1"), s("Claude"), www, QString(), zone);
    ports->add(s("ai-2"), s("Codex"), host.id, s("s-busy"));
    ports->add(s("ai-2"), s("Codex"), host.id, s("s-failed"));
    opener.results = {SshOpenResult{SshOpenOutcome::failed, AwsFailure(AwsFailureKind::offline)}};
    test::await(ports->accept(s("s-failed")));
    opener.holding = true;
    // The task is kept and not awaited here, because it cannot finish until the opener is released
    // at the end of the test.
    QCoro::Task<> held = ports->accept(s("s-busy"));
    settle();
    // One tunnel card, three DNS cards and two port cards.
    EXPECT_EQ(list->cardCount(), 6);

    EXPECT_EQ(texts("tunnelWaitingCards"),
              (QStringList{s("터널 켜기 · Claude"), s("https://dev.example.com"), s("→ 이 기기 :3000"),
                           s("데모 보여 주기"), l10n->tunnelCardOnNote()}));
    EXPECT_EQ(button("tunnelWaitingCards", "requestApprove")->label(), s("켜기"));
    const QStringList dnsTexts = texts("dnsWaitingCards");
    const QString update = s("앞  A www.example.com → 1.2.3.4 · 프록시");
    EXPECT_TRUE(dnsTexts.contains(update));
    EXPECT_TRUE(dnsTexts.contains(s("새  A www.example.com → 5.6.7.8 · 프록시 · TTL 300")));
    EXPECT_TRUE(dnsTexts.contains(s("레코드 만들기 · example.com")));
    // The create shows only the new record, the delete only the old one, struck through.
    const auto befores = list->findChildren<StyledText *>(s("dnsBefore"));
    const auto afters = list->findChildren<StyledText *>(s("dnsAfter"));
    // Three cards give two of each: the update and the delete have an old line, the update and the
    // create a new one.
    ASSERT_EQ(befores.size(), 2);
    ASSERT_EQ(afters.size(), 2);
    EXPECT_FALSE(befores[0]->strikes());
    EXPECT_TRUE(befores[1]->strikes());
    EXPECT_EQ(afters[1]->text(), s("새  A www.example.com → 1.2.3.4 · 프록시"));
    EXPECT_EQ(button("dnsWaitingCards", "requestApprove")->label(), s("확인"));

    EXPECT_EQ(texts("portWaitingCards").mid(0, 3),
              (QStringList{s("포트가 닫혀 있어요 · Codex"), s("web-staging"),
                           s("EC2 · 서울 — 2222번이 닫혀 있어 접속하지 못했어요")}));
    TermButton *busy = button("portWaitingCards", "requestApprove", 0);
    EXPECT_TRUE(busy->isBusy());
    EXPECT_EQ(busy->label(), s("여는 중…"));
    // While an attempt is running the request cannot be rejected, so the button has no callback.
    EXPECT_FALSE(button("portWaitingCards", "requestReject", 0)->hasCallback());
    // Searches both port cards but finds one note, since only the attempt for s-failed has ended
    // with a failure.
    EXPECT_EQ(texts<TermNote>("portWaitingCards"),
              QStringList{s("열지 못했어요 — AWS 에 닿지 않아요 — 인터넷 연결을 확인하고 다시 해요.")});

    test::saveSnapshot(&frame, s("request-cards-night"), frame.size());
    installTermTheme(&frame, Brightness::light);
    test::saveSnapshot(&frame, s("request-cards-day"), frame.size());

    // Deciding from the cards.
    QTest::mouseClick(button("tunnelWaitingCards", "requestReject"), Qt::LeftButton);
    settle();
    EXPECT_EQ(tunnels->count(), 0);
    // Index 2 is the delete, the third request submitted, which leaves the update and the create.
    QTest::mouseClick(button("dnsWaitingCards", "requestReject", 2), Qt::LeftButton);
    settle();
    EXPECT_EQ(dns->count(), 2);
    opener.holding = false;
    // This result is for the retry of s-failed. The retry takes it from the queue before the
    // release, so the held attempt finds the queue empty.
    opener.results = {SshOpenResult{SshOpenOutcome::opened}};
    QTest::mouseClick(button("portWaitingCards", "requestApprove", 1), Qt::LeftButton);
    // The click starts the attempt without returning a task to await, so the test runs the event
    // loop until the request has left the board.
    ASSERT_TRUE(test::spinUntil([&] { return !ports->isWaiting(s("s-failed")); }));
    opener.release();
    test::await(std::move(held));
    settle();
    EXPECT_EQ(ports->count(), 1) << "the held attempt ended without an outcome to show";
    // No tunnel card, two DNS cards and the port card of s-busy remain.
    EXPECT_EQ(list->cardCount(), 3);
}

} // namespace
} // namespace vt::request_cards_test
