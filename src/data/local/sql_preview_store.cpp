/*
 * Stores an account's previews and lists them by creation time, converting field by field in both
 * directions. Saving replaces the row with the same key, so one call serves for both creating and
 * editing.
 */
#include "data/local/sql_preview_store.h"

#include "data/local/local_database.h"

namespace vt {

QCoro::Task<std::vector<Preview>> SqlPreviewStore::all(QString accountId)
{
    auto selecting = m_db.previews.select(Previews::accountId.eq(accountId), {Previews::createdAt.asc()});
    const std::vector<PreviewRow> rows = co_await selecting;
    std::vector<Preview> out;
    out.reserve(rows.size());
    // The port is a 64-bit column narrowed to int here and widened again in put. The braces fill
    // Preview by position, so the order must follow its fields.
    for (const PreviewRow &row : rows)
        out.push_back(Preview{row.id, row.name, row.zoneId, row.zoneName, int(row.port), row.localHostHeader,
                              row.localHttps, row.enabled, row.dnsRecordId, row.createdAt.instant()});
    co_return out;
}

QCoro::Task<> SqlPreviewStore::put(QString accountId, Preview preview)
{
    PreviewsCompanion row;
    row.accountId = accountId;
    row.id = preview.id;
    row.name = preview.name;
    row.zoneId = preview.zoneId;
    row.zoneName = preview.zoneName;
    row.port = std::int64_t(preview.port);
    row.localHostHeader = preview.localHostHeader;
    row.localHttps = preview.localHttps;
    row.enabled = preview.enabled;
    row.dnsRecordId = preview.dnsRecordId;
    // Written through StoredTime::local, unlike the utc used by the neighbouring stores; all()
    // turns it back with instant().
    row.createdAt = StoredTime::local(preview.createdAt);
    auto writing = m_db.previews.upsert(std::move(row));
    co_await writing;
}

QCoro::Task<> SqlPreviewStore::remove(QString accountId, QString id)
{
    // Matches on account and id together, leaving an equal id under another account alone.
    auto deleting = m_db.previews.deleteWhere(Previews::accountId.eq(accountId) && Previews::id.eq(id));
    co_await deleting;
}

} // namespace vt
