// Pieces the SIMD filter kernels share: the plain kernels for the tails of a
// row, and the capped median as a sorting network over any vector type.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filter_kernels.h"

namespace fw::input::filters {

// The single-precision constant 0.499999, as a double.
inline constexpr double kRoundingBias = 0.4999989867210388;

// Plain kernels on the last pixels of a row.
void tone_tail(uint32_t* pixels, size_t count, const ToneJob& job);
void denoise_tail(const uint8_t* above, const uint8_t* row, const uint8_t* below, uint8_t* out, size_t begin,
                  size_t end);
void average_tail(const uint32_t* a, const uint32_t* b, uint32_t* out, uint32_t width);
void blend_tail(const uint32_t* kept, const uint32_t* other, uint32_t* out, uint32_t width);

// The fifth smallest of nine values and the constants 251..255: with s1..s5
// the five smallest values sorted, min(s5, max(s4, 251), max(s3, 252),
// max(s2, 253), max(s1, 254)). The nine values are sorted by a network of 25
// compare-exchanges.
template <typename V, typename Min, typename Max, typename Splat>
V capped_median(V (&v)[9], Min mn, Max mx, Splat splat) {
    constexpr int kNetwork[25][2] = {{0, 3}, {1, 7}, {2, 5}, {4, 8}, {0, 7}, {2, 4}, {3, 8}, {5, 6}, {0, 2},
                                     {1, 3}, {4, 5}, {7, 8}, {1, 4}, {3, 6}, {5, 7}, {0, 1}, {2, 4}, {3, 5},
                                     {6, 8}, {2, 3}, {4, 5}, {6, 7}, {1, 2}, {3, 4}, {5, 6}};
    for (const auto& e : kNetwork) {
        const V a = v[e[0]], b = v[e[1]];
        v[e[0]] = mn(a, b);
        v[e[1]] = mx(a, b);
    }
    V r = v[4];
    for (int k = 0; k < 4; ++k) r = mn(r, mx(v[3 - k], splat(251 + k)));
    return r;
}

}  // namespace fw::input::filters
