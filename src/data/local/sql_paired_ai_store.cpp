/*
 * Copies paired clients field by field between the domain type and table rows. Writes replace by
 * id, so pairing a known client again updates its row rather than adding a second one.
 */
#include "data/local/sql_paired_ai_store.h"

#include "data/local/local_database.h"

namespace vt {

QCoro::Task<std::vector<PairedAi>> SqlPairedAiStore::all()
{
    auto selecting = m_db.aiClients.select();
    const std::vector<AiClientRow> rows = co_await selecting;
    std::vector<PairedAi> out;
    out.reserve(rows.size());
    for (const AiClientRow &row : rows)
        out.push_back(PairedAi{row.id, row.name, row.displayName, row.exePath, row.sha256, row.team, row.identifier,
                               row.pairedAt.instant()});
    co_return out;
}

// Returns the table's task directly; a column added to the table must be set here and read in
// all().
QCoro::Task<> SqlPairedAiStore::put(PairedAi ai)
{
    AiClientsCompanion record;
    record.id = ai.id;
    record.name = ai.name;
    record.displayName = ai.displayName;
    record.exePath = ai.exePath;
    record.sha256 = ai.sha256;
    record.team = ai.team;
    record.identifier = ai.identifier;
    record.pairedAt = StoredTime::utc(ai.pairedAt);
    return m_db.aiClients.upsert(std::move(record));
}

QCoro::Task<> SqlPairedAiStore::remove(QString id)
{
    auto deleting = m_db.aiClients.deleteWhere(AiClients::id.eq(id));
    co_await deleting;
}

QCoro::Task<> SqlPairedAiStore::clear()
{
    // No filter means every row goes.
    auto deleting = m_db.aiClients.deleteWhere();
    co_await deleting;
}

} // namespace vt
