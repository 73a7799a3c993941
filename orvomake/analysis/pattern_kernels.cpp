// Plain PATTERN kernels and the kernel tables.
#include "orvomake/analysis/pattern_kernels.h"

#include <cstdlib>

#include "common/cpu/cpu.h"

namespace fw {

namespace {

// Reference for split_cost; the operands promote to int, so std::abs sees signed differences.
uint32_t split_cost_c(const uint8_t s[64], uint32_t split, uint8_t lower, uint8_t upper) {
    uint32_t cost = 0;
    for (uint32_t k = 0; k < 64; ++k)
        cost += static_cast<uint32_t>(std::abs((k < split ? lower : upper) - s[k]));
    return cost;
}

// The strict < gives a tie to second, and err sums the smaller distance, which is the SAD of out
// against block.
uint32_t two_color_map_c(const uint8_t block[64], uint8_t first, uint8_t second, uint8_t out[64]) {
    uint32_t err = 0;
    for (int i = 0; i < 64; ++i) {
        const int d0 = std::abs(block[i] - first), d1 = std::abs(block[i] - second);
        out[i] = d0 < d1 ? first : second;
        err += static_cast<uint32_t>(d0 < d1 ? d0 : d1);
    }
    return err;
}

const KernelTables<PatternKernels> g_tables(pattern_init);

}  // namespace

// The plain kernels come first; the SSE4.1 table replaces them only when the flag is set.
void pattern_init(PatternKernels& k, uint32_t flags) {
    k = PatternKernels{split_cost_c, two_color_map_c, "c"};
    if (flags & kCpuSse41) pattern_init_sse41(k);
}

const PatternKernels& pattern_kernels() { return g_tables.current(); }
const PatternKernels& pattern_kernels_at(uint32_t flags) { return g_tables.at(flags); }

namespace {

// Median of the sorted samples s[from .. to), to - from >= 1: the middle one,
// or the mean of the two middle ones rounded down.
inline uint8_t sorted_median(const uint8_t* s, uint32_t from, uint32_t to) {
    // Example: n 3 from 0 gives s[1]; n 4 gives (s[1] + s[2]) >> 1.
    const uint32_t n = to - from;
    const uint32_t mid = from + n / 2;
    return (n & 1) ? s[mid] : static_cast<uint8_t>((s[mid - 1] + s[mid]) >> 1);
}

}  // namespace

bool pattern_choose_colors(const uint8_t sorted[64], uint8_t& lower, uint8_t& upper,
                           const PatternKernels& pk) {
    // Sorted input means equal ends imply all equal; lower and upper are left untouched.
    if (sorted[0] == sorted[63]) return false;
    uint32_t best_cost = ~0u;
    // -1 never equals a uint8_t color, so the first split is always evaluated, and it sets lower
    // and upper.
    int prev_lo = -1, prev_hi = -1;
    for (uint32_t i = 1; i < 64; ++i) {
        // Split i puts sorted[0..i) in the lower part; splits inside a run of equal values are
        // skipped.
        if (sorted[i] == sorted[i - 1]) continue;
        const uint8_t lo = sorted_median(sorted, 0, i);
        const uint8_t hi = sorted_median(sorted, i, 64);
        // An equal color pair at the previous split cost the same and could not win under the
        // strict < below.
        if (lo == prev_lo && hi == prev_hi) continue;
        prev_lo = lo;
        prev_hi = hi;
        const uint32_t cost = pk.split_cost(sorted, i, lo, hi);
        if (cost < best_cost) {
            best_cost = cost;
            lower = lo;
            upper = hi;
            if (cost == 0) break;
        }
    }
    return true;
}

}  // namespace fw
