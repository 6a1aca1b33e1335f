/*
 * Groups chunks greedily into consecutive batches, starting a new one whenever the next chunk
 * would break the count or size limit.
 */
#include "domain/rules/output_batch.h"

namespace vt {

std::vector<std::vector<SessionChunk>> OutputBatch::split(const std::vector<SessionChunk> &chunks)
{
    std::vector<std::vector<SessionChunk>> batches;
    std::vector<SessionChunk> current;
    std::int64_t bytes = 0;
    for (const SessionChunk &chunk : chunks) {
        const std::int64_t size = estimate(chunk.second);
        if (closes(current.size(), bytes, size)) {
            batches.push_back(std::move(current));
            // A moved-from vector has no guaranteed content, so it is emptied before reuse.
            current.clear();
            bytes = 0;
        }
        current.push_back(chunk);
        bytes += size;
    }
    if (!current.empty())
        batches.push_back(std::move(current));
    return batches;
}

} // namespace vt
