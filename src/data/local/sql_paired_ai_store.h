#pragma once

#include "domain/ports/paired_ai_store.h"

namespace vt {

class LocalDatabase;

// The paired AI clients over the table "ai_clients" (not scoped by account: pairings belong to
// this machine). Holds the database and nothing else; built once by start-up for the agent hub,
// used on the UI thread. Each operation is one awaited unit of work.
class SqlPairedAiStore final : public PairedAiStore
{
public:
    explicit SqlPairedAiStore(LocalDatabase &db)
        : m_db(db)
    {
    }

    // Every row, in no particular order.
    QCoro::Task<std::vector<PairedAi>> all() override;
    // Inserts the row, or rewrites every column of the row with its id (absent optional columns
    // become NULL).
    QCoro::Task<> put(PairedAi ai) override;
    QCoro::Task<> remove(QString id) override;
    QCoro::Task<> clear() override;

private:
    LocalDatabase &m_db;
};

} // namespace vt
