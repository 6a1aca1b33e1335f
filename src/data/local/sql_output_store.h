#pragma once

#include "domain/ports/output_store.h"

namespace vt {

class LocalDatabase;

// The session-output outbox over the tables "pending_output_chunks" and "pending_output_sessions".
// Holds the database and nothing else; built by the composition root for the output recorder,
// used on the UI thread. Each operation is one awaited unit of work.
class SqlOutputStore final : public OutputStore
{
public:
    explicit SqlOutputStore(LocalDatabase &db)
        : m_db(db)
    {
    }

    QCoro::Task<std::vector<SessionChunk>> chunks(QString accountId, std::optional<QString> sessionId) override;
    QCoro::Task<std::vector<SessionChunk>> nextBatch(QString accountId, std::optional<ChunkKey> after) override;
    QCoro::Task<int> chunkCount(QString accountId) override;
    QCoro::Task<std::vector<PendingOutputSession>> sessions(QString accountId) override;
    QCoro::Task<> putSession(QString accountId, PendingOutputSession session) override;
    QCoro::Task<> addChunk(QString accountId, QString sessionId, OutputChunk chunk) override;
    QCoro::Task<> removeChunk(QString accountId, QString sessionId, std::int64_t idx) override;
    QCoro::Task<> removeSession(QString accountId, QString id) override;
    QCoro::Task<> clear(QString accountId) override;

private:
    LocalDatabase &m_db;
};

} // namespace vt
