#pragma once
// The benchmarks' fixed-seed generator (xorshift64), so every run measures the same input.

#include <cstdint>

namespace vt::bench {

struct Rng {
    std::uint64_t x;
    std::uint32_t next()
    {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return std::uint32_t(x >> 11);
    }
    std::uint32_t below(std::uint32_t n) { return next() % n; }
};

} // namespace vt::bench
