// AVX2 inverse transform: eight 32-bit lanes per vector, the same wrapping
// arithmetic as the plain kernel. As in the SSE4.1 kernel every
// column goes through T (the plain kernel's shortcut gives the same values).
#include <immintrin.h>

#include "common/plane/idct.h"

namespace fw {

namespace {

inline __m256i mul(__m256i a, __m256i x) { return _mm256_srai_epi32(_mm256_mullo_epi32(a, x), 11); }

// T on eight vectors, lane by lane.
inline void idct8(__m256i v[8]) {
    const __m256i A1 = _mm256_set1_epi32(2896), A2 = _mm256_set1_epi32(2217);
    const __m256i A3 = _mm256_set1_epi32(3784), A4 = _mm256_set1_epi32(-5352);
    const __m256i a0 = _mm256_add_epi32(v[0], v[4]), a1 = _mm256_sub_epi32(v[0], v[4]);
    const __m256i a2 = _mm256_add_epi32(v[2], v[6]), a3 = mul(A1, _mm256_sub_epi32(v[2], v[6]));
    const __m256i a4 = _mm256_add_epi32(v[5], v[3]), a5 = _mm256_sub_epi32(v[5], v[3]);
    const __m256i a6 = _mm256_add_epi32(v[1], v[7]), a7 = _mm256_sub_epi32(v[1], v[7]);
    const __m256i b0 = _mm256_add_epi32(a4, a6);
    const __m256i b1 = mul(A3, _mm256_add_epi32(a5, a7));
    const __m256i b2 = _mm256_add_epi32(_mm256_sub_epi32(mul(A4, a5), b0), b1);
    const __m256i b3 = _mm256_sub_epi32(mul(A1, _mm256_sub_epi32(a6, a4)), b2);
    const __m256i b4 = _mm256_sub_epi32(_mm256_add_epi32(mul(A2, a7), b3), b1);
    const __m256i e0 = _mm256_add_epi32(a0, a2), e3 = _mm256_sub_epi32(a0, a2);
    const __m256i e1 = _mm256_sub_epi32(_mm256_add_epi32(a1, a3), a2);
    const __m256i e2 = _mm256_add_epi32(_mm256_sub_epi32(a1, a3), a2);
    v[0] = _mm256_add_epi32(e0, b0);
    v[1] = _mm256_add_epi32(e1, b2);
    v[2] = _mm256_add_epi32(e2, b3);
    v[3] = _mm256_sub_epi32(e3, b4);
    v[4] = _mm256_add_epi32(e3, b4);
    v[5] = _mm256_sub_epi32(e2, b3);
    v[6] = _mm256_sub_epi32(e1, b2);
    v[7] = _mm256_sub_epi32(e0, b0);
}

// 4 x 4 transposes inside each 128-bit lane.
inline void transpose4_lanes(__m256i& a, __m256i& b, __m256i& c, __m256i& d) {
    const __m256i t0 = _mm256_unpacklo_epi32(a, b), t1 = _mm256_unpackhi_epi32(a, b);
    const __m256i t2 = _mm256_unpacklo_epi32(c, d), t3 = _mm256_unpackhi_epi32(c, d);
    a = _mm256_unpacklo_epi64(t0, t2);
    b = _mm256_unpackhi_epi64(t0, t2);
    c = _mm256_unpacklo_epi64(t1, t3);
    d = _mm256_unpackhi_epi64(t1, t3);
}

// Both passes; out[0] holds the low 8 bits of rows 0, 1 | 4, 5 and out[1] of
// rows 2, 3 | 6, 7 (one byte per sample, 128-bit lanes split by the bar).
//
// Cross-lane moves are kept to one step: before the row pass, rows r and r + 4
// trade halves so that lane 0 holds rows 0-3 and lane 1 rows 4-7; transposes
// then stay inside the lanes, and so does the packing of the results.
inline void idct_rows(const int32_t* coef, __m256i out[2]) {
    __m256i v[8];
    for (int r = 0; r < 8; ++r)
        v[r] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(coef + ptrdiff_t{8} * r));
    idct8(v);  // columns

    __m256i x[8];
    for (int r = 0; r < 4; ++r) {
        // x[r]: row r columns 0-3 | row r+4 columns 0-3; x[r+4]: columns 4-7.
        x[r] = _mm256_inserti128_si256(v[r], _mm256_castsi256_si128(v[r + 4]), 1);
        x[r + 4] = _mm256_blend_epi32(_mm256_permute4x64_epi64(v[r], 0x4E), v[r + 4], 0xF0);
    }
    transpose4_lanes(x[0], x[1], x[2], x[3]);  // x[k]: column k, rows 0-3 | rows 4-7
    transpose4_lanes(x[4], x[5], x[6], x[7]);
    idct8(x);                                  // rows
    transpose4_lanes(x[0], x[1], x[2], x[3]);  // x[r]: row r columns 0-3 | row r+4
    transpose4_lanes(x[4], x[5], x[6], x[7]);  // x[r+4]: the same rows, columns 4-7

    const __m256i round = _mm256_set1_epi32(127), low8 = _mm256_set1_epi32(0xFF);
    for (int i = 0; i < 8; ++i)
        x[i] = _mm256_and_si256(_mm256_srai_epi32(_mm256_add_epi32(x[i], round), 8), low8);
    __m256i w[4];
    for (int r = 0; r < 4; ++r) w[r] = _mm256_packus_epi32(x[r], x[r + 4]);  // row r | row r+4
    out[0] = _mm256_packus_epi16(w[0], w[1]);
    out[1] = _mm256_packus_epi16(w[2], w[3]);
}

// Rows r, r+1 of the block come from lane 0 of v, rows r+4, r+5 from lane 1.
inline void store_rows(uint8_t* dst, ptrdiff_t stride, __m256i v) {
    const __m128i lo = _mm256_castsi256_si128(v), hi = _mm256_extracti128_si256(v, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), lo);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + stride), _mm_unpackhi_epi64(lo, lo));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 4 * stride), hi);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 5 * stride), _mm_unpackhi_epi64(hi, hi));
}

inline __m256i load_rows(const uint8_t* src, ptrdiff_t stride) {
    auto row = [&](int r) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + r * stride)); };
    const __m128i lo = _mm_unpacklo_epi64(row(0), row(1));
    const __m128i hi = _mm_unpacklo_epi64(row(4), row(5));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

}  // namespace

void idct_put_avx2(const int32_t coef[64], uint8_t* dst, ptrdiff_t stride) {
    __m256i rows[2];
    idct_rows(coef, rows);
    store_rows(dst, stride, rows[0]);
    store_rows(dst + 2 * stride, stride, rows[1]);
}

void idct_add_avx2(const int32_t coef[64], uint8_t* dst, ptrdiff_t stride) {
    __m256i rows[2];
    idct_rows(coef, rows);
    for (int h = 0; h < 2; ++h) {
        uint8_t* d = dst + ptrdiff_t{2} * h * stride;
        store_rows(d, stride, _mm256_add_epi8(load_rows(d, stride), rows[h]));
    }
}

}  // namespace fw
