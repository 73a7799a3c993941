// Pieces shared by the SSE4.1 and AVX2 motion scans. Everything here has
// internal linkage on purpose: each kernel file is compiled for its own
// instruction set, and one shared out-of-line copy could end up running
// AVX2 code on a processor that only has SSE4.1.
#pragma once

#include <immintrin.h>
#include <cstddef>
#include <cstdint>

#include "orvomake/analysis/sad.h"

namespace fw::motion_scan_rows {

// The x offsets as one range [lo, hi] holding each value once, as the motion
// search lays them out; false for any other list.
static inline bool offset_range(const int8_t* xs, uint32_t nx, int& lo, int& hi) {
    if (nx == 0 || nx > 64) return false;
    lo = hi = xs[0];
    for (uint32_t i = 1; i < nx; ++i) {
        lo = xs[i] < lo ? xs[i] : lo;
        hi = xs[i] > hi ? xs[i] : hi;
    }
    if (hi - lo + 1 != static_cast<int>(nx)) return false;
    uint64_t seen = 0;
    for (uint32_t i = 0; i < nx; ++i) seen |= uint64_t{1} << (xs[i] - lo);
    return seen == (nx == 64 ? ~uint64_t{0} : (uint64_t{1} << nx) - 1);
}

static inline __m128i two_rows(const uint8_t* p, ptrdiff_t stride) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + stride)));
}

// The SAD of the block (rows paired in b0..b3) at the reference position r.
static inline uint16_t block_sad(__m128i b0, __m128i b1, __m128i b2, __m128i b3, const uint8_t* r,
                                 ptrdiff_t stride) {
    __m128i s = _mm_sad_epu8(b0, two_rows(r, stride));
    s = _mm_add_epi64(s, _mm_sad_epu8(b1, two_rows(r + 2 * stride, stride)));
    s = _mm_add_epi64(s, _mm_sad_epu8(b2, two_rows(r + 4 * stride, stride)));
    s = _mm_add_epi64(s, _mm_sad_epu8(b3, two_rows(r + 6 * stride, stride)));
    return static_cast<uint16_t>(_mm_cvtsi128_si32(s) + _mm_extract_epi16(s, 4));
}

// Takes one row of offsets, its SADs stored by x - lo in `chunks` groups of
// eight (lanes past the row hold 0xFFFF): the row is looked at offset by
// offset only when its minimum beats the best so far, and the first offset
// in visiting order with that minimum wins. True once the best SAD is 0,
// which nothing can improve on.
static inline bool take_row(const uint16_t* sads, std::ptrdiff_t chunks, const int8_t* xs, int lo, int8_t y,
                            MotionScan& best) {
    __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(sads));
    for (std::ptrdiff_t c = 1; c < chunks; ++c)
        low = _mm_min_epu16(low, _mm_load_si128(reinterpret_cast<const __m128i*>(sads + 8 * c)));
    const uint32_t row_min = static_cast<uint32_t>(_mm_extract_epi16(_mm_minpos_epu16(low), 0));
    if (row_min >= best.sad) return false;
    uint32_t i = 0;
    while (sads[xs[i] - lo] != row_min) ++i;
    best = MotionScan{xs[i], y, row_min};
    return row_min == 0;
}

}  // namespace fw::motion_scan_rows
