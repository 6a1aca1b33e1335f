#pragma once

#include "domain/models/instant.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace vt {

// The service's record of a recorded session.
struct OutputHead {
    QString meta; // sealed description
    Instant startedAt;
    std::optional<Instant> endedAt;
    QString pruned = QStringLiteral("none"); // or the reason the output was deleted, such as "limit"
    friend bool operator==(const OutputHead &, const OutputHead &) = default;
};

// One sealed chunk of a session's output.
struct OutputChunk {
    std::int64_t idx = 0;
    QString ciphertext; // sealed value, standard base64
    friend bool operator==(const OutputChunk &, const OutputChunk &) = default;
};

struct OutputChunkPage {
    std::vector<OutputChunk> chunks; // in the order received
    bool more = false;               // cut at the page size; more may follow
    friend bool operator==(const OutputChunkPage &, const OutputChunkPage &) = default;
};

using SessionChunk = std::pair<QString, OutputChunk>; // (session id, chunk)

// The session-output endpoints as the output recorder uses them; the recorder decides batching,
// paging and retries. Failures are ApiFailure or ApiOffline. UI thread.
class OutputApi
{
public:
    virtual ~OutputApi() = default;
    // None when the service holds no such recording.
    virtual QCoro::Task<std::optional<OutputHead>> head(QString sessionId) = 0;
    virtual QCoro::Task<OutputChunkPage> chunks(QString sessionId, std::int64_t from) = 0;
    virtual QCoro::Task<> start(QString sessionId, QString meta, Instant startedAt) = 0;
    virtual QCoro::Task<> putChunks(std::vector<SessionChunk> chunks) = 0;
    virtual QCoro::Task<> end(QString sessionId, Instant endedAt) = 0;
};

} // namespace vt
