/*
 * Checks a work log book from end to end, with a test service on one side, a local SQL outbox on
 * the other and a clock that the tests move by hand. A recorded event is masked, sealed, written
 * to `pending_logs`, posted in batches and deleted once the service accepts it; queries take the
 * way back, opening sealed rows into events. The tests read each station of that path directly:
 * rows by SQL, requests and stored logs from the service, timers from the clock's log. Much of the
 * work runs on after a call returns, so a test must await a task or spin until a condition holds
 * before it checks. Tests of stops, failures and destruction hold a seal or an answer at a known
 * point, act, and then let it go.
 */
#include "app/logs/work_log_book.h"

#include "app/logs/log_uploaders_fixture.h"
#include "data/local/sql_work_log_store.h"
#include "data/remote/term_work_logs_client.h"
#include "domain/async/completer.h"
#include "domain/models/api_failure.h"
#include "domain/rules/vault_aad.h"
#include "support/app_instance.h"

#include <QSignalSpy>
#include <QUrlQuery>

namespace vt {
namespace {

using test::kAccount;
using test::kOther;

// 2024-05-01T09:30:00.000Z in milliseconds, the same instant that the inserted `logs_cache` rows
// carry as text.
const std::int64_t kT0 = 1'714'555'800'000;
// The four bullets that masking puts in place of a secret, whatever the secret's length.
const QString kBullets = QStringLiteral("\u2022\u2022\u2022\u2022");

// The real cipher, whose seals can be made to fail or to wait for the test.
class ScriptedCipher final : public VaultCipher
{
public:
    // Keeps a reference, so the inner cipher must outlive this one. The fixture passes its own
    // `cipher`; what the tests seal through that one directly, as `stored` and `row` do, is not
    // counted in `seals`.
    explicit ScriptedCipher(VaultCipher &inner)
        : m_inner(inner)
    {
    }

    // A plain running total that nothing resets. To target a later seal, a test sets `holdAt` to
    // `seals + 1`; a fixed number such as 3 works only while nothing has been sealed yet.
    int seals = 0;             // seals asked for so far
    std::optional<int> failAt; // this seal (counted from 1) throws
    std::optional<int> holdAt; // this seal waits for `release`
    // True while a seal waits at the gate. Tests spin on it to know that the book is in the middle
    // of sealing before they stop it.
    bool holding = false;
    // The gate is made once and not renewed, so one cipher serves one hold per test.
    void release() { m_gate->complete(); }

    // The count goes up before either check, so a seal that fails or waits has used its number
    // too. Plaintext and associated data are taken by value and live on in the coroutine while it
    // waits; the key is a reference and must be kept alive by the caller until the seal is done.
    QCoro::Task<QString> seal(const SecretBytes &key, QByteArray plaintext, QString associatedData) override
    {
        const int n = ++seals;
        if (failAt == n)
            throw CipherError("injected");
        if (holdAt == n) {
            holding = true;
            auto waiting = m_gate->wait();
            co_await waiting;
            holding = false;
        }
        // Reached by seals that were not chosen and by the held one after its release, so a held
        // seal still gives a valid result, just late.
        auto sealing = m_inner.seal(key, std::move(plaintext), std::move(associatedData));
        co_return co_await sealing;
    }
    QCoro::Task<std::optional<QByteArray>> open(const SecretBytes &key, QString sealed, QString aad) override
    {
        return m_inner.open(key, std::move(sealed), std::move(aad));
    }
    QCoro::Task<QString> sealKey(const SecretBytes &key, const SecretBytes &inner, QString aad) override
    {
        return m_inner.sealKey(key, inner, std::move(aad));
    }
    QCoro::Task<std::optional<SecretBytes>> openKey(const SecretBytes &key, QString sealed, QString aad) override
    {
        return m_inner.openKey(key, std::move(sealed), std::move(aad));
    }
    QCoro::Task<SecretBytes> newKey() override { return m_inner.newKey(); }
    QCoro::Task<SecretBytes> wrappingKey(RecoveryKey recoveryKey, QString accountId) override
    {
        return m_inner.wrappingKey(std::move(recoveryKey), std::move(accountId));
    }
    QCoro::Task<QStringList> wordPrints(const SecretBytes &vaultKey, QStringList words) override
    {
        return m_inner.wordPrints(vaultKey, std::move(words));
    }

private:
    VaultCipher &m_inner;
    std::shared_ptr<Completer<void>> m_gate = std::make_shared<Completer<void>>();
};

// Gives the decoded value, and an empty string when the key is missing. A missing parameter
// therefore looks like an empty one here; use `hasParam` to tell them apart.
QString param(const test::RecordedRequest &request, const QString &key)
{
    return QUrlQuery(QString::fromStdString(request.rawQuery)).queryItemValue(key, QUrl::FullyDecoded);
}
bool hasParam(const test::RecordedRequest &request, const QString &key)
{
    return QUrlQuery(QString::fromStdString(request.rawQuery)).hasQueryItem(key);
}
QStringList idsOf(const std::vector<WorkLogEvent> &events)
{
    QStringList ids;
    for (const WorkLogEvent &e : events)
        ids.append(e.id);
    return ids;
}

// Gives each test a fresh book over the fixture's database and service, with the scripted cipher
// in between. The helpers seal and open with the plain `cipher` and the same key, so they can
// prepare and inspect rows without disturbing the seal count.
class WorkLogBookTest : public test::LogUploadersFixture
{
protected:
    // Seals the event for the account and puts it into the outbox as the book would.
    void stored(const QString &account, const WorkLogEvent &event)
    {
        // The associated data binds the text to this account and this event id. A row that is
        // later read under another account or id does not open.
        const QString sealed = test::await(cipher.seal(key, dumpJson(event.toJson()), workLogAad(account, event.id)));
        test::await(store.addPending(account, WorkLogUpload{event.id, event.occurredAt, sealed, std::nullopt}));
    }
    static WorkLogEvent event(const QString &id, std::int64_t ms, WorkLogType type = WorkLogType::sessionOpen)
    {
        return WorkLogEvent{id, type, Instant::fromMillis(ms)};
    }
    // Waits for the whole start, first upload pass included, so tests can check the service and
    // the outbox right after it. The book gets its own copy of the key, and the fixture's key
    // stays usable for sealing, opening and further starts.
    void startBook(const QString &account = kAccount)
    {
        test::await(
            book().start(Account{account, QStringLiteral("dev@velmar.local")}, key.copy(), test::kFixtureDevice));
    }
    // The account's outbox rows, opened, oldest first.
    std::vector<WorkLogEvent> outbox(const QString &account = kAccount)
    {
        std::vector<WorkLogEvent> events;
        // Id and sealed text come back as one line, split at the first bar: section 0 is the id,
        // and everything from section 1 on is the text. An event id must therefore not contain a
        // bar.
        for (const QString &line : cli(QStringLiteral("SELECT id || '|' || ciphertext FROM pending_logs WHERE "
                                                      "account_id = '%1' ORDER BY occurred_at;")
                                                          .arg(account))) {
            const QString id = line.section(QLatin1Char('|'), 0, 0);
            const auto bytes =
                test::await(cipher.open(key, line.section(QLatin1Char('|'), 1), workLogAad(account, id)));
            EXPECT_TRUE(bytes) << id.toStdString();
            // A row that does not open is reported as a failure and skipped, so the result can be
            // shorter than the table. The time handed to `fromJson` is an empty `Instant`, which
            // is why callers compare commands and summaries and leave times alone; the order comes
            // from the SQL.
            if (bytes)
                events.push_back(*WorkLogEvent::fromJson(id, Instant(), parseJson(*bytes), std::nullopt));
        }
        return events;
    }
    // A row of the service's answer holding the event sealed for this account.
    nlohmann::ordered_json row(const WorkLogEvent &e)
    {
        // Sealed under the row's own id. A test that changes `id` afterwards gets a row that
        // cannot be opened. The device differs from `kFixtureDevice`, so opened events count as
        // coming from another machine.
        const QString sealed = test::await(cipher.seal(key, dumpJson(e.toJson()), workLogAad(kAccount, e.id)));
        return {{"id", toStd(e.id)},
                {"seq", 1},
                {"occurred_at", toStd(e.occurredAt.toIso())},
                {"ciphertext", toStd(sealed)},
                {"device_id", "other-mac"}};
    }
    static QStringList commandsOf(const std::vector<WorkLogEvent> &events)
    {
        QStringList out;
        for (const WorkLogEvent &e : events)
            out.append(e.command.value_or(QString()));
        return out;
    }
    // Records `n` commands "0", "1", … a millisecond apart and gives them, oldest first.
    QStringList recordMany(int n)
    {
        // The step of one millisecond gives each event its own time. Without it, sorting by
        // `occurred_at` would leave the order open and the comparisons with the returned list
        // would mean nothing.
        QStringList commands;
        for (int i = 0; i < n; ++i) {
            commands.append(QString::number(i));
            book().record(WorkLogType::command, WorkLogActor::person(), {.command = commands.back()});
            clock.advance(std::chrono::milliseconds(1));
        }
        return commands;
    }
    // The commands of the service's logs, opened, in upload order.
    QStringList uploadedCommands()
    {
        // Failures show up as text instead of stopping the test: "unopened" for a log that does
        // not open for `kAccount`, "?" for an event without a command. Either one makes a
        // comparison with the expected commands fail visibly.
        QStringList out;
        for (const auto &log : service.storedLogs()) {
            const QString id = QString::fromStdString(log["id"].get<std::string>());
            const auto bytes = test::await(cipher.open(
                key, QString::fromStdString(log["ciphertext"].get<std::string>()), workLogAad(kAccount, id)));
            out.append(bytes ? WorkLogEvent::fromJson(id, Instant(), parseJson(*bytes), std::nullopt)
                                   ->command.value_or(QStringLiteral("?"))
                             : QStringLiteral("unopened"));
        }
        return out;
    }
    // Compares for equality, so a spin on it also fails when too many logs arrive.
    bool uploaded(int n) const { return int(service.storedLogs().size()) == n; }
    QStringList storedIds() const
    {
        QStringList ids;
        for (const auto &log : service.storedLogs())
            ids.append(QString::fromStdString(log["id"].get<std::string>()));
        return ids;
    }
    // Lists the clock's log entries that contain "timer", in the order they were set, with their
    // delay, such as "timer 2000ms".
    QStringList timers() const { return clock.log().filter(QStringLiteral("timer")); }

    void SetUp() override
    {
        // The base set-up runs first, since the client is built on `*api`. The book then takes the
        // client, the store, the scripted cipher and the clock by reference.
        LogUploadersFixture::SetUp();
        client = std::make_unique<TermWorkLogsClient>(*api);
        owned = std::make_unique<WorkLogBook>(*client, store, scripted, clock);
    }
    void TearDown() override
    {
        owned.reset(); // first: the book's steps still queued must find it gone
        test::settleEvents();
    }

    ScriptedCipher scripted{cipher};
    SqlWorkLogStore store{db};
    std::unique_ptr<TermWorkLogsClient> client;
    // Declared after what it refers to, so it is also destroyed before them. Some tests reset it
    // early; after that `book()` must not be called, as it would dereference a null pointer.
    std::unique_ptr<WorkLogBook> owned;
    WorkLogBook &book() { return *owned; }
};

// The start loads rows left by an earlier run, opens them to work out their search fields and
// posts them. Rows of the other account sit in the same tables and must come through untouched.
TEST_F(WorkLogBookTest, StartUploadsTheStoredEventsWithTheirSearchFieldsAndDeletesThem)
{
    WorkLogEvent run = event(QStringLiteral("e-run"), kT0 + 2000, WorkLogType::aiRun);
    run.actor = WorkLogActor::ai(QStringLiteral("claude-code"), QStringLiteral("Claude"));
    run.hostId = QStringLiteral("h 1"); // not a plain id: stays in the sealed body only
    // 129 letters are too long for the plain `session_id` field, so this id too stays in the
    // sealed body.
    run.sessionId = QString(129, QLatin1Char('s'));
    run.requestId = QStringLiteral("wr-1a2b3c4d");
    run.command = QStringLiteral("Deploy api-server");
    run.summary = QStringLiteral("deploy OK");
    stored(kAccount, run);
    stored(kAccount, event(QStringLiteral("e-open"), kT0));
    // A row whose text was never made by `seal`, placed between the two others in time. It must
    // neither block the pass nor be dropped: it is uploaded in its turn.
    test::await(
        store.addPending(kAccount, WorkLogUpload{QStringLiteral("e-bad"), Instant::fromMillis(kT0 + 1000),
                                                                QStringLiteral("bm90IHNlYWxlZA=="), std::nullopt}));
    stored(kOther, event(QStringLiteral("e-theirs"), kT0));
    // One cached row for each account. The start clears the cache of the account it starts and
    // leaves the other row, as the counts at the end show.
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

// Traced: 150 events go out as 100 and 50. The first answer names two ids, so e002 to e099 stay
// behind, which makes 98; the second batch is accepted whole. The pass does not send the 98 again
// by itself; they wait for the next one. The revision grows once per successful pass, not per
// request, hence 2 after three requests.
TEST_F(WorkLogBookTest, UploadsInBatchesOf100AndKeepsWhatTheServiceLeftOut)
{
    // Padded to three digits, e000 to e149, so that the ids sort in the same order as the times.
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

// Seven refusals are used up by the pass of the start and the six retries in the loop, each of
// which sets the next timer. The delay doubles from 2 s and is capped, so 32 s is followed by 60
// s, not 64 s, and then stays at 60 s. The eighth pass succeeds.
TEST_F(WorkLogBookTest, FailedPassesRetryWithBackOffUntilOneSucceeds)
{
    stored(kAccount, event(QStringLiteral("e1"), kT0));
    refuse("POST", "/api/logs", 7);
    startBook();
    for (int waited : {2, 4, 8, 16, 32, 60}) {
        clock.advance(std::chrono::seconds(waited));
        // Moving the clock only fires the timer; the retry then runs over the network. The next
        // advance must wait until that pass has failed and set its own timer, or there would be
        // nothing to fire.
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

// Both rounds use the same database, first keeping the account's rows and then deleting them. In
// either case the stop has to cancel the timer, empty the list in memory and leave the other
// account alone.
TEST_F(WorkLogBookTest, StopEndsTheRetryAndForgetsOnlyWhenAsked)
{
    for (const bool forget : {false, true}) {
        SCOPED_TRACE(forget);
        const QString id = forget ? QStringLiteral("forgotten") : QStringLiteral("kept");
        stored(kAccount, event(id, kT0));
        stored(kOther, event(QStringLiteral("theirs"), kT0));
        // Replaces, because the other account's row survives the first round and a plain insert
        // would clash with it in the second.
        cli(QStringLiteral("INSERT OR REPLACE INTO logs_cache VALUES ('acct-0002','old',1,'2024-05-01T09:30:00.000Z','c',NULL);"));
        // One refusal makes the first pass fail, which leaves the event in the outbox and a retry
        // on the clock for the stop to cancel.
        refuse("POST", "/api/logs", 1);
        startBook();
        ASSERT_TRUE(book().retry().isScheduled());
        // Inserted after the start, since the start itself clears this account's cache. For the
        // same reason a plain insert works in both rounds: the restart at the end of the first has
        // removed the row.
        cli(QStringLiteral("INSERT INTO logs_cache VALUES ('acct-0001','old',1,'2024-05-01T09:30:00.000Z','c',NULL);"));
        service.clearRequests();
        QSignalSpy changed(&book(), &WorkLogBook::changed);

        test::await(book().stop(forget));
        EXPECT_FALSE(book().isStarted());
        EXPECT_EQ(changed.size(), 1);
        EXPECT_EQ(book().pendingCount(), 0);
        EXPECT_EQ(clock.pending(), 0u);
        // Far longer than the longest delay of 60 s, so a timer that survived the stop would fire
        // here and show up as a request.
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

// A stop does not wait for the pass that is under way: it finishes while that request is still
// held. The pass queued behind it must notice the stop when its turn comes. The held request has
// already left, so the service stores its event all the same.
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

// The upload reaches the service, but its answer finds no book, so the row is not deleted. The
// event is kept rather than lost, at the price of being sent twice.
TEST_F(WorkLogBookTest, APassAnsweredAfterTheBookIsGoneTouchesNothingOfIt)
{
    startBook();
    service.holdNext("POST", "/api/logs");
    book().record(WorkLogType::command, WorkLogActor::person(), {.command = QStringLiteral("ls")});
    ASSERT_TRUE(test::spinUntil([&] { return service.heldRequests() == 1; }));
    owned.reset();
    service.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return uploaded(1); }));
    test::settleEvents();
    EXPECT_EQ(rows("pending_logs", kAccount), 1); // goes up again at the next start
}

// The app closing while the book starts: the store answers a book that is gone.
TEST_F(WorkLogBookTest, AStartAnsweredAfterTheBookIsGoneTouchesNothingOfIt)
{
    // Gives the start something to load and upload. The row must still be there at the end, since
    // a start that outlives its book may not go on to the upload.
    stored(kAccount, event(QStringLiteral("e1"), kT0));
    auto starting = book().start(Account{kAccount, QStringLiteral("dev@velmar.local")}, key.copy(),
                                 test::kFixtureDevice);
    owned.reset();
    test::await(std::move(starting));
    EXPECT_EQ(rows("pending_logs", kAccount), 1);
}

// A signal to a stopped book is ignored entirely: no new revision and no `changed`. Once started,
// each signal raises the revision by one, whatever number it carries. An event without a device id
// counts as this machine's own.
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
    EXPECT_FALSE(book().fromOtherMachine(elsewhere));
    elsewhere.deviceId = QStringLiteral("other-mac");
    EXPECT_TRUE(book().fromOtherMachine(elsewhere));
}

// Runs the assembled app with its own database, to check that the sign-in starts the book and that
// the secret book feeds its mask. The other tests wire these parts by hand.
TEST_F(WorkLogBookTest, SignedInWithTheVaultOpenARecordedEventGoesUpAndReadsBackMasked)
{
    test::AppInstance app(service, browser, clock);
    app.signIn();
    app.createVault();
    app.waitRunning();
    const QString known = QStringLiteral("Zq8-known-value-41");
    const SecretSet set = test::await(app.secrets->ensure(QStringLiteral("shop"), QStringLiteral("prod")));
    test::await(app.secrets->setValue(set.id, QStringLiteral("api.key"), known));
    // The value must have reached the mask list before the event is recorded, or the command would
    // be sealed with the secret in it.
    ASSERT_TRUE(test::spinUntil([&] { return app.secrets->maskValues().contains(known); }));
    service.clearRequests();

    const QString session = QStringLiteral("3f2a9c1e-0b7d-4e55-8a61-2c4d6e8f0a1b");
    app.logs->record(
        WorkLogType::sessionOpen, WorkLogActor::person(),
        {.command = QStringLiteral("echo ") + known, .hostId = QStringLiteral("local"), .sessionId = session});
    // Waits for both ends: the log at the service and the empty outbox in the app. The service has
    // the log a moment before the app has handled the answer.
    ASSERT_TRUE(test::spinUntil([&] { return service.storedLogs().size() == 1 && app.logs->pendingCount() == 0; }));
    EXPECT_EQ(service.requestsTo("POST", "/api/logs").size(), 1u);
    const auto log = service.storedLogs().front();
    for (const char *field : {"id", "occurred_at", "ciphertext"})
        EXPECT_TRUE(log.contains(field) && log[field].is_string()) << field;
    EXPECT_TRUE(QString::fromStdString(log["occurred_at"].get<std::string>()).endsWith(QLatin1Char('Z')));
    EXPECT_EQ(log["kind"], "session_open");
    EXPECT_EQ(log["actor_kind"], "person");
    EXPECT_EQ(log["host_id"], "local");
    EXPECT_EQ(log["session_id"], toStd(session));
    EXPECT_EQ(test::sqliteCli(app.dbFile(), QStringLiteral("SELECT COUNT(*) FROM pending_logs;")),
                              QStringList{QStringLiteral("0")});

    const LogEventsResult read = test::await(app.logs->events(10));
    ASSERT_EQ(read.events.size(), 1u);
    const WorkLogEvent &event = read.events.front();
    EXPECT_EQ(event.id, QString::fromStdString(log["id"].get<std::string>()));
    EXPECT_EQ(event.type, WorkLogType::sessionOpen);
    EXPECT_EQ(event.occurredAt, clock.now());
    EXPECT_EQ(event.hostId, QStringLiteral("local"));
    EXPECT_EQ(event.sessionId, session);
    // The text was masked before sealing, so even the holder of the key reads bullets back.
    // Opening does not restore the value.
    EXPECT_EQ(event.command, QStringLiteral("echo ") + kBullets); // the secret book's value
    EXPECT_TRUE(event.deviceId);
    EXPECT_FALSE(app.logs->fromOtherMachine(event));
}

// Two masks work together. The built-in one hides the value after `--token` in each case; the hook
// additionally hides the known value. A missing hook, or one that returns an empty string, leaves
// the built-in result standing instead of wiping the text.
TEST_F(WorkLogBookTest, CommandAndSummaryAreMaskedBeforeTheyAreSealed)
{
    const QString known = QStringLiteral("hunter2-Known");
    const QString text = QStringLiteral("run --token abc ") + known;
    struct Case {
        const char *name;
        std::function<QString(const QString &)> hook;
        QString stored;
    } cases[] = {
        {"known values", [&](const QString &t) { return QString(t).replace(known, kBullets); },
         QStringLiteral("run --token ") + kBullets + QLatin1Char(' ') + kBullets},
         {"no hook", nullptr, QStringLiteral("run --token ") + kBullets + QLatin1Char(' ') + known},
          {"hook gives nothing", [](const QString &) { return QString(); },
           QStringLiteral("run --token ") + kBullets + QLatin1Char(' ') + known},
         };
    // Enough refusals for the whole test, so each event stays in the outbox where its sealed body
    // can be opened.
    refuse("POST", "/api/logs", 100);
    startBook();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        book().mask = c.hook;
        book().record(WorkLogType::aiRun, WorkLogActor::ai(QStringLiteral("claude"), QStringLiteral("Claude")),
                                                           {.command = text, .summary = text});
        ASSERT_TRUE(test::spinUntil([&] { return rows("pending_logs", kAccount) == 1; }));
        const std::vector<WorkLogEvent> kept = outbox();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].command, c.stored);
        EXPECT_EQ(kept[0].summary, c.stored);
        EXPECT_EQ(book().unsent().front().command, c.stored);
        // Clears the table but not the book's own list in memory, which goes on holding the
        // earlier cases' events. That is why the next event needs a later time to be at the front
        // of `unsent()`.
        cli(QStringLiteral("DELETE FROM pending_logs;"));
        clock.advance(std::chrono::milliseconds(1)); // the next case's event is the newest
    }
}

// Three events cause three passes, and all three refusals are spent on them. The retry after 2 s
// then sends everything in one pass. The two orders differ on purpose: `unsent()` gives the newest
// first, the upload goes oldest first.
TEST_F(WorkLogBookTest, WhileTheServiceRefusesRecordedEventsWaitInTheOutboxUntilTheRetry)
{
    startBook();
    refuse("POST", "/api/logs", 3);
    const QStringList commands = recordMany(3);
    // One failed pass per event; the first failure set the retry.
    ASSERT_TRUE(test::spinUntil([&] { return service.requestsTo("POST", "/api/logs").size() == 3; }));
    ASSERT_TRUE(test::spinUntil([&] { return book().retry().isScheduled(); }));
    EXPECT_EQ(cli(QStringLiteral("SELECT COUNT(*) FROM pending_logs;")), QStringList{QStringLiteral("3")});
    QStringList newestFirst = commands;
    std::reverse(newestFirst.begin(), newestFirst.end());
    EXPECT_EQ(commandsOf(book().unsent()), newestFirst);

    clock.advance(std::chrono::seconds(2));
    ASSERT_TRUE(test::spinUntil([&] { return book().pendingCount() == 0; }));
    EXPECT_EQ(uploadedCommands(), commands);
    EXPECT_EQ(rows("pending_logs", kAccount), 0);
}

// Before the first start there is no account or key, so events wait unsealed in memory and nothing
// touches the table. The buffer is full at 200 and keeps the oldest: commands "0" to "199" go up
// and the last 50 are dropped.
TEST_F(WorkLogBookTest, EventsRecordedBeforeTheFirstStartGoUpAtItOldestFirstUpTo200)
{
    const QStringList commands = recordMany(250);
    EXPECT_EQ(book().bufferedCount(), WorkLogBook::bufferLimit);
    EXPECT_EQ(rows("pending_logs", kAccount), 0);
    EXPECT_TRUE(seen().isEmpty());

    startBook();
    EXPECT_EQ(book().bufferedCount(), 0);
    EXPECT_EQ(uploadedCommands(), commands.mid(0, 200));
    EXPECT_EQ(service.requestsTo("POST", "/api/logs").size(), 2u); // batches of 100
    EXPECT_EQ(rows("pending_logs", kAccount), 0);
}

TEST_F(WorkLogBookTest, AnEventSealedAfterAStopIsNotStored)
{
    startBook();
    // The start had nothing to seal, but counting from `seals` keeps the hold on the next seal
    // whatever happened before.
    scripted.holdAt = scripted.seals + 1;
    book().record(WorkLogType::command, WorkLogActor::person(), {.command = QStringLiteral("late")});
    ASSERT_TRUE(test::spinUntil([&] { return scripted.holding; }));
    EXPECT_EQ(book().pendingCount(), 1);
    test::await(book().stop(false));
    scripted.release();
    // Steps run one after another, so once this call returns the held step has finished as well
    // and the empty table is a real result. The pass itself sends nothing, since the book is
    // stopped.
    test::await(book().syncNow()); // queued behind the held step
    EXPECT_EQ(rows("pending_logs", kAccount), 0);
    EXPECT_TRUE(service.storedLogs().empty());
}

// Buffered events are sealed at the start, oldest first, so the third seal is that of command "2".
// Its failure is confined to that event. The refusal keeps the other four in the outbox, where
// they can be read.
TEST_F(WorkLogBookTest, OneFailedSealDuringTheStartLeavesTheOtherEventsToGoIn)
{
    const QStringList commands = recordMany(5);
    scripted.failAt = 3;
    refuse("POST", "/api/logs", 1);
    startBook();
    EXPECT_EQ(commandsOf(outbox()), (QStringList{commands[0], commands[1], commands[3], commands[4]}));
    EXPECT_EQ(book().pendingCount(), 5); // the failed one stays unsent for this run
    EXPECT_EQ(book().bufferedCount(), 0);
}

// The stop falls on the second of five seals. Command "0" is already stored, "1" is being sealed
// and is lost, and "2" to "4" go back to the buffer, hence 3. The next start uploads the stored
// row and the buffered ones together; its seals are numbered from 3, so `holdAt` does not catch
// them.
TEST_F(WorkLogBookTest, AStopDuringTheStartKeepsWhatWasNotYetAddedForTheNextStart)
{
    const QStringList commands = recordMany(5);
    scripted.holdAt = 2;
    auto starting =
        book().start(Account{kAccount, QStringLiteral("dev@velmar.local")}, key.copy(), test::kFixtureDevice);
    ASSERT_TRUE(test::spinUntil([&] { return scripted.holding; }));
    test::await(book().stop(false));
    scripted.release();
    test::await(std::move(starting));
    EXPECT_EQ(commandsOf(outbox()), QStringList{commands[0]});
    EXPECT_EQ(book().bufferedCount(), 3); // the one sealing at the stop is dropped

    startBook();
    EXPECT_EQ(uploadedCommands(), (QStringList{commands[0], commands[2], commands[3], commands[4]}));
}

TEST_F(WorkLogBookTest, EventsHeldAfterASignOutGoOnlyToTheSameAccount)
{
    // The other account goes first. Stored logs stay at the service through `clearRequests`, so in
    // the reverse order the "after" uploaded for `kAccount` would still be found in the round that
    // expects none.
    for (const QString &next : {kOther, kAccount}) {
        SCOPED_TRACE(next.toStdString());
        startBook(kAccount);
        test::await(book().stop(true));
        book().record(WorkLogType::sessionClose, WorkLogActor::person(), {.command = QStringLiteral("after")});
        EXPECT_EQ(book().bufferedCount(), 1);
        service.clearRequests();
        startBook(next);
        // Empty in both rounds, for different reasons: for the same account the event has moved on
        // to the outbox and the service, for another one it is thrown away.
        EXPECT_EQ(book().bufferedCount(), 0);
        EXPECT_EQ(uploadedCommands().contains(QStringLiteral("after")), next == kAccount);
        EXPECT_EQ(rows("pending_logs", next), 0);
        test::await(book().stop(true));
    }
}

// A stopped book has no account to ask for, so each query resolves to an empty result, without an
// error and without a request.
TEST_F(WorkLogBookTest, QueriesAreEmptyAndSilentWhileStopped)
{
    const LogEventsResult events = test::await(book().events(10, {.text = QStringLiteral("deploy")}));
    EXPECT_TRUE(events.events.empty());
    EXPECT_FALSE(events.nextCursor);
    const LogLinesResult lines = test::await(book().lines(LogFilter{}, 10));
    EXPECT_TRUE(lines.lines.empty());
    EXPECT_FALSE(lines.nextCursor);
    const WorkEvents work = test::await(book().workEvents(QStringLiteral("wr-1a2b3c4d"), clock.now()));
    EXPECT_TRUE(work.around.empty() && work.mine.empty());
    EXPECT_TRUE(seen().isEmpty());
}

TEST_F(WorkLogBookTest, EventsSendTheFiltersAndOpenWhatComesBack)
{
    startBook();
    const KestrowRef link{QStringLiteral("shop"), QStringLiteral("prod"), std::nullopt};
    book().record(WorkLogType::aiRun,
                  WorkLogActor::ai(QStringLiteral("claude"), QStringLiteral("Claude")),
                                   {.command = QStringLiteral("Deploy api-server"), .exitCode = 0,
                                                              .hostId = QStringLiteral("h1"), .kestrow = link});
    clock.advance(std::chrono::milliseconds(1));
    book().record(
        WorkLogType::request,
        WorkLogActor::ai(QStringLiteral("claude"), QStringLiteral("Claude")),
                         {.requestId = QStringLiteral("wr-1a2b3c4d"), .summary = QStringLiteral("restart nginx")});
    // The queries below are answered from the service's stored logs, so both events must have
    // arrived there first.
    ASSERT_TRUE(test::spinUntil([&] { return uploaded(2) && book().pendingCount() == 0; }));

    struct Case {
        const char *name;
        LogEventsOptions options;
        // The request event has a summary but no command, so it appears here as an empty string.
        QStringList commands; // of the events read, newest first
        std::vector<std::pair<QString, QString>> params;
        QStringList absent;
    } cases[] = {
        {"all",
         {},
         {QString(), QStringLiteral("Deploy api-server")},
          {{QStringLiteral("limit"), QStringLiteral("10")}}, {QStringLiteral("words"), QStringLiteral("kinds")}},
           {"punctuation only",
            {.text = QStringLiteral("!!!")},
             {QString(), QStringLiteral("Deploy api-server")}, {}, {QStringLiteral("words")}},
             {"kinds",
              {.kinds = {WorkLogType::request, WorkLogType::approve}},
              {QString()},
              {{QStringLiteral("kinds"), QStringLiteral("request,approve")}}, {}},
              {"words",
               {.text = QStringLiteral("DEPLOY")}, {QStringLiteral("Deploy api-server")}, {}, {}},
               {"unknown word", {.text = QStringLiteral("nginx deploy")}, {}, {}, {}},
                {"host and actor",
                 {.hostId = QStringLiteral("h1"), .actor = QStringLiteral("claude")},
                  {QStringLiteral("Deploy api-server")}, {{QStringLiteral("host_id"), QStringLiteral("h1")},
                                                           {QStringLiteral("actor"), QStringLiteral("claude")}}, {}},
                 };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service.clearRequests();
        const LogEventsResult read = test::await(book().events(10, c.options));
        EXPECT_EQ(commandsOf(read.events), c.commands);
        const auto request = only("GET", "/api/logs");
        for (const auto &[key, value] : c.params)
            EXPECT_EQ(param(request, key), value) << key.toStdString();
        for (const QString &key : c.absent)
            EXPECT_FALSE(hasParam(request, key)) << key.toStdString();
    }

    const LogEventsResult all = test::await(book().events(10));
    ASSERT_EQ(all.events.size(), 2u);
    EXPECT_EQ(all.events[1].kestrow, link);
    // Zero is a real exit code and must come back as such, not as missing.
    EXPECT_EQ(all.events[1].exitCode, 0);
    EXPECT_EQ(all.events[0].requestId, QStringLiteral("wr-1a2b3c4d"));
    EXPECT_EQ(all.events[0].deviceId, test::kFixtureDevice);

    // Paging goes through the service's cursor.
    const LogEventsResult first = test::await(book().events(1));
    ASSERT_TRUE(first.nextCursor);
    const LogEventsResult second = test::await(book().events(1, {.cursor = first.nextCursor}));
    EXPECT_EQ(idsOf(second.events), QStringList{all.events[1].id});
    EXPECT_FALSE(second.nextCursor);

    // Unlike a failed upload, which is retried in the background, a failed query is passed on to
    // its caller as an exception.
    refuse("GET", "/api/logs", 1);
    EXPECT_THROW(test::await(book().events(10)), ApiFailure);
}

// The three lines cover the cases for the request id: taken from the first row when the line has
// none, taken from the line itself, and absent when there is neither. A line whose rows are empty
// is still returned, and a row that does not open is dropped without affecting its neighbours.
TEST_F(WorkLogBookTest, LinesTakeTheirFirstRowsRequestAndLeaveOutRowsThatDoNotOpen)
{
    startBook();
    WorkLogEvent a = event(QStringLiteral("a"), kT0 + 3000, WorkLogType::command);
    WorkLogEvent b = event(QStringLiteral("b"), kT0 + 2000, WorkLogType::request);
    nlohmann::ordered_json rowA = row(a);
    rowA["request_id"] = "wr-aaaa1111";
    nlohmann::ordered_json bad = row(b);
    bad["id"] = "not-b"; // sealed for another id: does not open
    const nlohmann::ordered_json answer = {
        {"lines",
         {{{"key", "log:a"}, {"events", {rowA}}},
          {{"key", "request:wr-bbbb2222"}, {"request_id", "wr-bbbb2222"}, {"events", {row(b), bad}}},
          {{"key", "log:none"}, {"events", nlohmann::ordered_json::array()}}}},
        {"next_cursor", "3"}};
    service.answerNext("GET", "/api/log-lines", test::CannedAnswer{200, answer.dump()});

    const LogLinesResult result =
        test::await(book().lines(LogFilter{.hostId = QStringLiteral("h1"), .text = QStringLiteral("Deploy!")}, 50));
    ASSERT_EQ(result.lines.size(), 3u);
    EXPECT_EQ(result.lines[0].requestId, QStringLiteral("wr-aaaa1111"));
    EXPECT_EQ(idsOf(result.lines[0].events), QStringList{QStringLiteral("a")});
    EXPECT_EQ(result.lines[0].events[0].deviceId, QStringLiteral("other-mac"));
    EXPECT_TRUE(book().fromOtherMachine(result.lines[0].events[0]));
    EXPECT_EQ(result.lines[1].requestId, QStringLiteral("wr-bbbb2222"));
    EXPECT_EQ(idsOf(result.lines[1].events), QStringList{QStringLiteral("b")});
    EXPECT_EQ(result.lines[2].requestId, std::nullopt);
    EXPECT_TRUE(result.lines[2].events.empty());
    EXPECT_EQ(result.nextCursor, QStringLiteral("3"));

    const auto request = only("GET", "/api/log-lines");
    EXPECT_EQ(param(request, QStringLiteral("host_id")), QStringLiteral("h1"));
    EXPECT_EQ(param(request, QStringLiteral("limit")), QStringLiteral("50"));
    // The search text is sent as keyed prints, so "Deploy!" becomes the print of "deploy" and the
    // service does not see the word.
    EXPECT_EQ(param(request, QStringLiteral("words")),
                    test::await(cipher.wordPrints(key, {QStringLiteral("deploy")})).join(','));
    EXPECT_FALSE(hasParam(request, QStringLiteral("kinds")));
}

TEST_F(WorkLogBookTest, WorkEventsAskForTheStopsAndHandOversWhileTheRequestRan)
{
    startBook();
    // Records one event, gives back its time and moves the clock on by a second. The six calls
    // below thus fall at seconds 0 to 5, and `clock.now()` afterwards is second 6.
    const auto at = [&](WorkLogType type, std::optional<QString> request) {
        book().record(type, WorkLogActor::person(), {.requestId = std::move(request)});
        const Instant when = clock.now();
        clock.advance(std::chrono::seconds(1));
        return when;
    };
    const QString done = QStringLiteral("wr-d0ne0001");
    const QString ongoing = QStringLiteral("wr-0ng01ng1");
    at(WorkLogType::resume, std::nullopt); // before: not around
    const Instant asked = at(WorkLogType::request, done);
    at(WorkLogType::stop, std::nullopt);
    at(WorkLogType::request, ongoing);
    const Instant ended = at(WorkLogType::end, done);
    at(WorkLogType::takeover, std::nullopt); // after the end: around only the open one
    ASSERT_TRUE(test::spinUntil([&] { return uploaded(6) && book().pendingCount() == 0; }));

    service.clearRequests();
    // Two queries: the first gets the request's own events, whose first and last times set the
    // window of the second. For `done` the window runs from second 1 to second 4 plus one
    // millisecond, so the stop at 2 is in, while the resume at 0 and the takeover at 5 are out.
    const WorkEvents finished = test::await(book().workEvents(done, clock.now()));
    std::vector<WorkLogType> mine, around;
    for (const auto &e : finished.mine)
        mine.push_back(e.type);
    for (const auto &e : finished.around)
        around.push_back(e.type);
    EXPECT_EQ(mine, (std::vector<WorkLogType>{WorkLogType::end, WorkLogType::request}));
    EXPECT_EQ(around, std::vector<WorkLogType>{WorkLogType::stop});
    const auto queries = service.requestsTo("GET", "/api/logs");
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(param(queries[0], QStringLiteral("request_id")), done);
    EXPECT_EQ(param(queries[0], QStringLiteral("limit")), QStringLiteral("500"));
    EXPECT_EQ(param(queries[1], QStringLiteral("kinds")), QStringLiteral("stop,resume,takeover,giveback"));
    EXPECT_EQ(param(queries[1], QStringLiteral("since")), asked.toIso());
    EXPECT_EQ(param(queries[1], QStringLiteral("until")), (ended + std::chrono::milliseconds(1)).toIso());

    // Still running: up to now.
    service.clearRequests();
    // Without an end event the window closes at the time passed in, again plus one millisecond. It
    // opens at second 3, so the takeover at 5 is in and the stop at 2 is not.
    const Instant now = clock.now();
    const WorkEvents running = test::await(book().workEvents(ongoing, now));
    EXPECT_EQ(running.around.size(), 1u); // the takeover
    EXPECT_EQ(param(service.requestsTo("GET", "/api/logs").at(1), QStringLiteral("until")),
                    (now + std::chrono::milliseconds(1)).toIso());

    service.clearRequests();
    // A request without events of its own has no window, so the second query is not sent.
    const WorkEvents none = test::await(book().workEvents(QStringLiteral("wr-n0ne0001"), clock.now()));
    EXPECT_TRUE(none.around.empty() && none.mine.empty());
    EXPECT_EQ(service.requestsTo("GET", "/api/logs").size(), 1u);
}

} // namespace
} // namespace vt
