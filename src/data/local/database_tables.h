/*
 * Describes the local database as compile-time types that other code can use as template
 * arguments. A table struct names its Row and Record types and joins them in `fields`, where each
 * sqlField ties a column name to the members that carry its value. Rows and records are plain
 * values that compare member by member and turn into text through toString. The column names
 * appear again in `primaryKey` and in the Column constants, so a rename has to reach all three
 * places. AllTables at the end gathers the table structs, and a new table must be added to it.
 */
#pragma once
// The twelve tables of the local database: for each, its row type (fields in column order, optional
// exactly where the column is NULL), its insert record (every field absent or present), and its
// table class (name, columns, primary key, the schema version that introduced it, and column
// constants for filters and orders).

#include "data/local/sql_table.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <tuple>

namespace vt {

// ---- "open_tabs": One row per saved terminal tab. `position` is an INTEGER single-column key, so it is the row id.

struct OpenTabRow {
    // A literal kept by hand: renaming the struct does not change it.
    static constexpr const char *typeName = "OpenTabRow";
    // The initial value matters because a plain integer in a default-made row would otherwise be
    // indeterminate. The same holds for the integer and boolean members of the other rows.
    std::int64_t position = 0;
    QString layout;

    QString toString() const;
    // The compiler compares all members in declaration order, so a member added later joins the
    // comparison without a change here, provided its type has ==.
    friend bool operator==(const OpenTabRow &, const OpenTabRow &) = default;
};

// `position` may be left absent, since SQLite picks the value of an INTEGER PRIMARY KEY that an
// insert leaves out: 1 in an empty table, 8 when the largest key is 7. The 0 that OpenTabRow
// starts with is therefore not what such an insert stores.
struct OpenTabsCompanion {
    static constexpr const char *typeName = "OpenTabsCompanion";
    FieldValue<std::int64_t> position;
    FieldValue<QString> layout;

    QString toString() const;
    friend bool operator==(const OpenTabsCompanion &, const OpenTabsCompanion &) = default;
};

// Holds no data of its own: the aliases and static constants are all there is, so the type serves
// as a description and needs no instance.
struct OpenTabs {
    using Row = OpenTabRow;
    using Record = OpenTabsCompanion;
    // This is the name inside databases that already exist, so editing the string alone does not
    // rename a stored table.
    static constexpr const char *tableName = "open_tabs";
    // Keeps the version that first had the table and does not move when the schema grows. Along
    // AllTables these numbers never fall: they run from 1 here to 7 for SshOpeningRecords.
    static constexpr int sinceVersion = 1;
    // Lists column names, not member names. They are plain strings, so a misspelt one still
    // compiles.
    static constexpr std::array<const char *, 1> primaryKey{"position"};
    // The arguments are the column name, the member name, the kind, whether NULL is allowed, the
    // row member, the record member, and whether an insert has to supply the value. That last flag
    // is true for NOT NULL columns that nothing else fills: `layout` has true, `position` has
    // false because SQLite can number it. A wrong member pointer name fails to compile, a wrong
    // string does not.
    static constexpr auto fields = std::make_tuple(
        sqlField("position", "position", ColumnKind::integer, false, &Row::position, &Record::position, false),
        sqlField("layout", "layout", ColumnKind::text, false, &Row::layout, &Record::layout, true));

    // Shares its name with a row member but means something else: `OpenTabs::position` is a column
    // to filter or order by, `OpenTabRow::position` is a value.
    static constexpr Column position{"position"};
    static constexpr Column layout{"layout"};
};

// ---- "items_cache": The account's items as last seen on the server.

struct CachedItemRow {
    static constexpr const char *typeName = "CachedItemRow";
    QString accountId;
    QString id;
    QString kind;
    // Signed 64-bit, the full range of an SQLite integer, so a stored value is not narrowed.
    std::int64_t rev = 0;
    std::int64_t seq = 0;
    QString ciphertext;
    // The table can hold deleted items as rows with this flag set, so finding a row does not prove
    // that the item still exists. A query for live items has to filter on it.
    bool deleted = false;
    // A NULL column is nullopt here, which stays distinct from an empty string.
    std::optional<QString> deviceId;
    std::optional<StoredTime> updatedAt;

    QString toString() const;
    friend bool operator==(const CachedItemRow &, const CachedItemRow &) = default;
};

// Seven of the nine fields must be present in an insert; only `deviceId` and `updatedAt` may be
// left out, and they are the two nullable columns.
struct ItemsCacheCompanion {
    static constexpr const char *typeName = "ItemsCacheCompanion";
    FieldValue<QString> accountId;
    FieldValue<QString> id;
    FieldValue<QString> kind;
    FieldValue<std::int64_t> rev;
    FieldValue<std::int64_t> seq;
    FieldValue<QString> ciphertext;
    FieldValue<bool> deleted;
    // There are three states: absent, present with nullopt, which stands for NULL, and present
    // with a text. Dropping the inner optional would lose the difference between leaving a column
    // out and setting it to NULL.
    FieldValue<std::optional<QString>> deviceId;
    FieldValue<std::optional<StoredTime>> updatedAt;

    QString toString() const;
    friend bool operator==(const ItemsCacheCompanion &, const ItemsCacheCompanion &) = default;
};

struct ItemsCache {
    using Row = CachedItemRow;
    using Record = ItemsCacheCompanion;
    static constexpr const char *tableName = "items_cache";
    static constexpr int sinceVersion = 2;
    // An id is unique only within its account: (a1, x) and (a2, x) are two rows, while a second
    // (a1, x) collides with the first. A lookup by id alone can therefore match rows of several
    // accounts.
    static constexpr std::array<const char *, 2> primaryKey{"account_id", "id"};
    // `deleted` has no default here, unlike the boolean columns of PendingOutputSessions and
    // Previews, so an insert has to state it.
    static constexpr auto fields = std::make_tuple(
        sqlField("account_id", "accountId", ColumnKind::text, false, &Row::accountId, &Record::accountId, true),
        sqlField("id", "id", ColumnKind::text, false, &Row::id, &Record::id, true),
        sqlField("kind", "kind", ColumnKind::text, false, &Row::kind, &Record::kind, true),
        sqlField("rev", "rev", ColumnKind::integer, false, &Row::rev, &Record::rev, true),
        sqlField("seq", "seq", ColumnKind::integer, false, &Row::seq, &Record::seq, true),
        sqlField("ciphertext", "ciphertext", ColumnKind::text, false, &Row::ciphertext, &Record::ciphertext, true),
        sqlField("deleted", "deleted", ColumnKind::boolean, false, &Row::deleted, &Record::deleted, true),
        sqlField("device_id", "deviceId", ColumnKind::text, true, &Row::deviceId, &Record::deviceId, false),
        sqlField("updated_at", "updatedAt", ColumnKind::dateTime, true, &Row::updatedAt, &Record::updatedAt, false));

    // The constant is spelled like the C++ member but carries the column's own spelling. Query
    // text needs "account_id"; "accountId" names no column of this table.
    static constexpr Column accountId{"account_id"};
    static constexpr Column id{"id"};
    static constexpr Column kind{"kind"};
    static constexpr Column rev{"rev"};
    static constexpr Column seq{"seq"};
    static constexpr Column ciphertext{"ciphertext"};
    static constexpr Column deleted{"deleted"};
    static constexpr Column deviceId{"device_id"};
    static constexpr Column updatedAt{"updated_at"};
};

// ---- "pending_items": The account's local item changes waiting for upload.

struct PendingItemRow {
    static constexpr const char *typeName = "PendingItemRow";
    QString accountId;
    QString id;
    QString kind;
    // Takes the place of the cached row's `rev`: a pending change records a base revision and has
    // no `seq` of its own.
    std::int64_t baseRev = 0;
    QString ciphertext;
    // A deletion is a pending row too, with this flag set, so that it can wait for upload like any
    // other change.
    bool deleted = false;
    // Not optional, so a default-made row carries a default StoredTime here instead of a missing
    // one. The caller has to set it.
    StoredTime createdAt;
    // nullopt means that the column is NULL. Test for presence and not for empty text, since an
    // empty string is a present value.
    std::optional<QString> conflict;

    QString toString() const;
    friend bool operator==(const PendingItemRow &, const PendingItemRow &) = default;
};

// `conflict` is the one field an insert may omit, and the column is then NULL. The other seven
// have no fallback.
struct PendingItemsCompanion {
    static constexpr const char *typeName = "PendingItemsCompanion";
    FieldValue<QString> accountId;
    FieldValue<QString> id;
    FieldValue<QString> kind;
    FieldValue<std::int64_t> baseRev;
    FieldValue<QString> ciphertext;
    FieldValue<bool> deleted;
    FieldValue<StoredTime> createdAt;
    FieldValue<std::optional<QString>> conflict;

    QString toString() const;
    friend bool operator==(const PendingItemsCompanion &, const PendingItemsCompanion &) = default;
};

struct PendingItems {
    using Row = PendingItemRow;
    using Record = PendingItemsCompanion;
    static constexpr const char *tableName = "pending_items";
    static constexpr int sinceVersion = 2;
    // The same key as in items_cache, so a pending change and the cached item it concerns meet on
    // (account_id, id). It also means one pending row per item: a second change to the same item
    // has to replace or update the first, since a plain insert would collide.
    static constexpr std::array<const char *, 2> primaryKey{"account_id", "id"};
    // The required flag on `created_at` contrasts with `updated_at` in ItemsCache: a pending
    // change has to have a time, a cached item may lack one.
    static constexpr auto fields = std::make_tuple(
        sqlField("account_id", "accountId", ColumnKind::text, false, &Row::accountId, &Record::accountId, true),
        sqlField("id", "id", ColumnKind::text, false, &Row::id, &Record::id, true),
        sqlField("kind", "kind", ColumnKind::text, false, &Row::kind, &Record::kind, true),
        sqlField("base_rev", "baseRev", ColumnKind::integer, false, &Row::baseRev, &Record::baseRev, true),
        sqlField("ciphertext", "ciphertext", ColumnKind::text, false, &Row::ciphertext, &Record::ciphertext, true),
        sqlField("deleted", "deleted", ColumnKind::boolean, false, &Row::deleted, &Record::deleted, true),
        sqlField("created_at", "createdAt", ColumnKind::dateTime, false, &Row::createdAt, &Record::createdAt, true),
        sqlField("conflict", "conflict", ColumnKind::text, true, &Row::conflict, &Record::conflict, false));

    static constexpr Column accountId{"account_id"};
    static constexpr Column id{"id"};
    static constexpr Column kind{"kind"};
    static constexpr Column baseRev{"base_rev"};
    static constexpr Column ciphertext{"ciphertext"};
    static constexpr Column deleted{"deleted"};
    static constexpr Column createdAt{"created_at"};
    static constexpr Column conflict{"conflict"};
};

// ---- "sync_states": The account's sync position.

struct SyncStateRow {
    static constexpr const char *typeName = "SyncStateRow";
    QString accountId;
    QString vaultId;
    // The 0 belongs to the C++ struct only; the column has no default.
    std::int64_t itemsSeq = 0;
    // Nullable, so a row can exist before any sync time has been recorded. Code that shows or
    // compares the time needs a branch for that case.
    std::optional<StoredTime> syncedAt;

    QString toString() const;
    friend bool operator==(const SyncStateRow &, const SyncStateRow &) = default;
};

// Only `syncedAt` may be left out. An insert for a new account therefore has to give its starting
// `itemsSeq` explicitly, even when that is 0.
struct SyncStatesCompanion {
    static constexpr const char *typeName = "SyncStatesCompanion";
    FieldValue<QString> accountId;
    FieldValue<QString> vaultId;
    FieldValue<std::int64_t> itemsSeq;
    FieldValue<std::optional<StoredTime>> syncedAt;

    QString toString() const;
    friend bool operator==(const SyncStatesCompanion &, const SyncStatesCompanion &) = default;
};

struct SyncStates {
    using Row = SyncStateRow;
    using Record = SyncStatesCompanion;
    static constexpr const char *tableName = "sync_states";
    static constexpr int sinceVersion = 2;
    // The account alone is the key and `vault_id` is ordinary data. An account that moves to
    // another vault keeps its single row, so `vault_id` and `items_seq` have to be updated
    // together or the position would be read against the wrong vault.
    static constexpr std::array<const char *, 1> primaryKey{"account_id"};
    // Only the last column allows NULL, and its optional types on both sides match that. Changing
    // the NULL flag means changing the row and record member types as well.
    static constexpr auto fields = std::make_tuple(
        sqlField("account_id", "accountId", ColumnKind::text, false, &Row::accountId, &Record::accountId, true),
        sqlField("vault_id", "vaultId", ColumnKind::text, false, &Row::vaultId, &Record::vaultId, true),
        sqlField("items_seq", "itemsSeq", ColumnKind::integer, false, &Row::itemsSeq, &Record::itemsSeq, true),
        sqlField("synced_at", "syncedAt", ColumnKind::dateTime, true, &Row::syncedAt, &Record::syncedAt, false));

    static constexpr Column accountId{"account_id"};
    static constexpr Column vaultId{"vault_id"};
    static constexpr Column itemsSeq{"items_seq"};
    static constexpr Column syncedAt{"synced_at"};
};

// ---- "ai_clients": Paired AI client executables.

struct AiClientRow {
    static constexpr const char *typeName = "AiClientRow";
    QString id;
    QString name;
    // Kept beside `name` and may be missing, so a reader has to be ready to fall back to something
    // else.
    std::optional<QString> displayName;
    QString exePath;
    QString sha256;
    // `team` and `identifier` are nullable independently of each other, so the schema allows one
    // to be known without the other.
    std::optional<QString> team;
    std::optional<QString> identifier;
    // Required, unlike the sync time in SyncStateRow: a pairing is not stored without its time.
    StoredTime pairedAt;

    QString toString() const;
    friend bool operator==(const AiClientRow &, const AiClientRow &) = default;
};

// Five of the eight fields are required. The three that may be absent are `displayName`, `team`
// and `identifier`, which are NULL when left out.
struct AiClientsCompanion {
    static constexpr const char *typeName = "AiClientsCompanion";
    FieldValue<QString> id;
    FieldValue<QString> name;
    FieldValue<std::optional<QString>> displayName;
    FieldValue<QString> exePath;
    FieldValue<QString> sha256;
    FieldValue<std::optional<QString>> team;
    FieldValue<std::optional<QString>> identifier;
    FieldValue<StoredTime> pairedAt;

    QString toString() const;
    friend bool operator==(const AiClientsCompanion &, const AiClientsCompanion &) = default;
};

struct AiClients {
    using Row = AiClientRow;
    using Record = AiClientsCompanion;
    static constexpr const char *tableName = "ai_clients";
    static constexpr int sinceVersion = 3;
    // There is no account column in this table, so pairings belong to the database as a whole.
    // Switching accounts does not change which rows apply, and clearing one account's data by
    // account_id cannot reach them.
    static constexpr std::array<const char *, 1> primaryKey{"id"};
    // Neither `exe_path` nor `sha256` is part of the key, so the table itself does not stop two
    // ids from naming the same executable.
    static constexpr auto fields = std::make_tuple(
        sqlField("id", "id", ColumnKind::text, false, &Row::id, &Record::id, true),
        sqlField("name", "name", ColumnKind::text, false, &Row::name, &Record::name, true),
        sqlField("display_name", "displayName", ColumnKind::text, true, &Row::displayName, &Record::displayName, false),
        sqlField("exe_path", "exePath", ColumnKind::text, false, &Row::exePath, &Record::exePath, true),
        sqlField("sha256", "sha256", ColumnKind::text, false, &Row::sha256, &Record::sha256, true),
        sqlField("team", "team", ColumnKind::text, true, &Row::team, &Record::team, false),
        sqlField("identifier", "identifier", ColumnKind::text, true, &Row::identifier, &Record::identifier, false),
        sqlField("paired_at", "pairedAt", ColumnKind::dateTime, false, &Row::pairedAt, &Record::pairedAt, true));

    static constexpr Column id{"id"};
    static constexpr Column name{"name"};
    static constexpr Column displayName{"display_name"};
    static constexpr Column exePath{"exe_path"};
    static constexpr Column sha256{"sha256"};
    static constexpr Column team{"team"};
    static constexpr Column identifier{"identifier"};
    static constexpr Column pairedAt{"paired_at"};
};

// ---- "pending_logs": Sealed work-log records waiting for upload.

struct PendingLog {
    static constexpr const char *typeName = "PendingLog";
    QString accountId;
    QString id;
    // Stored next to the sealed text as a column of its own, so rows can be ordered or filtered by
    // time without opening `ciphertext`.
    StoredTime occurredAt;
    QString ciphertext;

    QString toString() const;
    friend bool operator==(const PendingLog &, const PendingLog &) = default;
};

// All four fields are required, and none of the columns allows NULL, so a record with any field
// absent is incomplete.
struct PendingLogsCompanion {
    static constexpr const char *typeName = "PendingLogsCompanion";
    FieldValue<QString> accountId;
    FieldValue<QString> id;
    FieldValue<StoredTime> occurredAt;
    FieldValue<QString> ciphertext;

    QString toString() const;
    friend bool operator==(const PendingLogsCompanion &, const PendingLogsCompanion &) = default;
};

struct PendingLogs {
    using Row = PendingLog;
    using Record = PendingLogsCompanion;
    static constexpr const char *tableName = "pending_logs";
    static constexpr int sinceVersion = 4;
    // Ids are separated by account, so the upload queue of one account can be read or emptied
    // without touching another's. Leaving account_id out of a filter would mix the queues.
    static constexpr std::array<const char *, 2> primaryKey{"account_id", "id"};
    // Has the same four columns as LogsCache without `seq` and `device_id`, which only the server
    // copy carries.
    static constexpr auto fields = std::make_tuple(
        sqlField("account_id", "accountId", ColumnKind::text, false, &Row::accountId, &Record::accountId, true),
        sqlField("id", "id", ColumnKind::text, false, &Row::id, &Record::id, true),
        sqlField("occurred_at", "occurredAt", ColumnKind::dateTime, false, &Row::occurredAt, &Record::occurredAt, true),
        sqlField("ciphertext", "ciphertext", ColumnKind::text, false, &Row::ciphertext, &Record::ciphertext, true));

    static constexpr Column accountId{"account_id"};
    static constexpr Column id{"id"};
    static constexpr Column occurredAt{"occurred_at"};
    static constexpr Column ciphertext{"ciphertext"};
};

// ---- "logs_cache": Sealed work-log records from the server; nothing inserts into it any more, the work-log store
// empties it.

struct LogsCacheData {
    static constexpr const char *typeName = "LogsCacheData";
    QString accountId;
    QString id;
    // Present here and not in PendingLog, so the two row types are not interchangeable even though
    // they share their other required columns.
    std::int64_t seq = 0;
    StoredTime occurredAt;
    QString ciphertext;
    std::optional<QString> deviceId;

    QString toString() const;
    friend bool operator==(const LogsCacheData &, const LogsCacheData &) = default;
};

// NoRecord takes the place of a companion struct, so there is no insert type to fill for this
// table. Its row type and column constants remain for reading and deleting, and its entry in
// AllTables keeps it in the schema.
struct LogsCache {
    using Row = LogsCacheData;
    using Record = NoRecord;
    static constexpr const char *tableName = "logs_cache";
    static constexpr int sinceVersion = 4;
    static constexpr std::array<const char *, 2> primaryKey{"account_id", "id"};
    // These calls stop after the row member: with no record type there is no record pointer to
    // pass and no required flag to set.
    static constexpr auto fields =
        std::make_tuple(sqlField("account_id", "accountId", ColumnKind::text, false, &Row::accountId),
                        sqlField("id", "id", ColumnKind::text, false, &Row::id),
                        sqlField("seq", "seq", ColumnKind::integer, false, &Row::seq),
                        sqlField("occurred_at", "occurredAt", ColumnKind::dateTime, false, &Row::occurredAt),
                        sqlField("ciphertext", "ciphertext", ColumnKind::text, false, &Row::ciphertext),
                        sqlField("device_id", "deviceId", ColumnKind::text, true, &Row::deviceId));

    static constexpr Column accountId{"account_id"};
    static constexpr Column id{"id"};
    static constexpr Column seq{"seq"};
    static constexpr Column occurredAt{"occurred_at"};
    static constexpr Column ciphertext{"ciphertext"};
    static constexpr Column deviceId{"device_id"};
};

// ---- "pending_output_chunks": Sealed chunks of recorded session output waiting for upload.

struct PendingOutputChunk {
    static constexpr const char *typeName = "PendingOutputChunk";
    QString accountId;
    QString sessionId;
    // Part of the key as well as a value, so it has to be unique within a session. The initial 0
    // is only the state of a default-made row and does not number anything.
    std::int64_t idx = 0;
    QString ciphertext;

    QString toString() const;
    friend bool operator==(const PendingOutputChunk &, const PendingOutputChunk &) = default;
};

// All four fields are required. In particular `idx` is not filled in by SQLite the way `position`
// of open_tabs is, because it is only one part of a three-column key; the writer has to count.
struct PendingOutputChunksCompanion {
    static constexpr const char *typeName = "PendingOutputChunksCompanion";
    FieldValue<QString> accountId;
    FieldValue<QString> sessionId;
    FieldValue<std::int64_t> idx;
    FieldValue<QString> ciphertext;

    QString toString() const;
    friend bool operator==(const PendingOutputChunksCompanion &, const PendingOutputChunksCompanion &) = default;
};

struct PendingOutputChunks {
    using Row = PendingOutputChunk;
    using Record = PendingOutputChunksCompanion;
    static constexpr const char *tableName = "pending_output_chunks";
    static constexpr int sinceVersion = 5;
    // One row per chunk: (a, s, 0) and (a, s, 1) stand side by side, a second (a, s, 1) collides.
    // With idx last, the key's index holds the chunks of one session together in idx order, so
    // reading them in sequence can follow the index.
    static constexpr std::array<const char *, 3> primaryKey{"account_id", "session_id", "idx"};
    // `session_id` is described as plain text with no reference to another table, so removing a
    // session row does not by itself remove its chunks here.
    static constexpr auto fields = std::make_tuple(
        sqlField("account_id", "accountId", ColumnKind::text, false, &Row::accountId, &Record::accountId, true),
        sqlField("session_id", "sessionId", ColumnKind::text, false, &Row::sessionId, &Record::sessionId, true),
        sqlField("idx", "idx", ColumnKind::integer, false, &Row::idx, &Record::idx, true),
        sqlField("ciphertext", "ciphertext", ColumnKind::text, false, &Row::ciphertext, &Record::ciphertext, true));

    static constexpr Column accountId{"account_id"};
    static constexpr Column sessionId{"session_id"};
    static constexpr Column idx{"idx"};
    static constexpr Column ciphertext{"ciphertext"};
};

// ---- "pending_output_sessions": Recorded sessions waiting for upload.

struct PendingOutputSessionRow {
    static constexpr const char *typeName = "PendingOutputSessionRow";
    QString accountId;
    QString id;
    QString meta;
    StoredTime startedAt;
    // Starts as false in memory, which agrees with the column's default of 0.
    bool started = false;
    // nullopt while no end has been recorded, so a session still running and one whose end was
    // never written look the same in this row.
    std::optional<StoredTime> endedAt;

    QString toString() const;
    friend bool operator==(const PendingOutputSessionRow &, const PendingOutputSessionRow &) = default;
};

// Four of the six fields are required. `started` and `endedAt` may be absent for different
// reasons: the first then takes its default of 0, the second becomes NULL.
struct PendingOutputSessionsCompanion {
    static constexpr const char *typeName = "PendingOutputSessionsCompanion";
    FieldValue<QString> accountId;
    FieldValue<QString> id;
    FieldValue<QString> meta;
    FieldValue<StoredTime> startedAt;
    FieldValue<bool> started;
    FieldValue<std::optional<StoredTime>> endedAt;

    QString toString() const;
    friend bool operator==(const PendingOutputSessionsCompanion &, const PendingOutputSessionsCompanion &) = default;
};

struct PendingOutputSessions {
    using Row = PendingOutputSessionRow;
    using Record = PendingOutputSessionsCompanion;
    static constexpr const char *tableName = "pending_output_sessions";
    static constexpr int sinceVersion = 5;
    // Here the session's own identifier is the column `id`, while the chunk table calls its column
    // `session_id`. A query over both tables has to use the two different names.
    static constexpr std::array<const char *, 2> primaryKey{"account_id", "id"};
    // The `started` entry has a further argument, the default 0. That is why it is not required
    // although it does not allow NULL: an insert without it stores false.
    static constexpr auto fields = std::make_tuple(
        sqlField("account_id", "accountId", ColumnKind::text, false, &Row::accountId, &Record::accountId, true),
        sqlField("id", "id", ColumnKind::text, false, &Row::id, &Record::id, true),
        sqlField("meta", "meta", ColumnKind::text, false, &Row::meta, &Record::meta, true),
        sqlField("started_at", "startedAt", ColumnKind::dateTime, false, &Row::startedAt, &Record::startedAt, true),
        sqlField("started", "started", ColumnKind::boolean, false, &Row::started, &Record::started, false, 0),
        sqlField("ended_at", "endedAt", ColumnKind::dateTime, true, &Row::endedAt, &Record::endedAt, false));

    static constexpr Column accountId{"account_id"};
    static constexpr Column id{"id"};
    static constexpr Column meta{"meta"};
    static constexpr Column startedAt{"started_at"};
    static constexpr Column started{"started"};
    static constexpr Column endedAt{"ended_at"};
};

// ---- "tunnel_records": This machine's named tunnel, one per account.

struct TunnelRow {
    static constexpr const char *typeName = "TunnelRow";
    QString accountId;
    // A different identifier from `accountId`. Only `accountId` is in the key, and both are plain
    // strings, so the compiler does not notice when they are swapped.
    QString cfAccountId;
    QString tunnelId;
    QString tunnelName;
    StoredTime createdAt;

    QString toString() const;
    friend bool operator==(const TunnelRow &, const TunnelRow &) = default;
};

// All five fields are required, so a tunnel is recorded only once its id, its name and its
// creation time are known.
struct TunnelRecordsCompanion {
    static constexpr const char *typeName = "TunnelRecordsCompanion";
    FieldValue<QString> accountId;
    FieldValue<QString> cfAccountId;
    FieldValue<QString> tunnelId;
    FieldValue<QString> tunnelName;
    FieldValue<StoredTime> createdAt;

    QString toString() const;
    friend bool operator==(const TunnelRecordsCompanion &, const TunnelRecordsCompanion &) = default;
};

struct TunnelRecords {
    using Row = TunnelRow;
    using Record = TunnelRecordsCompanion;
    static constexpr const char *tableName = "tunnel_records";
    // Shares version 6 with Previews, so a database at version 5 lacks both tables.
    static constexpr int sinceVersion = 6;
    // With the account as the whole key, a second tunnel for the same account cannot be added next
    // to the first. A new tunnel has to replace the row, and `tunnel_id` then changes under an
    // unchanged key.
    static constexpr std::array<const char *, 1> primaryKey{"account_id"};
    static constexpr auto fields = std::make_tuple(
        sqlField("account_id", "accountId", ColumnKind::text, false, &Row::accountId, &Record::accountId, true),
        sqlField("cf_account_id", "cfAccountId", ColumnKind::text, false, &Row::cfAccountId, &Record::cfAccountId,
                 true),
        sqlField("tunnel_id", "tunnelId", ColumnKind::text, false, &Row::tunnelId, &Record::tunnelId, true),
        sqlField("tunnel_name", "tunnelName", ColumnKind::text, false, &Row::tunnelName, &Record::tunnelName, true),
        sqlField("created_at", "createdAt", ColumnKind::dateTime, false, &Row::createdAt, &Record::createdAt, true));

    static constexpr Column accountId{"account_id"};
    static constexpr Column cfAccountId{"cf_account_id"};
    static constexpr Column tunnelId{"tunnel_id"};
    static constexpr Column tunnelName{"tunnel_name"};
    static constexpr Column createdAt{"created_at"};
};

// ---- "previews": Local ports published under public host names.

struct PreviewRow {
    static constexpr const char *typeName = "PreviewRow";
    QString accountId;
    QString id;
    QString name;
    QString zoneId;
    QString zoneName;
    // As wide as the integer column, not as a port number. Code that hands it to a 16-bit port
    // parameter has to check the range before narrowing.
    std::int64_t port = 0;
    // A default-made row says false while the column's default is 1. Code that builds a row in
    // memory to stand for a new preview has to set this member itself to agree with what an insert
    // without the field stores.
    bool localHostHeader = false;
    bool localHttps = false;
    bool enabled = false;
    // nullopt when no record id is stored, so code that acts on the DNS record has to test for it
    // first.
    std::optional<QString> dnsRecordId;
    StoredTime createdAt;

    QString toString() const;
    friend bool operator==(const PreviewRow &, const PreviewRow &) = default;
};

// Seven of the eleven fields are required. Leaving out the rest gives `localHostHeader` true,
// `localHttps` false, `enabled` false and `dnsRecordId` NULL, so a preview inserted with the bare
// minimum starts disabled.
struct PreviewsCompanion {
    static constexpr const char *typeName = "PreviewsCompanion";
    FieldValue<QString> accountId;
    FieldValue<QString> id;
    FieldValue<QString> name;
    FieldValue<QString> zoneId;
    FieldValue<QString> zoneName;
    FieldValue<std::int64_t> port;
    FieldValue<bool> localHostHeader;
    FieldValue<bool> localHttps;
    FieldValue<bool> enabled;
    FieldValue<std::optional<QString>> dnsRecordId;
    FieldValue<StoredTime> createdAt;

    QString toString() const;
    friend bool operator==(const PreviewsCompanion &, const PreviewsCompanion &) = default;
};

struct Previews {
    using Row = PreviewRow;
    using Record = PreviewsCompanion;
    static constexpr const char *tableName = "previews";
    static constexpr int sinceVersion = 6;
    // Neither `name` nor `port` is in the key, so one account may hold several previews for the
    // same port, and the table itself does not refuse two previews with the same name.
    static constexpr std::array<const char *, 2> primaryKey{"account_id", "id"};
    // The three boolean entries carry a default after the required flag: 1 for
    // `local_host_header`, 0 for the other two. The flag is false for them because of that
    // default, while for `dns_record_id` it is false because NULL is allowed.
    static constexpr auto fields = std::make_tuple(
        sqlField("account_id", "accountId", ColumnKind::text, false, &Row::accountId, &Record::accountId, true),
        sqlField("id", "id", ColumnKind::text, false, &Row::id, &Record::id, true),
        sqlField("name", "name", ColumnKind::text, false, &Row::name, &Record::name, true),
        sqlField("zone_id", "zoneId", ColumnKind::text, false, &Row::zoneId, &Record::zoneId, true),
        sqlField("zone_name", "zoneName", ColumnKind::text, false, &Row::zoneName, &Record::zoneName, true),
        sqlField("port", "port", ColumnKind::integer, false, &Row::port, &Record::port, true),
        sqlField("local_host_header", "localHostHeader", ColumnKind::boolean, false, &Row::localHostHeader,
                 &Record::localHostHeader, false, 1),
        sqlField("local_https", "localHttps", ColumnKind::boolean, false, &Row::localHttps, &Record::localHttps, false,
                 0),
        sqlField("enabled", "enabled", ColumnKind::boolean, false, &Row::enabled, &Record::enabled, false, 0),
        sqlField("dns_record_id", "dnsRecordId", ColumnKind::text, true, &Row::dnsRecordId, &Record::dnsRecordId,
                 false),
        sqlField("created_at", "createdAt", ColumnKind::dateTime, false, &Row::createdAt, &Record::createdAt, true));

    static constexpr Column accountId{"account_id"};
    static constexpr Column id{"id"};
    static constexpr Column name{"name"};
    static constexpr Column zoneId{"zone_id"};
    static constexpr Column zoneName{"zone_name"};
    static constexpr Column port{"port"};
    static constexpr Column localHostHeader{"local_host_header"};
    static constexpr Column localHttps{"local_https"};
    static constexpr Column enabled{"enabled"};
    static constexpr Column dnsRecordId{"dns_record_id"};
    static constexpr Column createdAt{"created_at"};
};

// ---- "ssh_openings": Time-limited SSH ingress rules opened for this machine's address.

struct SshOpeningRow {
    static constexpr const char *typeName = "SshOpeningRow";
    QString accountId;
    QString ruleId;
    // This is the AWS account and `accountId` is the owner used in the key. Both are strings, so
    // mixing them up compiles.
    QString awsAccountId;
    QString region;
    QString instanceId;
    QString groupId;
    QString cidr;
    // A single port, so an opening for two ports needs two rows with different rule ids.
    std::int64_t port = 0;
    StoredTime openedAt;
    // The end is stored as a point in time and not as a duration, so whether an opening is due can
    // be decided from this value and the clock alone, also after a restart.
    StoredTime closeAt;

    QString toString() const;
    friend bool operator==(const SshOpeningRow &, const SshOpeningRow &) = default;
};

// All ten fields are required. An opening therefore cannot be stored before its rule id exists,
// and it cannot be stored without a closing time.
struct SshOpeningRecordsCompanion {
    static constexpr const char *typeName = "SshOpeningRecordsCompanion";
    FieldValue<QString> accountId;
    FieldValue<QString> ruleId;
    FieldValue<QString> awsAccountId;
    FieldValue<QString> region;
    FieldValue<QString> instanceId;
    FieldValue<QString> groupId;
    FieldValue<QString> cidr;
    FieldValue<std::int64_t> port;
    FieldValue<StoredTime> openedAt;
    FieldValue<StoredTime> closeAt;

    QString toString() const;
    friend bool operator==(const SshOpeningRecordsCompanion &, const SshOpeningRecordsCompanion &) = default;
};

struct SshOpeningRecords {
    using Row = SshOpeningRow;
    using Record = SshOpeningRecordsCompanion;
    // The stored name is shorter than the struct's name, so a search for one does not find the
    // other. Queries have to use this string.
    static constexpr const char *tableName = "ssh_openings";
    static constexpr int sinceVersion = 7;
    // The rule is the unit, not the machine: two openings for the same `instance_id` or `group_id`
    // are two rows as long as their rule ids differ.
    static constexpr std::array<const char *, 2> primaryKey{"account_id", "rule_id"};
    // None of these columns allows NULL or has a default. A column added later needs one of the
    // two if rows that already exist are to be kept without a value for it.
    static constexpr auto fields = std::make_tuple(
        sqlField("account_id", "accountId", ColumnKind::text, false, &Row::accountId, &Record::accountId, true),
        sqlField("rule_id", "ruleId", ColumnKind::text, false, &Row::ruleId, &Record::ruleId, true),
        sqlField("aws_account_id", "awsAccountId", ColumnKind::text, false, &Row::awsAccountId, &Record::awsAccountId,
                 true),
        sqlField("region", "region", ColumnKind::text, false, &Row::region, &Record::region, true),
        sqlField("instance_id", "instanceId", ColumnKind::text, false, &Row::instanceId, &Record::instanceId, true),
        sqlField("group_id", "groupId", ColumnKind::text, false, &Row::groupId, &Record::groupId, true),
        sqlField("cidr", "cidr", ColumnKind::text, false, &Row::cidr, &Record::cidr, true),
        sqlField("port", "port", ColumnKind::integer, false, &Row::port, &Record::port, true),
        sqlField("opened_at", "openedAt", ColumnKind::dateTime, false, &Row::openedAt, &Record::openedAt, true),
        sqlField("close_at", "closeAt", ColumnKind::dateTime, false, &Row::closeAt, &Record::closeAt, true));

    static constexpr Column accountId{"account_id"};
    static constexpr Column ruleId{"rule_id"};
    static constexpr Column awsAccountId{"aws_account_id"};
    static constexpr Column region{"region"};
    static constexpr Column instanceId{"instance_id"};
    static constexpr Column groupId{"group_id"};
    static constexpr Column cidr{"cidr"};
    static constexpr Column port{"port"};
    static constexpr Column openedAt{"opened_at"};
    // The column to filter or order by when looking for openings whose time has run out.
    static constexpr Column closeAt{"close_at"};
};

// Every table in creation order, for the schema and the migration.
using AllTables = std::tuple<OpenTabs, ItemsCache, PendingItems, SyncStates, AiClients, PendingLogs, LogsCache,
                             PendingOutputChunks, PendingOutputSessions, TunnelRecords, Previews, SshOpeningRecords>;

} // namespace vt
