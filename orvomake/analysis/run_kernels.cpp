// Plain RUN kernels and the kernel tables.
#include "orvomake/analysis/run_kernels.h"

#include <cstdlib>

#include "common/cpu/cpu.h"

#include "common/plane/scan_tables.h"

namespace fw {

namespace {

// A step of 0 costs nothing and a step of 3 costs 4. The strict compare keeps the lower pattern on
// ties.
uint32_t choose_pattern_c(const uint8_t block[64]) {
    uint32_t best = 0;
    uint32_t best_cost = ~0u;
    for (uint32_t p = 0; p < 16; ++p) {
        const uint8_t* order = kRunPatterns[p];
        uint32_t cost = 0;
        int prev = block[order[0]];
        for (int k = 1; k < 64; ++k) {
            const int cur = block[order[k]];
            const int d = std::abs(cur - prev);
            cost += static_cast<uint32_t>(d) + (d != 0);
            prev = cur;
        }
        if (cost < best_cost) {
            best_cost = cost;
            best = p;
        }
    }
    return best;
}

}  // namespace

// Sorts into a local copy, so only v[0 .. n) is read. For 10, 20, 30, 40 the result is (20 + 30)
// >> 1 = 25.
uint8_t median16_c(const uint8_t* v, uint32_t n) {
    if (n == 1) return v[0];
    if (n == 2) return static_cast<uint8_t>((v[0] + v[1]) >> 1);
    uint8_t s[16];
    // Insertion sort: groups hold at most 16 samples.
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t x = v[i];
        uint32_t j = i;
        while (j > 0 && s[j - 1] > x) {
            s[j] = s[j - 1];
            --j;
        }
        s[j] = x;
    }
    if (n & 1) return s[n / 2];
    return static_cast<uint8_t>((s[n / 2 - 1] + s[n / 2]) >> 1);
}

void run_init(RunKernels& k, uint32_t flags) {
    // The plain kernels are set first, then replaced whole when the flags include SSE4.1.
    k = RunKernels{choose_pattern_c, median16_c, "c"};
    if (flags & kCpuSse41) run_init_sse41(k);
}

namespace {
// Built with run_init; run_kernels() and run_kernels_at() only read these tables.
const KernelTables<RunKernels> g_tables(run_init);
}  // namespace

const RunKernels& run_kernels() { return g_tables.current(); }
const RunKernels& run_kernels_at(uint32_t flags) { return g_tables.at(flags); }

}  // namespace fw
