#include "app/logs/output_recorder.h"

#include "data/local/gzip.h"
#include "domain/async/detached.h"
#include "domain/async/off_thread.h"
#include "domain/async/outbox_run.h"
#include "domain/async/owned_chain.h"
#include "domain/ports/output_api.h"
#include "domain/ports/output_store.h"
#include "domain/ports/vault_cipher.h"
#include "domain/rules/line_framer.h"
#include "domain/rules/vault_aad.h"

#include <QLoggingCategory>
#include <QPromise>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <map>

namespace vt {

Q_LOGGING_CATEGORY(lcOutputRecorder, "vt.app.logs.output")

// One session while it is recorded on this machine.
struct OutputRecorder::Live {
    QString id;
    OutputMeta meta;
    Instant openedAt;
    // Output added since the last flush, the pieces as they came (shared with the sender, never
    // copied here): the flush joins and masks them on the pool. `bufferBytes` is their length.
    std::vector<QByteArray> buffer;
    qsizetype bufferBytes = 0;
    std::int64_t nextIndex = 0;
    std::unique_ptr<ClockTimer> flushTimer; // runs while the buffer holds output
    std::optional<Instant> endedAt;
    // Chunks flushed before the session reached the outbox: (index, masked bytes).
    std::vector<std::pair<std::int64_t, QByteArray>> memory;
    qsizetype memoryBytes = 0;
    bool persisted = false;
    QString owner; // the account it is recorded under; empty before the first start
};

// One flush's compression, done by whichever pool thread reaches it first.
struct OutputRecorder::PackJob {
    std::vector<QByteArray> pieces;
    std::function<QString(const QString &)> mask;
    QPromise<OffThreadOutcome<QByteArray>> promise;
    std::atomic_flag claimed;

    bool begun() const { return claimed.test(); }
    void run()
    {
        if (claimed.test_and_set())
            return;
        promise.start();
        // Let go of the output as soon as its member is made, not when the pool drops the task.
        const std::vector<QByteArray> taken = std::move(pieces);
        try {
            promise.addResult(OffThreadOutcome<QByteArray>{gzipCompress(maskFlush(taken, mask)), {}});
        } catch (...) {
            promise.addResult(OffThreadOutcome<QByteArray>{std::nullopt, std::current_exception()});
        }
        promise.finish();
    }
};

// One outbox write that waits in memory because the outbox refused it.
struct OutputRecorder::Held {
    enum class Kind { session, chunk, end };
    Kind kind = Kind::chunk;
    QString accountId;
    QString sessionId;
    std::optional<PendingOutputSession> row; // session
    OutputChunk chunk;                       // chunk: sealed
    qsizetype outputBytes = 0;               // chunk: its output before compression
    Instant endedAt;                         // end
};

namespace {

// The answer for a session known nowhere.
OutputReplay unknownReplay()
{
    return OutputReplay{};
}

// What a replay gathered of one index: the opened gzip member, or nothing (absent or unopenable).
struct OpenedChunk {
    std::int64_t idx = 0;
    std::optional<QByteArray> packed;
};

struct Unpacked {
    QString text;
    int missing = 0;
    bool truncated = false;
};

// Inflates the opened chunks in index order up to the cap, then adds the live tail unless the cap
// was reached. Pure; runs off the UI thread.
Unpacked unpack(const std::vector<OpenedChunk> &chunks, const QByteArray &liveTail, qsizetype cap)
{
    Unpacked out;
    QByteArray bytes;
    for (const OpenedChunk &chunk : chunks) {
        if (!chunk.packed) {
            ++out.missing;
            continue;
        }
        // A chunk is one flush, far below the cap; the bound only keeps a huge one from taking
        // all memory.
        const std::optional<Gunzipped> inflated = gzipDecompress(*chunk.packed, cap);
        if (!inflated) {
            ++out.missing;
            continue;
        }
        bytes += inflated->bytes;
        if (inflated->cut || bytes.size() > cap) {
            out.truncated = true;
            break;
        }
    }
    if (!out.truncated)
        bytes += liveTail;
    // A byte order mark at the start of the output is output like any other.
    (void)decodeStrictUtf8(bytes, out.text);
    return out;
}

} // namespace

OutputRecorder::OutputRecorder(OutputApi &api, OutputStore &store, VaultCipher &cipher, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_api(api)
    , m_store(store)
    , m_cipher(cipher)
    , m_retry(clock)
    , m_storeRetry(clock)
    , m_chain(std::make_shared<SerialChain>())
{
    const int threads = std::max(1, QThread::idealThreadCount() - 1);
    m_packPool.setMaxThreadCount(threads);
    m_packPool.setThreadPriority(QThread::IdlePriority);
    m_catchUpPool.setMaxThreadCount(threads);
}

OutputRecorder::~OutputRecorder()
{
    m_life.end(); // steps still queued on a chain must not reach this object
    catchUp();    // the pools wait for what they hold as they go
}

QCoro::Task<> OutputRecorder::start(Account account, SecretBytes vaultKey)
{
    const RunToken run = m_life.restart();
    m_chain = std::make_shared<SerialChain>(); // steps of the previous run are not waited for
    const QString accountId = account.id;
    m_lastAccountId = accountId;
    m_uploadQueued = false;
    m_account = std::move(account);
    m_vaultKey = std::move(vaultKey);

    std::function<QCoro::Task<>()> step = [this, run, accountId] { return countPending(run, accountId); };
    auto counting = runOnChain<void>(m_chain, std::move(step), m_life.token());
    co_await counting;
    if (!run)
        co_return;
    persistAll(accountId);
    auto passing = syncNow();
    co_await passing;
}

QCoro::Task<> OutputRecorder::countPending(RunToken run, QString accountId)
{
    auto counting = m_store.chunkCount(accountId);
    const int count = co_await counting;
    if (isCurrent(run, this))
        m_pendingCount = count;
}

QCoro::Task<> OutputRecorder::stop(bool forget)
{
    m_life.restart();
    m_retry.cancel();
    dropHeld("멈춤");
    const std::optional<Account> account = std::exchange(m_account, std::nullopt);
    m_vaultKey.clear();
    // Sessions that stay open are no longer recorded, and their end is not either.
    m_live.clear();
    m_uploadQueued = false;
    m_pendingCount = 0;
    // Nothing is held while nothing is recorded: the flushes still on their way are no longer
    // this run's.
    m_waitingBytes = 0;
    setBehind(false);
    std::optional<QString> forgetting = forget && account ? std::optional(account->id) : std::nullopt;
    std::function<void()> tell = [this] { Q_EMIT changed(); };
    auto ending = forgetThenTell(m_life.token(), m_store, std::move(forgetting), std::move(tell));
    co_await ending;
}

void OutputRecorder::open(const QString &sessionId, OutputMeta meta)
{
    if (find(sessionId))
        return;
    auto live = std::make_unique<Live>();
    live->id = sessionId;
    live->meta = std::move(meta);
    live->openedAt = m_clock.now();
    live->owner = m_lastAccountId;
    m_live.push_back(std::move(live));
    if (isStarted())
        persist(*m_live.back());
}

void OutputRecorder::add(const QString &sessionId, const QByteArray &utf8)
{
    Live *live = find(sessionId);
    if (!live || live->endedAt || utf8.isEmpty())
        return;
    live->buffer.push_back(utf8);
    live->bufferBytes += utf8.size();
    if (live->bufferBytes >= flushSize) {
        flush(*live);
    } else if (!live->flushTimer) {
        live->flushTimer = m_clock.schedule(flushDelay, [this, live] {
            // The timer fired; its object must outlive the call that runs inside it.
            std::shared_ptr<ClockTimer> fired(std::move(live->flushTimer));
            QTimer::singleShot(0, [fired] {});
            flush(*live);
        });
    }
    Q_EMIT updates(sessionId);
}

void OutputRecorder::close(const QString &sessionId)
{
    Live *live = find(sessionId);
    if (!live || live->endedAt)
        return;
    flush(*live);
    live->endedAt = m_clock.now();
    // A session not yet in the outbox (stopped, or a start still counting) keeps its end in memory
    // and takes it along when it is persisted.
    if (isStarted() && live->persisted)
        persistEnd(*live);
}

OutputRecorder::Live *OutputRecorder::find(const QString &sessionId) const
{
    const auto it = std::find_if(m_live.begin(), m_live.end(), [&](const auto &l) { return l->id == sessionId; });
    return it == m_live.end() ? nullptr : it->get();
}

void OutputRecorder::flush(Live &live)
{
    live.flushTimer.reset();
    if (live.buffer.empty())
        return;
    std::vector<QByteArray> pieces = std::exchange(live.buffer, {});
    const qsizetype size = std::exchange(live.bufferBytes, 0);
    const std::int64_t idx = live.nextIndex++;
    if (isStarted() && live.persisted) {
        // Joined, masked and compressed on the pool from now, beside the flushes before it; the
        // chain seals and stores them in index order.
        Packing packing = startPacking(std::move(pieces), size, false);
        std::function<QCoro::Task<>()> step = [this, run = m_life.token(), accountId = m_account->id, id = live.id, idx,
                                               packing, size] { return storeChunk(run, accountId, id, idx, packing, size); };
        queueStep(std::move(step));
        uploadSoon();
        return;
    }
    QByteArray bytes = maskFlush(pieces, mask);
    // Before the outbox: kept within the cap, else dropped with its index used up, so a replay
    // shows the gap.
    if (live.memoryBytes + bytes.size() <= memoryCap) {
        live.memoryBytes += bytes.size();
        live.memory.emplace_back(idx, std::move(bytes));
    }
}

OutputRecorder::Packing OutputRecorder::startPacking(std::vector<QByteArray> pieces, qsizetype size, bool masked)
{
    auto job = std::make_shared<PackJob>();
    job->pieces = std::move(pieces);
    if (!masked)
        job->mask = mask;
    Packing packing = job->promise.future();
    std::erase_if(m_packJobs, [](const std::weak_ptr<PackJob> &j) {
        const std::shared_ptr<PackJob> held = j.lock();
        return !held || held->begun();
    });
    m_packJobs.push_back(job);
    m_packPool.start([job] { job->run(); });
    if (m_behind)
        m_catchUpPool.start([job] { job->run(); });
    countWaiting(size);
    detach(packed(m_life.token(), packing, size), lcOutputRecorder());
    return packing;
}

QCoro::Task<> OutputRecorder::packed(RunToken run, Packing packing, qsizetype size)
{
    const OffThreadOutcome<QByteArray> outcome = co_await packing;
    // A stop zeroed the count of its run; a later run counts only its own.
    if (!isCurrent(run, this))
        co_return;
    // The member waits for its turn on the chain from now, counted by its own size until
    // `storeChunk` has stored it (a failed compression leaves nothing to store).
    countWaiting((outcome.value ? outcome.value->size() : 0) - size);
}

void OutputRecorder::countWaiting(qsizetype delta)
{
    m_waitingBytes += delta;
    if (m_waitingBytes > m_behindBytes)
        setBehind(true);
    else if (m_waitingBytes < m_caughtUpBytes)
        setBehind(false);
}

void OutputRecorder::setBehind(bool behind)
{
    if (m_behind == behind)
        return;
    m_behind = behind;
    if (behind)
        catchUp();
    Q_EMIT behindChanged(behind);
}

void OutputRecorder::catchUp()
{
    for (const std::weak_ptr<PackJob> &j : std::exchange(m_packJobs, {})) {
        if (const std::shared_ptr<PackJob> job = j.lock(); job && !job->begun())
            m_catchUpPool.start([job] { job->run(); });
    }
}

QByteArray OutputRecorder::maskFlush(const std::vector<QByteArray> &pieces,
                                     const std::function<QString(const QString &)> &mask)
{
    QByteArray joined;
    if (pieces.size() == 1) {
        joined = pieces.front();
    } else {
        qsizetype size = 0;
        for (const QByteArray &piece : pieces)
            size += piece.size();
        joined.reserve(size);
        for (const QByteArray &piece : pieces)
            joined += piece;
    }
    // Masking works on text; without a hook the bytes are kept as they are. A byte order mark at
    // the start is text like any other (QString::fromUtf8 would drop it).
    if (!mask)
        return joined;
    QString text;
    (void)decodeStrictUtf8(joined, text);
    return mask(text).toUtf8();
}

void OutputRecorder::queueStep(std::function<QCoro::Task<>()> step)
{
    if (m_uploadQueued)
        ++m_stepsAfterUpload;
    detach(runOnChain<void>(m_chain, std::move(step), m_life.token()), lcOutputRecorder());
}

void OutputRecorder::uploadSoon(bool moved)
{
    if (m_uploadQueued)
        return;
    m_uploadQueued = true;
    m_stepsAfterUpload = 0;
    std::function<QCoro::Task<>()> step = [this, run = m_life.token(), moved] { return queuedPass(run, moved); };
    detach(runOnChain<void>(m_chain, std::move(step), m_life.token()), lcOutputRecorder());
}

QCoro::Task<> OutputRecorder::queuedPass(RunToken run, bool moved)
{
    if (!run)
        co_return;
    m_uploadQueued = false;
    // Chunks stored behind a waiting pass would each wait for a pass of their own, one request per
    // chunk, while output may come faster than that: the pass moves behind them once and takes
    // them all in its batches.
    if (m_stepsAfterUpload > 0 && !moved) {
        uploadSoon(true);
        co_return;
    }
    auto passing = pass(run);
    co_await passing;
}

void OutputRecorder::persist(Live &live)
{
    if (live.persisted)
        return;
    live.persisted = true;
    live.owner = m_account->id;
    const RunToken run = m_life.token();
    std::function<QCoro::Task<>()> row = [this, run, accountId = m_account->id, id = live.id, meta = live.meta,
                                          openedAt = live.openedAt] {
        return storeSession(run, accountId, id, meta, openedAt);
    };
    queueStep(std::move(row));
    for (auto &[idx, bytes] : std::exchange(live.memory, {})) {
        const qsizetype size = bytes.size();
        Packing packing = startPacking({std::move(bytes)}, size, true);
        std::function<QCoro::Task<>()> chunk = [this, run, accountId = m_account->id, id = live.id, idx = idx,
                                                packing, size] { return storeChunk(run, accountId, id, idx, packing, size); };
        queueStep(std::move(chunk));
    }
    live.memoryBytes = 0;
    if (live.endedAt)
        persistEnd(live);
}

void OutputRecorder::persistEnd(Live &live)
{
    std::function<QCoro::Task<>()> step = [this, run = m_life.token(), accountId = m_account->id, id = live.id,
                                           endedAt = *live.endedAt] { return storeEnd(run, accountId, id, endedAt); };
    // The session leaves at once: its record goes on in the outbox.
    std::erase_if(m_live, [&](const auto &l) { return l.get() == &live; });
    queueStep(std::move(step));
    uploadSoon();
}

void OutputRecorder::persistAll(const QString &accountId)
{
    QStringList ids;
    for (const auto &live : m_live)
        ids.append(live->id);
    for (const QString &id : ids) {
        Live *live = find(id);
        if (!live)
            continue;
        // Recorded after another account signed out: never into this account's outbox.
        if (!live->owner.isEmpty() && live->owner != accountId) {
            std::erase_if(m_live, [&](const auto &l) { return l.get() == live; });
            continue;
        }
        persist(*live);
    }
}

QCoro::Task<> OutputRecorder::storeSession(RunToken run, QString accountId, QString sessionId, OutputMeta meta,
                                           Instant openedAt)
{
    if (!isCurrent(run, this))
        co_return;
    const SecretBytes key = m_vaultKey.copy();
    auto sealing = m_cipher.seal(key, dumpJson(meta.toJson()), outputMetaAad(accountId, sessionId));
    const QString sealed = co_await sealing;
    if (!isCurrent(run, this))
        co_return;
    Held held;
    held.kind = Held::Kind::session;
    held.accountId = accountId;
    held.sessionId = sessionId;
    held.row = PendingOutputSession{sessionId, sealed, openedAt};
    auto committing = commit(run, std::move(held));
    co_await committing;
}

QCoro::Task<> OutputRecorder::storeChunk(RunToken run, QString accountId, QString sessionId, std::int64_t idx,
                                         Packing packing, qsizetype size)
{
    if (!isCurrent(run, this))
        co_return;
    const SecretBytes key = m_vaultKey.copy();
    OffThreadOutcome<QByteArray> outcome = co_await packing;
    if (!isCurrent(run, this))
        co_return;
    const QByteArray packed = outcome.take();
    // Counted since its compression ended (`packed`); no longer once stored, or once this step
    // failed and dropped it. The recorder may be gone by then: the token is checked first.
    // A refused write leaves the count too: it waits apart, bounded per session, and must not
    // stop the terminals.
    const auto counted = qScopeGuard([run, this, packedSize = packed.size()] {
        if (isCurrent(run, this))
            countWaiting(-packedSize);
    });
    auto sealing = m_cipher.seal(key, packed, outputChunkAad(accountId, sessionId, idx));
    const QString sealed = co_await sealing;
    if (!isCurrent(run, this))
        co_return;
    Held held;
    held.kind = Held::Kind::chunk;
    held.accountId = accountId;
    held.sessionId = sessionId;
    held.chunk = OutputChunk{idx, sealed};
    held.outputBytes = size;
    auto committing = commit(run, std::move(held));
    co_await committing;
}

QCoro::Task<> OutputRecorder::storeEnd(RunToken run, QString accountId, QString sessionId, Instant endedAt)
{
    if (!isCurrent(run, this))
        co_return;
    Held held;
    held.kind = Held::Kind::end;
    held.accountId = accountId;
    held.sessionId = sessionId;
    held.endedAt = endedAt;
    auto committing = commit(run, std::move(held));
    co_await committing;
}

QCoro::Task<> OutputRecorder::commit(RunToken run, Held held)
{
    if (!m_held.empty()) {
        hold(std::move(held)); // written once those before it are, in order
        co_return;
    }
    std::exception_ptr failure;
    try {
        auto writing = write(run, held);
        co_await writing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!isCurrent(run, this))
        co_return;
    if (!failure) {
        stored(held);
        recovered();
        co_return;
    }
    // Only the store's own refusals wait: a retry cannot mend anything else.
    if (!storeRefusalOf(failure))
        std::rethrow_exception(failure);
    refused(failure);
    hold(std::move(held));
}

QCoro::Task<> OutputRecorder::write(RunToken run, Held held)
{
    switch (held.kind) {
    case Held::Kind::session: {
        auto storing = m_store.putSession(held.accountId, *held.row);
        co_await storing;
        break;
    }
    case Held::Kind::chunk: {
        auto storing = m_store.addChunk(held.accountId, held.sessionId, held.chunk);
        co_await storing;
        break;
    }
    case Held::Kind::end: {
        auto reading = m_store.sessions(held.accountId);
        const std::vector<PendingOutputSession> rows = co_await reading;
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto &r) { return r.id == held.sessionId; });
        if (row == rows.end() || !isCurrent(run, this))
            co_return;
        auto storing = m_store.putSession(held.accountId, row->withEndedAt(held.endedAt));
        co_await storing;
        break;
    }
    }
}

void OutputRecorder::stored(const Held &held)
{
    if (held.kind != Held::Kind::chunk)
        return;
    ++m_pendingCount;
    Q_EMIT changed();
}

void OutputRecorder::refused(const std::exception_ptr &failure)
{
    const StoreRefusal cause = storeRefusalOf(failure).value_or(StoreRefusal::other);
    if (!m_refused) {
        QString what;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &e) {
            what = QString::fromUtf8(e.what());
        } catch (...) {
            what = exceptionTypeName(failure);
        }
        qCWarning(lcOutputRecorder).noquote()
            << QStringLiteral("출력 기록을 저장하지 못함 — 메모리에 두고 다시 시도: ") + what;
    }
    if (m_refused != cause) {
        m_refused = cause;
        Q_EMIT changed();
    }
    scheduleDrain();
}

void OutputRecorder::hold(Held held)
{
    if (held.kind == Held::Kind::chunk) {
        qsizetype &session = m_heldBySession[held.sessionId];
        if (session + held.outputBytes > memoryCap) {
            if (session == 0)
                m_heldBySession.erase(held.sessionId);
            lose(held);
            return;
        }
        session += held.outputBytes;
        m_heldBytes += held.outputBytes;
    }
    m_held.push_back(std::move(held));
    Q_EMIT changed();
}

void OutputRecorder::lose(const Held &held)
{
    ++m_lostChunks;
    m_lostBytes += held.outputBytes;
    auto &[chunks, bytes] = m_lostInSpell[held.sessionId];
    if (chunks == 0) {
        qCWarning(lcOutputRecorder).noquote()
            << QStringLiteral("출력 기록 버림 — 저장하지 못한 채 한도(%1바이트)를 넘음: 세션 %2, 조각 %3부터")
                   .arg(memoryCap)
                   .arg(held.sessionId)
                   .arg(held.chunk.idx);
    }
    ++chunks;
    bytes += held.outputBytes;
    Q_EMIT changed();
}

void OutputRecorder::logLosses()
{
    for (const auto &[sessionId, lost] : std::exchange(m_lostInSpell, {})) {
        qCWarning(lcOutputRecorder).noquote()
            << QStringLiteral("출력 기록 잃음 — 세션 %1: 조각 %2개, %3바이트").arg(sessionId).arg(lost.first).arg(lost.second);
    }
}

void OutputRecorder::scheduleDrain()
{
    if (!isStarted())
        return;
    m_storeRetry.schedule([this] {
        std::function<QCoro::Task<>()> step = [this, run = m_life.token()] { return drainHeld(run); };
        queueStep(std::move(step));
    });
}

QCoro::Task<> OutputRecorder::drainHeld(RunToken run)
{
    // Nothing waits when the only refused chunks were dropped: then the next write tells whether
    // the outbox takes writes again.
    const bool any = !m_held.empty();
    while (!m_held.empty()) {
        const Held front = m_held.front();
        std::exception_ptr failure;
        try {
            auto writing = write(run, front);
            co_await writing;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!isCurrent(run, this))
            co_return;
        if (failure) {
            refused(failure);
            co_return;
        }
        m_held.pop_front();
        if (front.kind == Held::Kind::chunk) {
            m_heldBytes -= front.outputBytes;
            const auto it = m_heldBySession.find(front.sessionId);
            if (it != m_heldBySession.end() && (it->second -= front.outputBytes) <= 0)
                m_heldBySession.erase(it);
        }
        stored(front);
    }
    if (any)
        recovered();
}

void OutputRecorder::recovered()
{
    if (!m_refused || !m_held.empty())
        return;
    m_refused.reset();
    m_storeRetry.succeeded();
    qCInfo(lcOutputRecorder).noquote() << QStringLiteral("출력 기록 저장 다시 됨");
    logLosses();
    Q_EMIT changed();
    uploadSoon();
}

void OutputRecorder::dropHeld(const char *why)
{
    m_storeRetry.cancel();
    for (const Held &held : std::exchange(m_held, {}))
        if (held.kind == Held::Kind::chunk)
            lose(held);
    m_heldBySession.clear();
    m_heldBytes = 0;
    if (!m_lostInSpell.empty())
        qCWarning(lcOutputRecorder).noquote() << QStringLiteral("저장을 기다리던 출력 기록을 버림 — ") + QString::fromUtf8(why);
    logLosses();
    m_refused.reset();
}

QCoro::Task<OutputReplay> OutputRecorder::read(QString sessionId)
{
    if (!isStarted())
        co_return unknownReplay();
    const RunToken run = m_life.token();
    const QString accountId = m_account->id;
    const SecretBytes key = m_vaultKey.copy();

    std::optional<OutputHead> head;
    try {
        auto asking = m_api.head(sessionId);
        head = co_await asking;
    } catch (...) {
        // Unreachable or failing: the replay goes on with what this machine holds.
        head.reset();
    }
    if (!run)
        co_return unknownReplay();
    auto readingRows = m_store.sessions(accountId);
    const std::vector<PendingOutputSession> rows = co_await readingRows;
    if (!run)
        co_return unknownReplay();
    std::optional<PendingOutputSession> row;
    for (const PendingOutputSession &r : rows)
        if (r.id == sessionId)
            row = r;
    std::optional<Live> live; // what the live session is now: its meta and times
    if (const Live *now = find(sessionId)) {
        live.emplace();
        live->meta = now->meta;
        live->openedAt = now->openedAt;
        live->endedAt = now->endedAt;
    }
    if (!head && !row && !live)
        co_return unknownReplay();

    OutputReplay replay;
    replay.found = true;
    if (live) {
        replay.meta = live->meta;
    } else {
        const QString sealedMeta = head ? head->meta : row->meta;
        auto opening = m_cipher.open(key, sealedMeta, outputMetaAad(accountId, sessionId));
        const std::optional<QByteArray> plain = co_await opening;
        if (plain) {
            try {
                replay.meta = OutputMeta::fromJson(parseJson(*plain));
            } catch (const JsonReadError &) {
                replay.meta.reset();
            }
        }
    }
    replay.startedAt = head ? head->startedAt : row ? row->startedAt : live->openedAt;
    replay.endedAt = head && head->endedAt ? head->endedAt
                     : row && row->endedAt ? row->endedAt
                     : live                ? live->endedAt
                                           : std::nullopt;
    if (head && head->pruned != QStringLiteral("none")) {
        replay.pruned = head->pruned;
        co_return replay;
    }

    // The service's copy first, page by page; the outbox fills the indices it lacks.
    std::map<std::int64_t, QString> sealed;
    if (head) {
        std::int64_t from = 0;
        for (;;) {
            auto fetching = m_api.chunks(sessionId, from);
            const OutputChunkPage page = co_await fetching;
            for (const OutputChunk &chunk : page.chunks) {
                sealed.emplace(chunk.idx, chunk.ciphertext);
                from = std::max(from, chunk.idx + 1);
            }
            if (!page.more || page.chunks.empty())
                break;
        }
    }
    auto readingChunks = m_store.chunks(accountId, sessionId);
    const std::vector<SessionChunk> pending = co_await readingChunks;
    for (const SessionChunk &chunk : pending)
        sealed.emplace(chunk.second.idx, chunk.second.ciphertext);
    if (!run)
        co_return unknownReplay();
    // Chunks the outbox refused wait here until it takes them.
    for (const Held &held : m_held)
        if (held.kind == Held::Kind::chunk && held.accountId == accountId && held.sessionId == sessionId)
            sealed.emplace(held.chunk.idx, held.chunk.ciphertext);

    std::vector<OpenedChunk> opened;
    std::int64_t afterOpened = 0;
    if (!sealed.empty()) {
        const std::int64_t last = sealed.rbegin()->first;
        for (std::int64_t idx = 0; idx <= last; ++idx) {
            OpenedChunk chunk{idx, std::nullopt};
            const auto it = sealed.find(idx);
            if (it != sealed.end()) {
                auto opening = m_cipher.open(key, it->second, outputChunkAad(accountId, sessionId, idx));
                chunk.packed = co_await opening;
                if (chunk.packed)
                    afterOpened = idx + 1;
            }
            opened.push_back(std::move(chunk));
        }
    }
    if (!run)
        co_return unknownReplay();

    // The live session as it is now: its chunks not yet in the outbox, then a copy of its buffer.
    QByteArray tail;
    if (const Live *now = find(sessionId)) {
        for (const auto &[idx, bytes] : now->memory)
            if (idx >= afterOpened)
                tail += bytes;
        for (const QByteArray &piece : now->buffer)
            tail += piece;
        replay.live = true;
    }
    auto work = [opened = std::move(opened), tail = std::move(tail)] { return unpack(opened, tail, replayCap); };
    auto unpacking = runOffThread(std::move(work));
    Unpacked unpacked = co_await unpacking;
    replay.text = std::move(unpacked.text);
    replay.missingChunks = unpacked.missing;
    replay.truncated = unpacked.truncated;
    co_return replay;
}

void OutputRecorder::onSignal(const QString &sessionId)
{
    Q_EMIT updates(sessionId);
}

QCoro::Task<> OutputRecorder::flushForQuit()
{
    for (const auto &live : m_live)
        flush(*live);
    // The quit waits for these compressions: at normal priority, whatever else the machine does.
    catchUp();
    // One more try for what waits for the outbox; what it still refuses is lost with the process.
    if (!m_held.empty() && isStarted()) {
        std::function<QCoro::Task<>()> step = [this, run = m_life.token()] { return drainHeld(run); };
        queueStep(std::move(step));
    }
    const RunToken run = m_life.token();
    const std::shared_ptr<SerialChain> chain = m_chain;
    QCoro::Task<> idle = chain->idle();
    co_await idle;
    if (run.alive() && !m_held.empty())
        dropHeld("앱 종료");
}

QCoro::Task<> OutputRecorder::syncNow()
{
    const RunToken run = m_life.token();
    std::function<QCoro::Task<>()> step = [this, run] { return pass(run); };
    auto running = runOnChain<void>(m_chain, std::move(step), m_life.token());
    co_await running;
}

QCoro::Task<> OutputRecorder::pass(RunToken run)
{
    if (!isCurrent(run, this))
        co_return;
    auto uploading = upload(run, m_account->id);
    std::function<void()> again = [this] { scheduleRetry(); };
    auto settling = settleUploadPass(run, std::move(uploading), m_retry, lcOutputRecorder(),
                                     QStringLiteral("출력 기록 올리기 못 함 — 다시 시도: "), std::move(again));
    co_await settling;
}

QCoro::Task<> OutputRecorder::upload(RunToken run, QString accountId)
{
    // Every call re-checks the run: rows of one account never go up after a stop or under another
    // account's sign-in, and a row cleared by a forgetting stop is never written back.
    auto readingSessions = m_store.sessions(accountId);
    const std::vector<PendingOutputSession> sessions = co_await readingSessions;
    // After each answer the recorder may be gone: nothing of it is touched then.
    if (!run.alive())
        co_return;
    for (const PendingOutputSession &session : sessions) {
        if (session.started)
            continue;
        if (!isCurrent(run, this))
            co_return;
        auto announcing = m_api.start(session.id, session.meta, session.startedAt);
        co_await announcing;
        if (!isCurrent(run, this))
            co_return;
        auto marking = m_store.putSession(accountId, session.withStarted(true));
        co_await marking;
        if (!run.alive())
            co_return;
    }

    // One batch read at a time, each after the last one sent: the outbox may hold far more than
    // memory should (a long flood, a day offline).
    std::optional<ChunkKey> sent;
    for (;;) {
        auto readingBatch = m_store.nextBatch(accountId, sent);
        const std::vector<SessionChunk> batch = co_await readingBatch;
        if (!run.alive())
            co_return;
        if (batch.empty())
            break;
        sent = ChunkKey{batch.back().first, batch.back().second.idx};
        if (!isCurrent(run, this))
            co_return;
        auto putting = m_api.putChunks(batch);
        co_await putting;
        for (const SessionChunk &chunk : batch) {
            if (!run.alive())
                co_return; // the chunks go up again; the service keeps one copy of each index
            auto removing = m_store.removeChunk(accountId, chunk.first, chunk.second.idx);
            co_await removing;
        }
        if (isCurrent(run, this))
            m_pendingCount = std::max(0, m_pendingCount - int(batch.size()));
    }

    auto rereading = m_store.sessions(accountId);
    const std::vector<PendingOutputSession> after = co_await rereading;
    if (!run.alive())
        co_return;
    for (const PendingOutputSession &session : after) {
        if (!session.endedAt)
            continue;
        if (!isCurrent(run, this))
            co_return;
        auto ending = m_api.end(session.id, *session.endedAt);
        co_await ending;
        if (!run.alive())
            co_return;
        auto removing = m_store.removeSession(accountId, session.id);
        co_await removing;
        if (!run.alive())
            co_return;
    }
    if (isCurrent(run, this))
        Q_EMIT changed();
}

void OutputRecorder::scheduleRetry()
{
    if (!isStarted())
        return;
    m_retry.schedule([this] { detach(syncNow(), lcOutputRecorder()); });
}

} // namespace vt
