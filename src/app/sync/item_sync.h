#pragma once

#include "data/remote/signal_loop.h"
#include "domain/async/lifetime.h"
#include "domain/async/upload_retry.h"
#include "domain/models/account.h"
#include "domain/models/instant.h"
#include "domain/models/item_kind.h"
#include "domain/models/json.h"
#include "domain/models/remote_item.h"
#include "domain/models/secret_bytes.h"
#include "domain/ports/clock.h"
#include "domain/ports/item_store.h"
#include "domain/ports/term_items_api.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vt {

class SerialChain;
class TermEventStream;
class VaultCipher;
template<typename T>
class Completer;

// An operation that needs a state the object is not in (saving while the vault is closed).
class StateError : public std::runtime_error
{
public:
    explicit StateError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// Both sides of a change the service refused because another machine changed the item first.
struct ItemConflict {
    QString id;
    ItemKind kind = ItemKind::host;
    std::optional<Json> local; // this machine's change, opened; none when it does not open
    bool localDeleted = false;
    std::optional<Json> remote; // the service's copy, opened
    bool remoteDeleted = false;
    friend bool operator==(const ItemConflict &, const ItemConflict &) = default;
};

// The opened current state of one item: the local change when there is one, else the server copy.
struct LiveItem {
    QString id;
    ItemKind kind = ItemKind::host;
    bool deleted = false;
    std::optional<Json> data; // a JSON object; none when the sealed value does not open
    bool pending = false;
    std::optional<ItemConflict> conflict;
    friend bool operator==(const LiveItem &, const LiveItem &) = default;
};

// One stored revision of an item, opened for the history.
struct RevisionView {
    std::int64_t rev = 0;
    std::optional<Json> data;
    bool deleted = false;
    bool lostConflict = false;
    bool fromThisMachine = false;
    std::optional<Instant> createdAt;
    friend bool operator==(const RevisionView &, const RevisionView &) = default;
};

enum class SyncStatus { stopped, connecting, connected, offline };

// The one reader and writer of synchronised items on this machine. Keeps the last known server
// copies (cache), the changes the service has not accepted yet (outbox) and the opened state of
// every item (live), persists the first two per account through the item store, pushes the outbox
// in batches with retries, pulls what other machines changed and holds the event stream open
// through its signal loop. Works for one account and vault between `start` and `stop`. Every step
// that touches the maps runs on one work chain, so a pull never runs beside a push or a save.
// UI thread.
class ItemSync : public QObject
{
    Q_OBJECT
public:
    static constexpr int batchSize = 100;

    ItemSync(TermItemsApi &items, TermEventStream &events, ItemStore &store, VaultCipher &cipher, Clock &clock,
             QObject *parent = nullptr);
    ~ItemSync() override;

    QCoro::Task<> start(Account account, SecretBytes vaultKey, QString deviceId, QString vaultId);
    // With `forget` the account's stored items, outbox and position go too (unpushed changes are lost).
    QCoro::Task<> stop(bool forget = false);

    // Records a local change; throws StateError "보관함이 열리지 않았다" at once while stopped. Completes
    // once the change is sealed, stored and live; the push follows on its own.
    QCoro::Task<> save(ItemKind kind, QString id, Json data, bool deleted = false);
    QCoro::Task<> flush();
    QCoro::Task<> syncNow();
    QCoro::Task<> resolve(QString id, bool keepLocal);
    QCoro::Task<std::vector<RevisionView>> history(QString id);
    QCoro::Task<> restore(QString id, RevisionView revision);

    // Live items of the kind that are not deleted, in the order their ids first became live.
    std::vector<LiveItem> ofKind(ItemKind kind) const;
    std::optional<LiveItem> item(const QString &id) const;
    // The live item without a copy; valid until the item sync next changes. Null when not live.
    const LiveItem *peek(const QString &id) const;
    // Where the id first became live, for ties in the keepers' orders; 0 when not live.
    std::uint64_t liveRank(const QString &id) const { return m_liveRank.value(id); }
    // Raised whenever the live items are replaced whole (start, stop): a keeper reads them anew.
    // Between two raises every change of a live item is announced through `itemsChanged`.
    std::uint64_t liveEpoch() const { return m_epoch; }
    // Raised by every change of a live item of the kind and with every new epoch: a keeper whose
    // kind did not change skips its rebuild.
    std::uint64_t kindRevision(ItemKind kind) const { return m_epoch + m_kindRevisions[std::size_t(kind)]; }
    std::vector<ItemConflict> conflicts() const;
    int pendingCount() const { return int(m_outbox.size()); }
    SyncStatus status() const { return m_status; }
    bool busy() const { return m_busy; }
    // The last push of the outbox failed (its changes wait for the retry). Cleared by the next push
    // that gets through, by a flush that finds nothing to push, and by `stop`.
    bool pushFailed() const { return m_pushFailed; }
    std::optional<Instant> syncedAt() const { return m_syncedAt; }
    const std::optional<Account> &account() const { return m_account; }
    bool isStarted() const { return m_account.has_value(); }
    std::int64_t lastSeq() const { return m_lastSeq; }
    // True after the first pull of the current start that ended without failure; false when a
    // newer start (or the end of the process) came first.
    QCoro::Task<bool> firstPull();

    // Set once by the sync follower.
    std::function<void()> onVault;
    std::function<void(std::int64_t)> onLogs;
    std::function<void(const QString &)> onOutput;
    std::function<void()> onConnected;
    std::function<void()> onVaultReset;

Q_SIGNALS:
    void changed();
    // Every announced live item, one at a time.
    void itemChanged(const vt::LiveItem &item);
    // The live items of these ids changed or left, announced together: one pulled page, one save,
    // one pushed batch. Comes after their `itemChanged` and before the `changed` that ends them.
    void itemsChanged(const QStringList &ids);

private:
    using CachedPtr = std::shared_ptr<const RemoteItem>;
    using PendingPtr = std::shared_ptr<const PendingChange>;

    QCoro::Task<> onChain(std::function<QCoro::Task<>()> step);
    void queue(std::function<QCoro::Task<>()> step, const QString &prefix);

    QCoro::Task<> saveNow(QString accountId, SecretBytes key, ItemKind kind, QString id, Json data, bool deleted);
    QCoro::Task<> flushNow();
    QCoro::Task<> pullNow();
    QCoro::Task<> pullIfBehind(std::int64_t seq);
    QCoro::Task<> resolveNow(QString id, bool keepLocal);
    // Without `announce` the caller announces the id with others (true: the live item changed).
    QCoro::Task<bool> applyPushResult(const PushResult &result, PendingChange sent, bool announce = true);
    QCoro::Task<> rebase(PendingPtr entry, std::int64_t rev);
    // What this machine has just sealed as an outbox entry, with the JSON object it sealed.
    struct SealedNow {
        QString ciphertext;
        Json data;
    };
    // With `sealedNow` matching the outbox entry, its data is taken as it is instead of opened.
    // True when the live item was stored or left.
    QCoro::Task<bool> refreshLive(QString id, bool announce = true, std::optional<SealedNow> sealedNow = std::nullopt);
    // The ids refreshed in turn, announced together; the work is cut into slices with a return to
    // the event loop between them, each slice's changes announced before it returns.
    QCoro::Task<> refreshMany(QStringList ids, bool announce = true);
    void announce(const QStringList &ids);
    // The live items were emptied or loaded whole.
    void newEpoch() { ++m_epoch; }
    void touchKind(ItemKind kind) { ++m_kindRevisions[std::size_t(kind)]; }
    // The key is the caller's, kept alive until the task completes.
    QCoro::Task<std::optional<QByteArray>> openBytes(const SecretBytes &key, QString accountId, QString ciphertext,
                                                     ItemKind kind, QString id, std::int64_t rev);
    // None when the key is missing, the value does not open or is not a UTF-8 JSON object.
    QCoro::Task<std::optional<Json>> openObject(const SecretBytes &key, QString accountId, QString ciphertext,
                                                ItemKind kind, QString id, std::int64_t rev);
    QCoro::Task<QString> sealBytes(const SecretBytes &key, QString accountId, QByteArray plain, ItemKind kind,
                                   QString id, std::int64_t rev);
    QCoro::Task<> setLastSeq(std::int64_t seq);
    QCoro::Task<> storeState();

    void putCache(RemoteItem item);
    void putOutbox(PendingChange change);
    bool dropLive(const QString &id);
    void scheduleRetry();
    void setBusy(bool busy);
    void setStatus(SyncStatus status);
    void onLoopStatus(SignalLoop::Status status);
    void onLoopConnected();
    // Items signals pull; the others go to the follower's hooks.
    void route(const SyncSignal &signal);
    Instant nextCreatedAt();
    // The run is still this start's, and the sync is started.
    // Static, so that a coroutine resumed after this object's end checks its token before it
    // touches the object at all.
    static bool current(const RunToken &run, const ItemSync *self) { return run && self->m_account; }

    TermItemsApi &m_items;
    ItemStore &m_store;
    VaultCipher &m_cipher;
    Clock &m_clock;
    SignalLoop m_loop;

    std::optional<Account> m_account;
    SecretBytes m_vaultKey;
    QString m_vaultId;
    QString m_deviceId;
    Lifetime m_life; // every start and stop begins a new run
    QHash<QString, CachedPtr> m_cache;
    QHash<QString, PendingPtr> m_outbox;
    QHash<QString, LiveItem> m_live;
    std::vector<QString> m_liveOrder;
    QHash<QString, std::uint64_t> m_liveRank;
    std::uint64_t m_nextRank = 1;
    std::uint64_t m_epoch = 0;
    std::array<std::uint64_t, allItemKinds.size()> m_kindRevisions{};
    std::int64_t m_lastSeq = 0;
    std::optional<Instant> m_syncedAt;
    Instant m_lastCreatedAt;
    SyncStatus m_status = SyncStatus::stopped;
    bool m_busy = false;
    bool m_pushFailed = false;
    UploadRetry m_retry;
    std::shared_ptr<SerialChain> m_chain;
    std::shared_ptr<Completer<void>> m_firstPull;
};

// Runs `rebuild` after each notification of the item sync that changed a live item of the kind
// (or replaced the live items whole); any other notification costs one comparison.
QMetaObject::Connection followKind(ItemSync &sync, ItemKind kind, QObject *receiver, std::function<void()> rebuild);

} // namespace vt

Q_DECLARE_METATYPE(vt::LiveItem)
