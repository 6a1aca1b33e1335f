#include "data/local/sql_paired_ai_store.h"

#include "data/local/local_database.h"

namespace vt {

QCoro::Task<std::vector<AiClientRow>> SqlPairedAiStore::all()
{
    return m_db.aiClients.select();
}

QCoro::Task<> SqlPairedAiStore::put(AiClientRow row)
{
    AiClientsCompanion record;
    record.id = row.id;
    record.name = row.name;
    record.displayName = row.displayName;
    record.exePath = row.exePath;
    record.sha256 = row.sha256;
    record.team = row.team;
    record.identifier = row.identifier;
    record.pairedAt = row.pairedAt;
    return m_db.aiClients.upsert(std::move(record));
}

QCoro::Task<> SqlPairedAiStore::remove(QString id)
{
    auto deleting = m_db.aiClients.deleteWhere(AiClients::id.eq(id));
    co_await deleting;
}

QCoro::Task<> SqlPairedAiStore::clear()
{
    auto deleting = m_db.aiClients.deleteWhere();
    co_await deleting;
}

} // namespace vt
