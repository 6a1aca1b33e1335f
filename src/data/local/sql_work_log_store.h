#pragma once

#include "domain/ports/work_log_store.h"

namespace vt {

class LocalDatabase;

// The work-log outbox over the tables "pending_logs" and "logs_cache" (which nothing here ever
// inserts into). Holds the database and nothing else; built by the composition root for the
// work-log book, used on the UI thread. Each operation is one awaited unit of work.
class SqlWorkLogStore final : public WorkLogStore
{
public:
    explicit SqlWorkLogStore(LocalDatabase &db)
        : m_db(db)
    {
    }

    QCoro::Task<std::vector<WorkLogUpload>> pending(QString accountId) override;
    QCoro::Task<> addPending(QString accountId, WorkLogUpload upload) override;
    QCoro::Task<> removePending(QString accountId, std::vector<QString> ids) override;
    QCoro::Task<> clear(QString accountId) override;
    QCoro::Task<> dropCache(QString accountId) override;

private:
    LocalDatabase &m_db;
};

} // namespace vt
