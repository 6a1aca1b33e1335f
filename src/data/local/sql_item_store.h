#pragma once

#include "domain/ports/item_store.h"

namespace vt {

class LocalDatabase;

// The item store over the tables "items_cache", "pending_items" and "sync_states". Holds the
// database and nothing else; built by the composition root and used by the item sync only, on the
// UI thread. Each operation is one awaited statement, `clear` and `putCachedMany` one transaction.
class SqlItemStore final : public ItemStore
{
public:
    explicit SqlItemStore(LocalDatabase &db)
        : m_db(db)
    {
    }

    QCoro::Task<StoredSyncState> state(QString accountId) override;
    QCoro::Task<std::vector<RemoteItem>> cached(QString accountId) override;
    // A damaged conflict text costs only that row its conflict (logged), never the whole read.
    QCoro::Task<std::vector<PendingChange>> pending(QString accountId) override;
    QCoro::Task<> putCached(QString accountId, RemoteItem item) override;
    QCoro::Task<> putCachedMany(QString accountId, std::vector<RemoteItem> items) override;
    QCoro::Task<> putPending(QString accountId, PendingChange change) override;
    QCoro::Task<> removePending(QString accountId, QString id) override;
    QCoro::Task<> putState(QString accountId, std::int64_t lastSeq, std::optional<Instant> syncedAt,
                           QString vaultId) override;
    QCoro::Task<> clear(QString accountId) override;

    // The stored form of a conflict: compact {"rev","seq","ciphertext","deleted","device_id"}.
    static QString encodeConflict(const RemoteItem &conflict);
    // The conflict of a row of that id and kind; a JsonReadError when the text is not such an object.
    static RemoteItem decodeConflict(const QString &text, const QString &id, ItemKind kind);

private:
    LocalDatabase &m_db;
};

} // namespace vt
