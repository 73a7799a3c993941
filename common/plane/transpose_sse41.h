// 32-bit lane transposes shared by the SSE4.1 transform kernels. Include only
// from files built for SSE4.1; the functions are static so that no copy built
// with other instruction flags can stand in for them at link time.
#pragma once

#include <immintrin.h>

namespace fw {

// The 4 x 4 matrix whose rows are a, b, c, d, transposed in place.
static inline void transpose4(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
    const __m128i t0 = _mm_unpacklo_epi32(a, b), t1 = _mm_unpackhi_epi32(a, b);
    const __m128i t2 = _mm_unpacklo_epi32(c, d), t3 = _mm_unpackhi_epi32(c, d);
    a = _mm_unpacklo_epi64(t0, t2);
    b = _mm_unpackhi_epi64(t0, t2);
    c = _mm_unpacklo_epi64(t1, t3);
    d = _mm_unpackhi_epi64(t1, t3);
}

// Each of the four 4 x 4 quadrants held in a[0..3], a[4..7], b[0..3] and
// b[4..7] transposed in place.
static inline void transpose_quadrants(__m128i a[8], __m128i b[8]) {
    transpose4(a[0], a[1], a[2], a[3]);
    transpose4(a[4], a[5], a[6], a[7]);
    transpose4(b[0], b[1], b[2], b[3]);
    transpose4(b[4], b[5], b[6], b[7]);
}

// An 8 x 8 matrix held as lo[r] / hi[r] (columns 0-3 / 4-7 of row r) becomes
// top[j] / bot[j] (column j of rows 0-3 / 4-7).
static inline void transpose8(const __m128i lo[8], const __m128i hi[8], __m128i top[8], __m128i bot[8]) {
    for (int i = 0; i < 4; ++i) {
        top[i] = lo[i];
        top[4 + i] = hi[i];
        bot[i] = lo[4 + i];
        bot[4 + i] = hi[4 + i];
    }
    transpose_quadrants(top, bot);
}

}  // namespace fw
