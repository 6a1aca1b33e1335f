/*
 * Keeps a log of work events that is sealed with the vault key before it reaches the outbox or the
 * service. `record` masks an event and passes it through `enqueue` and `store`; an upload pass
 * then pushes the outbox rows in batches with search metadata and removes the accepted ones.
 * Queries go the other way: search words become prints, the service returns sealed rows, and these
 * are opened here. Outbox steps and upload passes share `m_chain`, so they take turns. Each
 * coroutine that may outlast a stop holds a run token and a copy of the key, and tests the token
 * after waiting.
 */
#include "app/logs/work_log_book.h"

#include "domain/async/detached.h"
#include "domain/async/outbox_run.h"
#include "domain/async/owned_chain.h"
#include "domain/ports/vault_cipher.h"
#include "domain/ports/work_log_store.h"
#include "domain/ports/work_logs_api.h"
#include "domain/rules/identifiers.h"
#include "domain/rules/log_words.h"
#include "domain/rules/mask_secrets.h"
#include "domain/rules/vault_aad.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>

namespace vt {

Q_LOGGING_CATEGORY(lcWorkLogBook, "vt.app.logs.worklog")

namespace {

// Ids the service may see beside a sealed event; anything else stays only in the sealed body.
std::optional<QString> safeId(const std::optional<QString> &id)
{
    // Whole-string match: `build-42` passes, while an id with a space, a slash or more than 128
    // characters is withheld.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_.:~-]{1,128}$"));
    if (!id || !pattern.match(*id).hasMatch())
        return std::nullopt;
    return id;
}

constexpr int searchWords = 16;
// Both work-request queries read one page this long.
constexpr int workEventsLimit = 500;

} // namespace

// The chain exists before the first `start`, so `syncNow` has something to queue on even then; its
// pass finds no started run and returns.
WorkLogBook::WorkLogBook(WorkLogsApi &client, WorkLogStore &store, VaultCipher &cipher, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_store(store)
    , m_cipher(cipher)
    , m_clock(clock)
    , m_retry(clock)
    , m_chain(std::make_shared<SerialChain>())
{
}

WorkLogBook::~WorkLogBook()
{
    m_life.end(); // steps still queued on a chain must not reach this object
}

// Never throws and never waits. A started book seals and uploads the event in a detached
// coroutine; a stopped one buffers it in memory until `flush` takes it at the next `start`.
void WorkLogBook::record(WorkLogType type, WorkLogActor actor, WorkLogFields fields)
{
    try {
        WorkLogEvent event;
        // The id is fixed once, here: it keys `m_pending`, is part of the associated data the body
        // is sealed with, and tells which rows the service accepted.
        event.id = newUuidV4();
        event.type = type;
        event.occurredAt = m_clock.now();
        event.actor = std::move(actor);
        event.hostId = std::move(fields.hostId);
        event.hostName = std::move(fields.hostName);
        event.sessionId = std::move(fields.sessionId);
        event.requestId = std::move(fields.requestId);
        // Masking comes before the event is handed on, so `m_pending`, the outbox and the search
        // words all see the masked text.
        if (fields.command)
            event.command = masked(*fields.command);
        event.exitCode = fields.exitCode;
        if (fields.summary)
            event.summary = masked(*fields.summary);
        event.minutes = fields.minutes;
        event.kestrow = std::move(fields.kestrow);
        // `stop` leaves `m_deviceId` alone, so an event recorded while stopped carries the device
        // of the last start.
        event.deviceId = m_deviceId;
        if (isStarted()) {
            detach(enqueueAndSync(std::move(event)), lcWorkLogBook());
            return;
        }
        // A full buffer keeps its oldest events and drops the new one. The account id is noted so
        // that `flush` can tell whose run the event followed.
        if (m_buffer.size() < std::size_t(bufferLimit))
            m_buffer.push_back(Buffered{std::move(event), m_lastAccountId});
    } catch (...) {
        // Callers rely on nothing but the call returning.
        qCDebug(lcWorkLogBook).noquote() << QStringLiteral("작업 기록 남기기 못 함: ")
                                                           + exceptionTypeName(std::current_exception());
    }
}

// Two passes: `maskSecrets` works first, then the `mask` hook gets its result. If the hook is
// unset, throws or returns null, the text from the first pass is used.
QString WorkLogBook::masked(const QString &text) const
{
    QString out = maskSecrets(text);
    if (!mask)
        return out;
    try {
        QString known = mask(out);
        // Null means the hook gave no answer; an empty string that is not null does replace the
        // text.
        if (!known.isNull())
            out = std::move(known);
    } catch (...) {
        // A hook that gives nothing leaves the shape-masked text.
    }
    return out;
}

// Shows the event as pending, then seals and stores it in its turn on the chain. False means not
// started or failed. True means only that the step threw nothing: `store` also returns quietly
// when the run is over, so callers must check their own token.
QCoro::Task<bool> WorkLogBook::enqueue(WorkLogEvent event)
{
    if (!m_account || !isStarted())
        co_return false;
    const RunToken run = m_life.token();
    const QString accountId = m_account->id;
    // Copied because `event` is moved into the step below, while the failure log still needs the
    // id.
    const QString id = event.id;
    // Entered before it is stored, so `unsent` shows the event at once and `metaOf` can use it
    // without opening its sealed row.
    m_pending.insert_or_assign(id, event);
    Q_EMIT changed();
    std::function<QCoro::Task<>()> step = [this, run, accountId, event = std::move(event)] {
        return store(run, accountId, event);
    };
    try {
        auto storing = runOnChain<void>(m_chain, std::move(step), m_life.token());
        co_await storing;
    } catch (...) {
        // The event stays in pending (and in `unsent`) for this run, but not in the outbox.
        const QString why = exceptionTypeName(std::current_exception());
        qCDebug(lcWorkLogBook).noquote() << QStringLiteral("작업 기록 봉인·저장 못 함: ") + id
                                                           + QStringLiteral(" — ") + why;
        co_return false;
    }
    co_return true;
}

// Waits for the row to be stored before asking for a pass, since `push` uploads only what it reads
// from the outbox.
QCoro::Task<> WorkLogBook::enqueueAndSync(WorkLogEvent event)
{
    const RunToken run = m_life.token();
    auto adding = enqueue(std::move(event));
    const bool stored = co_await adding;
    if (!stored || !run)
        co_return;
    auto passing = syncNow();
    co_await passing;
}

QCoro::Task<> WorkLogBook::store(RunToken run, QString accountId, WorkLogEvent event)
{
    if (!isCurrent(run, this))
        co_return; // stopped or restarted before its turn: the key is gone, and so is the event
    // A stop clears `m_vaultKey` while the sealing is suspended; the copy keeps the key usable
    // until then.
    const SecretBytes key = m_vaultKey.copy();
    // The associated data ties the body to this account and event id; `open` has to build the same
    // pair to get it back.
    auto sealing = m_cipher.seal(key, dumpJson(event.toJson()), workLogAad(accountId, event.id));
    const QString sealed = co_await sealing;
    // Sealed under a run that has ended: it must not enter the outbox, of this account or another.
    if (!isCurrent(run, this))
        co_return;
    // Stored without metadata, which `push` works out just before sending.
    auto adding = m_store.addPending(accountId, WorkLogUpload{event.id, event.occurredAt, sealed, std::nullopt});
    co_await adding;
}

// Begins a new run: the old outbox rows are loaded, the buffered events are added, listeners are
// told, and a pass uploads everything. The order matters, because the pass reads the outbox and
// should find the buffered events there.
QCoro::Task<> WorkLogBook::start(Account account, SecretBytes vaultKey, QString deviceId)
{
    const RunToken run = m_life.restart();
    m_chain = std::make_shared<SerialChain>(); // steps of the previous run are not waited for
    const QString accountId = account.id;
    m_account = std::move(account);
    m_vaultKey = std::move(vaultKey);
    m_deviceId = std::move(deviceId);
    // Survives `stop`, unlike `m_account`, so that events buffered later can be matched to this
    // account.
    m_lastAccountId = accountId;

    std::exception_ptr failure;
    try {
        std::function<QCoro::Task<>()> step = [this, run, accountId] { return load(run, accountId); };
        auto loading = runOnChain<void>(m_chain, std::move(step), m_life.token());
        co_await loading;
    } catch (...) {
        // Kept rather than thrown at once, because the buffered events must still be flushed and a
        // handler cannot contain `co_await`.
        failure = std::current_exception();
    }
    // If the run ended during the load, the call just finishes, and even a load failure is not
    // reported.
    if (!run)
        co_return;
    // What was recorded meanwhile goes into the outbox even when the old rows could not be read.
    auto flushing = flush(run, accountId);
    co_await flushing;
    if (!run)
        co_return;
    Q_EMIT changed();
    // Throwing here skips the pass below; the flushed rows stay in the outbox until a later one.
    if (failure)
        std::rethrow_exception(failure);
    auto passing = syncNow();
    co_await passing;
}

// Moves the buffered events into the outbox one at a time, oldest first. The buffer is emptied up
// front, so whatever is in it after a wait was recorded since.
QCoro::Task<> WorkLogBook::flush(RunToken run, QString accountId)
{
    std::deque<Buffered> taken = std::exchange(m_buffer, {});
    while (!taken.empty()) {
        // `run` turns false on a stop, a restart or destruction, `alive` only on destruction. In
        // that last case `m_buffer` no longer exists and must not be touched.
        if (!run) {
            // Stopped or restarted meanwhile: what was not added waits for the next start, before
            // anything recorded since, and as this account's.
            if (!run.alive())
                co_return;
            for (Buffered &left : taken)
                left.accountId = accountId;
            taken.insert(taken.end(), std::make_move_iterator(m_buffer.begin()),
                         std::make_move_iterator(m_buffer.end()));
            // The newest events go when both parts together exceed the limit: with 3 left over and
            // a full buffer, the last 3 recorded are dropped.
            taken.resize(std::min(taken.size(), std::size_t(bufferLimit)));
            m_buffer = std::move(taken);
            co_return;
        }
        Buffered next = std::move(taken.front());
        // Taken off before the wait, so an interrupted flush puts back only the events it had not
        // begun. An event without an account id goes to the account starting now.
        taken.pop_front();
        // Held since another person's run: their activity never enters this account's log.
        if (next.accountId && *next.accountId != accountId)
            continue;
        // One event that fails to seal or store does not hold back the rest.
        auto adding = enqueue(std::move(next.event));
        co_await adding;
    }
}

// Refills `m_pending` from the outbox so that `unsent` shows events left by earlier runs. A row
// that cannot be opened is skipped here but stays in the outbox, and `push` still sends it,
// without metadata.
QCoro::Task<> WorkLogBook::load(RunToken run, QString accountId)
{
    auto dropping = m_store.dropCache(accountId);
    co_await dropping;
    // The book may have stopped, or be gone, at every answer of the store.
    if (!isCurrent(run, this))
        co_return;
    auto reading = m_store.pending(accountId);
    const std::vector<WorkLogUpload> rows = co_await reading;
    if (!isCurrent(run, this))
        co_return;
    const SecretBytes key = m_vaultKey.copy(); // a stop meanwhile wipes the member
    for (const WorkLogUpload &row : rows) {
        if (!isCurrent(run, this))
            co_return;
        // Outbox rows carry no device id, so this machine's own is given.
        auto opening = open(accountId, key, row, m_deviceId);
        std::optional<WorkLogEvent> event = co_await opening;
        // A stop or restart while a row was opening must not leave its event in the new run.
        if (event && isCurrent(run, this))
            m_pending.insert_or_assign(event->id, std::move(*event));
    }
}

// Ends the run before clearing anything, so a coroutine that resumes later sees a dead token
// instead of a half-cleared book. The buffer, the device id and the last account id stay for
// events recorded while stopped.
QCoro::Task<> WorkLogBook::stop(bool forget)
{
    m_life.restart();
    m_retry.cancel();
    const std::optional<Account> account = std::exchange(m_account, std::nullopt);
    m_vaultKey.clear();
    // Only the copies in memory go; unless the account is forgotten, its outbox rows remain and
    // the next `start` loads them again.
    m_pending.clear();
    // Rows are deleted only if an account was still set, so a second `stop(true)` in a row deletes
    // nothing.
    std::optional<QString> forgetting = forget && account ? std::optional(account->id) : std::nullopt;
    std::function<void()> tell = [this] { Q_EMIT changed(); };
    auto ending = forgetThenTell(m_life.token(), m_store, std::move(forgetting), std::move(tell));
    co_await ending;
}

// Queues the pass behind the stores and loads already on the chain. The token is taken now, so a
// pass whose turn comes after a stop or restart does nothing.
QCoro::Task<> WorkLogBook::syncNow()
{
    const RunToken run = m_life.token();
    std::function<QCoro::Task<>()> step = [this, run] { return pass(run); };
    auto running = runOnChain<void>(m_chain, std::move(step), m_life.token());
    co_await running;
}

QCoro::Task<> WorkLogBook::pass(RunToken run)
{
    if (!isCurrent(run, this))
        co_return;
    const SecretBytes key = m_vaultKey.copy(); // a stop meanwhile wipes the member
    // `push` takes the key by reference to the copy in this frame, which lasts because the frame
    // waits for the pass to settle.
    auto pushing = push(run, m_account->id, key);
    std::function<void()> again = [this] { scheduleRetry(); };
    auto settling = settleUploadPass(run, std::move(pushing), m_retry, lcWorkLogBook(),
                                     QStringLiteral("작업 기록 올리기 못 함 — 다시 시도: "), std::move(again));
    co_await settling;
}

// Uploads the account's outbox batch by batch. Rows the service does not name in its answer stay
// stored and go up with a later pass.
QCoro::Task<> WorkLogBook::push(RunToken run, QString accountId, const SecretBytes &key)
{
    auto reading = m_store.pending(accountId);
    const std::vector<WorkLogUpload> rows = co_await reading;
    // `key` belongs to the book, which may be stopped or gone once the outbox answers.
    if (!run || rows.empty())
        co_return;
    // Half-open ranges: if `uploadBatch` were 100, 250 rows would go as [0, 100), [100, 200) and
    // [200, 250).
    for (std::size_t from = 0; from < rows.size(); from += uploadBatch) {
        const std::size_t to = std::min(rows.size(), from + std::size_t(uploadBatch));
        std::vector<WorkLogUpload> batch;
        batch.reserve(to - from);
        for (std::size_t i = from; i < to; ++i) {
            WorkLogUpload upload = rows[i];
            auto describing = metaOf(accountId, key, rows[i]);
            upload.meta = co_await describing;
            if (!run)
                co_return; // stopped, restarted or destroyed while describing
            batch.push_back(std::move(upload));
        }
        // Rows read for one account never go up after a stop or under another account's sign-in.
        if (!run)
            co_return;
        auto sending = m_client.push(batch);
        const std::map<QString, std::optional<std::int64_t>> accepted = co_await sending;
        // Only a destroyed book leaves here. After a mere stop the accepted rows are still
        // removed, under the account id this pass was given, so that they are not sent again.
        if (!run.alive())
            co_return; // the book is gone; the rows go up again, and the service knows their ids
        // An id counts as accepted by being in the map; its value, which may be none, is not
        // looked at.
        std::vector<QString> done;
        for (const WorkLogUpload &upload : batch)
            if (accepted.count(upload.id))
                done.push_back(upload.id);
        auto removing = m_store.removePending(accountId, done);
        co_await removing;
        // A stop has cleared pending already, and a destroyed book has none.
        if (!run)
            co_return;
        // Erased only after the outbox let go of the rows: if the removal throws, the event stays
        // both stored and pending.
        for (const QString &id : done)
            m_pending.erase(id);
    }
    if (!run)
        co_return;
    // Raised once a pass, after the last batch, even if the service accepted none of the rows.
    ++m_revision;
    Q_EMIT changed();
}

// Turns a sealed row back into an event. An empty key, a body the cipher does not open, bad JSON
// and JSON that is no object all give nullopt, so one unreadable row does not stop the caller's
// loop. The caller must keep `key` alive until the task is done.
QCoro::Task<std::optional<WorkLogEvent>> WorkLogBook::open(QString accountId, const SecretBytes &key, WorkLogUpload row,
                                                           std::optional<QString> deviceId)
{
    if (key.isEmpty())
        co_return std::nullopt;
    try {
        auto opening = m_cipher.open(key, row.ciphertext, workLogAad(accountId, row.id));
        const std::optional<QByteArray> bytes = co_await opening;
        if (!bytes)
            co_return std::nullopt;
        const Json body = parseJson(*bytes);
        if (!body.is_object())
            co_return std::nullopt;
        // Id, time and device come from beside the sealed body: the device is this machine's for
        // outbox rows and the row's own for rows from the service.
        co_return WorkLogEvent::fromJson(row.id, row.occurredAt, body, deviceId);
    } catch (...) {
        qCDebug(lcWorkLogBook).noquote() << QStringLiteral("작업 기록 열기 못 함: ") + row.id + QStringLiteral(" — ") + exceptionTypeName(std::current_exception());
        co_return std::nullopt;
    }
}

// Works out what the service may see beside the sealed body: kinds, ids that pass `safeId`, and
// word prints. Without a readable event there is no metadata, and the row goes up without it.
QCoro::Task<std::optional<WorkLogMeta>> WorkLogBook::metaOf(QString accountId, const SecretBytes &key,
                                                            WorkLogUpload row)
{
    std::optional<WorkLogEvent> event;
    // A pending event is already readable, so its row need not be opened again.
    if (const auto it = m_pending.find(row.id); it != m_pending.end()) {
        event = it->second;
    } else {
        auto opening = open(accountId, key, row, m_deviceId);
        event = co_await opening;
    }
    if (!event)
        co_return std::nullopt;
    WorkLogMeta meta;
    meta.kind = wireName(event->type);
    meta.actorKind = event->actor.isAi ? QStringLiteral("ai") : QStringLiteral("person");
    if (event->actor.isAi)
        meta.aiId = safeId(event->actor.aiClientId);
    meta.hostId = safeId(event->hostId);
    meta.requestId = safeId(event->requestId);
    meta.sessionId = safeId(event->sessionId);
    const QStringList words = logWords({event->command, event->summary, event->hostName}, 200);
    if (!words.isEmpty()) {
        auto printing = m_cipher.wordPrints(key, words);
        // The service gets prints, not the words. `queryWords` makes a search's prints with the
        // same key, which is what lets the two be compared.
        meta.words = co_await printing;
    }
    co_return meta;
}

// Handed to `settleUploadPass` as its retry action. A stopped book sets no timer, as the next
// `start` runs a pass anyway.
void WorkLogBook::scheduleRetry()
{
    if (!isStarted())
        return;
    m_retry.schedule([this] { detach(syncNow(), lcWorkLogBook()); });
}

// Fetches one page and opens it. A book that is stopped, or stops before the page arrives, gives
// an empty result, which looks the same as no matches.
QCoro::Task<LogEventsResult> WorkLogBook::events(int limit, LogEventsOptions options)
{
    if (!isStarted() || !m_account)
        co_return LogEventsResult{};
    const RunToken run = m_life.token();
    const QString accountId = m_account->id;
    const SecretBytes key = m_vaultKey.copy();
    WorkLogQuery query;
    query.since = options.since;
    query.until = options.until;
    query.hostId = std::move(options.hostId);
    query.actor = std::move(options.actor);
    query.requestId = std::move(options.requestKey);
    query.sessionId = std::move(options.sessionId);
    for (const WorkLogType kind : options.kinds)
        query.kinds.append(wireName(kind));
    auto printing = queryWords(key, options.text);
    query.words = co_await printing;
    if (!run)
        co_return LogEventsResult{};
    auto fetching = m_client.events(std::move(query), std::move(options.cursor), limit);
    WorkLogEventsPage page = co_await fetching;
    if (!run)
        co_return LogEventsResult{};
    auto opening = openRows(run, accountId, key, std::move(page.rows));
    std::vector<WorkLogEvent> events = co_await opening;
    // Rows that did not open are left out, so a page can hold fewer events than the service sent;
    // the cursor, not the count, tells whether more follow.
    co_return LogEventsResult{std::move(events), std::move(page.nextCursor)};
}

// Like `events`, but the service has already grouped the rows into lines, and each group is opened
// by itself.
QCoro::Task<LogLinesResult> WorkLogBook::lines(LogFilter filter, int limit, std::optional<QString> cursor)
{
    if (!isStarted() || !m_account)
        co_return LogLinesResult{};
    const RunToken run = m_life.token();
    const QString accountId = m_account->id;
    const SecretBytes key = m_vaultKey.copy();
    WorkLogQuery query;
    query.since = filter.since;
    query.until = filter.until;
    query.hostId = std::move(filter.hostId);
    query.actor = std::move(filter.actor);
    auto printing = queryWords(key, filter.text);
    query.words = co_await printing;
    if (!run)
        co_return LogLinesResult{};
    auto fetching = m_client.lines(std::move(query), std::move(cursor), limit);
    WorkLogLinesPage page = co_await fetching;
    if (!run)
        co_return LogLinesResult{};
    LogLinesResult result;
    result.nextCursor = std::move(page.nextCursor);
    for (WorkLogLineRows &line : page.lines) {
        std::optional<QString> requestId = line.requestId;
        // The first row's request id stands in when the line has none. It must be read before the
        // rows are moved into `openRows`.
        if (!requestId && !line.rows.empty())
            requestId = line.rows.front().requestId;
        auto opening = openRows(run, accountId, key, std::move(line.rows));
        std::vector<WorkLogEvent> events = co_await opening;
        // A line is kept even if none of its rows could be opened.
        result.lines.push_back(LogLineEvents{std::move(requestId), std::move(events)});
    }
    co_return result;
}

// Two queries in a row: the request's own events, then the stops, resumes, takeovers and givebacks
// within the time they span. The first result sets the bounds of the second.
QCoro::Task<WorkEvents> WorkLogBook::workEvents(QString requestId, Instant now)
{
    const RunToken run = m_life.token();
    LogEventsOptions own;
    own.requestKey = std::move(requestId);
    auto reading = events(workEventsLimit, std::move(own));
    LogEventsResult mine = co_await reading;
    // Without events there is no time span to query. The `alive` check is needed because the
    // second query is a call on this object.
    if (mine.events.empty() || !run.alive())
        co_return WorkEvents{{}, std::move(mine.events)};
    const bool ended = std::any_of(mine.events.begin(), mine.events.end(),
                                   [](const WorkLogEvent &e) { return e.type == WorkLogType::end; });
    LogEventsOptions during;
    during.since = mine.events.back().occurredAt; // the service gives newest first
    // With any end event present, the newest event closes the span, otherwise `now` does. The
    // extra millisecond keeps an event of that very instant below the bound: a newest event at
    // 10:05:00.000 gives 10:05:00.001.
    during.until = (ended ? mine.events.front().occurredAt : now) + std::chrono::milliseconds(1);
    // No request id is set in this query, so such events count whichever request they carry.
    during.kinds = {WorkLogType::stop, WorkLogType::resume, WorkLogType::takeover, WorkLogType::giveback};
    auto surrounding = events(workEventsLimit, std::move(during));
    LogEventsResult around = co_await surrounding;
    co_return WorkEvents{std::move(around.events), std::move(mine.events)};
}

// Opens the rows in the order given and skips those that fail. If the run ends midway the result
// is empty, not the part opened so far.
QCoro::Task<std::vector<WorkLogEvent>> WorkLogBook::openRows(RunToken run, QString accountId, const SecretBytes &key,
                                                             std::vector<WorkLogRow> rows)
{
    std::vector<WorkLogEvent> events;
    events.reserve(rows.size());
    for (WorkLogRow &row : rows) {
        // A book stopped meanwhile opens nothing more.
        if (!isCurrent(run, this))
            co_return std::vector<WorkLogEvent>{};
        auto opening =
            open(accountId, key, WorkLogUpload{row.id, row.occurredAt, std::move(row.ciphertext), std::nullopt},
                 row.deviceId);
        std::optional<WorkLogEvent> event = co_await opening;
        if (event)
            events.push_back(std::move(*event));
    }
    co_return events;
}

// Prints for the words of a search text. An empty key, or a text that yields no words, gives an
// empty list and the cipher is not asked.
QCoro::Task<QStringList> WorkLogBook::queryWords(const SecretBytes &key, QString text)
{
    if (key.isEmpty())
        co_return QStringList{};
    const QStringList words = logWords({text}, searchWords);
    if (words.isEmpty())
        co_return QStringList{};
    auto printing = m_cipher.wordPrints(key, words);
    co_return co_await printing;
}

// Fetches nothing: the raised revision and `changed` only tell listeners that their last query may
// be out of date.
void WorkLogBook::onSignal(std::int64_t /*seq*/)
{
    if (!isStarted())
        return;
    ++m_revision;
    Q_EMIT changed();
}

// Copies of the pending events, newest first, the order the service uses too. The stable sort
// leaves events of the same instant in the order `m_pending` gives them.
std::vector<WorkLogEvent> WorkLogBook::unsent() const
{
    std::vector<WorkLogEvent> events;
    events.reserve(m_pending.size());
    for (const auto &[id, event] : m_pending)
        events.push_back(event);
    std::stable_sort(events.begin(), events.end(),
                     [](const WorkLogEvent &a, const WorkLogEvent &b) { return a.occurredAt > b.occurredAt; });
    return events;
}

// Only stores the number; no signal goes out.
void WorkLogBook::setRetentionDays(int days)
{
    m_retentionDays = days;
}

// False when either device id is unknown, so an event without one is not called foreign.
bool WorkLogBook::fromOtherMachine(const WorkLogEvent &event) const
{
    return event.deviceId && m_deviceId && *event.deviceId != *m_deviceId;
}

} // namespace vt
