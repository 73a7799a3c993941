// RUN block pattern choice, grouping under a tolerance, and run cutting.
#include "orvomake/analysis/run_coding.h"

#include <algorithm>
#include <cstdlib>

#include "common/plane/scan_tables.h"

namespace fw {

namespace {

// Median of n (1 to 16) samples: the middle one, or for an even count the mean
// of the two middle ones rounded down.
uint8_t small_median(const uint8_t* v, uint32_t n) {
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

}  // namespace

uint32_t run_choose_pattern(const uint8_t block[64]) {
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

void run_gather(const uint8_t block[64], uint32_t p, uint8_t seq[64]) {
    const uint8_t* order = kRunPatterns[p & 15];
    for (int k = 0; k < 64; ++k) seq[k] = block[order[k]];
}

void run_scatter(const uint8_t seq[64], uint32_t p, uint8_t block[64]) {
    const uint8_t* order = kRunPatterns[p & 15];
    for (int k = 0; k < 64; ++k) block[order[k]] = seq[k];
}

uint32_t run_group_medians(const uint8_t seq[64], uint32_t tolerance, uint8_t out[64]) {
    uint32_t next = 256;
    uint32_t i = 0;
    while (i < 64) {
        const uint32_t start = i;
        uint32_t lo = seq[i], hi = seq[i];
        ++i;
        while (i < 64 && i - start < 16) {
            const uint32_t v = seq[i];
            const uint32_t nlo = std::min(lo, v), nhi = std::max(hi, v);
            if (nhi - nlo > tolerance) {
                next = std::min(next, nhi - nlo);
                break;
            }
            lo = nlo;
            hi = nhi;
            ++i;
        }
        const uint8_t m = lo == hi ? static_cast<uint8_t>(lo) : small_median(seq + start, i - start);
        std::fill(out + start, out + i, m);
    }
    return next;
}

void run_cut(const uint8_t seq[64], RunCut& cut) {
    cut.count = 0;
    cut.last_single = false;
    uint32_t pos = 0;
    while (pos < 64) {
        if (pos == 63) {
            cut.last_single = true;
            break;
        }
        uint32_t len = 1;
        bool fill = seq[pos] == seq[pos + 1];
        if (fill) {
            while (len < 16 && pos + len < 64 && seq[pos + len] == seq[pos]) ++len;
        } else {
            while (len < 16 && pos + len < 63 && seq[pos + len] != seq[pos + len + 1]) ++len;
            if (pos + len == 63 && len < 16) ++len;
        }
        cut.runs[cut.count++] = RunSegment{static_cast<uint8_t>(pos), static_cast<uint8_t>(len), fill};
        pos += len;
    }
}

uint32_t run_bits(const uint8_t seq[64], const CostModel& costs) {
    RunCut cut;
    run_cut(seq, cut);
    uint32_t bits = 4 * 256;
    for (uint32_t r = 0; r < cut.count; ++r) {
        const RunSegment& s = cut.runs[r];
        bits += 256 + costs.run + (s.fill ? costs.color : s.length * costs.color);
    }
    if (cut.last_single) bits += costs.color;
    return bits;
}

}  // namespace fw
