#pragma once

#include "domain/ports/output_api.h"

#include <vector>

namespace vt {

// Cuts an ordered list of sealed chunks into upload batches of at most 200 chunks and about 3 MiB.
struct OutputBatch {
    static constexpr std::size_t maxChunks = 200;
    static constexpr std::int64_t maxBytes = 3'145'728;

    // The bytes a sealed base64 text stands for: its length times 3, divided by 4.
    static std::int64_t estimate(const OutputChunk &chunk) { return std::int64_t(chunk.ciphertext.size()) * 3 / 4; }

    // In order; a chunk that alone exceeds the byte limit makes a batch of its own.
    static std::vector<std::vector<SessionChunk>> split(const std::vector<SessionChunk> &chunks);
};

} // namespace vt
