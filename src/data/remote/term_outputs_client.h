#pragma once

#include "domain/models/json.h"
#include "domain/ports/clock.h"
#include "domain/ports/output_api.h"

#include <QByteArray>

#include <chrono>

namespace vt {

class VelmarApiClient;

// The session-output endpoints of the account service: the session head, the binary chunk upload
// and the framed replay stream. Chunks travel sealed; it never opens one. Built at start-up for the
// output recorder; UI thread.
class TermOutputsClient final : public OutputApi
{
public:
    // The most chunks one page of replay carries.
    static constexpr int pageSize = 64;
    // Time for the response headers, and for reading one page.
    static constexpr std::chrono::seconds replayLimit{60};
    // A frame announcing more than this fails the page instead of being buffered.
    static constexpr std::uint32_t maxFrameBytes = 16u * 1024u * 1024u;

    explicit TermOutputsClient(VelmarApiClient &api, Clock &clock, std::chrono::milliseconds readLimit = replayLimit)
        : m_api(api)
        , m_clock(clock)
        , m_readLimit(readLimit)
    {
    }

    QCoro::Task<std::optional<OutputHead>> head(QString sessionId) override;
    QCoro::Task<OutputChunkPage> chunks(QString sessionId, std::int64_t from) override;
    QCoro::Task<> start(QString sessionId, QString meta, Instant startedAt) override;
    QCoro::Task<> putChunks(std::vector<SessionChunk> chunks) override;
    QCoro::Task<> end(QString sessionId, Instant endedAt) override;

    // A 4-byte big-endian length, the JSON list of (session, idx, size), then the raw chunks.
    // A chunk whose text is not base64 is refused (std::invalid_argument) before anything is sent.
    static QByteArray chunkUploadBody(const std::vector<SessionChunk> &chunks);
    static OutputHead readHead(const Json &body);

private:
    VelmarApiClient &m_api;
    Clock &m_clock;
    std::chrono::milliseconds m_readLimit;
};

} // namespace vt
