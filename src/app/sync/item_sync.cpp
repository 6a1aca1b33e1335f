/*
 * Keeps an account's sealed items in step with the service and offers them opened to the app. The
 * cache holds the service's copies, the outbox the local changes not yet accepted, and the live
 * map is derived from both, with the outbox winning. Saves, pushes, pulls and conflict choices run
 * as steps of one serial chain, so they do not interleave. A start loads the stored rows before
 * the signal loop opens; signals then queue pulls, and a stop empties the maps. Because a start or
 * stop can come during a wait, steps check their run token before they go on.
 */
#include "app/sync/item_sync.h"

#include "data/remote/term_event_stream.h"
#include "domain/async/completer.h"
#include "domain/async/detached.h"
#include "domain/async/owned_chain.h"
#include "domain/async/serial_chain.h"
#include "domain/models/api_failure.h"
#include "domain/ports/vault_cipher.h"
#include "domain/rules/vault_aad.h"

#include <QLoggingCategory>
#include <QElapsedTimer>
#include <QSet>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <utility>

namespace vt {

Q_LOGGING_CATEGORY(lcSync, "vt.app.sync")

namespace {

QString notOpenText()
{
    return QStringLiteral("보관함이 열리지 않았다");
}

const QString &resultId(const PushResult &result)
{
    // The written return type keeps this a reference into the result; a deduced one would be a
    // copy, and the function would return a reference to something already gone.
    return std::visit([](const auto &r) -> const QString & { return r.id; }, result);
}

} // namespace

ItemSync::ItemSync(TermItemsApi &items, TermEventStream &events, ItemStore &store, VaultCipher &cipher, Clock &clock,
                   QObject *parent)
    : QObject(parent)
    , m_items(items)
    , m_store(store)
    , m_cipher(cipher)
    , m_clock(clock)
    , m_loop(events, items, events.api(), clock)
    , m_retry(clock)
    , m_chain(std::make_shared<SerialChain>())
    , m_firstPull(std::make_shared<Completer<void>>())
{
    qRegisterMetaType<vt::LiveItem>();
    // The loop reports through these three callbacks. They are in place before start can set it
    // running, so no connect or signal is missed.
    m_loop.onStatus = [this](SignalLoop::Status status) { onLoopStatus(status); };
    m_loop.onConnected = [this] { onLoopConnected(); };
    m_loop.onSignal = [this](const SyncSignal &signal) { route(signal); };
}

ItemSync::~ItemSync()
{
    // Ending the tokens first makes a coroutine that resumes later see alive() as false and return
    // before it touches a member.
    m_life.end();
    m_retry.cancel();
    m_vaultKey.clear();
}

// --- the work chain -------------------------------------------------------------------------------

QCoro::Task<> ItemSync::onChain(std::function<QCoro::Task<>()> step)
{
    // A step that waited its turn past this object's end is skipped.
    return runOnChain<void>(m_chain, std::move(step), m_life.token());
}

void ItemSync::queue(std::function<QCoro::Task<>()> step, const QString &prefix)
{
    // For callers that must not wait, above all steps already on the chain: a step that awaited
    // another step of the same chain would wait for its own end.
    detach(onChain(std::move(step)), lcSync(), prefix);
}

// --- start and stop -------------------------------------------------------------------------------

QCoro::Task<> ItemSync::start(Account account, SecretBytes vaultKey, QString deviceId, QString vaultId)
{
    // A repeated start for the same account and vault changes nothing, so the running loop and the
    // waiting changes are left as they are.
    if (m_account && m_account->id == account.id && m_vaultId == vaultId)
        co_return;
    const RunToken owner = m_life.token();
    // The stored rows are kept, since forget is false. The owner token was taken before this stop
    // begins a new run, so it is asked only whether the object still exists.
    auto stopping = stop(false);
    co_await stopping;
    if (!owner.alive())
        co_return;

    const RunToken run = m_life.restart();
    // Both are replaced rather than reused. Dropping the old completer lets those who wait for the
    // earlier run's first pull go with false, and a fresh chain does not stand behind steps left
    // from that run.
    m_firstPull = std::make_shared<Completer<void>>();
    m_chain = std::make_shared<SerialChain>();
    const QString accountId = account.id;
    m_account = std::move(account);
    m_vaultKey = std::move(vaultKey);
    m_vaultId = vaultId;
    m_deviceId = std::move(deviceId);

    try {
        auto reading = m_store.state(accountId);
        StoredSyncState state = co_await reading;
        if (!current(run, this))
            co_return;
        if (!state.vaultId.isEmpty() && state.vaultId != vaultId) {
            // The rows belong to a vault that was reset or replaced: they can never open again.
            auto clearing = m_store.clear(accountId);
            co_await clearing;
            if (!current(run, this))
                co_return;
        }
        // Read again because the rows, and the state with them, may just have been cleared.
        auto rereading = m_store.state(accountId);
        state = co_await rereading;
        if (!current(run, this))
            co_return;
        if (state.vaultId.isEmpty()) {
            // Tie the rows to this vault from the first start on: an outbox sealed with this
            // vault's key must never be pushed into a later one.
            auto tying = m_store.putState(accountId, state.lastSeq, state.syncedAt, vaultId);
            co_await tying;
            if (!current(run, this))
                co_return;
            state.vaultId = vaultId;
        }
        // A sequence number counts only within the vault it was stored for; with 0 the next pull
        // starts from the beginning.
        m_lastSeq = state.vaultId == vaultId ? state.lastSeq : 0;
        m_syncedAt = state.vaultId == vaultId ? state.syncedAt : std::nullopt;

        auto readingCache = m_store.cached(accountId);
        std::vector<RemoteItem> cached = co_await readingCache;
        if (!current(run, this))
            co_return;
        auto readingOutbox = m_store.pending(accountId);
        std::vector<PendingChange> pending = co_await readingOutbox;
        if (!current(run, this))
            co_return;

        QStringList ids;
        ids.reserve(cached.size() + pending.size());
        for (RemoteItem &item : cached) {
            ids.push_back(item.id);
            putCache(std::move(item));
        }
        for (PendingChange &change : pending) {
            // An item that is both cached and waiting is listed once, so it is opened once.
            if (!m_cache.contains(change.id))
                ids.push_back(change.id);
            // Carries the newest stored time over, so that changes saved from now on sort after
            // the stored ones even if the clock was set back since.
            m_lastCreatedAt = std::max(m_lastCreatedAt, change.createdAt);
            putOutbox(std::move(change));
        }
        // Loads without announcing each piece; the single changed signal at the end stands for the
        // whole load.
        auto refreshing = refreshMany(std::move(ids), false);
        co_await refreshing;
        if (!current(run, this))
            co_return;
    } catch (...) {
        // A start that could not load leaves the sync stopped, so the next start tries again
        // instead of finding this account "already started".
        if (current(run, this)) {
            // Comes before the clearing, so a coroutine that still holds this run's token no
            // longer counts as current and cannot fill the maps again.
            m_life.restart();
            m_account.reset();
            m_vaultKey.clear();
            m_cache.clear();
            m_outbox.clear();
            m_live.clear();
            m_liveOrder.clear();
            m_liveRank.clear();
            newEpoch();
            m_lastSeq = 0;
            m_syncedAt.reset();
        }
        throw;
    }
    // Also after anything announced while loading: the keepers read the loaded items whole.
    newEpoch();
    setStatus(SyncStatus::connecting);
    Q_EMIT changed();
    // Comes last because the first connect pulls from m_lastSeq and pushes the outbox, and both
    // must be loaded by then.
    m_loop.start();
}

QCoro::Task<> ItemSync::stop(bool forget)
{
    // Copied before the account is reset, because forgetting the stored rows at the end still
    // needs the id.
    const std::optional<QString> accountId = m_account ? std::optional<QString>(m_account->id) : std::nullopt;
    const RunToken run = m_life.restart();
    m_account.reset();
    m_vaultKey.clear();
    m_retry.succeeded(); // the next start's first failure waits the first delay again
    m_pushFailed = false;
    // Held here so that its end can be awaited after the loop has been told to stop.
    std::shared_ptr<SyncConnection> connection = m_loop.connection();
    m_loop.stop();
    // Emptied before the wait, so a start that comes meanwhile never finds this account's items.
    m_cache.clear();
    m_outbox.clear();
    m_live.clear();
    m_liveOrder.clear();
    m_liveRank.clear();
    newEpoch();
    m_lastSeq = 0;
    m_syncedAt.reset();
    if (connection) {
        auto closing = connection->finished();
        co_await closing;
        if (!run.alive())
            co_return;
    }
    if (forget && accountId) {
        auto clearing = m_store.clear(*accountId);
        co_await clearing;
        if (!run.alive())
            co_return;
    }
    // A start made during the waits above has set its own account, and its status must not be
    // overwritten with stopped.
    if (!m_account)
        setStatus(SyncStatus::stopped);
    Q_EMIT changed();
}

QCoro::Task<bool> ItemSync::firstPull()
{
    try {
        // Only the wait is held, not the completer: a newer start or the end of this sync drops the
        // completer, which fails the wait. Holding it here would keep this frame waiting for good.
        auto waiting = m_firstPull->wait();
        co_await waiting;
        co_return true;
    } catch (...) {
        co_return false; // abandoned: a newer start or the end of the process came first
    }
}

// --- saving ---------------------------------------------------------------------------------------

QCoro::Task<> ItemSync::save(ItemKind kind, QString id, Json data, bool deleted)
{
    // Not a coroutine: the state error reaches the caller at the call, before any task exists.
    if (!m_account || m_vaultKey.isEmpty())
        throw StateError(notOpenText());
    // The account and key are fixed at the call. When the step's turn comes, saveNow compares them
    // with the current ones, so a save made under one account does not land in the next.
    const QString accountId = m_account->id;
    // Shared by the step's copies (a chain step must be copyable); each run takes a copy of its own.
    auto key = std::make_shared<const SecretBytes>(m_vaultKey.copy());
    return onChain([this, accountId, key, kind, id = std::move(id), data = std::move(data), deleted] {
        return saveNow(accountId, key->copy(), kind, id, data, deleted);
    });
}

QCoro::Task<> ItemSync::saveNow(QString accountId, SecretBytes key, ItemKind kind, QString id, Json data, bool deleted)
{
    const RunToken run = m_life.token();
    if (!m_account || m_account->id != accountId || m_vaultKey != key)
        co_return; // stopped (and maybe restarted) since the call
    const PendingPtr old = m_outbox.value(id);
    const CachedPtr cached = m_cache.value(id);
    // A change that still waits keeps its base, so repeated saves stay one change on the same
    // revision; otherwise the cached revision is the base, and 0 stands for a new item. With
    // revision 5 cached, the base is 5 and the text is sealed for 6, the number the service is
    // expected to give it.
    const std::int64_t base = old ? old->baseRev : cached ? cached->rev : 0;
    auto sealing = sealBytes(key, accountId, dumpJson(data), kind, id, base + 1);
    const QString sealed = co_await sealing;
    if (!run.alive() || !m_account || m_account->id != accountId)
        co_return;
    // Replaces an earlier unsent change of the item but keeps its place in the push order. It also
    // keeps an open conflict, so saving again does not settle one by accident.
    PendingChange entry{
        id, kind, base, sealed, deleted, old ? old->createdAt : nextCreatedAt(), old ? old->conflict : std::nullopt};
    putOutbox(entry);
    auto storing = m_store.putPending(accountId, entry);
    co_await storing;
    if (!run.alive())
        co_return;
    // The plaintext is in hand: the live item needs no opening of what was just sealed.
    std::optional<SealedNow> inHand;
    // Data that is not an object is not handed on; refreshLive then opens the sealed text itself
    // and ends with no data, just as it would after a restart.
    if (data.is_object())
        inHand = SealedNow{sealed, std::move(data)};
    auto refreshing = refreshLive(id, true, std::move(inHand));
    co_await refreshing;
    if (!run.alive())
        co_return;
    // The save counts as done once the change is stored; whether the push gets through is a matter
    // for the retry. It is queued, not awaited, because this step still holds the chain.
    queue([this] { return flushNow(); }, QStringLiteral("항목 올리기 실패: "));
}

Instant ItemSync::nextCreatedAt()
{
    // Strictly increasing, so the push order is the save order even within one clock tick.
    Instant now = m_clock.now();
    // With the last time at 100 µs and the clock still at 100, or set back to 90, the result is
    // 101.
    if (now <= m_lastCreatedAt)
        now = m_lastCreatedAt + Instant::Micros(1);
    m_lastCreatedAt = now;
    return now;
}

// --- pushing --------------------------------------------------------------------------------------

QCoro::Task<> ItemSync::flush()
{
    auto flushing = onChain([this] { return flushNow(); });
    co_await flushing;
}

QCoro::Task<> ItemSync::flushNow()
{
    const RunToken run = m_life.token();
    if (!m_account)
        co_return;
    std::vector<PendingPtr> entries;
    // Changes with an open conflict stay in the outbox until resolve settles them.
    for (const PendingPtr &entry : std::as_const(m_outbox))
        if (!entry->conflict)
            entries.push_back(entry);
    if (entries.empty()) {
        if (m_pushFailed) {
            // What failed has gone meanwhile (dropped, or now waiting on a conflict).
            m_pushFailed = false;
            Q_EMIT changed();
        }
        co_return;
    }
    // The outbox is keyed by id, so the order of saving has to be restored from the creation times
    // before the changes are cut into batches.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const PendingPtr &a, const PendingPtr &b) { return a->createdAt < b->createdAt; });

    setBusy(true);
    std::exception_ptr failure;
    bool stale = false;
    QStringList settled; // applied results of the batch, announced together
    try {
        for (std::size_t at = 0; at < entries.size() && !stale; at += batchSize) {
            // Keeps the last batch in range: with a batchSize of 100, 250 changes would go as 0 to
            // 99, 100 to 199 and 200 to 249.
            const std::size_t end = std::min(entries.size(), at + std::size_t(batchSize));
            std::vector<PushChange> changes;
            changes.reserve(end - at);
            for (std::size_t i = at; i < end; ++i) {
                const PendingChange &e = *entries[i];
                changes.push_back(PushChange{e.id, e.kind, e.baseRev, e.ciphertext, e.deleted, false, false});
            }
            auto pushing = m_items.push(std::move(changes));
            const std::vector<PushResult> results = co_await pushing;
            if (!run.alive())
                co_return;
            // The check above asks whether the object still exists, this one whether a start or
            // stop came during the push. In that case the answers belong to an earlier run and
            // must not touch the new maps.
            if (!current(run, this)) {
                stale = true;
                break;
            }
            for (const PushResult &result : results) {
                // Answers are matched by id within the batch, so their order and number need not
                // equal those of the changes sent.
                const auto sent = std::find_if(entries.begin() + qsizetype(at), entries.begin() + qsizetype(end),
                                               [&](const PendingPtr &e) { return e->id == resultId(result); });
                if (sent == entries.begin() + qsizetype(end))
                    continue; // an answer for a change this batch did not send
                // Refreshes the live item without announcing it. The moved ids are gathered, so
                // watchers rebuild once per batch and not once per item.
                auto applying = applyPushResult(result, **sent, false);
                const bool moved = co_await applying;
                if (!run.alive())
                    co_return;
                if (moved)
                    settled.push_back((*sent)->id);
                if (!current(run, this)) {
                    stale = true;
                    break;
                }
            }
            // The exchange empties the list, so the failure path below does not announce the same
            // ids a second time.
            if (current(run, this))
                announce(std::exchange(settled, {}));
        }
        if (!stale) {
            m_retry.succeeded();
            m_pushFailed = false;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!run.alive())
        co_return;
    if (failure && current(run, this)) {
        announce(std::exchange(settled, {})); // what a failing batch applied before it failed
        m_pushFailed = true; // until a push gets through: the status must not say synced meanwhile
        bool vaultGone = false;
        try {
            std::rethrow_exception(failure);
        } catch (const ApiFailure &f) {
            // Trying again cannot bring back a vault the service no longer has, so this one error
            // goes to onVaultReset and schedules no retry.
            vaultGone = f.error == QLatin1String("VAULT_NOT_FOUND");
        } catch (...) {
        }
        if (vaultGone) {
            if (onVaultReset)
                onVaultReset();
        } else {
            qCDebug(lcSync).noquote() << QStringLiteral("항목 올리기 실패: ") + briefFailure(failure);
            scheduleRetry();
        }
    }
    // Set by hand instead of through setBusy, so that one signal covers both the busy flag and
    // m_pushFailed.
    m_busy = false;
    Q_EMIT changed();
}

QCoro::Task<bool> ItemSync::applyPushResult(const PushResult &result, PendingChange sent, bool announce)
{
    const RunToken run = m_life.token();
    if (!m_account)
        co_return false;
    const QString accountId = m_account->id;
    const QString id = sent.id;
    const PendingPtr now = m_outbox.value(id);
    const bool newer = now && now->ciphertext != sent.ciphertext; // saved again while the push ran

    if (const auto *accepted = std::get_if<PushAccepted>(&result)) {
        const std::int64_t rev = accepted->rev;
        const std::int64_t seq = accepted->seq;
        // The text was sealed for the base plus one. With base 5, an accepted revision 6 lets it
        // be cached as it stands; a 7 takes the other branch.
        if (rev == sent.baseRev + 1) {
            RemoteItem copy{id, sent.kind, rev, seq, sent.ciphertext, sent.deleted, m_deviceId, m_clock.now()};
            putCache(copy);
            auto storing = m_store.putCached(accountId, copy);
            co_await storing;
            if (!run.alive())
                co_return false;
        } else {
            // The copy was sealed for base + 1 and would never open under another revision; the
            // pull brings the service's own copy instead.
            qCDebug(lcSync).noquote() << QStringLiteral("항목 판 번호 어긋남 — 다시 받음: ") + wireName(sent.kind);
            queue([this] { return pullNow(); }, QStringLiteral("항목 가져오기 실패: "));
        }
        if (newer) {
            // The text now in the outbox is not the one accepted. It stays there, but has to be
            // moved on top of the accepted revision before it can be pushed.
            auto rebasing = rebase(now, rev);
            co_await rebasing;
        } else {
            m_outbox.remove(id);
            auto removing = m_store.removePending(accountId, id);
            co_await removing;
        }
        if (!run.alive())
            co_return false;
        // Moves the mark only when no gap lies between. At 10, an accepted 11 moves it to 11; an
        // accepted 13 leaves it at 10, so the next pull still brings 11 and 12.
        if (seq == m_lastSeq + 1) {
            auto advancing = setLastSeq(seq);
            co_await advancing;
            if (!run.alive())
                co_return false;
        }
    } else if (const auto *conflict = std::get_if<PushConflict>(&result)) {
        RemoteItem theirs{
            id, sent.kind, conflict->rev, 0, conflict->ciphertext, conflict->deleted, conflict->deviceId, std::nullopt};
        // The conflict is attached to the text now in the outbox if there is one, otherwise to the
        // text that was sent. The local change is kept, and flushNow passes over it until it is
        // settled.
        PendingChange entry = (now ? *now : sent).withConflict(std::move(theirs));
        putOutbox(entry);
        auto storing = m_store.putPending(accountId, entry);
        co_await storing;
        if (!run.alive())
            co_return false;
    } else {
        qCDebug(lcSync).noquote() << QStringLiteral("항목을 서버가 받지 않음(앱 결함): ") + wireName(sent.kind);
        // A refused change would be refused again, so it leaves the outbox. The refresh below
        // falls back to the cached copy, or drops the live item if there is none.
        m_outbox.remove(id);
        auto removing = m_store.removePending(accountId, id);
        co_await removing;
        if (!run.alive())
            co_return false;
    }
    auto refreshing = refreshLive(id, announce);
    const bool moved = co_await refreshing;
    co_return moved;
}

QCoro::Task<> ItemSync::rebase(PendingPtr entry, std::int64_t rev)
{
    const RunToken run = m_life.token();
    if (!m_account)
        co_return;
    const QString accountId = m_account->id;
    const SecretBytes key = m_vaultKey.copy();
    // The revision is part of what the text was sealed with, so a new base cannot simply be
    // written in. For base 5 accepted as 6, the text is opened for 6 and sealed again for 7.
    auto opening = openBytes(key, accountId, entry->ciphertext, entry->kind, entry->id, entry->baseRev + 1);
    const std::optional<QByteArray> plain = co_await opening;
    // A text that does not open leaves the entry as it was, under its old base.
    if (!run.alive() || !plain || !m_account || m_account->id != accountId)
        co_return;
    auto sealing = sealBytes(key, accountId, *plain, entry->kind, entry->id, rev + 1);
    const QString sealed = co_await sealing;
    if (!run.alive() || !m_account || m_account->id != accountId)
        co_return;
    // The creation time is kept, so the change does not lose its place in the push order.
    PendingChange moved{entry->id, entry->kind, rev, sealed, entry->deleted, entry->createdAt, std::nullopt};
    putOutbox(moved);
    auto storing = m_store.putPending(accountId, moved);
    co_await storing;
}

void ItemSync::scheduleRetry()
{
    if (!m_account)
        return;
    // A failure while a retry waits replaces it with the next, longer one.
    m_retry.restart([this] { queue([this] { return flushNow(); }, QStringLiteral("항목 올리기 실패: ")); });
}

// --- pulling --------------------------------------------------------------------------------------

QCoro::Task<> ItemSync::syncNow()
{
    const RunToken run = m_life.token();
    // Two separate steps, so other queued work may run between them. pullNow logs its failures and
    // does not throw them, so the push is tried even after a pull that failed.
    auto pulling = onChain([this] { return pullNow(); });
    co_await pulling;
    if (!run.alive())
        co_return;
    auto flushing = onChain([this] { return flushNow(); });
    co_await flushing;
}

QCoro::Task<> ItemSync::pullIfBehind(std::int64_t seq)
{
    // Several signals can queue up before the first pull runs. Once a pull has reached 12, the
    // steps queued for 11 and 12 end here without asking the service.
    if (!m_account || m_lastSeq >= seq)
        co_return;
    auto pulling = pullNow();
    co_await pulling;
}

QCoro::Task<> ItemSync::pullNow()
{
    const RunToken run = m_life.token();
    if (!m_account)
        co_return;
    setBusy(true);
    std::optional<QSet<QString>> seen; // during a resync: the ids the service still lists
    bool stale = false;
    std::exception_ptr failure;
    try {
        for (;;) {
            PullPage page;
            bool resync = false;
            try {
                auto pulling = m_items.pull(m_lastSeq);
                page = co_await pulling;
            } catch (const ApiFailure &f) {
                // A resync is followed once per pull. A second demand is thrown as a failure,
                // since obeying it again could go round without end.
                if (f.error != QLatin1String("RESYNC_REQUIRED") || seen)
                    throw;
                resync = true;
            }
            if (!run.alive())
                co_return;
            if (!current(run, this)) {
                stale = true;
                break;
            }
            if (resync) {
                qCDebug(lcSync).noquote() << QStringLiteral("항목: RESYNC_REQUIRED — 처음부터 다시 받음");
                seen.emplace();
                // Asking from 0 makes the service list its items again, and the ids gathered in
                // seen show afterwards which cached ones it no longer has.
                m_lastSeq = 0;
                continue;
            }
            // A page is one change: cached and stored together, then opened and announced.
            const bool emptyPage = page.items.empty();
            if (!emptyPage) {
                QStringList ids;
                QSet<QString> inPage;
                ids.reserve(qsizetype(page.items.size()));
                for (const RemoteItem &item : page.items) {
                    if (seen)
                        seen->insert(item.id);
                    // If a page names an item twice, the later copy stays in the cache and the
                    // item is opened once.
                    if (!inPage.contains(item.id)) {
                        inPage.insert(item.id);
                        ids.push_back(item.id);
                    }
                    putCache(item);
                }
                auto storing = m_store.putCachedMany(m_account->id, std::move(page.items));
                co_await storing;
                if (!run.alive())
                    co_return;
                if (!current(run, this)) {
                    stale = true;
                    break;
                }
                auto refreshing = refreshMany(std::move(ids));
                co_await refreshing;
                if (!run.alive())
                    co_return;
            }
            if (stale || !current(run, this)) {
                stale = true;
                break;
            }
            // The mark moves after the page is stored and opened. If the app ends in between, the
            // page is fetched again instead of being skipped for good.
            if (page.lastSeq > m_lastSeq) {
                m_lastSeq = page.lastSeq;
                auto storing = storeState();
                co_await storing;
                if (!run.alive())
                    co_return;
            }
            // An empty page ends the loop even when more is promised, because the mark might not
            // move and the same request would be repeated.
            if (!page.hasMore || emptyPage)
                break;
        }
        if (!stale && seen) {
            std::vector<RemoteItem> vanished;
            QStringList ids;
            for (const CachedPtr &item : std::as_const(m_cache)) {
                // After a resync, a cached item the service did not list is turned into a
                // deletion. With a, b and c cached and only a and c listed, b is marked deleted;
                // items already deleted are left alone.
                if (!item->deleted && !seen->contains(item->id)) {
                    vanished.push_back(*item);
                    vanished.back().deleted = true;
                    ids.push_back(item->id);
                }
            }
            if (!vanished.empty()) {
                // A loop of its own, because putCache changes the map that the loop above walks
                // through.
                for (const RemoteItem &item : vanished)
                    putCache(item);
                auto storing = m_store.putCachedMany(m_account->id, std::move(vanished));
                co_await storing;
                if (!run.alive())
                    co_return;
                if (!current(run, this)) {
                    stale = true;
                } else {
                    auto refreshing = refreshMany(std::move(ids));
                    co_await refreshing;
                    if (!run.alive())
                        co_return;
                }
            }
        }
        if (!stale && current(run, this)) {
            // Reached only when the pull ran to its end, so the time does not move on a pull that
            // failed or was overtaken.
            m_syncedAt = m_clock.now();
            auto storing = storeState();
            co_await storing;
            if (!run.alive())
                co_return;
            // Checked again after the wait: by now m_firstPull could belong to a later run, whose
            // waiters must not be released by this pull.
            if (current(run, this))
                m_firstPull->complete();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!run.alive())
        co_return;
    // A failed pull ends in the log, and no retry is scheduled here. The mark still stands where
    // the last finished page left it, so the next connect or signal goes on from there.
    if (failure && current(run, this))
        qCDebug(lcSync).noquote() << QStringLiteral("항목 가져오기 실패: ") + briefFailure(failure);
    m_busy = false;
    Q_EMIT changed();
}

QCoro::Task<> ItemSync::setLastSeq(std::int64_t seq)
{
    m_lastSeq = seq;
    auto storing = storeState();
    co_await storing;
}

QCoro::Task<> ItemSync::storeState()
{
    // A stop during an earlier wait leaves no account to store the state under.
    if (!m_account)
        co_return;
    auto storing = m_store.putState(m_account->id, m_lastSeq, m_syncedAt, m_vaultId);
    co_await storing;
}

// --- conflicts and history ------------------------------------------------------------------------

QCoro::Task<> ItemSync::resolve(QString id, bool keepLocal)
{
    auto resolving = onChain([this, id = std::move(id), keepLocal] { return resolveNow(id, keepLocal); });
    co_await resolving;
}

QCoro::Task<> ItemSync::resolveNow(QString id, bool keepLocal)
{
    const RunToken run = m_life.token();
    if (!m_account)
        throw StateError(notOpenText());
    const QString accountId = m_account->id;
    const SecretBytes key = m_vaultKey.copy();
    const PendingPtr entry = m_outbox.value(id);
    // The conflict may have been settled while this step waited its turn, for instance by a second
    // resolve of the same item.
    if (!entry || !entry->conflict)
        co_return;
    const RemoteItem theirs = *entry->conflict;
    auto opening = openBytes(key, accountId, entry->ciphertext, entry->kind, id, entry->baseRev + 1);
    const std::optional<QByteArray> plain = co_await opening;
    // If the local text does not open, the conflict stays as it is; there would be nothing to seal
    // for the service.
    if (!plain || !current(run, this))
        co_return;

    // Keeping this machine's copy makes it the next revision; keeping the server's files this
    // machine's copy in the history as the one that lost, sealed for the server's revision.
    const std::int64_t sealRev = keepLocal ? theirs.rev + 1 : theirs.rev;
    // With the server at revision 8, keeping the local copy seals it for 9, and filing it as the
    // loser seals it for 8.
    auto sealing = sealBytes(key, accountId, *plain, entry->kind, id, sealRev);
    const QString sealed = co_await sealing;
    if (!current(run, this))
        co_return;
    // The last two flags are opposites here: one files the local copy in the history, the other
    // lets it win. An ordinary push in flushNow sends both as false.
    std::vector<PushChange> changes{
        PushChange{id, entry->kind, theirs.rev, sealed, entry->deleted, !keepLocal, keepLocal}};
    auto pushing = m_items.push(std::move(changes));
    const std::vector<PushResult> results = co_await pushing;
    if (!current(run, this))
        co_return;
    const auto mine =
        std::find_if(results.begin(), results.end(), [&](const PushResult &r) { return resultId(r) == id; });

    if (keepLocal) {
        // In memory only: the stored row keeps its conflict until a result replaces it.
        PendingChange settled{id, entry->kind, theirs.rev, sealed, entry->deleted, entry->createdAt, std::nullopt};
        putOutbox(settled);
        if (mine != results.end()) {
            // The base is now the server's revision, so an accepted answer one above it lets the
            // text be cached as sealed. If the service has moved on again, the answer is a new
            // conflict, which takes the place of the old one.
            auto applying = applyPushResult(*mine, settled);
            co_await applying;
        } else {
            auto refreshing = refreshLive(id);
            co_await refreshing;
        }
        if (!run.alive())
            co_return;
    } else if (mine != results.end() && std::holds_alternative<PushAccepted>(*mine)) {
        // The local change leaves the outbox only after the service has accepted it for the
        // history. Any other answer leaves the conflict open and nothing is lost.
        m_outbox.remove(id);
        auto removing = m_store.removePending(accountId, id);
        co_await removing;
        if (!current(run, this))
            co_return;
        const CachedPtr before = m_cache.value(id);
        // The conflict already carries the server's text, so it becomes the cached copy without
        // another pull. The sequence number comes from the earlier cached copy, because the
        // conflict was kept with 0.
        RemoteItem copy{id,
                        entry->kind,
                        theirs.rev,
                        before ? before->seq : 0,
                        theirs.ciphertext,
                        theirs.deleted,
                        theirs.deviceId,
                        std::nullopt};
        putCache(copy);
        auto storing = m_store.putCached(accountId, copy);
        co_await storing;
        if (!run.alive())
            co_return;
        auto refreshing = refreshLive(id);
        co_await refreshing;
        if (!run.alive())
            co_return;
    }
    Q_EMIT changed();
}

QCoro::Task<std::vector<RevisionView>> ItemSync::history(QString id)
{
    const RunToken run = m_life.token();
    if (!m_account)
        throw StateError(notOpenText());
    std::vector<RevisionView> views;
    const auto found = m_live.constFind(id);
    if (found == m_live.constEnd())
        co_return views;
    // Copied out before the request: the live map can change during the wait, and the iterator
    // must not be used after that.
    const ItemKind kind = found->kind;
    const QString accountId = m_account->id;
    const SecretBytes key = m_vaultKey.copy();
    const QString deviceId = m_deviceId;
    auto asking = m_items.revisions(id);
    const std::vector<ItemRevision> revisions = co_await asking;
    if (!run.alive())
        co_return views;
    views.reserve(revisions.size());
    for (const ItemRevision &revision : revisions) {
        // Each revision is opened under its own number. One that does not open stays in the list
        // without data, and restore then does nothing for it.
        auto opening = openObject(key, accountId, revision.ciphertext, kind, id, revision.rev);
        std::optional<Json> data = co_await opening;
        if (!run.alive())
            co_return views;
        views.push_back(RevisionView{revision.rev, std::move(data), revision.deleted, revision.lostConflict,
                                     revision.deviceId && *revision.deviceId == deviceId, revision.createdAt});
    }
    co_return views;
}

QCoro::Task<> ItemSync::restore(QString id, RevisionView revision)
{
    const auto found = m_live.constFind(id);
    if (found == m_live.constEnd() || !revision.data)
        co_return;
    // A new revision on top: even a deletion's data comes back as a current item.
    auto saving = save(found->kind, id, *revision.data, false);
    co_await saving;
}

// --- live items -----------------------------------------------------------------------------------

QCoro::Task<bool> ItemSync::refreshLive(QString id, bool announce, std::optional<SealedNow> sealedNow)
{
    const RunToken run = m_life.token();
    if (!m_account)
        co_return false;
    // These pointers serve as snapshots. putCache and putOutbox put a new object in place instead
    // of changing the old one, so comparing pointers after the waits shows whether either copy was
    // replaced.
    const CachedPtr cached = m_cache.value(id);
    const PendingPtr entry = m_outbox.value(id);
    if (!cached && !entry) {
        const bool dropped = dropLive(id);
        if (dropped && announce)
            this->announce({id});
        co_return dropped;
    }
    const QString accountId = m_account->id;
    const SecretBytes key = m_vaultKey.copy();
    LiveItem live;
    live.id = id;
    // The waiting change wins over the cached copy for kind, deletion and data, so a person sees
    // what was saved here before the service has it.
    live.kind = entry ? entry->kind : cached->kind;
    live.deleted = entry ? entry->deleted : cached->deleted;
    live.pending = bool(entry);
    if (!entry) {
        auto opening = openObject(key, accountId, cached->ciphertext, cached->kind, id, cached->rev);
        live.data = co_await opening;
    } else {
        std::optional<Json> local;
        // The plaintext in hand is used only if it belongs to the very text now in the outbox;
        // otherwise the sealed text is opened as usual.
        if (sealedNow && sealedNow->ciphertext == entry->ciphertext) {
            local = std::move(sealedNow->data);
        } else {
            auto opening = openObject(key, accountId, entry->ciphertext, entry->kind, id, entry->baseRev + 1);
            local = co_await opening;
            if (!run.alive())
                co_return false;
        }
        if (entry->conflict) {
            const RemoteItem &theirs = *entry->conflict;
            auto openingTheirs = openObject(key, accountId, theirs.ciphertext, theirs.kind, id, theirs.rev);
            std::optional<Json> remote = co_await openingTheirs;
            // Holds both sides for the choice; a side that did not open has no data. The local
            // data is copied here, as it is moved into the live item just below.
            live.conflict = ItemConflict{id, live.kind, local, entry->deleted, std::move(remote), theirs.deleted};
        }
        live.data = std::move(local);
    }
    if (!run.alive())
        co_return false;
    // A change that replaced either copy meanwhile has queued its own refresh: a slow opening must
    // not overwrite it with an older state.
    if (m_cache.value(id) != cached || m_outbox.value(id) != entry || !m_account || m_account->id != accountId)
        co_return false;
    const auto before = m_live.constFind(id);
    if (before == m_live.constEnd()) {
        // A new item goes to the end of the order. A refreshed one keeps its place, so lists do
        // not jump when an item is edited.
        m_liveOrder.push_back(id);
        m_liveRank.insert(id, m_nextRank++);
    } else if (before->kind != live.kind) {
        // An item that changes its kind concerns two lists: the one it leaves has to be rebuilt as
        // well as the one it joins.
        touchKind(before->kind);
    }
    touchKind(live.kind);
    m_live.insert(id, std::move(live));
    if (announce)
        this->announce({id});
    co_return true;
}

QCoro::Task<> ItemSync::refreshMany(QStringList ids, bool announce)
{
    // Opening is done on this thread; slices this long leave the window answering. The clock is
    // read every `perCheck` items, so even a slow machine announces a page in few pieces.
    constexpr qint64 sliceMs = 20;
    constexpr qsizetype perCheck = 64;
    const RunToken run = m_life.token();
    QStringList moved;
    QElapsedTimer clock;
    clock.start();
    qsizetype done = 0;
    for (const QString &id : std::as_const(ids)) {
        // The clock is read at the 64th item, the 128th and so on. If 20 ms have passed by then,
        // the finished part is announced and a sleep of zero lets the event loop run before the
        // next slice.
        if (++done % perCheck == 0 && clock.elapsed() >= sliceMs) {
            if (announce)
                this->announce(std::exchange(moved, {}));
            auto pausing = QCoro::sleepFor(std::chrono::milliseconds(0));
            co_await pausing;
            // Other code ran during the pause. After a start or stop the remaining ids belong to
            // an earlier run and are given up.
            if (!current(run, this))
                co_return;
            clock.restart();
        }
        auto refreshing = refreshLive(id, false);
        const bool changedNow = co_await refreshing;
        if (!run.alive())
            co_return;
        if (changedNow)
            moved.push_back(id);
    }
    if (announce && current(run, this))
        this->announce(moved);
}

void ItemSync::announce(const QStringList &ids)
{
    if (ids.isEmpty())
        return;
    // Single items are announced first, then the batch, then the general change. An item dropped
    // from the live map gets no itemChanged, but its id is still in itemsChanged.
    for (const QString &id : ids) {
        const auto found = m_live.constFind(id);
        if (found != m_live.constEnd())
            Q_EMIT itemChanged(*found);
    }
    Q_EMIT itemsChanged(ids);
    Q_EMIT changed();
}


QCoro::Task<std::optional<QByteArray>> ItemSync::openBytes(const SecretBytes &key, QString accountId,
                                                           QString ciphertext, ItemKind kind, QString id,
                                                           std::int64_t rev)
{
    if (key.isEmpty())
        co_return std::nullopt;
    // Account, kind, id and revision go in as additional data, so a text opens only under the same
    // four it was sealed with. Callers must therefore pass the revision the text was sealed for,
    // not the newest one.
    auto opening = m_cipher.open(key, ciphertext, itemAad(accountId, wireName(kind), id, rev));
    std::optional<QByteArray> plain = co_await opening;
    co_return plain;
}

QCoro::Task<std::optional<Json>> ItemSync::openObject(const SecretBytes &key, QString accountId, QString ciphertext,
                                                      ItemKind kind, QString id, std::int64_t rev)
{
    std::optional<Json> none;
    std::optional<QByteArray> plain;
    try {
        auto opening = openBytes(key, accountId, ciphertext, kind, id, rev);
        plain = co_await opening;
    } catch (const CipherError &) {
        // A text that fails to open costs only its own item, which then has no data; the refresh
        // of the others goes on. Errors of another type still reach the caller.
        co_return none;
    }
    if (!plain)
        co_return none;
    try {
        Json value = parseJson(*plain);
        if (!value.is_object())
            co_return none;
        co_return value;
    } catch (...) {
        co_return none; // not UTF-8 JSON
    }
}

QCoro::Task<QString> ItemSync::sealBytes(const SecretBytes &key, QString accountId, QByteArray plain, ItemKind kind,
                                         QString id, std::int64_t rev)
{
    auto sealing = m_cipher.seal(key, plain, itemAad(accountId, wireName(kind), id, rev));
    QString sealed = co_await sealing;
    co_return sealed;
}

void ItemSync::putCache(RemoteItem item)
{
    // Copied first, because the item is moved away within the call that needs its id as the key.
    const QString id = item.id;
    m_cache.insert(id, std::make_shared<const RemoteItem>(std::move(item)));
}

void ItemSync::putOutbox(PendingChange change)
{
    const QString id = change.id;
    m_outbox.insert(id, std::make_shared<const PendingChange>(std::move(change)));
}

bool ItemSync::dropLive(const QString &id)
{
    const auto found = m_live.find(id);
    if (found == m_live.end())
        return false;
    // Comes before the erase, which makes the iterator unusable.
    touchKind(found->kind);
    m_live.erase(found);
    m_liveRank.remove(id);
    m_liveOrder.erase(std::remove(m_liveOrder.begin(), m_liveOrder.end(), id), m_liveOrder.end());
    return true;
}

std::vector<LiveItem> ItemSync::ofKind(ItemKind kind) const
{
    std::vector<LiveItem> out;
    for (const QString &id : m_liveOrder) {
        const auto found = m_live.constFind(id);
        // Deleted items stay in the live map, where item and peek still find them, but the lists
        // by kind leave them out.
        if (found != m_live.constEnd() && found->kind == kind && !found->deleted)
            out.push_back(*found);
    }
    return out;
}

std::optional<LiveItem> ItemSync::item(const QString &id) const
{
    const auto found = m_live.constFind(id);
    if (found == m_live.constEnd())
        return std::nullopt;
    return *found;
}

const LiveItem *ItemSync::peek(const QString &id) const
{
    const auto found = m_live.constFind(id);
    // Points into the live map and holds only until that map next changes; item gives a copy for
    // longer use.
    return found == m_live.constEnd() ? nullptr : &*found;
}

std::vector<ItemConflict> ItemSync::conflicts() const
{
    std::vector<ItemConflict> out;
    for (const QString &id : m_liveOrder) {
        const auto found = m_live.constFind(id);
        if (found != m_live.constEnd() && found->conflict)
            out.push_back(*found->conflict);
    }
    return out;
}

QMetaObject::Connection followKind(ItemSync &sync, ItemKind kind, QObject *receiver, std::function<void()> rebuild)
{
    // Starts from the current count, so rebuild is not called for what is already there and the
    // receiver has to do its first build itself. The count is shared so that the lambda can update
    // it between calls.
    auto seen = std::make_shared<std::uint64_t>(sync.kindRevision(kind));
    return QObject::connect(&sync, &ItemSync::changed, receiver,
                            [&sync, kind, seen, rebuild = std::move(rebuild)] {
                                // The changed signal is also sent for busy and status changes;
                                // comparing the count keeps those from causing a rebuild.
                                const std::uint64_t now = sync.kindRevision(kind);
                                if (now == *seen)
                                    return;
                                *seen = now;
                                rebuild();
                            });
}

// --- status ---------------------------------------------------------------------------------------

void ItemSync::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT changed();
}

void ItemSync::setStatus(SyncStatus status)
{
    if (m_status == status)
        return;
    m_status = status;
    Q_EMIT changed();
}

void ItemSync::onLoopConnected()
{
    // Runs on every connect, not just the first, since changes made elsewhere while the connection
    // was down may have brought no signal.
    detach(syncNow(), lcSync());
    if (onConnected)
        onConnected();
}

void ItemSync::route(const SyncSignal &signal)
{
    if (const auto *items = std::get_if<ItemSignal>(&signal)) {
        const std::int64_t seq = items->seq;
        // The signal brings only a number, so the items themselves still have to be pulled. The
        // comparison with m_lastSeq is left to the step, because pulls queued earlier may have
        // caught up by then.
        queue([this, seq] { return pullIfBehind(seq); }, QStringLiteral("항목 가져오기 실패: "));
    } else if (const auto *logs = std::get_if<LogSignal>(&signal)) {
        if (onLogs)
            onLogs(logs->seq);
    } else if (const auto *output = std::get_if<OutputSignal>(&signal)) {
        if (onOutput)
            onOutput(output->session);
    } else if (std::holds_alternative<VaultSignal>(signal)) {
        if (onVault)
            onVault();
    } else if (std::holds_alternative<VaultResetSignal>(signal)) {
        if (onVaultReset)
            onVaultReset();
    }
}

void ItemSync::onLoopStatus(SignalLoop::Status status)
{
    // The loop can still report while it is being stopped; by then the account is reset, and stop
    // sets the status itself.
    if (!m_account)
        return;
    switch (status) {
    case SignalLoop::Status::connecting:
        // Once offline, the status stays so while the loop tries again, and changes when a
        // connection stands. Otherwise it would flicker between the two at each attempt.
        if (m_status != SyncStatus::offline)
            setStatus(SyncStatus::connecting);
        break;
    case SignalLoop::Status::connected:
        setStatus(SyncStatus::connected);
        break;
    case SignalLoop::Status::offline:
        setStatus(SyncStatus::offline);
        break;
    case SignalLoop::Status::idle:
        break;
    }
}

} // namespace vt
