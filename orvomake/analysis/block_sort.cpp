// Counting sorts over the 256 sample values; blocks are small, so one pass of
// counting and one pass over the occupied values beat comparison sorts.
#include "orvomake/analysis/block_sort.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace fw {

// Counts each value, then writes the values from the smallest seen to the largest seen, each as
// often as counted. uint8_t counts are enough because no value can occur more than 64 times, and
// walking only lo..hi skips values outside the range seen.
void sort64(const uint8_t in[64], uint8_t out[64]) {
    uint8_t count[256];
    std::memset(count, 0, sizeof count);
    uint8_t lo = 255, hi = 0;
    for (int i = 0; i < 64; ++i) {
        ++count[in[i]];
        lo = std::min(lo, in[i]);
        hi = std::max(hi, in[i]);
    }
    int n = 0;
    for (int v = lo; v <= hi; ++v)
        for (int k = count[v]; k > 0; --k) out[n++] = static_cast<uint8_t>(v);
}

// Accumulates the counts in value order. a becomes the first value at which more than 127 samples
// have been seen (sorted position 127), and the first value with more than 128 seen holds position
// 128. For example, with 128 samples of 10 and 128 of 20, a = 10, and 20 returns (10 + 20) >> 1 =
// 15.
uint8_t median256(const uint8_t in[256]) {
    uint16_t count[256];
    std::memset(count, 0, sizeof count);
    for (int i = 0; i < 256; ++i) ++count[in[i]];
    // Values at sorted positions 127 and 128.
    int seen = 0, a = -1;
    for (int v = 0; v < 256; ++v) {
        seen += count[v];
        if (a < 0 && seen > 127) a = v;
        if (seen > 128) return static_cast<uint8_t>((a + v) >> 1);
    }
    return static_cast<uint8_t>(a);
}

// Area rows are 16 samples long, so output row y reads area rows 2y and 2y + 1, at offsets 32y and
// 32y + 16. For example, the square 10, 12, 14, 200 drops 10 and 200 and gives (12 + 14) >> 1 =
// 13.
void reduce_area(const uint8_t area[256], uint8_t out[64]) {
    for (ptrdiff_t y = 0; y < 8; ++y) {
        const uint8_t* r0 = area + 32 * y;
        const uint8_t* r1 = r0 + 16;
        for (ptrdiff_t x = 0; x < 8; ++x) {
            const int a = r0[2 * x], b = r0[2 * x + 1], c = r1[2 * x], d = r1[2 * x + 1];
            const int lo = std::min(std::min(a, b), std::min(c, d));
            const int hi = std::max(std::max(a, b), std::max(c, d));
            out[8 * y + x] = static_cast<uint8_t>((a + b + c + d - lo - hi) >> 1);
        }
    }
}

void enlarge_block(const uint8_t in[64], uint8_t area[256]) {
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) area[16 * y + x] = in[8 * (y >> 1) + (x >> 1)];
}

}  // namespace fw
