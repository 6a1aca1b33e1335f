#include "app/logs/work_log_book.h"

#include "app/logs/log_uploaders_fixture.h"
#include "data/local/sql_work_log_store.h"
#include "data/remote/term_work_logs_client.h"
#include "domain/rules/vault_aad.h"

#include <QSignalSpy>

namespace vt {
namespace {

using test::kAccount;
using test::kOther;

const std::int64_t kT0 = 1'714'555'800'000;

class WorkLogBookTest : public test::LogUploadersFixture
{
protected:
    // Seals the event for the account and puts it into the outbox as the book would.
    void stored(const QString &account, const WorkLogEvent &event)
    {
        const QString sealed = test::await(cipher.seal(key, dumpJson(event.toJson()), workLogAad(account, event.id)));
        test::await(store.addPending(account, WorkLogUpload{event.id, event.occurredAt, sealed, std::nullopt}));
    }
    static WorkLogEvent event(const QString &id, std::int64_t ms, WorkLogType type = WorkLogType::sessionOpen)
    {
        return WorkLogEvent{id, type, Instant::fromMillis(ms)};
    }
    void startBook()
    {
        test::await(
            book().start(Account{kAccount, QStringLiteral("dev@velmar.local")}, key.copy(), test::kFixtureDevice));
    }
    QStringList storedIds() const
    {
        QStringList ids;
        for (const auto &log : service.storedLogs())
            ids.append(QString::fromStdString(log["id"].get<std::string>()));
        return ids;
    }
    QStringList timers() const { return clock.log().filter(QStringLiteral("timer")); }

    void SetUp() override
    {
        LogUploadersFixture::SetUp();
        client = std::make_unique<TermWorkLogsClient>(*api);
        owned = std::make_unique<WorkLogBook>(*client, store, cipher, clock);
    }

    SqlWorkLogStore store{db};
    std::unique_ptr<TermWorkLogsClient> client;
    std::unique_ptr<WorkLogBook> owned;
    WorkLogBook &book() { return *owned; }
};

TEST_F(WorkLogBookTest, StartUploadsTheStoredEventsWithTheirSearchFieldsAndDeletesThem)
{
    WorkLogEvent run = event(QStringLiteral("e-run"), kT0 + 2000, WorkLogType::aiRun);
    run.actor = WorkLogActor::ai(QStringLiteral("claude-code"), QStringLiteral("Claude"));
    run.hostId = QStringLiteral("h 1"); // not a plain id: stays in the sealed body only
    run.sessionId = QString(129, QLatin1Char('s'));
    run.requestId = QStringLiteral("wr-1a2b3c4d");
    run.command = QStringLiteral("Deploy api-server");
    run.summary = QStringLiteral("deploy OK");
    stored(kAccount, run);
    stored(kAccount, event(QStringLiteral("e-open"), kT0));
    test::await(
        store.addPending(kAccount, WorkLogUpload{QStringLiteral("e-bad"), Instant::fromMillis(kT0 + 1000),
                                                                QStringLiteral("bm90IHNlYWxlZA=="), std::nullopt}));
    stored(kOther, event(QStringLiteral("e-theirs"), kT0));
    cli(QStringLiteral("INSERT INTO logs_cache VALUES ('acct-0001','old',1,'2024-05-01T09:30:00.000Z','c',NULL),"
                       "('acct-0002','old',1,'2024-05-01T09:30:00.000Z','c',NULL);"));
    QSignalSpy changed(&book(), &WorkLogBook::changed);

    EXPECT_FALSE(book().isStarted());
    startBook();
    EXPECT_TRUE(book().isStarted());

    // Oldest first, in one request; the row that does not open goes without search fields.
    EXPECT_EQ(storedIds(), (QStringList{QStringLiteral("e-open"), QStringLiteral("e-bad"), QStringLiteral("e-run")}));
    const auto logs = service.storedLogs();
    EXPECT_EQ(logs[0]["kind"], "session_open");
    EXPECT_EQ(logs[0]["actor_kind"], "person");
    EXPECT_FALSE(logs[0].contains("words"));
    EXPECT_FALSE(logs[1].contains("kind"));
    EXPECT_EQ(logs[2]["kind"], "ai_run");
    EXPECT_EQ(logs[2]["actor_kind"], "ai");
    EXPECT_EQ(logs[2]["ai_id"], "claude-code");
    EXPECT_EQ(logs[2]["request_id"], "wr-1a2b3c4d");
    EXPECT_FALSE(logs[2].contains("host_id"));
    EXPECT_FALSE(logs[2].contains("session_id"));
    // deploy, api, server, ok: one keyed print each, the same print for the same word.
    const QStringList prints = test::await(cipher.wordPrints(
        key, {QStringLiteral("deploy"), QStringLiteral("api"), QStringLiteral("server"), QStringLiteral("ok")}));
    EXPECT_EQ(logs[2]["words"], toJson(prints));
    EXPECT_EQ(service.requestsTo("POST", "/api/logs").size(), 1u);

    EXPECT_EQ(rows("pending_logs", kAccount), 0);
    EXPECT_EQ(rows("logs_cache", kAccount), 0);
    EXPECT_EQ(rows("pending_logs", kOther), 1);
    EXPECT_EQ(rows("logs_cache", kOther), 1);
    EXPECT_EQ(book().pendingCount(), 0);
    EXPECT_EQ(book().revision(), 1);
    EXPECT_GE(changed.size(), 2); // after loading, after the pass
    EXPECT_EQ(book().deviceId(), test::kFixtureDevice);
}

TEST_F(WorkLogBookTest, UploadsInBatchesOf100AndKeepsWhatTheServiceLeftOut)
{
    for (int i = 0; i < 150; ++i)
        stored(kAccount, event(QStringLiteral("e%1").arg(i, 3, 10, QLatin1Char('0')), kT0 + i));
    // The first answer accepts only two of its hundred.
    service.answerNext("POST", "/api/logs",
                       test::CannedAnswer{200, R"({"results":[{"id":"e000","seq":null},{"id":"e001","seq":7}]})"});
    startBook();
    EXPECT_EQ(book().pendingCount(), 98);
    EXPECT_EQ(rows("pending_logs", kAccount), 98);
    EXPECT_EQ(book().unsent().front().id, QStringLiteral("e099")); // newest first
    EXPECT_EQ(book().unsent().back().id, QStringLiteral("e002"));

    test::await(book().syncNow());
    std::vector<std::size_t> sizes;
    for (const auto &request : service.requestsTo("POST", "/api/logs"))
        sizes.push_back(nlohmann::json::parse(request.body)["logs"].size());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{100, 50, 98}));
    EXPECT_EQ(rows("pending_logs", kAccount), 0);
    EXPECT_EQ(book().pendingCount(), 0);
    EXPECT_EQ(book().revision(), 2);
}

TEST_F(WorkLogBookTest, FailedPassesRetryWithBackOffUntilOneSucceeds)
{
    stored(kAccount, event(QStringLiteral("e1"), kT0));
    refuse("POST", "/api/logs", 7);
    startBook();
    for (int waited : {2, 4, 8, 16, 32, 60}) {
        clock.advance(std::chrono::seconds(waited));
        ASSERT_TRUE(test::spinUntil([&] { return book().retry().isScheduled(); }));
    }
    EXPECT_EQ(timers(),
              (QStringList{QStringLiteral("timer 2000ms"),
                  QStringLiteral("timer 4000ms"),
                      QStringLiteral("timer 8000ms"),
                                     QStringLiteral("timer 16000ms"),
                                                    QStringLiteral("timer 32000ms"),
                                                                   QStringLiteral("timer 60000ms"),
                                                                                  QStringLiteral("timer 60000ms")}));
    EXPECT_TRUE(book().retry().isScheduled());
    clock.advance(std::chrono::seconds(60));
    ASSERT_TRUE(test::spinUntil([&] { return book().retry().backoff().count() == 0; }));
    EXPECT_EQ(storedIds(), QStringList{QStringLiteral("e1")});
    EXPECT_FALSE(book().retry().isScheduled());
    EXPECT_EQ(book().retry().backoff().count(), 0);

    // One success starts the series again.
    clock.clearLog();
    stored(kAccount, event(QStringLiteral("e2"), kT0 + 1));
    refuse("POST", "/api/logs", 1);
    test::await(book().syncNow());
    EXPECT_EQ(timers(), QStringList{QStringLiteral("timer 2000ms")});
}

TEST_F(WorkLogBookTest, StopEndsTheRetryAndForgetsOnlyWhenAsked)
{
    for (const bool forget : {false, true}) {
        SCOPED_TRACE(forget);
        const QString id = forget ? QStringLiteral("forgotten") : QStringLiteral("kept");
        stored(kAccount, event(id, kT0));
        stored(kOther, event(QStringLiteral("theirs"), kT0));
        cli(QStringLiteral("INSERT OR REPLACE INTO logs_cache VALUES ('acct-0002','old',1,'2024-05-01T09:30:00.000Z','c',NULL);"));
        refuse("POST", "/api/logs", 1);
        startBook();
        ASSERT_TRUE(book().retry().isScheduled());
        cli(QStringLiteral("INSERT INTO logs_cache VALUES ('acct-0001','old',1,'2024-05-01T09:30:00.000Z','c',NULL);"));
        service.clearRequests();
        QSignalSpy changed(&book(), &WorkLogBook::changed);

        test::await(book().stop(forget));
        EXPECT_FALSE(book().isStarted());
        EXPECT_EQ(changed.size(), 1);
        EXPECT_EQ(book().pendingCount(), 0);
        EXPECT_EQ(clock.pending(), 0u);
        clock.advance(std::chrono::minutes(5));
        EXPECT_TRUE(seen().isEmpty());
        EXPECT_EQ(rows("pending_logs", kAccount), forget ? 0 : 1);
        EXPECT_EQ(rows("logs_cache", kAccount), forget ? 0 : 1);
        EXPECT_EQ(rows("pending_logs", kOther), 1);
        EXPECT_EQ(rows("logs_cache", kOther), 1);
        // Kept rows go up at the next start of the same account.
        startBook();
        EXPECT_EQ(rows("pending_logs", kAccount), 0);
        EXPECT_EQ(storedIds().contains(id), !forget);
        test::await(book().stop(false));
    }
}

TEST_F(WorkLogBookTest, APassQueuedBeforeAStopSendsNothing)
{
    startBook();
    stored(kAccount, event(QStringLiteral("e1"), kT0));
    service.clearRequests();
    // A first pass waits for its answer, so the second one is surely queued behind it.
    service.holdNext("POST", "/api/logs");
    auto first = book().syncNow();
    ASSERT_TRUE(test::spinUntil([&] { return service.heldRequests() == 1; }));
    auto passing = book().syncNow();
    test::await(book().stop(false));
    service.releaseHeld();
    test::await(std::move(first));
    test::await(std::move(passing));
    test::await(book().syncNow());                                 // stopped: nothing either
    EXPECT_EQ(service.requestsTo("POST", "/api/logs").size(), 1u); // the held one only
    EXPECT_EQ(storedIds(), QStringList{QStringLiteral("e1")});
    EXPECT_FALSE(book().retry().isScheduled());
}

TEST_F(WorkLogBookTest, SignalsCountOnlyWhileStartedAndRetentionIsKept)
{
    QSignalSpy changed(&book(), &WorkLogBook::changed);
    book().onSignal(5);
    EXPECT_EQ(book().revision(), 0);
    EXPECT_TRUE(changed.isEmpty());
    startBook();
    const std::int64_t before = book().revision();
    changed.clear();
    book().onSignal(6);
    EXPECT_EQ(book().revision(), before + 1);
    EXPECT_EQ(changed.size(), 1);

    EXPECT_EQ(book().retentionDays(), 365);
    book().setRetentionDays(30);
    EXPECT_EQ(book().retentionDays(), 30);
    WorkLogEvent elsewhere = event(QStringLiteral("x"), kT0);
    EXPECT_FALSE(book().fromOtherMac(elsewhere));
    elsewhere.deviceId = QStringLiteral("other-mac");
    EXPECT_TRUE(book().fromOtherMac(elsewhere));
}

} // namespace
} // namespace vt
