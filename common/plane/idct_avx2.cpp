// AVX2 inverse transform: one row of eight 32-bit lanes per vector, the same
// wrapping arithmetic as the plain kernel. As in the SSE4.1 kernel every
// column goes through T (the plain kernel's shortcut gives the same values).
#include <immintrin.h>

#include "common/plane/idct.h"

namespace fw {

namespace {

inline __m256i mul(__m256i a, __m256i x) {
    return _mm256_srai_epi32(_mm256_mullo_epi32(a, x), 11);
}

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

inline void transpose8(__m256i v[8]) {
    __m256i t[8], u[8];
    for (int i = 0; i < 8; i += 2) {
        t[i] = _mm256_unpacklo_epi32(v[i], v[i + 1]);
        t[i + 1] = _mm256_unpackhi_epi32(v[i], v[i + 1]);
    }
    for (int i = 0; i < 8; i += 4) {
        u[i] = _mm256_unpacklo_epi64(t[i], t[i + 2]);
        u[i + 1] = _mm256_unpackhi_epi64(t[i], t[i + 2]);
        u[i + 2] = _mm256_unpacklo_epi64(t[i + 1], t[i + 3]);
        u[i + 3] = _mm256_unpackhi_epi64(t[i + 1], t[i + 3]);
    }
    for (int i = 0; i < 4; ++i) {
        v[i] = _mm256_permute2x128_si256(u[i], u[i + 4], 0x20);
        v[i + 4] = _mm256_permute2x128_si256(u[i], u[i + 4], 0x31);
    }
}

// Both passes; out[h] receives the low 8 bits of rows 4h to 4h + 3, one byte
// per sample, row after row.
inline void idct_rows(const int32_t* coef, __m256i out[2]) {
    __m256i v[8];
    for (int r = 0; r < 8; ++r) v[r] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(coef + 8 * r));
    idct8(v);  // columns
    transpose8(v);
    idct8(v);  // rows, one vector per output column
    transpose8(v);

    const __m256i round = _mm256_set1_epi32(127), low8 = _mm256_set1_epi32(0xFF);
    for (int r = 0; r < 8; ++r) v[r] = _mm256_and_si256(_mm256_srai_epi32(_mm256_add_epi32(v[r], round), 8), low8);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (int h = 0; h < 2; ++h) {
        const __m256i w01 = _mm256_packus_epi32(v[4 * h], v[4 * h + 1]);
        const __m256i w23 = _mm256_packus_epi32(v[4 * h + 2], v[4 * h + 3]);
        out[h] = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(w01, w23), order);
    }
}

inline void store_four_rows(uint8_t* dst, ptrdiff_t stride, __m256i v) {
    const __m128i lo = _mm256_castsi256_si128(v), hi = _mm256_extracti128_si256(v, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), lo);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + stride), _mm_unpackhi_epi64(lo, lo));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 2 * stride), hi);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 3 * stride), _mm_unpackhi_epi64(hi, hi));
}

inline __m256i load_four_rows(const uint8_t* src, ptrdiff_t stride) {
    const __m128i lo = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src)),
                                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + stride)));
    const __m128i hi =
        _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + 2 * stride)),
                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + 3 * stride)));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

}  // namespace

void idct_put_avx2(const int32_t coef[64], uint8_t* dst, ptrdiff_t stride) {
    __m256i rows[2];
    idct_rows(coef, rows);
    store_four_rows(dst, stride, rows[0]);
    store_four_rows(dst + 4 * stride, stride, rows[1]);
}

void idct_add_avx2(const int32_t coef[64], uint8_t* dst, ptrdiff_t stride) {
    __m256i rows[2];
    idct_rows(coef, rows);
    for (int h = 0; h < 2; ++h) {
        uint8_t* d = dst + 4 * h * stride;
        store_four_rows(d, stride, _mm256_add_epi8(load_four_rows(d, stride), rows[h]));
    }
}

}  // namespace fw
