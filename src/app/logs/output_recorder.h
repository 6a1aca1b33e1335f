#pragma once

#include "domain/async/lifetime.h"
#include "domain/async/off_thread.h"
#include "domain/async/upload_retry.h"
#include "domain/models/account.h"
#include "domain/models/output_meta.h"
#include "domain/models/secret_bytes.h"
#include "domain/models/store_refusal.h"
#include "domain/ports/clock.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vt {

class OutputApi;
class OutputStore;
class SerialChain;
class VaultCipher;

// A sealed, compressed record of every terminal session's output. Output is buffered per session,
// flushed by size or after a quiet delay, masked of known secret values, cut into numbered gzip
// chunks (each flush handed to the recorder's compression pool as soon as it is cut, compressed
// side by side), sealed with the vault key into the outbox, and uploaded in
// three phases (announce the sessions, put the chunks in batches, record the ends) with back-off
// after a failure. Writes the outbox refuses (a full disk, a folder that may not be written, a damaged
// file) wait in memory, in order, and are retried with back-off until the outbox takes them again;
// meanwhile a session's waiting chunks stay within `memoryCap` and later ones are dropped, counted
// and logged (never their output). While stopped, sessions are still recorded in memory up to a bound per session
// and handed to the outbox at the next start of the account they were recorded under. `read`
// replays a session from the service, the outbox and the live buffer.
//
// Started and stopped by the sync follower; fed by the terminal workspace. Every outbox step runs on
// the recorder's own chain, and a generation that every start and stop raises drops work queued
// before. Flushes waiting for their compression are bounded: past `behindBytes` the recorder is
// behind and the terminals stop taking output until it caught up. Built once by the composition
// root; lives for the process; UI thread.
class OutputRecorder : public QObject
{
    Q_OBJECT
public:
    // Bytes of unmasked output in a session's buffer that flush it at once.
    static constexpr qsizetype flushSize = 184'320;
    // A session's buffer is flushed this long after the first output that follows a flush.
    static constexpr std::chrono::seconds flushDelay{5};
    // Chunks a session keeps in memory until it reaches the outbox, or while the outbox refuses
    // them; later ones are dropped.
    static constexpr qsizetype memoryCap = 1'048'576;
    // A replay stops once it gathered more output than this.
    static constexpr qsizetype replayCap = 64 * 1024 * 1024;
    // Flushed output not yet stored, across sessions, past which the recorder is behind: a flush
    // waits for its compression (zlib at level 6 takes 13-28 MiB/s a core while a local flood
    // arrives at 20-30 MiB/s), then its gzip member waits for its turn on the chain, which an upload
    // pass holds for as long as the service takes to answer (up to its time-out). Without a bound
    // either grows for as long as the flood lasts. 32 MiB lets a burst of that size (a log, a
    // build's output) run at the terminal's speed on two cores, where at 8 MiB a 16 MiB cat was held
    // to zlib's pace (0.8-0.9 of other terminals); longer floods are held. Sessions still flush what
    // they took before they stopped, so the most that can wait is this plus one flush a recorded
    // session (under `flushSize` plus the one piece of output that made it).
    static constexpr qsizetype behindBytes = 32 * 1024 * 1024;
    // Back under this the recorder has caught up and the terminals take output again: low enough
    // that a flood does not stop and go every flush, high enough that the pool keeps working.
    static constexpr qsizetype caughtUpBytes = 16 * 1024 * 1024;

    OutputRecorder(OutputApi &api, OutputStore &store, VaultCipher &cipher, Clock &clock, QObject *parent = nullptr);
    ~OutputRecorder() override;

    // Begins recording a session (nothing when the id is recorded already); while started, the
    // session goes to the outbox at once.
    void open(const QString &sessionId, OutputMeta meta);
    // Output of a recorded session that has not ended, as well-formed UTF-8 (kept as it is, shared,
    // until the flush joins it on the pool); empty output is ignored. Announced on `updates`.
    void add(const QString &sessionId, const QByteArray &utf8);
    void add(const QString &sessionId, const QString &text) { add(sessionId, text.toUtf8()); }
    // Flushes the session and records its end, once.
    void close(const QString &sessionId);
    // The session as recorded so far: the service's copy, the outbox and the live buffer. While
    // stopped, or for a session known nowhere, the answer for an unknown session. Throws when a page
    // of the service's chunks cannot be fetched, or the outbox cannot be read.
    QCoro::Task<OutputReplay> read(QString sessionId);
    // One flush of output (its pieces in order) through the masking hook (when set), as the UTF-8
    // bytes that are kept.
    static QByteArray maskFlush(const std::vector<QByteArray> &pieces, const std::function<QString(const QString &)> &mask);
    // The session is being recorded on this machine.
    bool isLive(const QString &sessionId) const { return find(sessionId) != nullptr; }

    // Keeps both, counts the account's stored unsent chunks, then runs an upload pass. Completes
    // after that pass; a failure to read the outbox is thrown (the recorder stays started).
    QCoro::Task<> start(Account account, SecretBytes vaultKey);
    // Ends the run: retries cancelled, writes still waiting for the outbox given up (counted), account
    // and key dropped, the count set to 0; with `forget` the account's outbox rows are deleted. Then
    // tells listeners.
    QCoro::Task<> stop(bool forget);
    // The app quits: every session's buffered output is flushed now rather than after its quiet
    // delay, and completes once the outbox steps queued so far (those chunks among them) have run.
    // Writes the outbox refused are tried once more; what it still refuses is given up, counted.
    QCoro::Task<> flushForQuit();
    // Queues one upload pass on the chain and completes when it has run. Never throws: a failed
    // pass writes its line and retries after the back-off. Nothing when stopped or restarted.
    QCoro::Task<> syncNow();
    // The service reports new output of a session (usually recorded elsewhere): announced on
    // `updates`, started or not.
    void onSignal(const QString &sessionId);

    bool isStarted() const { return !m_vaultKey.isEmpty(); }
    const std::optional<Account> &account() const { return m_account; }
    // Sealed chunks waiting in the outbox.
    int pendingCount() const { return m_pendingCount; }
    const UploadRetry &retry() const { return m_retry; }
    // Bytes held of flushed output not yet stored (this run's; 0 while stopped): a flush's own size
    // while it is compressed, then its gzip member's until the chain has stored it.
    qsizetype waitingBytes() const { return m_waitingBytes; }
    // Past `behindBytes` until back under `caughtUpBytes`; never while stopped.
    bool isBehind() const { return m_behind; }
    // Why the outbox refuses writes, while it does and output waits in memory for it; none once a
    // write went through again.
    const std::optional<StoreRefusal> &storeRefused() const { return m_refused; }
    // Output waiting in memory for the outbox to take it again: bytes of output before compression.
    qsizetype heldBytes() const { return m_heldBytes; }
    // Chunks dropped since this object was made because the outbox refused them past the bound,
    // and the bytes of output they held.
    qint64 lostChunks() const { return m_lostChunks; }
    qint64 lostBytes() const { return m_lostBytes; }
    // The timer of the writes that wait; back-off as for uploads.
    const UploadRetry &storeRetry() const { return m_storeRetry; }
    // Other bounds than `behindBytes` and `caughtUpBytes` (tests: a flood past them stays small).
    void setBacklogBounds(qsizetype behind, qsizetype caughtUp)
    {
        m_behindBytes = behind;
        m_caughtUpBytes = caughtUp;
    }

    // Applied to each flush of recorded output before it is kept; set once at start-up. One flush at
    // a time: a value split across two flushes stays as it is. Called on the pool as well as on the
    // UI thread: it must be safe on any thread (SecretBook's reads an immutable snapshot).
    std::function<QString(const QString &)> mask;

Q_SIGNALS:
    void changed();
    // Sessions whose recorded output grew.
    void updates(const QString &sessionId);
    // `isBehind` changed: the terminals stop (true) or go on (false) taking output.
    void behindChanged(bool behind);

private:
    struct Live;
    struct Held;
    struct PackJob;
    Live *find(const QString &sessionId) const;
    void flush(Live &live);
    void persist(Live &live);
    void persistEnd(Live &live);
    void persistAll(const QString &accountId);
    void queueStep(std::function<QCoro::Task<>()> step);
    void uploadSoon(bool moved = false);
    QCoro::Task<> queuedPass(RunToken run, bool moved);
    QCoro::Task<> storeSession(RunToken run, QString accountId, QString sessionId, OutputMeta meta, Instant openedAt);
    // One flush's gzip member, being made on the pool.
    using Packing = QFuture<OffThreadOutcome<QByteArray>>;
    // Starts compressing a flush now: its `pieces` joined and, unless `masked` already, masked.
    // Counted in `waitingBytes` until it is stored.
    Packing startPacking(std::vector<QByteArray> pieces, qsizetype size, bool masked);
    // While behind, compressions not yet begun go to the catch-up pool as well (the first to reach one
    // does it).
    void catchUp();
    QCoro::Task<> packed(RunToken run, Packing packing, qsizetype size);
    // `waitingBytes` grew or shrank by `delta`; behind past the bound, caught up under the lower one.
    void countWaiting(qsizetype delta);
    void setBehind(bool behind);
    // Seals and stores the chunk once its compression is done, in its turn on the chain.
    QCoro::Task<> storeChunk(RunToken run, QString accountId, QString sessionId, std::int64_t idx, Packing packing,
                             qsizetype size);
    QCoro::Task<> storeEnd(RunToken run, QString accountId, QString sessionId, Instant endedAt);
    // Writes `held` unless earlier writes still wait, in which case it waits behind them.
    QCoro::Task<> commit(RunToken run, Held held);
    // The one place an outbox write happens; throws what the store throws.
    QCoro::Task<> write(RunToken run, Held held);
    // After a write went through.
    void stored(const Held &held);
    // A write was refused: the cause is noted and the writes that wait are retried later.
    void refused(const std::exception_ptr &failure);
    // Keeps a refused write in memory, or drops a chunk past its session's bound.
    void hold(Held held);
    // A chain step: the waiting writes in order, until one is refused again.
    QCoro::Task<> drainHeld(RunToken run);
    void scheduleDrain();
    // Writes go through again: the notice ends and the losses of the spell are logged.
    void recovered();
    // The waiting writes are given up (`why` for the log): a stop, or the app quits.
    void dropHeld(const char *why);
    void lose(const Held &held);
    void logLosses();
    QCoro::Task<> countPending(RunToken run, QString accountId);
    QCoro::Task<> pass(RunToken run);
    QCoro::Task<> upload(RunToken run, QString accountId);
    // Static, so that a coroutine resumed after this object's end checks its token before it
    // touches the object at all (a member call on it would read its gone vtable).
    static bool isCurrent(const RunToken &run, const OutputRecorder *self) { return run && self->isStarted(); }
    void scheduleRetry();

    Clock &m_clock;
    OutputApi &m_api;
    OutputStore &m_store;
    VaultCipher &m_cipher;
    UploadRetry m_retry;
    UploadRetry m_storeRetry;
    std::optional<Account> m_account;
    SecretBytes m_vaultKey;
    std::shared_ptr<SerialChain> m_chain;
    // Compressions run here, one thread fewer than the machine's cores give (at least one): a flood
    // keeps a core for the UI thread that takes it in, and the app's other pool work does not wait
    // behind a flood's compressions. Its threads run only when a core has nothing else to do
    // (SCHED_IDLE): the terminals' reads, parsing and paint, and the kernel's work for the pty
    // between them, never wait behind a compression; what waits for one is bounded anyway.
    QThreadPool m_packPool;
    // At normal priority, for compressions while the recorder is behind: the terminals wait for
    // them then, and a machine busy with other work must not starve them.
    QThreadPool m_catchUpPool;
    // Compressions handed to the pools that may not have begun yet.
    std::vector<std::weak_ptr<PackJob>> m_packJobs;
    Lifetime m_life; // every start and stop begins a new run
    int m_pendingCount = 0;
    qsizetype m_waitingBytes = 0;
    bool m_behind = false;
    qsizetype m_behindBytes = behindBytes;
    qsizetype m_caughtUpBytes = caughtUpBytes;
    std::vector<std::unique_ptr<Live>> m_live; // in the order opened
    bool m_uploadQueued = false;               // an upload pass that stored output asked for waits on the chain
    int m_stepsAfterUpload = 0;                // outbox steps queued behind it since
    // The account of the last start: sessions recorded while stopped belong to it, and never enter
    // another account's outbox. Empty before the first start.
    QString m_lastAccountId;
    // Outbox writes refused and waiting, in the order they came; the output bytes of each
    // session's waiting chunks; the cause while refused.
    std::deque<Held> m_held;
    std::map<QString, qsizetype> m_heldBySession;
    qsizetype m_heldBytes = 0;
    std::optional<StoreRefusal> m_refused;
    qint64 m_lostChunks = 0;
    qint64 m_lostBytes = 0;
    // Dropped during the current spell of refusals, by session: (chunks, bytes), logged when it ends.
    std::map<QString, std::pair<qint64, qint64>> m_lostInSpell;
};

} // namespace vt
