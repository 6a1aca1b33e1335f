#pragma once

#include "domain/models/instant.h"
#include "domain/ports/output_api.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>
#include <vector>

namespace vt {

// A recorded session waiting in the outbox: announced to the service once `started`, removed once
// its end went up.
struct PendingOutputSession {
    QString id;
    QString meta; // sealed description
    Instant startedAt;
    bool started = false;
    std::optional<Instant> endedAt;

    PendingOutputSession withStarted(bool value) const
    {
        PendingOutputSession copy = *this;
        copy.started = value;
        return copy;
    }
    PendingOutputSession withEndedAt(std::optional<Instant> value) const
    {
        PendingOutputSession copy = *this;
        copy.endedAt = value;
        return copy;
    }

    friend bool operator==(const PendingOutputSession &, const PendingOutputSession &) = default;
};

// A pending chunk's place in the outbox's order: its session id and index.
using ChunkKey = std::pair<QString, std::int64_t>;

// The session-output outbox: sealed chunks and session descriptions of each account until the
// service has them. Every operation touches only the given account's rows. Its one caller is the
// output recorder, on the UI thread, which orders the calls.
class OutputStore
{
public:
    virtual ~OutputStore() = default;
    // Ordered by session id, then index; of one session when given.
    virtual QCoro::Task<std::vector<SessionChunk>> chunks(QString accountId, std::optional<QString> sessionId) = 0;
    // The first upload batch (`OutputBatch`'s rule) of the chunks that `chunks` would list after
    // `after` (a session id and index; from the start when none). Only that batch's texts are read:
    // an upload never holds the whole outbox.
    virtual QCoro::Task<std::vector<SessionChunk>> nextBatch(QString accountId, std::optional<ChunkKey> after) = 0;
    virtual QCoro::Task<int> chunkCount(QString accountId) = 0;
    virtual QCoro::Task<std::vector<PendingOutputSession>> sessions(QString accountId) = 0;
    // Insert, or replace the whole row with the same id.
    virtual QCoro::Task<> putSession(QString accountId, PendingOutputSession session) = 0;
    // Insert, or replace the row with the same session and index.
    virtual QCoro::Task<> addChunk(QString accountId, QString sessionId, OutputChunk chunk) = 0;
    virtual QCoro::Task<> removeChunk(QString accountId, QString sessionId, std::int64_t idx) = 0;
    virtual QCoro::Task<> removeSession(QString accountId, QString id) = 0;
    // Chunks, then sessions; all or nothing.
    virtual QCoro::Task<> clear(QString accountId) = 0;
};

} // namespace vt
