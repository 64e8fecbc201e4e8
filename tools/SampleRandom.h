// Deterministic random numbers for the sample data: the same seed gives the same installation on every platform.
#pragma once

#include <cstdint>
#include <string>

namespace sample {

class SampleRandom {
public:
    explicit SampleRandom(uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}

    uint64_t next() {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 <= result < bound (bound > 0).
    long below(long bound) { return static_cast<long>(next() % static_cast<uint64_t>(bound)); }
    long between(long low, long high) { return low + below(high - low + 1); }
    bool chance(int percent) { return below(100) < percent; }
    template <class Array>
    const auto& pick(const Array& a) {
        return a[static_cast<size_t>(below(static_cast<long>(a.size())))];
    }

private:
    uint64_t m_state;
};

}  // namespace sample
