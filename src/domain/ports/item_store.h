#pragma once

#include "domain/models/instant.h"
#include "domain/models/item_kind.h"
#include "domain/models/remote_item.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace vt {

// One local change waiting for upload, with the server's refusing copy after a conflict. The item
// sync decides every field; the store keeps them unchanged.
struct PendingChange {
    QString id;
    ItemKind kind = ItemKind::host;
    std::int64_t baseRev = 0;
    QString ciphertext;
    bool deleted = false;
    Instant createdAt;
    std::optional<RemoteItem> conflict;

    PendingChange withConflict(std::optional<RemoteItem> c) const
    {
        PendingChange copy = *this;
        copy.conflict = std::move(c);
        return copy;
    }

    friend bool operator==(const PendingChange &, const PendingChange &) = default;
};

// The stored sync position of an account: (0, none, "") when it never synchronised.
struct StoredSyncState {
    std::int64_t lastSeq = 0;
    std::optional<Instant> syncedAt;
    QString vaultId;

    friend bool operator==(const StoredSyncState &, const StoredSyncState &) = default;
};

// Where the item sync keeps, per account, the cache of server copies, the outbox and the sync
// position across restarts. Every operation takes the account id first and touches only that
// account's rows. Its one caller is the item sync, on the UI thread.
class ItemStore
{
public:
    virtual ~ItemStore() = default;
    virtual QCoro::Task<StoredSyncState> state(QString accountId) = 0;
    // Rows of a kind this build does not know are skipped (and stay stored).
    virtual QCoro::Task<std::vector<RemoteItem>> cached(QString accountId) = 0;
    // Oldest first.
    virtual QCoro::Task<std::vector<PendingChange>> pending(QString accountId) = 0;
    virtual QCoro::Task<> putCached(QString accountId, RemoteItem item) = 0;
    // Several cached copies in one unit of work: all are stored, or none.
    virtual QCoro::Task<> putCachedMany(QString accountId, std::vector<RemoteItem> items) = 0;
    virtual QCoro::Task<> putPending(QString accountId, PendingChange change) = 0;
    virtual QCoro::Task<> removePending(QString accountId, QString id) = 0;
    virtual QCoro::Task<> putState(QString accountId, std::int64_t lastSeq, std::optional<Instant> syncedAt,
                                   QString vaultId) = 0;
    // Cache, outbox and sync position of the account, all or nothing.
    virtual QCoro::Task<> clear(QString accountId) = 0;
};

} // namespace vt
