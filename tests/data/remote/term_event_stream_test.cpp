#include "data/remote/term_event_stream.h"

#include "account_service_fixture.h"
#include "data/remote/signal_loop.h"
#include "data/remote/term_items_client.h"
#include "domain/models/api_failure.h"
#include "support/qt_printers.h"

namespace vt {
namespace {

using test::CannedAnswer;
using test::kFixtureDevice;

class EventStreamTest : public test::AccountServiceFixture
{
protected:
    std::shared_ptr<SyncConnection> open()
    {
        auto c = test::await(stream->connect(QStringLiteral("/events")));
        // The service's opening comment shows the answer flows.
        EXPECT_TRUE(test::spinUntil([&] { return service.openStreams() > 0; }));
        return c;
    }

    std::optional<SyncSignal> next(SyncConnection &c) { return test::await(c.nextSignal()); }

    bool finished(const std::shared_ptr<SyncConnection> &c) { return static_cast<EventConnection &>(*c).isFinished(); }

    void SetUp() override
    {
        test::AccountServiceFixture::SetUp();
        stream = std::make_unique<TermEventStream>(*api, clock);
    }

    std::unique_ptr<TermEventStream> stream;
};

TEST_F(EventStreamTest, EventsBecomeSignalsInOrderAndOwnOnesAreIgnored)
{
    auto c = open();
    service.sendEvent("items", {{"seq", 12}, {"origin", kFixtureDevice.toStdString()}});
    service.sendEvent("items", {{"seq", 12}});
    service.sendEvent("device_revoked", {{"device", "someone-else"}});
    service.sendEvent("output", {{"session", 7}});
    service.sendEvent("output", {{"session", "s1"}, {"idx", 3}});
    service.sendEvent("logs", {{"seq", 4}, {"origin", "other-device"}});
    service.sendEvent("vault", nlohmann::ordered_json::object());
    service.sendEvent("vault_reset", nlohmann::ordered_json::object());
    EXPECT_EQ(next(*c), SyncSignal(ItemSignal{12}));
    EXPECT_EQ(next(*c), SyncSignal(OutputSignal{QStringLiteral("s1")}));
    EXPECT_EQ(next(*c), SyncSignal(LogSignal{4}));
    EXPECT_EQ(next(*c), SyncSignal(VaultSignal{}));
    EXPECT_EQ(next(*c), SyncSignal(VaultResetSignal{}));
    EXPECT_FALSE(finished(c));

    // A restart ends the connection without asking for a renewal.
    service.sendEvent("velmar-restart", nlohmann::ordered_json::object());
    EXPECT_EQ(next(*c), std::nullopt);
    EXPECT_EQ(c->closeCode(), std::nullopt);
    EXPECT_EQ(service.requestsTo("GET", "/api/events").back().header("accept"), "text/event-stream");
}

TEST_F(EventStreamTest, LinesKeepTheConnectionAliveAndSilenceDropsIt)
{
    auto c = open();
    clock.advance(std::chrono::seconds(30));
    service.sendEvent("items", {{"seq", 1}});
    ASSERT_EQ(next(*c), SyncSignal(ItemSignal{1}));
    clock.advance(std::chrono::seconds(44));
    test::drainEvents();
    EXPECT_FALSE(finished(c)); // 74 s open, 44 s since the last line
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(test::spinUntil([&] { return finished(c); }));
    EXPECT_EQ(c->closeCode(), std::nullopt);
    EXPECT_FALSE(c->endedByService());
}

TEST_F(EventStreamTest, EndsThatCallForARenewal)
{
    // The service ends the answer.
    auto ended = open();
    service.endStreams();
    EXPECT_EQ(next(*ended), std::nullopt);
    EXPECT_EQ(ended->closeCode(), SyncConnection::renewCode);
    EXPECT_TRUE(ended->endedByService());
    ASSERT_TRUE(test::spinUntil([&] { return service.openStreams() == 0; }));

    // This device is revoked.
    auto revoked = open();
    service.sendEvent("device_revoked", {{"device", kFixtureDevice.toStdString()}});
    EXPECT_EQ(next(*revoked), std::nullopt);
    EXPECT_EQ(revoked->closeCode(), SyncConnection::renewCode);
    EXPECT_FALSE(revoked->endedByService());

    // Closing from this side keeps the code as it was.
    auto closed = open();
    closed->close();
    EXPECT_EQ(next(*closed), std::nullopt);
    EXPECT_EQ(closed->closeCode(), std::nullopt);
}

TEST_F(EventStreamTest, RefusedConnectFailsWithTheRequestsFailure)
{
    service.answerNext("GET", "/api/events", {503, R"({"error":"UNAVAILABLE"})"});
    try {
        test::await(stream->connect(QStringLiteral("/events")));
        FAIL() << "connect succeeded";
    } catch (const ApiFailure &f) {
        EXPECT_EQ(f.status, 503);
    }
}

// Counts the loop's connect attempts: each one asks for the socket first. Counting requests at the
// service instead would also count the network stack's own resend of a GET whose keep-alive
// connection the service closed at the same moment.
class CountingItems final : public TermItemsApi
{
public:
    explicit CountingItems(TermItemsApi &inner)
        : m_inner(inner)
    {
    }
    QCoro::Task<PullPage> pull(std::int64_t after) override { return m_inner.pull(after); }
    QCoro::Task<std::vector<PushResult>> push(std::vector<PushChange> changes) override
    {
        return m_inner.push(std::move(changes));
    }
    QCoro::Task<std::vector<ItemRevision>> revisions(QString id) override { return m_inner.revisions(std::move(id)); }
    SocketInfo socketInfo() const override
    {
        ++attempts;
        return m_inner.socketInfo();
    }
    mutable int attempts = 0;

private:
    TermItemsApi &m_inner;
};

class SignalLoopTest : public EventStreamTest
{
protected:
    void SetUp() override
    {
        EventStreamTest::SetUp();
        client = std::make_unique<TermItemsClient>(*api);
        items = std::make_unique<CountingItems>(*client);
        loop = std::make_unique<SignalLoop>(*stream, *items, *api, clock);
        loop->onSignal = [this](const SyncSignal &signal) {
            if (const auto *change = std::get_if<ItemSignal>(&signal))
                seen.append(QStringLiteral("items %1").arg(change->seq));
            else if (std::holds_alternative<VaultSignal>(signal))
                seen.append(QStringLiteral("vault"));
        };
        loop->onEnded = [this] { seen.append(QStringLiteral("ended")); };
    }

    int connects() const { return items->attempts; }

    // The back-off waits asked for so far (the connections' idle timers left out).
    QStringList waits() const
    {
        QStringList out;
        for (const QString &entry : clock.log())
            if (entry != QStringLiteral("timer 45000ms"))
                out.append(entry);
        return out;
    }

    // Waits for the loop to sleep for the `n`th time and lets exactly that sleep run out: the clock
    // then stands at the wake-up, so a connection opened right after it is not older than it looks
    // (the fake clock lets events run at the time of each timer it fires on the way).
    void passWait(int n)
    {
        ASSERT_TRUE(test::spinUntil([&] { return waits().size() >= qsizetype(n); }))
            << waits().join(QLatin1Char(',')).toStdString();
        const QString entry = waits().at(n - 1); // "timer 1000ms"
        clock.advance(std::chrono::milliseconds(entry.mid(6, entry.size() - 8).toLongLong()));
    }

    bool connected() { return loop->status() == SignalLoop::Status::connected && service.openStreams() > 0; }

    std::unique_ptr<TermItemsClient> client;
    std::unique_ptr<CountingItems> items;
    std::unique_ptr<SignalLoop> loop;
    QStringList seen;
};

TEST_F(SignalLoopTest, FailedConnectsBackOffAndADropRetriesAfterOneSecond)
{
    service.answerNext("GET", "/api/events", {500, R"({"error":"INTERNAL"})"}, 6);
    loop->start();
    for (int n = 1; n <= 6; ++n)
        passWait(n);
    ASSERT_TRUE(test::spinUntil([&] { return connected(); }));
    EXPECT_EQ(waits(), (QStringList{"timer 1000ms", "timer 2000ms", "timer 4000ms", "timer 8000ms", "timer 16000ms",
                                    "timer 30000ms"}));
    EXPECT_EQ(connects(), 7);

    service.sendEvent("items", {{"seq", 9}});
    service.sendEvent("vault", {{"origin", kFixtureDevice.toStdString()}});
    service.sendEvent("velmar-restart", nlohmann::ordered_json::object());
    passWait(7);
    EXPECT_EQ(waits().last(), "timer 1000ms");
    EXPECT_EQ(seen, QStringList{"items 9"});
    ASSERT_TRUE(test::spinUntil([&] { return connected(); }));
    EXPECT_EQ(connects(), 8);
    loop->stop();
}

TEST_F(SignalLoopTest, AnOverlongEventLineEndsTheConnectionAndTheLoopReconnectsAfterItsBackOff)
{
    loop->start();
    ASSERT_TRUE(test::spinUntil([&] { return connected(); }));
    // One event whose data line is 2 MiB: the connection ends without handing it on.
    service.sendEvent("items", {{"seq", 5}, {"pad", std::string(2 << 20, 'x')}});
    passWait(1);
    EXPECT_EQ(waits(), QStringList{"timer 1000ms"});
    ASSERT_TRUE(test::spinUntil([&] { return connects() == 2 && connected(); }));
    EXPECT_TRUE(seen.isEmpty());
    // The new connection reads as before.
    service.sendEvent("items", {{"seq", 6}});
    ASSERT_TRUE(test::spinUntil([&] { return !seen.isEmpty(); }));
    EXPECT_EQ(seen, QStringList{"items 6"});
    loop->stop();
}

TEST_F(SignalLoopTest, StoppingDuringABackOffEndsTheLoopAtOnce)
{
    service.answerNext("GET", "/api/events", {500, R"({"error":"INTERNAL"})"}, 10);
    loop->start();
    for (int n = 1; n <= 4; ++n)
        passWait(n);
    ASSERT_TRUE(test::spinUntil([&] { return waits().size() == 5; }));
    EXPECT_EQ(waits().last(), "timer 16000ms");
    loop->stop();
    // The sleep ended at once and took its timer with it; no further connect follows.
    EXPECT_TRUE(test::spinUntil([&] { return clock.pending() == 0; }));
    clock.advance(std::chrono::seconds(60));
    test::drainEvents();
    EXPECT_EQ(connects(), 5);
    EXPECT_FALSE(loop->isRunning());

    // A new start begins the back-off from 1 s again.
    loop->start();
    ASSERT_TRUE(test::spinUntil([&] { return waits().size() == 6; }));
    EXPECT_EQ(waits().last(), "timer 1000ms");
    EXPECT_EQ(connects(), 6);
    loop->stop();
}

TEST_F(SignalLoopTest, ACleanEndRenewsAndReconnectsWithoutASleep)
{
    loop->start();
    ASSERT_TRUE(test::spinUntil([&] { return connected(); }));
    clock.advance(std::chrono::seconds(10));
    const int refreshes = service.tokenRequests("refresh_token");
    service.endStreams();
    ASSERT_TRUE(test::spinUntil([&] { return connects() == 2 && connected(); }));
    EXPECT_EQ(service.tokenRequests("refresh_token"), refreshes + 1);
    EXPECT_TRUE(waits().isEmpty()) << waits().join(QLatin1Char(',')).toStdString();
    loop->stop();
}

TEST_F(SignalLoopTest, AnEndRightAfterOpeningBacksOffInstead)
{
    loop->start();
    ASSERT_TRUE(test::spinUntil([&] { return connected(); }));
    const int refreshes = service.tokenRequests("refresh_token");
    service.endStreams();
    passWait(1);
    ASSERT_TRUE(test::spinUntil([&] { return connects() == 2 && connected(); }));
    service.endStreams();
    passWait(2);
    EXPECT_EQ(waits(), (QStringList{"timer 1000ms", "timer 2000ms"}));
    EXPECT_EQ(service.tokenRequests("refresh_token"), refreshes);
    loop->stop();
}

TEST_F(SignalLoopTest, RevokingThisDeviceEndsTheLoopWhenTheRenewalFindsNoSession)
{
    loop->start();
    ASSERT_TRUE(test::spinUntil([&] { return connected(); }));
    // Another device's revocation changes nothing.
    service.sendEvent("device_revoked", {{"device", "someone-else"}});
    test::await(api->member("DELETE", QStringLiteral("/devices/") + kFixtureDevice));
    ASSERT_TRUE(test::spinUntil([&] { return seen.contains(QStringLiteral("ended")); }));
    EXPECT_EQ(connects(), 1);
    EXPECT_EQ(service.tokenRequests("refresh_token"), 1);
    EXPECT_EQ(loop->status(), SignalLoop::Status::offline);
    EXPECT_FALSE(loop->isRunning());
}

} // namespace
} // namespace vt
