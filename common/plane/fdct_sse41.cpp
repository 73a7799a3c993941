// SSE4.1 forward transform: four rows (then four columns) per vector.
//
// A product (x * c) >> 11 with c below 2^12 is formed in 32 bits as
// (x >> 11) * c + (((x & 2047) * c) >> 11), which is exact: the low part is
// below 2^23 and the high part's product loses nothing to the shift. For inputs
// within -255..255 it equals the plain kernel's 64-bit product.
#include <immintrin.h>

#include "common/plane/fdct.h"
#include "common/plane/transpose_sse41.h"

namespace fw {

namespace {

inline __m128i mul11(__m128i x, int32_t constant) {
    const __m128i c = _mm_set1_epi32(constant);
    const __m128i high = _mm_mullo_epi32(_mm_srai_epi32(x, 11), c);
    const __m128i low = _mm_srli_epi32(_mm_mullo_epi32(_mm_and_si128(x, _mm_set1_epi32(2047)), c), 11);
    return _mm_add_epi32(high, low);
}

// The eight-point pass on eight vectors, lane by lane.
inline void fdct8(__m128i x[8]) {
    const __m128i t0 = _mm_add_epi32(x[0], x[7]), t1 = _mm_add_epi32(x[1], x[6]);
    const __m128i t2 = _mm_add_epi32(x[2], x[5]), t3 = _mm_add_epi32(x[3], x[4]);
    const __m128i d0 = _mm_sub_epi32(x[0], x[7]), d1 = _mm_sub_epi32(x[1], x[6]);
    const __m128i d2 = _mm_sub_epi32(x[2], x[5]), d3 = _mm_sub_epi32(x[3], x[4]);

    const __m128i s03 = _mm_add_epi32(t0, t3), m03 = _mm_sub_epi32(t0, t3);
    const __m128i s12 = _mm_add_epi32(t1, t2), m12 = _mm_sub_epi32(t1, t2);
    const __m128i z1 = mul11(_mm_add_epi32(m12, m03), 1448);
    x[0] = _mm_add_epi32(s03, s12);
    x[4] = _mm_sub_epi32(s03, s12);
    x[2] = _mm_add_epi32(m03, z1);
    x[6] = _mm_sub_epi32(m03, z1);

    const __m128i p = _mm_add_epi32(d3, d2), q = _mm_add_epi32(d1, d0);
    const __m128i z3 = mul11(_mm_add_epi32(d2, d1), 1448);
    const __m128i z5 = mul11(_mm_sub_epi32(p, q), 784);
    const __m128i z2 = _mm_add_epi32(z5, mul11(p, 1108));
    const __m128i z4 = _mm_add_epi32(z5, mul11(q, 2676));
    const __m128i e = _mm_sub_epi32(d0, z3), f = _mm_add_epi32(d0, z3);
    x[5] = _mm_add_epi32(e, z2);
    x[3] = _mm_sub_epi32(e, z2);
    x[1] = _mm_add_epi32(f, z4);
    x[7] = _mm_sub_epi32(f, z4);
}

}  // namespace

void fdct_sse41(const int16_t in[64], int32_t out[64]) {
    __m128i lo[8], hi[8], top[8], bot[8];
    for (int r = 0; r < 8; ++r) {
        const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + ptrdiff_t{8} * r));
        lo[r] = _mm_slli_epi32(_mm_cvtepi16_epi32(row), 8);
        hi[r] = _mm_slli_epi32(_mm_cvtepi16_epi32(_mm_unpackhi_epi64(row, row)), 8);
    }
    transpose8(lo, hi, top, bot);  // one vector per column
    fdct8(top);                    // row pass, rows 0-3
    fdct8(bot);                    // row pass, rows 4-7
    // Back to one vector per row half: top[k] holds output k of rows 0-3.
    transpose8(top, bot, lo, hi);
    fdct8(lo);  // column pass, columns 0-3
    fdct8(hi);  // column pass, columns 4-7
    for (int k = 0; k < 8; ++k) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + ptrdiff_t{8} * k), lo[k]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + ptrdiff_t{8} * k + 4), hi[k]);
    }
}

}  // namespace fw
