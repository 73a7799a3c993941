// SSE4.1 inverse transform: four columns (then four rows) per vector, 32-bit
// lanes with the same wrapping arithmetic as the plain kernel. The column
// shortcut of the plain kernel gives what T gives, so every column goes
// through T here.
#include <immintrin.h>

#include "common/plane/idct.h"
#include "common/plane/transpose_sse41.h"

namespace fw {

namespace {

inline __m128i mul(__m128i a, __m128i x) { return _mm_srai_epi32(_mm_mullo_epi32(a, x), 11); }

// T on eight vectors, lane by lane.
inline void idct8(__m128i v[8]) {
    const __m128i A1 = _mm_set1_epi32(2896), A2 = _mm_set1_epi32(2217);
    const __m128i A3 = _mm_set1_epi32(3784), A4 = _mm_set1_epi32(-5352);
    const __m128i a0 = _mm_add_epi32(v[0], v[4]), a1 = _mm_sub_epi32(v[0], v[4]);
    const __m128i a2 = _mm_add_epi32(v[2], v[6]), a3 = mul(A1, _mm_sub_epi32(v[2], v[6]));
    const __m128i a4 = _mm_add_epi32(v[5], v[3]), a5 = _mm_sub_epi32(v[5], v[3]);
    const __m128i a6 = _mm_add_epi32(v[1], v[7]), a7 = _mm_sub_epi32(v[1], v[7]);
    const __m128i b0 = _mm_add_epi32(a4, a6);
    const __m128i b1 = mul(A3, _mm_add_epi32(a5, a7));
    const __m128i b2 = _mm_add_epi32(_mm_sub_epi32(mul(A4, a5), b0), b1);
    const __m128i b3 = _mm_sub_epi32(mul(A1, _mm_sub_epi32(a6, a4)), b2);
    const __m128i b4 = _mm_sub_epi32(_mm_add_epi32(mul(A2, a7), b3), b1);
    const __m128i e0 = _mm_add_epi32(a0, a2), e3 = _mm_sub_epi32(a0, a2);
    const __m128i e1 = _mm_sub_epi32(_mm_add_epi32(a1, a3), a2);
    const __m128i e2 = _mm_add_epi32(_mm_sub_epi32(a1, a3), a2);
    v[0] = _mm_add_epi32(e0, b0);
    v[1] = _mm_add_epi32(e1, b2);
    v[2] = _mm_add_epi32(e2, b3);
    v[3] = _mm_sub_epi32(e3, b4);
    v[4] = _mm_add_epi32(e3, b4);
    v[5] = _mm_sub_epi32(e2, b3);
    v[6] = _mm_sub_epi32(e1, b2);
    v[7] = _mm_sub_epi32(e0, b0);
}

// Both passes; out[p] receives the low 8 bits of the outputs of rows 2p and
// 2p + 1, one byte per sample.
inline void idct_rows(const int32_t* coef, __m128i out[4]) {
    __m128i lo[8], hi[8];
    for (ptrdiff_t r = 0; r < 8; ++r) {
        lo[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + 8 * r));
        hi[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + 8 * r + 4));
    }
    idct8(lo);  // columns 0-3
    idct8(hi);  // columns 4-7

    // top: rows 0-3, bottom: rows 4-7, one vector per column.
    __m128i top[8], bot[8];
    transpose8(lo, hi, top, bot);
    idct8(top);
    idct8(bot);
    // Back to one vector per row half.
    transpose_quadrants(top, bot);

    const __m128i round = _mm_set1_epi32(127), low8 = _mm_set1_epi32(0xFF);
    __m128i words[8];
    for (int r = 0; r < 4; ++r) {
        const __m128i tl = _mm_and_si128(_mm_srai_epi32(_mm_add_epi32(top[r], round), 8), low8);
        const __m128i th = _mm_and_si128(_mm_srai_epi32(_mm_add_epi32(top[4 + r], round), 8), low8);
        const __m128i bl = _mm_and_si128(_mm_srai_epi32(_mm_add_epi32(bot[r], round), 8), low8);
        const __m128i bh = _mm_and_si128(_mm_srai_epi32(_mm_add_epi32(bot[4 + r], round), 8), low8);
        words[r] = _mm_packus_epi32(tl, th);
        words[4 + r] = _mm_packus_epi32(bl, bh);
    }
    for (ptrdiff_t p = 0; p < 4; ++p) out[p] = _mm_packus_epi16(words[2 * p], words[2 * p + 1]);
}

inline void store_two_rows(uint8_t* dst, ptrdiff_t stride, __m128i v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), v);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + stride), _mm_unpackhi_epi64(v, v));
}

inline __m128i load_two_rows(const uint8_t* src, ptrdiff_t stride) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + stride)));
}

}  // namespace

void idct_put_sse41(const int32_t coef[64], uint8_t* dst, ptrdiff_t stride) {
    __m128i rows[4];
    idct_rows(coef, rows);
    for (ptrdiff_t p = 0; p < 4; ++p) store_two_rows(dst + 2 * p * stride, stride, rows[p]);
}

void idct_add_sse41(const int32_t coef[64], uint8_t* dst, ptrdiff_t stride) {
    __m128i rows[4];
    idct_rows(coef, rows);
    for (ptrdiff_t p = 0; p < 4; ++p) {
        uint8_t* d = dst + 2 * p * stride;
        store_two_rows(d, stride, _mm_add_epi8(load_two_rows(d, stride), rows[p]));
    }
}

}  // namespace fw
