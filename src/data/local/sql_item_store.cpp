/*
 * Translates between the sync's domain values and rows of three account-scoped tables: cached
 * items, outgoing changes and the sync position. Writes fill a companion record and upsert it;
 * reads turn each row back, dropping those whose kind is unknown here. A change's conflicting
 * remote item travels as JSON text inside the pending row, written by encodeConflict and read by
 * decodeConflict. Nothing is kept in memory between calls, so each read reflects the tables as
 * they stand.
 */
#include "data/local/sql_item_store.h"

#include "data/local/local_database.h"
#include "domain/models/json.h"

#include <QLoggingCategory>

namespace vt {

Q_LOGGING_CATEGORY(lcItemStore, "vt.data.items")

namespace {

// A JSON number as an integer, any fraction dropped.
std::int64_t truncatedNumber(const Json &obj, std::string_view key)
{
    // A missing key, a JSON null and a value of another type all end in the same JsonReadError, so
    // callers that allow absence must test for it first, as decodeConflict does for "seq".
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_number())
        throw JsonReadError(
            QStringLiteral("\"%1\" must be a number").arg(QLatin1String(key.data(), qsizetype(key.size()))));
    // The truncated mode accepts reals: 7.9 is read as 7 rather than refused.
    return json::toInt64(*it, key, json::Reals::truncated);
}

std::optional<Instant> instantOf(const std::optional<StoredTime> &stored)
{
    if (!stored)
        return std::nullopt;
    return stored->instant();
}

std::optional<StoredTime> storedOf(const std::optional<Instant> &instant)
{
    if (!instant)
        return std::nullopt;
    return StoredTime::utc(*instant);
}

// Takes the item by value so that its strings can be moved into the record; a caller that still
// needs the item must pass a copy.
ItemsCacheCompanion cacheRecordOf(const QString &accountId, RemoteItem item)
{
    ItemsCacheCompanion record;
    record.accountId = accountId;
    record.id = std::move(item.id);
    record.kind = wireName(item.kind);
    record.rev = item.rev;
    record.seq = item.seq;
    record.ciphertext = std::move(item.ciphertext);
    record.deleted = item.deleted;
    record.deviceId = std::move(item.deviceId);
    record.updatedAt = storedOf(item.updatedAt);
    return record;
}

} // namespace

// The id, kind and updatedAt of the conflict are not written. The first two are handed back to
// decodeConflict from the pending row, while updatedAt is lost on the round trip.
QString SqlItemStore::encodeConflict(const RemoteItem &conflict)
{
    Json obj = Json::object();
    obj["rev"] = conflict.rev;
    obj["seq"] = conflict.seq;
    obj["ciphertext"] = toStd(conflict.ciphertext);
    obj["deleted"] = conflict.deleted;
    // An absent device is written as an explicit null, so the key is present in every stored
    // conflict.
    obj["device_id"] = conflict.deviceId ? Json(toStd(*conflict.deviceId)) : Json(nullptr);
    return dumpJsonText(obj);
}

// Only "rev" and "ciphertext" are mandatory. The other fields have fallbacks, so a text such as
// {"rev":3,"ciphertext":"x"} decodes to rev 3, seq 0 and not deleted.
RemoteItem SqlItemStore::decodeConflict(const QString &text, const QString &id, ItemKind kind)
{
    const Json value = parseJson(text);
    json::requireObject(value, "conflict");
    RemoteItem item;
    item.id = id;
    item.kind = kind;
    item.rev = truncatedNumber(value, "rev");
    const auto seq = value.find("seq");
    // Missing or null counts as 0, but a present value of another type, such as "5" in quotes,
    // still throws through truncatedNumber.
    item.seq = seq == value.end() || seq->is_null() ? 0 : truncatedNumber(value, "seq");
    item.ciphertext = json::requireString(value, "ciphertext");
    const auto deleted = value.find("deleted");
    // Anything but a JSON true reads as not deleted, including 1 and "true"; the is_boolean test
    // must come before get<bool>, which throws on other types.
    item.deleted = deleted != value.end() && deleted->is_boolean() && deleted->get<bool>();
    item.deviceId = json::optString(value, "device_id");
    return item;
}

QCoro::Task<StoredSyncState> SqlItemStore::state(QString accountId)
{
    auto reading = m_db.syncStates.selectOne(SyncStates::accountId.eq(accountId));
    const std::optional<SyncStateRow> row = co_await reading;
    // An account without a row gets the default-constructed state, so a first sync is not an
    // error.
    StoredSyncState state;
    if (row) {
        state.lastSeq = row->itemsSeq;
        state.syncedAt = instantOf(row->syncedAt);
        state.vaultId = row->vaultId;
    }
    co_return state;
}

QCoro::Task<std::vector<RemoteItem>> SqlItemStore::cached(QString accountId)
{
    // No order is asked for, and rows marked deleted are returned along with the rest; callers
    // have to filter and sort for themselves.
    auto reading = m_db.itemsCache.select(ItemsCache::accountId.eq(accountId));
    const std::vector<CachedItemRow> rows = co_await reading;
    std::vector<RemoteItem> items;
    items.reserve(rows.size());
    for (const CachedItemRow &row : rows) {
        const std::optional<ItemKind> kind = itemKindFromWire(row.kind);
        if (!kind)
            continue; // a kind of a newer build: kept in the table, not shown
        items.push_back(RemoteItem{row.id, *kind, row.rev, row.seq, row.ciphertext, row.deleted, row.deviceId,
                                   instantOf(row.updatedAt)});
    }
    co_return items;
}

QCoro::Task<std::vector<PendingChange>> SqlItemStore::pending(QString accountId)
{
    // Oldest change first, by createdAt, so the outbox can be worked through in the order the
    // changes were made.
    auto reading = m_db.pendingItems.select(PendingItems::accountId.eq(accountId), {PendingItems::createdAt.asc()});
    const std::vector<PendingItemRow> rows = co_await reading;
    std::vector<PendingChange> changes;
    changes.reserve(rows.size());
    for (const PendingItemRow &row : rows) {
        const std::optional<ItemKind> kind = itemKindFromWire(row.kind);
        // Skipped without a log line; the row stays in the table until removePending or clear
        // deletes it.
        if (!kind)
            continue;
        PendingChange change{row.id,      *kind, row.baseRev, row.ciphertext, row.deleted, row.createdAt.instant(),
                             std::nullopt};
        if (row.conflict) {
            try {
                // The id and kind come from the row itself, as the stored text holds neither. Only
                // JsonReadError is absorbed here; any other exception ends the whole read.
                change.conflict = decodeConflict(*row.conflict, row.id, *kind);
            } catch (const JsonReadError &e) {
                // One damaged row must not hide the whole outbox; its change waits without a conflict.
                qCWarning(lcItemStore).noquote()
                    << QStringLiteral("항목 충돌 기록 읽기 못 함: ") + row.id + QStringLiteral(" — ") + e.message();
            }
        }
        changes.push_back(std::move(change));
    }
    co_return changes;
}

// Not a coroutine: the record is built during the call and the table's own task is returned, so
// there is no extra coroutine frame.
QCoro::Task<> SqlItemStore::putCached(QString accountId, RemoteItem item)
{
    return m_db.itemsCache.upsert(cacheRecordOf(accountId, std::move(item)));
}

QCoro::Task<> SqlItemStore::putCachedMany(QString accountId, std::vector<RemoteItem> items)
{
    std::vector<ItemsCacheCompanion> records;
    records.reserve(items.size());
    // Moves the strings out of each item, which is fine because the vector is this coroutine's own
    // parameter and is not read again.
    for (RemoteItem &item : items)
        records.push_back(cacheRecordOf(accountId, std::move(item)));
    auto storing = m_db.itemsCache.upsertAll(std::move(records));
    co_await storing;
}

QCoro::Task<> SqlItemStore::putPending(QString accountId, PendingChange change)
{
    PendingItemsCompanion record;
    record.accountId = accountId;
    record.id = change.id;
    record.kind = wireName(change.kind);
    record.baseRev = change.baseRev;
    record.ciphertext = change.ciphertext;
    record.deleted = change.deleted;
    record.createdAt = StoredTime::utc(change.createdAt);
    // This function has no co_await and so is a plain function: an exception from encodeConflict
    // would leave the call itself. Handing it to dbjob::failed delivers it through the returned
    // task, where the caller awaits the other failures.
    try {
        record.conflict = change.conflict ? std::optional<QString>(encodeConflict(*change.conflict)) : std::nullopt;
    } catch (...) {
        return dbjob::failed(std::current_exception());
    }
    return m_db.pendingItems.upsert(std::move(record));
}

QCoro::Task<> SqlItemStore::removePending(QString accountId, QString id)
{
    // Both conditions are needed, since the id alone could also match a row of another account.
    auto deleting = m_db.pendingItems.deleteWhere(PendingItems::accountId.eq(accountId) && PendingItems::id.eq(id));
    co_await deleting;
}

// Overwrites without comparing: a lastSeq lower than the stored one replaces it, so keeping the
// position from moving backwards is up to the caller.
QCoro::Task<> SqlItemStore::putState(QString accountId, std::int64_t lastSeq, std::optional<Instant> syncedAt,
                                     QString vaultId)
{
    SyncStatesCompanion record;
    record.accountId = accountId;
    record.vaultId = vaultId;
    record.itemsSeq = lastSeq;
    record.syncedAt = storedOf(syncedAt);
    auto writing = m_db.syncStates.upsert(std::move(record));
    co_await writing;
}

QCoro::Task<> SqlItemStore::clear(QString accountId)
{
    // The three deletes share one transaction because the tables depend on each other: a lastSeq
    // left beside an emptied cache would claim items that are no longer there. The account id is
    // captured by value, as the work runs on the database's thread.
    std::function<void(SqlSession &)> work = [accountId](SqlSession &s) {
        s.deleteWhere<ItemsCache>(ItemsCache::accountId.eq(accountId));
        s.deleteWhere<PendingItems>(PendingItems::accountId.eq(accountId));
        s.deleteWhere<SyncStates>(SyncStates::accountId.eq(accountId));
    };
    auto running = m_db.transaction(std::move(work));
    co_await running;
}

} // namespace vt
