/*
 * Stores one tunnel record for each app account. The account id alone selects the row in all three
 * operations, and reading an account without a row gives nullopt.
 */
#include "data/local/sql_tunnel_store.h"

#include "data/local/local_database.h"

namespace vt {

QCoro::Task<std::optional<TunnelRecord>> SqlTunnelStore::read(QString accountId)
{
    auto reading = m_db.tunnelRecords.selectOne(TunnelRecords::accountId.eq(accountId));
    const std::optional<TunnelRow> row = co_await reading;
    std::optional<TunnelRecord> record;
    if (row)
        record = TunnelRecord{row->cfAccountId, row->tunnelId, row->tunnelName, row->createdAt.instant()};
    co_return record;
}

QCoro::Task<> SqlTunnelStore::write(QString accountId, TunnelRecord record)
{
    TunnelRecordsCompanion row;
    row.accountId = accountId;
    row.cfAccountId = record.cfAccountId;
    row.tunnelId = record.tunnelId;
    row.tunnelName = record.tunnelName;
    // Written as local time with its offset. The read takes only the instant, so 14:06 +09:00
    // comes back as 05:06 UTC, the same moment.
    row.createdAt = StoredTime::local(record.createdAt);
    auto writing = m_db.tunnelRecords.upsert(std::move(row));
    co_await writing;
}

QCoro::Task<> SqlTunnelStore::clear(QString accountId)
{
    auto deleting = m_db.tunnelRecords.deleteWhere(TunnelRecords::accountId.eq(accountId));
    co_await deleting;
}

} // namespace vt
