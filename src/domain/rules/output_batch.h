#pragma once

#include "domain/ports/output_api.h"

#include <vector>

namespace vt {

// Cuts an ordered list of sealed chunks into upload batches of at most 200 chunks and about 3 MiB.
struct OutputBatch {
    static constexpr std::size_t maxChunks = 200;
    static constexpr std::int64_t maxBytes = 3'145'728;

    // The bytes a sealed base64 text of this length stands for: its length times 3, divided by 4.
    static std::int64_t estimate(qsizetype textLength) { return std::int64_t(textLength) * 3 / 4; }
    static std::int64_t estimate(const OutputChunk &chunk) { return estimate(chunk.ciphertext.size()); }
    // A batch of `count` chunks estimated at `bytes` is closed before a chunk estimated at `size`.
    static bool closes(std::size_t count, std::int64_t bytes, std::int64_t size)
    {
        return count > 0 && (count >= maxChunks || bytes + size > maxBytes);
    }

    // In order; a chunk that alone exceeds the byte limit makes a batch of its own.
    static std::vector<std::vector<SessionChunk>> split(const std::vector<SessionChunk> &chunks);
};

} // namespace vt
